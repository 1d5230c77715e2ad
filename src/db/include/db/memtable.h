#pragma once
// An in-memory table: every row of a query copied into memory, with typed fields, a cursor
// and editable values. Storage is by column, in blocks of 4,096 rows that never move once
// written (numbers at their field width, text in one buffer per block), so a table costs little
// more than the data it holds, and grows without copying itself.
//
// Field types follow the query's fields. A field the database could not type (an expression
// without a declared type) is typed from its values once every row is in: integer when every
// value is an integer, float when any is a float, text (sized to the longest value) when any is
// text, binary when any is binary, and text of length 0 when all are NULL.
//
// Cursor: record numbers start at 1; an empty table has record number 0 and is at eof and bof.
// Not thread-safe; identity object.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/query.h"
#include "db/value.h"

namespace shipmap::db {

// Update flags a data provider reads per field.
enum ProviderFlag : unsigned {
    kInUpdate = 1u << 0,  // written by generated INSERT and UPDATE statements
    kInWhere = 1u << 1,   // compared in the WHERE clause of generated updates
    kInKey = 1u << 2,     // part of the key that finds the row
};

class MemTable {
  public:
    struct Field {
        std::string name;
        FieldSpec spec;
        unsigned provider_flags = kInUpdate | kInWhere;
        bool required = false;
    };

    MemTable();
    MemTable(const MemTable&) = delete;
    MemTable& operator=(const MemTable&) = delete;
    ~MemTable();

    // Runs `query` (opening it when it is not open), copies every row from its current row on,
    // closes the query and positions on the first row. Replaces any previous content.
    void load(Query& query);
    // Loading in steps, for a load whose rows are handed over as they come (TableFeed):
    // begin_load() runs `query` when it is not open and takes its fields; load_rows() copies up
    // to `max_rows` further rows and returns true once the query has no more (the query is closed
    // then, untyped fields are typed from every value read, and the table is on its first row).
    // load() is the two in one.
    // Types by field name (compared without regard to case) for the fields the database could
    // not type, for a load that hands rows over before its end; such a field without one is
    // typed from every value, at the end.
    using TypeHints = std::vector<std::pair<std::string, FieldType>>;
    void begin_load(Query& query, const TypeHints& hints = {});
    bool load_rows(Query& query, std::size_t max_rows);
    // Whether a field waits for the end of the load to be typed (see above).
    bool has_untyped_fields() const;
    // The rows copied so far, moved to a new table with the same fields (on its first row); this
    // table keeps its fields and goes on loading. Not while a field is untyped.
    std::unique_ptr<MemTable> take_rows();
    // Appends `other`'s rows, which must have this table's field types (db::Error otherwise); a
    // table that is not active takes other's fields first (and is then on its first row). Keeps
    // the current row and the generation when the fields were there already. All or nothing.
    // `other` keeps its fields and no rows.
    void append_rows(MemTable& other);
    // Gives back the room the columns grew into while rows were appended.
    void shrink_to_fit();

    // Defines an empty table (for tables filled by code).
    void define(std::vector<Field> fields);
    void close();
    bool active() const { return active_; }
    // Changes whenever the fields may have changed (load, define, close); views of the table
    // compare it to know when to read the fields again.
    std::uint64_t generation() const { return generation_; }

    // --- cursor
    int record_count() const { return static_cast<int>(rows_); }
    bool empty() const { return rows_ == 0; }
    int record_no() const { return rows_ == 0 ? 0 : static_cast<int>(pos_) + 1; }
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    void first();
    void last();
    void next();
    void prior();
    // Moves to a record number (1-based); throws db::Error when out of range.
    void move_to(int record_no);

    // --- fields
    int field_count() const { return static_cast<int>(fields_.size()); }
    const Field& field(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    Field& field(int index) { return fields_.at(static_cast<std::size_t>(index)); }
    // -1 when there is no such field (names compared without regard to case).
    int field_index(std::string_view name) const;
    // Throws db::Error ("field 'X' not found") when there is no such field.
    Field& field_by_name(std::string_view name);

    // --- the current row (throw db::Error when the table is empty)
    bool is_null(int field) const;
    Value value(int field) const;
    Value value(std::string_view name) const;
    void set_value(int field, const Value& value);
    void set_value(std::string_view name, const Value& value);

    // Bytes held by the table's storage, and the bytes of the data itself (numbers at their
    // field width, date-times 8, text and binary their length).
    std::size_t memory_bytes() const;
    std::size_t data_bytes() const;

  private:
    struct Column;
    Column& column(int index);
    const Column& column(int index) const;
    void check_row() const;

    std::vector<Field> fields_;
    std::vector<Column> columns_;
    std::size_t rows_ = 0;
    std::size_t pos_ = 0;
    bool eof_ = true, bof_ = true, active_ = false;
    std::uint64_t generation_ = 0;
};

}  // namespace shipmap::db
