#pragma once
// Private to db/oracle: Oracle's number and date format models, the text form of numbers, and
// the DATE text the embedded database stores ('YYYY-MM-DD HH:MM:SS').
//
// Shared by the translator (which checks a literal format model where it is written) and by the
// runtime functions (which apply it).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shipmap::db::oracle::detail {

// A number as sign and decimal digits: the value is ±int_digits.frac_digits.
struct Decimal {
    bool negative = false;
    std::string int_digits;   // no leading zeros; empty for a zero integer part
    std::string frac_digits;  // no trailing zeros
};

Decimal decimal_from(std::int64_t v);
Decimal decimal_from(double v);  // 15 significant digits, as a decimal reading of the double

// Rounds (half away from zero) or truncates to `places` fraction digits; a negative count
// works left of the decimal point (ROUND(1250, -2) = 1300). Any count is fine: one at or past the
// last fraction digit leaves the number as it is, one left of its first digit gives zero.
Decimal round_decimal(const Decimal& d, int places, bool truncate);
// The value as a double, and whether it has no fraction digits.
double decimal_value(const Decimal& d);

// Oracle's text for a number without a format: 7, -5, .5, -.25, 1.5.
std::string number_text(std::int64_t v);
std::string number_text(double v);

// A parsed number format model (digits 0 and 9, '.'/D, ','/G, FM, leading or trailing S,
// trailing MI).
struct NumberFormat {
    bool fm = false;
    enum class Sign { Default, LeadingS, TrailingS, TrailingMI } sign = Sign::Default;
    std::string int_part;  // the '0', '9' and ',' elements before the decimal point
    bool has_point = false;
    std::string frac_part;  // the '0' and '9' elements after it
    std::size_t width = 0;  // the length of the model without FM
};

// Parses `model`; returns the reason when it is not a supported number format model.
std::optional<std::string> parse_number_format(std::string_view model, NumberFormat& out);

// TO_CHAR(number, model): rounds half away from zero; an integer part too wide for the model
// gives '#' repeated over the width plus one.
std::string format_number(const Decimal& value, const NumberFormat& format);

// A calendar date and time of day (no time zone).
struct DateTime {
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Reads 'YYYY-MM-DD', 'YYYY-MM-DD HH:MM', 'YYYY-MM-DD HH:MM:SS' (also with 'T' and fractional
// seconds, which are dropped). False when the text is not such a date.
bool parse_datetime(std::string_view text, DateTime& out);

// 'YYYY-MM-DD HH:MM:SS'
std::string datetime_text(const DateTime& dt);

// Days since 1970-01-01 and back.
std::int64_t days_from_civil(int y, int m, int d);
DateTime civil_from_days(std::int64_t days);

// The dates the stored text can hold: 0001-01-01 00:00:00 to 9999-12-31 23:59:59. Oracle's DATE
// ends at the same day; it starts earlier (-4712-01-01), but the text has no room for a sign.
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// A date plus a number of days (fractions are parts of a day, rounded to whole seconds);
// nullopt when the result falls outside the years above or `days` is not finite.
std::optional<DateTime> add_days(const DateTime& dt, double days);
// a − b in days, with the time of day as a fraction.
double days_between(const DateTime& a, const DateTime& b);

// Date format model elements: YYYY, RRRR, YY, RR, MM, DD, HH24, HH12, HH, MI, SS, FM, the
// separators - / , . ; : and blank, and "quoted text".
struct DateFormat {
    struct Element {
        enum class Kind { Literal, Year4, Year2, Month, Day, Hour24, Hour12, Minute, Second };
        Kind kind = Kind::Literal;
        std::string text;  // Literal only
        bool fm = false;   // leading zeros suppressed
    };
    std::vector<Element> elements;
};

std::optional<std::string> parse_date_format(std::string_view model, DateFormat& out);
std::string format_date(const DateTime& dt, const DateFormat& format);
// What TO_DATE found wrong in a text, each with its own Oracle error.
enum class DateParse {
    Ok,
    Mismatch,    // the text does not follow the model (a month outside 1..12 included)
    Year,        // year 0 or outside kFirstYear..kLastYear
    Day,         // day outside 1..31
    DayOfMonth,  // a day the month does not have (30 February)
    Hour,        // HH24 outside 0..23
    Hour12,      // HH or HH12 outside 1..12
    Minute,      // outside 0..59
    Second,      // outside 0..59
};

// TO_DATE(text, model); `out` is set only when the result is Ok.
DateParse parse_date_with(std::string_view text, const DateFormat& format, DateTime& out);

}  // namespace shipmap::db::oracle::detail
