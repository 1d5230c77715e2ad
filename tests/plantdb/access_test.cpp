// The embedded plant database checks what the plant's server checks: user and password, the
// application role and its password, and it keeps the security tables out of reach.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "core/deployment.h"
#include "core/format_settings.h"
#include "db/memtable.h"
#include "db/query.h"
#include "plantdb/plant_driver.h"
#include "plantdb/sample.h"
#include "plantdb/schema.h"
#include "plantdb/security.h"
#include "session/connection_setup.h"
#include "support/test_plant.h"

namespace shipmap::plantdb {
namespace {

// The two passwords differ from each other and from the words of the error messages, so a test can
// search a message for one of them and be sure what it found.
constexpr const char* kUserPassword = "user-secret-1";
constexpr const char* kRolePassword = "ROLESECRET42";

// A small sample plant whose user DEMO has kUserPassword (and NOROLE too, without the role) and
// whose role has kRolePassword.
class PlantFile : public testing::TestPlant {
  public:
    // The extra user is given in lower case here and logs on as NOROLE below, which works because
    // user names ignore case.
    PlantFile() : TestPlant(kUserPassword, kRolePassword, 2, 6, {"norole"}) {}
};

class PlantAccess : public ::testing::Test {
  protected:
    // Building the plant file is done once for the suite, and its tests share it. They change
    // session state but write no rows, so their order doesn't matter; a test that wrote data would
    // end that.
    static void SetUpTestSuite() { plant = new PlantFile; }
    static void TearDownTestSuite() { delete plant; }
    // The variable belongs to the whole process and one test below overwrites it, so it is set
    // afresh before each test and removed afterwards.
    void SetUp() override { setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1); }
    void TearDown() override { unsetenv("SHIPMAP_ROLE_PASSWORD"); }

