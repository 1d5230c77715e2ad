// The ODBC driver against a real PostgreSQL server through the PostgreSQL ODBC driver ("PostgreSQL
// Unicode"), over TCP and over the server's Unix socket: a private server started for this
// program (support/private_postgres.h), the drivers registered in the build tree's odbcinst.ini.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "db/odbc/odbc_driver.h"
#include "db/query.h"
#include "db/table_feed.h"
#include "plantdb/plant_driver.h"
#include "plantdb/postgres_plant.h"
#include "session/connection_setup.h"
#include "support/odbc_config.h"
#include "support/private_postgres.h"
#include "support/test_plant.h"

namespace shipmap::db::odbc {
namespace {

constexpr const char* kOperadorPassword = "pg-operador-pw-5";
constexpr const char* kDemoPassword = "pg-demo-pw-6";
constexpr const char* kRolePassword = "PGROLEPW7";

// A private server with a plant loaded (two days of six heads), its user DEMO granted the
// application role, and operador, a login of the server that was never granted it.
class OdbcPostgres : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        shipmap::testing::use_test_odbc_config();
        setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1);
        server = new shipmap::testing::PrivatePostgres;
        if (!server->running()) return;
        server->psql(std::string("CREATE ROLE operador LOGIN PASSWORD '") + kOperadorPassword +
                     "'");
        plant = new shipmap::testing::TestPlant(kDemoPassword, kRolePassword, 2, 6);
        plantdb::PostgresPlantLoad load;
        load.server = server->tcp_connection_string();
        load.admin_user = server->superuser();
        load.admin_password = server->superuser_password();
        load.plant_file = plant->path();
        load.logins = {{"DEMO", kDemoPassword}};
        load.role_password = kRolePassword;
        try {
            plantdb::load_postgres_plant(load);
        } catch (const std::exception& e) {
            load_failure = e.what();
        }
        register_odbc_driver(session::kProductionDriverId);
        plantdb::register_plant_driver();
    }
    static void TearDownTestSuite() {
        delete server;
        delete plant;
    }
    void SetUp() override {
        ASSERT_TRUE(server->running()) << server->failure();
        ASSERT_EQ(load_failure, "");
    }

    static shipmap::testing::PrivatePostgres* server;
    static shipmap::testing::TestPlant* plant;  // the file the server's plant was loaded from
    static std::string load_failure;
};

std::string OdbcPostgres::load_failure;
shipmap::testing::PrivatePostgres* OdbcPostgres::server = nullptr;
shipmap::testing::TestPlant* OdbcPostgres::plant = nullptr;

