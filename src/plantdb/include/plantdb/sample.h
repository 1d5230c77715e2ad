#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;

namespace shipmap::plantdb {

// The sample plant is dated, never relative to today, so a file made twice is the same file:
// slaughter days run up to and including SampleOptions::last_day (kSampleLastSlaughterDay unless
// told otherwise), one day per SampleOptions::days, and every shipment is invoiced on the day
// after its carcasses' slaughter.
inline constexpr std::string_view kSampleLastSlaughterDay = "2026-12-01";

// Company 1 owns the logo and most of the slaughter; its line 1 is the first line the line list
// offers while company 1 is the session's company, and the report of that line over the sample's
// days lists every family group, several orders, chambers and destinations.
inline constexpr int kSampleMainCompany = 1;
inline constexpr int kSampleMainLine = 1;

struct SampleOptions {
    int days = 3;                    // slaughter days, 1..3660
    int heads_per_day = 20;          // carcasses slaughtered per day, 1..100000
    std::uint64_t seed = 1;          // varies weights, tags, customers, stock places, orders
    std::string demo_user = "DEMO";  // database user given the companies 1, 2 and 3; 1..30 chars
    // The last slaughter day, "YYYY-MM-DD" from 1900-01-01 to 9998-12-30 (its invoices are dated
    // the day after). A plant made to try the screen ends today; tests keep the fixed day.
    std::string last_day = std::string(kSampleLastSlaughterDay);
};

struct SampleSummary {
    // Every table the sample writes, with its row count after writing.
    std::vector<std::pair<std::string, std::int64_t>> rows_per_table;
    SampleOptions options;

    // "sample plant: 3 days, 20 heads/day, seed 1: TELVA_PEC.REGISTRO_ABATE 60, ..."
    std::string one_line() const;
};

// Fills `db` (owned by the caller), on which create_plant_schema has run and which holds no plant
// rows yet, with a deterministic sample plant: the same options give the same content. Writes
// in one savepoint, so it may run inside or outside a transaction; on failure nothing is written.
//
// Throws std::invalid_argument for options out of range (before writing) and std::runtime_error
// with SQLite's message when a statement fails (for instance on a second run over the same rows).
//
// Per slaughter day and head: one carcass (TELVA_PEC.REGISTRO_ABATE), two sides, three quarters
// per side (hindquarter, forequarter, plate), each quarter in its own box (TELVA_PCP.LOTE_ENTRADA);
// about eleven quarters in twelve are shipped on orders invoiced the next day.
SampleSummary write_sample_data(sqlite3* db, const SampleOptions& options);

}  // namespace shipmap::plantdb
