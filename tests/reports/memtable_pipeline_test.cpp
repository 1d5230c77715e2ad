// A report printed from an in-memory table loaded from a real database.

#include "reports/memtable_pipeline.h"

#include <gtest/gtest.h>

#include "db/sqlite/sqlite_driver.h"
#include "support/temp_db.h"

namespace shipmap::reports {
namespace {

class MemTablePipelineTest : public ::testing::Test {
  protected:
    MemTablePipelineTest()
        : db("CREATE TABLE T (GRUPO VARCHAR2(20), LOTE NUMBER(6), PESO NUMBER(12,3), DIA DATE);"
             "INSERT INTO T VALUES ('Traseiro', 1, 10.5, '2026-11-30 08:00:00');"
             "INSERT INTO T VALUES ('Traseiro', 2, NULL, '2026-11-30 14:30:00');"
             "INSERT INTO T VALUES (NULL, 3, 2.25, NULL);") {
        connection.set_driver(std::make_shared<db::sqlite::SqliteDriver>());
        connection.params().set(db::kDatabase, db.path());
        connection.mapping_rules() = db::standard_mapping_rules();
        db::Query q(connection);
        q.set_sql("SELECT * FROM T ORDER BY LOTE");
        table.load(q);
    }
    testing::TempDb db;
    db::Connection connection;
    db::MemTable table;
};

TEST_F(MemTablePipelineTest, FieldsRowsAndValuesAsTheEngineSeesThem) {
    MemTablePipeline p(table);
    ASSERT_EQ(p.field_count(), 4);
    // The engine sees the table's own field types: one vocabulary for both.
    EXPECT_EQ(p.field(0).type, core::FieldType::Text);
    EXPECT_EQ(p.field(1).type, core::FieldType::Int32);
    EXPECT_EQ(p.field(2).type, core::FieldType::Float);
    EXPECT_EQ(p.field(3).type, core::FieldType::DateTime);
    EXPECT_EQ(p.field_index("peso"), 2);
    EXPECT_EQ(p.row_count(), 3);

    p.move_to(1);
    EXPECT_EQ(p.current_row(), 1);
    EXPECT_EQ(table.record_no(), 2);  // the table follows, for event handlers reading it
    EXPECT_EQ(std::get<std::string>(p.value(0)), "Traseiro");
    EXPECT_EQ(std::get<std::int64_t>(p.value(1)), 2);
    EXPECT_TRUE(reportengine::is_missing(p.value(2)));
    EXPECT_EQ(core::format_iso_datetime(std::get<core::DateTime>(p.value(3))),
              "2026-11-30 14:30:00");

    // A date-time breaks a group on any change of the time of day; NULL equals only NULL.
    EXPECT_TRUE(p.same_value(0, 1, 0));
    EXPECT_FALSE(p.same_value(0, 1, 3));
    EXPECT_FALSE(p.same_value(1, 2, 0));
}

TEST_F(MemTablePipelineTest, SeesTheTableReloaded) {
    MemTablePipeline p(table);
    ASSERT_EQ(p.row_count(), 3);
    db::Query q(connection);
    q.set_sql("SELECT LOTE FROM T WHERE LOTE > 1");
    table.load(q);
    EXPECT_EQ(p.row_count(), 2);
    EXPECT_EQ(p.field_count(), 1);
    EXPECT_EQ(p.field(0).name, "LOTE");
}

}  // namespace
}  // namespace shipmap::reports
