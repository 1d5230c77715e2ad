#pragma once
// The printed shipping map of beef quarters: the one layout description both views are built from.
//
// The product view ("Conforme Expedição", ppRelatorio) and the invoice view ("Conforme Nota
// Fiscal", ppRelatorioNF) print the same page: an A4 portrait page header with the logo, the title
// and the filter box; five nested groups (family group, shipping date, order, invoice, product)
// with their headers and totals rows; one detail line per shipped quarter on an eight-column grid;
// a page footer with the user, the emission date-time and the page number; and a summary with the
// grand total and the legend by destination. The views differ in their component names, in whether
// the legend is kept together on one page, by fractions of a millimetre and in a few fields'
// declarations: layout.cpp's kViewLayouts holds one entry per view.
//
// Lengths are millimetres from the top left of the band (or region) that holds an item. Every item
// carries the component name the report screen knows it by. The layout reads its two pipelines
// and calls no events of its own: the view's ShippingMapPrint (print.h) hooks the events on the
// returned items.
// UI thread only.

#include <vector>

#include "reportengine/layout.h"
#include "reports/shipping_quarters/view.h"

namespace shipmap::reports::shipping_quarters {

// A field of the main or legend pipeline as the layout expects it.
struct FieldSpec {
    const char* name;
    const char* type;  // "string", "double", "integer", "date-time"
    int length;
    int display_width;
};

// The 26 fields of the main rows, in position order, as each view declares them.
const std::vector<FieldSpec>& main_fields(View view);
// The 10 fields of the legend rows, in position order.
const std::vector<FieldSpec>& legend_fields(View view);
// The fields as a pipeline declares them to the engine.
std::vector<reportengine::Field> engine_fields(const std::vector<FieldSpec>& fields);

// The items of a built view that the screen's events and the run read or change. Pointers into
// the report, valid while it lives.
struct ShippingMapItems {
    reportengine::Report* report = nullptr;
    reportengine::Band* header = nullptr;             // ppHeaderBand1 / ppHeaderBand2
    reportengine::Band* summary = nullptr;            // ppSummaryBand1 / ppSummaryBand3
    reportengine::Image* logo = nullptr;              // ppImage1 / ppImage2
    reportengine::Label* family = nullptr;            // ppLbFamilia / ppLBFamiliaNF
    reportengine::Label* qualification = nullptr;     // ppLbProcedencia / ppLBProcedenciaNF
    reportengine::Label* packing_list = nullptr;      // ppLbRomaneio / ppLBRomaneioNF
    reportengine::Region* date_region = nullptr;      // ppRegionDataAbate / ppRegionDataAbateNFE
    reportengine::Label* first_date = nullptr;        // ppLabelDataInicial / ppLabelDataInicialNFE
    reportengine::Label* last_date = nullptr;         // ppLabelDataFinal / ppLabelDataFinalNFE
    reportengine::Label* emission_caption = nullptr;  // ppLabel3 / ppLabel65
    reportengine::SystemVariable* emission_time = nullptr;  // ppSystemVariable1 / ppSystemVariable4
    reportengine::SystemVariable* page_number = nullptr;    // ppSystemVariable3 / ppSystemVariable2
    reportengine::SubReport* legend = nullptr;              // ppSubReport1 / ppSubReport2
    reportengine::Group* groups[5] = {};  // family, shipping date, order, invoice, product
};

// Builds `view` into `report`, which must be empty (no groups, no items): page setup, bands,
// groups, items. `main` and `legend` are the view's pipelines (not owned; they must outlive every
// run). The layout is checked against the pipelines' fields when a run starts.
ShippingMapItems build_shipping_map(reportengine::Report& report, View view,
                                    reportengine::Pipeline& main, reportengine::Pipeline& legend);

// The smallest size the inspection service's text of the page header shrinks to before it is cut.
inline constexpr double kSifMinimumPt = 6.0;

// The fixed label at the left of the page footer.
inline constexpr const char* kVendorLabel = "shipmap";

}  // namespace shipmap::reports::shipping_quarters
