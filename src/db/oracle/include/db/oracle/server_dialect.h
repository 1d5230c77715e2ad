#pragma once
// The servers the library's Oracle statements run on, and how each takes them: one table keyed by
// the product name the server gives (ODBC's SQL_DBMS_NAME). The ODBC driver and the embedded plant
// driver read their differences from here and keep no product branches of their own.
//
//   Oracle      the statements as written; the server checks logons and roles (SET ROLE).
//   SQLite      a plant file: statements translated for SQLite, dates as texts, the plant
//               extension's logon, role and description of result columns.
//   PostgreSQL  a PostgreSQL plant: statements translated for PostgreSQL (the plant loader's
//               shipmap_runtime, routines and role function on the server), typed dates.

#include <optional>
#include <string_view>

#include "db/oracle/translate.h"

namespace shipmap::db::oracle {

enum class Product { Oracle, Sqlite, Postgres };

struct ServerDialect {
    Product product;
    std::string_view name;         // as messages name the product
    std::string_view dbms_prefix;  // SQL_DBMS_NAME begins with it (compared in upper case)
    // The translation's target; nothing: the text goes to the server as written.
    std::optional<Target> target;
    // DATE values are bound and read as date-times; else as texts 'YYYY-MM-DD HH:MM:SS'.
    bool typed_dates;
    // A Float parameter is bound as a whole number when it is one, else as an exact decimal:
    // the server compares either with its columns without converting the column (so their
    // indexes serve).
    bool exact_numbers;
    // The driver describes result columns with their own types and sizes; else it guesses from
    // the first row and the plant extension describes them.
    bool describes_columns;
    // Rows are fetched in arrays unless the connection's "Row_Arrays" says otherwise.
    bool row_arrays;
    // An error's "ORA-NNNNN" in its text is its code (the server's routines raise Oracle's).
    bool oracle_codes_in_text;
    // Oracle's native codes of a broken link or ended session mean a lost link.
    bool oracle_lost_link_codes;
    // SQLSTATEs of the server's own that mean the session is gone (besides ODBC's 08S01, 08003
    // and 08007): "" ends the list.
    std::string_view lost_link_states[4];
    // A statement every new session runs first ("" none).
    std::string_view session_setup;
    // The statement that makes the rest of a read one snapshot of the database, after autocommit
    // is switched off; "" when switching it off is enough.
    std::string_view consistent_read;
    // How SET ROLE role IDENTIFIED BY password reaches the server: "" as written, else this
    // statement with the parameters :ROLE and :PASSWORD.
    std::string_view role_statement;
    // SQLCancel from another thread stops the statement running (ODBC's cancel of a statement
    // in progress); else the statement runs to its end and is then dropped.
    bool cancels_from_another_thread;
    // The plant extension answers the logon, describes result columns and releases its
    // statements before the connection closes.
    bool plant_extension;
    // The server's names of the types parameters are bound with: a marker of such a parameter
    // is sent as CAST(? AS name); "" leaves it `?` (texts and NULLs always are). A driver that
    // writes the values into the text (as the PostgreSQL driver does for a server-side cursor)
    // sends them as quoted literals, whose type the server would otherwise guess from where
    // they stand, sometimes as text.
    struct MarkerTypes {
        std::string_view integer, decimal, real, timestamp, binary;
    } marker_types;
    // A server-side cursor for results, set through the ODBC driver's own connection attributes
    // after the logon, when the driver's SQL_DRIVER_NAME begins with `driver_prefix` (compared in
    // lower case) and the connection string does not set `option` itself; `driver_prefix` ""
    // when there is none to set. The rows then come `fetch_rows` at a time, and a result never
    // has to fit in the client's memory.
    struct ServerCursor {
        std::string_view driver_prefix;
        std::string_view option;  // the connection string's name of the setting
        long use_attribute;       // set to 1
        long fetch_attribute;     // set to the rows per round trip
        long fetch_rows;
    } server_cursor;
};

// The dialect of a server whose SQL_DBMS_NAME is `dbms_name`; nullptr for one this program does
// not speak.
const ServerDialect* dialect_for_dbms(std::string_view dbms_name);
const ServerDialect& dialect_of(Product product);

// True when an ODBC error of `dialect`'s server means the link is gone.
bool is_lost_link(const ServerDialect& dialect, std::string_view sqlstate, long native_code);

}  // namespace shipmap::db::oracle
