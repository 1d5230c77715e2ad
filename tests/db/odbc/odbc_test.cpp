// The ODBC driver through real drivers: the SQLite ODBC driver on a sample plant file (with the
// plant extension it is made to load), compared with the embedded driver on the same file, and a
// driver that reports another product. The drivers are registered in the build tree's own
// odbcinst.ini (support/odbc_config.h), never in /etc.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "db/memtable.h"
#include "db/odbc/odbc_driver.h"
#include "db/oracle/server_dialect.h"
#include "db/query.h"
#include "plantdb/plant_driver.h"
#include "session/connection_setup.h"
#include "support/odbc_config.h"
#include "support/test_plant.h"

namespace shipmap::db::odbc {
namespace {

constexpr const char* kUserPassword = "odbc-user-pw-7";
// The plant is created with this role password, but a connection gets it from the
// SHIPMAP_ROLE_PASSWORD variable that SetUp sets, not as an argument.
constexpr const char* kRolePassword = "ODBCROLEPW7";

// Bytes with every value, NULs included, longer than one piece of a long read.
std::string blob_bytes(std::size_t size) {
    std::string out(size, '\0');
    // Since 7 is odd, i * 7 runs through all 256 values in each stretch of 256 bytes. The term i /
    // 256 shifts each stretch by one: byte 0 is 0 and byte 256 is (1792 + 1) % 256 = 1. A piece
    // that is lost, repeated or out of place therefore shows up in a comparison.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return out;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned because a plain char may be negative from 0x80 on and would index before
    // the digits. For 0xFF both halves give 15, hence "FF".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One plant file serves the whole suite, so a test that changed its rows would change what the
// others read. Connections are made anew in each test.
class Odbc : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Comes before the first ODBC connection, because the driver manager finds the drivers
        // through this configuration.
        shipmap::testing::use_test_odbc_config();
        plant = new shipmap::testing::TestPlant(kUserPassword, kRolePassword, 2, 6);
        // A table outside the plant's schema, open to any logged-in session.
        plant->exec(
            "CREATE TABLE T_TYPES (K INTEGER, I NUMBER(9), Q NUMBER(12,3), N NUMBER, "
            "T VARCHAR2(20), D DATE, B BLOB);"
            "INSERT INTO T_TYPES VALUES (1, 42, 1234.5, 0.1, 'carcaça', '2026-11-30 00:00:00', "
            "x'00FF10');"
            "INSERT INTO T_TYPES VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL);"
            "INSERT INTO T_TYPES VALUES (3, -999999999, 999999999.999, -12345678.0625, "
            "'ÇÃÕÉÍÓÚÂÊÔçãõéíóúâêô', '2026-12-31 23:59:59', x'" +
            hex(blob_bytes(300 * 1024)) +
            "');"
            "INSERT INTO T_TYPES VALUES (4, 0, 0, 0, '', '1900-01-01 12:00:00', x'');"
            // Texts a client on the wrong character set or a modified UTF-8 wrote.
            "CREATE TABLE T_DIRTY (K INTEGER, T VARCHAR2(40), B BLOB);"
            "INSERT INTO T_DIRTY VALUES (1, CAST(x'41C7DA43415220' AS TEXT), x'41C7DA');"
            "INSERT INTO T_DIRTY VALUES (2, CAST(x'58EDA08059' AS TEXT), x'EDA080');"
            "INSERT INTO T_DIRTY VALUES (3, CAST(x'424F4920F09F9082' AS TEXT), x'F09F');"
            "INSERT INTO T_DIRTY VALUES (4, CAST(x'4E55004C4F' AS TEXT), x'00');");
        plantdb::register_plant_driver();
        // The ODBC driver is registered under the id the program uses in production, so connecting
        // through the session layer reaches it the way a real run does.
        register_odbc_driver(session::kProductionDriverId);
    }
    static void TearDownTestSuite() { delete plant; }
    // Set again for each test, since one of them replaces the value with a wrong one and TearDown
    // removes it.
    void SetUp() override { setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1); }
    void TearDown() override { unsetenv("SHIPMAP_ROLE_PASSWORD"); }

