/*
 * Stores query rows column by column in typed blocks and serves them through a cursor that stands
 * on one row at a time. A load empties the table, makes one column per query field and copies
 * cells until the query reaches its end; only then does the table become active and stand on its
 * first row. Cells of a field without a type wait in a side list and are converted once the last
 * row is in. Rows can also travel between tables: take_rows() lifts them out of a table still
 * loading, and append_rows() adds them to another. fields_ and columns_ run parallel by index, and
 * pos_ stays below rows_ whenever there are rows.
 */
#include "db/memtable.h"

#include <cstring>
#include <limits>

#include "core/text.h"
#include "db/error.h"

namespace shipmap::db {

namespace {

// Bytes one value takes in Block::fixed. Date-times need 8 because they are kept as a double
// counting days; 0 means the type has no fixed-width storage (text, binary, untyped), and callers
// test for that.
int fixed_width(FieldType t) {
    switch (t) {
        case FieldType::Int8:
            return 1;
        case FieldType::Int16:
            return 2;
        case FieldType::Int32:
            return 4;
        case FieldType::Int64:
        case FieldType::Float:
        case FieldType::DateTime:
            return 8;
        default:
            return 0;
    }
}

bool is_integer_type(FieldType t) {
    return t == FieldType::Int8 || t == FieldType::Int16 || t == FieldType::Int32 ||
           t == FieldType::Int64;
}

}  // namespace

// A column's values in blocks of a fixed number of rows, so that appending rows never moves the
// rows already stored (a table filled while it is read grows without copying itself, and holds
// little more than its data).
struct MemTable::Column {
    struct Span {
        std::uint32_t offset = 0, length = 0;  // in the block's arena
    };
    // A row number splits into a block index (its high bits) and a slot (its low 12 bits), which
    // works because the block size is a power of two: row 5000 is slot 904 of block 1.
    static constexpr std::size_t kBlockShift = 12;
    static constexpr std::size_t kBlockRows = std::size_t{1} << kBlockShift;
    struct Block {
        std::vector<unsigned char> fixed;  // rows * width bytes for numbers and date-times
        std::vector<Span> spans;           // text and binary: a slice of `arena` per row
        std::string arena;
        std::vector<bool> nulls;
    };

    FieldType type = FieldType::Unknown;
    int width = 0;
    std::vector<Block> blocks;
    // Counted per column, apart from MemTable::rows_: while rows are being added a column may be
    // ahead of the table, and rows_ is what append_rows() cuts back to on failure.
    std::size_t rows = 0;
    std::vector<Value> pending;  // values of an untyped field while loading

    explicit Column(FieldType t) : type(t), width(fixed_width(t)) {}

    // True for binary as well, since both types keep their bytes in the arena and find them
    // through spans.
    bool is_text() const { return type == FieldType::Text || type == FieldType::Blob; }
    Block& block(std::size_t row) { return blocks[row >> kBlockShift]; }
    const Block& block(std::size_t row) const { return blocks[row >> kBlockShift]; }
    static std::size_t at(std::size_t row) { return row & (kBlockRows - 1); }

    // The block the next row goes into, its row already counted and marked null or not.
    Block& next_row(bool null) {
        // Holds for the very first row (0 == 0) and each time the last block is full, so row 4096
        // opens the second block. Growing `blocks` moves the Block objects together with their
        // buffers; the rows inside are not copied one by one.
        if (rows == blocks.size() * kBlockRows) {
            // A full block holds its rows for good: it gives back the room it grew into.
            if (!blocks.empty()) shrink_block(blocks.back());
            blocks.emplace_back();
        }
        Block& b = blocks.back();
        b.nulls.push_back(null);
        // The row gets a zeroed slot even when it is NULL, so that slot positions stay row * width
        // and a later set() has a place to write.
        if (width) b.fixed.insert(b.fixed.end(), static_cast<std::size_t>(width), 0);
        if (is_text()) b.spans.push_back({});
        ++rows;
        return b;
    }

