// The shipping map of the whole benchmark plant, written as `shipmap report` writes it.
//
// The benchmark plant is what `shipmap sample-db --days 30 --heads-per-day 1500` writes, made in
// a temporary folder and removed at the end. The run is the product view of line 1 over all 30
// slaughter days, to PDF: the command as a scheduled job starts it (process start, connection,
// the main and legend statements, pagination and the PDF), timed from outside. Printed:
//   report_seconds     wall time of the command
//   report_rows        detail lines printed
//   report_pages       pages written
//   report_rows_per_s  rows / seconds
// The sample's demo credentials are used (user DEMO, password "demo", the demo role password).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "benchmark_plant.h"

#ifndef SHIPMAP_EXE
#error "SHIPMAP_EXE must name the shipmap command"
#endif

namespace {

std::string run(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    if (pclose(pipe) != 0) throw std::runtime_error("failed: " + command + "\n" + out);
    return out;
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("shipmap-report-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int status = 0;
    try {
        const std::string exe = SHIPMAP_EXE;
        const std::string plant = (dir / "plant.db").string();
        shipmap::bench::make_benchmark_plant(exe, plant);
        const std::string from = shipmap::bench::first_day(), to = shipmap::bench::last_day();
        const std::string pdf = (dir / "map.pdf").string();
        const std::string command =
            "env -u SHIPMAP_ROLE_PASSWORD -u SHIPMAP_CONFIG SHIPMAP_PASSWORD=demo '" + exe +
            "' report --db '" + plant + "' --user DEMO --line 1 --from " + from + " --to " + to +
            " --view product --out '" + pdf + "'";
        const auto start = std::chrono::steady_clock::now();
        const std::string out = run(command);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        long rows = 0, pages = 0;
        const auto colon = out.rfind(": ");
        if (colon == std::string::npos ||
            std::sscanf(out.c_str() + colon, ": %ld linhas, %ld p\xc3\xa1ginas", &rows, &pages) !=
                2)
            throw std::runtime_error("unexpected output: " + out);
        std::printf("report_seconds %.3f s\n", seconds);
        std::printf("report_rows %ld\n", rows);
        std::printf("report_pages %ld\n", pages);
        std::printf("report_rows_per_s %.0f rows/s\n", rows / seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report_bench: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
