// Opening the shipping map: the clock check of the modal launch and the modeless launch.

#include "reports/shipping_quarters/launch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "host/globals.h"
#include "host/library_state.h"
#include "plantdb/plant_driver.h"
#include "reports/shipping_quarters/U_RMapeamentoExpedicaoRazodi.h"
#include "support/modal_driver.h"
#include "support/test_plant.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace shipmap::reports::shipping_quarters {
namespace {

// Checks when the shipping map opens, using a server clock fixed at 10:00 and a workstation clock
// that each test sets. Every test starts by loading the library and connecting it to a plant
// database shared by the suite, and ends by unloading it. A modal launch is compared with the
// server time and may be refused with one warning; a modeless launch reads that time but opens
// whatever the difference. The last tests cover what happens to an open screen when the library is
// released, and a server clock that throws.
constexpr const char* kUserPassword = "launch-user-pw-2";
constexpr const char* kRolePassword = "LAUNCHROLEPW2";
const QString kClockWarning =
    QString::fromUtf8("Data/hora do servidor é muito diferente do computador local.");

// The date is the day the fake server clock answers with, so a case differs from the server only
// by its hours and minutes.
core::DateTime at(int hour, int minute) {
    return core::make_datetime({2026, 12, 1, hour, minute, 0});
}

class Launch : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // One plant serves all the tests of the suite; the session on it is opened and closed
        // again around each test.
        plant = new shipmap::testing::TestPlant(kUserPassword, kRolePassword, 1, 4);
    }
    static void TearDownTestSuite() { delete plant; }
    void SetUp() override {
        setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1);
        server_reads = 0;
        // Installed before the library loads and connects, so any read made while connecting is
        // counted too. The lambda holds this fixture's address, so TearDown must replace it before
        // the fixture goes.
        plantdb::set_server_clock([this] {
            ++server_reads;
            if (server_fails)
                throw std::runtime_error("ORA-03113: end-of-file on communication channel");
            return std::string("2026-12-01 10:00:00");
        });
        host::library_load();
        const std::string settings =
            "SERVER NAME=" + plant->path() + "\nUSER NAME=DEMO\nPASSWORD=" + kUserPassword;
        host::DBSyncXE(settings.c_str());
        ui::set_message_service(&recorder);
    }
    void TearDown() override {
        // The recorder is a member of the fixture, so the message service must stop pointing at it
        // before the test object is destroyed.
        ui::set_message_service(nullptr);
        host::library_unload();
        plantdb::set_server_clock({});
        unsetenv("SHIPMAP_ROLE_PASSWORD");
    }
    // Launches modally with the workstation at `local`; true when the screen was shown (it is
    // closed as soon as it shows).
    bool modal_launch_shows(core::DateTime local) {
        // The time is captured by value because this clock stays installed after the function has
        // returned.
        host::context()->clocks.workstation = [local] { return local; };
        bool shown = false;
        // The clock check may refuse the screen: then no modal window comes up at all.
        shipmap::testing::ModalDriver driver(
            [&](QWidget* window) {
                auto* screen = dynamic_cast<TF_RMapeamentoExpedicaoRazodi*>(window);
                ASSERT_NE(screen, nullptr) << window->objectName().toStdString();
                shown = true;
                screen->close();
            },
            shipmap::testing::ModalDriver::Expect::MaybeWindow);
        Ex_F_RMapeamentoExpedicaoRazodi(*host::workspace(), true);
        return shown;
    }
    // Counts every direct child of the application's owner, whatever its type, so the number means
    // something only as a difference between two moments.
    int screens() const {
        return static_cast<int>(ui::Application::owner()
                                    ->findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly)
                                    .size());
    }

    static shipmap::testing::TestPlant* plant;
    ui::RecordingMessageService recorder;
    int server_reads = 0;
    bool server_fails = false;
};
shipmap::testing::TestPlant* Launch::plant = nullptr;

