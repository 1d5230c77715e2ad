/*
 * Keeps the translator's function and pseudo-column tables as compile-time data and reasons about
 * Oracle types as plain text. Lookups walk a table and hand back a pointer into it, or nullptr for
 * an unsupported name. Type texts such as VARCHAR2(60) are sorted into a family by prefix and
 * their length is read from the parentheses; combine_types builds on both, and on text_type, to
 * find one type for several values. An empty type text stands for an unknown type throughout, and
 * nothing is remembered between calls.
 */
#include "dialect.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shipmap::db::oracle::detail {

namespace {

using R = FunctionRole;
using T = TypeRule;

// The supported Oracle functions. Names starting with ORA_ are registered by register_runtime().
constexpr std::array kFunctions = {
    FunctionRule{"NVL", "COALESCE", 2, 2, R::Plain, T::Branches},
    FunctionRule{"COALESCE", "COALESCE", 2, -1, R::Plain, T::Branches},
    FunctionRule{"TRIM", "ORA_TRIM", 1, 1, R::Plain, T::TextLikeArg},
    FunctionRule{"LTRIM", "ORA_LTRIM", 1, 2, R::Plain, T::TextLikeArg},
    FunctionRule{"RTRIM", "ORA_RTRIM", 1, 2, R::Plain, T::TextLikeArg},
    FunctionRule{"UPPER", "ORA_UPPER", 1, 1, R::Plain, T::TextLikeArg},
    FunctionRule{"LOWER", "ORA_LOWER", 1, 1, R::Plain, T::TextLikeArg},
    FunctionRule{"SUBSTR", "ORA_SUBSTR", 2, 3, R::Plain, T::TextLikeArg},
    FunctionRule{"LENGTH", "ORA_LENGTH", 1, 1, R::Plain, T::Number},
    FunctionRule{"TO_CHAR", "ORA_TO_CHAR", 1, 2, R::Plain, T::ToChar, FormatCheck::ToChar},
    FunctionRule{"TO_DATE", "ORA_TO_DATE", 2, 2, R::Plain, T::Date, FormatCheck::ToDate},
    FunctionRule{"TO_NUMBER", "ORA_TO_NUMBER", 1, 1, R::Plain, T::Number},
    FunctionRule{"TRUNC", "ORA_TRUNC", 1, 2, R::Plain, T::FirstArg, FormatCheck::Trunc},
    FunctionRule{"ROUND", "ORA_ROUND", 1, 2, R::Plain, T::Number},
    FunctionRule{"ABS", "ABS", 1, 1, R::Plain, T::Number},
    FunctionRule{"COUNT", "COUNT", 0, 1, R::Aggregate, T::Number},
    FunctionRule{"SUM", "SUM", 1, 1, R::Aggregate, T::Number},
    FunctionRule{"AVG", "AVG", 1, 1, R::Aggregate, T::Number},
    FunctionRule{"MIN", "MIN", 1, 1, R::Aggregate, T::FirstArg},
    FunctionRule{"MAX", "MAX", 1, 1, R::Aggregate, T::FirstArg},
    FunctionRule{"ROW_NUMBER", "ROW_NUMBER", 0, 0, R::WindowOnly, T::Number},
    FunctionRule{"RANK", "RANK", 0, 0, R::WindowOnly, T::Number},
    FunctionRule{"DENSE_RANK", "DENSE_RANK", 0, 0, R::WindowOnly, T::Number},
};

// The second field is a whole expression with its parentheses, whereas kFunctions holds bare names
// to which the emitter adds an argument list.
constexpr std::array kPseudo = {
    // The server's local clock in whole seconds, the DATE text the database stores; one value
    // for the whole statement (see register_runtime).
    PseudoColumn{"SYSDATE", "ORA_SYSDATE()", "DATE"},
    PseudoColumn{"USER", "ORA_USER()", "VARCHAR2(30)"},
};

bool starts_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(0, p.size()) == p;
}

}  // namespace

