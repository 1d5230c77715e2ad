#pragma once
// A statement on a connection: its SQL text as a list of lines, its named parameters and,
// once open, a forward cursor over its rows.
//
// Every change of the text derives the parameter list anew from the text (see
// find_parameter_names): parameters whose names are still present keep the value and type bound
// before, new ones are added unbound, vanished ones are dropped. Parameter objects are
// rebuilt, so look them up by name after a change. Changing the text closes an open query.
// Database errors are db::Error. Not thread-safe; identity object.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/driver.h"
#include "db/type_mapping.h"
#include "db/value.h"

namespace shipmap::db {

class Param {
  public:
    explicit Param(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    FieldType type() const { return type_; }
    const Value& value() const { return value_; }
    bool is_null() const { return value_.is_null(); }

    void set_float(double v) { set(FieldType::Float, Value(v)); }
    void set_int(std::int32_t v) { set(FieldType::Int32, Value(static_cast<std::int64_t>(v))); }
    void set_text(std::string v) { set(FieldType::Text, Value(std::move(v))); }
    void set_datetime(DateTime v) { set(FieldType::DateTime, Value(v)); }
    // A NULL that keeps a type (e.g. an empty text).
    void set_null(FieldType type) { set(type, Value()); }
    void clear() { set(FieldType::Unknown, Value()); }

  private:
    void set(FieldType t, Value v) {
        type_ = t;
        value_ = std::move(v);
    }
    std::string name_;
    FieldType type_ = FieldType::Unknown;
    Value value_;
};

struct FieldDef {
    std::string name;
    std::string declared_type;  // as the database reported it, "" for untyped expressions
    FieldSpec spec;             // after the connection's mapping rules; Unknown when untyped
};

class Query {
  public:
    explicit Query(Connection& connection) : connection_(&connection) {}
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Connection& connection() const { return *connection_; }

    // --- SQL text (line indexes start at 0)
    const std::vector<std::string>& lines() const { return lines_; }
    int line_count() const { return static_cast<int>(lines_.size()); }
    const std::string& line(int index) const { return lines_.at(static_cast<std::size_t>(index)); }
    void set_line(int index, std::string text);
    void add_line(std::string text);
    // Replaces every line at once: the parameters are derived once, from the new text only.
    void set_lines(std::vector<std::string> lines);
    // Empties the text and the parameter list.
    void clear_sql();
    // Replaces the text; it is split into lines at '\n' (a '\r' before it is dropped).
    void set_sql(std::string_view text);
    // The lines joined with '\n'.
    std::string sql() const;

    // --- parameters
    std::vector<Param>& params() { return params_; }
    const std::vector<Param>& params() const { return params_; }
    Param* find_param(std::string_view name);
    // Throws db::Error naming the parameter when it does not exist.
    Param& param(std::string_view name);

    // --- running
    // Runs a row-returning statement and positions on its first row (eof() when none).
    void open();
    // Runs a statement for its effect.
    void execute();
    void close();
    bool active() const { return cursor_ != nullptr; }

    // --- the current row of an open query
    bool eof() const { return eof_; }
    void next();
    int field_count() const { return static_cast<int>(fields_.size()); }
    const std::vector<FieldDef>& fields() const { return fields_; }
    // -1 when there is no such field (names compared without regard to case).
    int field_index(std::string_view name) const;
    // The current row's value converted to the field's type (date-times as DateTime, integers
    // as integers, ...). Untyped fields give the value as the database holds it.
    Value value(int index) const;
    // Throws db::Error when the field does not exist.
    Value value(std::string_view name) const;

    // The backend cursor of an open query, positioned on the current row (MemTable reads
    // through it).
    Cursor& cursor();

  private:
    void text_changed();
    std::vector<BoundParam> bound_params() const;

    Connection* connection_;
    std::vector<std::string> lines_;
    std::vector<Param> params_;
    std::unique_ptr<Cursor> cursor_;
    std::vector<FieldDef> fields_;
    bool eof_ = true;
};

// Converts one cell of a cursor's current row to a field's type.
Value convert_cell(const Cursor& cursor, int column, const FieldDef& field);

}  // namespace shipmap::db
