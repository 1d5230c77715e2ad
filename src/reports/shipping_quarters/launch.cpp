/*
 * Puts a new report screen under the application object and shows it; a modal launch compares two
 * clocks first and deletes the screen afterwards.
 */
#include "reports/shipping_quarters/launch.h"

#include <cmath>
#include <cstdlib>

#include "reports/shipping_quarters/U_RMapeamentoExpedicaoRazodi.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace shipmap::reports::shipping_quarters {

namespace {
// Whole seconds, so exactly three hours compares exactly.
long long seconds(core::DateTime t) { return std::llround(t.days * 86400.0); }
constexpr long long kTolerance = 3 * 3600;  // 0.125 of a day
}  // namespace

void ExibeTela(TF_RMapeamentoExpedicaoRazodi* screen, bool modal) {
    session::Context& session = screen->workspace().session;
    const core::DateTime server = session.server_time();
    const core::DateTime local = session.clocks.workstation();
    if (!modal) {
        screen->show();
        return;
    }
    // The absolute value treats a clock ahead or behind alike: 10800 seconds passes, 10801 warns.
    if (std::llabs(seconds(server) - seconds(local)) > kTolerance) {
        ui::ShowWarning(
            QString::fromUtf8("Data/hora do servidor é muito diferente do computador local."));
    } else {
        screen->exec();
    }
    // The caller's pointer dangles after a modal launch.
    delete screen;
}

void Ex_F_RMapeamentoExpedicaoRazodi(search::Workspace& workspace, bool modal) {
    // Qt needs its application object before any widget is constructed.
    ui::Application::ensure_gui();
    auto* screen = new TF_RMapeamentoExpedicaoRazodi(workspace, nullptr);
    // Adopted before the launch, so a throwing clock query still leaves the screen an owner.
    ui::Application::adopt(screen);
    ExibeTela(screen, modal);
}

}  // namespace shipmap::reports::shipping_quarters
