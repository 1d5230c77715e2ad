/*
 * Checks the in-memory table that copies a query's rows and then serves them without the
 * statement. Rows come in through load(), or in chunks through begin_load(), load_rows() and
 * take_rows(), whose result append_rows() adds to another table. Field types come from the
 * declared columns by the mapping rules, or from the values when an expression has no declaration.
 * Reading and editing go through a cursor whose record numbers start at 1. The tests share a
 * three-row table that mixes negative numbers, nulls and an empty blob.
 */
#include "db/memtable.h"

#include <gtest/gtest.h>

#include "db/sqlite/sqlite_driver.h"
#include "support/temp_db.h"

namespace shipmap::db {
namespace {

class MemTableTest : public ::testing::Test {
  protected:
    // The declared precisions cover each integer width under the standard mapping rules: 2 digits
    // give Int8, 4 give Int16, 8 give Int32 and 12 give Int64, while a scale of 3 gives Float. The
    // blob x'' in the last row has to stay apart from the NULL in the second.
    MemTableTest()
        : db("CREATE TABLE T (COD NUMBER(2), QTD NUMBER(4), SEQ NUMBER(8), BIG NUMBER(12),"
             " PESO NUMBER(12,3), NOME VARCHAR2(10), DIA DATE, FOTO BLOB);"
             "INSERT INTO T VALUES (1, 1000, 100000, 123456789012, 10.5, 'um', '2025-01-02 "
             "03:04:05', x'00ff');"
             "INSERT INTO T VALUES (-2, -1000, NULL, NULL, NULL, NULL, NULL, NULL);"
             "INSERT INTO T VALUES (3, 3, 3, 3, 0.25, 'três', '2025-01-03 00:00:00', x'');") {
        connection.set_driver(std::make_shared<sqlite::SqliteDriver>());
        connection.params().set(kDatabase, db.path());
        connection.mapping_rules() = standard_mapping_rules();
    }
    void load(MemTable& t, const std::string& sql) {
        Query q(connection);
        q.set_sql(sql);
        t.load(q);
        EXPECT_FALSE(q.active());  // the provider closes the statement after copying
    }
    testing::TempDb db;
    Connection connection;
};

TEST_F(MemTableTest, CopiesEveryRowWithTypedFields) {
    MemTable t;
    load(t, "SELECT * FROM T ORDER BY COD");
    ASSERT_EQ(t.record_count(), 3);
    // Listed in the column order of the table, because SELECT * decides which index each field
    // gets.
    const FieldType expected[] = {FieldType::Int8,     FieldType::Int16, FieldType::Int32,
                                  FieldType::Int64,    FieldType::Float, FieldType::Text,
                                  FieldType::DateTime, FieldType::Blob};
    for (int i = 0; i < t.field_count(); ++i)
        EXPECT_EQ(t.field(i).spec.type, expected[i]) << t.field(i).name;
    // The size is the declared length of NOME, not that of its longest value, which takes 5 bytes.
    EXPECT_EQ(t.field(5).spec.size, 10);

    EXPECT_EQ(t.value("cod").as_int(), -2);  // ordered by COD
    EXPECT_EQ(t.value("QTD").as_int(), -1000);
    EXPECT_TRUE(t.is_null(t.field_index("SEQ")));
    EXPECT_TRUE(t.value("NOME").is_null());
    t.next();
    EXPECT_EQ(t.value("BIG").as_int(), 123456789012);
    EXPECT_EQ(t.value("SEQ").as_int(), 100000);
    EXPECT_DOUBLE_EQ(t.value("PESO").as_float(), 10.5);
    EXPECT_EQ(core::format_iso_datetime(t.value("DIA").as_datetime()), "2025-01-02 03:04:05");
    // The length is passed because the first byte is NUL and would otherwise end the literal.
    EXPECT_EQ(t.value("FOTO").as_blob().data, std::string("\x00\xff", 2));
    t.next();
    EXPECT_EQ(t.value("NOME").as_text(), "três");
    EXPECT_EQ(t.value("FOTO").as_blob().data, "");
}

TEST_F(MemTableTest, CursorWalksBothWaysAndStopsAtTheEnds) {
    MemTable t;
    load(t, "SELECT COD FROM T ORDER BY COD");
    EXPECT_EQ(t.record_no(), 1);
    // Right after a load the cursor is on the first row and bof already holds, without a call to
    // prior().
    EXPECT_TRUE(t.bof());
    EXPECT_FALSE(t.eof());
    t.next();
    t.next();
    EXPECT_EQ(t.record_no(), 3);
    EXPECT_FALSE(t.eof());
    t.next();  // past the last row: eof, the row stays
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.record_no(), 3);
    t.prior();
    EXPECT_EQ(t.record_no(), 2);
    EXPECT_FALSE(t.eof());
    t.first();
    t.prior();
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.record_no(), 1);
    t.last();
    EXPECT_EQ(t.value("COD").as_int(), 3);
    // In the order -2, 1, 3 the second record is COD 1. Number 4 is one past the end and throws,
    // unlike next(), which stops quietly.
    t.move_to(2);
    EXPECT_EQ(t.value("COD").as_int(), 1);
    EXPECT_THROW(t.move_to(4), Error);
}