    void push_null() { next_row(true); }

    void put_int(std::size_t row, std::int64_t v) {
        // `fixed` is a plain byte buffer, so values go in and out by memcpy rather than through a
        // typed pointer. The value has to fit the column's width: the casts below keep only the
        // low bits, so 300 put in an Int8 column reads back as 44.
        unsigned char* p = block(row).fixed.data() + at(row) * static_cast<std::size_t>(width);
        switch (type) {
            case FieldType::Int8: {
                auto x = static_cast<std::int8_t>(v);
                std::memcpy(p, &x, 1);
                break;
            }
            case FieldType::Int16: {
                auto x = static_cast<std::int16_t>(v);
                std::memcpy(p, &x, 2);
                break;
            }
            case FieldType::Int32: {
                auto x = static_cast<std::int32_t>(v);
                std::memcpy(p, &x, 4);
                break;
            }
            default:
                std::memcpy(p, &v, 8);
        }
    }
    void put_double(std::size_t row, double v) {
        std::memcpy(block(row).fixed.data() + at(row) * 8, &v, 8);
    }
    std::int64_t get_int(std::size_t row) const {
        const unsigned char* p =
            block(row).fixed.data() + at(row) * static_cast<std::size_t>(width);
        switch (type) {
            case FieldType::Int8: {
                std::int8_t x;
                std::memcpy(&x, p, 1);
                return x;
            }
            case FieldType::Int16: {
                std::int16_t x;
                std::memcpy(&x, p, 2);
                return x;
            }
            case FieldType::Int32: {
                std::int32_t x;
                std::memcpy(&x, p, 4);
                return x;
            }
            default: {
                std::int64_t x;
                std::memcpy(&x, p, 8);
                return x;
            }
        }
    }
    double get_double(std::size_t row) const {
        double x;
        std::memcpy(&x, block(row).fixed.data() + at(row) * 8, 8);
        return x;
    }
    // Adds the bytes at the end of the arena and points the row's span at them; bytes the row used
    // before stay behind unused. Replacing "abc" by "defgh" in a fresh block leaves 8 bytes in the
    // arena and the span {3, 5}.
    void put_text(std::size_t row, std::string_view text) {
        Block& b = block(row);
        // Checked before the casts, because spans hold 32-bit offsets and lengths. On failure
        // neither the span nor the arena has changed.
        if (b.arena.size() + text.size() > std::numeric_limits<std::uint32_t>::max())
            throw Error(0, "in-memory table: a block of a text column exceeds 4 GiB");
        b.spans[at(row)] = {static_cast<std::uint32_t>(b.arena.size()),
                            static_cast<std::uint32_t>(text.size())};
        b.arena.append(text);
    }
    std::string_view text(std::size_t row) const {
        const Block& b = block(row);
        const Span s = b.spans[at(row)];
        return std::string_view(b.arena).substr(s.offset, s.length);
    }
    bool null_at(std::size_t row) const { return block(row).nulls[at(row)]; }

    // Stores a non-NULL value, converted to the column's type, in `row`.
    void put(std::size_t row, const Value& v) {
        block(row).nulls[at(row)] = false;
        // The type picks the storage: date-times share the double slots with floats, and a
        // non-binary value put in a binary column is stored as its text form. The temporary
        // strings made here live until put_text() has copied them.
        if (is_integer_type(type))
            put_int(row, v.as_int());
        else if (type == FieldType::Float)
            put_double(row, v.as_float());
        else if (type == FieldType::DateTime)
            put_double(row, v.as_datetime().days);
        else if (type == FieldType::Blob)
            put_text(row, v.is_blob() ? v.as_blob().data : v.as_text());
        else
            put_text(row, v.as_text());
    }

    // Appends a non-NULL value converted to the column's type.
    void push(const Value& v) {
        // The row must exist before put() can write to it, hence rows - 1 afterwards.
        next_row(false);
        put(rows - 1, v);
    }

