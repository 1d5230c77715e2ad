#include "core/deployment.h"

#include <cstdlib>
#include <fstream>

#include "core/text.h"

namespace shipmap::core {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string read_config_value(const std::string& file, std::string_view key) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.starts_with('#')) continue;
        if (trim(line.substr(0, eq)) == key) return trim(line.substr(eq + 1));
    }
    return {};
}

}  // namespace

std::string role_password_setting() {
    // One rule for both sources: blanks around the value are not part of it.
    if (std::string v = trim(env("SHIPMAP_ROLE_PASSWORD")); !v.empty()) return v;
    std::string file = env("SHIPMAP_CONFIG");
    if (file.empty()) file = "/etc/shipmap/shipmap.conf";
    if (std::string v = read_config_value(file, "role_password"); !v.empty()) return v;
    return std::string(kDemoRolePassword);
}

}  // namespace shipmap::core
