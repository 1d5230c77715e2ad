#pragma once
// Display formats: how a value becomes the text a report prints. Separators and the short date
// pattern come from the process-wide settings (core::format_settings()) at the moment a value is
// formatted, so a change of settings applies to the next formatted value.
//
// Number patterns, up to three sections separated by ';' (positive;negative;zero):
//   0  a digit always printed        #  a digit printed when significant
//   .  the decimal separator         ,  thousands grouping (anywhere in the integer part)
//   'x' or "x"  literal text; any other character is literal too.
// A negative value with one section prints '-' before the positive form; with a second section the
// absolute value is formatted by that section, whose literals carry the sign. A value that rounds
// to zero at the section's decimals prints through the zero section, or the first one (no sign).
//
// Date-time patterns: d dd (day), m mm (month; minutes right after an hour), yy yyyy (year),
// h hh (hour, 0-23), n nn (minutes), s ss (seconds), '/' and ':' as the settings' date and time
// separators, quoted text literal.

#include <string>
#include <string_view>
#include <vector>

#include "reportengine/value.h"

namespace shipmap::reportengine {

// The plain form of a number: no thousands separator, no decimals for a whole value, otherwise
// up to 15 significant digits with the settings' decimal separator.
std::string format_plain_number(double value);

// `value` through a number pattern such as "#,0.000;-#,0.000".
std::string format_number(double value, std::string_view pattern);

// `value` through a date-time pattern such as "dd/mm/yyyy hh:mm".
std::string format_datetime(core::DateTime value, std::string_view pattern);

// A date-time without a pattern: the settings' short date, then " hh:nn:ss" when the value has a
// time of day.
std::string format_datetime_default(core::DateTime value);

// A display format compiled once and applied to many values. An empty pattern renders values in
// their plain form: strings as they are, numbers by format_plain_number, date-times by
// format_datetime_default, Booleans as "True"/"False", a missing value as "".
// A pattern applies to numbers (as a number pattern) and to date-times (as a date-time pattern);
// strings ignore it.
class DisplayFormat {
  public:
    DisplayFormat() = default;
    explicit DisplayFormat(std::string pattern);

    const std::string& pattern() const { return pattern_; }
    bool empty() const { return pattern_.empty(); }

    std::string format(const Value& value) const;

  private:
    struct Section {
        std::string prefix, suffix;  // literal text around the digits
        int int_zeros = 0;           // minimum integer digits
        int dec_zeros = 0;           // decimals always printed
        int dec_hashes = 0;          // further decimals printed when not zero
        bool grouping = false;
        bool has_digits = false;
    };
    static Section parse_section(std::string_view text);
    std::string format_double(double value) const;
    static std::string apply(const Section& s, double magnitude);

    std::string pattern_;
    std::vector<Section> sections_;
};

}  // namespace shipmap::reportengine