    void set(std::size_t row, const Value& v) {
        if (v.is_null()) {
            // Only the mark changes; the old number or span stays in place but is not read, since
            // get() looks at the mark first.
            block(row).nulls[at(row)] = true;
            return;
        }
        put(row, v);
    }

    Value get(std::size_t row) const {
        if (null_at(row)) return Value();
        if (is_integer_type(type)) return Value(get_int(row));
        if (type == FieldType::Float) return Value(get_double(row));
        if (type == FieldType::DateTime) return Value(DateTime{get_double(row)});
        // Copied out of the arena, so the Value stays valid when the arena grows or the table is
        // closed.
        std::string t(text(row));
        if (type == FieldType::Blob) return Value(Bytes{std::move(t)});
        return Value(std::move(t));
    }

    // Appends another column's rows (of the same type).
    void append(const Column& o) {
        // Goes row by row because the two columns' blocks need not line up: with 5000 rows here,
        // the other column's row 0 lands in slot 904 of block 1. Text bytes that no span points to
        // any more are left behind.
        for (std::size_t r = 0; r < o.rows; ++r) {
            if (o.null_at(r)) {
                push_null();
                continue;
            }
            const Block& from = o.block(r);
            Block& to = next_row(false);
            if (width) {
                const auto w = static_cast<std::size_t>(width);
                // next_row() has just added this row's zeroed slot, so the last w bytes of `fixed`
                // are the ones to fill.
                std::memcpy(to.fixed.data() + to.fixed.size() - w, from.fixed.data() + at(r) * w,
                            w);
            }
            if (is_text()) put_text(rows - 1, o.text(r));
        }
    }

    static void shrink_block(Block& b) {
        b.fixed.shrink_to_fit();
        b.spans.shrink_to_fit();
        b.arena.shrink_to_fit();
        b.nulls.shrink_to_fit();
    }

    // Gives back the room the last block grew into (the others did when they filled).
    void shrink() {
        if (!blocks.empty()) shrink_block(blocks.back());
        pending.clear();
        pending.shrink_to_fit();
    }

    // Drops the rows from `count` on (their text stays in the arena until the block goes).
    void truncate(std::size_t count) {
        if (count >= rows) return;
        // Rounds up to whole blocks: a count of 5000 keeps (5000 + 4095) >> 12 = 2 blocks, and the
        // second keeps 5000 - 4096 = 904 rows. A count of 0 leaves no block, which is why the last
        // block is looked at only when there is one.
        blocks.resize((count + kBlockRows - 1) >> kBlockShift);
        if (!blocks.empty()) {
            Block& b = blocks.back();
            const std::size_t kept = count - ((blocks.size() - 1) << kBlockShift);
            b.nulls.resize(kept);
            b.fixed.resize(kept * static_cast<std::size_t>(width));
            if (is_text()) b.spans.resize(kept);
        }
        rows = count;
    }

    std::size_t memory_bytes() const {
        // Counts capacity, not size, so the figure falls when blocks are shrunk. The null marks
        // are packed as bits, hence the division by 8.
        std::size_t total = blocks.capacity() * sizeof(Block);
        for (const Block& b : blocks)
            total += b.fixed.capacity() + b.spans.capacity() * sizeof(Span) + b.arena.capacity() +
                     (b.nulls.capacity() + 7) / 8;
        return total;
    }

