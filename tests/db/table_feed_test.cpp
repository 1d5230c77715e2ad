#include "db/table_feed.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "db/sqlite/sqlite_driver.h"
#include "support/temp_db.h"

namespace shipmap::db {
namespace {

// Rows of every kind the plant's statements give: numbers of each width, decimals, texts of
// varying length (and NULL), date-times and bytes; more rows than one hand-over holds.
constexpr int kRows = 10'000;

std::string script() {
    return "CREATE TABLE T (COD NUMBER(8), PESO NUMBER(12,3), NOME VARCHAR2(40), DIA DATE,"
           " FOTO BLOB);"
           "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " +
           std::to_string(kRows) +
           ") INSERT INTO T SELECT I, I * 1.125, CASE WHEN I % 7 = 0 THEN NULL ELSE"
           " substr('abcdefghijklmnopqrstuvwxyz', 1 + I % 26) || I END,"
           " datetime('2026-11-01', '+' || (I % 30) || ' days'), CASE WHEN I % 5 = 0 THEN NULL"
           " ELSE randomblob(I % 4) END FROM N;";
}

class TableFeedTest : public ::testing::Test {
  protected:
    TableFeedTest() : db(script()) {
        connection.set_driver(std::make_shared<sqlite::SqliteDriver>());
        connection.params().set(kDatabase, db.path());
        connection.mapping_rules() = standard_mapping_rules();
    }

    // Every row and field of `a` equals `b`'s, types included (and text sizes, unless a type was
    // given rather than found).
    static void expect_same(MemTable& a, MemTable& b, bool sizes = true) {
        ASSERT_EQ(a.record_count(), b.record_count());
        ASSERT_EQ(a.field_count(), b.field_count());
        for (int f = 0; f < a.field_count(); ++f) {
            EXPECT_EQ(a.field(f).spec.type, b.field(f).spec.type) << a.field(f).name;
            if (sizes) {
                EXPECT_EQ(a.field(f).spec.size, b.field(f).spec.size) << a.field(f).name;
            }
        }
        for (int r = 1; r <= a.record_count(); ++r) {
            a.move_to(r);
            b.move_to(r);
            for (int f = 0; f < a.field_count(); ++f)
                ASSERT_EQ(a.value(f), b.value(f)) << "row " << r << ", " << a.field(f).name;
        }
    }

