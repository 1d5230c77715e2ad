#pragma once
// Private to host: the names the library's design gives to the pieces of its session, for the
// host side and its tests. Each refers into the library's workspace (workspace()) and reads nullptr
// before the load and after LibExit. Nothing outside src/host reaches the session this way: the
// screens, the search dialogs and the batch run are handed their session::Context or
// search::Workspace.

#include "forms/U_Preview7.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "search/workspace.h"
#include "session/U_Global_Library.h"
#include "session/context.h"

namespace shipmap::host {

// The library's workspace: made by the load, released by LibExit; nullptr outside that time.
search::Workspace* workspace();
// Its session context, or nullptr.
session::Context* context();

// A name that reads a piece of the workspace each time it is used.
template <class T>
class WorkspaceRef {
  public:
    constexpr explicit WorkspaceRef(T* (*read)()) : read_(read) {}
    T* get() const { return read_(); }
    operator T*() const { return read_(); }
    T* operator->() const { return read_(); }
    T& operator*() const { return *read_(); }

  private:
    T* (*read_)();
};

namespace detail {
session::TGlobal_Library* global_library();
search::TF_PesquisaGlobal7* search_dialog();
search::TF_PesquisaGlobal7Report* multiple_search_dialog();
forms::TCF_Preview7* preview_window();
}  // namespace detail

// The session module: both connections, the company, the notifications log.
inline constexpr WorkspaceRef<session::TGlobal_Library> Global_Library{&detail::global_library};
// The single-pick and the multi-select search dialogs.
inline constexpr WorkspaceRef<search::TF_PesquisaGlobal7> F_PesquisaGlobal7{&detail::search_dialog};
inline constexpr WorkspaceRef<search::TF_PesquisaGlobal7Report> F_PesquisaGlobal7Report{
    &detail::multiple_search_dialog};
// The preview window on show, while there is one.
inline constexpr WorkspaceRef<forms::TCF_Preview7> CF_Preview7{&detail::preview_window};

}  // namespace shipmap::host
