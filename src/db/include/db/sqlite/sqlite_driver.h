#pragma once
// The embedded backend: a database in one SQLite file.
//
// Settings: "Database" is the file (it must exist; ":memory:" gives a private in-memory
// database). SQLite's double-quoted-string fallback is off, so "NAME" is always a name.
// Parameters are bound by name without regard to case; a parameter that appears in the text but
// was never given a type is an error ("not all variables bound"). Date-times are bound and
// stored as text "YYYY-MM-DD HH:MM:SS". A failed read or write of the file (an I/O error, the
// file gone) is reported as db::ConnectionLost.
//
// SqliteDriver runs statements as they stand. Subclasses adapt it to a dialect and a security
// model through the protected hooks; they run on the thread that uses the connection (one at a
// time, see db::Connection).

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "db/driver.h"

struct sqlite3;

namespace shipmap::db::sqlite {

// Makes a connection treat its file as data: its views and triggers may call only functions
// without side effects (SQLITE_DBCONFIG_TRUSTED_SCHEMA off), and nothing can corrupt the file on
// purpose (SQLITE_DBCONFIG_DEFENSIVE on); double-quoted names are never texts (the DQS settings
// off). Call before the file's schema is used. nullptr when
// done, else what failed.
const char* harden_connection(sqlite3* handle) noexcept;

class SqliteSession;

// A statement text made ready for SQLite.
struct PreparedText {
    enum class Kind { Sql, SetRole };
    Kind kind = Kind::Sql;
    std::string sql;
    // Declared types of the result columns where the rewriter knows them ("" unknown); used
    // for columns SQLite reports without a declared type.
    std::vector<std::string> column_types;
    // For a result column that echoes a bound parameter, the parameter's name ("" otherwise): the
    // column takes the type of the value bound to it.
    std::vector<std::string> column_parameters;
    std::string role, role_password;  // Kind::SetRole
};

class SqliteDriver : public Driver {
  public:
    std::string id() const override { return "SQLite"; }
    std::unique_ptr<Session> connect(const Settings& settings) override;

    // Hooks, public so the session can call them; not for other callers.
    // Runs once on every new handle, after it is opened and configured. Throw db::Error to
    // refuse the connection.
    virtual void on_open(SqliteSession& session, const Settings& settings);
    // Turns the caller's text into SQLite text. The default leaves it unchanged.
    virtual PreparedText rewrite(SqliteSession& session, std::string_view text);
    // Enables a role; the default refuses (plain SQLite has no roles).
    virtual void set_role(SqliteSession& session, const std::string& role,
                          const std::string& password);
    // Runs before a session's handle is closed (also when the loss is simulated): release
    // whatever the session prepared on it.
    virtual void on_close(SqliteSession& session);
    // The message for a failed SQLite call; the default is SQLite's own message.
    virtual std::string describe_error(SqliteSession& session, int code,
                                       const std::string& message);
    // True when a bound empty text is NULL (Oracle's rule). Default false.
    virtual bool empty_text_is_null() const { return false; }
};

class SqliteSession : public Session {
  public:
    SqliteSession(SqliteDriver& driver, sqlite3* handle);
    ~SqliteSession() override;

    std::unique_ptr<Cursor> open(std::string_view sql,
                                 const std::vector<BoundParam>& params) override;
    void execute(std::string_view sql, const std::vector<BoundParam>& params) override;
    void simulate_loss() override;
    void simulate_loss_in(std::string fragment, long rows) override;
    void begin_consistent_read() override;
    void end_consistent_read() override;
    void interrupt() noexcept override;
    std::string product() const override { return "SQLite"; }

    // The open handle; nullptr once the session is lost.
    sqlite3* handle() const { return handle_; }
    // Per-session state a subclass of the driver attaches (the session owns it).
    std::shared_ptr<void> state;

    // Throws db::Error (or ConnectionLost) for an SQLite result code.
    [[noreturn]] void fail(int code);

  private:
    void check_alive();
    // True (once) when `sql` is the statement simulate_loss_in() armed the loss for.
    bool takes_armed_loss(std::string_view sql);
    void close_handle();

    SqliteDriver& driver_;
    sqlite3* handle_;
    std::mutex handle_guard_;  // held while the handle closes and while interrupt() reaches it
    // Shared with the session's cursors: false once the handle is closed, so a cursor left open
    // across a lost connection fails instead of stepping on a closed handle.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string
        loss_fragment_;  // simulate_loss_in(): the statement to lose, and after how many rows
    long loss_rows_ = 0;
};

}  // namespace shipmap::db::sqlite
