// libFuzzer target of the connection settings text a host hands to DBSyncXE. Any text is read
// into settings or refused with std::invalid_argument whose message names a setting and quotes no
// value. Settings written as a host writes them (one NAME=VALUE line each, values without line
// breaks) read back exactly, whatever the values hold.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/settings_text.h"

namespace {

using shipmap::host::HostSettings;
using shipmap::host::parse_settings_text;

bool is_refusal_message(const std::string& message) {
    for (const char* name : {"SERVER NAME", "USER NAME", "PASSWORD", "DEFAULT COMPANY"})
        if (message == std::string("a configuração de conexão traz ") + name + " mais de uma vez")
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        // Any text.
        try {
            const HostSettings s = parse_settings_text(text);
            for (const std::string* v :
                 {&s.server_name, &s.user_name, &s.password, &s.default_company})
                if (v->find_first_of("\r\n") != std::string::npos) std::abort();
        } catch (const std::invalid_argument& e) {
            if (!is_refusal_message(e.what())) std::abort();
        }
        return 0;
    }
    // Four values separated by NUL, written as a host writes them.
    std::string values[4];
    int k = 0;
    for (char c : text) {
        if (c == '\0') {
            if (++k == 4) break;
        } else {
            values[k] += c;
        }
    }
    for (const std::string& v : values)
        if (v.find_first_of("\r\n") != std::string::npos) return 0;  // a host refuses these
    const std::string written = "SERVER NAME=" + values[0] + "\r\nUSER NAME=" + values[1] +
                                "\r\nPASSWORD=" + values[2] + "\r\nDEFAULT COMPANY=" + values[3];
    const HostSettings s = parse_settings_text(written);
    if (s.server_name != values[0] || s.user_name != values[1] || s.password != values[2] ||
        s.default_company != values[3])
        std::abort();
    return 0;
}
