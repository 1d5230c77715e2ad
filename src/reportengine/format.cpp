/*
 * Turns values into text by display patterns: numbers by up to three sections split at ';', dates
 * by runs of letters. DisplayFormat parses its pattern once, in the constructor; format() then
 * chooses by the value's type, and format_double picks the section and settles the sign, so that
 * apply gets a magnitude. Separators are read from core::format_settings at each call, not when
 * the pattern is parsed. Doubles and dates without a pattern go to format_plain_number and
 * format_datetime_default.
 */
#include "reportengine/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/format_settings.h"

namespace shipmap::reportengine {
namespace {

// The positions of `pattern`'s sections, split at ';' outside quotes.
std::vector<std::string_view> split_sections(std::string_view pattern) {
    // The result has at least one section, and "0;-0;" gives three, the last one empty. The views
    // point into the caller's pattern, which must outlive them. An unclosed quote hides every
    // later ';'.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            out.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(pattern.substr(start));
    return out;
}

// `width` is a minimum: 7 at width 2 gives "07", and a longer number is not cut.
void append_int(std::string& out, int value, int width) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    for (int n = static_cast<int>(res.ptr - buf); n < width; ++n) out += '0';
    out.append(buf, res.ptr);
}

}  // namespace

std::string format_plain_number(double value) {
    char buf[64];
    // The bound keeps the cast within long long, and whole values print without an exponent.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) {
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        return std::string(buf, res.ptr);
    }
    if (!std::isfinite(value)) {
        std::snprintf(buf, sizeof buf, "%g", value);
        return buf;
    }
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3, not
    // 0.30000000000000004. to_chars writes '.' whatever the locale, hence the replacement below.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    std::string out(buf, res.ptr);
    const char dec = core::format_settings().decimal_separator;
    for (char& c : out)
        if (c == '.') c = dec;
    return out;
}

// For "R$ #,##0.00 'kg'" the prefix is "R$ ", grouping is on, int_zeros is 1, dec_zeros is 2 and
// the suffix is " kg".
DisplayFormat::Section DisplayFormat::parse_section(std::string_view text) {
    Section s;
    bool in_decimals = false;
    bool seen_digit = false;
    std::string literal;  // literal text since the last digit placeholder
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"') {
            // A quote left open takes the rest of the section as literal text.
            const std::size_t end = text.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? text.size() : end;
            literal.append(text.substr(i + 1, stop - i - 1));
            i = stop;
            continue;
        }
        if (c == '0' || c == '#') {
            if (!seen_digit) s.prefix = literal;
            literal.clear();
            seen_digit = true;
            if (in_decimals) {
                // Once a '#' has appeared among the decimals, a later '0' counts as optional too,
                // so the fixed decimals come first.
                if (c == '0' && s.dec_hashes == 0)
                    ++s.dec_zeros;
                else
                    ++s.dec_hashes;
            } else if (c == '0') {
                ++s.int_zeros;
            }
            continue;
        }
        if (c == '.' && !in_decimals) {
            // The point can open the number, as in ".00", so it closes the prefix just as a digit
            // does.
            if (!seen_digit) s.prefix = literal, literal.clear();
            seen_digit = true;
            in_decimals = true;
            continue;
        }
        if (c == ',' && !in_decimals) {
            s.grouping = true;
            continue;
        }
        literal += c;
    }
    // Without a placeholder the whole section is prefix, which apply returns alone, with no
    // number.
    if (seen_digit)
        s.suffix = literal;
    else
        s.prefix = literal;
    s.has_digits = seen_digit;
    return s;
}

std::string DisplayFormat::apply(const Section& s, double magnitude) {
    if (!s.has_digits) return s.prefix;
    const core::FormatSettings& fs = core::format_settings();
    const int decimals = s.dec_zeros + s.dec_hashes;
    // Halves round away from zero (printf alone would round an exact half to even).
    const double scale = std::pow(10.0, decimals);
    // From about 4.5e15 (2 to the 52nd) a double has no fraction left to round, so larger products
    // are left alone. Below that, 0.125 at two decimals becomes 12.5, then 13, then 0.13.
    if (magnitude * scale < 4e15) magnitude = std::round(magnitude * scale) / scale;
    char buf[400];
    const auto res =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, decimals);
    std::string_view digits(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t dot = digits.find('.');
    std::string_view int_part = digits.substr(0, dot);
    // Decimals asked for with '#' lose their trailing zeros, those asked for with '0' stay: under
    // "0.0##" 1.5 is first written 1.500, then cut to 1.5, and 1 ends as 1.0.
    std::string_view frac =
        dot == std::string_view::npos ? std::string_view{} : digits.substr(dot + 1);
    while (static_cast<int>(frac.size()) > s.dec_zeros && frac.back() == '0') frac.remove_suffix(1);
    // Under "#.00" a half prints without the leading zero; under "#" alone a zero prints no
    // digits.
    if (int_part == "0" && s.int_zeros == 0) int_part = {};

    std::string out = s.prefix;
    // Declared outside the block because int_part may view it until the digits are copied.
    std::string padded;
    if (static_cast<int>(int_part.size()) < s.int_zeros) {
        padded.assign(static_cast<std::size_t>(s.int_zeros) - int_part.size(), '0');
        padded.append(int_part);
        int_part = padded;
    }
    const std::size_t n = int_part.size();
    for (std::size_t i = 0; i < n; ++i) {
        out += int_part[i];
        // Digits still to come: in 1234567 it is 6 after the 1 and 3 after the 4, where the
        // separators go.
        const std::size_t left = n - 1 - i;
        if (s.grouping && left > 0 && left % 3 == 0) out += fs.thousands_separator;
    }
    // With no decimals left the separator goes too, so 3 under "0.##" prints as "3".
    if (!frac.empty()) {
        out += fs.decimal_separator;
        out.append(frac);
    }
    out += s.suffix;
    return out;
}

