#pragma once
// The ODBC configuration of the build tree (SHIPMAP_TEST_ODBC_DIR: odbcinst.ini registering the
// SQLite ODBC driver, the PostgreSQL ODBC driver and the other-product test driver, and an empty
// odbc.ini), for GoogleTest programs: call before the first connection. Never the machine's /etc
// configuration. The plant extension is the build's (SHIPMAP_TEST_PLANT_EXTENSION).

#include <cstdlib>
#include <string>

#ifndef SHIPMAP_TEST_ODBC_DIR
#error "SHIPMAP_TEST_ODBC_DIR must name the tests' ODBC configuration folder"
#endif

namespace shipmap::testing {

inline void use_test_odbc_config() {
#ifdef SHIPMAP_TEST_PLANT_EXTENSION
    setenv("SHIPMAP_PLANT_EXTENSION", SHIPMAP_TEST_PLANT_EXTENSION, 1);
#endif
    setenv("ODBCSYSINI", SHIPMAP_TEST_ODBC_DIR, 1);
    setenv("ODBCINI", (std::string(SHIPMAP_TEST_ODBC_DIR) + "/odbc.ini").c_str(), 1);
}

}  // namespace shipmap::testing
