// The SQLite functions that give translated statements Oracle's meaning.
//
// Conventions shared by every function here: NULL in gives NULL out (except ORA_CONCAT, which
// ignores NULL operands); an empty text is NULL, in and out, as Oracle has no empty string;
// numbers turn into text the way Oracle writes them (7, -5, .5); a DATE is the text
// 'YYYY-MM-DD HH:MM:SS', from 0001-01-01 to 9999-12-31, and a date computed past either end is
// an error (ORA-01841); numbers keep to the range of Oracle's NUMBER: a magnitude of 1e126 or
// more, or one that is not finite, is an overflow (ORA-01426) and one under 1e-130 is zero.
// Errors carry Oracle's message number so a user can look them up.

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "db/oracle/translate.h"
#include "formats.h"

namespace shipmap::db::oracle {

namespace {

using detail::DateTime;
using detail::Decimal;

// --- values -------------------------------------------------------------------------------------

// NULL, or the empty text that Oracle takes for NULL.
bool is_null(sqlite3_value* v) {
    // Only text and blobs are measured, since sqlite3_value_bytes on a number would first turn it
    // into text. A zero-length blob counts as NULL just like ''.
    const int type = sqlite3_value_type(v);
    return type == SQLITE_NULL ||
           ((type == SQLITE_TEXT || type == SQLITE_BLOB) && sqlite3_value_bytes(v) == 0);
}

// Gives nullopt both for NULL and for an empty value, so a caller that has tested the result needs
// no second test for ''. Integers and reals go through number_text to get Oracle's spelling rather
// than SQLite's.
std::optional<std::string> text_of(sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            return detail::number_text(static_cast<std::int64_t>(sqlite3_value_int64(v)));
        case SQLITE_FLOAT:
            return detail::number_text(sqlite3_value_double(v));
        default: {
            // The text has to be fetched before its length, because sqlite3_value_text may convert
            // the value and the byte count must describe the converted form. The buffer belongs to
            // SQLite, hence the copy into a std::string.
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const auto n = static_cast<std::size_t>(sqlite3_value_bytes(v));
            if (p == nullptr || n == 0) return std::nullopt;
            return std::string(p, n);
        }
    }
}

// The way back for text results, where '' turns into NULL. SQLITE_TRANSIENT makes SQLite copy the
// bytes before this returns, which is needed because callers pass temporaries and locals.
void result_text(sqlite3_context* ctx, const std::string& s) {
    if (s.empty()) {
        sqlite3_result_null(ctx);
    } else {
        sqlite3_result_text(ctx, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
}

// A number that stays an exact 64-bit integer as long as it can. is_int decides which of i and d
// counts; value() gives either as a double, which can lose the last digits of integers beyond
// 2^53, so exact paths read i directly.
struct Number {
    bool is_int = false;
    std::int64_t i = 0;
    double d = 0;
    double value() const { return is_int ? static_cast<double>(i) : d; }
};

constexpr const char* kOverflow = "ORA-01426: estouro numérico";
constexpr const char* kNotANumber = "ORA-01722: número inválido";
constexpr const char* kDateOutOfRange =
    "ORA-01841: o ano (completo) deve estar entre -4713 e +9999, e não pode ser 0";

// Brings a double into the range of Oracle's NUMBER: false when it overflows (|v| >= 1e126,
// infinite or not a number); a magnitude under 1e-130 becomes zero.
bool fit_number(double& v) {
    // The finiteness test is needed for NaN, which would pass the magnitude test because
    // comparisons with it are false.
    if (!std::isfinite(v) || std::fabs(v) >= 1e126) return false;
    if (std::fabs(v) < 1e-130) v = 0;
    return true;
}

// A number truncated to a whole one, held within [lo, hi].
std::int64_t whole_within(double v, std::int64_t lo, std::int64_t hi) {
    v = std::trunc(v);
    // Written as a negated comparison so that NaN also ends up at lo. Both bounds are tested
    // before the cast, because converting a double outside the integer's range is undefined.
    if (!(v > static_cast<double>(lo))) return lo;
    if (v >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(v);
}

// Overflow is kept apart from NotANumber so that number_of can answer ORA-01426 for 1e200 and
// ORA-01722 for 'abc'. A number too small to hold is no failure: it reads as zero.
enum class Parsed { Number, NotANumber, Overflow };

// The power of ten of the first non-zero digit of a number text that the reader below accepted
// (2 for 512, -1 for .5, 3 for 1e3); the exponent saturates, so any length of digits is fine.
long long leading_power(std::string_view t) {
    // Leading zeros do not count before the point, so 007 has one digit there. After the point
    // only the zeros ahead of the first non-zero digit count: .05 has one, which gives -(1 + 1) =
    // -2.
    long long before_point = 0, zeros_after_point = 0;
    bool nonzero = false, point = false;
    std::size_t k = 0;
    for (; k < t.size() && t[k] != 'e' && t[k] != 'E'; ++k) {
        const char c = t[k];
        if (c == '.') {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (c != '0') nonzero = true;
            if (!point && nonzero) ++before_point;
            if (point && !nonzero) ++zeros_after_point;
        }
    }
    long long exp = 0;
    bool negative = false;
    // The first ++k steps over the 'e'. In a text without an exponent k is already at the end, so
    // the loop does not run and the exponent stays 0.
    for (++k; k < t.size(); ++k) {
        if (t[k] == '-') negative = true;
        if (t[k] >= '0' && t[k] <= '9' && exp < 1000000) exp = exp * 10 + (t[k] - '0');
    }
    const long long lead = before_point > 0 ? before_point - 1 : -(zeros_after_point + 1);
    return lead + (negative ? -exp : exp);
}

// Reads a text as Oracle's TO_NUMBER does (blanks around allowed, an exponent needs digits).
Parsed parse_number(std::string_view s, Number& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    // A text of blanks alone is refused here, whereas number_of has already taken a truly empty
    // one for NULL.
    if (s.empty()) return Parsed::NotANumber;
    std::string t(s);
    bool digits = false, exp_digits = false, point = false, exp = false;
    // One pass checks the whole grammar before any conversion: a sign may stand only at the front
    // or right after the 'e', the point only once and before the exponent, and the 'e' only after
    // a digit. This also keeps out words such as inf and nan, which from_chars would accept.
    for (std::size_t k = 0; k < t.size(); ++k) {
        const char c = t[k];
        if (c >= '0' && c <= '9') {
            (exp ? exp_digits : digits) = true;
        } else if ((c == '+' || c == '-') && (k == 0 || t[k - 1] == 'e' || t[k - 1] == 'E')) {
        } else if (c == '.' && !point && !exp) {
            point = true;
        } else if ((c == 'e' || c == 'E') && digits && !exp) {
            exp = true;
        } else {
            return Parsed::NotANumber;
        }
    }
    // Refuses what the scan lets through but has no digits where they are needed, such as '.', '+'
    // or '1e'.
    if (!digits || (exp && !exp_digits)) return Parsed::NotANumber;
    // A plain run of digits is kept as an exact integer. errno has to be cleared first because
    // strtoll sets it on failure but does not reset it on success. When the digits exceed 64 bits,
    // as in 9223372036854775808, the text is read again below as a double.
    if (!point && !exp) {
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(t.c_str(), &end, 10);
        if (errno == 0 && end && *end == '\0') {
            out.is_int = true;
            out.i = v;
            return Parsed::Number;
        }
    }
    out.is_int = false;
    // from_chars reads the C form whatever the C library's locale; it takes no leading '+'.
    const std::size_t start = !t.empty() && t[0] == '+' ? 1 : 0;
    // from_chars leaves its target untouched on failure, so the value starts from a known zero.
    out.d = 0;
    const auto r = std::from_chars(t.data() + start, t.data() + t.size(), out.d);
    // from_chars reports both extremes with the same code, so the size of the leading digit tells
    // them apart: 1e400 has power 400 and overflows, 1e-400 has power -400 and becomes zero.
    if (r.ec == std::errc::result_out_of_range) {
        // Past what a double holds: too large is an overflow, too small is zero.
        if (leading_power(t) > 0) return Parsed::Overflow;
        out.d = 0;
        return Parsed::Number;
    }
    // A text can fit a double and still exceed Oracle's range: 1e200 converts without error and is
    // refused here.
    return fit_number(out.d) ? Parsed::Number : Parsed::Overflow;
}

// A numeric argument; a text must read as a number (ORA-01722 otherwise) and every number must
// fit Oracle's NUMBER (ORA-01426). An empty text is NULL.
std::optional<Number> number_of(sqlite3_context* ctx, sqlite3_value* v, bool* failed) {
    *failed = false;
    // Sets the SQLite error and the flag together. An empty result therefore has two meanings:
    // with *failed set the error is already in ctx and the caller must return without setting
    // another result, otherwise the argument was NULL.
    auto fail = [&](const char* msg) {
        sqlite3_result_error(ctx, msg, -1);
        *failed = true;
        return std::nullopt;
    };
    switch (sqlite3_value_type(v)) {
        case SQLITE_NULL:
            return std::nullopt;
        case SQLITE_INTEGER:
            // No range check is needed, as the largest 64-bit integer, about 9.2e18, is far below
            // 1e126.
            return Number{true, sqlite3_value_int64(v), 0};
        case SQLITE_FLOAT: {
            double d = sqlite3_value_double(v);
            if (!fit_number(d)) return fail(kOverflow);
            return Number{false, 0, d};
        }
        default: {
            Number n;
            const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            if (p == nullptr || sqlite3_value_bytes(v) == 0) return std::nullopt;
            switch (parse_number(p, n)) {
                case Parsed::Number:
                    return n;
                case Parsed::NotANumber:
                    return fail(kNotANumber);
                case Parsed::Overflow:
                    return fail(kOverflow);
            }
            return fail(kNotANumber);
        }
    }
}

// Tells a date from other values by its content, without raising an error: a number is never a
// date, and a text that does not parse is simply not one. TO_CHAR, TRUNC, ROUND, + and - choose
// between their date and number paths on this answer.
std::optional<DateTime> date_of(sqlite3_value* v) {
    if (sqlite3_value_type(v) != SQLITE_TEXT) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    DateTime dt;
    if (!detail::parse_datetime(p ? p : "", dt)) return std::nullopt;
    return dt;
}

// An integer is handed over as such, not through value(), so that digits beyond 2^53 survive into
// formatting and rounding.
Decimal decimal_of(const Number& n) {
    return n.is_int ? detail::decimal_from(n.i) : detail::decimal_from(n.d);
}

// A computed number as a double, or ORA-01426 when it leaves the range of Oracle's NUMBER.
void result_real(sqlite3_context* ctx, double v) {
    // The value may be changed here as well as refused, since fit_number sets magnitudes under
    // 1e-130 to zero before the result is stored.
    if (!fit_number(v)) return sqlite3_result_error(ctx, kOverflow, -1);
    sqlite3_result_double(ctx, v);
}

void result_decimal(sqlite3_context* ctx, const Decimal& d) {
    // Eighteen digits make at most 999999999999999999, which always fits 64 bits, so neither stoll
    // nor the negation can overflow; nineteen digits might not fit. An empty int_digits means zero
    // and has to be caught, because stoll throws on an empty string.
    if (d.frac_digits.empty() && d.int_digits.size() <= 18) {
        std::int64_t v = d.int_digits.empty() ? 0 : std::stoll(d.int_digits);
        sqlite3_result_int64(ctx, d.negative ? -v : v);
    } else {
        result_real(ctx, detail::decimal_value(d));
    }
}

// A computed number, whole ones as integers.
void result_number(sqlite3_context* ctx, double v) {
    // The limit of 9.0e18 lies a little under 2^63, about 9.22e18, so the cast below is always
    // defined. A difference of exactly 2 gives the integer 2, one of 1.5 stays a real.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e18) {
        sqlite3_result_int64(ctx, static_cast<std::int64_t>(v));
    } else {
        result_real(ctx, v);
    }
}

// --- UTF-8 ----------------------------------------------------------------------------------

std::u32string decode(std::string_view s) {
    // One element per character, so that SUBSTR, LENGTH, LIKE and the trims count characters and
    // not bytes: 'ção' is five bytes but three elements.
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        char32_t cp = c;
        std::size_t len = 1;
        // The lead bytes are tested from the highest down, because 0xF0 would also pass the tests
        // for 0xE0 and 0xC0. The masks keep the payload bits of the lead byte.
        if (c >= 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else if (c >= 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xC0) {
            len = 2;
            cp = c & 0x1F;
        }
        // Without this test a sequence cut off at the end of the text would make the loop below
        // read past it.
        if (len > 1 && i + len > s.size()) {  // truncated sequence: keep the byte
            len = 1;
            cp = c;
        }
        // Each following byte adds six bits. For é, the bytes C3 A9, the lead leaves 3, and 3 << 6
        // | 0x29 gives 0xE9.
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// The inverse of decode: the size of the code point sets the number of bytes. 0xE9 lies under
// 0x800 and becomes 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
std::string encode(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Letter case for ASCII, Latin-1 and Latin Extended-A, the letters of the plant's languages.
char32_t to_upper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // In Latin-1 the two cases lie 32 apart. 0xF7 is the division sign, which sits among the small
    // letters and must not change; ß at 0xDF is below the range and stays too.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    // ÿ has its capital outside Latin-1, so the distance of 32 does not hold for it.
    if (c == 0xFF) return 0x178;
    // Here the even code is taken as the capital and the odd one after it as the small letter, so
    // clearing the low bit is enough: ā 0x101 becomes Ā 0x100.
    if (c >= 0x100 && c <= 0x137) return c & ~char32_t{1};
    // In this stretch, and again from 0x179, the parity is reversed and the capital is the odd
    // code: ł 0x142 becomes Ł 0x141. That is why the ranges cannot be merged, and the codes
    // between them, such as 0x138 and 0x149, are left alone.
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 0) ? c - 1 : c;
    if (c >= 0x14A && c <= 0x177) return c & ~char32_t{1};
    if (c >= 0x179 && c <= 0x17E) return (c % 2 == 0) ? c - 1 : c;
    return c;
}

// Mirrors to_upper range by range, so a change to one needs the same change in the other. The code
// left out here is 0xD7, the multiplication sign.
char32_t to_lower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x137) return c | 1;
    if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
    return c;
}

// --- functions ------------------------------------------------------------------------------

void ora_concat(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // NULL operands add nothing, so 'A', NULL and 5 give 'A5'. Only when no operand contributes
    // any text is the result empty, which result_text turns into NULL.
    std::string out;
    for (int i = 0; i < argc; ++i)
        if (auto t = text_of(argv[i])) out += *t;
    result_text(ctx, out);
}

// A DATE meeting a text function becomes text in the session's date format, as Oracle converts
// it implicitly. The plant database stores dates as "YYYY-MM-DD HH:MM:SS" and its language
// settings use the date format DD/MM/YYYY HH24:MI:SS (what the screens show), so a value of
// exactly that stored shape is taken for a date and rewritten; any other text stays as it is.
std::optional<std::string> as_search_text(sqlite3_value* v) {
    auto t = text_of(v);
    // The length is a cheap first test that lets most texts through unchanged; it also makes the
    // fixed positions used below valid.
    if (!t || t->size() != 19) return t;
    const std::string& d = *t;
    // A 'd' stands for any digit, while the other characters must match themselves.
    static const char shape[] = "dddd-dd-dd dd:dd:dd";
    for (std::size_t i = 0; i < 19; ++i) {
        const bool digit = d[i] >= '0' && d[i] <= '9';
        if (shape[i] == 'd' ? !digit : d[i] != shape[i]) return t;
    }
    // Puts the day first and keeps the time as it is: '2024-03-05 14:30:00' becomes '05/03/2024
    // 14:30:00'.
    return d.substr(8, 2) + "/" + d.substr(5, 2) + "/" + d.substr(0, 4) + " " + d.substr(11, 8);
}

// Shared body of UPPER and LOWER. The map works on code points, one for one, so accented letters
// are handled and the number of characters does not change. A stored date comes out in the
// day-first form even though its digits have no case.
void case_map(sqlite3_context* ctx, sqlite3_value* v, char32_t (*map)(char32_t)) {
    auto t = as_search_text(v);
    if (!t) return sqlite3_result_null(ctx);
    std::u32string s = decode(*t);
    for (auto& c : s) c = map(c);
    result_text(ctx, encode(s));
}

void ora_upper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    case_map(ctx, argv[0], to_upper);
}
void ora_lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    case_map(ctx, argv[0], to_lower);
}