TEST_F(OdbcPostgres, LoginsAreCheckedByTheServerAndTheRoleByThePlant) {
    const std::string tcp = server->tcp_connection_string();
    const std::string socket = server->socket_connection_string();
    const std::string role_refused =
        "ORA-01979: senha ausente ou inválida para a função 'TELVA_USER'";
    const struct {
        std::string server, user, password, says;
    } cases[] = {
        // A login of the server that the plant never granted its role.
        {tcp, "operador", kOperadorPassword, role_refused},
        {socket, "operador", kOperadorPassword, role_refused},
        {tcp, "operador", "not-the-password-8",
         "password authentication failed for user \"operador\""},
        {socket, "DEMO", "not-the-password-9", "password authentication failed for user \"DEMO\""},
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
            // A refused logon names the data source; a refused role is the plant's own answer.
            if (c.says != role_refused) {
                EXPECT_NE(what.find("fonte de dados ODBC \"" + c.server + "\""), std::string::npos)
                    << name << ": " << what;
            }
            EXPECT_NE(what.find(c.says), std::string::npos) << name << ": " << what;
            // A refused password is the plant's own refusal, in Portuguese, the server's words
            // after it.
            if (c.says != role_refused) {
                EXPECT_NE(what.find(": ORA-01017: nome do usuário/senha inválido; logon negado "
                                    "(o servidor disse: "),
                          std::string::npos)
                    << name << ": " << what;
                EXPECT_EQ(e.code(), 1017) << name;
            }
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
        "(SELECT count(*) FROM pg_stat_activity WHERE usename IN ('operador', 'ninguem', 'DEMO'))";
    server->psql("DO $$ BEGIN FOR i IN 1..1000 LOOP PERFORM pg_stat_clear_snapshot(); EXIT WHEN " +
                 plant_sessions + " = 0; PERFORM pg_sleep(0.01); END LOOP; END $$");
    EXPECT_EQ(server->psql("SELECT " + plant_sessions), "0")
        << "sessions of the plant's user left open on the server";
}

// The plant's user with the role reads the plant through the translated statements, over TCP and
// over the socket; the same user who has not enabled the role (a plain login with psql, say)
// reads no row of it.
TEST_F(OdbcPostgres, TheRoleOpensThePlantAndOnlyTheRole) {
    for (const std::string& address :
         {server->tcp_connection_string(), server->socket_connection_string()}) {
        Connection connection;
        session::configure_main_connection(connection);
        session::connect_main(connection, {address, "DEMO", kDemoPassword, "1"});
        Query q(connection);
        q.set_sql("SELECT COUNT(*) AS N, TELVA.PKG_TELVA.GET_EMPRESA AS C FROM TELVA_VEN.PEDIDO");
        q.open();
        EXPECT_EQ(q.value("N").as_float(), 12) << address;
        EXPECT_EQ(q.value("C").as_float(), 1) << address;
    }
    const std::string as_demo_without_role =
        "SET SESSION AUTHORIZATION \"DEMO\"; SELECT count(*) FROM \"TELVA_VEN\".\"PEDIDO\"";
    EXPECT_EQ(server->psql(as_demo_without_role), "0");
    EXPECT_EQ(server->psql("SELECT count(*) FROM \"TELVA_VEN\".\"PEDIDO\""), "12")
        << "the superuser reads every row";
}

// A statement the server is still computing is cancelled from the thread that gave it to a
// feed (ODBC's SQLCancel from another thread): the feed ends without its rows and the session
// serves the next statement. Without the cancel, the feed would wait for a sort of 72^5 rows.
TEST_F(OdbcPostgres, ACancelledFeedStopsTheServersStatement) {
    Connection connection;
    session::configure_main_connection(connection);
    session::connect_main(connection,
                          {server->tcp_connection_string(), "DEMO", kDemoPassword, "1"});
    Query q(connection);
    q.set_sql(
        "SELECT A.ID_QUARTEIO FROM TELVA_PCP.QUARTEIO A, TELVA_PCP.QUARTEIO B,"
        " TELVA_PCP.QUARTEIO C, TELVA_PCP.QUARTEIO D, TELVA_PCP.QUARTEIO E"
        " ORDER BY A.ID_QUARTEIO * B.ID_QUARTEIO - C.ID_QUARTEIO * D.ID_QUARTEIO"
        " + E.ID_QUARTEIO");
    MemTable rows;
    TableFeed feed;
    feed.start(q, rows);
    EXPECT_EQ(feed.wait_for(1, std::chrono::milliseconds(200)), std::nullopt);
    feed.cancel();
    EXPECT_FALSE(feed.running());
    EXPECT_EQ(rows.record_count(), 0);

    Query after(connection);
    after.set_sql("SELECT COUNT(*) AS N FROM TELVA_VEN.PEDIDO");
    after.open();
    EXPECT_EQ(after.value("N").as_float(), 12);
    // The server has no statement of this session left running.
    EXPECT_EQ(server->psql("SELECT count(*) FROM pg_stat_activity WHERE state = 'active'"
                           " AND pid <> pg_backend_pid() AND query LIKE '%ID_QUARTEIO%'"),
              "0");
}

// The plant's values of every kind read from the server as they read from the file the plant was
// loaded from: NUMBER(12,3) weights, dates with their time, texts with accents, NULLs, whole
// numbers, and the company logo, a bytea read in pieces.
TEST_F(OdbcPostgres, ThePlantsValuesReadAsFromThePlantFile) {
    Connection file, pg;
    for (Connection* c : {&file, &pg}) session::configure_main_connection(*c);
    session::connect_main(file, {plant->path(), "DEMO", kDemoPassword, "1"});
    session::connect_main(pg, {server->tcp_connection_string(), "DEMO", kDemoPassword, "1"});
    int nulls = 0, fractions = 0, logos = 0, accents = 0, rows = 0;
    for (const char* sql :
         {"SELECT ID_ITEM_PEDIDO_LOTE, SEQUENCIAL_ITEM_PEDIDO, PESO FROM "
          "TELVA_VEN.ITEM_PEDIDO_LOTE ORDER BY 1",
          "SELECT ID_REGISTRO_ABATE, DATA_ABATE, NUMERO_BRINCO, RASTREADO, "
          "ID_ENDERECO_ALMOXARIFADO, ID_DIA FROM TELVA_PEC.REGISTRO_ABATE ORDER BY 1",
          "SELECT CODIGO_EMPRESA, RAZAO_SOCIAL, SIF, CIDADE, UF, LOGOTIPO FROM TELVA_FIS.EMPRESA "
          "ORDER BY 1",
          "SELECT CODIGO_CLIENTE, RAZAO_SOCIAL FROM TELVA_FIN.CLIENTE ORDER BY 1",
          "SELECT SEQUENCIAL_PEDIDO, NUMERO_PEDIDO, DATA_FATURAMENTO, SEQUENCIAL_ROMANEIO FROM "
          "TELVA_VEN.PEDIDO ORDER BY 1"}) {
        Query a(file), b(pg);
        a.set_sql(sql);
        b.set_sql(sql);
        a.open();
        b.open();
        ASSERT_EQ(a.field_count(), b.field_count()) << sql;
        for (; !a.eof(); a.next(), b.next()) {
            ASSERT_FALSE(b.eof()) << sql << ": the server has fewer rows";
            ++rows;
            for (int i = 0; i < a.field_count(); ++i) {
                const Value x = a.value(i), y = b.value(i);
                EXPECT_EQ(x, y) << sql << ", column " << i << " of row " << rows;
                nulls += x.is_null();
                if (x.is_float() && x.as_float() != std::trunc(x.as_float())) ++fractions;
                if (x.is_blob() && x.as_blob().data.size() > 100) ++logos;
                if (x.is_text() && x.as_text().find("\xC3") != std::string::npos) ++accents;
            }
        }
        EXPECT_TRUE(b.eof()) << sql << ": the server has more rows";
    }
    // The rows hold what the comparison is about.
    EXPECT_GT(nulls, 0);
    EXPECT_GT(fractions, 0);
    EXPECT_GT(logos, 0);
    EXPECT_GT(accents, 0);
}

// The main connection of the plant's user DEMO over TCP, with company 1.
void connect_demo(Connection& connection, const std::string& address) {
    session::configure_main_connection(connection);
    session::connect_main(connection, {address, "DEMO", kDemoPassword, "1"});
}

// What the after-connect steps give a session: the role (the orders are read) and the company.
void expect_the_plants_session(Connection& connection) {
    Query q(connection);
    q.set_sql("SELECT COUNT(*) AS N, TELVA.PKG_TELVA.GET_EMPRESA AS C FROM TELVA_VEN.PEDIDO");
    q.open();
    EXPECT_EQ(q.value("N").as_float(), 12);
    EXPECT_EQ(q.value("C").as_float(), 1);
}

// The session's backends on the server, ended as an administrator ends them.
constexpr const char* kEndDemosSessions =
    "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = 'DEMO'";

// The link dropped while a result's rows arrive: the read fails as a lost connection, in the
// program's words, and the next statement connects again with the after-connect steps. The
// rows come from a cursor on the server a page at a time, so most of them were still there when
// the session ended; read all at once at execute, the result would have arrived whole and the
// loss gone unseen.
TEST_F(OdbcPostgres, ALinkDroppedWhileRowsArriveFailsTheReadAndTheNextStatementReconnects) {
    Connection connection;
    connect_demo(connection, server->tcp_connection_string());
    Query q(connection);
    q.set_sql(
        "SELECT A.ID_QUARTEIO, B.ID_QUARTEIO FROM TELVA_PCP.QUARTEIO A, TELVA_PCP.QUARTEIO B"
        " ORDER BY 1, 2");
    q.open();
    ASSERT_FALSE(q.eof());
    ASSERT_EQ(server->psql(kEndDemosSessions), "1");
    long rows = 1;
    try {
        for (q.next(); !q.eof(); q.next()) ++rows;
        ADD_FAILURE() << "all " << rows << " rows were read after the session ended";
    } catch (const ConnectionLost& e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("A conexão com o banco de dados foi perdida: "))
            << e.what();
    }
    EXPECT_LT(rows, 72 * 72);
    expect_the_plants_session(connection);
    EXPECT_EQ(connection.connect_count(), 2);
}

// A server stopped and started again between two statements (a restart for maintenance): the
// second statement finds the link gone as it starts, connects again and runs.
TEST_F(OdbcPostgres, AServerRestartedBetweenTwoStatementsIsConnectedToAgain) {
    for (const std::string& address :
         {server->tcp_connection_string(), server->socket_connection_string()}) {
        Connection connection;
        connect_demo(connection, address);
        expect_the_plants_session(connection);
        server->restart();
        ASSERT_TRUE(server->running());
        expect_the_plants_session(connection);
        EXPECT_EQ(connection.connect_count(), 2) << address;
    }
}

}  // namespace
}  // namespace shipmap::db::odbc
