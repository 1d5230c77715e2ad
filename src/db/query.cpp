#include "db/query.h"

#include "core/text.h"
#include "db/sql_params.h"

namespace shipmap::db {

Query::~Query() = default;

void Query::set_line(int index, std::string text) {
    lines_.at(static_cast<std::size_t>(index)) = std::move(text);
    text_changed();
}

void Query::add_line(std::string text) {
    lines_.push_back(std::move(text));
    text_changed();
}

void Query::set_lines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    text_changed();
}

void Query::clear_sql() {
    lines_.clear();
    params_.clear();
    close();
}

void Query::set_sql(std::string_view text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines_.emplace_back(line);
        start = end + 1;
    }
    text_changed();
}

std::string Query::sql() const {
    std::string out;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i) out += '\n';
        out += lines_[i];
    }
    return out;
}

void Query::text_changed() {
    close();
    std::vector<Param> rebuilt;
    for (std::string& name : find_parameter_names(sql())) {
        if (Param* old = find_param(name)) {
            Param p = *old;
            rebuilt.push_back(std::move(p));
        } else {
            rebuilt.emplace_back(std::move(name));
        }
    }
    params_ = std::move(rebuilt);
}

Param* Query::find_param(std::string_view name) {
    for (Param& p : params_)
        if (core::iequals(p.name(), name)) return &p;
    return nullptr;
}

Param& Query::param(std::string_view name) {
    if (Param* p = find_param(name)) return *p;
    throw Error(0, "parameter '" + std::string(name) + "' not found");
}

std::vector<BoundParam> Query::bound_params() const {
    std::vector<BoundParam> out;
    out.reserve(params_.size());
    for (const Param& p : params_) out.push_back(BoundParam{p.name(), p.type(), p.value()});
    return out;
}

void Query::open() {
    close();
    const std::string text = sql();
    const auto params = bound_params();
    bool has_row = false;
    connection_->run([&](Session& session) {
        cursor_.reset();
        auto cursor = session.open(text, params);
        has_row = cursor->next();  // the first step runs the statement and may meet a lost link
        cursor_ = std::move(cursor);
    });
    fields_.clear();
    for (const ColumnInfo& c : cursor_->columns()) {
        FieldDef f{c.name, c.declared_type, {}};
        if (!c.declared_type.empty()) f.spec = connection_->map_type(c.declared_type);
        fields_.push_back(std::move(f));
    }
    eof_ = !has_row;
}

void Query::execute() {
    close();
    const std::string text = sql();
    const auto params = bound_params();
    connection_->run([&](Session& session) { session.execute(text, params); });
}

void Query::close() {
    cursor_.reset();
    eof_ = true;
}

void Query::next() {
    if (!cursor_ || eof_) return;
    eof_ = !cursor_->next();
}

int Query::field_index(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (core::iequals(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

Cursor& Query::cursor() {
    if (!cursor_) throw Error(0, "the query is not open");
    return *cursor_;
}

Value Query::value(int index) const {
    if (!cursor_) throw Error(0, "the query is not open");
    if (eof_) throw Error(0, "the query has no current row");
    return convert_cell(*cursor_, index, fields_.at(static_cast<std::size_t>(index)));
}

Value Query::value(std::string_view name) const {
    const int i = field_index(name);
    if (i < 0) throw Error(0, "field '" + std::string(name) + "' not found");
    return value(i);
}

Value convert_cell(const Cursor& cursor, int column, const FieldDef& field) {
    if (cursor.is_null(column)) return Value();
    switch (field.spec.type) {
        case FieldType::Unknown:
            return cursor.value(column);
        case FieldType::Text:
            return Value(std::string(cursor.text_value(column)));
        case FieldType::Float:
            return Value(cursor.float_value(column));
        case FieldType::Int8:
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64: {
            return Value(cursor.value(column).as_int());
        }
        case FieldType::DateTime: {
            Value raw = cursor.value(column);
            if (raw.is_text()) {
                if (auto d = core::parse_iso_datetime(raw.as_text())) return Value(*d);
                throw Error(0, "field '" + field.name + "': '" + raw.as_text() + "' is not a date");
            }
            return Value(raw.as_datetime());
        }
        case FieldType::Blob:
            return Value(Bytes{std::string(cursor.text_value(column))});
    }
    return cursor.value(column);
}

}  // namespace shipmap::db
