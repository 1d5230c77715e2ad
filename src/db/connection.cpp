#include "db/connection.h"

#include <map>

namespace shipmap::db {

namespace {
std::map<std::string, DriverFactory>& registry() {
    static std::map<std::string, DriverFactory> drivers;
    return drivers;
}
}  // namespace

void register_driver(const std::string& id, DriverFactory factory) {
    registry()[id] = std::move(factory);
}

std::shared_ptr<Driver> find_driver(const std::string& id) {
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second();
}

Connection::~Connection() = default;

FieldSpec Connection::map_type(std::string_view declared_type) const {
    const SourceColumnType source = parse_declared_type(declared_type);
    return map_column_type(mapping_rules_, source);
}

void Connection::open() { ensure_open(); }

void Connection::close() { drop_session(); }

void Connection::drop_session() {
    std::unique_ptr<Session> gone;
    {
        const std::lock_guard lock(session_guard_);
        gone = std::move(session_);
    }
}

void Connection::interrupt() noexcept {
    const std::lock_guard lock(session_guard_);
    if (session_) session_->interrupt();
}

void Connection::ensure_open() {
    if (!session_) connect_physical();
}

void Connection::reconnect() {
    drop_session();
    connect_physical();
}

void Connection::connect_physical() {
    // before_connect may still change the settings and the driver.
    if (before_connect_) before_connect_(*this);
    if (!driver_) {
        driver_ = find_driver(driver_id_);
        if (!driver_)
            throw Error(0, "nenhum driver de banco de dados \"" + driver_id_ +
                               "\" (a conexão não foi configurada: chame DBSyncXE antes)");
    }
    std::unique_ptr<Session> session = driver_->connect(params_);
    session->set_fetch_rows(fetch_rows_);
    {
        const std::lock_guard lock(session_guard_);
        session_ = std::move(session);
    }
    ++connect_count_;
    if (!after_connect_) return;
    connecting_ = true;
    try {
        after_connect_(*this);
    } catch (...) {
        connecting_ = false;
        drop_session();
        throw;
    }
    connecting_ = false;
}

void Connection::inject_connection_loss() {
    if (session_) session_->simulate_loss();
}

void Connection::inject_connection_loss_in(std::string fragment, long rows) {
    ensure_open();
    session_->simulate_loss_in(std::move(fragment), rows);
}

}  // namespace shipmap::db
