#include "db/oracle/server_dialect.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace shipmap::db::oracle {

namespace {

constexpr std::array kDialects = {
    ServerDialect{
        .product = Product::Oracle,
        .name = "Oracle",
        .dbms_prefix = "ORACLE",
        .target = std::nullopt,
        .typed_dates = true,
        .exact_numbers = false,
        .describes_columns = true,
        .row_arrays = true,
        .oracle_codes_in_text = false,
        .oracle_lost_link_codes = true,
        .lost_link_states = {},
        .session_setup = "",
        .consistent_read = "SET TRANSACTION READ ONLY",
        .role_statement = "",
        .cancels_from_another_thread = true,
        .plant_extension = false,
        .marker_types = {},
        .server_cursor = {},
    },
    ServerDialect{
        .product = Product::Sqlite,
        .name = "SQLite",
        .dbms_prefix = "SQLITE",
        .target = Target::Sqlite,
        .typed_dates = false,
        .exact_numbers = false,
        .describes_columns = false,
        // The SQLite ODBC driver holds a whole result in memory once it runs: arrays save it no
        // round trip, and it fills every bound buffer to its end (measured by odbc_bench).
        .row_arrays = false,
        .oracle_codes_in_text = true,
        .oracle_lost_link_codes = false,
        .lost_link_states = {},
        .session_setup = "",
        .consistent_read = "",
        .role_statement = "SELECT shipmap_set_role(:ROLE, :PASSWORD)",
        // The SQLite ODBC driver gives no assurance that a statement may be cancelled while
        // another thread steps it.
        .cancels_from_another_thread = false,
        .plant_extension = true,
        .marker_types = {},
        .server_cursor = {},
    },
    ServerDialect{
        .product = Product::Postgres,
        .name = "PostgreSQL",
        .dbms_prefix = "POSTGRESQL",
        .target = Target::Postgres,
        .typed_dates = true,
        .exact_numbers = true,
        .describes_columns = true,
        .row_arrays = true,
        .oracle_codes_in_text = true,
        .oracle_lost_link_codes = false,
        // The session was ended by an administrator, or the server is shutting down.
        .lost_link_states = {"57P01", "57P02", "57P03"},
        // The translated statements join their tables with CROSS JOIN (target.h): the planner
        // orders up to 32 of them as it would a comma list. The role's row security (a condition
        // the planner cannot evaluate) halves every table's estimated rows, so that a join of the
        // report's 19 tables is thought to give one row: nested loops over such estimates read
        // a table again for every row (2.4 s against 0.17 s on 17,000 rows), hash joins do not.
        // With nested loops off, the driver's own queries of the system catalogs are costed so
        // high that the server compiles each one (JIT), 0.2 to 0.4 s apiece: off too.
        .session_setup = "SELECT set_config('join_collapse_limit', '32', false), "
                         "set_config('enable_nestloop', 'off', false), "
                         "set_config('jit', 'off', false)",
        .consistent_read = "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY",
        .role_statement = "SELECT telva_security.enable_role(:ROLE, :PASSWORD)",
        .cancels_from_another_thread = true,
        .plant_extension = false,
        .marker_types = {.integer = "bigint",
                         .decimal = "numeric",
                         .real = "double precision",
                         .timestamp = "timestamp",
                         .binary = "bytea"},
        // psqlODBC reads a whole result into memory at execute unless its "UseDeclareFetch" is
        // on; its connection attributes 65539 (use a cursor) and 65541 (rows per FETCH) set it
        // after the logon.
        .server_cursor = {.driver_prefix = "psqlodbc",
                          .option = "UseDeclareFetch",
                          .use_attribute = 65539,
                          .fetch_attribute = 65541,
                          .fetch_rows = 1000},
    },
};

}  // namespace

const ServerDialect* dialect_for_dbms(std::string_view dbms_name) {
    std::string upper;
    for (char c : dbms_name)
        if (!(upper.empty() && std::isspace(static_cast<unsigned char>(c))))
            upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const ServerDialect& d : kDialects)
        if (upper.starts_with(d.dbms_prefix)) return &d;
    return nullptr;
}

const ServerDialect& dialect_of(Product product) {
    return *std::find_if(kDialects.begin(), kDialects.end(),
                         [product](const ServerDialect& d) { return d.product == product; });
}

bool is_lost_link(const ServerDialect& dialect, std::string_view sqlstate, long native_code) {
    if (sqlstate == "08S01" || sqlstate == "08003" || sqlstate == "08007") return true;
    for (std::string_view s : dialect.lost_link_states)
        if (!s.empty() && s == sqlstate) return true;
    if (!dialect.oracle_lost_link_codes) return false;
    // ORA-00028 session killed, 01012 not logged on, 01033/01034/01089 instance going down or
    // unavailable, 02396 idle time exceeded, 03113/03114/03135 the link broke, 12537/12547/
    // 12570/12571/12583 the network connection closed or failed.
    static constexpr std::array<long, 14> kBrokenLink = {
        28, 1012, 1033, 1034, 1089, 2396, 3113, 3114, 3135, 12537, 12547, 12570, 12571, 12583};
    return std::find(kBrokenLink.begin(), kBrokenLink.end(), native_code) != kBrokenLink.end();
}

}  // namespace shipmap::db::oracle
