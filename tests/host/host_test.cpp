// The library's load, entry points and release, driven in-process, and the settings text.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/format_settings.h"
#include "db/query.h"
#include "host/globals.h"
#include "host/library_state.h"
#include "host/settings_text.h"
#include "json_mapping/UMapeamentoDadosParaJSON.h"
#include "session/U_Global_Library.h"
#include "support/notifications.h"
#include "support/report_in_library.h"
#include "support/test_plant.h"
#include "ui/application.h"

namespace shipmap::host {
namespace {

// Each text is split at line ends and each line at its first '=', and nothing is trimmed. So
// "PASSWORD= p=w " gives the value " p=w ", while "SERVER NAME = plant.db" has a name ending in a
// blank, matches no setting and leaves the server name empty.
TEST(SettingsText, SplitsLinesAndMatchesNamesAsTheHostWritesThem) {
    struct Case {
        const char* name;
        const char* text;
        HostSettings expected;
    } cases[] = {
        {"CR LF",
         "SERVER NAME=plant.db\r\nUSER NAME=demo\r\nPASSWORD=pw\r\nDEFAULT COMPANY=12",
         {"plant.db", "demo", "pw", "12"}},
        {"LF", "SERVER NAME=a\nUSER NAME=b\nPASSWORD=c\n", {"a", "b", "c", ""}},
        {"CR", "SERVER NAME=a\rUSER NAME=b\rPASSWORD=c", {"a", "b", "c", ""}},
        {"lower-case names",
         "server name=a\nuser name=b\npassword=c\ndefault company=3",
         {"a", "b", "c", "3"}},
        {"value after the first '=' untrimmed",
         "PASSWORD= p=w \nSERVER NAME=x",
         {"x", "", " p=w ", ""}},
        {"blanks around '=' are part of the name",
         "SERVER NAME = plant.db\nUSER NAME=u",
         {"", "u", "", ""}},
        {"other lines ignored", "FOO=1\n\nno equals\nDEFAULT COMPANY=", {"", "", "", ""}},
        {"empty text", "", {"", "", "", ""}},
    };
    // A name given twice is refused, whichever spelling and line end: a value holding a line break
    // must not set another setting.
    for (const char* twice :
         {"USER NAME=first\nUSER NAME=second", "USER NAME=DEMO\r\nPASSWORD=injected\r\nPASSWORD=pw",
          "password=a\rPASSWORD=b", "DEFAULT COMPANY=1\nDEFAULT COMPANY=2"}) {
        // ADD_FAILURE records a failure without throwing, so the handler below runs only for the
        // parser's own std::invalid_argument. An exception of another type leaves the test body
        // and fails it.
        try {
            parse_settings_text(twice);
            ADD_FAILURE() << "accepted: " << twice;
        } catch (const std::invalid_argument& e) {
            // Only the second text holds "injected", as the value of its first PASSWORD line. For
            // that text this checks that the refusal quotes no value.
            EXPECT_EQ(std::string(e.what()).find("injected"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("mais de uma vez"), std::string::npos) << e.what();
        }
    }
    for (const Case& c : cases) {
        const HostSettings s = parse_settings_text(c.text);
        EXPECT_EQ(s.server_name, c.expected.server_name) << c.name;
        EXPECT_EQ(s.user_name, c.expected.user_name) << c.name;
        EXPECT_EQ(s.password, c.expected.password) << c.name;
        EXPECT_EQ(s.default_company, c.expected.default_company) << c.name;
    }
}

constexpr const char* kUserPassword = "host-user-pw-1";
// The plant is built with this password and SetUp puts the same one in the environment. The two
// must agree, or the after-connect steps are refused the role and DBSyncXE throws.
constexpr const char* kRolePassword = "HOSTROLEPW7";

// One plant serves the whole suite, while each test gets its own load and unload of the library.
// The tests start loaded but not connected, so a test that needs the session calls DBSyncXE first.
// TearDown unloads even after a test that called LibExit, so library_unload must accept a library
// already released.
class Library : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plant = new testing::TestPlant(kUserPassword, kRolePassword, 1, 4);
    }
    static void TearDownTestSuite() { delete plant; }
    void SetUp() override {
        setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1);
        library_load();
    }
    void TearDown() override {
        library_unload();
        unsetenv("SHIPMAP_ROLE_PASSWORD");
    }
    // Static, so that lambdas without a capture can call it. The company line comes last and
    // brings no line end; left empty, the text simply ends after the password's CR LF and names no
    // default company.
    static std::string settings(const std::string& password, const std::string& company_line = "") {
        return "SERVER NAME=" + plant->path() + "\r\nUSER NAME=DEMO\r\nPASSWORD=" + password +
               "\r\n" + company_line;
    }
    // Asks the database session itself which company is selected, not the stored settings. After
    // an injected loss this query is also the first use of the connection, so its answer shows
    // what the session holds once it has been reconnected.
    static std::string company() {
        db::Query q(host::Global_Library->DBXConnection);
        q.set_sql("SELECT TELVA.PKG_TELVA.GET_EMPRESA FROM DUAL");
        q.open();
        return q.value(0).as_text();
    }
    static testing::TestPlant* plant;
};
testing::TestPlant* Library::plant = nullptr;

