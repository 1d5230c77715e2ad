// Memory over many whole lives of the library in one process: each run loads the library,
// connects to a sample plant, writes the shipping map to a PDF, calls LibExit and unloads, as a
// host that opens the report all day long does. Printed:
//   soak_runs                  runs made
//   soak_rss_mb_after_warmup   resident memory after the first 50 runs
//   soak_rss_mb_at_end         resident memory after the last run
//   soak_rss_growth_percent    growth from the one to the other (goal: under 5)
//   soak_ms_per_run            mean time of a run

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "plantdb/sample.h"
#include "plantdb/schema.h"
#include "plantdb/security.h"
#include "support/report_in_library.h"

namespace {

double rss_mb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

}  // namespace

int main() {
    using namespace shipmap;
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("shipmap-soak-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string plant = (dir / "plant.db").string();
    sqlite3* db = nullptr;
    sqlite3_open(plant.c_str(), &db);
    plantdb::create_plant_schema(db);
    plantdb::create_security_schema(db);
    plantdb::create_user(db, "DEMO", plantdb::hash_password("soak-pw", {}, 1));
    plantdb::create_role(db, plantdb::kApplicationRole,
                         plantdb::hash_password("SOAKROLEPW", {}, 1));
    plantdb::grant_role(db, plantdb::kApplicationRole, "DEMO");
    plantdb::write_sample_data(db, plantdb::SampleOptions{});
    sqlite3_close(db);
    setenv("SHIPMAP_ROLE_PASSWORD", "SOAKROLEPW", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A runtime folder of its own (Qt wants one, mode 700), so the runs print nothing else.
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const int runs = 500, warmup = 50;
    const QString pdf = QString::fromStdString((dir / "map.pdf").string());
    double warm = 0;
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    try {
        for (int i = 1; i <= runs; ++i) {
            testing::report_in_library(plant, "soak-pw", pdf);
            if (i == warmup) warm = rss_mb();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "soak_bench: %s\n", e.what());
        status = 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double end = rss_mb();
    std::printf("soak_runs %d\n", runs);
    std::printf("soak_rss_mb_after_warmup %.1f\n", warm);
    std::printf("soak_rss_mb_at_end %.1f\n", end);
    std::printf("soak_rss_growth_percent %.2f (goal under 5)\n",
                warm > 0 ? (end - warm) / warm * 100 : 0.0);
    std::printf("soak_ms_per_run %.1f\n", seconds * 1000 / runs);
    fs::remove_all(dir);
    return status;
}
