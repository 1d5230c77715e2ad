#pragma once
// The session a load of the library or a run of the command line works in: the plant's
// connections, the format settings every figure and date is written with, and the two clocks.
//
// Exactly one exists while the library is loaded (made by its load, released by LibExit) and
// one for each command that reaches the plant. Contexts nest: the last made goes first. It is
// handed by reference to what needs it: the report screens, the search dialogs, the batch run. The
// formatting deep in the report engine and in the edit boxes reads the settings through
// core::format_settings(), which gives the living context's. User-interface thread only.

#include <functional>
#include <memory>

#include "core/datetime.h"
#include "core/format_settings.h"
#include "db/connection.h"

namespace shipmap::session {

class TGlobal_Library;

struct Clocks {
    // This workstation's clock (the local clock unless a test sets another).
    std::function<core::DateTime()> workstation = core::now_local;
};

class Context {
  public:
    // Makes the connections (configured, closed) and puts the settings every report prints with
    // in place (core::load_report_format_settings(); throws when the configuration's number
    // format is wrong). While it lives its format settings are the process's.
    Context();
    // Closes both connections; the process's format settings are the earlier ones again.
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The session module: both connections, the company, the notifications log.
    TGlobal_Library& library() { return *library_; }
    // Every statement of the library runs here, except the legend read beside the report's rows.
    db::Connection& connection();
    // The second connection: the shipping map's legend loads on it while the main rows arrive.
    db::Connection& second_connection();

    core::FormatSettings& format() { return format_; }

    Clocks clocks;
    // The database server's clock (SYSDATE on the main connection, whole seconds). Errors
    // propagate.
    core::DateTime server_time();

  private:
    core::FormatSettings format_;
    core::FormatSettings* earlier_format_ = nullptr;
    std::unique_ptr<TGlobal_Library> library_;
};

}  // namespace shipmap::session
