// The plant as an SQLite loadable extension: what the embedded driver adds to each of its
// sessions, for a plant file opened by someone else (the SQLite ODBC driver's LoadExt, or the
// sqlite3 shell's .load).
//
// Loading it on a connection switches SQLite's double-quoted-string fallback off, installs the
// plant's access checks, the translator's runtime functions and the plant's routines, and adds
//   shipmap_login(user, password)    the plant's logon (ORA-01017 when refused); once a session
//   shipmap_set_role(role, password) SET ROLE, checked as the plant checks it
//   shipmap_describe(sql)            the declared type of each result column of a statement, one
//                                    per line ("" for a column without one)
//   shipmap_release()                finalizes the statements the routines keep: a client calls
//                                    it before closing, or the connection cannot close
// Until a login and the application role, the plant's objects stay closed, as on the embedded
// driver. The module is linked against the system's libsqlite3 and so works only in programs that
// use that same library (the ODBC driver and the sqlite3 shell of the distribution do).

#include <sqlite3.h>

#include <string>

#include "db/error.h"
#include "db/sqlite/sqlite_driver.h"
#include "plantdb/plant_driver.h"

namespace shipmap::plantdb {
namespace {

std::string text_arg(sqlite3_value* value) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_value_bytes(value))) : std::string();
}

PlantSessionState& state_of(sqlite3_context* context) {
    return *static_cast<PlantSessionState*>(sqlite3_user_data(context));
}

void fail(sqlite3_context* context, const std::string& message) {
    sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
}

// Runs one of the plant's checks on the call's two text arguments: 1 when it passes, else the
// check's refusal as the statement's error.
template <class Check>
void run_check(sqlite3_context* context, sqlite3_value** argv, Check check) {
    try {
        check(sqlite3_context_db_handle(context), state_of(context), text_arg(argv[0]),
              text_arg(argv[1]));
        sqlite3_result_int(context, 1);
    } catch (const std::exception& e) {
        fail(context, e.what());
    }
}

void login(sqlite3_context* context, int, sqlite3_value** argv) {
    const PlantSessionState& state = state_of(context);
    if (!state.user.empty()) return fail(context, "a sessão já está conectada como " + state.user);
    run_check(context, argv, check_login);
}

void set_role(sqlite3_context* context, int, sqlite3_value** argv) {
    run_check(context, argv, enable_role);
}

// Finalizes the statements the routines keep, which would otherwise keep the connection from
// closing: a client calls it before it disconnects.
void release(sqlite3_context* context, int, sqlite3_value**) {
    state_of(context).finalize_statements();
    sqlite3_result_int(context, 1);
}

void describe_types(sqlite3_context* context, sqlite3_value** argv) {
    sqlite3* db = sqlite3_context_db_handle(context);
    const std::string sql = text_arg(argv[0]);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
        return fail(context, sqlite3_errmsg(db));
    std::string out;
    const int n = stmt ? sqlite3_column_count(stmt) : 0;
    for (int i = 0; i < n; ++i) {
        if (i) out += '\n';
        if (const char* type = sqlite3_column_decltype(stmt, i)) out += type;
    }
    sqlite3_finalize(stmt);
    sqlite3_result_text(context, out.c_str(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

void describe(sqlite3_context* context, int, sqlite3_value** argv) {
    try {
        describe_types(context, argv);
    } catch (const std::exception& e) {
        fail(context, e.what());
    }
}

void destroy_state(void* state) { delete static_cast<PlantSessionState*>(state); }

int load(sqlite3* db, char** error) {
    // The file is data, not code: its views and triggers may call no function with side
    // effects (the driver's blob_import and blob_export read and write any file), and it may not
    // be made to corrupt itself. Set before the file's schema is ever used.
    if (const char* why = db::sqlite::harden_connection(db)) {
        *error = sqlite3_mprintf("%s", why);
        return SQLITE_ERROR;
    }
    auto* state = new PlantSessionState;
    // The login function owns the state: SQLite destroys it with the connection.
    // Logon and role change only from a statement of the client, never from a view or trigger
    // of the file.
    const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
    int rc = sqlite3_create_function_v2(db, "shipmap_login", 2, flags, state, login, nullptr,
                                        nullptr, destroy_state);
    if (rc != SQLITE_OK) {
        // SQLite has called destroy_state already.
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    rc = sqlite3_create_function_v2(db, "shipmap_set_role", 2, flags, state, set_role, nullptr,
                                    nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "shipmap_release", 0, flags, state, release, nullptr,
                                        nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(db, "shipmap_describe", 1, SQLITE_UTF8, nullptr, describe,
                                        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    try {
        install_plant_session(db, state);
    } catch (const std::exception& e) {
        *error = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    return SQLITE_OK;
}

}  // namespace
}  // namespace shipmap::plantdb

struct sqlite3_api_routines;

// SQLite looks for the entry point named after the file (shipmap_plant.so) and then for the
// generic one.
extern "C" __attribute__((visibility("default"))) int sqlite3_shipmapplant_init(
    sqlite3* db, char** error, const sqlite3_api_routines*) {
    return shipmap::plantdb::load(db, error);
}

extern "C" __attribute__((visibility("default"))) int sqlite3_extension_init(
    sqlite3* db, char** error, const sqlite3_api_routines*) {
    return shipmap::plantdb::load(db, error);
}
