// The main statement of the benchmark plant through the SQLite ODBC driver, against the same
// statement on the embedded driver.
//
// The benchmark plant is what `shipmap sample-db --days 30 --heads-per-day 1500` writes, made in
// a temporary folder and removed at the end. On each connection the shipping map's run prepares
// the product view of line 1 over all 30 slaughter days (the main statement built from its
// template, executed and read whole into its table), five rounds each, alternating, the best
// round of each counted. The SQLite ODBC driver is
// registered in the temporary folder's own odbcinst.ini. Printed:
//   odbc_rows                  rows of the main statement
//   embedded_prepare_seconds   the run's prepare, its rows read to the end, on the embedded driver
//   odbc_prepare_seconds       the same through the SQLite ODBC driver
//   odbc_fetch_rows_per_s      rows / odbc_prepare_seconds
//   odbc_over_embedded_ratio   odbc / embedded (goal at most 1.3)

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "benchmark_run.h"
#include "core/datetime.h"
#include "db/connection.h"
#include "db/odbc/odbc_driver.h"
#include "plantdb/plant_driver.h"
#include "plantdb/sample.h"
#include "reports/shipping_quarters/run.h"
#include "session/connection_setup.h"

#ifndef SHIPMAP_EXE
#error "SHIPMAP_EXE must name the shipmap command"
#endif
#ifndef SHIPMAP_SQLITE_ODBC_DRIVER
#error "SHIPMAP_SQLITE_ODBC_DRIVER must name the SQLite ODBC driver"
#endif

namespace {

namespace sq = shipmap::reports::shipping_quarters;

// One prepare of the product view on a new connection to `server`: seconds, and the rows read.
double prepare_seconds(const std::string& server, const sq::ShippingMapFilter& filter, long& rows) {
    shipmap::db::Connection connection;
    shipmap::session::configure_main_connection(connection);
    shipmap::session::connect_main(connection, {server, "DEMO", "demo", "1"});
    sq::ShippingMapRun run(connection);
    run.load_lists();
    const auto start = std::chrono::steady_clock::now();
    if (auto refusal = run.prepare(filter))
        throw std::runtime_error("the run was refused: " + refusal->message.toStdString());
    run.finish_rows(sq::View::Product);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rows = run.data(sq::View::Product).rows.record_count();
    return seconds;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("shipmap-odbc-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int status = 0;
    try {
        const std::string plant = (dir / "plant.db").string();
        shipmap::bench::make_benchmark_plant(SHIPMAP_EXE, plant);
        std::ofstream(dir / "odbcinst.ini") << "[SQLite3]\nDriver=" SHIPMAP_SQLITE_ODBC_DRIVER "\n";
        std::ofstream(dir / "odbc.ini") << "";
        setenv("ODBCSYSINI", dir.c_str(), 1);
        setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
        unsetenv("SHIPMAP_ROLE_PASSWORD");  // the sample's demo role password
        unsetenv("SHIPMAP_CONFIG");
        shipmap::plantdb::register_plant_driver();
        shipmap::db::odbc::register_odbc_driver(shipmap::session::kProductionDriverId);

        const sq::ShippingMapFilter filter = shipmap::bench::benchmark_filter();

        // Rounds alternate between the two drivers, so that a busy moment of the machine weighs
        // on both; the best round of each counts.
        long embedded_rows = 0, odbc_rows = 0;
        double embedded = 1e9, odbc = 1e9;
        for (int round = 0; round < 5; ++round) {
            embedded = std::min(embedded, prepare_seconds(plant, filter, embedded_rows));
            odbc = std::min(odbc,
                            prepare_seconds("Driver=SQLite3;Database=" + plant, filter, odbc_rows));
        }
        if (odbc_rows != embedded_rows) throw std::runtime_error("the two drivers read other rows");
        std::printf("odbc_rows %ld\n", odbc_rows);
        std::printf("embedded_prepare_seconds %.3f s\n", embedded);
        std::printf("odbc_prepare_seconds %.3f s\n", odbc);
        std::printf("odbc_fetch_rows_per_s %.0f rows/s\n", odbc_rows / odbc);
        std::printf("odbc_over_embedded_ratio %.3f (goal at most 1.3)\n", odbc / embedded);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "odbc_bench: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