    // A text of key=value pairs takes the ODBC path, while the bare path of the plant file, given
    // to the same connect(), takes the embedded one.
    static std::string odbc_server() { return "Driver=SQLite3;Database=" + plant->path(); }
    // Goes through the session layer's own two steps, so both drivers get the same settings,
    // logon, role and company. The connection is configured first and connected second.
    static void connect(Connection& c, const std::string& server,
                        const std::string& password = kUserPassword,
                        const std::string& company = "1") {
        session::configure_main_connection(c);
        session::connect_main(c, {server, "DEMO", password, company});
    }
    // Runs a statement and returns its rows in a table that outlives the query, which is destroyed
    // on return. A bind is passed on as a date or a text when it is one, and otherwise as a
    // floating-point number.
    static std::unique_ptr<MemTable> load(
        Connection& c, const std::string& sql,
        const std::vector<std::pair<std::string, Value>>& binds = {}) {
        Query q(c);
        q.set_sql(sql);
        for (const auto& [name, value] : binds) {
            Param* p = q.find_param(name);
            // A name that is not in the statement ends the load, so a misspelled bind cannot go
            // unnoticed.
            if (!p) throw std::runtime_error("no parameter " + name);
            if (value.is_datetime())
                p->set_datetime(value.as_datetime());
            else if (value.is_text())
                p->set_text(value.as_text());
            else
                p->set_float(value.as_float());
        }
        auto t = std::make_unique<MemTable>();
        t->load(q);
        return t;
    }
    // Every field and value of two tables is the same.
    static void expect_same(MemTable& embedded, MemTable& odbc) {
        // A failed ASSERT leaves only this helper and the calling test goes on. The counts are
        // asserted before the loops because the indexes of one table are used on the other.
        ASSERT_EQ(embedded.field_count(), odbc.field_count());
        for (int f = 0; f < embedded.field_count(); ++f) {
            EXPECT_EQ(embedded.field(f).name, odbc.field(f).name);
            EXPECT_EQ(embedded.field(f).spec, odbc.field(f).spec) << embedded.field(f).name;
        }
        ASSERT_EQ(embedded.record_count(), odbc.record_count());
        embedded.first();
        odbc.first();
        for (int r = 1; r <= embedded.record_count(); ++r) {
            embedded.move_to(r);
            odbc.move_to(r);
            for (int f = 0; f < embedded.field_count(); ++f)
                EXPECT_EQ(embedded.value(f), odbc.value(f))
                    << "row " << r << ", field " << embedded.field(f).name;
        }
    }

    // Static because SetUpTestSuite, which creates it, runs without a test object.
    static shipmap::testing::TestPlant* plant;
};
shipmap::testing::TestPlant* Odbc::plant = nullptr;

