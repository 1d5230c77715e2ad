#pragma once
// Deployment settings of the library: values that differ per plant and are not part of the code.

#include <string>
#include <string_view>

namespace shipmap::core {

inline constexpr std::string_view kDefaultConfigFile = "/etc/shipmap/shipmap.conf";

// The password of the database's application role (TELVA_USER):
//   1. the environment variable SHIPMAP_ROLE_PASSWORD, when set and not empty;
//   2. else the line "role_password=VALUE" of the file named by SHIPMAP_CONFIG, or of
//      /etc/shipmap/shipmap.conf when SHIPMAP_CONFIG is not set;
//   3. else, for a sample plant only, kDemoRolePassword, the role password of sample plants made
//      without the variable.
//
// The configuration file (SHIPMAP_CONFIG, else kDefaultConfigFile) holds "key=value" lines,
// blank lines and "#" comments; the keys are role_password and number_format. Each of these is
// std::runtime_error naming the file (and the line): a file that exists and cannot be read, one
// that is not a regular file or is larger than 64 KiB, a line that is not key=value, an unknown
// or a repeated key, and role_password in a file that others than its owner and group can read.
// Only the default file may be missing (no settings); a file SHIPMAP_CONFIG names must exist.
//
// In both sources the blanks around the value are not part of the password (a value of blanks
// only counts as not set).
// Never log or show the value.
// A production server gets no demo value: without either setting it is std::runtime_error naming
// the variable, the file and the setting.
enum class RoleServer { SamplePlant, Production };
std::string role_password_setting(RoleServer server = RoleServer::SamplePlant);

inline constexpr std::string_view kDemoRolePassword = "SHIPMAPDEMOROLE2026";

// The separators numbers print and read with: the line "number_format=VALUE" of the same file,
// VALUE a number written as the plant wants it printed, "1.234,5" (a decimal comma and full-stop
// thousands) or "1,234.5"; without the setting, the Brazilian "1.234,5". Never the process's
// locale, so one plant prints the same figures on every workstation. Any other value throws
// std::runtime_error naming the file and the setting.
struct NumberSeparators {
    char decimal = ',';
    char thousands = '.';
};
NumberSeparators number_format_setting();

}  // namespace shipmap::core
