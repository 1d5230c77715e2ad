#pragma once
// The printer device: a run of a report drawn on a QPrinter. UI thread only.

#include <QPrinter>

#include "reportengine/layout.h"

class QWidget;

namespace shipmap::reportengine {

// Puts the report's page setup on `printer`: paper size and orientation, the named printer (or
// leaves the default one), no duplex unless asked, the document name, full-page coordinates.
void apply_page_setup(const PageSetup& setup, QPrinter& printer);

// Runs `report` and prints its pages on `printer`, which the caller has set up (see
// apply_page_setup). When the printer carries a page range (fromPage()/toPage(), 1-based), only
// those pages are printed; copies are the printer's. Returns the number of pages printed. Throws
// std::runtime_error when printing cannot start.
int print_report(Report& report, QPrinter& printer);

// Shows the print dialog over `parent` (page range and copies enabled) and prints when the user
// accepts. Returns false when the user cancelled.
bool print_report_with_dialog(Report& report, QPrinter& printer, QWidget* parent);

}  // namespace shipmap::reportengine
