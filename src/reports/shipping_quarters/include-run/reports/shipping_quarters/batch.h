#pragma once
// The shipping map without a window, for scheduled runs: the filters of the request are checked
// and looked up as the screen's fields check them when the user leaves them, then a
// ShippingMapRun prepares the chosen view and its report is written to a PDF file or to the
// report engine's text dump instead of the preview, the PDF can be sent to a print queue, and
// the view's rows can be written as a spreadsheet instead.
//
// Needs a QGuiApplication (any platform, "offscreen" included; no widgets) and a session whose
// main connection is open on the plant. UI thread only.

#include <QString>
#include <functional>
#include <optional>

#include "core/datetime.h"
#include "reportengine/print_queue.h"
#include "reports/shipping_quarters/output_format.h"
#include "reports/shipping_quarters/run.h"
#include "reports/shipping_quarters/view.h"
#include "session/context.h"

namespace shipmap::reports::shipping_quarters {

struct BatchRequest {
    // The line, the filters and the view, by codes and date texts: checked as the screen checks
    // its fields.
    ShippingMapRequest filters;
    QString out;  // the file written, replaced only once complete; may be empty to print
    // PDF; the engine's text dump of the pages; or the rows as a spreadsheet (CSV, XLSX).
    using Format = OutputFormatId;
    Format format = Format::Pdf;
    // The PDF is also sent to this print queue ("": the system's default printer), as it is.
    std::optional<QString> printer;
    // The emission date-time printed in the footer; the clock when the run starts if not given.
    std::optional<core::DateTime> print_time;
    // Told how far the run is: once the rows are read (pages 0), then after every page written.
    std::function<void(int rows, int pages)> progress;
    // Asked at each point where the run may stop, by its name: "page" after each page laid out,
    // "row" before each spreadsheet row, "send" after each piece of the PDF sent to the printer.
    // False stops the run there: it throws reportengine::Cancelled, and leaves nothing behind (no
    // file, no temporary file or folder, no print job).
    std::function<bool(const char* point)> go_on;
};

enum class BatchResult {
    Written,  // the file holds the report
    Refused,  // a check refused the run (a message said why) or there was no data; nothing written
};

// What a written run printed.
struct BatchStats {
    int rows = 0;  // main rows (detail lines)
    int pages = 0;
};

struct BatchOutcome {
    BatchResult result = BatchResult::Refused;
    std::optional<ShippingMapRefusal> refusal;   // why, when refused: the screen's message
    BatchStats stats;                            // when written
    std::optional<reportengine::QueuedJob> job;  // when printed
};

// Runs the request on the session's main connection (the legend on its second connection).
// Throws on database, conversion and file errors (nothing written then), and
// reportengine::Cancelled when the request's go_on stopped it.
BatchOutcome run_shipping_map(session::Context& session, const BatchRequest& request);

// As run_shipping_map(), showing a refusal through ui::messages() as the screen shows it, and
// filling `stats` (when given) once the file is written.
BatchResult run_batch(session::Context& session, const BatchRequest& request,
                      BatchStats* stats = nullptr);

}  // namespace shipmap::reports::shipping_quarters
