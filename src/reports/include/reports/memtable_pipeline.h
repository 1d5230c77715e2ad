#pragma once
// The report engine's view of an in-memory table: the rows a report prints come from a
// db::MemTable through this adapter.
//
// Field types: integers of any width -> Integer, floats -> Double, date-times -> DateTime,
// text and binary -> String. Moving the pipeline moves the table's cursor, so an event handler
// that reads the table sees the record the band prints. The table is not owned and must outlive
// the pipeline; its fields must not change while a report reads it (rows are read live, so a
// table reloaded between runs is seen as reloaded, and rows appended are seen as they come).
// UI thread only.

#include <vector>

#include "db/memtable.h"
#include "db/table_feed.h"
#include "reportengine/pipeline.h"

namespace shipmap::reports {

class MemTablePipeline : public reportengine::Pipeline {
  public:
    explicit MemTablePipeline(db::MemTable& table);

    // Fixes the fields the pipeline offers, whatever the table holds: a report can then be laid
    // out against a table that opens only while it runs. Each declared field reads the table's
    // column of the same name (case-insensitive), converted to the declared type; a column the
    // table lacks (or a closed table) reads as a missing value.
    void declare_fields(std::vector<reportengine::Field> fields);

    int field_count() const override;
    const reportengine::Field& field(int index) const override;
    // Rows still arriving into the table through `feed` (not owned; nullptr: none): has_row()
    // waits for them.
    void follow(db::TableFeed* feed) { feed_ = feed; }

    int row_count() const override;
    bool has_row(int row) override;
    void move_to(int row) override;
    int current_row() const override;
    reportengine::Value value(int field) const override;

    db::MemTable& table() const { return *table_; }

  private:
    // The fields as the engine sees them, made again when the table was loaded or redefined.
    const std::vector<reportengine::Field>& fields() const;
    // The table's column for a field, made again when the table was loaded or redefined.
    int column(int field) const;

    db::MemTable* table_;
    db::TableFeed* feed_ = nullptr;
    bool declared_ = false;
    mutable std::vector<reportengine::Field> fields_;
    mutable std::vector<int> columns_;
    mutable std::uint64_t fields_generation_ = ~std::uint64_t{0};
};

// The engine's value for a data-layer value of a field of type `type`.
reportengine::Value to_report_value(const db::Value& value, db::FieldType type);

}  // namespace shipmap::reports