void trim_impl(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool left, bool right) {
    auto t = text_of(argv[0]);
    if (!t) return sqlite3_result_null(ctx);
    // The second argument is a set of characters, not a string to remove: LTRIM('xyxA', 'xy')
    // gives 'A'. Without it only blanks go, and a NULL set makes the result NULL.
    std::u32string set = U" ";
    if (argc > 1) {
        auto s = text_of(argv[1]);
        if (!s) return sqlite3_result_null(ctx);
        set = decode(*s);
    }
    std::u32string s = decode(*t);
    // What remains is the half-open range [b, e). The tests b < e and e > b keep the two ends from
    // crossing when every character is trimmed; the result is then empty and thus NULL.
    std::size_t b = 0, e = s.size();
    if (left)
        while (b < e && set.find(s[b]) != std::u32string::npos) ++b;
    if (right)
        while (e > b && set.find(s[e - 1]) != std::u32string::npos) --e;
    result_text(ctx, encode(s.substr(b, e - b)));
}

void ora_trim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    trim_impl(ctx, argc, argv, true, true);
}
void ora_ltrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    trim_impl(ctx, argc, argv, true, false);
}
void ora_rtrim(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    trim_impl(ctx, argc, argv, false, true);
}

void ora_substr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    auto t = text_of(argv[0]);
    bool failed = false;
    // The numeric arguments are read before the text is tested for NULL, so a position that is not
    // a number is an error even when the text is NULL.
    auto p = number_of(ctx, argv[1], &failed);
    if (failed) return;
    std::optional<Number> l;
    if (argc > 2) {
        l = number_of(ctx, argv[2], &failed);
        if (failed) return;
        if (!l) return sqlite3_result_null(ctx);
    }
    if (!t || !p) return sqlite3_result_null(ctx);
    const std::u32string s = decode(*t);
    const auto len = static_cast<std::int64_t>(s.size());
    // Positions past either end all give NULL; held so that they convert to an integer.
    auto start = whole_within(p->value(), -len - 1, len + 1);
    // Position 0 means 1, and a negative one counts from the end: in 'ABCDE' -2 becomes 5 - 2 + 1
    // = 4, which gives 'DE'. A position before the first character, held at -len - 1, becomes 0
    // and gives NULL below.
    if (start == 0) start = 1;
    if (start < 0) start = len + start + 1;
    if (start < 1 || start > len) return sqlite3_result_null(ctx);
    // Without a length everything to the end is taken.
    std::int64_t count = len - start + 1;
    if (l) {
        const double lv = std::trunc(l->value());
        if (lv < 1) return sqlite3_result_null(ctx);
        // Compared as doubles, so a length such as 1e20 leaves count as it is and never reaches
        // the cast. It also keeps count within the text.
        if (lv < static_cast<double>(count)) count = static_cast<std::int64_t>(lv);
    }
    result_text(ctx, encode(s.substr(static_cast<std::size_t>(start - 1),
                                     static_cast<std::size_t>(count))));
}

