#pragma once
// Opening the shipping map: a new report screen for each request, shown modally after the
// workstation's clock was checked against the database server's, or modelessly.

#include <functional>

#include "core/datetime.h"

namespace shipmap::reports::shipping_quarters {

class TF_RMapeamentoExpedicaoRazodi;

// The workstation's clock the launch compares with the server's (the local clock unless a test
// puts another one here).
extern std::function<core::DateTime()> workstation_clock;

// Reads the server's clock (always) and the workstation's. Modeless: shows the screen and returns;
// the screen lives on (closing it hides it) until the application object releases it. Modal: when
// the clocks differ by more than 3 hours (exactly 3 passes) shows the warning "Data/hora do
// servidor é muito diferente do computador local." instead of the screen, otherwise shows the
// screen modally until it closes; in both branches the screen is released. A failing clock query
// throws, leaving the screen neither shown nor released.
void ExibeTela(TF_RMapeamentoExpedicaoRazodi* screen, bool modal);

// Creates a new screen owned by the application object and launches it with ExibeTela.
void Ex_F_RMapeamentoExpedicaoRazodi(bool modal);

}  // namespace shipmap::reports::shipping_quarters