TEST_F(Library, LoadBuildsTheGlobalsWithTheConnectionClosed) {
    ASSERT_NE(host::Global_Library, nullptr);
    EXPECT_FALSE(host::Global_Library->DBXConnection.connected());
    EXPECT_FALSE(host::Global_Library->SQLconectionThreads.connected());
    EXPECT_EQ(host::Global_Library->DBXConnection.fetch_rows(), 300);
    EXPECT_TRUE(host::Global_Library->DBXConnection.auto_reconnect());
    EXPECT_EQ(host::Global_Library->DBXConnection.driver_id(), "Ora");
    ASSERT_NE(json_mapping::MapeamentoLoteAbate, nullptr);  // the module initialisation ran first
    // The session's format settings: Brazilian figures unless the configuration says otherwise.
    EXPECT_EQ(core::float_to_text(2.5), "2,5");
    EXPECT_EQ(core::format_settings().short_date_format, "dd/mm/yyyy");
    // The library made the Qt application: Qt's own texts (a text box's menu) are Portuguese.
    EXPECT_EQ(QCoreApplication::translate("QLineEdit", "&Undo"), QString::fromUtf8("&Desfazer"));
}

TEST_F(Library, ConnectSelectsTheDefaultCompanyAndSetEmpresaChangesIt) {
    DBSyncXE(settings(kUserPassword, "DEFAULT COMPANY=2").c_str());
    EXPECT_TRUE(host::Global_Library->DBXConnection.connected());
    EXPECT_EQ(company(), "2");
    SetEmpresa(3);
    EXPECT_EQ(company(), "3");
    // SetEmpresa changes the session's company but not the stored connection setting, so the two
    // may differ: here the session says 3 and the setting still says 2.
    EXPECT_EQ(host::Global_Library->DBXConnection.params().get("DEFAULT COMPANY"),
              "2");  // unchanged
}

// The last company chosen must be selected again after a loss, and the default counts only while
// SetEmpresa has not been called. Zero is a real choice: with default 2 and calls 3 then 0 the
// answer is "0", not "2". A default that is no number, such as "x", selects 0.
TEST_F(Library, TheHostsCompanySurvivesEveryReconnection) {
    struct Case {
        const char* default_company_line;
        std::vector<double> set_empresa;
        const char* expected;
    } cases[] = {
        {"DEFAULT COMPANY=1", {}, "1"},
        {"DEFAULT COMPANY=1", {2}, "2"},
        {"DEFAULT COMPANY=1", {2, 1}, "1"},
        {"DEFAULT COMPANY=2", {3, 0}, "0"},
        {"", {3}, "3"},
        {"DEFAULT COMPANY=x", {}, "0"},
    };
    // The cases share one loaded library, so each DBSyncXE must drop the company left by the case
    // before. The last case shows it: the one before ends on 3, yet 0 is expected.
    for (const Case& c : cases) {
        DBSyncXE(settings(kUserPassword, c.default_company_line).c_str());
        // The loop variable hides the fixture's company() only inside this statement; the call
        // further down is the query again.
        for (double company : c.set_empresa) SetEmpresa(company);
        db::Connection& connection = host::Global_Library->DBXConnection;
        // The second loss checks that a reconnection keeps the chosen company for the next one,
        // not just for itself.
        for (int loss = 0; loss < 2; ++loss) {
            // Read before the loss, so that exactly one reconnection must fall between here and
            // the end of the company() query. Without this count, a loss that did nothing would
            // pass unnoticed.
            const int before = connection.connect_count();
            connection.inject_connection_loss();
            EXPECT_EQ(company(), c.expected) << c.default_company_line << ", loss " << loss;
            EXPECT_EQ(connection.connect_count(), before + 1)
                << "the loss must cause a reconnection";
        }
    }
    // New connection settings start again from their own default company.
    DBSyncXE(settings(kUserPassword, "DEFAULT COMPANY=2").c_str());
    // The 3 chosen here must not outlive the next DBSyncXE: if it were still remembered, the
    // reconnection below would answer "3" instead of "1".
    SetEmpresa(3);
    DBSyncXE(settings(kUserPassword, "DEFAULT COMPANY=1").c_str());
    host::Global_Library->DBXConnection.inject_connection_loss();
    EXPECT_EQ(company(), "1");
}

