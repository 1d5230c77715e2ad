/*
 * Drives a Connection over the embedded SQLite driver through opening on demand, losing the link
 * and being refused. The fixture logs the before and after connect events, and a query run inside
 * the after event stores a row count. Losses are simulated with inject_connection_loss;
 * connect_count and the event log then show whether a statement made a new physical connection.
 */
#include "db/connection.h"

#include <gtest/gtest.h>

#include "db/query.h"
#include "db/sqlite/sqlite_driver.h"
#include "support/temp_db.h"

namespace shipmap::db {
namespace {

class ConnectionTest : public ::testing::Test {
  protected:
    // Only configures the connection and leaves it closed, so a test can still replace a handler
    // or a setting before the first open.
    ConnectionTest() : db("CREATE TABLE T (ID INTEGER); INSERT INTO T VALUES (1), (2);") {
        connection.set_driver(std::make_shared<sqlite::SqliteDriver>());
        connection.params().set(kDatabase, db.path());
        connection.set_before_connect([this](Connection&) { events.push_back("before"); });
        connection.set_after_connect([this](Connection& c) {
            events.push_back("after");
            // The connection that connected is usable inside the event.
            Query q(c);
            q.set_sql("SELECT COUNT(*) AS N FROM T");
            q.open();
            counted = q.value("N").as_int();
        });
    }
    // Runs a new query on each call, which opens the connection when it is closed and lets a
    // ConnectionLost through to the caller.
    int64_t count_rows() {
        Query q(connection);
        q.set_sql("SELECT COUNT(*) AS N FROM T");
        q.open();
        return q.value("N").as_int();
    }
    // Declared before the connection and therefore destroyed after it.
    testing::TempDb db;
    Connection connection;
    std::vector<std::string> events;
    // No count can be negative, so -1 means the after event has not run.
    int64_t counted = -1;
};

TEST_F(ConnectionTest, DefaultsAndOpeningOnDemand) {
    EXPECT_EQ(connection.fetch_rows(), 300);
    EXPECT_TRUE(connection.auto_reconnect());
    EXPECT_FALSE(connection.login_prompt());
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(count_rows(), 2);  // the first statement opens the connection
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(counted, 2);
}

TEST_F(ConnectionTest, LostConnectionReconnectsRunsAfterConnectAgainAndRetriesOnce) {
    connection.open();
    ASSERT_EQ(connection.connect_count(), 1);
    connection.inject_connection_loss();
    EXPECT_EQ(count_rows(), 2);
    EXPECT_EQ(connection.connect_count(), 2);
    EXPECT_EQ(events, (std::vector<std::string>{"before", "after", "before", "after"}));

    // Statements for effect are retried the same way.
    connection.inject_connection_loss();
    Query q(connection);
    q.set_sql("INSERT INTO T VALUES (3)");
    q.execute();
    EXPECT_EQ(connection.connect_count(), 3);
    // The table starts with two rows; an insert applied both before and after the reconnection
    // would make four.
    EXPECT_EQ(count_rows(), 3);  // inserted exactly once
}

TEST_F(ConnectionTest, SecondFailureSurfaces) {
    connection.open();
    // Every new physical connection is lost at once: the retry fails as well.
    connection.set_after_connect([](Connection& c) { c.inject_connection_loss(); });
    // The handler was replaced after open(), so the first connection was sound. This loss makes
    // the statement reconnect, the handler drops the new link at once, and the single retry fails
    // too.
    connection.inject_connection_loss();
    EXPECT_THROW(count_rows(), ConnectionLost);
}

TEST_F(ConnectionTest, WithoutAutoReconnectTheLossSurfaces) {
    connection.set_auto_reconnect(false);
    connection.open();
    connection.inject_connection_loss();
    EXPECT_THROW(count_rows(), ConnectionLost);
    EXPECT_EQ(connection.connect_count(), 1);
}

TEST_F(ConnectionTest, FailingAfterConnectLeavesTheConnectionClosed) {
    // Takes the place of the fixture's handler. The physical connection is already made when this
    // throws, so open() has to undo it as well as pass the error on.
    connection.set_after_connect([](Connection&) { throw Error(1, "role refused"); });
    EXPECT_THROW(connection.open(), Error);
    EXPECT_FALSE(connection.connected());
}

TEST_F(ConnectionTest, MissingDatabaseFileIsRefused) {
    Connection c(std::make_shared<sqlite::SqliteDriver>());
    // SQLite's plain open call creates a file that is not there, so the driver has to ask for an
    // existing one.
    c.params().set(kDatabase, db.path() + ".missing");
    EXPECT_THROW(c.open(), Error);
    EXPECT_FALSE(c.connected());
}

TEST_F(ConnectionTest, TheFileIsDataNotCode) {
    // Its views and triggers may call no function with side effects, and it cannot be made to
    // rewrite its own schema.
    connection.open();
    const auto pragma = [this](const char* name) {
        Query q(connection);
        q.set_sql(std::string("PRAGMA ") + name);
        q.open();
        return q.value(0).as_int();
    };
    EXPECT_EQ(pragma("trusted_schema"), 0);
    Query writable(connection);
    writable.set_sql("PRAGMA writable_schema = ON");
    writable.execute();
    Query rewrite(connection);
    rewrite.set_sql("UPDATE sqlite_master SET sql = sql");
    EXPECT_THROW(rewrite.execute(), Error);
}

TEST(DriverRegistry, ConnectionFindsItsDriverById) {
    register_driver("SQLite", [] { return std::make_shared<sqlite::SqliteDriver>(); });
    Connection c;
    c.set_driver_id("SQLite");
    c.params().set(kDatabase, ":memory:");
    c.open();
    EXPECT_TRUE(c.connected());
    Connection unknown;
    // An unknown id is accepted here, since the driver is looked up when the connection opens.
    unknown.set_driver_id("NoSuchDriver");
    EXPECT_THROW(unknown.open(), Error);
}

}  // namespace
}  // namespace shipmap::db
