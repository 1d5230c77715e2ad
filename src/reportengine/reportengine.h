#pragma once
// The banded report engine: the one header a report's author includes.
//
// A report is a layout (layout.h) over data pipelines (pipeline.h): page setup, a page header
// and footer on every page, a detail band per record, nested groups with headers and footers, a
// summary band, and child reports placed in bands. Lengths are millimetres throughout.
//
// Running it: a Paginator (paginator.h) lays the bands out into pages of primitives (page.h);
// write_pdf() (pdf.h), print_report() (printer.h) and render_page_image() (painter.h) draw those
// pages, and the PageViewer widget (page_viewer.h) shows them while they are generated. Every
// device draws the same page model, so every device breaks pages identically.
//
// Everything runs on the user-interface thread.

#include "reportengine/format.h"
#include "reportengine/layout.h"
#include "reportengine/page.h"
#include "reportengine/page_viewer.h"
#include "reportengine/paginator.h"
#include "reportengine/painter.h"
#include "reportengine/pdf.h"
#include "reportengine/pipeline.h"
#include "reportengine/printer.h"
#include "reportengine/value.h"
