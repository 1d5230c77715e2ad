#pragma once

namespace shipmap::core {

// The type of a field or parameter: one vocabulary for the data layer (columns, parameters,
// in-memory tables) and the report engine (the fields a pipeline offers).
enum class FieldType {
    Unknown,  // not yet known (a parameter nothing was bound to)
    Text,     // a column's size is its maximum length in bytes, 0 when unbounded
    Float,    // double
    Int8,
    Int16,
    Int32,
    Int64,
    DateTime,  // days since 1899-12-30 with the time as the fraction
    Blob,
};

constexpr bool is_integer(FieldType t) {
    return t == FieldType::Int8 || t == FieldType::Int16 || t == FieldType::Int32 ||
           t == FieldType::Int64;
}

}  // namespace shipmap::core
