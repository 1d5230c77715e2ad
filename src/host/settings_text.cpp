/*
 * Cuts the settings text into lines in a single pass and stores each recognised value through
 * tables that pair a name with its field. Unrecognised lines leave the result untouched, and a
 * repeated name abandons it.
 */
#include "host/settings_text.h"

#include <stdexcept>
#include <string>

#include "core/text.h"

namespace shipmap::host {

HostSettings parse_settings_text(std::string_view text) {
    HostSettings out;
    // Tracks names rather than non-empty values, so "PASSWORD=" followed by "PASSWORD=x" also
    // counts as a repeat.
    bool seen[4] = {false, false, false, false};
    const std::string_view names[4] = {"SERVER NAME", "USER NAME", "PASSWORD", "DEFAULT COMPANY"};
    std::string* values[4] = {&out.server_name, &out.user_name, &out.password,
                              &out.default_company};

    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            const std::string_view name = line.substr(0, eq);
            for (int i = 0; i < 4; ++i) {
                if (core::iequals(name, names[i])) {
                    // A name given twice is refused: a value with a line break in it (a user name
                    // "DEMO\r\nPASSWORD=...") must not set another setting.
                    if (seen[i])
                        throw std::invalid_argument("a configuração de conexão traz " +
                                                    std::string(names[i]) + " mais de uma vez");
                    seen[i] = true;
                    *values[i] = std::string(line.substr(eq + 1));
                }
            }
        }
        // The last line has no line end; stopping here keeps text[end] below within bounds, also
        // for empty text.
        if (end >= text.size()) break;
        // CR LF is one line end.
        start =
            end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

}  // namespace shipmap::host