void ora_length(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto t = text_of(argv[0]);
    if (!t || t->empty()) return sqlite3_result_null(ctx);
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(decode(*t).size()));
}

void ora_to_char(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const int type = sqlite3_value_type(v);
    if (is_null(v)) return sqlite3_result_null(ctx);
    // Without a model a number gets Oracle's default spelling after the range check, and a text, a
    // stored date included, comes back unchanged.
    if (argc == 1) {
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
            bool failed = false;
            const auto n = number_of(ctx, v, &failed);
            if (failed) return;
            return result_text(ctx,
                               n->is_int ? detail::number_text(n->i) : detail::number_text(n->d));
        }
        const auto t = text_of(v);
        return t ? result_text(ctx, *t) : sqlite3_result_null(ctx);
    }
    auto model = text_of(argv[1]);
    if (!model) return sqlite3_result_null(ctx);
    detail::NumberFormat nf;
    // The parser returns an error when the model is not a number format. That answer is only kept
    // for now, because the value decides which kind of model applies: a date needs a date model,
    // for which failing here is normal.
    const bool number_model = !detail::parse_number_format(*model, nf).has_value();
    if (type == SQLITE_TEXT) {
        // A text that reads as a date takes the date path; another text, such as '12', goes on and
        // is formatted as a number.
        if (auto dt = date_of(v)) {
            detail::DateFormat df;
            if (auto err = detail::parse_date_format(*model, df)) {
                const std::string msg = "ORA-01821: formato de data não reconhecido: " + *err;
                return sqlite3_result_error(ctx, msg.c_str(), -1);
            }
            return result_text(ctx, detail::format_date(*dt, df));
        }
    }
    if (!number_model) {
        const std::string msg = "ORA-01481: modelo de formato de número inválido '" + *model + "'";
        return sqlite3_result_error(ctx, msg.c_str(), -1);
    }
    bool failed = false;
    auto n = number_of(ctx, v, &failed);
    if (failed) return;
    if (!n) return sqlite3_result_null(ctx);
    result_text(ctx, detail::format_number(decimal_of(*n), nf));
}