    testing::TempDb db;
    Connection connection;
};

TEST_F(TableFeedTest, TheTableEndsAsALoadLeavesItWhateverTheRowsAskedFor) {
    const char* untyped = "SELECT COD, COD * 2 AS DOBRO, NOME || '!' AS X FROM T ORDER BY COD";
    struct Case {
        const char* sql;
        MemTable::TypeHints hints;
        bool whole_at_once;  // untyped fields without a type given: typed from every value
    } cases[] = {
        {"SELECT * FROM T ORDER BY COD", {}, false},
        {untyped, {}, true},
        {untyped, {{"dobro", FieldType::Int64}, {"X", FieldType::Text}}, false},
        {"SELECT * FROM T WHERE COD < 0", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + (c.hints.empty() ? "" : ", types given"));
        MemTable loaded;
        {
            Query q(connection);
            q.set_sql(c.sql);
            loaded.load(q);
        }
        Query q(connection);
        q.set_sql(c.sql);
        MemTable fed;
        TableFeed feed;
        feed.start(q, fed, c.hints);
        EXPECT_TRUE(feed.running());
        if (c.whole_at_once) {
            EXPECT_TRUE(feed.wait_for(1));
            EXPECT_EQ(fed.record_count(), kRows);
        }
        // The rows asked for one by one from the front, as a report reads them.
        int asked = 0;
        while (feed.wait_for(asked + 1)) {
            ++asked;
            ASSERT_GE(fed.record_count(), asked);
            fed.move_to(asked);
            loaded.move_to(asked);
            ASSERT_EQ(fed.value(0), loaded.value(0));
        }
        EXPECT_EQ(asked, loaded.record_count());
        EXPECT_FALSE(feed.running());
        EXPECT_EQ(feed.rows_read(), loaded.record_count());
        EXPECT_TRUE(fed.active());
        EXPECT_FALSE(q.active());
        expect_same(fed, loaded, c.hints.empty());
        // The connection is the owner's again.
        Query after(connection);
        after.set_sql("SELECT COUNT(*) FROM T");
        after.open();
        EXPECT_EQ(after.value(0).as_int(), kRows);
    }
}

TEST_F(TableFeedTest, AFetchThatFailsThrowsPastTheRowsHandedOver) {
    connection.inject_connection_loss_in("FROM T", 6'000);
    Query q(connection);
    q.set_sql("SELECT * FROM T ORDER BY COD");
    MemTable fed;
    TableFeed feed;
    feed.start(q, fed);
    EXPECT_TRUE(feed.wait_for(1));
    EXPECT_THROW(feed.wait_for(kRows), ConnectionLost);
    EXPECT_FALSE(feed.running());
    const int kept = fed.record_count();
    EXPECT_LE(kept, 6'000);
    // Asked again, past the rows it has, it fails again; the rows it has stay readable.
    EXPECT_THROW(feed.finish(), ConnectionLost);
    EXPECT_TRUE(feed.wait_for(kept));
    fed.move_to(kept);
    EXPECT_EQ(fed.value("COD").as_int(), kept);
    // The next statement reconnects.
    const int sessions = connection.connect_count();
    MemTable again;
    feed.start(q, again);
    feed.finish();
    EXPECT_EQ(again.record_count(), kRows);
    EXPECT_EQ(connection.connect_count(), sessions + 1);
}

TEST_F(TableFeedTest, CancellingStopsTheFetchAndFreesTheConnection) {
    Query q(connection);
    // Long enough that the fetch is still running when it is cancelled.
    q.set_sql("SELECT A.COD, B.COD FROM T A, T B");
    MemTable fed;
    TableFeed feed;
    feed.start(q, fed);
    ASSERT_TRUE(feed.wait_for(1));
    feed.cancel();
    EXPECT_FALSE(feed.running());
    EXPECT_FALSE(q.active());
    // The rows it has stay; past them, the read says it was cut short (never the end).
    const int kept = fed.record_count();
    EXPECT_TRUE(feed.wait_for(kept));
    try {
        feed.wait_for(kept + 1);
        ADD_FAILURE() << "a cancelled feed read as the end of the rows";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("interrompida"), std::string::npos) << e.what();
    }
    Query after(connection);
    after.set_sql("SELECT COUNT(*) FROM T");
    after.open();
    EXPECT_EQ(after.value(0).as_int(), kRows);

    // A feed dropped while it runs stops the same way.
    {
        TableFeed dropped;
        dropped.start(q, fed);
        ASSERT_TRUE(dropped.wait_for(1));
    }
    EXPECT_FALSE(q.active());
}

// A statement still computing its first row (a sort of 10^12 rows, which no machine ends) is
// interrupted by the cancel, which would otherwise wait for it: the test then never ends.
TEST_F(TableFeedTest, CancellingInterruptsAStatementBeforeItsFirstRow) {
    Query q(connection);
    q.set_sql("SELECT A.COD FROM T A, T B, T C ORDER BY A.COD * B.COD + C.COD");
    MemTable fed;
    TableFeed feed;
    feed.start(q, fed);
    EXPECT_EQ(feed.wait_for(1, std::chrono::milliseconds(50)), std::nullopt);
    EXPECT_TRUE(feed.running());
    feed.cancel();
    EXPECT_FALSE(feed.running());
    EXPECT_EQ(fed.record_count(), 0);
    EXPECT_THROW(feed.wait_for(1), std::runtime_error);

    // The connection serves the next statement, which the interrupt leaves alone.
    q.set_sql("SELECT COUNT(*) FROM T");
    feed.start(q, fed);
    const std::optional<bool> first = feed.wait_for(1, std::chrono::hours(1));
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first);
    feed.finish();
    EXPECT_EQ(fed.value(0).as_int(), kRows);
}

}  // namespace
}  // namespace shipmap::db
