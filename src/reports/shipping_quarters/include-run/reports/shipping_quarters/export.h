#pragma once
// A prepared view of the shipping map as a spreadsheet: every detail line in the printed order,
// each with the values of the groups it prints under (family group, shipping date, traceability
// code, order, invoices, client, product) and its own columns; in an XLSX a second sheet holds
// the legend, loaded as the printed summary loads it.
//
// Needs no widgets. UI thread only.

#include <QString>
#include <functional>

#include "reportengine/table_export.h"
#include "reports/shipping_quarters/run.h"
#include "reports/shipping_quarters/view.h"

namespace shipmap::reports::shipping_quarters {

// The columns of the detail lines and of the legend, headed as the report heads them.
std::vector<reportengine::ExportColumn> export_columns();
std::vector<reportengine::ExportColumn> legend_export_columns();

// The name an export of `filter`'s rows is offered under, without its suffix: the view, the line
// and the slaughter dates (or the packing list without the date filter), as a file name holds
// them ("Mapeamento Conforme Expedição - linha 1 - 29-11-2026 a 01-12-2026").
QString export_file_name(const ShippingMapFilter& filter);

// Writes the rows of `view`'s last prepare() of `run` to `path` as `format`. Returns the number
// of detail lines written. Throws as reportengine::export_tables() (which asks `go_on`, when
// given, before each row) and on database errors of the legend's statement.
int export_view(ShippingMapRun& run, View view, reportengine::ExportFormat format,
                const QString& path, const std::function<bool()>& go_on = {});

}  // namespace shipmap::reports::shipping_quarters