TEST_F(Odbc, EveryTypeReadsAsTheEmbeddedDriverReadsIt) {
    Connection embedded, odbc;
    connect(embedded, plant->path());
    connect(odbc, odbc_server());
    EXPECT_EQ(odbc.driver_id(), session::kProductionDriverId);
    // K is left out of the result but fixes the order, so record n is the row with K = n.
    const std::string sql = "SELECT I, Q, N, T, D, B FROM T_TYPES ORDER BY K";
    auto a_table = load(embedded, sql), b_table = load(odbc, sql);
    MemTable &a = *a_table, &b = *b_table;
    expect_same(a, b);

    // Size holds the declared length of a text and is 0 for the other types. N has neither
    // precision nor scale and still has to be Float.
    struct Expected {
        const char* field;
        FieldType type;
        int size;
    } fields[] = {
        {"I", FieldType::Int64, 0}, {"Q", FieldType::Float, 0},    {"N", FieldType::Float, 0},
        {"T", FieldType::Text, 20}, {"D", FieldType::DateTime, 0}, {"B", FieldType::Blob, 0},
    };
    for (const Expected& e : fields) {
        const MemTable::Field& f = b.field_by_name(e.field);
        EXPECT_EQ(f.spec.type, e.type) << e.field;
        EXPECT_EQ(f.spec.size, e.size) << e.field;
    }
    b.move_to(1);
    EXPECT_EQ(b.value("I"), Value(std::int64_t{42}));
    EXPECT_EQ(b.value("Q"), Value(1234.5));
    EXPECT_EQ(b.value("T"), Value("carcaça"));
    EXPECT_EQ(b.value("D"), Value(core::make_datetime({2026, 11, 30, 0, 0, 0})));
    // The length is given because the value starts with a NUL.
    EXPECT_EQ(b.value("B"), Value(Bytes{std::string("\0\xFF\x10", 3)}));
    b.move_to(2);
    for (const char* f : {"I", "Q", "N", "T", "D", "B"}) EXPECT_TRUE(b.is_null(b.field_index(f)));
    b.move_to(3);
    EXPECT_EQ(b.value("Q"), Value(999999999.999));
    // The fraction .0625 is 1/16 and exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(b.value("N"), Value(-12345678.0625));
    // These are 20 characters, which fill the VARCHAR2(20), but 40 bytes in UTF-8. A buffer sized
    // in bytes from the declared length would cut the text.
    EXPECT_EQ(b.value("T"), Value("ÇÃÕÉÍÓÚÂÊÔçãõéíóúâêô"));
    EXPECT_EQ(b.value("D"), Value(core::make_datetime({2026, 12, 31, 23, 59, 59})));
    // At 307200 bytes the value does not come in one piece, so the pieces have to be joined in
    // order.
    EXPECT_EQ(b.value("B"), Value(Bytes{blob_bytes(300 * 1024)}));
    b.move_to(4);
    // SQLite keeps an empty text apart from a null, and the ODBC path has to do so too.
    EXPECT_EQ(b.value("T"), Value(""));

    // The company logo, as the report reads it.
    const std::string logo =
        "SELECT LOGOTIPO FROM TELVA_FIS.EMPRESA WHERE CODIGO_EMPRESA IN (1, 2) ORDER BY "
        "CODIGO_EMPRESA";
    auto a_logo = load(embedded, logo), b_logo = load(odbc, logo);
    expect_same(*a_logo, *b_logo);
    a_logo->move_to(1);
    // Makes sure the comparison above was of real image data and not of two empty values.
    EXPECT_GT(a_logo->value(0).as_blob().data.size(), 100u) << "company 1 has a logo";
}

// Texts arrive as valid UTF-8 without NUL, in row arrays and row by row, as the embedded driver
// gives them; binary cells stay as they are.
TEST_F(Odbc, TextsThatAreNotUtf8ArriveCleaned) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string sql = "SELECT K, T, B FROM T_DIRTY ORDER BY K";
    // Here 0 stands for row arrays switched off, and 300 holds all four rows in one fetch.
    for (int rows : {0, 300}) {
        Connection odbc;
        odbc.params().set(kRowArrays, rows ? "on" : "off");
        connect(odbc, odbc_server());
        // With arrays off the fetch size becomes 1, so that 0 is not passed on.
        odbc.set_fetch_rows(std::max(rows, 1));
        auto got = load(odbc, sql);
        SCOPED_TRACE(std::to_string(rows) + " rows per fetch");
        ASSERT_EQ(got->record_count(), 4);
        got->move_to(1);
        // Both bytes after the A announce a longer sequence that does not follow, so each becomes
        // one replacement character, and the blank at the end stays. The blob beside it holds the
        // same bytes and is not touched.
        EXPECT_EQ(got->value("T"), Value("A" + fffd + fffd + "CAR "));
        EXPECT_EQ(got->value("B"), Value(Bytes{"A\xC7\xDA"}));
        got->move_to(2);
        // A surrogate encoded on its own is invalid in all three of its bytes and gives three
        // replacements, not one.
        EXPECT_EQ(got->value("T"), Value("X" + fffd + fffd + fffd + "Y"));
        EXPECT_EQ(got->value("B"), Value(Bytes{"\xED\xA0\x80"}));
        got->move_to(3);
        EXPECT_EQ(got->value("T"), Value("BOI \xF0\x9F\x90\x82"));
        got->move_to(4);
        // The SQLite ODBC driver hands over a text up to its NUL; whatever arrives has none.
        const std::string nul = got->value("T").as_text();
        EXPECT_EQ(nul.find('\0'), std::string::npos);
        EXPECT_EQ(nul.substr(0, 2), "NU");
        // Built by count, since the literal "\0" would make an empty string.
        EXPECT_EQ(got->value("B"), Value(Bytes{std::string(1, '\0')}));
    }
}

