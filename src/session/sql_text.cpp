// The text routines of db_helpers.h: they need no connection, only the query's own text.

#include <string>
#include <utility>
#include <vector>

#include "session/db_helpers.h"

namespace shipmap::session {

void replace_marker(db::Query& query, const std::string& marcador,
                    const std::string& substituicao) {
    // All lines first, then the parameters once: a line changed alone can leave a quote or a
    // comment open until a later line is changed too, and the parameters of that passing text
    // would drop values bound before.
    std::vector<std::string> lines;
    lines.reserve(query.lines().size());
    for (const std::string& line : query.lines())
        lines.push_back(replace_text(line, marcador, substituicao));
    query.set_lines(std::move(lines));
}

std::string replace_text(const std::string& texto, const std::string& padrao,
                         const std::string& substituicao) {
    if (padrao.empty()) return texto;
    std::string result;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = texto.find(padrao, from);
        if (at == std::string::npos) break;
        result.append(texto, from, at - from);
        result += substituicao;
        from = at + padrao.size();
    }
    result.append(texto, from, std::string::npos);
    return result;
}

}  // namespace shipmap::session
