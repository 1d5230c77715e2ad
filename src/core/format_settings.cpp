#include "core/format_settings.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>

#include "core/datetime.h"

namespace shipmap::core {

FormatSettings& format_settings() {
    static FormatSettings settings;
    return settings;
}

void load_locale_format_settings() {
    const std::lconv* lc = std::localeconv();
    FormatSettings& s = format_settings();
    // A separator is one ASCII character here; a locale whose separator is longer (a narrow
    // no-break space in UTF-8, say) keeps the other of '.' and ','.
    const auto single = [](const char* text) { return text && text[0] && !text[1] && text[0] > 0; };
    if (lc && single(lc->decimal_point)) s.decimal_separator = lc->decimal_point[0];
    if (lc && single(lc->thousands_sep) && lc->thousands_sep[0] != s.decimal_separator)
        s.thousands_separator = lc->thousands_sep[0];
    else
        s.thousands_separator = s.decimal_separator == ',' ? '.' : ',';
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