TEST_F(Odbc, ParametersAreBoundByNameAtEachPlaceTheyAreWritten) {
    // ODBC knows parameters by position only, so :A and :a have to be bound at two places from one
    // value, and so does :S. The :A in quotes and the :B and :C in comments are plain text;
    // counting them as parameters would shift the positions of the real ones.
    const std::string sql =
        "SELECT :A AS X, :a + 1 AS Y, ':A' AS Z, /* :B */ :S || '-' || :S AS W, :D AS D "
        "FROM DUAL -- :C";
    const std::vector<std::pair<std::string, Value>> binds = {
        {"A", Value(41.5)},
        {"S", Value("lote")},
        {"D", Value(core::make_datetime({2026, 11, 29, 6, 30, 0}))}};
    Connection embedded, odbc;
    connect(embedded, plant->path());
    connect(odbc, odbc_server());
    auto a_table = load(embedded, sql, binds), b_table = load(odbc, sql, binds);
    MemTable &a = *a_table, &b = *b_table;
    expect_same(a, b);
    ASSERT_EQ(b.record_count(), 1);
    EXPECT_EQ(b.value("X").as_float(), 41.5);
    EXPECT_EQ(b.value("Y").as_float(), 42.5);
    EXPECT_EQ(b.value("Z"), Value(":A"));
    EXPECT_EQ(b.value("W"), Value("lote-lote"));
    // The column is a bare parameter, so there is no declaration that could tell its type.
    EXPECT_EQ(b.field_by_name("D").spec.type, FieldType::DateTime);
    EXPECT_EQ(b.value("D"), Value(core::make_datetime({2026, 11, 29, 6, 30, 0})));
}

TEST_F(Odbc, RefusalsNameTheirCauseAndNeverThePassword) {
    const std::string missing =
        (std::filesystem::path(::testing::TempDir()) / "shipmap-no-such-plant.db").string();
    // A file left by an earlier run would connect, and would spoil the check at the end of the
    // test.
    std::filesystem::remove(missing);
    // Each case has one thing wrong and a password of its own, so a message that repeats it can be
    // traced to its case.
    struct Case {
        const char* name;
        std::string server, password, role_password;
        const char* must_contain;
    } cases[] = {
        {"wrong password", odbc_server(), "not-the-password-1", kRolePassword,
         "nome do usuário/senha inválido"},
        {"wrong role password", odbc_server(), kUserPassword, "NOTTHEROLEPW",
         "ORA-01979: senha ausente ou inválida para a função 'TELVA_USER'"},
        {"unknown data source", "NoSuchSource", "not-the-password-2", kRolePassword,
         "Não foi possível conectar à fonte de dados ODBC \"NoSuchSource\""},
        {"missing driver", "Driver=NoSuchDriver;Database=x;PWD=secret-in-string",
         "not-the-password-3", kRolePassword, "NoSuchDriver"},
        {"another product", "Driver=OtherProduct;Server=db.example", "not-the-password-4",
         kRolePassword,
         "é um banco de dados OtherDB; este programa conecta-se somente a Oracle, PostgreSQL ou "
         "SQLite."},
        {"missing plant file", "Driver=SQLite3;Database=" + missing, "not-the-password-5",
         kRolePassword, "Não foi possível conectar à fonte de dados ODBC"},
    };
    for (const Case& c : cases) {
        // The role password is taken from the environment, so it has to be in place before the
        // connection is made.
        setenv("SHIPMAP_ROLE_PASSWORD", c.role_password.c_str(), 1);
        Connection connection;
        try {
            connect(connection, c.server, c.password);
            // Records the failure without leaving the loop, so the other cases still run.
            ADD_FAILURE() << c.name << ": expected a refusal";
        } catch (const Error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.must_contain), std::string::npos) << c.name << ": " << what;
            // Looks for the logon password, for the one written inside the server text and for the
            // wrong role password, whichever case is running.
            for (const std::string& secret :
                 {c.password, std::string("secret-in-string"), std::string("NOTTHEROLEPW")})
                EXPECT_EQ(what.find(secret), std::string::npos) << c.name << ": " << what;
        }
        // With a wrong role password the logon itself has already succeeded, so the refusal also
        // has to close the link.
        EXPECT_FALSE(connection.connected()) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a mistyped path must not become a new file";
}

