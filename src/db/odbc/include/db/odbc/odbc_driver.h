#pragma once
// The plant's production database through ODBC (unixODBC).
//
// Settings: "Database" is an ODBC data source: a connection string when it holds '='
// ("Driver=SQLite3;Database=/srv/plant.db"), else a data source name. "User_Name" and "Password"
// go to the driver as UID and PWD, replacing any the string holds. No error text ever holds the
// password or a connection string with it.
//
// The server's product (SQL_DBMS_NAME) decides the dialect (db/oracle/server_dialect.h): Oracle
// takes every statement as written; the SQLite ODBC driver on a plant file and a PostgreSQL plant
// take them translated. A plant file gets the plant extension (shipmap_plant.so, added as the
// driver's LoadExt when the string has none), which gives it the plant's routines, runtime
// functions, logon and role checks, and describes the declared types of result columns. Any other
// product is refused, naming it.
// `:NAME` parameters become `?` markers, one per occurrence, each bound by name. From a server,
// rows are fetched in arrays of the connection's rows per fetch, unless a column has no bound on
// its size (long text, binary); from the SQLite driver, which holds a whole result itself, row by
// row. The setting "Row_Arrays" ("on" or "off") overrides the choice. Long values come in pieces.
// Errors carry the SQLSTATE, the native code and the driver's text; SQLSTATE 08S01, 08003, 08007
// and the dialect's own lost-link states and codes are a lost connection (db::ConnectionLost),
// which the connection answers by reconnecting.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/driver.h"
#include "db/odbc/connection_string.h"

namespace shipmap::db::odbc {

// The setting that asks for row arrays ("on") or rows one by one ("off").
inline constexpr std::string_view kRowArrays = "Row_Arrays";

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
