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
    // Appends to the daily log <Nome or "Notificacoes_">yymmdd.txt in log_folder()
    // (session/daily_log.h: /var/log/shipmap/ for root, $XDG_STATE_HOME/shipmap/ for a user),
    // UTF-8 whatever the locale, lines ending in LF, the message escaped into one line:
    //   msg containing "INICIO" -> msg;  else containing "FIM" -> msg and an empty line;
    //   else "dd/mm/yyyy hh:mm:ss - msg".
    // `Nome` is a name, never a path. When there is no log folder, or the folder or file cannot
    // be made or written, std::runtime_error naming it: a line is never dropped silently.
    void SaveLog(const std::string& msg, const std::string& Nome);
    // What an administrator reads afterwards (connections, report runs, errors): one stamped
    // line of the daily notifications log (never a marker line, whatever `msg` holds), also sent
    // to the system log. A log that cannot be written is said once on standard error; it never
    // stops the work it reports on. The data layer's notices (db/text_cells.h) come here while
    // the module lives, from whichever thread met them.
    void Notify(const std::string& msg) noexcept;

  private:
    std::optional<double> selected_company_;
};

}  // namespace shipmap::session