TEST_F(Odbc, ADataSourceNameConnectsAsItsConnectionStringDoes) {
    // A user data source in a file of the test's own.
    const std::string ini =
        (std::filesystem::path(::testing::TempDir()) / "shipmap-odbc-test.ini").string();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the driver manager reads it.
    std::ofstream(ini) << "[plant]\nDriver=SQLite3\nDatabase=" << plant->path() << "\n";
    const char* before = std::getenv("ODBCINI");
    // The text is copied because the setenv below may invalidate the pointer from getenv.
    // Afterwards the pointer only tells whether the variable was set.
    const std::string saved = before ? before : "";
    setenv("ODBCINI", ini.c_str(), 1);
    Connection odbc;
    // A server text without an equals sign is taken as the name of a data source. Company 2
    // differs from the default 1, so the query below shows that the choice arrived.
    connect(odbc, "plant", kUserPassword, "2");
    EXPECT_EQ(load(odbc, "SELECT TELVA.PKG_TELVA.GET_EMPRESA AS C FROM DUAL")->value("C").as_int(),
              2);
    if (before)
        setenv("ODBCINI", saved.c_str(), 1);
    else
        unsetenv("ODBCINI");
    std::filesystem::remove(ini);
}

TEST_F(Odbc, ADataSourceIsLookedUpBeforeItsFirstConnection) {
    // A mistyped file behind a data source is named and never created; a trace asked by the
    // data source or the connection string, which would write the passwords, is refused.
    const std::filesystem::path dir = ::testing::TempDir();
    const std::string ini = (dir / "shipmap-odbc-dsn.ini").string();
    const std::string missing = (dir / "shipmap-mistyped-plant.db").string();
    const std::string trace = (dir / "shipmap-odbc-trace.log").string();
    std::filesystem::remove(missing);
    std::filesystem::remove(trace);
    // Both sections name the same driver; the first points to a file that is not there, the second
    // to the real plant with a trace file added.
    std::ofstream(ini) << "[mistyped]\nDriver=SQLite3\nDatabase=" << missing << "\n"
                       << "[traced]\nDriver=SQLite3\nDatabase=" << plant->path()
                       << "\nTracefile=" << trace << "\n";
    const char* before = std::getenv("ODBCINI");
    const std::string saved = before ? before : "";
    setenv("ODBCINI", ini.c_str(), 1);
    // Each refusal is tried twice. The missing file is reached by the bare name and by DSN=, and
    // the trace is asked for by the data source and by the connection string itself.
    const struct {
        std::string server;
        std::string message;
    } cases[] = {
        {"mistyped", "o arquivo da fábrica \"" + missing + "\" não existe"},
        {"DSN=mistyped", "o arquivo da fábrica \"" + missing + "\" não existe"},
        {"traced", "pede o rastreio do driver (Tracefile)"},
        {odbc_server() + ";Tracefile=" + trace, "pede o rastreio do driver (Tracefile)"},
    };
    for (const auto& c : cases) {
        Connection connection;
        try {
            // The password is the right one, so a failed logon cannot be what stops these
            // connections.
            connect(connection, c.server, kUserPassword);
            ADD_FAILURE() << c.server << ": connected";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.server << ": " << e.what();
        }
    }
    // Checked after the loop, so it holds for all four attempts together.
    EXPECT_FALSE(std::filesystem::exists(missing)) << "a mistyped path became a new file";
    EXPECT_FALSE(std::filesystem::exists(trace)) << "the driver traced the logon";
    if (before)
        setenv("ODBCINI", saved.c_str(), 1);
    else
        unsetenv("ODBCINI");
    std::filesystem::remove(ini);
}

