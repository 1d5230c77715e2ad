#pragma once
// The plant's production database through ODBC (unixODBC).
//
// Settings: "Database" is an ODBC data source: a connection string when it holds '='
// ("Driver=SQLite3;Database=/srv/plant.db"), else a data source name. "User_Name" and "Password"
// go to the driver as UID and PWD, replacing any the string holds. No error text ever holds the
// password or a connection string with it.
//
// The server's product (SQL_DBMS_NAME) decides the dialect:
//   - Oracle: every statement goes to the server as written (PL/SQL blocks and SET ROLE
//     included); the server checks users and roles.
//   - SQLite (the SQLite ODBC driver on a plant file): statements are translated from Oracle as
//     on the embedded driver, and the plant extension (shipmap_plant.so, added as the driver's
//     LoadExt when the string has none) gives the file the plant's routines, runtime functions,
//     logon and role checks, and describes the declared types of result columns.
//   - anything else is refused, naming the product.
// `:NAME` parameters become `?` markers, one per occurrence, each bound by name. From Oracle, rows
// are fetched in arrays of the connection's rows per fetch, unless a column has no bound on its
// size (long text, binary); from the SQLite driver, which holds a whole result itself, row by
// row. The setting "Row_Arrays" ("on" or "off") overrides the choice. Long values come in pieces.
// Errors carry the SQLSTATE, the native code and the driver's text; SQLSTATE 08S01, 08003, 08007
// and Oracle's broken-link codes are a lost connection (db::ConnectionLost), which the connection
// answers by reconnecting.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/driver.h"
#include "db/odbc/connection_string.h"

namespace shipmap::db::odbc {

enum class Product { Oracle, Sqlite };

// The setting that asks for row arrays ("on") or rows one by one ("off").
inline constexpr std::string_view kRowArrays = "Row_Arrays";

// The product a server's SQL_DBMS_NAME names; nothing for one this program does not speak.
std::optional<Product> product_from_dbms_name(std::string_view name);

// True for an ODBC error that means the connection is gone: SQLSTATE 08S01, 08003, 08007, or an
// Oracle server's native code of a broken link or ended session.
bool is_lost_connection(std::string_view sqlstate, long native_code, bool oracle);

// The plant extension the SQLite ODBC driver is made to load, always an absolute path:
// SHIPMAP_PLANT_EXTENSION when set (an absolute path to a file, else nothing), else
// shipmap_plant.so beside the program or library file holding this code (as the kernel maps it,
// never argv[0]), else in <libdir>/shipmap reached from that folder, else in the <libdir>/shipmap
// compiled in. Never in the working folder. Empty when none exists.
std::string plant_extension_path();

class OdbcDriver : public Driver {
  public:
    explicit OdbcDriver(std::string id) : id_(std::move(id)) {}
    std::string id() const override { return id_; }
    std::unique_ptr<Session> connect(const Settings& settings) override;

  private:
    std::string id_;
};

// Makes the ODBC driver available to db::Connection::set_driver_id() under `id`.
void register_odbc_driver(const std::string& id);

}  // namespace shipmap::db::odbc
