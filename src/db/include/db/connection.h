#pragma once
// A database connection: its settings, its options and its one physical session.
//
// The physical session is opened on open() or on demand by the first statement. Every new
// physical session, the first one and every reconnection, runs before_connect and then
// after_connect with the connection already usable, so after_connect can run statements on it.
// With automatic reconnection on, a statement that fails because the physical connection was
// lost is run once more on a new physical session; a second failure surfaces.
// Not thread-safe: one thread at a time. A table feed's worker takes the connection over while it
// fetches (see db::TableFeed), so a reconnection, with its before- and after-connect steps, runs
// on whichever thread runs the statement. Identity object: not copyable.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/driver.h"
#include "db/error.h"
#include "db/settings.h"
#include "db/type_mapping.h"

namespace shipmap::db {

// Drivers by id ("SQLite", ...). Registering an id again replaces the factory.
using DriverFactory = std::function<std::shared_ptr<Driver>()>;
void register_driver(const std::string& id, DriverFactory factory);
std::shared_ptr<Driver> find_driver(const std::string& id);  // nullptr when unknown

class Connection {
  public:
    using Event = std::function<void(Connection&)>;

    Connection() = default;
    explicit Connection(std::shared_ptr<Driver> driver) : driver_(std::move(driver)) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The driver is looked up by id when the connection opens, unless one was given.
    // Choosing another id drops a driver resolved before; it takes effect at the next open.
    void set_driver_id(std::string id) {
        if (driver_ && driver_->id() != id) driver_.reset();
        driver_id_ = std::move(id);
    }
    std::string driver_id() const { return driver_ ? driver_->id() : driver_id_; }
    void set_driver(std::shared_ptr<Driver> driver) { driver_ = std::move(driver); }

    // The settings list handed to the driver (database, user name, password, extra entries).
    Settings& params() { return params_; }
    const Settings& params() const { return params_; }

    // Rows per fetch request; backends with round trips use it as their batch size.
    int fetch_rows() const { return fetch_rows_; }
    void set_fetch_rows(int rows) {
        fetch_rows_ = rows > 0 ? rows : 1;
        if (session_) session_->set_fetch_rows(fetch_rows_);
    }
    bool auto_reconnect() const { return auto_reconnect_; }
    void set_auto_reconnect(bool on) { auto_reconnect_ = on; }
    // The login prompt is always off: settings come from the host, never from a dialog.
    bool login_prompt() const { return false; }

    // The connection's own data-type mapping rules; empty means the driver's own types.
    std::vector<MappingRule>& mapping_rules() { return mapping_rules_; }
    const std::vector<MappingRule>& mapping_rules() const { return mapping_rules_; }
    FieldSpec map_type(std::string_view declared_type) const;

    void set_before_connect(Event e) { before_connect_ = std::move(e); }
    void set_after_connect(Event e) { after_connect_ = std::move(e); }

    // Opens a physical session when none is open. An error in the driver or in after_connect
    // leaves the connection closed and propagates.
    void open();
    void close();
    bool connected() const { return session_ != nullptr; }
    // The product of the open session's database ("SQLite", "Oracle"); "" when closed.
    std::string product() const { return session_ ? session_->product() : std::string(); }
    // See Session::begin_consistent_read (opens the session when none is open). Inside one, a
    // lost link is never retried on a new session, which would read another state: the error
    // reaches the caller, the read is over, and the next statement reconnects.
    void begin_consistent_read() {
        ensure_open();
        session_->begin_consistent_read();
        consistent_read_ = true;
    }
    void end_consistent_read() {
        consistent_read_ = false;
        if (session_) session_->end_consistent_read();
    }
    bool shares_its_snapshot() const { return session_ && session_->shares_its_snapshot(); }
    // Asks the statement the session runs, on the thread that took the connection over (a table
    // feed's worker), to stop: it fails soon with a db::Error (see Session::interrupt). May be
    // called from any thread; nothing happens when no statement runs.
    void interrupt() noexcept;
    // How many physical sessions were opened so far.
    int connect_count() const { return connect_count_; }

    // Test hook: the current physical session behaves as lost from now on.
    void inject_connection_loss();
    // Test hook: the physical session (opened if none is) is lost while the next statement whose
    // text holds `fragment` runs, after `rows` of its rows (see Session::simulate_loss_in).
    void inject_connection_loss_in(std::string fragment, long rows);

    // Runs `work` on the physical session (opening one if needed). When it throws
    // ConnectionLost and reconnection is on (and we are not inside after_connect), reconnects
    // and runs `work` once more.
    template <class Work>
    decltype(auto) run(Work&& work) {
        ensure_open();
        try {
            return work(*session_);
        } catch (const ConnectionLost&) {
            if (consistent_read_) {
                consistent_read_ = false;
                throw;
            }
            if (!auto_reconnect_ || connecting_) throw;
            reconnect();
        }
        return work(*session_);
    }

  private:
    void ensure_open();
    void reconnect();
    // Takes the session away under the guard, and closes it outside it.
    void drop_session();
    void connect_physical();

    std::shared_ptr<Driver> driver_;
    std::string driver_id_;
    Settings params_;
    int fetch_rows_ = 300;
    bool auto_reconnect_ = true;
    std::vector<MappingRule> mapping_rules_;
    Event before_connect_, after_connect_;
    std::unique_ptr<Session> session_;
    // Held while session_ changes and while interrupt() reaches it from another thread.
    std::mutex session_guard_;
    int connect_count_ = 0;
    bool connecting_ = false;
    bool consistent_read_ = false;  // between begin_ and end_consistent_read()
};

}  // namespace shipmap::db
