#pragma once
// Field types and cell values of the data-access layer.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/datetime.h"
#include "core/field_type.h"

namespace shipmap::db {

using core::DateTime;

using FieldType = core::FieldType;

std::string_view field_type_name(FieldType type);

// Raw bytes of a binary value, kept apart from text so the two never mix.
struct Bytes {
    std::string data;
    friend bool operator==(const Bytes&, const Bytes&) = default;
};

// One cell or parameter value. monostate is NULL.
class Value {
  public:
    using Storage =
        std::variant<std::monostate, std::int64_t, double, std::string, DateTime, Bytes>;

    Value() = default;
    Value(std::int64_t v) : v_(v) {}
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(DateTime v) : v_(v) {}
    Value(Bytes v) : v_(std::move(v)) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(v_); }
    bool is_integer() const { return std::holds_alternative<std::int64_t>(v_); }
    bool is_float() const { return std::holds_alternative<double>(v_); }
    bool is_text() const { return std::holds_alternative<std::string>(v_); }
    bool is_datetime() const { return std::holds_alternative<DateTime>(v_); }
    bool is_blob() const { return std::holds_alternative<Bytes>(v_); }

    // Conversions. Numbers convert to each other; text converts to a number when it is one
    // ("12", "12.5"); NULL reads as 0 or an empty text. Anything else throws db::Error.
    std::int64_t as_int() const;
    double as_float() const;
    DateTime as_datetime() const;
    // Text form: integers as digits, floats in the shortest form that reads back the same
    // ('.' as decimal separator), date-times as "YYYY-MM-DD HH:MM:SS", NULL as "".
    std::string as_text() const;
    const Bytes& as_blob() const;

    const Storage& storage() const { return v_; }
    friend bool operator==(const Value&, const Value&) = default;

  private:
    Storage v_;
};

// The text a field of `type` shows for a value, as screens display it: date-times in the
// process's short date format with " hh:mm:ss" when the time is not midnight, floats with the
// process's decimal separator and no thousands separator, NULL as "".
std::string text_form(const Value& value, FieldType type);

}  // namespace shipmap::db