void ora_to_date(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto t = text_of(argv[0]);
    auto model = text_of(argv[1]);
    if (!t || !model) return sqlite3_result_null(ctx);
    // The model is checked before the text is matched against it, so a bad model is reported as
    // such whatever the text holds.
    detail::DateFormat df;
    if (auto err = detail::parse_date_format(*model, df)) {
        const std::string msg = "ORA-01821: formato de data não reconhecido: " + *err;
        return sqlite3_result_error(ctx, msg.c_str(), -1);
    }
    DateTime dt;
    // Each outcome other than Ok must set a message before the switch ends. A new DateParse value
    // needs its own case here, because the pointer starts out null.
    const char* error = nullptr;
    switch (detail::parse_date_with(*t, df, dt)) {
        case detail::DateParse::Ok:
            return result_text(ctx, detail::datetime_text(dt));
        case detail::DateParse::Mismatch:
            error = "ORA-01861: o literal não corresponde à string de formato";
            break;
        case detail::DateParse::Year:
            error = kDateOutOfRange;
            break;
        case detail::DateParse::Day:
            error = "ORA-01847: o dia do mês deve estar entre 1 e o último dia do mês";
            break;
        case detail::DateParse::DayOfMonth:
            error = "ORA-01839: data inválida para o mês especificado";
            break;
        case detail::DateParse::Hour:
            error = "ORA-01850: a hora deve estar entre 0 e 23";
            break;
        case detail::DateParse::Hour12:
            error = "ORA-01849: a hora deve estar entre 1 e 12";
            break;
        case detail::DateParse::Minute:
            error = "ORA-01851: os minutos devem estar entre 0 e 59";
            break;
        case detail::DateParse::Second:
            error = "ORA-01852: os segundos devem estar entre 0 e 59";
            break;
    }
    sqlite3_result_error(ctx, error, -1);
}

