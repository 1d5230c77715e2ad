/*
 * Puts Oracle-style logon, roles and access checks on top of an SQLite file that holds the plant.
 * Opening a session checks the password, then installs the authorizer, the runtime functions and
 * the routines; statement text passes through the translator, and the authorizer decides while
 * SQLite compiles a statement which objects it may name. PlantSessionState links these steps:
 * logon sets its user, enabling a role sets its role, and the authorizer reads that role and
 * records what it refused, which the error description later turns into an Oracle message. The
 * state must outlive the functions installed on the connection.
 */
#include "plantdb/plant_driver.h"

#include <sqlite3.h>

#include "core/datetime.h"
#include "core/text.h"
#include "db/connection.h"
#include "db/error.h"
#include "plantdb/security.h"

namespace shipmap::plantdb {

namespace {

const std::string kLogonDenied = "ORA-01017: nome do usuário/senha inválido; logon negado";

bool has_prefix(const char* name, std::string_view prefix) {
    // SQLite passes null for arguments an action does not use; null counts as no match.
    if (!name) return false;
    const std::string_view n(name);
    return n.size() >= prefix.size() && core::iequals(n.substr(0, prefix.size()), prefix);
}

// Runs while SQLite prepares a statement: refuses the security tables always and the plant's
// objects until the application role is enabled.
int authorize(void* data, int action, const char* a1, const char* a2, const char*, const char*) {
    auto* state = static_cast<PlantSessionState*>(data);
    if (state->internal) return SQLITE_OK;
    // For a function call SQLite gives the name in the second argument; for a table read it is in
    // the first.
    const char* object = action == SQLITE_FUNCTION ? a2 : a1;
    if (has_prefix(object, "SHIPMAP_SECURITY")) {
        state->denied_object = object;
        return SQLITE_DENY;
    }
    // Tested after the security prefix, so enabling the role opens the TELVA objects but leaves
    // SHIPMAP_SECURITY closed.
    if (has_prefix(object, "TELVA") && !state->application_role_enabled()) {
        state->denied_object = object;
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

// Reads one text column of one row with the access checks bypassed; nothing when no row.
std::optional<std::string> read_one(sqlite3* db, PlantSessionState& state, const char* sql,
                                    std::string_view key1, std::string_view key2 = {}) {
    // authorize runs while the statement is compiled, so the flag is raised around the prepare
    // call. It is lowered before the throws below, or the session would go on with its checks
    // switched off.
    state.internal = true;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    state.internal = false;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        throw db::Error(rc,
                        "o banco de dados da fábrica está bloqueado por outro programa; tente de "
                        "novo quando ele "
                        "terminar");
    if (rc != SQLITE_OK)
        throw db::Error(rc, "este arquivo não é um banco de dados da fábrica: " +
                                std::string(sqlite3_errmsg(db)));
    sqlite3_bind_text(stmt, 1, key1.data(), static_cast<int>(key1.size()), SQLITE_TRANSIENT);
    // With an empty key2 the second parameter stays NULL, and a comparison with NULL matches no
    // row. That is how enable_role refuses a session that has no user yet.
    if (!key2.empty())
        sqlite3_bind_text(stmt, 2, key2.data(), static_cast<int>(key2.size()), SQLITE_TRANSIENT);
    std::optional<std::string> out;
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        // A NULL column leaves the result empty, which the callers treat like a missing row.
        if (text) out = text;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw db::Error(rc, sqlite3_errmsg(db));
    return out;
}

}  // namespace

namespace {
std::function<std::string()>& server_clock() {
    static std::function<std::string()> clock;
    return clock;
}
}  // namespace

void set_server_clock(std::function<std::string()> now) { server_clock() = std::move(now); }

bool PlantSessionState::application_role_enabled() const {
    // The comparison is exact, which works because enable_role stores names in upper case.
    // Enabling another role replaces this one and closes the TELVA objects again for statements
    // compiled afterwards.
    return enabled_role == kApplicationRole;
}

void PlantSessionState::finalize_statements() {
    for (auto& [text, stmt] : statements) sqlite3_finalize(stmt);
    // Emptying the map drops the dead pointers, so a second call finds nothing to finalize.
    statements.clear();
}

void PlantDriver::on_close(db::sqlite::SqliteSession& session) {
    if (session.state) state_of(session).finalize_statements();
}

// session.state must already hold the object that on_open put there; callers that may run without
// one test it first.
PlantSessionState& PlantDriver::state_of(db::sqlite::SqliteSession& session) {
    return *static_cast<PlantSessionState*>(session.state.get());
}

void check_login(sqlite3* db, PlantSessionState& state, std::string_view user,
                 const std::string& password) {
    // The session's user changes only once the password was right.
    const std::string name = core::to_upper_ascii(core::trim(std::string(user)));
    // The name is trimmed and upper-cased, so " demo " is looked up as DEMO, while the password is
    // taken as given. An empty one of either is refused like a wrong password, before the database
    // is read.
    if (name.empty() || password.empty()) throw db::Error(1017, kLogonDenied);
    const auto hash = read_one(
        db, state, "SELECT PASSWORD_HASH FROM \"SHIPMAP_SECURITY.USERS\" WHERE NAME = ?", name);
    if (!hash) {
        // An unknown user costs what a wrong password costs: the password is checked against
        // another account's hash all the same, so the time taken does not tell which users exist.
        // A plant without accounts gets a fixed hash at the default cost: made here, it would
        // cost a second hash the first time, which a process making one logon always pays.
        const auto other = read_one(
            db, state,
            "SELECT PASSWORD_HASH FROM \"SHIPMAP_SECURITY.USERS\" WHERE NAME <> ? ORDER BY NAME "
            "LIMIT 1",
            name);
        static const std::string stand_in =
            "$y$j9T$e6jSkT8Ra5iE9/dqeoUgl1$RnWoP5rqbC1PgGya3RHOm/y.nwHEh/wEUPagsXfsKE5";
        // The result is ignored: an unknown user is refused even when the password happens to
        // match the borrowed hash.
        verify_password(password, other ? *other : stand_in);
        throw db::Error(1017, kLogonDenied);
    }
    if (!verify_password(password, *hash)) throw db::Error(1017, kLogonDenied);
    state.user = name;
}

// The authorizer and the user callback keep the raw state pointer. The user is read at each call
// rather than captured here, so a logon made after installation, as in the loadable extension, is
// still seen.
void install_plant_session(sqlite3* db, PlantSessionState* state) {
    sqlite3_set_authorizer(db, authorize, state);
    try {
        db::oracle::register_runtime(
            db, [state] { return state->user; },
            []() -> std::string {
                if (const auto& clock = server_clock()) return clock();
                return core::format_iso_datetime(core::now_local());
            });
        register_routines(db, state);
    } catch (const std::runtime_error& e) {
        throw db::Error(0, e.what());
    }
}

void PlantDriver::on_open(db::sqlite::SqliteSession& session, const db::Settings& settings) {
    auto state = std::make_shared<PlantSessionState>();
    // The session shares ownership of the state, which keeps the pointer given to
    // install_plant_session valid. The logon comes first: when it throws, nothing has been
    // installed on the handle.
    session.state = state;
    check_login(session.handle(), *state, settings.value_or(db::kUserName, ""),
                settings.value_or(db::kPassword, ""));
    install_plant_session(session.handle(), state.get());
}

db::sqlite::PreparedText PlantDriver::rewrite(db::sqlite::SqliteSession&, std::string_view text) {
    db::oracle::Translation t;
    try {
        // t belongs to this call, so moving its members out below leaves the cached translation
        // intact.
        t = cache_.get(text);
    } catch (const db::oracle::TranslateError& e) {
        throw db::Error(0, std::string("não foi possível traduzir a instrução: ") + e.what());
    }
    db::sqlite::PreparedText out;
    if (t.kind == db::oracle::StatementKind::SetRole) {
        out.kind = db::sqlite::PreparedText::Kind::SetRole;
        out.role = std::move(t.role);
        out.role_password = std::move(t.role_password);
        return out;
    }
    out.sql = std::move(t.sql);
    for (auto& c : t.columns) {
        out.column_types.push_back(std::move(c.declared_type));
        out.column_parameters.push_back(std::move(c.parameter));
    }
    return out;
}

void enable_role(sqlite3* db, PlantSessionState& state, const std::string& role,
                 const std::string& password) {
    const std::string name = core::to_upper_ascii(role);
    const std::string refused =
        "ORA-01924: a função '" + name + "' não foi concedida ou não existe";
    const auto granted = read_one(
        db, state,
        "SELECT ROLE FROM \"SHIPMAP_SECURITY.ROLE_GRANTS\" WHERE ROLE = ? AND USER_NAME = ?", name,
        state.user);
    // A role that does not exist and one that was not granted give the same answer. The password
    // is checked only after that, and a failure at either point leaves the previously enabled role
    // in place.
    if (!granted) throw db::Error(1924, refused);
    const auto hash = read_one(
        db, state, "SELECT PASSWORD_HASH FROM \"SHIPMAP_SECURITY.ROLES\" WHERE NAME = ?", name);
    if (!hash) throw db::Error(1924, refused);
    if (!verify_password(password, *hash))
        throw db::Error(1979, "ORA-01979: senha ausente ou inválida para a função '" + name + "'");
    state.enabled_role = name;
}

void PlantDriver::set_role(db::sqlite::SqliteSession& session, const std::string& role,
                           const std::string& password) {
    enable_role(session.handle(), state_of(session), role, password);
}

// Replaces SQLite's refusal with an Oracle error about the object that authorize recorded; without
// a recorded object the message passes through unchanged. The low byte of an extended code is its
// primary code: 279 (SQLITE_AUTH_USER) & 0xff gives 23 (SQLITE_AUTH).
std::string PlantDriver::describe_error(db::sqlite::SqliteSession& session, int code,
                                        const std::string& message) {
    // SQLite reports a refused table as SQLITE_AUTH and a refused function as an error whose
    // message begins "not authorized".
    const bool refused = (code & 0xff) == SQLITE_AUTH || message.rfind("not authorized", 0) == 0;
    if (refused && session.state && !state_of(session).denied_object.empty()) {
        const PlantSessionState& state = state_of(session);
        if (has_prefix(state.denied_object.c_str(), "SHIPMAP_SECURITY"))
            return "ORA-00942: a tabela ou view não existe";
        return "ORA-01031: privilégios insuficientes em " + state.denied_object + ": a função " +
               std::string(kApplicationRole) + " não está habilitada nesta sessão";
    }
    return message;
}

void register_plant_driver() {
    db::register_driver(kPlantDriverId, [] { return std::make_shared<PlantDriver>(); });
}

}  // namespace shipmap::plantdb
