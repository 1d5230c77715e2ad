// The shipping map of the whole benchmark plant, written as `shipmap report` writes it.
//
// The benchmark plant is what `shipmap sample-db --days 30 --heads-per-day 1500` writes, made in
// a temporary folder and removed at the end. The run is the product view of line 1 over all 30
// slaughter days, to PDF: the command as a scheduled job starts it (process start, connection,
// the main and legend statements, pagination and the PDF), timed from outside. Printed:
//   report_seconds     wall time of the command (best of 3)
//   report_rows        detail lines printed
//   report_pages       pages written
//   report_rows_per_s  rows / seconds
//   peak_rss_mb_report the command's peak resident memory (the largest of the 3)
//   report_sql_seconds the main and legend statements of the same run alone, read to the end
//                      into their tables on an open connection, in this process (best of 3)
//   main_statement_first_row_seconds  the run's statement to its first row in that process
//                      (prepare() with the logo and the plant's setting read; best of 3)
//   report_over_sql_ratio  report_seconds / report_sql_seconds: what the rest of the command
//                      (process start, connection, pagination, PDF) adds to its statements
//   peak_rss_mb_csv_157k, peak_rss_mb_xlsx_157k  the command's peak resident memory writing
//                      the same rows as CSV and as XLSX
//   peak_rss_mb_csv_1m, peak_rss_mb_xlsx_1m  the same on a plant of 200 days of 1,500 heads
//                      (`--days 200 --heads-per-day 1500`, about 1,047,000 rows, made for this)
// The sample's demo credentials are used (user DEMO, password "demo", the demo role password).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmark_run.h"

#ifndef SHIPMAP_EXE
#error "SHIPMAP_EXE must name the shipmap command"
#endif

namespace {

struct Ran {
    std::string out;
    long peak_rss_kb = 0;
};

// Runs `argv` (no shell) and returns its standard output and its peak resident memory.
Ran run(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(fds[1]);
    Ran ran;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) ran.out.append(buf, n);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + argv.at(0) + "\n" + ran.out);
    ran.peak_rss_kb = usage.ru_maxrss;
    return ran;
}

// `shipmap report` of line 1's product view over `days` slaughter days ending on the sample's
// last one, written to `out` (its suffix chooses the format).
std::vector<std::string> report_command(const std::string& exe, const std::string& plant, int days,
                                        const std::string& out) {
    namespace core = shipmap::core;
    const core::DateTime last =
        *core::parse_iso_datetime(shipmap::plantdb::kSampleLastSlaughterDay);
    return {"/usr/bin/env",
            "-u",
            "SHIPMAP_ROLE_PASSWORD",
            "-u",
            "SHIPMAP_CONFIG",
            "SHIPMAP_PASSWORD=demo",
            exe,
            "report",
            "--db",
            plant,
            "--user",
            "DEMO",
            "--line",
            "1",
            "--from",
            shipmap::bench::day_text({last.days - (days - 1)}),
            "--to",
            shipmap::bench::day_text(last),
            "--view",
            "product",
            "--out",
            out};
}

// The peak resident memory, in MB, of writing the rows of `days` days of `plant` as each format.
void spreadsheet_peaks(const std::string& exe, const std::string& plant, int days,
                       const std::filesystem::path& dir, const char* size) {
    for (const char* format : {"csv", "xlsx"}) {
        const std::string out = (dir / (std::string("map.") + format)).string();
        const Ran ran = run(report_command(exe, plant, days, out));
        long rows = 0;
        const auto colon = ran.out.rfind(": ");
        if (colon == std::string::npos ||
            std::sscanf(ran.out.c_str() + colon, ": %ld linhas", &rows) != 1)
            throw std::runtime_error("unexpected output: " + ran.out);
        std::printf("peak_rss_mb_%s_%s %.1f MB (%ld rows)\n", format, size,
                    ran.peak_rss_kb / 1024.0, rows);
        std::fflush(stdout);
        std::filesystem::remove(out);
    }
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
        const std::vector<std::string> command = {"/usr/bin/env",
                                                  "-u",
                                                  "SHIPMAP_ROLE_PASSWORD",
                                                  "-u",
                                                  "SHIPMAP_CONFIG",
                                                  "SHIPMAP_PASSWORD=demo",
                                                  exe,
                                                  "report",
                                                  "--db",
                                                  plant,
                                                  "--user",
                                                  "DEMO",
                                                  "--line",
                                                  "1",
                                                  "--from",
                                                  from,
                                                  "--to",
                                                  to,
                                                  "--view",
                                                  "product",
                                                  "--out",
                                                  pdf};
        // Best of three, as the statements alone below: this machine's speed wanders.
        double seconds = 1e300;
        long peak_rss_kb = 0;
        std::string out;
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            const Ran ran = run(command);
            seconds = std::min(
                seconds,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            peak_rss_kb = std::max(peak_rss_kb, ran.peak_rss_kb);
            out = ran.out;
        }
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
        std::printf("peak_rss_mb_report %.1f MB\n", peak_rss_kb / 1024.0);

        // The same run's two statements alone.
        namespace sq = shipmap::reports::shipping_quarters;
        shipmap::bench::BenchmarkSession session(plant);
        // One after the other on the main connection, each read to its end.
        sq::ShippingMapRun run_alone(session.connection);
        run_alone.load_lists();
        const sq::ShippingMapFilter filter = shipmap::bench::benchmark_filter();
        double sql = 1e300, first_row = 1e300;
        for (int round = 0; round < 3; ++round) {
            const auto begin = std::chrono::steady_clock::now();
            // prepare() returns once the main statement gave its first row.
            if (run_alone.prepare(filter)) throw std::runtime_error("the run was refused");
            first_row = std::min(
                first_row,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            run_alone.finish_rows(sq::View::Product);
            run_alone.load_legend(sq::View::Product);
            sql = std::min(
                sql,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        }
        std::printf("main_statement_first_row_seconds %.3f s\n", first_row);
        std::printf("report_sql_seconds %.3f s (%d rows)\n", sql,
                    run_alone.data(sq::View::Product).rows.record_count());
        std::printf("report_over_sql_ratio %.2f\n", seconds / sql);

        // The rows as a spreadsheet: the benchmark plant, then one of about a million rows.
        spreadsheet_peaks(exe, plant, 30, dir, "157k");
        const std::string big = (dir / "plant-1m.db").string();
        const std::string make =
            "'" + exe + "' sample-db '" + big + "' --days 200 --heads-per-day 1500 > /dev/null";
        if (std::system(make.c_str()) != 0) throw std::runtime_error("failed: " + make);
        spreadsheet_peaks(exe, big, 200, dir, "1m");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "report_bench: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