    // A connection as the library makes it, not yet opened.
    std::unique_ptr<db::Connection> library_connection(const std::string& user,
                                                       const std::string& password,
                                                       const std::string& company = "1") {
        auto c = std::make_unique<db::Connection>(std::make_shared<PlantDriver>());
        // This is what sets the connection apart from a bare one: opening it then also enables the
        // role and selects the company. The values set below must be in place before open(), which
        // uses them for the logon and that set-up.
        session::configure_main_connection(*c);
        c->params().set(db::kDatabase, plant->path());
        c->params().set(db::kUserName, user);
        c->params().set(db::kPassword, password);
        c->params().set(session::kDefaultCompanySetting, company);
        return c;
    }
    // A connection that only logs in (no role, no session set-up).
    std::unique_ptr<db::Connection> bare_connection(const std::string& user,
                                                    const std::string& password) {
        auto c = std::make_unique<db::Connection>(std::make_shared<PlantDriver>());
        c->params().set(db::kDatabase, plant->path());
        c->params().set(db::kUserName, user);
        c->params().set(db::kPassword, password);
        return c;
    }
    static std::string scalar(db::Connection& c, const std::string& sql) {
        // Gives the first column of the first row as text, which is why counts are compared with
        // strings such as "0". The connection need not be open yet, as running a query opens it.
        db::Query q(c);
        q.set_sql(sql);
        q.open();
        return q.value(0).as_text();
    }
    static PlantFile* plant;
};
// Defined outside the class because a static data member needs one definition, and null until
// SetUpTestSuite runs.
PlantFile* PlantAccess::plant = nullptr;

// Runs the action and requires a db::Error with this code and text. An exception of another type
// is not caught here and fails the test by leaving it.
void expect_error(const std::function<void()>& action, int code, const std::string& must_contain,
                  const std::string& must_not_contain) {
    try {
        action();
        ADD_FAILURE() << "expected an error containing " << must_contain;
    } catch (const db::Error& e) {
        const std::string what = e.what();
        EXPECT_EQ(e.code(), code) << what;
        EXPECT_NE(what.find(must_contain), std::string::npos) << what;
        // An empty text means there is nothing to look for. Without this test the check would
        // always fail, because find("") returns 0 and not npos.
        if (!must_not_contain.empty()) {
            EXPECT_EQ(what.find(must_not_contain), std::string::npos) << what;
        }
    }
}

TEST_F(PlantAccess, LogonNeedsAKnownUserAndItsPassword) {
    struct Case {
        const char* user;
        // A wrong password, an unknown user, an empty password and an empty user must all give the
        // same code and message, so the answer doesn't reveal which half was wrong.
        const char* password;
    } refused[] = {
        {"DEMO", "wrong-password"}, {"NOBODY", kUserPassword}, {"DEMO", ""}, {"", kUserPassword}};
    for (const Case& c : refused) {
        auto conn = bare_connection(c.user, c.password);
        // The message must not repeat the password. For the empty one a control character that the
        // message has no reason to contain is searched for instead.
        expect_error([&] { conn->open(); }, 1017, "nome do usuário/senha inválido",
                     c.password[0] ? c.password : "\x01");
        EXPECT_FALSE(conn->connected());
    }
    auto ok = bare_connection("demo", kUserPassword);  // user names ignore case
    ok->open();
    EXPECT_EQ(scalar(*ok, "SELECT 'X' FROM DUAL"), "X");
}

TEST_F(PlantAccess, PlantTablesAndRoutinesStayClosedUntilTheRoleIsEnabled) {
    // Not opened by hand: the first query logs on. Logon alone succeeds, so the refusals that
    // follow come from the missing role.
    auto conn = bare_connection("DEMO", kUserPassword);
    // A table and a routine are refused with different codes, SQLITE_AUTH here and SQLITE_ERROR
    // below, but both messages name the role that has to be enabled.
    expect_error([&] { scalar(*conn, "SELECT COUNT(*) FROM TELVA_PCP.FAMILIA"); }, SQLITE_AUTH,
                 "TELVA_USER", "");
    expect_error([&] { scalar(*conn, "SELECT TELVA.PKG_TELVA.GET_EMPRESA FROM DUAL"); },
                 SQLITE_ERROR, "TELVA_USER", "");

    // A wrong role password is refused without showing it.
    db::Query q(*conn);
    q.set_sql("SET ROLE TELVA_USER IDENTIFIED BY WRONGROLEPW");
    expect_error([&] { q.execute(); }, 1979, "senha ausente ou inválida para a função",
                 "WRONGROLEPW");
    // Uses the same connection as the refused attempt, which shows that a wrong role password
    // leaves the session usable and the role can still be enabled in it.
    q.set_sql(std::string("SET ROLE TELVA_USER IDENTIFIED BY ") + kRolePassword);
    q.execute();
    EXPECT_NE(scalar(*conn, "SELECT COUNT(*) FROM TELVA_PCP.FAMILIA"), "0");
}

TEST_F(PlantAccess, RoleNotGrantedIsRefused) {
    // This user logs on normally and gives the right role password. The error is therefore 1924
    // for the missing grant, not the 1979 of a wrong password, and it must not show the password
    // either.
    auto conn = bare_connection("NOROLE", kUserPassword);
    db::Query q(*conn);
    q.set_sql(std::string("SET ROLE TELVA_USER IDENTIFIED BY ") + kRolePassword);
    expect_error([&] { q.execute(); }, 1924, "não foi concedida", kRolePassword);
}

TEST_F(PlantAccess, SecurityTablesAreHiddenEvenWithTheRole) {
    auto conn = library_connection("DEMO", kUserPassword);
    conn->open();
    db::Query q(*conn);
    // The double quotes make the whole text one SQLite table name with a dot in it. The query thus
    // goes straight for the stored table, with the role already enabled by open().
    q.set_sql("SELECT PASSWORD_HASH FROM \"SHIPMAP_SECURITY.USERS\"");
    EXPECT_THROW(q.open(), db::Error);
}

TEST_F(PlantAccess, LibrarySessionEnablesTheRoleAndSelectsTheDefaultCompany) {
    // Company "2" differs from the helper's default of "1", so the answer must come from the
    // setting. The query spells the routine Get_Empresa, as routine names ignore case.
    auto conn = library_connection("DEMO", kUserPassword, "2");
    conn->open();
    EXPECT_EQ(scalar(*conn, "SELECT TELVA.PKG_TELVA.Get_Empresa FROM DUAL"), "2");

    // A wrong deployment setting for the role password leaves the connection closed.
    setenv("SHIPMAP_ROLE_PASSWORD", "NOT-THE-ROLE-PASSWORD", 1);
    auto refused = library_connection("DEMO", kUserPassword);
    // The user's own logon is correct here; it is the role step within open() that fails. The
    // whole open must then count as failed, leaving no half-prepared session behind.
    expect_error([&] { refused->open(); }, 1979, "TELVA_USER", "NOT-THE-ROLE-PASSWORD");
    EXPECT_FALSE(refused->connected());
}

TEST_F(PlantAccess, ReconnectionPreparesTheNewSessionAgain) {
    auto conn = library_connection("DEMO", kUserPassword, "1");
    conn->open();
    db::Query set(*conn);
    set.set_sql("BEGIN TELVA.PKG_TELVA.SET_EMPRESA(:empresa); END;");
    // Company 3 is neither the default nor the value expected after the reconnection, so a
    // leftover from the old session would show.
    set.param("empresa").set_float(3);
    set.execute();
    EXPECT_EQ(scalar(*conn, "SELECT TELVA.PKG_TELVA.GET_EMPRESA FROM DUAL"), "3");

    // Breaks the session without closing the connection. The next query notices, reconnects and
    // runs the set-up again before it answers, with no error reaching the caller.
    conn->inject_connection_loss();
    // The new session has the role again and the default company, not the one set by hand.
    EXPECT_EQ(scalar(*conn, "SELECT TELVA.PKG_TELVA.GET_EMPRESA FROM DUAL"), "1");
    // One connect for open() and one after the loss. The query that follows needs the role, so it
    // confirms that the set-up was repeated in full.
    EXPECT_EQ(conn->connect_count(), 2);
    EXPECT_NE(scalar(*conn, "SELECT COUNT(*) FROM TELVA_PEC.REGISTRO_ABATE"), "0");
}

// Counts straight from the file, bypassing the plant driver.
std::int64_t raw_count(const std::string& file, const std::string& sql) {
    // Opens the file read-only through SQLite itself, so neither logon nor role applies and the
    // result can serve as an independent reference for what the driver answers.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // Stays -1 if the statement can't be prepared or gives no row. A MIN over no rows is NULL,
    // which SQLite reads as 0. Callers that assert a value above zero catch both.
    std::int64_t n = -1;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
    // The statement is finalized before the close, because sqlite3_close refuses to close a
    // connection with statements still open. Finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return n;
}

TEST_F(PlantAccess, StoredRoutinesAnswerFromThePlantTables) {
    auto conn = library_connection("DEMO", kUserPassword);
    // Companies the user may see, and one it may not.
    const auto visible = raw_count(
        plant->path(),
        "SELECT MIN(CODIGO_EMPRESA) FROM \"TELVA.USUARIO_EMPRESA\" WHERE USUARIO = 'DEMO'");
    const auto hidden = raw_count(
        plant->path(),
        "SELECT MIN(CODIGO_EMPRESA) FROM \"TELVA_FIS.EMPRESA\" WHERE CODIGO_EMPRESA NOT IN"
        " (SELECT CODIGO_EMPRESA FROM \"TELVA.USUARIO_EMPRESA\" WHERE USUARIO = 'DEMO')");
    // Both kinds of company must exist in the sample data, or the permission checks below would
    // prove nothing.
    ASSERT_GT(visible, 0);
    ASSERT_GT(hidden, 0);
    EXPECT_EQ(
        scalar(*conn, "SELECT TELVA.PERMISSAO_EMPRESA(" + std::to_string(visible) + ") FROM DUAL"),
        "1");
    EXPECT_EQ(
        scalar(*conn, "SELECT TELVA.PERMISSAO_EMPRESA(" + std::to_string(hidden) + ") FROM DUAL"),
        "0");

    // An order with several outgoing invoices lists exactly those, ascending; incoming ones don't
    // count.
    const auto order = raw_count(
        plant->path(),
        "SELECT SEQUENCIAL_PEDIDO FROM \"TELVA_FIS.NOTA_FISCAL\" WHERE TIPO_NOTA = 'S'"
        " GROUP BY SEQUENCIAL_PEDIDO HAVING COUNT(*) > 1 ORDER BY SEQUENCIAL_PEDIDO LIMIT 1");
    ASSERT_GT(order, 0);
    const std::string numbers =
        scalar(*conn, "SELECT TELVA_VEN.NOTAS_PEDIDO(" + std::to_string(order) + ") FROM DUAL");
    const auto first = raw_count(plant->path(),
                                 "SELECT MIN(NUMERO_NOTA) FROM \"TELVA_FIS.NOTA_FISCAL\" WHERE "
                                 "TIPO_NOTA = 'S' AND SEQUENCIAL_PEDIDO = " +
                                     std::to_string(order));
    const auto outgoing = raw_count(plant->path(),
                                    "SELECT COUNT(*) FROM \"TELVA_FIS.NOTA_FISCAL\" WHERE "
                                    "TIPO_NOTA = 'S' AND SEQUENCIAL_PEDIDO = " +
                                        std::to_string(order));
    // The list must begin with the lowest number followed by ", ", and n invoices need n - 1
    // commas. Invoices 101, 102 and 103 would read "101, 102, 103": three numbers, two commas.
    EXPECT_EQ(numbers.rfind(std::to_string(first) + ", ", 0), 0u) << numbers;
    EXPECT_EQ(static_cast<std::int64_t>(std::count(numbers.begin(), numbers.end(), ',')),
              outgoing - 1)
        << numbers;
    // An order without invoices gives NULL rather than an empty text, which NVL turns into 'none'.
    EXPECT_EQ(scalar(*conn, "SELECT NVL(TELVA_VEN.NOTAS_PEDIDO(-1), 'none') FROM DUAL"), "none");

    // Traced carcasses of the line's lots on a day; an empty day counts nothing.
    const std::string day(kSampleLastSlaughterDay);
    // The same count made directly on the tables. The day is compared with the first ten
    // characters of the stored date, so a time of day after them makes no difference.
    const auto traced = raw_count(
        plant->path(),
        "SELECT COUNT(*) FROM \"TELVA_PEC.REGISTRO_ABATE\" R JOIN \"TELVA_PEC.LOTE_ABATE\" L ON "
        "L.ID_LOTE_ABATE = R.ID_LOTE_ABATE"
        " WHERE L.ID_LINHA_PRODUCAO = 1 AND R.RASTREADO = 'S' AND substr(R.DATA_ABATE, 1, 10) = '" +
            day + "'");
    ASSERT_GT(traced, 0);
    db::Query q(*conn);
    q.set_sql(
        "SELECT TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO(:LINHA, :DIA) T FROM DUAL");
    q.param("LINHA").set_float(1);
    // The parser returns an optional, which is dereferenced unchecked because the sample day is a
    // constant in ISO form.
    q.param("DIA").set_datetime(*core::parse_iso_datetime(day));
    q.open();
    EXPECT_EQ(q.value("T").as_int(), traced);
    // Changes one parameter and opens the same query again; LINHA keeps its value. A null day must
    // count as 0, not come back as null.
    q.param("DIA").set_null(db::FieldType::Text);
    q.open();
    EXPECT_EQ(q.value("T").as_int(), 0);
}

TEST(DefaultCompany, ReadsTheSettingAsANumberWithTheDecimalSeparatorOrZero) {
    // Blanks around the number are dropped, but the rest must be a number as a whole: "12abc"
    // gives 0, not 12. The separator decides too, so "2,5" is 2.5 with a comma set and 0 with a
    // point.
    struct Case {
        char separator;
        const char* text;
        double company;
    } cases[] = {{'.', "12", 12},   {'.', " 7 ", 7}, {'.', "2.5", 2.5}, {'.', "2,5", 0},
                 {',', "2,5", 2.5}, {',', "2.5", 0}, {'.', "", 0},      {'.', "abc", 0},
                 {'.', "12abc", 0}, {'.', "-3", -3}};
    // The format settings are shared by the whole process, so the separator is put back after the
    // loop for the tests that run later.
    const char saved = core::format_settings().decimal_separator;
    for (const Case& c : cases) {
        core::format_settings().decimal_separator = c.separator;
        db::Settings s;
        s.set(session::kDefaultCompanySetting, c.text);
        EXPECT_DOUBLE_EQ(session::default_company(s), c.company)
            << c.text << " with '" << c.separator << "'";
    }
    core::format_settings().decimal_separator = saved;
    // A setting that was never made counts as 0, like an empty one.
    EXPECT_DOUBLE_EQ(session::default_company(db::Settings{}), 0);
}

TEST(PasswordHash, IsSaltedAndVerifies) {
    // The same password is hashed twice without a salt of its own, so the results can differ
    // through the random salt alone.
    const std::string a = hash_password("segredo", {}, 1);
    const std::string b = hash_password("segredo", {}, 1);
    EXPECT_NE(a, b);  // random salt
    EXPECT_EQ(a.rfind("$y$", 0), 0u);
    EXPECT_EQ(a.find("segredo"), std::string::npos);
    EXPECT_TRUE(verify_password("segredo", a));
    // Passwords are case-sensitive, unlike user names. The stored values below that are no hash at
    // all are simply not matched, so a plain text never verifies against itself.
    EXPECT_FALSE(verify_password("Segredo", a));
    EXPECT_FALSE(verify_password("segredo", "plain-text"));
    EXPECT_FALSE(verify_password("segredo", ""));
    // A given salt makes the hash reproducible.
    EXPECT_EQ(hash_password("x", std::string(16, 's'), 1),
              hash_password("x", std::string(16, 's'), 1));
}

TEST(RolePasswordSetting, EnvironmentThenConfigFileThenDemoValue) {
    testing::TempDb placeholder;  // a unique path for the config file
    // The placeholder supplies a unique name, and the suffix makes it a different file. The test
    // creates that file itself and removes it at the end.
    const std::string config = placeholder.path() + ".conf";
    {
        std::FILE* f = std::fopen(config.c_str(), "w");
        // The comment line and the blanks around the equals sign are part of the test: the first
        // must be skipped and the others trimmed to get exactly FROMFILE.
        std::fputs("# deployment\nrole_password = FROMFILE\n", f);
        std::fclose(f);
        // A file holding the password is the owner's and the group's alone.
        ::chmod(config.c_str(), 0640);
    }
    // The variable takes precedence over the file, so it has to be gone before the file's value
    // can be seen. It is set again a few lines down, with the file still present, to show which
    // one wins.
    unsetenv("SHIPMAP_ROLE_PASSWORD");
    setenv("SHIPMAP_CONFIG", config.c_str(), 1);
    EXPECT_EQ(core::role_password_setting(), "FROMFILE");
    setenv("SHIPMAP_ROLE_PASSWORD", "FROMENV", 1);
    EXPECT_EQ(core::role_password_setting(), "FROMENV");
    unsetenv("SHIPMAP_ROLE_PASSWORD");
    // A file that SHIPMAP_CONFIG names must be there: the error names it and why.
    setenv("SHIPMAP_CONFIG", (config + ".missing").c_str(), 1);
    try {
        core::role_password_setting();
        ADD_FAILURE() << "a missing configuration file was taken for none";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(config + ".missing"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
    }
    // Without SHIPMAP_CONFIG nor the variable: the default file or, without it, the demo value,
    // which a production server never gets.
    unsetenv("SHIPMAP_CONFIG");
    // A machine that has the default file would answer with that file's content, so these checks
    // run just where it doesn't exist.
    if (!std::ifstream("/etc/shipmap/shipmap.conf")) {
        EXPECT_EQ(core::role_password_setting(), core::kDemoRolePassword);
        try {
            core::role_password_setting(core::RoleServer::Production);
            ADD_FAILURE() << "a production server got the demo role password";
        } catch (const std::runtime_error& e) {
            // The error for a production server must name the variable, the file, its key and the
            // role, so that whoever reads it knows what to set and where.
            for (const char* named : {"SHIPMAP_ROLE_PASSWORD",
                                      "role_password=", "/etc/shipmap/shipmap.conf", "TELVA_USER"})
                EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
        }
    }
    // With the variable set, a production server gets its value like any other; it is just the
    // fallback to the demo value that is denied.
    setenv("SHIPMAP_ROLE_PASSWORD", "FROMENV", 1);
    EXPECT_EQ(core::role_password_setting(core::RoleServer::Production), "FROMENV");
    unsetenv("SHIPMAP_ROLE_PASSWORD");
    std::remove(config.c_str());
}

// A server that calls itself Oracle and keeps the statements it is given.
class OracleLikeSession : public db::Session {
  public:
    // Keeps a reference to the driver's log, so the driver has to outlive the session.
    explicit OracleLikeSession(std::vector<std::string>& log) : log_(log) {}
    std::unique_ptr<db::Cursor> open(std::string_view,
                                     const std::vector<db::BoundParam>&) override {
        // Queries for rows fail here, so a session set-up that tried to read anything would not
        // get through open().
        throw db::Error(0, "no rows here");
    }
    void execute(std::string_view sql, const std::vector<db::BoundParam>&) override {
        // The text is copied because a string_view doesn't own it. Bound values are not recorded,
        // so the log shows the placeholder :empresa and not the company.
        log_.emplace_back(sql);
    }
    void simulate_loss() override {}
    void simulate_loss_in(std::string, long) override {}
    std::string product() const override { return "Oracle"; }

  private:
    std::vector<std::string>& log_;
};

class OracleLikeDriver : public db::Driver {
  public:
    std::string id() const override { return "OracleLike"; }
    std::unique_ptr<db::Session> connect(const db::Settings&) override {
        return std::make_unique<OracleLikeSession>(log);
    }
    // Held by the driver rather than the session, so the statements can still be read whatever
    // becomes of the session.
    std::vector<std::string> log;
};

TEST(AfterConnect, AnOracleServerNeedsThePlantsOwnRolePassword) {
    // Both sources are removed so that the default file is the last place a password could come
    // from, and the next check is limited to machines without that file.
    unsetenv("SHIPMAP_ROLE_PASSWORD");
    unsetenv("SHIPMAP_CONFIG");
    auto driver = std::make_shared<OracleLikeDriver>();
    db::Connection connection(driver);
    session::configure_main_connection(connection);
    if (!std::ifstream("/etc/shipmap/shipmap.conf")) {
        EXPECT_THROW(connection.open(), db::Error);
        EXPECT_FALSE(connection.connected());
        EXPECT_TRUE(driver->log.empty()) << "no statement before the role password is known";
    }
    // The same connection is tried again after its failed open, now with a password to be found.
    setenv("SHIPMAP_ROLE_PASSWORD", "PLANTROLEPW", 1);
    connection.params().set(session::kDefaultCompanySetting, "2");
    connection.open();
    // The order is fixed: the role comes first because the plant's routines are closed without it,
    // then the NLS parameters, then the company. The role password is sent in double quotes.
    // Comparing the whole log also shows that the failed attempt left no statement in it.
    EXPECT_EQ(driver->log,
              (std::vector<std::string>{"SET ROLE TELVA_USER IDENTIFIED BY \"PLANTROLEPW\"",
                                        "BEGIN TELVA.SET_NLS_PARAMETERS; END;",
                                        "BEGIN TELVA.PKG_TELVA.SET_EMPRESA(:empresa); END;"}));
    unsetenv("SHIPMAP_ROLE_PASSWORD");
}

}  // namespace
}  // namespace shipmap::plantdb
