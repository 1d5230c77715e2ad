#include "reports/memtable_pipeline.h"

namespace shipmap::reports {

namespace {

reportengine::FieldType engine_type(db::FieldType t) {
    switch (t) {
        case db::FieldType::Int8:
        case db::FieldType::Int16:
        case db::FieldType::Int32:
        case db::FieldType::Int64:
            return reportengine::FieldType::Integer;
        case db::FieldType::Float:
            return reportengine::FieldType::Double;
        case db::FieldType::DateTime:
            return reportengine::FieldType::DateTime;
        default:
            return reportengine::FieldType::String;
    }
}

}  // namespace

reportengine::Value to_report_value(const db::Value& value, db::FieldType type) {
    if (value.is_null()) return std::monostate{};
    switch (engine_type(type)) {
        case reportengine::FieldType::Integer:
            return value.as_int();
        case reportengine::FieldType::Double:
            return value.as_float();
        case reportengine::FieldType::DateTime:
            return value.as_datetime();
        default:
            return value.is_blob() ? value.as_blob().data : value.as_text();
    }
}

MemTablePipeline::MemTablePipeline(db::MemTable& table) : table_(&table) {}

const std::vector<reportengine::Field>& MemTablePipeline::fields() const {
    if (fields_generation_ != table_->generation()) {
        fields_.clear();
        for (int i = 0; i < table_->field_count(); ++i)
            fields_.push_back({table_->field(i).name, engine_type(table_->field(i).spec.type)});
        fields_generation_ = table_->generation();
    }
    return fields_;
}

int MemTablePipeline::field_count() const { return static_cast<int>(fields().size()); }

const reportengine::Field& MemTablePipeline::field(int index) const {
    return fields().at(static_cast<std::size_t>(index));
}

int MemTablePipeline::row_count() const { return table_->record_count(); }

void MemTablePipeline::move_to(int row) { table_->move_to(row + 1); }

int MemTablePipeline::current_row() const {
    return table_->record_count() ? table_->record_no() - 1 : -1;
}

reportengine::Value MemTablePipeline::value(int field) const {
    return to_report_value(table_->value(field), table_->field(field).spec.type);
}

}  // namespace shipmap::reports
