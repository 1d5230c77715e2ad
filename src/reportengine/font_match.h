#pragma once
// Private to reportengine: the font fontconfig chooses for a family and style.

#include <string>

namespace shipmap::reportengine::detail {

struct MatchedFont {
    std::string family;  // the family of the font chosen ("Liberation Sans" for "Arial")
    std::string file;    // its file; both empty when fontconfig chose none
};

// A scalable font for `family` (UTF-8) in the style asked.
MatchedFont match_font(const std::string& family, bool bold, bool italic);

}  // namespace shipmap::reportengine::detail