// With the server at 10:00 the limit is inclusive on both sides: 13:00 and 07:00 are 180 minutes
// away and open, while 13:01 and 06:59 are 181 minutes away and are refused.
TEST_F(Launch, ModalOpensOnlyWithinThreeHoursOfTheServerClock) {
    struct Case {
        const char* name;
        core::DateTime local;
        bool opens;
    } cases[] = {
        {"2h59 ahead", at(12, 59), true},      {"exactly 3h ahead", at(13, 0), true},
        {"3h01 ahead", at(13, 1), false},      {"2h59 behind", at(7, 1), true},
        {"exactly 3h behind", at(7, 0), true}, {"3h01 behind", at(6, 59), false},
    };
    for (const Case& c : cases) {
        // The recorder lives through all the cases; without this, an earlier refusal would be
        // counted against the next one.
        recorder.shown.clear();
        const int before = screens();
        EXPECT_EQ(modal_launch_shows(c.local), c.opens) << c.name;
        EXPECT_EQ(recorder.shown.size(), c.opens ? 0u : 1u) << c.name;
        if (!c.opens) {
            EXPECT_EQ(recorder.shown.at(0).second, kClockWarning) << c.name;
        }
        // Events the launch left queued run before the recount, so that a deletion still pending
        // is not taken for a screen left behind.
        QApplication::processEvents();
        EXPECT_EQ(screens(), before) << c.name << ": the modal screen is released in both branches";
    }
}

TEST_F(Launch, ModelessReadsTheServerClockAndEachLaunchIsANewScreen) {
    // Far from the server: not compared.
    host::context()->clocks.workstation = [] { return at(23, 0); };
    // A baseline, because the setup may already have read the clock; the two launches must then
    // add exactly one read each.
    const int reads = server_reads;
    Ex_F_RMapeamentoExpedicaoRazodi(*host::workspace(), false);
    Ex_F_RMapeamentoExpedicaoRazodi(*host::workspace(), false);
    EXPECT_EQ(server_reads, reads + 2);
    EXPECT_TRUE(recorder.shown.empty());
    // Two visible screens prove that the second launch did not reuse or replace the first.
    int visible = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TF_RMapeamentoExpedicaoRazodi*>(w) && w->isVisible()) ++visible;
    EXPECT_EQ(visible, 2);
}

// A modeless screen still open at LibExit, or at an unload without it, goes while the session it
// reads from still exists.
TEST_F(Launch, ReleasingTheLibraryReleasesOpenScreensBeforeTheirSession) {
    for (const bool lib_exit : {true, false}) {
        host::context()->clocks.workstation = [] { return at(23, 0); };
        Ex_F_RMapeamentoExpedicaoRazodi(*host::workspace(), false);
        // A QPointer turns null when its object is destroyed, which is how the test later sees
        // that the screen is gone.
        QPointer<TF_RMapeamentoExpedicaoRazodi> screen;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = dynamic_cast<TF_RMapeamentoExpedicaoRazodi*>(w)) screen = s;
        ASSERT_NE(screen, nullptr);
        QApplication::processEvents();
        EXPECT_GT(screen->cds_LinhaProducao.record_count(), 0);  // its lists were read when shown
        // Sampled inside the destroyed signal, the only moment that shows the order: it stays
        // false if the session went first or if the screen was never destroyed.
        bool session_when_released = false;
        QObject::connect(screen, &QObject::destroyed,
                         [&] { session_when_released = host::Global_Library != nullptr; });
        if (lib_exit)
            host::LibExit();
        else
            host::library_unload();
        EXPECT_EQ(screen, nullptr) << lib_exit;
        EXPECT_TRUE(session_when_released) << lib_exit;
        EXPECT_EQ(host::Global_Library, nullptr) << lib_exit;
        EXPECT_EQ(host::workspace(), nullptr) << lib_exit;
        // Loaded and connected again, for the next row and TearDown.
        host::library_load();
        const std::string settings =
            "SERVER NAME=" + plant->path() + "\nUSER NAME=DEMO\nPASSWORD=" + kUserPassword;
        host::DBSyncXE(settings.c_str());
    }
}

TEST_F(Launch, AFailingClockQueryFailsTheLaunch) {
    // Set only now, after SetUp has connected with a working clock, so the failure falls on the
    // launch alone.
    server_fails = true;
    // No modal driver is waiting here to close a window, so the exception has to come before the
    // screen starts its modal loop.
    EXPECT_THROW(host::Ex_F_RMapeamentoExpedicaoRazodi(true), std::exception);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (dynamic_cast<TF_RMapeamentoExpedicaoRazodi*>(w)) {
            // A screen object may still exist after the failure; what is ruled out is one that the
            // user can see.
            EXPECT_FALSE(w->isVisible());
        }
    }
}

}  // namespace
}  // namespace shipmap::reports::shipping_quarters
