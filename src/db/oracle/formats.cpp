/*
 * Converts numbers and date-times to and from text by Oracle-style format models. Numbers pass
 * through Decimal, a sign plus two strings of decimal digits, so rounding and printing work digit
 * by digit and avoid binary fractions. A model is parsed first into a NumberFormat or DateFormat,
 * and format_number, format_date or parse_date_with then walks the parsed form. Date arithmetic
 * turns a DateTime into seconds counted from 1970-01-01 and back again. The model parsers return
 * an error message, or nullopt on success. The date readers write their result only once the whole
 * text has been accepted.
 */
#include "formats.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace shipmap::db::oracle::detail {

namespace {

// The cast to unsigned char matters because toupper is undefined for negative values other than
// EOF, which a signed char above 127 would give.
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Only s is folded, so word must be given in upper case. The caller keeps at within s.size(),
// since the unsigned subtraction would otherwise wrap and let the loop read past the end.
bool starts_with_ci(std::string_view s, std::size_t at, std::string_view word) {
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (up(s[at + i]) != word[i]) return false;
    return true;
}

// Brings a Decimal to its normal form: no leading integer zeros, no trailing fraction zeros, and
// zero as two empty strings without a sign. decimal_text relies on this to recognise zero, and
// clearing the sign keeps -0.004 rounded to two places from printing as a negative zero.
void strip_zeros(Decimal& d) {
    std::size_t lead = 0;
    while (lead < d.int_digits.size() && d.int_digits[lead] == '0') ++lead;
    d.int_digits.erase(0, lead);
    while (!d.frac_digits.empty() && d.frac_digits.back() == '0') d.frac_digits.pop_back();
    if (d.int_digits.empty() && d.frac_digits.empty()) d.negative = false;
}

// Rounds to `places` fraction digits, half away from zero.
Decimal round_to(Decimal d, std::size_t places) {
    if (d.frac_digits.size() <= places) return d;
    // The first dropped digit alone decides. The sign is stored apart from the digits, so raising
    // the magnitude rounds away from zero for negative values too.
    const bool carry_in = d.frac_digits[places] >= '5';
    d.frac_digits.resize(places);
    if (carry_in) {
        // Integer and fraction digits are joined so that a carry can cross the decimal point. For
        // 9.96 to one place, 99 becomes 00, the leading 1 makes 100, and the split before the last
        // digit gives 10.0, stripped to 10.
        std::string all = d.int_digits + d.frac_digits;
        // The index is signed so that it can reach -1, which means the carry ran off the left end.
        // That also covers 0.5 to zero places, where the joined string is empty and the result is
        // just the inserted 1.
        int i = static_cast<int>(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all[static_cast<std::size_t>(i)] == '9') {
                all[static_cast<std::size_t>(i)] = '0';
            } else {
                ++all[static_cast<std::size_t>(i)];
                break;
            }
        }
        if (i < 0) all.insert(all.begin(), '1');
        const std::size_t int_len = all.size() - places;
        d.int_digits = all.substr(0, int_len);
        d.frac_digits = all.substr(int_len);
    }
    strip_zeros(d);
    return d;
}

}  // namespace

Decimal decimal_from(std::int64_t v) {
    Decimal d;
    d.negative = v < 0;
    // Work in unsigned to keep INT64_MIN exact.
    std::uint64_t u =
        d.negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    // Zero is stored as no digits at all, matching strip_zeros.
    d.int_digits = u == 0 ? "" : std::to_string(u);
    return d;
}

