// libFuzzer target of the marker substitution that builds the report's statements from their
// templates. The input is a template, a replacement and a marker, separated by NUL bytes; the
// template is substituted with the report's own markers and with the fuzzed one. The query's
// lines must equal a plain line-by-line replacement, its parameters must be exactly those of its
// new text, and a parameter bound before the substitution keeps its value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/sql_params.h"
#include "session/db_helpers.h"

namespace {

namespace db = shipmap::db;

// Replacement written another way: scan every position, compare, copy.
std::string replaced(const std::string& text, const std::string& marker,
                     const std::string& replacement) {
    if (marker.empty()) return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, marker.size(), marker) == 0) {
            out += replacement;
            i += marker.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

void substitute_and_check(db::Query& q, const std::string& marker, const std::string& clause) {
    std::vector<std::string> expected;
    for (const std::string& line : q.lines()) expected.push_back(replaced(line, marker, clause));
    std::vector<db::Param> before = q.params();
    shipmap::session::SubstituiMarcadorSQL(q, marker, clause);
    if (q.lines() != expected) std::abort();
    const std::vector<std::string> names = db::find_parameter_names(q.sql());
    if (names.size() != q.params().size()) std::abort();
    for (std::size_t i = 0; i < names.size(); ++i) {
        db::Param& p = q.params()[i];
        if (!shipmap::core::iequals(p.name(), names[i])) std::abort();
        for (const db::Param& old : before)
            if (shipmap::core::iequals(old.name(), p.name()) && !(old.value() == p.value()))
                std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string parts[3];
    int k = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && k < 2)
            ++k;
        else
            parts[k] += static_cast<char>(data[i]);
    }
    db::Connection connection;
    db::Query q(connection);
    q.set_sql(parts[0]);
    // Every parameter bound, each to its own number.
    for (std::size_t i = 0; i < q.params().size(); ++i)
        q.params()[i].set_float(static_cast<double>(i) + 0.5);
    for (const char* marker : {"/*FILTRODATAABATE*/", "/*FILTRARROMANEIO*/", "/*FILTRARFAMILIA*/"})
        substitute_and_check(q, marker, parts[1]);
    substitute_and_check(q, parts[2], parts[1]);
    return 0;
}
