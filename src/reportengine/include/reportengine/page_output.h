#pragma once
// The one loop that runs a report into a device: the paginator lays the pages out, each page of
// the range asked for goes to the device as it completes, and the device finishes its document
// once the last page is laid out (and the page count is known). The PDF writer and the text dump
// are such devices; another output (page images, HTML) is another device, not another loop.
// The preview lays its pages out a slice at a time on the user-interface thread with the same
// paginator (page_viewer.h). UI thread only.

#include <QString>
#include <functional>
#include <optional>

#include "core/datetime.h"
#include "reportengine/layout.h"
#include "reportengine/page.h"

namespace shipmap::reportengine {

// Where the pages of a run go.
class PageDevice {
  public:
    virtual ~PageDevice() = default;
    // A page of the range, in order.
    virtual void add(const Page& page) = 0;
    // Every page was laid out; `total_pages` of them, the range's and the others. The device
    // completes its document here.
    virtual void finish(int total_pages) = 0;
};

struct PageRunOptions {
    // The date-time the PrintDateTime variables show; the clock at the start of the run when not
    // given.
    std::optional<core::DateTime> print_time;
    // Only pages first_page to last_page (1-based; 0: to the end) go to the device; the others
    // are still laid out, so that page numbers and totals stay those of the whole report. A range
    // without any page of the report is an error.
    int first_page = 1, last_page = 0;
    // Called after each page laid out with the pages given to the device so far; returning false
    // cancels the run.
    std::function<bool(int pages_written)> progress;
};

enum class PageRunResult { Written, Cancelled };

// Runs `report` into `device`. A cancelled run never calls finish(). Throws std::runtime_error
// for a range without pages; exceptions of the report's events and of the device pass through.
PageRunResult run_into(Report& report, PageDevice& device, const PageRunOptions& options);

// The text dump device: each page as dump_page() writes it, one after the other, in UTF-8, into
// `path` as OutputFile writes any document (complete or not at all). Throws std::runtime_error
// when the file cannot be written.
PageRunResult write_text_dump(Report& report, const QString& path, const PageRunOptions& options);

}  // namespace shipmap::reportengine
