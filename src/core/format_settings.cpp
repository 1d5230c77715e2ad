#include "core/format_settings.h"

#include <clocale>

namespace shipmap::core {

FormatSettings& format_settings() {
    static FormatSettings settings;
    return settings;
}

void load_locale_format_settings() {
    const std::lconv* lc = std::localeconv();
    FormatSettings& s = format_settings();
    if (lc && lc->decimal_point && lc->decimal_point[0]) s.decimal_separator = lc->decimal_point[0];
    if (lc && lc->thousands_sep && lc->thousands_sep[0])
        s.thousands_separator = lc->thousands_sep[0];
    else
        s.thousands_separator = s.decimal_separator == ',' ? '.' : ',';
}

}  // namespace shipmap::core
