#include "core/format_settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/datetime.h"
#include "core/deployment.h"

namespace shipmap::core {

namespace {
// Function-local, so they exist before a library's load formats anything.
FormatSettings& defaults() {
    static FormatSettings settings;
    return settings;
}
FormatSettings* g_settings = nullptr;
}  // namespace

FormatSettings& format_settings() { return g_settings ? *g_settings : defaults(); }

FormatSettings* use_format_settings(FormatSettings* settings) {
    FormatSettings* earlier = g_settings;
    g_settings = settings;
    return earlier;
}

void load_report_format_settings() {
    const NumberSeparators n = number_format_setting();
    FormatSettings& s = format_settings();
    s.decimal_separator = n.decimal;
    s.thousands_separator = n.thousands;
    s.short_date_format = "dd/mm/yyyy";
}

std::string date_to_text(DateTime value) {
    const CivilDateTime c = to_civil(value);
    const FormatSettings& s = format_settings();
    const std::string& p = s.short_date_format;
    std::string out;
    for (std::size_t i = 0; i < p.size();) {
        const char ch = p[i];
        std::size_t run = 1;
        while (i + run < p.size() && p[i + run] == ch) ++run;
        char buf[16];
        if (ch == 'd' || ch == 'D') {
            std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", c.day);
            out += buf;
        } else if (ch == 'm' || ch == 'M') {
            std::snprintf(buf, sizeof buf, run >= 2 ? "%02d" : "%d", c.month);
            out += buf;
        } else if (ch == 'y' || ch == 'Y') {
            if (run <= 2)
                std::snprintf(buf, sizeof buf, "%02d", c.year % 100);
            else
                std::snprintf(buf, sizeof buf, "%04d", c.year);
            out += buf;
        } else {
            out.append(run, ch == '/' ? s.date_separator : ch);
        }
        i += run;
    }
    return out;
}

std::string datetime_to_text(DateTime value) {
    const CivilDateTime c = to_civil(value);
    std::string out = date_to_text(value);
    if (c.hour || c.minute || c.second) {
        const char t = format_settings().time_separator;
        char buf[32];
        std::snprintf(buf, sizeof buf, " %02d%c%02d%c%02d", c.hour, t, c.minute, t, c.second);
        out += buf;
    }
    return out;
}

std::string float_to_text(double value) {
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string out = ec == std::errc() ? std::string(buf, end) : std::to_string(value);
    for (char& c : out)
        if (c == '.') c = format_settings().decimal_separator;
    return out;
}

}  // namespace shipmap::core
