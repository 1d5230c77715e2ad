#pragma once
// The process-wide format settings every module formats numbers and dates with: decimal and
// thousands separators, the short date pattern and the date and time separators.
//
// They start from the workstation's locale (the C library's LC_NUMERIC, read by
// load_locale_format_settings()), except the short date pattern, which the library sets to
// "dd/mm/yyyy" when it loads. Read and change them on the user-interface thread only.

#include <string>

namespace shipmap::core {

struct FormatSettings {
    char decimal_separator = '.';
    char thousands_separator = ',';
    char date_separator = '/';
    char time_separator = ':';
    // Pattern letters: d, dd (day), m, mm (month), yy, yyyy (year); other characters literal,
    // '/' standing for date_separator.
    std::string short_date_format = "dd/mm/yyyy";
};

// Text forms that follow the settings:
//   date_to_text      the short date pattern ("dd/mm/yyyy" -> 05/03/2025)
//   datetime_to_text  the date as date_to_text, then " hh:mm:ss" when the time is not midnight
//   float_to_text     shortest form that reads back the same, decimal separator, no thousands
//                     separator (2.5 -> "2,5" with a comma), whole numbers without decimals
struct DateTime;
std::string date_to_text(DateTime value);
std::string datetime_to_text(DateTime value);
std::string float_to_text(double value);

// The process's settings (one instance for the whole process).
FormatSettings& format_settings();

// Takes the separators of the current C locale (LC_NUMERIC); a locale without a thousands
// separator keeps the other of '.' and ',' from the decimal separator.
void load_locale_format_settings();

}  // namespace shipmap::core