TEST_F(Library, TheNotificationsLogNamesEachConnectionAndNeverThePassword) {
    // Entries left by earlier tests could satisfy the searches below, so the log is emptied first.
    testing::forget_notifications();
    DBSyncXE(settings(kUserPassword, "DEFAULT COMPANY=2").c_str());
    // This text has no company line, so the "empresa 2" searched for below belongs to the first,
    // accepted connection.
    EXPECT_ANY_THROW(DBSyncXE(settings("not-the-password-9").c_str()));
    const std::string log = testing::todays_notifications();
    const std::string who = "servidor " + plant->path() + ", usu";
    EXPECT_NE(log.find(who), std::string::npos) << log;
    EXPECT_NE(log.find("DEMO, banco de dados SQLite, empresa 2"), std::string::npos) << log;
    EXPECT_NE(log.find("recusada: " + who), std::string::npos) << log;
    EXPECT_NE(log.find("ORA-01017"), std::string::npos) << log;
    // The role password is in neither settings text; it comes from the environment, and must stay
    // out of the log as well.
    for (const char* secret : {kUserPassword, "not-the-password-9", kRolePassword})
        EXPECT_EQ(log.find(secret), std::string::npos) << log;
    testing::forget_notifications();
}

// Uses no fixture, because it needs only the Qt application and not a loaded library. The check
// for an existing application must come before ensure_gui, since afterwards there is always one.
TEST(LibraryApplication, QtsOwnDialogsSpeakPortuguese) {
    if (QCoreApplication::instance()) GTEST_SKIP() << "a host's own application brings its own";
    ui::Application::ensure_gui();
    struct Case {
        const char *context, *text, *portuguese;
    } cases[] = {
        {"QFileDialog", "Look in:", "Procurar em:"},
        {"QPlatformTheme", "Cancel", "Cancelar"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.text).toStdString(), c.portuguese)
            << c.context << " " << c.text;
    ui::Application::destroy();
}

// The setting must be absent, not stored as an empty value, and the session must still get a
// definite company.
TEST_F(Library, MissingDefaultCompanySelectsCompanyZero) {
    DBSyncXE(settings(kUserPassword).c_str());
    EXPECT_FALSE(host::Global_Library->DBXConnection.params().contains("DEFAULT COMPANY"));
    EXPECT_EQ(company(), "0");
}