TEST_F(Odbc, ALostConnectionReconnectsWithTheAfterConnectStepsAndTheCompany) {
    Connection odbc;
    connect(odbc, odbc_server(), kUserPassword, "3");
    ASSERT_EQ(odbc.connect_count(), 1);
    odbc.inject_connection_loss();
    // The company is state of the session and is gone with the old link. Getting 3 instead of an
    // error or another company shows that the steps after connecting were run again.
    EXPECT_EQ(load(odbc, "SELECT TELVA.PKG_TELVA.GET_EMPRESA AS C FROM DUAL")->value("C").as_int(),
              3);
    EXPECT_EQ(odbc.connect_count(), 2);
    // Lost as a statement starts: run again on a new connection.
    odbc.inject_connection_loss_in("T_TYPES", 0);
    EXPECT_EQ(load(odbc, "SELECT COUNT(*) AS N FROM T_TYPES")->value("N").as_int(), 4);
    EXPECT_EQ(odbc.connect_count(), 3);
    // Lost in mid-result: the error reaches the caller, and the next statement reconnects.
    odbc.inject_connection_loss_in("T_TYPES", 1);
    // A row may already have reached the caller, and running the statement again could repeat it,
    // so the loss is thrown instead of retried.
    EXPECT_THROW(load(odbc, "SELECT K FROM T_TYPES"), ConnectionLost);
    EXPECT_EQ(load(odbc, "SELECT COUNT(*) AS N FROM T_TYPES")->value("N").as_int(), 4);
    // One connection at the start and one more for each of the three losses.
    EXPECT_EQ(odbc.connect_count(), 4);
}

TEST_F(Odbc, RowsArriveInArraysAndRowByRowAlike) {
    // Row arrays (as from Oracle) of sizes around the row count, and rows one by one (the SQLite
    // driver's default); a long column is read row by row whatever is asked.
    Connection embedded;
    connect(embedded, plant->path());
    for (const char* sql : {"SELECT R.ID_REGISTRO_ABATE, R.SEQUENCIA_ABATE, R.DATA_ABATE FROM "
                            "TELVA_PEC.REGISTRO_ABATE R ORDER BY 1",
                            "SELECT K, B FROM T_TYPES ORDER BY K"}) {
        // The embedded result is read once for each statement and serves as the reference for all
        // fetch sizes.
        auto want = load(embedded, sql);
        for (int rows : {0, 1, 2, 5, 300}) {
            Connection odbc;
            // Here 0 turns row arrays off, and the other numbers turn them on with that many rows
            // in each fetch.
            odbc.params().set(kRowArrays, rows ? "on" : "off");
            connect(odbc, odbc_server());
            odbc.set_fetch_rows(std::max(rows, 1));
            auto got = load(odbc, sql);
            SCOPED_TRACE(std::string(sql) + ", " + std::to_string(rows) + " rows per fetch");
            expect_same(*want, *got);
        }
    }
}

