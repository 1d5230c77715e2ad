#pragma once
// ODBC connection strings: "Driver=SQLite3;Database=/srv/plant.db;UID=demo". Values with ';',
// braces or blanks at either end are braced ("{a;b}", "}" written "}}").

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shipmap::db::odbc {

// Attributes of a connection string in order ("Driver=SQLite3;Database={a;b}" gives two); names
// keep their spelling, braced values lose their braces ("}}" inside reads as "}").
using Attributes = std::vector<std::pair<std::string, std::string>>;
Attributes parse_connection_string(std::string_view text);
// The value of the attribute `name` (compared without regard to case; the first), or nullptr.
const std::string* find_attribute(const Attributes& attributes, std::string_view name);
// The attributes as a connection string, each value braced when it needs to be.
std::string format_connection_string(const Attributes& attributes);

// The connection string for a server name with the login added as UID and PWD (not added when
// empty). A server name without '=' is a data source name.
Attributes connection_attributes(std::string_view server, std::string_view user,
                                 std::string_view password);

// The server as messages name it: the data source, or the connection string without UID, PWD
// and any attribute whose name speaks of a password or key.
std::string describe_server(std::string_view server);

}  // namespace shipmap::db::odbc
