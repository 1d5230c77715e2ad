#pragma once
// How a result column's declared type becomes a field type.
//
// A backend reports each column's declared type as the database wrote it ("NUMBER(9,3)",
// "VARCHAR2(60)", "DATE"). parse_declared_type() turns that into a driver type: exact
// decimals with precision and scale (BCD when the scale is 0, formatted BCD otherwise), text,
// date-time, binary. A connection's mapping rules then choose the field type; a column that no
// rule matches keeps the driver type's own field type (driver_field_type()):
//
//   NUMBER(p,0), p <= 18   -> 64-bit integer      NUMBER(p,0), p > 18 -> float
//   NUMBER(p,s), s >= 1    -> float               NUMBER, FLOAT, unconstrained -> float
//   VARCHAR2(n), CHAR(n)   -> text of length n    CLOB, LONG -> text, unbounded
//   DATE, TIMESTAMP        -> date-time           BLOB, RAW -> binary
//   SQLite's own names by their affinity (INTEGER -> 64-bit integer, REAL -> float, ...).
//
// A column without a declared type (an expression the database cannot type) is typed from its
// values instead; see MemTable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.h"

namespace shipmap::db {

enum class SourceType {
    None,     // no declared type
    FmtBcd,   // exact decimal with a scale, or unconstrained NUMBER
    Bcd,      // exact decimal with scale 0
    Float,    // binary floating point
    Integer,  // native integer (SQLite INTEGER)
    Text,
    DateTime,
    Blob,
};

struct SourceColumnType {
    SourceType type = SourceType::None;
    int precision = 0;  // digits; 0 when not given
    int scale = 0;
    int length = 0;  // text length; 0 when unbounded
    friend bool operator==(const SourceColumnType&, const SourceColumnType&) = default;
};

SourceColumnType parse_declared_type(std::string_view declared);

struct FieldSpec {
    FieldType type = FieldType::Unknown;
    int size = 0;  // text length, 0 unbounded
    friend bool operator==(const FieldSpec&, const FieldSpec&) = default;
};

// One rule: a source type with optional inclusive precision and scale ranges (an absent bound
// matches anything) and the field type it becomes.
struct MappingRule {
    SourceType source = SourceType::None;
    std::optional<int> min_precision, max_precision;
    std::optional<int> min_scale, max_scale;
    FieldType target = FieldType::Unknown;
};

// The main connection's rules: formatted BCD with scale 1..38 -> float; BCD (scale 0) with
// precision 0..2 -> 8-bit, 3..4 -> 16-bit, 5..8 -> 32-bit integer; date-time -> date-time.
std::vector<MappingRule> standard_mapping_rules();

// The declared type, in Oracle's spelling, of a column that echoes a value bound with this field
// type ("DATE", "NUMBER(9)", "VARCHAR2(4000)", ...); "" for Unknown.
std::string declared_type_for(FieldType type);

// The field type of a source type when no rule matches.
FieldSpec driver_field_type(const SourceColumnType& source);

// The first matching rule decides; otherwise the driver's own type.
FieldSpec map_column_type(const std::vector<MappingRule>& rules, const SourceColumnType& source);

}  // namespace shipmap::db
