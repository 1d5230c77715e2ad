#pragma once
// How the library prepares its main database connection, shared by the session module and the
// diagnostic command line so both connect the same way.
//
// configure_main_connection() sets the connection's options (rows per fetch 300, automatic
// reconnection on, the standard data-type mapping rules) and binds after_connect_main() to its
// after-connect event. after_connect_main() runs on every new physical connection:
//   1. SET ROLE TELVA_USER IDENTIFIED BY "<the role password deployment setting>"
//   2. BEGIN TELVA.SET_NLS_PARAMETERS; END;
//   3. BEGIN TELVA.PKG_TELVA.SET_EMPRESA(:empresa); END;  with the "DEFAULT COMPANY" setting, or
//      the company the host selected last when there is one (a reconnection must not fall back
//      to the default company behind the host's back)
// each only if the one before succeeded; errors propagate. The role password goes only into the
// statement handed to the database and never into an error text.

#include <optional>
#include <string>
#include <string_view>

#include "db/connection.h"

namespace shipmap::session {

inline constexpr std::string_view kDefaultCompanySetting = "DEFAULT COMPANY";
// The driver of the plant's production database server.
inline constexpr const char* kProductionDriverId = "Ora";

void configure_main_connection(db::Connection& connection);
void after_connect_main(db::Connection& connection,
                        std::optional<double> selected_company = std::nullopt);

// What a host or the command line gives to reach the plant's database.
struct PlantLogin {
    std::string server;  // "SERVER NAME": a plant database file, or an ODBC data source
    std::string user;
    std::string password;
    std::string default_company;  // "DEFAULT COMPANY"; empty: none
};

// The one way the main connection connects (the host's DBSyncXE and the command line alike):
// closes it, sets the login, chooses the driver by the server name and opens it, which runs the
// after-connect steps configured by configure_main_connection(). An existing regular file is the
// embedded plant (its driver, db::kPlantFileDriverId, must be registered); a name with '/' and
// no '=' is a file that is missing; any other name is an ODBC data source or connection string
// for the production database (kProductionDriverId), refused with a message naming the server
// while no such driver is registered. Errors propagate, leaving the connection closed.
void connect_main(db::Connection& connection, const PlantLogin& login);

// "DEFAULT COMPANY" read as a decimal number with the process-wide decimal separator; 0 when
// the setting is missing, empty or not a number.
double default_company(const db::Settings& settings);

}  // namespace shipmap::session
