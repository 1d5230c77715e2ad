#pragma once
// The PDF device: a run of a report written as a PDF file, with the fonts embedded as subsets.
// Pages are written as they are laid out (page_output.h) and not kept. UI thread only.

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "core/datetime.h"
#include "reportengine/layout.h"
#include "reportengine/page.h"
#include "reportengine/page_output.h"

namespace shipmap::reportengine {

enum class PdfBackend {
    // Our own writer: the page model straight into PDF objects, glyph runs of the font files,
    // fonts embedded as subsets (named with a subset tag). The default; much faster.
    Native,
    // QPdfWriter through the same QPainter code as the screen and the printer.
    Painter,
};

// The run's print time, page range and progress are those of any device (PageRunOptions). For
// the PDF, the progress counts the pages handed to the writer: the last few may still be on their
// way to the file. The Painter backend writes "…" for a page count.
struct PdfOptions : PageRunOptions {
    PdfBackend backend = PdfBackend::Native;
    // Byte-identical output for the same pages: a fixed creation date (2000-01-01), and the
    // PrintDateTime variables show that date too, whatever print_time says. With the Painter
    // backend the object order is stable only while the process's hash seed is fixed
    // (QT_HASH_SEED=0, as the tests run).
    bool deterministic = false;
    QString title;  // empty: the report's document name
    QString creator = QStringLiteral("shipmap");
    int resolution = 1200;  // Painter backend: device units per inch of the page content
};

using PdfResult = PageRunResult;

// Runs `report` and writes its pages to `path`. The document is written to a temporary file and
// reaches `path` only once complete (see OutputFile: a link's target is replaced, a device or a
// pipe is written into, a directory is refused), so a failure or a cancellation leaves `path` as
// it was and no partial file behind. Throws std::runtime_error when the file cannot be written
// (std::invalid_argument for a directory); exceptions of the report's events pass through (with
// the same guarantee).
PdfResult write_pdf(Report& report, const QString& path, const PdfOptions& options = {});

// The same for pages already laid out (all of one paper size). Throws std::invalid_argument for
// an empty list.
PdfResult write_pdf(const std::vector<Page>& pages, const QString& path,
                    const PdfOptions& options = {});

}  // namespace shipmap::reportengine
