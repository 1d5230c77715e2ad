/*
 * Lets a report walk an in-memory table by zero-based row, while the table numbers its records
 * from 1. The field list and column lookup are cached and rebuilt when the table's generation
 * differs from the remembered one. Values come from the table's current record, so move_to() has
 * to precede value(). With a feed attached, has_row() may wait for rows instead of going by the
 * present count.
 */
#include "reports/memtable_pipeline.h"

namespace shipmap::reports {

reportengine::Value to_report_value(const db::Value& value, db::FieldType type) {
    if (value.is_null()) return std::monostate{};
    if (core::is_integer(type)) return value.as_int();
    switch (type) {
        case core::FieldType::Float:
            return value.as_float();
        case core::FieldType::DateTime:
            return value.as_datetime();
        default:
            return value.is_blob() ? value.as_blob().data : value.as_text();
    }
}

MemTablePipeline::MemTablePipeline(db::MemTable& table) : table_(&table) {}

void MemTablePipeline::declare_fields(std::vector<reportengine::Field> fields) {
    fields_ = std::move(fields);
    declared_ = true;
    // Marks the cache as stale, so the next fields() call looks up columns_ for the new list.
    fields_generation_ = ~std::uint64_t{0};
}

const std::vector<reportengine::Field>& MemTablePipeline::fields() const {
    if (fields_generation_ != table_->generation()) {
        if (declared_) {
            columns_.clear();
            for (const reportengine::Field& f : fields_)
                columns_.push_back(table_->field_index(f.name));
        } else {
            fields_.clear();
            for (int i = 0; i < table_->field_count(); ++i)
                fields_.push_back({table_->field(i).name, table_->field(i).spec.type});
        }
        fields_generation_ = table_->generation();
    }
    return fields_;
}

int MemTablePipeline::column(int field) const {
    // Called for its side effect: it brings columns_ up to date before the lookup below.
    // Undeclared fields need no lookup, as they mirror the table's own order.
    fields();
    return declared_ ? columns_[static_cast<std::size_t>(field)] : field;
}

int MemTablePipeline::field_count() const { return static_cast<int>(fields().size()); }

const reportengine::Field& MemTablePipeline::field(int index) const {
    return fields().at(static_cast<std::size_t>(index));
}

int MemTablePipeline::row_count() const { return table_->record_count(); }

bool MemTablePipeline::has_row(int row) {
    if (row < 0) return false;
    // While rows arrive, the feed appends what it has at each step (and waits for `row`).
    if (feed_ && feed_->running()) return feed_->wait_for(static_cast<long>(row) + 1);
    if (row < table_->record_count()) return true;
    // Past the rows: the end, unless the feed stopped short (its error is thrown then), so a
    // failed fetch never reads as a shorter result.
    return feed_ && feed_->wait_for(static_cast<long>(row) + 1);
}

// Row 0 is record 1; current_row() undoes the shift.
void MemTablePipeline::move_to(int row) { table_->move_to(row + 1); }

int MemTablePipeline::current_row() const {
    return table_->record_count() ? table_->record_no() - 1 : -1;
}

reportengine::Value MemTablePipeline::value(int field) const {
    const int c = column(field);
    // A declared field without a column has a negative index and reads as missing, as does any
    // field of an empty table.
    if (c < 0 || table_->record_count() == 0) return std::monostate{};
    if (!declared_) return to_report_value(table_->value(c), table_->field(c).spec.type);
    return to_report_value(table_->value(c), fields_[static_cast<std::size_t>(field)].type);
}

}  // namespace shipmap::reports
