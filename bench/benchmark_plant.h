#pragma once
// The benchmark plant: what `shipmap sample-db --days 30 --heads-per-day 1500` writes, and the
// run the benchmarks time on it (line 1, the product view, every one of its 30 slaughter days).

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "core/datetime.h"
#include "plantdb/sample.h"

namespace shipmap::bench {

// A day as the screen's date boxes take it, dd/mm/yyyy.
inline std::string day_text(core::DateTime d) {
    const core::CivilDateTime c = core::to_civil(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", c.day, c.month, c.year);
    return buf;
}

// The first and last of the plant's 30 slaughter days.
inline std::string first_day() {
    return day_text({core::parse_iso_datetime(plantdb::kSampleLastSlaughterDay)->days - 29});
}
inline std::string last_day() {
    return day_text(*core::parse_iso_datetime(plantdb::kSampleLastSlaughterDay));
}

// Writes the benchmark plant to `path` with the command line `exe`.
inline void make_benchmark_plant(const std::string& exe, const std::string& path) {
    const std::string make =
        "'" + exe + "' sample-db '" + path + "' --days 30 --heads-per-day 1500 > /dev/null";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("failed: " + make);
}

}  // namespace shipmap::bench
