#pragma once
// Private to reportengine: the first job of a run (see paginator.cpp): a report's layout resolved
// once, at start(), into what laying it out reads on every band. Each item gets the pipeline and
// field it prints, each calculated total a slot among the run's running totals, each band whether
// its texts may grow and whether its rules may merge with the next placement's, and each child
// report its bands and totals.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "reportengine/layout.h"

namespace shipmap::reportengine {

// An item with what compiling resolved for it.
struct Entry {
    Item* item = nullptr;
    Pipeline* pipeline = nullptr;  // DataText: the pipeline read; CalcTotal: the body's pipeline
    int field = -1;                // DataText, CalcTotal Sum: the field index
    int slot = -1;                 // CalcTotal: index of its running total
    std::vector<Entry> children;   // Region
};

struct CompiledBand {
    Band* band = nullptr;
    std::vector<Entry> entries;
    std::size_t item_count = 0;  // to detect items added or removed while running
    bool has_wrap = false;
    bool mergeable = true;  // no fills: its rules may merge with the same band's next rules
    std::vector<SubReport*> subreports;
};

// A calculated total's running value: where it reads and when it starts again.
struct TotalSlot {
    CalcTotal* item = nullptr;
    int body = 0;          // 0: the main report; 1 + n: the n-th child report
    int field = -1;        // Sum only
    int reset_level = -1;  // group index, or -1 for never
};

struct ChildBody {
    SubReport* sub = nullptr;
    Pipeline* pipeline = nullptr;
    CompiledBand title, detail, summary;
    std::vector<int> total_slots;
};

// Which of a child report's bands child_band() answers.
enum class ChildBand : std::uint8_t { Title, Detail, Summary };

struct CompiledReport {
    Pipeline* main = nullptr;
    int group_count = 0;
    std::vector<int> break_fields;  // per group, outer to inner: the field its break watches
    std::unordered_map<const Band*, CompiledBand> bands;
    std::vector<ChildBody> children;
    std::vector<TotalSlot> total_slots;
    std::vector<int> main_total_slots;  // the slots the main report's detail adds to

    // A band of the report. Throws std::logic_error when its items changed since compiling.
    const CompiledBand& compiled(const Band& band) const;
    const CompiledBand& child_band(int child, ChildBand which) const;
};

// Throws std::invalid_argument naming what does not resolve: an unknown field or pipeline, a
// total that resets at a group the report does not hold, a child report out of place, more than
// 64 groups.
CompiledReport compile_report(Report& report);

// The text style of a text item; null for any other kind.
const TextStyle* text_style(const Item& item);

}  // namespace shipmap::reportengine
