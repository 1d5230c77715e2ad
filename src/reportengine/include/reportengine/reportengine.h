#pragma once
// The banded report engine: the one header a report's author includes.
//
// A report is a layout (layout.h) over data pipelines (pipeline.h): page setup, a page header
// and footer on every page, a detail band per record, nested groups with headers and footers, a
// summary band, and child reports placed in bands. Lengths are millimetres throughout.
//
// Running it: a Paginator (paginator.h) lays the bands out into pages of primitives (page.h);
// run_into() (page_output.h) hands each page to a device: write_pdf() (pdf.h) and
// write_text_dump() are such devices, and render_page_image() (painter.h) draws one page. Every
// device draws the same page model, so every device breaks pages identically.
//
// The engine proper (this header, library shipmap_reportengine) needs Qt Core and Qt Gui only and
// a QGuiApplication at run time. The devices that need widgets are a library of their own,
// shipmap_reportengine_widgets: print_report() (printer.h) and the PageViewer widget
// (page_viewer.h), which shows pages while they are generated.
//
// Everything runs on the user-interface thread.

#include "reportengine/format.h"
#include "reportengine/layout.h"
#include "reportengine/page.h"
#include "reportengine/page_output.h"
#include "reportengine/paginator.h"
#include "reportengine/painter.h"
#include "reportengine/pdf.h"
#include "reportengine/pipeline.h"
#include "reportengine/value.h"
