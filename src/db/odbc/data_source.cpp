#include "db/odbc/data_source.h"

#include <dlfcn.h>
#include <odbcinst.h>

namespace shipmap::db::odbc {

namespace {

// A value of the data source `dsn`; "" when not set.
std::string dsn_value(const std::string& dsn, const char* key) {
    char value[1024] = {};
    const int n = SQLGetPrivateProfileString(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
    // The lookup went into the configuration library's process-wide cache, which it never frees:
    // the library stays loaded when a host unloads this code, so the cache is not lost with it.
    dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return n > 0 ? std::string(value) : std::string();
}

}  // namespace

std::string resolved_attribute(const Attributes& attributes, const char* key) {
    if (const std::string* v = find_attribute(attributes, key)) return *v;
    const std::string* dsn = find_attribute(attributes, "DSN");
    return dsn && !find_attribute(attributes, "Driver") ? dsn_value(*dsn, key) : std::string();
}

std::string data_source_database(const std::string& server) {
    if (server.empty()) return {};
    return resolved_attribute(connection_attributes(server, "", ""), "Database");
}

}  // namespace shipmap::db::odbc
