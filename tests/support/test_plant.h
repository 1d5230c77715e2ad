#pragma once
// A small sample plant in a throw-away file, with one user DEMO (and others as asked) and the
// application role granted to DEMO, the passwords given by the test. Hashes use the lowest cost so
// tests stay fast.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "plantdb/sample.h"
#include "plantdb/schema.h"
#include "plantdb/security.h"
#include "support/temp_db.h"

namespace shipmap::testing {

class TestPlant {
  public:
    TestPlant(const std::string& user_password, const std::string& role_password, int days,
              int heads_per_day, const std::vector<std::string>& users_without_role = {}) {
        sqlite3* db = nullptr;
        sqlite3_open(file_.path().c_str(), &db);
        plantdb::create_plant_schema(db);
        plantdb::create_security_schema(db);
        plantdb::create_user(db, "DEMO", plantdb::hash_password(user_password, {}, 1));
        for (const std::string& user : users_without_role)
            plantdb::create_user(db, user, plantdb::hash_password(user_password, {}, 1));
        plantdb::create_role(db, plantdb::kApplicationRole,
                             plantdb::hash_password(role_password, {}, 1));
        plantdb::grant_role(db, plantdb::kApplicationRole, "DEMO");
        plantdb::SampleOptions options;
        options.days = days;
        options.heads_per_day = heads_per_day;
        plantdb::write_sample_data(db, options);
        sqlite3_close(db);
    }
    std::string path() const { return file_.path(); }

    // Runs SQL straight on the file (bypassing every check).
    // Runs `sql` on the plant file; a statement that fails fails the test (a reader still busy
    // with the file is waited for a while first).
    void exec(const std::string& sql) const {
        sqlite3* db = nullptr;
        sqlite3_open(file_.path().c_str(), &db);
        sqlite3_busy_timeout(db, 5000);
        char* error = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
            ADD_FAILURE() << "plant: " << (error ? error : "?") << "\n" << sql;
        sqlite3_free(error);
        sqlite3_close(db);
    }

  private:
    TempDb file_;
};

}  // namespace shipmap::testing