// The comparison is byte for byte, so the caller must pass the name in upper case already. The
// pointer leads into a constant table and stays valid for the whole run.
const FunctionRule* find_function(std::string_view name) {
    for (const auto& f : kFunctions)
        if (f.oracle == name) return &f;
    return nullptr;
}

const PseudoColumn* find_pseudo(std::string_view name) {
    for (const auto& p : kPseudo)
        if (p.oracle == name) return &p;
    return nullptr;
}

// Looks at the prefix only, so NUMBER(10,2) is a Number and VARCHAR2(60) is Text. The NULL
// literal's type matches no prefix and comes out as Unknown.
TypeFamily family_of(std::string_view t) {
    if (t.empty()) return TypeFamily::Unknown;
    std::string u(t);
    for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (starts_with(u, "NUMBER") || starts_with(u, "INTEGER") || starts_with(u, "FLOAT") ||
        starts_with(u, "DECIMAL") || starts_with(u, "NUMERIC") || starts_with(u, "INT") ||
        starts_with(u, "REAL") || starts_with(u, "DOUBLE"))
        return TypeFamily::Number;
    if (starts_with(u, "DATE") || starts_with(u, "TIMESTAMP")) return TypeFamily::Date;
    if (starts_with(u, "VARCHAR") || starts_with(u, "CHAR") || starts_with(u, "NVARCHAR") ||
        starts_with(u, "NCHAR") || starts_with(u, "CLOB") || starts_with(u, "TEXT") ||
        starts_with(u, "LONG"))
        return TypeFamily::Text;
    return TypeFamily::Unknown;
}

// Anything but digits between the first parentheses gives 0, so VARCHAR2(60 CHAR) and NUMBER(10,2)
// both count as having no length.
int text_length(std::string_view t) {
    const auto open = t.find('(');
    const auto close = t.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return 0;
    int n = 0;
    for (std::size_t i = open + 1; i < close; ++i) {
        if (t[i] < '0' || t[i] > '9') return 0;
        n = n * 10 + (t[i] - '0');
        // Stopping here keeps n far below the int limit, however many digits follow.
        if (n > 100000) return 0;
    }
    return n;
}

std::string text_type(int length) {
    if (length <= 0 || length > 4000) return std::string(kLongText);
    return "VARCHAR2(" + std::to_string(length) + ")";
}

// Example: VARCHAR2(10), NULL and VARCHAR2(25) give VARCHAR2(25). With only NULL literals, or no
// types at all, the result is the empty, unknown type.
std::string combine_types(const std::vector<std::string>& all) {
    std::vector<std::string> types;
    for (const auto& t : all)
        if (t != kNullType) types.push_back(t);
    TypeFamily fam = TypeFamily::Unknown;
    // The first type with a known family decides, so unknown types before it do not matter.
    for (const auto& t : types) {
        const TypeFamily f = family_of(t);
        if (f != TypeFamily::Unknown) {
            fam = f;
            break;
        }
    }
    switch (fam) {
        case TypeFamily::Unknown:
            return "";
        case TypeFamily::Date:
            return std::string(kDateType);
        case TypeFamily::Number: {
            // The same exact type everywhere stays; anything else is plain NUMBER.
            const std::string* same = nullptr;
            // NUMBER(5) twice stays NUMBER(5); NUMBER(5) beside NUMBER(7), or beside an unknown
            // type, becomes NUMBER.
            for (const auto& t : types) {
                if (t.empty()) return std::string(kNumberType);
                if (same == nullptr) {
                    same = &t;
                } else if (*same != t) {
                    return std::string(kNumberType);
                }
            }
            return same ? *same : std::string(kNumberType);
        }
        case TypeFamily::Text: {
            int longest = 0;
            for (const auto& t : types) {
                // One value of unknown length, or of another family, means that no shorter bound
                // holds for the whole set.
                if (family_of(t) != TypeFamily::Text) return std::string(kLongText);
                const int n = text_length(t);
                if (n == 0) return std::string(kLongText);
                longest = std::max(longest, n);
            }
            return text_type(longest);
        }
    }
    return "";
}

}  // namespace shipmap::db::oracle::detail
