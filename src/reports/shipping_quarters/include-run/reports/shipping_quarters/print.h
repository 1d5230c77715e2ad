#pragma once
// One view of the shipping map as a report over a ShippingMapRun's tables, with the events that
// fill it while it is laid out: the company logo when a generation starts (the run's, put in once
// per print object), the page header's texts from the run's last prepare() of the view, and the
// legend, taken once per generation when the summary is reached and shown only when it has rows.
// The report reads the main rows as they arrive.
//
// Needs Qt Gui (the report engine) and no widgets. UI thread only.

#include <cstdint>

#include "reportengine/layout.h"
#include "reports/memtable_pipeline.h"
#include "reports/shipping_quarters/layout.h"
#include "reports/shipping_quarters/run.h"

namespace shipmap::reports::shipping_quarters {

class ShippingMapPrint {
  public:
    // Builds the view's layout over run.data(view)'s tables and sets the report's events to the
    // handlers below. `run` must outlive the print object.
    ShippingMapPrint(ShippingMapRun& run, View view);
    ShippingMapPrint(const ShippingMapPrint&) = delete;
    ShippingMapPrint& operator=(const ShippingMapPrint&) = delete;

    View view() const { return view_; }

    // The slaughter-date line as the run's last prepare() of the view left it: shown or not, and
    // its two dates. Call after each prepare().
    void show_dates();

    // The events.
    void on_generate();     // a new generation; the logo, once
    void on_page_header();  // emission date-time shown or not; the three filter captions
    void on_summary();      // the run's legend, loaded once per generation; shown when it has rows

    MemTablePipeline main, legend;
    reportengine::Report report;
    ShippingMapItems items;

  private:
    ShippingMapRun& run_;
    View view_;
    std::uint64_t generation_ = 0, legend_generation_ = 0;
};

}  // namespace shipmap::reports::shipping_quarters