// Open descriptors of this process on `file`.
int open_handles(const std::string& file) {
    namespace fs = std::filesystem;
    // The links under /proc/self/fd show resolved paths, so the path of the file is resolved as
    // well before the comparison. A file that does not exist makes this throw.
    const fs::path target = fs::canonical(file);
    int count = 0;
    // Taking errors here keeps a descriptor that goes away during the walk from throwing; its link
    // then reads as an empty path and is not counted.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec))
        if (fs::read_symlink(entry.path(), ec) == target) ++count;
    return count;
}

TEST_F(Odbc, AClosedConnectionLeavesThePlantFileClosed) {
    // The plant's routines keep prepared statements, which must not keep the file open.
    const int before = open_handles(plant->path());
    {
        // The inner block exists to destroy the connection before the descriptors are counted for
        // the last time.
        Connection odbc;
        connect(odbc, odbc_server());
        // Calling one of the plant's routines makes it prepare its statements; without the call
        // there would be nothing to hold the file open.
        EXPECT_EQ(load(odbc, "SELECT TELVA_VEN.NOTAS_PEDIDO(1) AS N FROM DUAL")->record_count(), 1);
        // Proves that the count does see the open file, without which the equality after the block
        // would mean little.
        EXPECT_GT(open_handles(plant->path()), before);
    }
    EXPECT_EQ(open_handles(plant->path()), before);
}

