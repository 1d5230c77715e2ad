#pragma once
// The process-wide format settings every module formats numbers and dates with: decimal and
// thousands separators, the short date pattern and the date and time separators.
//
// A session context (session::Context, made by the library's load and by the command line) puts
// its own in place while it lives, set by load_report_format_settings(): the plant's number format
// from the deployment configuration (Brazilian by default), never the workstation's locale, and
// the short date pattern "dd/mm/yyyy". Read and change them on the user-interface thread only.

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

// The process's settings: those a session context put in place (session::Context), else the
// process's own defaults.
FormatSettings& format_settings();
// Makes `settings` (not owned; nullptr: the process's own defaults) the process's settings and
// returns the ones in place before, for the caller to put back.
FormatSettings* use_format_settings(FormatSettings* settings);

// The settings every report prints with: the separators of core::number_format_setting() and
// the short date pattern "dd/mm/yyyy". Throws std::runtime_error for a number format the
// configuration gets wrong.
void load_report_format_settings();

}  // namespace shipmap::core
