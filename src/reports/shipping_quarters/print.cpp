#include "reports/shipping_quarters/print.h"

#include <QImage>

namespace shipmap::reports::shipping_quarters {

ShippingMapPrint::ShippingMapPrint(ShippingMapRun& run, View view)
    : main(run.data(view).rows), legend(run.data(view).legend_rows), run_(run), view_(view) {
    // The pipelines offer their fields before their tables open.
    main.declare_fields(engine_fields(main_fields(view)));
    main.follow(&run.rows_arriving(view));
    legend.declare_fields(engine_fields(legend_fields(view)));
    items = build_shipping_map(report, view, main, legend);
    report.before_generate = [this](reportengine::Report&) { on_generate(); };
    report.page_header.before_print = [this](reportengine::Band&) { on_page_header(); };
    report.summary.before_print = [this](reportengine::Band&) { on_summary(); };
}

void ShippingMapPrint::show_dates() {
    const ShippingMapHeader& h = run_.data(view_).header;
    items.date_region->visible = h.date_line;
    if (h.date_line) {
        items.first_date->caption = h.first_date;
        items.last_date->caption = h.last_date;
    }
}

void ShippingMapPrint::on_generate() {
    ++generation_;
    reportengine::Image& image = *items.logo;
    if (!image.visible || image.tag != 0) return;
    image.tag = 1;
    if (const QImage* logo = run_.logo(view_))
        image.picture = logo->copy();
    else
        image.clear_picture();
}

void ShippingMapPrint::on_page_header() {
    const ShippingMapHeader& h = run_.data(view_).header;
    items.emission_time->visible = h.emission;
    items.emission_caption->visible = h.emission;
    items.family->caption = h.family;
    items.qualification->caption = h.qualification;
    items.packing_list->caption = h.packing_list;
}

void ShippingMapPrint::on_summary() {
    // Only the run being printed has a legend to load.
    if (run_.prepared_view() != view_) return;
    // A summary laid out again within one generation (on the next page, or when a page is drawn
    // again) keeps the legend it loaded.
    if (legend_generation_ != generation_) {
        legend_generation_ = generation_;
        run_.load_legend(view_);
    }
    items.legend->visible = !run_.data(view_).legend_rows.empty();
}

}  // namespace shipmap::reports::shipping_quarters