TEST_F(MemTableTest, EmptyResultKeepsFieldsAndHasNoRow) {
    MemTable t;
    load(t, "SELECT COD, NOME FROM T WHERE 1 = 0");
    EXPECT_TRUE(t.active());
    EXPECT_TRUE(t.empty());
    // Record number 0 means there is no current row, so both ends are reported and reading a value
    // throws instead of giving null.
    EXPECT_EQ(t.record_no(), 0);
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.field_count(), 2);
    EXPECT_THROW(t.value("COD"), Error);
}

TEST_F(MemTableTest, UntypedExpressionsAreTypedFromTheirValues) {
    MemTable t;
    load(t,
         "SELECT COUNT(*) AS N, SUM(PESO) AS S, MAX(NOME) || '!' AS X, NULL AS Z,"
         " CASE WHEN COD > 0 THEN 1 ELSE 'x' END AS MIX FROM T GROUP BY COD ORDER BY COD");
    // The groups come in the order -2, 1, 3. X is null, then "um!", then "três!", so its size is
    // that of the longest value in bytes. Z has nothing but nulls and falls back to text of size
    // 0. MIX is 'x' for -2 and the integer 1 for the others, which then has to read as "1".
    EXPECT_EQ(t.field(0).spec.type, FieldType::Int64);
    EXPECT_EQ(t.field(1).spec.type, FieldType::Float);
    EXPECT_EQ(t.field(2).spec, (FieldSpec{FieldType::Text, 6}));  // "três!" is 6 bytes
    EXPECT_EQ(t.field(3).spec, (FieldSpec{FieldType::Text, 0}));
    EXPECT_EQ(t.field(4).spec.type, FieldType::Text);  // a mix of integers and text is text
    EXPECT_EQ(t.value("MIX").as_text(), "x");
    t.next();
    EXPECT_EQ(t.value("MIX").as_text(), "1");
}

TEST_F(MemTableTest, EditsChangeOnlyTheCurrentRow) {
    MemTable t;
    load(t, "SELECT COD, NOME, PESO FROM T ORDER BY COD");
    t.move_to(2);
    // The new text takes 20 bytes where the field declares 10. It has to be kept whole and leave
    // the texts of the neighbouring rows as they were.
    t.set_value("NOME", Value("alterado, mais longo"));
    t.set_value("PESO", Value(2.0));
    t.set_value("COD", Value());
    EXPECT_EQ(t.value("NOME").as_text(), "alterado, mais longo");
    EXPECT_TRUE(t.value("COD").is_null());
    t.first();
    EXPECT_TRUE(t.value("NOME").is_null());
    t.last();
    EXPECT_EQ(t.value("NOME").as_text(), "três");
    EXPECT_DOUBLE_EQ(t.value("PESO").as_float(), 0.25);
}

TEST_F(MemTableTest, FieldsAreFoundWithoutRegardToCaseAndCarryProviderFlags) {
    MemTable t;
    load(t, "SELECT COD, NOME FROM T");
    EXPECT_EQ(t.field_index("nome"), 1);
    EXPECT_EQ(t.field_index("NADA"), -1);
    EXPECT_THROW(t.field_by_name("NADA"), Error);
    // The reference is to the table's own field, so the flags set through it are seen again
    // through field(0).
    MemTable::Field& f = t.field_by_name("cod");
    EXPECT_EQ(f.provider_flags, kInUpdate | kInWhere);
    f.provider_flags = kInUpdate | kInWhere | kInKey;
    f.required = true;
    EXPECT_EQ(t.field(0).provider_flags, kInUpdate | kInWhere | kInKey);
}

TEST_F(MemTableTest, StorageStaysCloseToTheDataItHolds) {
    // Many rows so the fixed overhead does not matter.
    Query fill(connection);
    // The remainders keep COD within two digits and QTD within four, so the values fit their
    // narrow types. With the three rows of the fixture the table has 5003.
    fill.set_sql(
        "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 5000)"
        " INSERT INTO T SELECT I % 90, I % 9000, I, I * 1000, I / 7.0, 'nome ' || I, '2025-01-02 "
        "03:04:05', NULL FROM N");
    fill.execute();
    MemTable t;
    load(t, "SELECT * FROM T");
    ASSERT_EQ(t.record_count(), 5003);
    const double ratio =
        static_cast<double>(t.memory_bytes()) / static_cast<double>(t.data_bytes());
    EXPECT_LT(ratio, 2.0);
}

