#pragma once
// Deployment settings of the library: values that differ per plant and are not part of the code.

#include <string>
#include <string_view>

namespace shipmap::core {

// The password of the database's application role (TELVA_USER):
//   1. the environment variable SHIPMAP_ROLE_PASSWORD, when set and not empty;
//   2. else the line "role_password=VALUE" of the file named by SHIPMAP_CONFIG, or of
//      /etc/shipmap/shipmap.conf when SHIPMAP_CONFIG is not set;
//   3. else kDemoRolePassword, the role password of sample plants made without the variable.
// In both sources the blanks around the value are not part of the password (a value of blanks
// only counts as not set).
// Never log or show the value.
std::string role_password_setting();

inline constexpr std::string_view kDemoRolePassword = "SHIPMAPDEMOROLE2026";

}  // namespace shipmap::core