// Keeps 15 significant digits, which hides binary noise: 0.1 + 0.2 comes out as
// 3.00000000000000e-01 and ends as .3. Zero, NaN and infinities give a default Decimal, so a
// caller that must tell them apart tests first, as number_text does.
Decimal decimal_from(double v) {
    Decimal d;
    if (!std::isfinite(v) || v == 0) return d;
    d.negative = v < 0;
    // One byte is held back from to_chars, which writes no terminator, for the '\0' that the scan
    // and atoi below depend on.
    char buf[64];
    // d.dddddddddddddde±XX, whatever the C library's locale
    *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific, 14).ptr =
        '\0';
    std::string mant;
    const char* p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') mant += *p;
    const int exp = std::atoi(p + 1);
    // value = 0.mant × 10^(exp+1)
    const int point = exp + 1;
    // The point lies left of, beyond or inside the mantissa. For 1234.5 the exponent is 3 and
    // point is 4, so the digits split into 1234 and 5 followed by zeros; 0.0012 has exponent -3
    // and point -2, so two zeros go in front of 12.
    if (point <= 0) {
        d.frac_digits = std::string(static_cast<std::size_t>(-point), '0') + mant;
    } else if (static_cast<std::size_t>(point) >= mant.size()) {
        d.int_digits = mant + std::string(static_cast<std::size_t>(point) - mant.size(), '0');
    } else {
        d.int_digits = mant.substr(0, static_cast<std::size_t>(point));
        d.frac_digits = mant.substr(static_cast<std::size_t>(point));
    }
    strip_zeros(d);
    return d;
}

// Rounds half away from zero, or cuts when truncate is set. A negative places works left of the
// point: 1250 at -2 keeps the digits 12, the next digit 5 raises them to 13, and two zeros restore
// the scale to 1300.
Decimal round_decimal(const Decimal& value, int places, bool truncate) {
    // No digit at or past `places`: nothing to round away (and no padding to make).
    if (places >= 0 && static_cast<std::size_t>(places) >= value.frac_digits.size()) {
        Decimal same = value;
        strip_zeros(same);
        return same;
    }
    // Work on one digit string with the point at int_len.
    std::string all = value.int_digits + value.frac_digits;
    long long point = static_cast<long long>(value.int_digits.size());
    // Pad so that the kept digits exist.
    const long long keep = point + places;  // digits kept from the left
    if (keep <= 0) {
        // Everything goes; rounding may still produce one unit at the first kept place.
        Decimal z;
        // With keep at 0 the first digit is the one just right of the rounding position, so it can
        // still round up: 50 at -2 gives 100, while 49 gives 0. With keep below 0 the value is
        // under a tenth of the unit and vanishes.
        if (!truncate && keep == 0 && !all.empty() && all[0] >= '5') {
            // keep == 0 means places <= 0: one unit at the first kept place.
            z.negative = value.negative;
            z.int_digits.assign(1, '1');
            z.int_digits.append(static_cast<std::size_t>(-places), '0');
        }
        strip_zeros(z);
        return z;
    }
    if (static_cast<long long>(all.size()) < keep) all.resize(static_cast<std::size_t>(keep), '0');
    // The deciding digit has to be read before the resize below removes it.
    const bool up = !truncate && static_cast<long long>(all.size()) > keep &&
                    all[static_cast<std::size_t>(keep)] >= '5';
    all.resize(static_cast<std::size_t>(keep));
    if (up) {
        long long i = keep - 1;
        for (; i >= 0; --i) {
            char& c = all[static_cast<std::size_t>(i)];
            if (c == '9') {
                c = '0';
            } else {
                ++c;
                break;
            }
        }
        if (i < 0) {
            all.insert(all.begin(), '1');
            // The extra leading digit lengthens the integer part, so the point moves with it.
            // Otherwise 9.96 at one place would split as 1.00 instead of 10.0.
            ++point;
        }
    }
    // Zeros stand in for the dropped integer digits.
    if (static_cast<long long>(all.size()) < point)
        all.resize(static_cast<std::size_t>(point), '0');
    Decimal out;
    out.negative = value.negative;
    out.int_digits = all.substr(0, static_cast<std::size_t>(point));
    out.frac_digits = all.substr(static_cast<std::size_t>(point));
    strip_zeros(out);
    return out;
}

// An empty integer part is written as 0, so .5 is read from the text 0.5.
double decimal_value(const Decimal& d) {
    std::string s = d.negative ? "-" : "";
    s += d.int_digits.empty() ? "0" : d.int_digits;
    if (!d.frac_digits.empty()) s += "." + d.frac_digits;
    double value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);  // the C form, whatever the locale
    return value;
}

