#pragma once
// The values a data pipeline hands the engine: one field of the current record.

#include <cstdint>
#include <string>
#include <variant>

#include "core/datetime.h"
#include "core/field_type.h"

namespace shipmap::reportengine {

// Field types are the data layer's (core/field_type.h).
using FieldType = core::FieldType;

// std::monostate is a missing value (SQL NULL). Strings are UTF-8.
using Value = std::variant<std::monostate, bool, std::int64_t, double, std::string, core::DateTime>;

inline bool is_missing(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// The value as a number: integers and doubles as they are, Booleans as 0/1, date-times as their
// day count; missing values and strings as 0 (the calculated totals count them as 0).
double numeric_value(const Value& v);

}  // namespace shipmap::reportengine
