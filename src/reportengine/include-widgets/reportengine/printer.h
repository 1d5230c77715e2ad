#pragma once
// The printer device: a run of a report sent to a printer chosen on a QPrinter. UI thread only.

#include <QPrinter>
#include <functional>
#include <stdexcept>

#include "reportengine/layout.h"

class QWidget;

namespace shipmap::reportengine {

// Puts the report's page setup on `printer`: paper size and orientation, the named printer (or
// leaves the default one), one- or two-sided printing when the layout says which (the printer's
// own default otherwise), the document name (the print job's name), full-page coordinates.
void apply_page_setup(const PageSetup& setup, QPrinter& printer);

// Told after each page is drawn, with the number of pages printed so far; false cancels the job.
using PrintProgress = std::function<bool(int printed)>;

// Thrown when the progress cancelled a job: nothing reached the printer.
class PrintCancelled : public std::runtime_error {
  public:
    PrintCancelled() : std::runtime_error("impressão cancelada") {}
};

// Runs `report` and prints it on `printer`, which the caller has set up (see apply_page_setup, or
// a print dialog): the report's own PDF, the same document as the PDF device writes, goes to the
// printer's queue as one job (with the printer's duplex, copies and the print dialog's printer
// options), or into the printer's output file when it prints to a file. The PDF is complete
// before anything is sent, so a cancelled or failed run sends nothing. When the printer carries a
// page range (fromPage()/toPage(), 1-based), only those pages are printed. Returns the number of
// pages printed. Throws std::runtime_error when printing cannot be done (no printer, a refused
// job, an unwritable file, a range without pages), PrintCancelled when `progress` said stop.
int print_report(Report& report, QPrinter& printer, const PrintProgress& progress = {});

// As print_report(), with a progress window over `parent` ("Imprimindo página N…", and "de M"
// when `total_pages` is known) whose "Cancelar" stops the job; the window keeps being painted
// and answering while the pages are drawn, and it is modal to `parent`'s window.
int print_report_showing_progress(Report& report, QPrinter& printer, QWidget* parent,
                                  int total_pages = 0);

// Shows the print dialog over `parent` (page range and copies enabled) and prints with progress
// when the user accepts. Returns false when the user cancelled the dialog or the printing.
bool print_report_with_dialog(Report& report, QPrinter& printer, QWidget* parent,
                              int total_pages = 0);

}  // namespace shipmap::reportengine