TEST_F(Odbc, TheExtensionsLogonLeavesNoUserBehindWhenRefused) {
    // The extension as a client other than this program uses it (the sqlite3 shell, say).
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(plant->path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // SQLite refuses to load extensions until this is switched on for the handle, so it has to
    // come before the load.
    sqlite3_enable_load_extension(db, 1);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_load_extension(db, SHIPMAP_TEST_PLANT_EXTENSION, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // An SQL function that reports an error fails the whole statement, so a refused logon or role
    // reads as false.
    auto run = [&](const std::string& sql) {
        return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // The role is granted only to a logged-in user, so this statement doubles as a probe for
    // whether there is one.
    const std::string role =
        std::string("SELECT shipmap_set_role('TELVA_USER', '") + kRolePassword + "')";
    for (const char* refused : {"'DEMO', ''", "'NOBODY', 'x'", "'DEMO', 'wrong-password'"}) {
        EXPECT_FALSE(run(std::string("SELECT shipmap_login(") + refused + ")")) << refused;
        // The role password is correct here, so the refusal can only come from there being no
        // user.
        EXPECT_FALSE(run(role)) << "a refused logon left a user: " << refused;
    }
    EXPECT_TRUE(run(std::string("SELECT shipmap_login('DEMO', '") + kUserPassword + "')"));
    // The same statement passes after a valid logon, which shows that the refusals above were not
    // due to its text.
    EXPECT_TRUE(run(role));
    EXPECT_TRUE(run("SELECT COUNT(*) FROM \"TELVA_VEN.PEDIDO\""));
    // Has to come before the close: sqlite3_close reports SQLITE_BUSY while prepared statements
    // are left, so the SQLITE_OK below also shows that the extension has let go of its own.
    EXPECT_TRUE(run("SELECT shipmap_release()"));
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

// Tests functions that work on texts and codes alone, so it needs neither the plant nor a
// connection.
TEST(OdbcNames, ProductsConnectionStringsAndLostLinks) {
    using oracle::dialect_for_dbms;
    using oracle::Product;
    EXPECT_EQ(dialect_for_dbms("Oracle")->product, Product::Oracle);
    EXPECT_EQ(dialect_for_dbms("SQLite")->product, Product::Sqlite);
    // Blanks around the name and its case do not matter, but the name has to be a known one:
    // others, the empty one included, give a null pointer.
    EXPECT_EQ(dialect_for_dbms(" sqlite ")->product, Product::Sqlite);
    EXPECT_EQ(dialect_for_dbms("PostgreSQL")->product, Product::Postgres);
    EXPECT_EQ(dialect_for_dbms("Microsoft SQL Server"), nullptr);
    EXPECT_EQ(dialect_for_dbms(""), nullptr);

    // A user or password given separately replaces the one in the string at its place, and an
    // empty one adds nothing. The value p;w} needs braces because of its semicolon, and its own
    // closing brace is doubled: {p;w}}}. Braces that a value does not need are dropped.
    struct Case {
        std::string server, user, password, expected;
    } cases[] = {
        {"plant", "demo", "pw", "DSN=plant;UID=demo;PWD=pw"},
        {"Driver=SQLite3;Database=/a b/p.db", "", "", "Driver=SQLite3;Database=/a b/p.db"},
        {"Driver=X;UID=old;PWD=old", "new", "p;w}", "Driver=X;UID=new;PWD={p;w}}}"},
        {"Driver={Oracle 19 ODBC driver};Dbq=PLANT", "u", "",
         "Driver=Oracle 19 ODBC driver;Dbq=PLANT;UID=u"},
    };
    for (const Case& c : cases) {
        const Attributes a = connection_attributes(c.server, c.user, c.password);
        EXPECT_EQ(format_connection_string(a), c.expected) << c.server;
        EXPECT_EQ(parse_connection_string(format_connection_string(a)), a) << c.server;
    }
    // The braces keep a;b together as one value. Splitting at each semicolon would leave "b}"
    // behind in the description.
    EXPECT_EQ(describe_server("Driver=X;Database=p.db;UID=u;PWD={a;b};Password=x;LoadExt=e"),
              "Driver=X;Database=p.db;LoadExt=e");
    EXPECT_EQ(describe_server("plant"), "plant");
    // However a string is written, describing it shows no password.
    struct Hidden {
        // The forms are a key without a value, a blank before the opening brace, a doubled closing
        // brace, a password as the only entry and a brace that is not closed. For {ab;cd} the text
        // looked for is "cd", the part a plain split would leave standing.
        const char *server, *secret;
    } hidden[] = {
        {"Driver=X;DBQ=prod;ReadOnly;PWD=tiger1", "tiger1"},
        {"Driver=X;PWD= {ab;cd}", "cd"},
        {"Driver=X;Pwd={a}}b};UID=u", "a}b"},
        {"PWD=lonely;", "lonely"},
        {"Driver=X;PWD={unterminated;UID=x", "unterminated"},
    };
    for (const Hidden& h : hidden) {
        EXPECT_EQ(describe_server(h.server).find(h.secret), std::string::npos) << h.server;
        const Attributes a = parse_connection_string(h.server);
        // Formatting has to write even the irregular strings in a form that reads back as the same
        // attributes.
        EXPECT_EQ(parse_connection_string(format_connection_string(a)), a) << h.server;
    }

    // SQLSTATE class 08 means a lost link for the products tried with it. The native codes 3113
    // and 3135 count for Oracle only, and 57P01 for PostgreSQL only, as the same codes under
    // another product show. Refused logons (1017, 28000, 28P01) are not losses: reconnecting would
    // only send the same credentials again.
    struct Lost {
        const char* sqlstate;
        long native;
        Product product;
        bool lost;
    } lost[] = {
        {"08S01", 0, Product::Sqlite, true},       {"08003", 0, Product::Sqlite, true},
        {"08007", 0, Product::Oracle, true},       {"HY000", 3113, Product::Oracle, true},
        {"HY000", 3135, Product::Oracle, true},    {"HY000", 3113, Product::Sqlite, false},
        {"HY000", 1017, Product::Oracle, false},   {"28000", 0, Product::Oracle, false},
        {"57P01", 0, Product::Postgres, true},     {"57P01", 0, Product::Oracle, false},
        {"HY000", 3113, Product::Postgres, false}, {"28P01", 0, Product::Postgres, false},
    };
    for (const Lost& l : lost)
        EXPECT_EQ(oracle::is_lost_link(oracle::dialect_of(l.product), l.sqlstate, l.native), l.lost)
            << l.sqlstate << " " << l.native;
}

}  // namespace
}  // namespace shipmap::db::odbc
