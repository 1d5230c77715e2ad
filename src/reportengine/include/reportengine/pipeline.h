#pragma once
// Data pipelines: the engine's view of a table of rows. A report and each child report read one
// pipeline; the engine moves it to the record a band prints, and event handlers may read its
// current record. Pipelines are owned by the report's owner and must outlive every run of the
// report that uses them. UI thread only.

#include <string>
#include <string_view>
#include <vector>

#include "reportengine/value.h"

namespace shipmap::reportengine {

struct Field {
    std::string name;
    FieldType type = FieldType::Text;
};

class Pipeline {
  public:
    virtual ~Pipeline() = default;

    virtual int field_count() const = 0;
    // index is 0-based and below field_count().
    virtual const Field& field(int index) const = 0;
    // The rows there are, or, while rows are still arriving, the rows arrived so far.
    virtual int row_count() const = 0;
    // True when row `row` (0-based) exists: a pipeline whose rows are still arriving waits for
    // that row or for the end of its rows (and throws when they stopped on an error).
    virtual bool has_row(int row) { return row >= 0 && row < row_count(); }
    // Makes `row` (0-based, below row_count()) the current record.
    virtual void move_to(int row) = 0;
    // The current record's index; -1 before the first move_to().
    virtual int current_row() const = 0;
    // A field of the current record; requires a current record.
    virtual Value value(int field) const = 0;

    // True when `field` holds exactly the same value in rows a and b (a missing value equals only
    // a missing value; a date-time equals only the same instant). The default moves to both rows
    // and leaves the pipeline on row b; implementations may compare without moving.
    virtual bool same_value(int row_a, int row_b, int field);

    // The index of the field named `name` (exact, case-insensitive ASCII), or -1.
    int field_index(std::string_view name) const;
};

// A pipeline over rows held in memory, for tests, benchmarks and small computed tables.
class MemoryPipeline : public Pipeline {
  public:
    explicit MemoryPipeline(std::vector<Field> fields);

    // Appends a row; it must have one value per field.
    void add_row(std::vector<Value> row);
    void reserve(int rows) { rows_.reserve(static_cast<std::size_t>(rows)); }

    int field_count() const override { return static_cast<int>(fields_.size()); }
    const Field& field(int index) const override {
        return fields_[static_cast<std::size_t>(index)];
    }
    int row_count() const override { return static_cast<int>(rows_.size()); }
    void move_to(int row) override { current_ = row; }
    int current_row() const override { return current_; }
    Value value(int field) const override;
    bool same_value(int row_a, int row_b, int field) override;

    // Direct access for callers that fill or inspect the table.
    const Value& at(int row, int field) const;

  private:
    std::vector<Field> fields_;
    std::vector<std::vector<Value>> rows_;
    int current_ = -1;
};

}  // namespace shipmap::reportengine
