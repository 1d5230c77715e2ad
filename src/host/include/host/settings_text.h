#pragma once
// The connection settings text a host hands to DBSyncXE.

#include <string>
#include <string_view>

namespace shipmap::host {

struct HostSettings {
    std::string server_name;      // "SERVER NAME"
    std::string user_name;        // "USER NAME"
    std::string password;         // "PASSWORD"
    std::string default_company;  // "DEFAULT COMPANY"
};

// Lines separated by CR LF, LF or CR; each "NAME=VALUE". A name matches without regard to case
// and exactly otherwise (blanks count); the value is everything after the first '=', untrimmed; a
// missing name gives an empty value; other lines are ignored. A name given on two lines throws
// std::invalid_argument (naming the setting, never a value).
HostSettings parse_settings_text(std::string_view text);

}  // namespace shipmap::host
