/*
 * Fills two in-memory tables with predictable rows and lays out a Report over them, so a test can
 * render pages without a database. The constructor adds the rows and then calls build(), which
 * connects the bands to the tables by pointer and the items to their columns by field name.
 * Customer footer and summary get their totals from one shared helper, which differs only in
 * caption and in the group that restarts the sums. Tests may still change the page settings or the
 * items kept as pointers before they render.
 */
#pragma once
// A small report with every kind of item, for the device and viewer tests: orders grouped by
// customer, a picture and a title in the page header, ruled detail lines with a weight column,
// totals per customer, a grand total and a legend child report in the summary.

#include <QBuffer>
#include <QImage>
#include <memory>

#include "reportengine/layout.h"

namespace shipmap::reportengine::testing {

// The report points at the tables and the customer group inside this same object, so the sample
// must stay in place and alive while its report is used.
struct SampleReport {
    MemoryPipeline orders{{{"CUSTOMER", FieldType::Text},
                           {"ITEM", FieldType::Int64},
                           {"PRODUCT", FieldType::Text},
                           {"WEIGHT", FieldType::Float}}};
    MemoryPipeline legend{{{"KIND", FieldType::Text}, {"PIECES", FieldType::Float}}};
    // Declared after both tables, so it is destroyed before the data it points to.
    Report report;
    // This and the two pointers below are set by build() and refer to items that live in the
    // report's bands.
    Label* title = nullptr;
    Image* logo = nullptr;
    SubReport* legend_report = nullptr;

    // `customers` groups of `items_each` rows; weights item * 1.25.
    SampleReport(int customers, int items_each) {
        // Rows go in customer by customer, so equal CUSTOMER values stay together for the group
        // that breaks on that field. For c = 1 and i = 2 the row is "Customer 2", 1002, "Product
        // C", 3.75. Item numbers stay distinct up to 1000 rows per customer; product letters start
        // again after 26.
        for (int c = 0; c < customers; ++c)
            for (int i = 0; i < items_each; ++i)
                orders.add_row(
                    {Value{"Customer " + std::to_string(c + 1)}, Value{std::int64_t{c * 1000 + i}},
                     Value{std::string("Product ") + char('A' + i % 26)}, Value{(i + 1) * 1.25}});
        legend.add_row({Value{std::string("Front")}, Value{3.0}});
        // The zero is there for blank_when_zero in the legend's PIECES column.
        legend.add_row({Value{std::string("Hind")}, Value{0.0}});
        build();
    }

    // Encodes the picture in memory, so the sample needs no image file on disk.
    static QByteArray png_bytes() {
        QImage img(40, 20, QImage::Format_RGB32);
        img.fill(QColor("#3060c0"));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        return bytes;
    }

