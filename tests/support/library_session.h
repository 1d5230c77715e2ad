#pragma once
// The library loaded and connected to a test plant as a host does it (the role password in the
// environment, the settings text handed to DBSyncXE: user DEMO, company 1), and released again.

#include <cstdlib>
#include <string>

#include "host/library_state.h"
#include "support/test_plant.h"

namespace shipmap::testing {

inline void connect_library(const TestPlant& plant, const std::string& user_password,
                            const std::string& role_password) {
    setenv("SHIPMAP_ROLE_PASSWORD", role_password.c_str(), 1);
    host::library_load();
    const std::string settings = "SERVER NAME=" + plant.path() +
                                 "\nUSER NAME=DEMO\nPASSWORD=" + user_password +
                                 "\nDEFAULT COMPANY=1";
    host::DBSyncXE(settings.c_str());
}

inline void release_library() {
    host::library_unload();
    unsetenv("SHIPMAP_ROLE_PASSWORD");
}

}  // namespace shipmap::testing
