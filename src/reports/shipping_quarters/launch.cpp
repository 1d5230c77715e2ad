#include "reports/shipping_quarters/launch.h"

#include <cmath>
#include <cstdlib>

#include "reports/shipping_quarters/U_RMapeamentoExpedicaoRazodi.h"
#include "session/db_helpers.h"
#include "ui/application.h"
#include "ui/messages.h"

namespace shipmap::reports::shipping_quarters {

std::function<core::DateTime()> workstation_clock = core::now_local;

namespace {
// Whole seconds, so exactly three hours compares exactly.
long long seconds(core::DateTime t) { return std::llround(t.days * 86400.0); }
constexpr long long kTolerance = 3 * 3600;  // 0.125 of a day
}  // namespace

void ExibeTela(TF_RMapeamentoExpedicaoRazodi* screen, bool modal) {
    const core::DateTime server = session::DataHoraServidor();
    const core::DateTime local = workstation_clock();
    if (!modal) {
        screen->show();
        return;
    }
    if (std::llabs(seconds(server) - seconds(local)) > kTolerance) {
        ui::ShowWarning(
            QString::fromUtf8("Data/hora do servidor é muito diferente do computador local."));
    } else {
        screen->exec();
    }
    delete screen;
}

void Ex_F_RMapeamentoExpedicaoRazodi(bool modal) {
    ui::Application::ensure_gui();
    auto* screen = new TF_RMapeamentoExpedicaoRazodi(nullptr);
    ui::Application::adopt(screen);
    ExibeTela(screen, modal);
}

}  // namespace shipmap::reports::shipping_quarters
