#pragma once
// Small text helpers shared by every module. Names in SQL and settings are compared
// without regard to ASCII case, as the database does.

#include <string>
#include <string_view>

namespace shipmap::core {

bool iequals(std::string_view a, std::string_view b);
std::string to_upper_ascii(std::string_view text);
std::string trim(std::string_view text);

// Case-insensitive ordering for ordered containers keyed by names.
struct ILess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

}  // namespace shipmap::core
