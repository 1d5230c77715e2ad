#pragma once
// Date-time values as the ERP counts them: days since 1899-12-30 00:00 with the time of day as
// the fraction of a day (0.5 is noon). Local time; no time zone is stored.

#include <optional>
#include <string>
#include <string_view>

namespace shipmap::core {

struct DateTime {
    double days = 0.0;  // days since 1899-12-30, time of day as the fraction

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

struct CivilDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
};

// Builds a date-time; fields must form a valid calendar date and time (not checked here).
DateTime make_datetime(const CivilDateTime& civil);
// Splits into calendar fields, rounding to the nearest whole second.
CivilDateTime to_civil(DateTime value);

// Parses "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (also with 'T' between date and time).
// Returns nothing for any other text or an impossible date or time.
std::optional<DateTime> parse_iso_datetime(std::string_view text);
// Formats as "YYYY-MM-DD HH:MM:SS", the form the embedded database stores dates in.
std::string format_iso_datetime(DateTime value);

// The workstation's local clock, in whole seconds.
DateTime now_local();

}  // namespace shipmap::core