  private:
    void build() {
        Report& r = report;
        r.pipeline = &orders;
        // Read once: the frames made from it do not follow a later change of the page's size or
        // margins.
        const double width = r.page.printable_width();

        r.page_header.height = 30;
        logo = &r.page_header.add<Image>();
        logo->frame = {0, 1, 40, 16};
        logo->set_picture(png_bytes());
        title = &r.page_header.add<Label>();
        title->caption = "Orders by Customer";
        title->style.font = {"Arial", 14, true};
        title->style.align = Align::Right;
        title->frame = {100, 10, 94.7, 6};
        auto& box = r.page_header.add<Shape>();
        // Spans 18 to 28 in a header 30 high: below the picture, which ends at 17, and around the
        // filter and code labels, which start at 20.
        box.frame = {0, 18, width, 10};
        auto& filter = r.page_header.add<Label>();
        // Angle brackets, accents and a dash show whether a device prints a caption literally,
        // without taking it for markup or losing letters.
        filter.caption = "Família: <Todas> — Procedência";
        filter.style.font = {"Arial", 8, true};
        filter.frame = {2, 20, 100, 4};
        auto& code = r.page_header.add<Label>();
        code.caption = "R14";
        code.style.font = {"Arial", 11, true};
        code.style.align = Align::Right;
        code.style.transparent = false;
        code.style.background = QColor("#EEEEEE");
        code.frame = {180, 20, 15, 6};

        Group& customer = r.add_group();
        customer.break_field = "CUSTOMER";
        customer.header.height = 7;
        auto& bar = customer.header.add<Shape>();
        bar.frame = {0, 0, width, 7};
        bar.border = Qt::transparent;
        bar.fill = QColor("#EFEFEF");
        auto& name = customer.header.add<DataText>();
        name.field = "CUSTOMER";
        name.style.font = {"Arial", 9, true};
        name.frame = {2, 1.5, 100, 4};

        r.detail.height = 3.704;
        // Four rules bound three columns: ITEM from 1 to 28, PRODUCT from 32 to 112 and WEIGHT
        // from 125 to 165. Moving a rule means checking these frames too.
        const double rules[] = {0, 30, 120, width};
        for (double x : rules) {
            auto& rule = r.detail.add<Line>();
            rule.orientation = Line::Orientation::Vertical;
            rule.position = Line::Position::Left;
            // As high as the detail band itself, so the rules of successive rows meet in unbroken
            // lines.
            rule.frame = {x, 0, 0, 3.704};
        }
        auto& item = r.detail.add<DataText>();
        item.field = "ITEM";
        item.style.font.size_pt = 8;
        item.style.align = Align::Right;
        item.frame = {1, 0.265, 27, 3};
        auto& product = r.detail.add<DataText>();
        product.field = "PRODUCT";
        product.style.font.size_pt = 8;
        product.frame = {32, 0.265, 80, 3};
        auto& weight = r.detail.add<DataText>();
        weight.field = "WEIGHT";
        // The part after the semicolon is for negative numbers. Both group thousands and keep
        // three decimals, so 1.25 prints with its decimals filled up to 250.
        weight.format = DisplayFormat("#,0.000;-#,0.000");
        weight.style.font.size_pt = 8;
        weight.style.align = Align::Right;
        weight.frame = {125, 0.265, 40, 3};

        customer.footer.height = 5.5;
        auto& top = customer.footer.add<Line>();
        top.frame = {0, 0, width, 0};
        // Passing the group makes count and sum start again for each customer; the nullptr given
        // for the summary lets them run over the whole report.
        add_totals(customer.footer, "Total Customer", &customer);

        r.summary.height = 20;
        add_totals(r.summary, "Grand Total", nullptr);
        legend_report = &r.summary.add<SubReport>();
        // The legend's bands add up to 6 + 2 × 4.763 + 6 = 21.526, while the summary has 12 left
        // below 8 and this frame has height 0. Neither height states the space the child takes.
        legend_report->frame = {0, 8, width, 0};
        ChildReport& child = legend_report->child;
        child.pipeline = &legend;
        child.title.height = 6;
        auto& legend_title = child.title.add<Label>();
        legend_title.caption = "Legend";
        legend_title.style.font = {"Arial", 10, true};
        legend_title.frame = {2, 1, 50, 4};
        child.detail.height = 4.763;
        auto& kind = child.detail.add<DataText>();
        kind.field = "KIND";
        kind.style.font.size_pt = 8;
        kind.frame = {2, 0.794, 60, 3};
        auto& pieces = child.detail.add<DataText>();
        pieces.field = "PIECES";
        pieces.blank_when_zero = true;
        pieces.style.font.size_pt = 8;
        pieces.style.align = Align::Right;
        pieces.frame = {70, 0.794, 20, 3};
        child.summary.height = 6;
        auto& all = child.summary.add<CalcTotal>();
        all.field = "PIECES";
        all.style.font.size_pt = 8;
        all.style.align = Align::Right;
        // Same left edge, width and alignment as the PIECES column above, so the total of 3 lines
        // up under its figures.
        all.frame = {70, 1.5, 20, 3};

        r.page_footer.height = 4.233;
        auto& vendor = r.page_footer.add<Label>();
        vendor.caption = "shipmap";
        vendor.style.font.size_pt = 8;
        vendor.frame = {0, 0.529, 26, 3};
        auto& when = r.page_footer.add<SystemVariable>();
        // This text changes from run to run, so the full text of a page cannot be compared with a
        // fixed one.
        when.variable = SystemVariable::Variable::PrintDateTime;
        when.style.font.size_pt = 8;
        when.frame = {120, 0.529, 30, 3};
        auto& page_no = r.page_footer.add<SystemVariable>();
        page_no.style.font.size_pt = 8;
        page_no.style.align = Align::Right;
        page_no.frame = {160, 0.529, 27.59, 3};
    }

    // With 30 rows per customer, a customer's footer counts 30 and sums 1.25 × (30 × 31 / 2) =
    // 581.25; for two customers the grand total is 60 and 1162.5.
    static void add_totals(Band& band, const QString& caption, const Group* reset) {
        auto& label = band.add<Label>();
        label.caption = caption;
        label.style.font = {"Arial", 9, true};
        label.style.align = Align::Right;
        label.frame = {0, 1, 30, 4};
        auto& count = band.add<CalcTotal>();
        // Counting rows needs no field, so none is set; the sum below names WEIGHT and keeps the
        // default function.
        count.function = CalcTotal::Function::Count;
        count.reset_group = reset;
        count.style.font = {"Arial", 9, true};
        count.style.align = Align::Right;
        count.frame = {30, 1, 10.7, 4};
        auto& pieces = band.add<Label>();
        pieces.caption = "Pieces";
        pieces.style.font = {"Arial", 9, true};
        pieces.frame = {41.8, 1, 20, 4};
        auto& sum = band.add<CalcTotal>();
        sum.field = "WEIGHT";
        sum.reset_group = reset;
        sum.format = DisplayFormat("#,0.000;-#,0.000");
        sum.style.font = {"Arial", 9, true};
        sum.style.align = Align::Right;
        // Ends at 165 like the WEIGHT column of the detail, so the sums stand under the weights,
        // with "kg" starting just after at 166.
        sum.frame = {125, 1, 40, 4};
        auto& kg = band.add<Label>();
        kg.caption = "kg";
        kg.style.font = {"Arial", 9, true};
        kg.style.auto_size = true;
        kg.style.align = Align::Right;
        kg.frame = {166, 1, 5, 4};
    }
};

}  // namespace shipmap::reportengine::testing