DisplayFormat::DisplayFormat(std::string pattern) : pattern_(std::move(pattern)) {
    // An empty pattern leaves sections_ empty, which format() must test before calling
    // format_double, since that reads sections_[0].
    if (pattern_.empty()) return;
    for (std::string_view part : split_sections(pattern_)) sections_.push_back(parse_section(part));
    if (sections_.size() > 3) sections_.resize(3);
}

std::string DisplayFormat::format_double(double value) const {
    if (!std::isfinite(value)) return format_plain_number(value);
    const Section& first = sections_[0];
    const bool negative = value < 0;
    // A second section counts only if it has a digit placeholder; otherwise negatives use the
    // first one with a minus in front.
    const Section& chosen =
        negative && sections_.size() > 1 && sections_[1].has_digits ? sections_[1] : first;
    const int decimals = chosen.dec_zeros + chosen.dec_hashes;
    const double scale = std::pow(10.0, decimals);
    // Tested before the sign is used, so -0.004 under "0.00" prints as zero without a minus.
    const bool rounds_to_zero = std::fabs(value) * scale < 0.5;
    if (rounds_to_zero) {
        // The zero section may be text alone: "0;-0;'none'" prints "none" for 0. An empty one
        // falls back to the first section.
        if (sections_.size() > 2 && (sections_[2].has_digits || !sections_[2].prefix.empty()))
            return apply(sections_[2], 0.0);
        return apply(first, 0.0);
    }
    if (!negative) return apply(first, value);
    // The negative section shows the sign in its own way: -5 under "0;(0)" prints as "(5)".
    if (&chosen != &first) return apply(chosen, -value);
    std::string out(1, '-');
    out += apply(first, -value);
    return out;
}

std::string DisplayFormat::format(const Value& value) const {
    // The case numbers are the positions of Value's alternatives, so reordering those means
    // reordering these. Booleans and texts ignore the pattern.
    switch (value.index()) {
        case 0:
            return {};
        case 1:
            return std::get<bool>(value) ? "True" : "False";
        case 2: {
            const auto v = std::get<std::int64_t>(value);
            if (sections_.empty()) return std::to_string(v);
            return format_double(static_cast<double>(v));
        }
        case 3: {
            const double v = std::get<double>(value);
            if (sections_.empty()) return format_plain_number(v);
            return format_double(v);
        }
        case 4:
            return std::get<std::string>(value);
        default: {
            const auto v = std::get<core::DateTime>(value);
            if (pattern_.empty()) return format_datetime_default(v);
            return format_datetime(v, pattern_);
        }
    }
}

std::string format_number(double value, std::string_view pattern) {
    return DisplayFormat(std::string(pattern)).format(Value{value});
}

std::string format_datetime(core::DateTime value, std::string_view pattern) {
    const core::CivilDateTime c = core::to_civil(value);
    const core::FormatSettings& fs = core::format_settings();
    std::string out;
    // Tells the two meanings of 'm' apart: in "dd/mm hh:mm" the first is the month and the second,
    // following the hour, the minute. Separators and other literal text leave it as it is; the
    // other date and time letters clear it.
    bool after_hour = false;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c0 = pattern[i];
        const char lower = static_cast<char>(c0 >= 'A' && c0 <= 'Z' ? c0 - 'A' + 'a' : c0);
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c0) ++run;
        if (c0 == '\'' || c0 == '"') {
            const std::size_t end = pattern.find(c0, i + 1);
            const std::size_t stop = end == std::string_view::npos ? pattern.size() : end;
            out.append(pattern.substr(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        switch (lower) {
            case 'd':
                append_int(out, c.day, run >= 2 ? 2 : 1);
                after_hour = false;
                break;
            case 'm':
                append_int(out, after_hour ? c.minute : c.month, run >= 2 ? 2 : 1);
                after_hour = false;
                break;
            case 'y':
                // For 2024, "yyyy" and "yyy" print 2024, while "yy" and "y" print 24.
                if (run >= 3)
                    append_int(out, c.year, 4);
                else
                    append_int(out, c.year % 100, 2);
                after_hour = false;
                break;
            case 'h':
                append_int(out, c.hour, run >= 2 ? 2 : 1);
                after_hour = true;
                break;
            case 'n':
                append_int(out, c.minute, run >= 2 ? 2 : 1);
                after_hour = false;
                break;
            case 's':
                append_int(out, c.second, run >= 2 ? 2 : 1);
                after_hour = false;
                break;
            case '/':
                out.append(run, fs.date_separator);
                break;
            case ':':
                out.append(run, fs.time_separator);
                break;
            default:
                out.append(run, c0);
                break;
        }
        i += run;
    }
    return out;
}

std::string format_datetime_default(core::DateTime value) {
    std::string out = format_datetime(value, core::format_settings().short_date_format);
    const core::CivilDateTime c = core::to_civil(value);
    // A time of exactly midnight prints as the date alone.
    if (c.hour || c.minute || c.second) out += format_datetime(value, " hh:nn:ss");
    return out;
}

}  // namespace shipmap::reportengine
