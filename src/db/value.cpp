#include "db/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/format_settings.h"
#include "db/error.h"

namespace shipmap::db {

std::string_view field_type_name(FieldType type) {
    switch (type) {
        case FieldType::Unknown:
            return "unknown";
        case FieldType::Text:
            return "text";
        case FieldType::Float:
            return "float";
        case FieldType::Int8:
            return "int8";
        case FieldType::Int16:
            return "int16";
        case FieldType::Int32:
            return "int32";
        case FieldType::Int64:
            return "int64";
        case FieldType::DateTime:
            return "datetime";
        case FieldType::Blob:
            return "blob";
    }
    return "?";
}

namespace {

std::string format_double(double v) {
    char buf[64];
    // Shortest text that reads back to the same double.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return std::to_string(v);
    return std::string(buf, end);
}

[[noreturn]] void conversion_error(std::string_view what, std::string_view to) {
    throw Error(0, "cannot convert " + std::string(what) + " to " + std::string(to));
}

}  // namespace

std::int64_t Value::as_int() const {
    struct V {
        std::int64_t operator()(std::monostate) const { return 0; }
        std::int64_t operator()(std::int64_t v) const { return v; }
        std::int64_t operator()(double v) const {
            return static_cast<std::int64_t>(std::llround(v));
        }
        std::int64_t operator()(const std::string& s) const {
            std::int64_t out = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
            if (ec == std::errc() && p == s.data() + s.size()) return out;
            double d = 0;
            auto [p2, ec2] = std::from_chars(s.data(), s.data() + s.size(), d);
            if (ec2 == std::errc() && p2 == s.data() + s.size() && !s.empty())
                return static_cast<std::int64_t>(std::llround(d));
            conversion_error("'" + s + "'", "an integer");
        }
        std::int64_t operator()(const DateTime&) const {
            conversion_error("a date-time", "an integer");
        }
        std::int64_t operator()(const Bytes&) const {
            conversion_error("binary data", "an integer");
        }
    };
    return std::visit(V{}, v_);
}

double Value::as_float() const {
    struct V {
        double operator()(std::monostate) const { return 0.0; }
        double operator()(std::int64_t v) const { return static_cast<double>(v); }
        double operator()(double v) const { return v; }
        double operator()(const std::string& s) const {
            double d = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
            if (ec == std::errc() && p == s.data() + s.size() && !s.empty()) return d;
            conversion_error("'" + s + "'", "a number");
        }
        double operator()(const DateTime& d) const { return d.days; }
        double operator()(const Bytes&) const { conversion_error("binary data", "a number"); }
    };
    return std::visit(V{}, v_);
}

DateTime Value::as_datetime() const {
    if (auto* d = std::get_if<DateTime>(&v_)) return *d;
    if (auto* s = std::get_if<std::string>(&v_)) {
        if (auto d = core::parse_iso_datetime(*s)) return *d;
        conversion_error("'" + *s + "'", "a date-time");
    }
    if (is_null()) return DateTime{};
    if (is_blob()) conversion_error("binary data", "a date-time");
    return DateTime{as_float()};
}

std::string Value::as_text() const {
    struct V {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return format_double(v); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const DateTime& d) const { return core::format_iso_datetime(d); }
        std::string operator()(const Bytes& b) const { return b.data; }
    };
    return std::visit(V{}, v_);
}

const Bytes& Value::as_blob() const {
    if (auto* b = std::get_if<Bytes>(&v_)) return *b;
    conversion_error("a non-binary value", "binary data");
}

std::string text_form(const Value& value, FieldType type) {
    if (value.is_null()) return {};
    if (type == FieldType::DateTime || value.is_datetime())
        return core::datetime_to_text(value.as_datetime());
    if (type == FieldType::Float || value.is_float()) return core::float_to_text(value.as_float());
    return value.as_text();
}

}  // namespace shipmap::db