// Covers a refused login, a server path with no plant file, and a login that succeeds but whose
// role is refused. Each must throw, keep the password out of its message and leave the connection
// closed.
TEST_F(Library, FailedConnectsLeaveTheConnectionClosedAndNameNoPassword) {
    struct Case {
        const char* name;
        std::string text;
        std::string must_contain;
    } cases[] = {
        {"wrong password", settings("not-the-password"), "nome do usuário/senha inválido"},
        {"no such server",
         "SERVER NAME=/nonexistent/plant.db\nUSER NAME=DEMO\nPASSWORD=not-the-password",
         "não é um arquivo de banco de dados da fábrica"},
    };
    for (const Case& c : cases) {
        try {
            DBSyncXE(c.text.c_str());
            ADD_FAILURE() << c.name << ": expected an error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.must_contain), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("not-the-password"), std::string::npos)
                << e.what();
        }
        EXPECT_FALSE(host::Global_Library->DBXConnection.connected()) << c.name;
    }
    // A wrong role password stops the after-connect steps at the first one.
    setenv("SHIPMAP_ROLE_PASSWORD", "WRONGROLEPW", 1);
    try {
        // The user password is right here, so the login passes and the failure comes from the
        // role. The variable changed after the load and still counts, so the role password is read
        // no earlier than the connect. TearDown unsets it.
        DBSyncXE(settings(kUserPassword, "DEFAULT COMPANY=2").c_str());
        ADD_FAILURE() << "expected the role to be refused";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("TELVA_USER"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("WRONGROLEPW"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(host::Global_Library->DBXConnection.connected());
}

TEST_F(Library, SecondConnectionCopiesTheMainSettings) {
    DBSyncXE(settings(kUserPassword, "DEFAULT COMPANY=2").c_str());
    db::Connection& second = host::Global_Library->SQLconectionThreads;
    second.open();
    // The host's names are stored under the connection's own: SERVER NAME is read back as
    // "Database" and USER NAME as "User_Name", while DEFAULT COMPANY keeps its name.
    EXPECT_EQ(second.params().get("Database"), plant->path());
    EXPECT_EQ(second.params().get("User_Name"), "DEMO");
    EXPECT_EQ(second.params().get("DEFAULT COMPANY"), "2");
    EXPECT_EQ(second.params().get("EnableBCD"), "False");
    EXPECT_EQ(second.driver_id(), host::Global_Library->DBXConnection.driver_id());
}

TEST_F(Library, CallsBeforeTheConnectionSayTheHostMustConnectFirst) {
    try {
        SetEmpresa(1);
        ADD_FAILURE() << "SetEmpresa without a connection succeeded";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("DBSyncXE"), std::string::npos) << e.what();
    }
}

TEST_F(Library, LibExitReleasesTheGlobalsAndLaterCallsFailCleanly) {
    DBSyncXE(settings(kUserPassword).c_str());
    LibExit();
    EXPECT_EQ(host::Global_Library, nullptr);
    EXPECT_THROW(SetEmpresa(1), std::exception);
}

// A load that fails (here the configuration's number format) leaves no half-made library: the
// entry points refuse, naming the load's cause, and never reach a session that is not there.
TEST_F(Library, AFailedLoadLeavesNothingAndTheEntryPointsSayWhy) {
    // SetUp has already loaded the library, so it must be released before a load can be tried with
    // the bad configuration.
    library_unload();
    const std::string config = plant->path() + ".conf";
    std::ofstream(config) << "number_format = 1 234,5\n";
    setenv("SHIPMAP_CONFIG", config.c_str(), 1);
    EXPECT_THROW(library_load(), std::runtime_error);
    // TearDown does not clear this variable; left set, it would make the load at the end of this
    // test fail too.
    unsetenv("SHIPMAP_CONFIG");
    EXPECT_EQ(host::Global_Library, nullptr);
    EXPECT_EQ(host::F_PesquisaGlobal7, nullptr);
    // Returns the message an entry point throws. One that throws nothing yields "no error", which
    // holds neither expected phrase and so fails the checks below.
    const auto refusal = [](auto&& entry) {
        try {
            entry();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    for (const std::string& text :
         {refusal([] { DBSyncXE(settings(kUserPassword).c_str()); }),
          refusal([] { SetEmpresa(1); }), refusal([] { Ex_F_RMapeamentoExpedicaoRazodi(true); })}) {
        EXPECT_NE(text.find("a carga falhou"), std::string::npos) << text;
        EXPECT_NE(text.find("number_format"), std::string::npos) << text;
    }
    std::filesystem::remove(config);
    library_unload();
    library_load();  // for TearDown
}

// Whole lives of the library in one process, a report written in each: every one succeeds, and
// the leak check of the sanitizer build finds nothing left over when the process ends (the soak
// benchmark makes 500 of them and prints how memory grows).
TEST(Soak, WholeLivesOfTheLibraryEachWriteTheirReport) {
    testing::TestPlant plant(kUserPassword, kRolePassword, 3, 20);
    setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1);
    const QString pdf = QString::fromStdString(plant.path() + ".pdf");
    for (int run = 1; run <= 8; ++run) {
        // Removed before each run, so that the file found afterwards was written by this run and
        // not by the one before.
        QFile::remove(pdf);
        EXPECT_GT(testing::report_in_library(plant.path(), kUserPassword, pdf), 0) << "run " << run;
        EXPECT_TRUE(QFile::exists(pdf)) << "run " << run;
        // The helper must come back with the library released; otherwise the next run would not
        // start a new life.
        EXPECT_EQ(host::Global_Library, nullptr) << "run " << run;
    }
    QFile::remove(pdf);
    unsetenv("SHIPMAP_ROLE_PASSWORD");
}

}  // namespace
}  // namespace shipmap::host
