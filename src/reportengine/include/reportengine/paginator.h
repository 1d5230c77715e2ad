#pragma once
// Pagination: runs a Report over its pipeline and lays its bands out into pages.
//
// Printing order: the page header opens every page; for each record the headers of the groups
// that break (outer to inner), the detail band, and, before the next record, the footers of the
// groups that close (inner to outer); after the last record the remaining footers and the summary
// band; the page footer closes every page at the bottom margin.
//
// Pagination streams: advance() lays out a few bands at a time, and a page is complete as soon as
// it closes. The paginator keeps no page content: it keeps a small checkpoint per page (record,
// place in the printing order, group state, running totals), from which render_page() lays that
// page out again. Events therefore run again when a page is drawn again (see Band::before_print).
//
// The layout's structure (bands, groups and items) must not change while a run lasts; events may
// change captions, visible flags and pictures. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/datetime.h"
#include "reportengine/layout.h"
#include "reportengine/page.h"

namespace shipmap::reportengine {

class TextMeasure;

class Paginator {
  public:
    // Receives each completed page, in order; the page is the sink's to keep or drop.
    using PageSink = std::function<void(Page&&)>;

    // `report` is not owned and must outlive the paginator.
    explicit Paginator(Report& report);
    ~Paginator();
    Paginator(const Paginator&) = delete;
    Paginator& operator=(const Paginator&) = delete;

    // The date-time that PrintDateTime variables show; by default the clock at start().
    void set_print_time(std::optional<core::DateTime> fixed) { fixed_print_time_ = fixed; }
    // What the bands' heights are measured with (not owned; it must outlive the paginator): the
    // report's fonts (report_text_measure()) unless set. Pages drawn still use the report's
    // fonts, so another measure is for computing page breaks alone (advance() without a sink).
    void set_text_measure(const TextMeasure& measure);

    // Starts a run: checks the layout (throws std::invalid_argument naming an unknown field or
    // group), resets every total and calls Report::before_generate. Any earlier run is dropped.
    void start();

    // Lays out at most `max_bands` further bands. With a sink, each page that completes is built
    // with its primitives and handed to the sink; without one, only the page breaks are computed.
    // Returns true once the run is finished. An exception from an event ends the run: the pages
    // completed before it can still be drawn with render_page(), and start() begins a new run.
    bool advance(int max_bands, const PageSink& sink = {});
    // Runs to the end; the same as advance() without a limit.
    void run(const PageSink& sink = {});

    bool finished() const;
    // Pages whose content is final: every page up to the one being laid out.
    int completed_pages() const;

    // Lays page `index` (0-based, below completed_pages()) out again and returns it.
    Page render_page(int index);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::optional<core::DateTime> fixed_print_time_;
};

// Convenience: every page of a run of `report`, in memory. For tests and small reports.
std::vector<Page> paginate_all(Report& report, std::optional<core::DateTime> print_time = {});

}  // namespace shipmap::reportengine