void ora_to_number(sqlite3_context* ctx, int, sqlite3_value** argv) {
    bool failed = false;
    auto n = number_of(ctx, argv[0], &failed);
    if (failed) return;
    if (!n) return sqlite3_result_null(ctx);
    // An integer is returned as it is, since passing it through a double could change digits
    // beyond 2^53.
    if (n->is_int) return sqlite3_result_int64(ctx, n->i);
    result_real(ctx, n->d);
}

// Shared body of TRUNC and ROUND. The first argument decides what the second one means: a unit for
// a date, a count of decimal places for a number.
void round_or_trunc(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool truncate) {
    if (is_null(argv[0])) return sqlite3_result_null(ctx);
    if (auto dt = date_of(argv[0])) {
        // With no unit a date is cut to its day, that is to midnight.
        std::string unit = "DD";
        if (argc > 1) {
            auto u = text_of(argv[1]);
            if (!u) return sqlite3_result_null(ctx);
            unit = *u;
            // The unit is matched in any letter case. The cast to unsigned char is needed because
            // toupper is undefined for negative values.
            for (auto& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (!truncate) return sqlite3_result_error(ctx, "ROUND de uma data não é suportado", -1);
        DateTime d = *dt;
        if (unit == "DD" || unit == "DDD" || unit == "J") {
            d.hour = d.minute = d.second = 0;
        } else if (unit == "MM" || unit == "MON" || unit == "MONTH") {
            // Fields below the unit go to their lowest value, which is 1 for months and days and 0
            // for times: '2024-03-15 10:20:30' by MM gives '2024-03-01 00:00:00'.
            d.day = 1;
            d.hour = d.minute = d.second = 0;
        } else if (unit == "YYYY" || unit == "YEAR" || unit == "YY" || unit == "YYY" ||
                   unit == "Y" || unit == "SYYYY" || unit == "RR" || unit == "RRRR") {
            d.month = d.day = 1;
            d.hour = d.minute = d.second = 0;
        } else if (unit == "HH" || unit == "HH24" || unit == "HH12") {
            d.minute = d.second = 0;
        } else if (unit == "MI") {
            d.second = 0;
        } else {
            return sqlite3_result_error(ctx, "ORA-01898: excesso de especificadores de precisão",
                                        -1);
        }
        return result_text(ctx, detail::datetime_text(d));
    }
    bool failed = false;
    auto n = number_of(ctx, argv[0], &failed);
    if (failed) return;
    int places = 0;
    if (argc > 1) {
        auto p = number_of(ctx, argv[1], &failed);
        if (failed) return;
        if (!p) return sqlite3_result_null(ctx);
        // Truncated to a whole count; one past every digit a number can have acts as that
        // many (all kept, or zero), so holding it within an int changes nothing.
        places = static_cast<int>(whole_within(p->value(), std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
    }
    if (!n) return sqlite3_result_null(ctx);
    // A whole number has no decimals to cut, so it is returned exactly. Only a negative count,
    // which works to the left of the point as in TRUNC(1234, -2), has to go through the decimal
    // form.
    if (n->is_int && places >= 0) return sqlite3_result_int64(ctx, n->i);
    result_decimal(ctx, detail::round_decimal(decimal_of(*n), places, truncate));
}

void ora_trunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    round_or_trunc(ctx, argc, argv, true);
}
void ora_round(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    round_or_trunc(ctx, argc, argv, false);
}

void ora_user(sqlite3_context* ctx, int, sqlite3_value**) {
    // The function object given to register_runtime, owned by SQLite for as long as the
    // registration lasts.
    auto* user = static_cast<std::function<std::string()>*>(sqlite3_user_data(ctx));
    try {
        // An empty callback gives an empty text and therefore NULL. Exceptions have to stop here,
        // because the caller is SQLite's C code, which they must not pass through; SQLite copies
        // the message, so it outlives e.
        result_text(ctx, *user ? (*user)() : std::string());
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

// LIKE as Oracle has it: case-sensitive, '_' one character, '%' any run, optional escape.
void ora_like(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // Only the value is rewritten into the day-first form, the pattern is not. A stored
    // '2024-03-05 14:30:00' is therefore matched by '05/03/2024%' and not by '2024-03%'.
    auto value = as_search_text(argv[0]);
    auto pattern = text_of(argv[1]);
    std::optional<std::string> escape;
    if (argc > 2) {
        escape = text_of(argv[2]);
        if (!escape) return sqlite3_result_null(ctx);
    }
    if (!value || !pattern) return sqlite3_result_null(ctx);
    // Zero means that no escape was given.
    char32_t esc = 0;
    if (escape) {
        const std::u32string e = decode(*escape);
        // Counted in characters after decoding, so an escape such as 'ç', two bytes long, is
        // accepted.
        if (e.size() != 1)
            return sqlite3_result_error(
                ctx,
                "ORA-01425: o caractere de escape deve ser uma string de caracteres de tamanho 1",
                -1);
        esc = e[0];
    }
    // Pattern elements: -1 any run, -2 one character, else a literal code point.
    std::vector<std::int64_t> pat;
    const std::u32string p = decode(*pattern);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (esc != 0 && p[i] == esc) {
            // The escape may stand only before '%', '_' or itself, and not at the end. The whole
            // pattern is checked before matching starts, so a bad one is an error even if the
            // value would have failed to match at its first character.
            if (i + 1 >= p.size() || (p[i + 1] != '%' && p[i + 1] != '_' && p[i + 1] != esc))
                return sqlite3_result_error(
                    ctx, "ORA-01424: caractere ausente ou inválido após o caractere de escape", -1);
            // The escaped character goes in as a plain code point, so it cannot be taken for a
            // marker, and ++i skips it in the pattern.
            pat.push_back(p[++i]);
        } else if (p[i] == '%') {
            // Adjacent '%' mean the same as one, so they are merged and the matcher has fewer
            // places to stop at.
            if (pat.empty() || pat.back() != -1) pat.push_back(-1);
        } else if (p[i] == '_') {
            pat.push_back(-2);
        } else {
            pat.push_back(p[i]);
        }
    }
    const std::u32string s = decode(*value);
    // star_p remembers the latest '%' in the pattern and star_s where its run currently ends in
    // the value. Only the latest one needs to be retried, because the elements before it have
    // already matched as early as possible.
    std::size_t si = 0, pi = 0, star_p = std::string::npos, star_s = 0;
    while (si < s.size()) {
        if (pi < pat.size() &&
            (pat[pi] == -2 || (pat[pi] >= 0 && static_cast<char32_t>(pat[pi]) == s[si]))) {
            ++si;
            ++pi;
        } else if (pi < pat.size() && pat[pi] == -1) {
            // The run is first taken as empty and grows only when a later element fails.
            star_p = pi++;
            star_s = si;
        } else if (star_p != std::string::npos) {
            // On a mismatch the run takes one more character and matching resumes after the '%'.
            // For 'aab' and '%ab': 'a' matches, then 'a' meets 'b' and fails, the run grows to
            // 'a', and 'ab' matches from the second character.
            pi = star_p + 1;
            si = ++star_s;
        } else {
            return sqlite3_result_int(ctx, 0);
        }
    }
    while (pi < pat.size() && pat[pi] == -1) ++pi;
    // Once the value is used up only '%' may be left over, as it also matches nothing. Anything
    // else means the value is too short: 'ab' against 'ab_' gives 0.
    sqlite3_result_int(ctx, pi == pat.size() ? 1 : 0);
}

// Shared body of + and -, which decides from the values themselves whether this is date or number
// arithmetic. Two dates can only be subtracted, a date and a number give a date, and two numbers
// give a number.
void add_sub(sqlite3_context* ctx, sqlite3_value** argv, bool subtract) {
    if (is_null(argv[0]) || is_null(argv[1])) return sqlite3_result_null(ctx);
    const auto da = date_of(argv[0]);
    const auto db = date_of(argv[1]);
    bool failed = false;
    if (da && db) {
        if (!subtract) return sqlite3_result_error(ctx, "ORA-00975: data + data não permitida", -1);
        return result_number(ctx, detail::days_between(*da, *db));
    }
    if (da || db) {
        if (db && subtract)
            return sqlite3_result_error(
                ctx, "ORA-00932: não é possível subtrair uma data de um número", -1);
        // Exactly one operand is a date here; the other must read as a number, so 'abc' ends in
        // ORA-01722.
        auto n = number_of(ctx, da ? argv[1] : argv[0], &failed);
        if (failed) return;
        if (!n) return sqlite3_result_null(ctx);
        // A subtraction that gets here has the date on the left, since a number minus a date was
        // refused above. Negating the number is therefore enough, and fractions count as parts of
        // a day.
        const double days = subtract ? -n->value() : n->value();
        const auto r = detail::add_days(da ? *da : *db, days);
        if (!r) return sqlite3_result_error(ctx, kDateOutOfRange, -1);
        return result_text(ctx, detail::datetime_text(*r));
    }
    auto a = number_of(ctx, argv[0], &failed);
    if (failed) return;
    auto b = number_of(ctx, argv[1], &failed);
    if (failed) return;
    if (!a || !b) return sqlite3_result_null(ctx);
    // Whole numbers are computed exactly. When the sum or difference exceeds 64 bits, as with
    // 9223372036854775807 + 1, the calculation is repeated in doubles below instead of wrapping
    // round.
    if (a->is_int && b->is_int) {
        std::int64_t r = 0;
        const bool overflow = subtract ? __builtin_sub_overflow(a->i, b->i, &r)
                                       : __builtin_add_overflow(a->i, b->i, &r);
        if (!overflow) return sqlite3_result_int64(ctx, r);
    }
    result_real(ctx, subtract ? a->value() - b->value() : a->value() + b->value());
}

void ora_add(sqlite3_context* ctx, int, sqlite3_value** argv) { add_sub(ctx, argv, false); }
void ora_sub(sqlite3_context* ctx, int, sqlite3_value** argv) { add_sub(ctx, argv, true); }

void ora_div(sqlite3_context* ctx, int, sqlite3_value** argv) {
    bool failed = false;
    auto a = number_of(ctx, argv[0], &failed);
    if (failed) return;
    auto b = number_of(ctx, argv[1], &failed);
    if (failed) return;
    if (!a || !b) return sqlite3_result_null(ctx);
    // Tested on value() so that 0 and 0.0 are both caught. SQLite's own division would quietly
    // give NULL here, where Oracle raises an error.
    if (b->value() == 0)
        return sqlite3_result_error(ctx, "ORA-01476: o divisor é igual a zero", -1);
    // A division without remainder stays an exact integer, as 6 / 3 = 2, while 7 / 2 goes on and
    // gives 3.5. A divisor of -1 is left to the doubles, because the smallest 64-bit integer has
    // no positive counterpart and both % and / would overflow.
    if (a->is_int && b->is_int && b->i != -1 && a->i % b->i == 0)
        return sqlite3_result_int64(ctx, a->i / b->i);
    result_real(ctx, a->value() / b->value());
}

// Frees the callbacks of both ORA_USER and ORA_SYSDATE, so the data registered with it must be
// exactly this std::function type, allocated with new.
void destroy_user(void* p) { delete static_cast<std::function<std::string()>*>(p); }

// Registers one function for one count of arguments, where -1 accepts any number. Throws when
// SQLite refuses; functions registered before that stay in place on the connection.
void add(sqlite3* db, const char* name, int nargs, bool deterministic,
         void (*fn)(sqlite3_context*, int, sqlite3_value**), void* data = nullptr,
         void (*destroy)(void*) = nullptr) {
    // SQLITE_INNOCUOUS keeps the functions usable from views and triggers also where the
    // trusted_schema setting is off. SQLITE_DETERMINISTIC lets SQLite compute a call with constant
    // arguments once instead of per row.
    int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS;
    if (deterministic) flags |= SQLITE_DETERMINISTIC;
    const int rc =
        sqlite3_create_function_v2(db, name, nargs, flags, data, fn, nullptr, nullptr, destroy);
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string("cannot register ") + name + ": " +
                                 sqlite3_errstr(rc));
}

void ora_sysdate(sqlite3_context* ctx, int, sqlite3_value**) {
    auto* now = static_cast<std::function<std::string()>*>(sqlite3_user_data(ctx));
    try {
        // A supplied clock takes precedence and must return the stored date form, or date_of will
        // not see a date in it. Without one the local time of this machine is used.
        if (now && *now) return result_text(ctx, (*now)());
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        // localtime_r fills the caller's tm, whereas localtime shares one buffer between threads.
        localtime_r(&t, &tm);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
        result_text(ctx, buf);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

}  // namespace

// To be called on each connection before it prepares a statement that uses these functions. The
// callbacks run later, while statements execute, so whatever they capture must live as long as the
// registration. An empty session_user makes ORA_USER NULL, an empty server_now selects the local
// clock.
void register_runtime(sqlite3* db, std::function<std::string()> session_user,
                      std::function<std::string()> server_now) {
    add(db, "ORA_CONCAT", -1, true, ora_concat);
    add(db, "ORA_UPPER", 1, true, ora_upper);
    add(db, "ORA_LOWER", 1, true, ora_lower);
    // SQLite looks functions up by name and argument count, so an optional last argument takes two
    // registrations: n covers one or two arguments, n + 1 two or three. Calls with another count
    // fail when the statement is prepared, which is why the functions index argv without checking
    // argc for the required ones.
    for (int n : {1, 2}) {
        add(db, "ORA_LTRIM", n, true, ora_ltrim);
        add(db, "ORA_RTRIM", n, true, ora_rtrim);
        add(db, "ORA_TO_CHAR", n, true, ora_to_char);
        add(db, "ORA_TRUNC", n, true, ora_trunc);
        add(db, "ORA_ROUND", n, true, ora_round);
        add(db, "ORA_LIKE", n + 1, true, ora_like);
        add(db, "ORA_SUBSTR", n + 1, true, ora_substr);
    }
    // Registered with one argument only, so here trim_impl always uses its default set, the blank.
    add(db, "ORA_TRIM", 1, true, ora_trim);
    add(db, "ORA_LENGTH", 1, true, ora_length);
    add(db, "ORA_TO_DATE", 2, true, ora_to_date);
    add(db, "ORA_TO_NUMBER", 1, true, ora_to_number);
    add(db, "ORA_ADD", 2, true, ora_add);
    add(db, "ORA_SUB", 2, true, ora_sub);
    add(db, "ORA_DIV", 2, true, ora_div);
    auto* user = new std::function<std::string()>(std::move(session_user));
    // SQLite owns `user` from here: it calls destroy_user when the function is replaced or the
    // connection closes, also when the registration fails.
    add(db, "ORA_USER", 0, false, ora_user, user, destroy_user);
    // Deterministic with no argument: SQLite evaluates it once per statement, as Oracle's SYSDATE.
    auto* now = new std::function<std::string()>(std::move(server_now));
    add(db, "ORA_SYSDATE", 0, true, ora_sysdate, now, destroy_user);
}

}  // namespace shipmap::db::oracle
