#pragma once
// Opening the shipping map: a new report screen for each request, shown modally after the
// workstation's clock was checked against the database server's, or modelessly.

namespace shipmap::search {
struct Workspace;
}

namespace shipmap::reports::shipping_quarters {

class TF_RMapeamentoExpedicaoRazodi;

// Reads the server's clock (always) and the workstation's, both from the screen's session
// (session::Context::server_time() and clocks.workstation). Modeless: shows the screen and returns;
// the screen lives on (closing it hides it) until the application object releases it. Modal: when
// the clocks differ by more than 3 hours (exactly 3 passes) shows the warning "Data/hora do
// servidor é muito diferente do computador local." instead of the screen, otherwise shows the
// screen modally until it closes; in both branches the screen is released. A failing clock query
// throws, leaving the screen neither shown nor released.
void ExibeTela(TF_RMapeamentoExpedicaoRazodi* screen, bool modal);

// Creates a new screen on `workspace`, owned by the application object, and launches it with
// ExibeTela.
void Ex_F_RMapeamentoExpedicaoRazodi(search::Workspace& workspace, bool modal);

}  // namespace shipmap::reports::shipping_quarters
