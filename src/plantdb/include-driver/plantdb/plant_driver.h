#pragma once
// The embedded plant database as a database driver: an SQLite file made by `shipmap sample-db`
// that answers the library's Oracle statements.
//
// Settings: "Database" (the file), "User_Name" and "Password" (checked against the file's users).
// Every statement is translated from Oracle SQL (db/oracle) before SQLite sees it, translations
// are cached by text, SET ROLE is checked against the file's roles, and the stored routines of the
// plant (TELVA.PKG_TELVA.SET_EMPRESA, ...) are functions of each session. A bound empty text is
// NULL, as in Oracle.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "db/driver.h"
#include "db/oracle/server_dialect.h"
#include "db/oracle/translate.h"
#include "db/sqlite/sqlite_driver.h"

struct sqlite3_stmt;

namespace shipmap::plantdb {

inline constexpr const char* kPlantDriverId = db::kPlantFileDriverId;

// What a session of the plant database knows about itself.
struct PlantSessionState {
    std::string user;           // upper case
    std::string enabled_role;   // "" until SET ROLE succeeds
    bool nls_set = false;       // TELVA.SET_NLS_PARAMETERS ran
    double company = 0;         // TELVA.PKG_TELVA's current company; 0 after connecting
    bool internal = false;      // the driver's own statements bypass the access checks
    std::string denied_object;  // the last object the access check refused

    bool application_role_enabled() const;

    // Statements the routines prepared once on this session's handle, by their text.
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    void finalize_statements();
    ~PlantSessionState() { finalize_statements(); }
};

class PlantDriver : public db::sqlite::SqliteDriver {
  public:
    std::string id() const override { return kPlantDriverId; }

    void on_open(db::sqlite::SqliteSession& session, const db::Settings& settings) override;
    db::sqlite::PreparedText rewrite(db::sqlite::SqliteSession& session,
                                     std::string_view text) override;
    void set_role(db::sqlite::SqliteSession& session, const std::string& role,
                  const std::string& password) override;
    std::string describe_error(db::sqlite::SqliteSession& session, int code,
                               const std::string& message) override;
    void on_close(db::sqlite::SqliteSession& session) override;
    bool empty_text_is_null() const override { return true; }

    static PlantSessionState& state_of(db::sqlite::SqliteSession& session);

  private:
    // A plant file speaks the SQLite dialect of the servers' table.
    db::oracle::TranslationCache cache_{
        *db::oracle::dialect_of(db::oracle::Product::Sqlite).target};
};

// The plant server's clock (SYSDATE), as a function giving "YYYY-MM-DD HH:MM:SS"; an empty
// function (the default) is the machine's local clock. Read by every session at every statement.
// For tests that need the server's clock somewhere else than the workstation's.
void set_server_clock(std::function<std::string()> now);

// Makes "Plant" available to db::Connection::set_driver_id().
void register_plant_driver();

// Registers the plant's stored routines on a session's handle (called by install_plant_session).
void register_routines(sqlite3* db, PlantSessionState* state);

// What a plant session is made of, on a handle the caller owns: the driver's sessions and the
// loadable extension (plant_extension.cpp) share them. Each throws db::Error.
// Checks a user's password against the plant's users and makes it the session's user; refused
// with ORA-01017 (the same refusal whether the user exists or not).
void check_login(sqlite3* db, PlantSessionState& state, std::string_view user,
                 const std::string& password);
// The access checks, the translator's runtime functions and the plant's routines. `state` must
// outlive the handle.
void install_plant_session(sqlite3* db, PlantSessionState* state);
// SET ROLE: the role must be granted to the session's user and the password must be the role's.
void enable_role(sqlite3* db, PlantSessionState& state, const std::string& role,
                 const std::string& password);

}  // namespace shipmap::plantdb
