#pragma once
// The session data module: the library's database connections, prepared for the ERP's schemas.
//
// A session context (session::Context) owns one: the library's is made at load and released by
// LibExit (the host's Global_Library refers to it), the command line makes its own. Every query
// of the library runs on its DBXConnection. User-interface thread only.

#include <QObject>
#include <optional>
#include <string>

#include "db/connection.h"
#include "session/connection_setup.h"

namespace shipmap::session {

// Settings of the main connection.
inline constexpr const char* kOracleDriverId = kProductionDriverId;  // the production backend

class TGlobal_Library : public QObject {
  public:
    // Builds the module as stored: both connections configured and closed, handlers bound, then
    // FormCreate. `owner` (may be null) deletes it with itself.
    explicit TGlobal_Library(QObject* owner);
    // Closes both connections.
    ~TGlobal_Library() override;

    // The main connection: driver "Ora", 300 rows per fetch, automatic reconnection, no login
    // prompt, the standard type-mapping rules; after-connect DBXConnectionAfterConnect.
    db::Connection DBXConnection;
    // The second connection: automatic reconnection, the main connection's rows per fetch and
    // type-mapping rules; before-connect copies the main connection's settings, after-connect is
    // the main one's. The shipping map loads its legend on it while the main connection fetches
    // the report's rows (on a thread of their own, see db::TableFeed); nothing else opens it.
    db::Connection SQLconectionThreads;

    // Closes the second connection.
    void FormCreate();
    // Runs on every new physical connection of DBXConnection: enables the application role,
    // sets the language settings, selects the company that SetEmpresa selected last, else the
    // company of "DEFAULT COMPANY" (0 when missing, empty or not a number). Each statement runs
    // only when the one before succeeded; errors propagate.
    void DBXConnectionAfterConnect(db::Connection& sender);
    // Replaces the second connection's settings with a copy of the main one's (driver too) and
    // sets "EnableBCD" to "False".
    void SQLconectionThreadsBeforeConnect(db::Connection& sender);
    // Selects a company in the main connection; "DEFAULT COMPANY" stays as it is. Once the
    // statement succeeded, every later physical connection (a reconnection, the second
    // connection, which closes now) selects it too.
    void SetEmpresa(double codigo_empresa);
    // Forgets the company SetEmpresa selected: new connection settings start again from their
    // "DEFAULT COMPANY".
    void ForgetSelectedCompany() { selected_company_.reset(); }
    // Appends to the daily log LogPDV/<Nome or "Notificacoes_">yymmdd.txt beside the host's
    // executable, in the workstation's 8-bit encoding with CR LF line ends:
    //   msg containing "INICIO" -> msg;  else containing "FIM" -> msg and an empty line;
    //   else "dd/mm/yyyy hh:mm:ss - msg" (the locale's date and time separators).
    // When that folder cannot be made or written, the log goes to fallback_log_folder(); when
    // neither can, or a file cannot be opened or written, std::runtime_error: a log is never
    // dropped silently.
    void SaveLog(const std::string& msg, const std::string& Nome);
    // What an administrator reads afterwards (connections, report runs, errors), as a line of the
    // daily notifications log. A line that cannot be written goes to standard error instead,
    // with the reason: it never stops the work it reports on.
    void Notify(const std::string& msg) noexcept;

  private:
    std::optional<double> selected_company_;
};

// The folder SaveLog writes into: the host executable's folder followed by "LogPDV/".
std::string log_folder();
// Where SaveLog writes when log_folder() cannot be written: $XDG_STATE_HOME/shipmap/LogPDV/ (by
// default ~/.local/state/shipmap/LogPDV/).
std::string fallback_log_folder();

}  // namespace shipmap::session