// Rows handed over in chunks, as a feed hands them over, across the storage's blocks of 4,096
// rows: the table ends as a load leaves it, its current row stays where it was, and it holds
// little more than its data.
TEST_F(MemTableTest, RowsAppendedInChunksEqualTheRowsLoaded) {
    Query fill(connection);
    // With the fixture's rows this makes 9003, which spans three blocks (2 × 4096 = 8192). SEQ is
    // null in every third new row and NOME in every fifth, and FOTO cycles through null, empty and
    // two bytes, so that nulls and empty values fall on both sides of the block borders.
    fill.set_sql(
        "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 9000)"
        " INSERT INTO T SELECT I % 90, I % 9000, CASE WHEN I % 3 = 0 THEN NULL ELSE I END,"
        " I * 1000, I / 7.0, CASE WHEN I % 5 = 0 THEN NULL ELSE 'nome ' || I END,"
        " '2025-01-02 03:04:05', CASE I % 4 WHEN 0 THEN NULL WHEN 1 THEN x'' ELSE x'00ff' END"
        " FROM N");
    fill.execute();
    // SQLite sorts nulls first, so the first 3001 rows have no SEQ at all, and the small chunks
    // have to carry a field whose values are all null.
    const char* sql = "SELECT * FROM T ORDER BY SEQ, COD";
    MemTable loaded;
    load(loaded, sql);
    ASSERT_EQ(loaded.record_count(), 9003);
    // The sizes are a single row, one short of a block, a full block, one over it, and one over
    // two blocks.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{4095}, std::size_t{4096},
                                    std::size_t{4097}, std::size_t{8193}}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        Query q(connection);
        q.set_sql(sql);
        MemTable loading, fed;
        loading.begin_load(q);
        bool end = false, moved = false;
        while (!end) {
            // The result turns true once the query has no more rows, and the last chunk may be
            // short: chunks of 4097 bring 4097, 4097 and 809 rows. The exact count is therefore
            // checked only while more is to come.
            end = loading.load_rows(q, chunk);
            std::unique_ptr<MemTable> rows = loading.take_rows();
            const int before = fed.record_count();
            fed.append_rows(*rows);
            // Appending moves the rows out of the source and leaves it empty.
            EXPECT_EQ(rows->record_count(), 0);
            if (!end) {
                ASSERT_EQ(fed.record_count(), before + static_cast<int>(chunk));
            }
            if (moved) {
                EXPECT_EQ(fed.record_no(), 2);
            }
            // The cursor is put on row 2 as soon as that row exists, once only. With chunks of one
            // row that is after the second append, and each later append has to leave it there.
            if (!moved && fed.record_count() > 1) fed.move_to(2), moved = true;
        }
        ASSERT_EQ(fed.record_count(), loaded.record_count());
        for (int r = 1; r <= fed.record_count(); ++r) {
            fed.move_to(r);
            loaded.move_to(r);
            for (int f = 0; f < fed.field_count(); ++f)
                ASSERT_EQ(fed.value(f), loaded.value(f)) << "row " << r << ", field " << f;
        }
        fed.shrink_to_fit();
        EXPECT_LT(static_cast<double>(fed.memory_bytes()) / static_cast<double>(fed.data_bytes()),
                  2.0);
    }
}

TEST_F(MemTableTest, RowsOfAnotherShapeAreRefusedAndTheTableKeepsItsRows) {
    MemTable table, other;
    load(table, "SELECT COD, NOME FROM T ORDER BY COD");
    load(other, "SELECT NOME, COD FROM T");
    // The same two fields in another order already count as another shape. The refusal has to come
    // before a row is moved, as both counts below show.
    EXPECT_THROW(table.append_rows(other), Error);
    EXPECT_EQ(table.record_count(), 3);
    EXPECT_EQ(other.record_count(), 3);

    // Rows of a field still to be typed from its values cannot be handed over before the end.
    Query q(connection);
    q.set_sql("SELECT COD, MAX(NOME) || '!' AS X FROM T GROUP BY COD");
    MemTable loading;
    loading.begin_load(q);
    // One of the three groups is read, so the result is not at its end and the type of X is still
    // open.
    EXPECT_FALSE(loading.load_rows(q, 1));
    EXPECT_THROW(loading.take_rows(), Error);
}

}  // namespace
}  // namespace shipmap::db