namespace {
std::string decimal_text(const Decimal& d) {
    if (d.int_digits.empty() && d.frac_digits.empty()) return "0";
    std::string out = d.negative ? "-" : "";
    out += d.int_digits;
    if (!d.frac_digits.empty()) out += "." + d.frac_digits;
    return out;
}
}  // namespace

std::string number_text(std::int64_t v) { return decimal_text(decimal_from(v)); }
// NaN and the infinities are answered here because decimal_from would turn them into zero.
std::string number_text(double v) {
    if (std::isnan(v)) return "Nan";
    if (std::isinf(v)) return v > 0 ? "~" : "-~";
    return decimal_text(decimal_from(v));
}

// Returns nullopt on success and a message on failure, after which out may be half filled. The
// integer part keeps its separators, normalised to ',', because format_number needs their
// positions; the fraction part holds digits only.
std::optional<std::string> parse_number_format(std::string_view m, NumberFormat& out) {
    out = NumberFormat{};
    std::size_t i = 0;
    if (starts_with_ci(m, 0, "FM")) {
        out.fm = true;
        i = 2;
    }
    // The width counts everything after FM, including separators, the point and any sign element.
    // format_number uses it for the length of the overflow fill.
    out.width = m.size() - i;
    if (i < m.size() && up(m[i]) == 'S') {
        out.sign = NumberFormat::Sign::LeadingS;
        ++i;
    }
    bool any_digit = false;
    for (; i < m.size(); ++i) {
        const char c = up(m[i]);
        if (c == '0' || c == '9') {
            (out.has_point ? out.frac_part : out.int_part) += c;
            any_digit = true;
        } else if (c == ',' || c == 'G') {
            if (out.has_point) return "a group separator cannot follow the decimal point";
            if (!any_digit) return "a group separator cannot begin a number format";
            out.int_part += ',';
        } else if (c == '.' || c == 'D') {
            if (out.has_point) return "a number format has at most one decimal point";
            // From here on digits go to frac_part, and a group separator or second point is
            // refused.
            out.has_point = true;
        } else if (c == 'S' && i + 1 == m.size() && out.sign == NumberFormat::Sign::Default) {
            // A trailing S or MI is accepted only as the last element and only if no sign was set,
            // so S999S falls through to the unsupported case.
            out.sign = NumberFormat::Sign::TrailingS;
        } else if (starts_with_ci(m, i, "MI") && i + 2 == m.size() &&
                   out.sign == NumberFormat::Sign::Default) {
            out.sign = NumberFormat::Sign::TrailingMI;
            // MI is two characters long; the loop's own increment steps over the second.
            ++i;
        } else {
            return "unsupported element in number format '" + std::string(m) + "'";
        }
    }
    if (!any_digit) return "a number format needs at least one digit (0 or 9)";
    return std::nullopt;
}

