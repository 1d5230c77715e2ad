#pragma once
// What a report screen works with besides its own fields: the session context (connections,
// format settings, clocks), the two search dialogs, and the preview window on show.
//
// The library makes one at load, after the session context and the dialogs, and hands it to
// every screen it opens; LibExit releases the screens, then the dialogs, then the workspace and
// its session. User-interface thread only.

#include <QPointer>

#include "forms/U_Preview7.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "session/context.h"

namespace shipmap::search {

struct Workspace {
    session::Context& session;
    TF_PesquisaGlobal7& search;                 // the single-pick search dialog
    TF_PesquisaGlobal7Report& multiple_search;  // the multi-select search dialog
    // The preview window while one is on show (cleared when it goes).
    QPointer<forms::TCF_Preview7> preview;
};

}  // namespace shipmap::search
