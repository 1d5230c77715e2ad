// The ODBC driver against a real PostgreSQL server through the PostgreSQL ODBC driver ("PostgreSQL
// Unicode"), over TCP and over the server's Unix socket: a private server started for this
// program (support/private_postgres.h), the drivers registered in the build tree's odbcinst.ini.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "db/odbc/odbc_driver.h"
#include "session/connection_setup.h"
#include "support/odbc_config.h"
#include "support/private_postgres.h"

namespace shipmap::db::odbc {
namespace {

constexpr const char* kOperadorPassword = "pg-operador-pw-5";

// What the program says today to a PostgreSQL server that took the login: the product is not
// one it speaks (Oracle or SQLite only). When PostgreSQL becomes a product of the program, this
// is what to change: the login with the right password then connects.
constexpr const char* kTakenLoginRefusal =
    "é um banco de dados PostgreSQL; este programa conecta-se somente a Oracle ou a SQLite.";

class OdbcPostgres : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        shipmap::testing::use_test_odbc_config();
        server = new shipmap::testing::PrivatePostgres;
        if (server->running())
            server->psql(std::string("CREATE ROLE operador LOGIN PASSWORD '") + kOperadorPassword +
                         "'");
        register_odbc_driver(session::kProductionDriverId);
    }
    static void TearDownTestSuite() { delete server; }
    void SetUp() override { ASSERT_TRUE(server->running()) << server->failure(); }

    static shipmap::testing::PrivatePostgres* server;
};

shipmap::testing::PrivatePostgres* OdbcPostgres::server = nullptr;

TEST_F(OdbcPostgres, LoginsAreCheckedByTheServerAndTheProductRuleRefusesTheRest) {
    const std::string tcp = server->tcp_connection_string();
    const std::string socket = server->socket_connection_string();
    const struct {
        std::string server, user, password, says;
    } cases[] = {
        {tcp, "operador", kOperadorPassword, kTakenLoginRefusal},
        {socket, "operador", kOperadorPassword, kTakenLoginRefusal},
        {tcp, "operador", "not-the-password-8",
         "password authentication failed for user \"operador\""},
        {socket, "operador", "not-the-password-9",
         "password authentication failed for user \"operador\""},
        // The server answers an unknown user as it answers a wrong password.
        {tcp, "ninguem", kOperadorPassword, "password authentication failed for user \"ninguem\""},
    };
    for (const auto& c : cases) {
        const std::string name = c.user + " with " + c.password + " on " + c.server;
        Connection connection;
        session::configure_main_connection(connection);
        try {
            session::connect_main(connection, {c.server, c.user, c.password, "1"});
            ADD_FAILURE() << name << ": connected";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("fonte de dados ODBC \"" + c.server + "\""), std::string::npos)
                << name << ": " << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << name << ": " << what;
            for (const std::string& secret :
                 {c.password, std::string(kOperadorPassword), server->superuser_password()})
                EXPECT_EQ(what.find(secret), std::string::npos) << name << ": " << what;
        }
        EXPECT_FALSE(connection.connected()) << name;
    }
    // A refused product's link is closed, not left open on the server: its session ends. The
    // server notes the end a moment after the disconnection: the server itself waits for it,
    // up to 10 seconds (its statistics are read afresh each time).
    const std::string plant_sessions =
        "(SELECT count(*) FROM pg_stat_activity WHERE usename IN ('operador', 'ninguem'))";
    server->psql("DO $$ BEGIN FOR i IN 1..1000 LOOP PERFORM pg_stat_clear_snapshot(); EXIT WHEN " +
                 plant_sessions + " = 0; PERFORM pg_sleep(0.01); END LOOP; END $$");
    EXPECT_EQ(server->psql("SELECT " + plant_sessions), "0")
        << "sessions of the plant's user left open on the server";
}

}  // namespace
}  // namespace shipmap::db::odbc