// Lays the value over a parsed model. Rounding comes first because it can add an integer digit:
// 999.6 under 999 becomes 1000, which no longer fits and yields ####.
std::string format_number(const Decimal& value, const NumberFormat& f) {
    const std::size_t frac_pos = f.frac_part.size();
    Decimal d = round_to(value, frac_pos);
    std::size_t int_pos = 0;
    for (char c : f.int_part)
        if (c != ',') ++int_pos;
    std::string digits = d.int_digits;
    // A model without fraction positions shows zero as 0. With fraction positions the integer part
    // may stay blank, so 0.5 under 9.99 shows .50 and under 0.99 shows 0.50.
    if (digits.empty() && frac_pos == 0) digits.assign(1, '0');
    if (digits.size() > int_pos) {
        // Oracle fills the width (with its sign position) with '#'.
        const std::size_t w = f.width + (f.sign == NumberFormat::Sign::Default ? 1 : 0);
        return std::string(w, '#');
    }
    // Integer part, right to left over the model.
    const std::size_t first_zero = f.int_part.find('0');
    std::string body(f.int_part.size(), ' ');
    {
        std::size_t digit_index = 0;  // digits placed so far, from the right
        for (std::size_t k = f.int_part.size(); k-- > 0;) {
            // Separator positions stay blank in this pass and are settled below, once it is known
            // which digits were printed.
            if (f.int_part[k] == ',') continue;
            if (digit_index < digits.size()) {
                body[k] = digits[digits.size() - 1 - digit_index];
                ++digit_index;
            } else if (first_zero != std::string::npos && k >= first_zero) {
                body[k] = '0';
            }
        }
        // Group separators show only between printed digits.
        for (std::size_t k = 0; k < f.int_part.size(); ++k) {
            if (f.int_part[k] != ',') continue;
            bool printed_left = false;
            for (std::size_t j = 0; j < k; ++j)
                if (body[j] != ' ' && body[j] != ',') printed_left = true;
            body[k] = printed_left ? ',' : ' ';
        }
    }
    std::string frac = d.frac_digits;
    // The rounded fraction may be shorter than the model, so it is padded with zeros to its full
    // length.
    frac.resize(frac_pos, '0');
    if (f.fm) {
        // FM drops the trailing zeros that stand on '9' positions.
        while (!frac.empty() && frac.back() == '0' && f.frac_part[frac.size() - 1] == '9')
            frac.pop_back();
    }
    // The point stays even when FM has removed every fraction digit: 5 under FM990.99 gives "5.".
    if (f.has_point) body += "." + frac;

    // The sign is taken after rounding, so a value that rounded to zero counts as positive.
    const bool neg = d.negative;
    std::string out;
    switch (f.sign) {
        case NumberFormat::Sign::Default:
        case NumberFormat::Sign::LeadingS: {
            const char sign =
                f.sign == NumberFormat::Sign::Default ? (neg ? '-' : ' ') : (neg ? '-' : '+');
            // The sign goes directly before the first printed character, after the padding. -12
            // under 9999 becomes two blanks, then -12, one character wider than the model.
            std::size_t k = 0;
            while (k < body.size() && body[k] == ' ') ++k;
            out = body.substr(0, k) + sign + body.substr(k);
            break;
        }
        case NumberFormat::Sign::TrailingS:
            out = body + (neg ? '-' : '+');
            break;
        case NumberFormat::Sign::TrailingMI:
            out = body + (neg ? '-' : ' ');
            break;
    }
    // Trimming comes last so that it also removes the blank that stands for a plus sign in the
    // default and MI forms.
    if (f.fm) {
        const auto b = out.find_first_not_of(' ');
        const auto e = out.find_last_not_of(' ');
        out = b == std::string::npos ? std::string() : out.substr(b, e - b + 1);
    }
    return out;
}

// --- dates --------------------------------------------------------------------------------------

