// How long the plant takes to refuse a login, by the kind of mistake: an unknown user must cost
// what a wrong password for a real user costs, so that timing cannot tell which users exist.
//
// A small sample plant with one account at the default hashing cost is made in a temporary
// folder; each kind of login is tried many times through the plant driver, and the medians are
// printed:
//   login_ms_unknown_user     an account that does not exist
//   login_ms_wrong_password   a real account, a wrong password
//   login_ms_right_password   a real account, its password (the connection then opens)
//   login_time_ratio_unknown_over_wrong   goal: 0.8 to 1.25

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "plantdb/plant_driver.h"
#include "plantdb/sample.h"
#include "plantdb/schema.h"
#include "plantdb/security.h"

namespace {

using namespace shipmap;

double median_ms(const std::string& file, const std::string& user, const std::string& password,
                 int rounds) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        db::Connection c;
        c.set_driver_id(plantdb::kPlantDriverId);
        c.params().set(db::kDatabase, file);
        c.params().set(db::kUserName, user);
        c.params().set(db::kPassword, password);
        const auto start = std::chrono::steady_clock::now();
        try {
            c.open();
        } catch (const db::Error&) {
        }
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("shipmap-login-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "plant.db").string();
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    plantdb::create_plant_schema(db);
    plantdb::create_security_schema(db);
    plantdb::create_user(db, "DEMO", plantdb::hash_password("the-right-password"));
    plantdb::create_role(db, plantdb::kApplicationRole, plantdb::hash_password("ROLEPW"));
    plantdb::grant_role(db, plantdb::kApplicationRole, "DEMO");
    sqlite3_close(db);
    plantdb::register_plant_driver();

    const int rounds = 31;
    const double unknown = median_ms(file, "NOBODY", "some-password", rounds);
    const double wrong = median_ms(file, "DEMO", "some-password", rounds);
    const double right = median_ms(file, "DEMO", "the-right-password", rounds);
    std::printf("login_ms_unknown_user %.2f\n", unknown);
    std::printf("login_ms_wrong_password %.2f\n", wrong);
    std::printf("login_ms_right_password %.2f\n", right);
    std::printf("login_time_ratio_unknown_over_wrong %.3f (goal 0.8 to 1.25)\n", unknown / wrong);
    std::filesystem::remove_all(folder);
    return 0;
}