    std::size_t data_bytes() const {
        // NULLs count at full width here, as their slots exist: 10 Int32 rows make 40 bytes even
        // when 3 are NULL. In text and binary columns a NULL counts nothing.
        if (width) return rows * static_cast<std::size_t>(width);
        std::size_t total = 0;
        for (std::size_t r = 0; r < rows; ++r)
            if (!null_at(r)) total += block(r).spans[at(r)].length;
        return total;
    }
};

// Constructor and destructor are defined here rather than in the header because the vector of
// Column needs the complete type, which only this file has.
MemTable::MemTable() = default;
MemTable::~MemTable() = default;

// A bad index throws std::out_of_range from at(), not db::Error.
MemTable::Column& MemTable::column(int index) {
    return columns_.at(static_cast<std::size_t>(index));
}
const MemTable::Column& MemTable::column(int index) const {
    return columns_.at(static_cast<std::size_t>(index));
}

void MemTable::define(std::vector<Field> fields) {
    close();
    fields_ = std::move(fields);
    // A field of Unknown type gets a text column, since no load will follow to type it from its
    // values.
    for (const Field& f : fields_)
        columns_.emplace_back(f.spec.type == FieldType::Unknown ? FieldType::Text : f.spec.type);
    active_ = true;
}

void MemTable::begin_load(Query& query, const TypeHints& hints) {
    // Clears active_, which stays false until load_rows() reaches the query's end, and changes the
    // generation so that views read the fields again.
    close();
    if (!query.active()) query.open();
    for (const FieldDef& f : query.fields()) {
        FieldSpec spec = f.spec;
        // A hint counts only where the database gave no type. When several hints match a name the
        // last one wins, and a hinted text field has size 0, that is, unbounded.
        if (spec.type == FieldType::Unknown)
            for (const auto& [name, type] : hints)
                if (core::iequals(name, f.name)) spec = {type, 0};
        fields_.push_back(Field{f.name, spec});
        columns_.emplace_back(spec.type);
    }
}

bool MemTable::has_untyped_fields() const {
    for (const Column& c : columns_)
        if (c.type == FieldType::Unknown) return true;
    return false;
}

void MemTable::load(Query& query) {
    begin_load(query);
    // The limit is out of reach, so this single call runs to the query's end and the result needs
    // no check.
    load_rows(query, std::numeric_limits<std::size_t>::max());
}

bool MemTable::load_rows(Query& query, std::size_t max_rows) {
    Cursor& cursor = query.cursor();
    const int n = static_cast<int>(columns_.size());
    // The query is advanced after each copied row, so its end is already known when the limit is
    // hit: with 100 rows left and max_rows 100, this same call finishes the load.
    for (std::size_t read = 0; read < max_rows && !query.eof(); ++read) {
        for (int i = 0; i < n; ++i) {
            Column& c = columns_[static_cast<std::size_t>(i)];
            if (c.type == FieldType::Unknown) {
                // Untyped cells bypass the blocks: the column's own row count stays 0 while the
                // table's rows_ goes on counting.
                c.pending.push_back(cursor.value(i));
                continue;
            }
            if (cursor.is_null(i)) {
                c.push_null();
                continue;
            }
            c.next_row(false);
            const std::size_t row = c.rows - 1;
            switch (c.type) {
                case FieldType::Text:
                case FieldType::Blob:
                    c.put_text(row, cursor.text_value(i));
                    break;
                case FieldType::Float:
                    c.put_double(row, cursor.float_value(i));
                    break;
                case FieldType::DateTime: {
                    // Dates arrive from the cursor as ISO text. Text that does not parse stops the
                    // load with an error naming the field and the text, instead of turning into
                    // NULL.
                    const std::string_view text = cursor.text_value(i);
                    auto d = core::parse_iso_datetime(text);
                    if (!d) {
                        throw Error(0, "field '" + fields_[static_cast<std::size_t>(i)].name +
                                           "': '" + std::string(text) + "' is not a date");
                    }
                    c.put_double(row, d->days);
                    break;
                }
                default:
                    c.put_int(row, cursor.int_value(i));
            }
        }
        // Counted only once every column has its cell of this row.
        ++rows_;
        query.next();
    }
    if (!query.eof()) return false;
    // The cursor is no longer needed: what remains works on the values copied into `pending`.
    query.close();
    // Type the untyped fields from their values.
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        Column& c = columns_[i];
        if (c.type != FieldType::Unknown) {
            c.shrink();
            continue;
        }
        // The widest kind seen decides, in the order text, binary, float, integer. So 1, 2.5 and
        // NULL give a float field holding 1.0, 2.5 and NULL.
        bool any_text = false, any_blob = false, any_float = false, any_int = false;
        int max_len = 0;
        for (const Value& v : c.pending) {
            if (v.is_text()) {
                any_text = true;
                max_len = std::max(max_len, static_cast<int>(v.as_text().size()));
            } else if (v.is_blob())
                any_blob = true;
            else if (v.is_float())
                any_float = true;
            else if (v.is_integer())
                any_int = true;
        }
        FieldSpec spec;
        if (any_text) {
            spec = {FieldType::Text, max_len};
            // Second pass, because numbers in a text field are stored as text too and may be
            // longer than any real text: for "abc" and 1234 the size goes from 3 to 4. Sizes are
            // in bytes.
            for (const Value& v : c.pending)
                if (!v.is_null()) max_len = std::max(max_len, static_cast<int>(v.as_text().size()));
            spec.size = max_len;
        } else if (any_blob)
            spec = {FieldType::Blob, 0};
        else if (any_float)
            spec = {FieldType::Float, 0};
        else if (any_int)
            spec = {FieldType::Int64, 0};
        else
            spec = {FieldType::Text, 0};
        // Built aside with one entry per pending value, NULLs included, so its rows line up with
        // the other columns; it then replaces the untyped column along with its pending list.
        Column typed(spec.type);
        for (const Value& v : c.pending) {
            if (v.is_null())
                typed.push_null();
            else
                typed.push(v);
        }
        typed.shrink();
        c = std::move(typed);
        fields_[i].spec = spec;
    }
    active_ = true;
    first();
    return true;
}

