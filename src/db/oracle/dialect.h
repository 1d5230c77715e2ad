#pragma once
// Private to db/oracle: the differences between the two dialects that are plain data.
//
// Functions: an Oracle name maps to the SQLite (or runtime) function that has Oracle's meaning,
// with its arity, its role (plain, aggregate, window-only) and how its result type follows.
// Pseudo-columns: SYSDATE and USER. Types: the Oracle type texts the translator hands out.
// Shapes the tree changes (DECODE, NVL2, `||`, `(+)`) are code in rewrite.cpp.

#include <string>
#include <string_view>
#include <vector>

namespace shipmap::db::oracle::detail {

enum class FunctionRole { Plain, Aggregate, WindowOnly };

enum class TypeRule {
    Number,       // always NUMBER
    Text,         // text of unknown length
    TextLikeArg,  // the first argument's type when it is text, else text of unknown length
    Date,         // DATE
    FirstArg,     // the first argument's type
    Branches,     // the combined type of all arguments (NVL, COALESCE)
    ToChar,       // text; length from a literal format model
};

enum class FormatCheck { None, ToChar, ToDate, Trunc };

struct FunctionRule {
    std::string_view oracle;  // upper-case Oracle name
    std::string_view sqlite;  // name emitted
    int min_args;
    int max_args;  // -1: any number
    FunctionRole role;
    TypeRule type;
    FormatCheck format = FormatCheck::None;  // check a literal second argument at translation
};

// nullptr when the function is not part of the supported subset.
const FunctionRule* find_function(std::string_view oracle_upper);

// Pseudo-columns: the SQLite expression and the Oracle type.
struct PseudoColumn {
    std::string_view oracle;
    std::string_view sqlite;
    std::string_view type;
};
const PseudoColumn* find_pseudo(std::string_view oracle_upper);

// Type texts and their families.
inline constexpr std::string_view kNumberType = "NUMBER";
inline constexpr std::string_view kDateType = "DATE";
inline constexpr std::string_view kLongText = "VARCHAR2(4000)";
// The NULL literal: no type of its own, it takes the type of the values around it. Never handed
// out as a column type.
inline constexpr std::string_view kNullType = "NULL";

enum class TypeFamily { Unknown, Number, Text, Date };
TypeFamily family_of(std::string_view type);
// Length of a text type ("VARCHAR2(60)" → 60); 0 when not given.
int text_length(std::string_view type);
std::string text_type(int length);  // "VARCHAR2(n)", or kLongText for 0 or > 4000
// The type of a value drawn from any of `types` (UNION branches, CASE results, NVL operands):
// the family of the known types; for text the longest length when every text length is known.
// NULL literals are left out.
std::string combine_types(const std::vector<std::string>& types);

}  // namespace shipmap::db::oracle::detail