std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so the shift by 399 makes it round down for negative years
    // and keeps yoe within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // January and February are months 10 and 11 of the preceding year. For 1970-01-01 that gives y
    // 1969, era 4, yoe 369 and doy 306, so doe is 135080 and the final result is 0.
    const unsigned doy = static_cast<unsigned>((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil, with the same March-based year and 400-year eras of 146097 days. It
// fills in the date only; from_seconds sets the time of day.
DateTime civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days gathered so far, so that dividing by 365 gives the
    // right year even on the last day of a leap year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    DateTime dt;
    // January and February belong to the next calendar year, undoing the shift made in
    // days_from_civil.
    dt.year = static_cast<int>(y + (m <= 2 ? 1 : 0));
    dt.month = static_cast<int>(m);
    dt.day = static_cast<int>(d);
    return dt;
}

namespace {
bool is_digits(std::string_view s, std::size_t at, std::size_t n) {
    if (s.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}
// Reads digits already checked by is_digits; it does no checking of its own.
int num(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}
// The month must be 1 to 12, as it indexes the table. Century years are leap only when divisible
// by 400: 2000 is, 1900 is not.
int days_in_month(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}
// The month is tested before days_in_month is called, and short-circuiting keeps a bad month from
// reaching the table.
bool valid(const DateTime& d) {
    return d.year >= kFirstYear && d.year <= kLastYear && d.month >= 1 && d.month <= 12 &&
           d.day >= 1 && d.day <= days_in_month(d.year, d.month) && d.hour >= 0 && d.hour < 24 &&
           d.minute >= 0 && d.minute < 60 && d.second >= 0 && d.second < 60;
}
std::int64_t seconds_of(const DateTime& d) {
    return days_from_civil(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 +
           d.second;
}
DateTime from_seconds(std::int64_t s) {
    // Rounds down to whole days so that the rest is never negative. One second before the epoch,
    // -1, gives day -1 and rest 86399, which is 23:59:59 on 1969-12-31.
    std::int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    std::int64_t rest = s - days * 86400;
    DateTime d = civil_from_days(days);
    d.hour = static_cast<int>(rest / 3600);
    d.minute = static_cast<int>(rest / 60 % 60);
    d.second = static_cast<int>(rest % 60);
    return d;
}
}  // namespace

// Accepts YYYY-MM-DD, optionally followed by a blank or T and HH:MM, then :SS, then a fraction.
// Anything else after these, such as a zone suffix, is refused. On failure out is left untouched.
bool parse_datetime(std::string_view s, DateTime& out) {
    DateTime d;
    // The length test stands before the separator checks so that s[4] and s[7] are in range; the
    // time part below follows the same order.
    if (!is_digits(s, 0, 4) || s.size() < 10 || s[4] != '-' || !is_digits(s, 5, 2) || s[7] != '-' ||
        !is_digits(s, 8, 2))
        return false;
    d.year = num(s, 0, 4);
    d.month = num(s, 5, 2);
    d.day = num(s, 8, 2);
    std::size_t i = 10;
    if (i < s.size()) {
        if ((s[i] != ' ' && s[i] != 'T') || !is_digits(s, i + 1, 2) || s.size() < i + 6 ||
            s[i + 3] != ':' || !is_digits(s, i + 4, 2))
            return false;
        d.hour = num(s, i + 1, 2);
        d.minute = num(s, i + 4, 2);
        i += 6;
        if (i < s.size()) {
            if (s[i] != ':' || !is_digits(s, i + 1, 2)) return false;
            d.second = num(s, i + 1, 2);
            i += 3;
            if (i < s.size()) {
                if (s[i] != '.' || i + 1 >= s.size()) return false;
                // Fraction digits are checked and then dropped, so 10:20:30.999 reads as 10:20:30
                // without rounding.
                for (++i; i < s.size(); ++i)
                    if (s[i] < '0' || s[i] > '9') return false;
            }
        }
    }
    if (!valid(d)) return false;
    out = d;
    return true;
}

std::string datetime_text(const DateTime& d) {
    char buf[32];
    // The remainders change nothing in a valid date; they bound every field so that the text fits
    // buf.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year % 10000, d.month % 100,
                  d.day % 100, d.hour % 100, d.minute % 100, d.second % 100);
    return buf;
}

// Adds a possibly fractional number of days, so 0.5 moves the time by 43200 seconds. Returns
// nullopt when the count is not finite or the result leaves the years kFirstYear to kLastYear.
std::optional<DateTime> add_days(const DateTime& dt, double days) {
    const std::int64_t first = seconds_of(DateTime{kFirstYear, 1, 1, 0, 0, 0});
    const std::int64_t last = seconds_of(DateTime{kLastYear, 12, 31, 23, 59, 59});
    // Checked as a double first: a count of days past the whole calendar would not fit a
    // count of seconds.
    const double secs = std::round(days * 86400.0);
    if (!std::isfinite(secs) || std::fabs(secs) > static_cast<double>(last - first))
        return std::nullopt;
    const std::int64_t s = seconds_of(dt) + static_cast<std::int64_t>(secs);
    if (s < first || s > last) return std::nullopt;
    return from_seconds(s);
}

// The result is a minus b in days, negative when a is earlier; twelve hours count as 0.5.
double days_between(const DateTime& a, const DateTime& b) {
    return static_cast<double>(seconds_of(a) - seconds_of(b)) / 86400.0;
}

// Splits the model into elements, testing longer names before their prefixes: YYYY before YY, and
// HH24 and HH12 before HH. Otherwise HH24 would be read as HH followed by an unsupported 2.
// Returns nullopt on success, else a message.
std::optional<std::string> parse_date_format(std::string_view m, DateFormat& out) {
    using K = DateFormat::Element::Kind;
    out = DateFormat{};
    bool fm = false;
    std::size_t i = 0;
    // Stores the FM state in force at this point, so the switch affects only the elements that
    // come after it.
    auto add = [&](K kind, std::size_t len) {
        DateFormat::Element e;
        e.kind = kind;
        e.fm = fm;
        out.elements.push_back(e);
        i += len;
    };
    while (i < m.size()) {
        const char c = m[i];
        if (starts_with_ci(m, i, "FM")) {
            // FM is a toggle: a second one turns padding back on for the rest of the model.
            fm = !fm;
            i += 2;
        } else if (starts_with_ci(m, i, "YYYY") || starts_with_ci(m, i, "RRRR")) {
            add(K::Year4, 4);
        } else if (starts_with_ci(m, i, "YY") || starts_with_ci(m, i, "RR")) {
            // YYYY has already been ruled out, so a third year letter means a form such as YYY,
            // which would otherwise be split wrongly.
            if (i + 2 < m.size() && (up(m[i + 2]) == 'Y' || up(m[i + 2]) == 'R'))
                return "unsupported year element in date format '" + std::string(m) + "'";
            add(K::Year2, 2);
        } else if (starts_with_ci(m, i, "MM")) {
            add(K::Month, 2);
        } else if (starts_with_ci(m, i, "DD")) {
            if (i + 2 < m.size() && up(m[i + 2]) == 'D')
                return "unsupported element DDD in date format '" + std::string(m) + "'";
            add(K::Day, 2);
        } else if (starts_with_ci(m, i, "HH24")) {
            add(K::Hour24, 4);
        } else if (starts_with_ci(m, i, "HH12")) {
            add(K::Hour12, 4);
        } else if (starts_with_ci(m, i, "HH")) {
            add(K::Hour12, 2);
        } else if (starts_with_ci(m, i, "MI")) {
            add(K::Minute, 2);
        } else if (starts_with_ci(m, i, "SS")) {
            add(K::Second, 2);
        } else if (c == '"') {
            const auto close = m.find('"', i + 1);
            // Quoted text is taken whole without its quotes, so letters inside it are not read as
            // elements.
            if (close == std::string_view::npos) return "unclosed quoted text in date format";
            DateFormat::Element e;
            e.text = std::string(m.substr(i + 1, close - i - 1));
            out.elements.push_back(e);
            i = close + 1;
        } else if (c == '-' || c == '/' || c == ',' || c == '.' || c == ';' || c == ':' ||
                   c == ' ') {
            DateFormat::Element e;
            e.text = std::string(1, c);
            out.elements.push_back(e);
            ++i;
        } else {
            return "unsupported element in date format '" + std::string(m) + "'";
        }
    }
    bool any = false;
    for (const auto& e : out.elements)
        if (e.kind != K::Literal) any = true;
    if (!any) return "a date format needs at least one date element";
    return std::nullopt;
}

std::string format_date(const DateTime& d, const DateFormat& f) {
    using K = DateFormat::Element::Kind;
    std::string out;
    // Under FM the number is printed without padding, so day 5 shows as 5 instead of 05.
    auto put = [&](int v, int width, bool fm) {
        char buf[16];
        if (fm) {
            std::snprintf(buf, sizeof buf, "%d", v);
        } else {
            std::snprintf(buf, sizeof buf, "%0*d", width, v);
        }
        out += buf;
    };
    for (const auto& e : f.elements) {
        switch (e.kind) {
            case K::Literal:
                out += e.text;
                break;
            case K::Year4:
                put(d.year, 4, e.fm);
                break;
            case K::Year2:
                put(d.year % 100, 2, e.fm);
                break;
            case K::Month:
                put(d.month, 2, e.fm);
                break;
            case K::Day:
                put(d.day, 2, e.fm);
                break;
            case K::Hour24:
                put(d.hour, 2, e.fm);
                break;
            case K::Hour12:
                // Hour 0 and hour 12 both show as 12, and 13 shows as 1.
                put(d.hour % 12 == 0 ? 12 : d.hour % 12, 2, e.fm);
                break;
            case K::Minute:
                put(d.minute, 2, e.fm);
                break;
            case K::Second:
                put(d.second, 2, e.fm);
                break;
        }
    }
    return out;
}

// Reads text by a parsed model and names the first field that fails. A model need not mention
// every field: month and day start at 1, but a year is required. If an element occurs twice, the
// later value wins. out is written only on Ok.
DateParse parse_date_with(std::string_view s, const DateFormat& f, DateTime& out) {
    using K = DateFormat::Element::Kind;
    DateTime d;
    d.day = 1;
    d.month = 1;
    d.year = 0;
    bool have_year = false;
    std::size_t i = 0;
    // Takes up to max digits and stops early at a non-digit, so 2024-1-5 fits YYYY-MM-DD, and
    // 20240105 splits correctly under YYYYMMDD. It fails only when there is no digit at all.
    auto read = [&](std::size_t max, int& v) {
        std::size_t n = 0;
        v = 0;
        while (n < max && i < s.size() && s[i] >= '0' && s[i] <= '9') {
            v = v * 10 + (s[i] - '0');
            ++i;
            ++n;
        }
        return n > 0;
    };
    // Each field is checked as it is read, so the first wrong one is the one reported.
    for (const auto& e : f.elements) {
        int v = 0;
        switch (e.kind) {
            case K::Literal:
                // Oracle is lenient about punctuation: any one separator matches any other.
                for (std::size_t k = 0; k < e.text.size(); ++k) {
                    if (i >= s.size()) return DateParse::Mismatch;
                    const char c = s[i];
                    // A letter or digit must equal the model's character exactly, while any other
                    // character is accepted in its place. So 2024/01/05 fits YYYY-MM-DD, but a
                    // missing separator does not.
                    if (std::isalnum(static_cast<unsigned char>(c)) != 0 && c != e.text[k])
                        return DateParse::Mismatch;
                    ++i;
                }
                break;
            case K::Year4:
                if (!read(4, v)) return DateParse::Mismatch;
                if (v < kFirstYear || v > kLastYear) return DateParse::Year;
                d.year = v;
                have_year = true;
                break;
            case K::Year2:
                if (!read(2, v)) return DateParse::Mismatch;
                d.year = 2000 + v;
                have_year = true;
                break;
            case K::Month:
                if (!read(2, v)) return DateParse::Mismatch;
                if (v < 1 || v > 12) return DateParse::Mismatch;
                d.month = v;
                break;
            case K::Day:
                if (!read(2, v)) return DateParse::Mismatch;
                // Only a coarse limit, because the month and year may not have been read yet; the
                // exact length is tested at the end.
                if (v < 1 || v > 31) return DateParse::Day;
                d.day = v;
                break;
            case K::Hour24:
                if (!read(2, v)) return DateParse::Mismatch;
                if (v > 23) return DateParse::Hour;
                d.hour = v;
                break;
            case K::Hour12:
                if (!read(2, v)) return DateParse::Mismatch;
                if (v < 1 || v > 12) return DateParse::Hour12;
                // 12 becomes 0 and the other hours stay as they are, so 12:30 reads as 00:30.
                d.hour = v % 12;
                break;
            case K::Minute:
                if (!read(2, v)) return DateParse::Mismatch;
                if (v > 59) return DateParse::Minute;
                d.minute = v;
                break;
            case K::Second:
                if (!read(2, v)) return DateParse::Mismatch;
                if (v > 59) return DateParse::Second;
                d.second = v;
                break;
        }
    }
    while (i < s.size() && s[i] == ' ') ++i;
    // Trailing blanks are allowed, but any other leftover text is a mismatch.
    if (i != s.size() || !have_year) return DateParse::Mismatch;
    // This waits until all fields are in, since under DD-MM-YYYY the year comes last and decides
    // whether 29-02 exists.
    if (d.day > days_in_month(d.year, d.month)) return DateParse::DayOfMonth;
    if (!valid(d)) return DateParse::Mismatch;
    out = d;
    return DateParse::Ok;
}

}  // namespace shipmap::db::oracle::detail