std::unique_ptr<MemTable> MemTable::take_rows() {
    // Cells of an untyped field are still in `pending`, not in blocks, so they could not be handed
    // over as typed rows.
    if (has_untyped_fields()) throw Error(0, "in-memory table: rows taken before their types");
    auto out = std::make_unique<MemTable>();
    out->fields_ = fields_;
    // The blocks change owner without copying a row. This table then gets empty columns of the
    // same types, and as the query is not touched, the next load_rows() goes on with the row after
    // these.
    out->columns_ = std::move(columns_);
    out->rows_ = rows_;
    out->active_ = true;
    out->first();
    columns_.clear();
    for (const Field& f : fields_) columns_.emplace_back(f.spec.type);
    rows_ = pos_ = 0;
    eof_ = bof_ = true;
    return out;
}

void MemTable::append_rows(MemTable& other) {
    if (!active_) {
        // Changes the generation, as the fields are about to be replaced. The rows are then taken
        // over by moving the columns, without copying.
        close();
        fields_ = other.fields_;
        columns_ = std::move(other.columns_);
        rows_ = other.rows_;
        active_ = true;
        first();
    } else {
        // Only the number and types of the columns are compared, not names or sizes, and this
        // happens before anything is changed.
        bool same = other.columns_.size() == columns_.size();
        for (std::size_t i = 0; same && i < columns_.size(); ++i)
            same = columns_[i].type == other.columns_[i].type;
        if (!same) throw Error(0, "in-memory table: rows of another table appended");
        // All or nothing: a column that fails (no memory) takes every column back.
        try {
            for (std::size_t i = 0; i < columns_.size(); ++i) columns_[i].append(other.columns_[i]);
        } catch (...) {
            for (Column& c : columns_) c.truncate(rows_);
            throw;
        }
        // rows_ grows only after every column has succeeded, which is what makes it the right mark
        // for the rollback above. A table that was empty had no current row, so it is put on its
        // first; otherwise the cursor stays where it was.
        const bool was_empty = rows_ == 0;
        rows_ += other.rows_;
        if (was_empty) first();
    }
    // The columns may have been moved from, so they are rebuilt from the field types, leaving
    // `other` ready to take rows again.
    other.columns_.clear();
    for (const Field& f : other.fields_) other.columns_.emplace_back(f.spec.type);
    other.rows_ = other.pos_ = 0;
    other.eof_ = other.bof_ = true;
}

