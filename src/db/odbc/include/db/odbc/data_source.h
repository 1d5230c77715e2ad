#pragma once
// What the driver manager's configuration (odbc.ini, the user's then the system's) says of a
// data source, for the checks made before a connection.

#include <string>

#include "db/odbc/connection_string.h"

namespace shipmap::db::odbc {

// The value of `key` in the connection string, else in the data source its DSN names when it
// names no Driver; "" when set in neither.
std::string resolved_attribute(const Attributes& attributes, const char* key);

// The database a server (connection string or data source name) reads: its "Database" as above.
// A file for the SQLite driver; for a database server's driver, a database name. "" when none.
std::string data_source_database(const std::string& server);

}  // namespace shipmap::db::odbc