void MemTable::shrink_to_fit() {
    for (Column& c : columns_) c.shrink();
}

void MemTable::close() {
    // Raised even when the table is already closed; define() and begin_load() rely on this call to
    // announce new fields.
    ++generation_;
    fields_.clear();
    columns_.clear();
    rows_ = pos_ = 0;
    eof_ = bof_ = true;
    active_ = false;
}

void MemTable::first() {
    pos_ = 0;
    bof_ = true;
    eof_ = rows_ == 0;
}

void MemTable::last() {
    // Standing on the last row is not eof; that takes a further next(). Only an empty table ends
    // up with both flags set.
    pos_ = rows_ ? rows_ - 1 : 0;
    eof_ = true;
    bof_ = rows_ == 0;
    if (rows_) eof_ = false;
}

void MemTable::next() {
    // At the end the position stays on the last row: with 3 rows, the third next() from the first
    // row sets eof while record 3 remains current and readable.
    if (rows_ == 0 || pos_ + 1 >= rows_) {
        eof_ = true;
        return;
    }
    ++pos_;
    bof_ = false;
}

void MemTable::prior() {
    // Mirror of next(): bof is set by trying to go before the first row, not by arriving on it
    // from row 2.
    if (rows_ == 0 || pos_ == 0) {
        bof_ = true;
        return;
    }
    --pos_;
    eof_ = false;
}

void MemTable::move_to(int record_no) {
    // The test against 1 comes first, so a negative number is never cast to a huge unsigned one.
    // An empty table refuses every number.
    if (record_no < 1 || static_cast<std::size_t>(record_no) > rows_)
        throw Error(0, "record " + std::to_string(record_no) + " out of range");
    pos_ = static_cast<std::size_t>(record_no - 1);
    // Both flags are cleared even for record 1 or the last record, unlike first(), which sets bof.
    eof_ = bof_ = false;
}

int MemTable::field_index(std::string_view name) const {
    // When two fields share a name, the first one is found; the later one is reachable by index
    // only.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (core::iequals(fields_[i].name, name)) return static_cast<int>(i);
    return -1;
}

MemTable::Field& MemTable::field_by_name(std::string_view name) {
    const int i = field_index(name);
    if (i < 0) throw Error(0, "field '" + std::string(name) + "' not found");
    // The reference points into fields_ and is good only until the fields are replaced by a load,
    // define() or close().
    return fields_[static_cast<std::size_t>(i)];
}

void MemTable::check_row() const {
    // Testing for an empty table is enough, because the cursor methods keep pos_ below rows_ in
    // any other case.
    if (rows_ == 0) throw Error(0, "the in-memory table has no current row");
}

bool MemTable::is_null(int field) const {
    check_row();
    return column(field).null_at(pos_);
}

Value MemTable::value(int field) const {
    check_row();
    return column(field).get(pos_);
}

Value MemTable::value(std::string_view name) const {
    const int i = field_index(name);
    if (i < 0) throw Error(0, "field '" + std::string(name) + "' not found");
    return value(i);
}

void MemTable::set_value(int field, const Value& v) {
    check_row();
    // The value is converted to the column's type, and a conversion that is not possible throws.
    // The field's size is not applied: a text of 10 bytes in a field of size 5 is kept whole.
    column(field).set(pos_, v);
}

void MemTable::set_value(std::string_view name, const Value& v) {
    const int i = field_index(name);
    if (i < 0) throw Error(0, "field '" + std::string(name) + "' not found");
    set_value(i, v);
}

std::size_t MemTable::memory_bytes() const {
    std::size_t total =
        sizeof(*this) + fields_.capacity() * sizeof(Field) + columns_.capacity() * sizeof(Column);
    for (const Field& f : fields_) total += f.name.capacity();
    for (const Column& c : columns_) total += c.memory_bytes();
    return total;
}

std::size_t MemTable::data_bytes() const {
    std::size_t total = 0;
    for (const Column& c : columns_) total += c.data_bytes();
    return total;
}

}  // namespace shipmap::db
