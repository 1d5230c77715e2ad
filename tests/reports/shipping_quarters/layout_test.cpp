// The shipping map's layout on rows held in memory: how its groups break and page, its totals,
// its legend's cells and where the legend goes when the page runs out.

#include "reports/shipping_quarters/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/format_settings.h"
#include "reportengine/page.h"
#include "reportengine/paginator.h"
#include "reportengine/pipeline.h"
#include "reportengine/text_metrics.h"

namespace shipmap::reports::shipping_quarters {
namespace {

namespace re = reportengine;

core::DateTime at(int day, int hour, int minute) {
    return core::make_datetime({2026, 12, day, hour, minute, 0});
}

struct Row {
    std::string family;
    core::DateTime shipped;
    double order;
    std::string invoice;
    std::string product;
    double chamber;
    double weight;
    std::string order_number = {};  // "PV-<order>" when empty
};

struct LegendRow {
    std::string destination;
    double hind_pieces, hind_weight, fore_pieces, fore_weight, plate_pieces, plate_weight, pieces,
        weight;
};

// A view over rows in memory, with the fields its pipelines declare.
class MapOnRows {
  public:
    explicit MapOnRows(View view)
        : main_(engine_fields(main_fields(view))), legend_(engine_fields(legend_fields(view))) {
        items = build_shipping_map(report, view, main_, legend_);
        // The date line as a run with the date filter fills it.
        items.first_date->caption = "29/11/2026";
        items.last_date->caption = "01/12/2026";
    }

    void add(const Row& r) {
        const int n = main_.row_count() + 1;
        const std::string order_number =
            r.order_number.empty()
                ? std::string("PV-").append(std::to_string(static_cast<int>(r.order)))
                : r.order_number;
        main_.add_row({order_number,
                       r.order,
                       r.invoice,
                       r.family,
                       r.shipped,
                       1001.0,
                       "1001 - CLIENTE",
                       r.chamber,
                       "CAMARA",
                       std::int64_t{11},
                       r.product,
                       "PRODUTO " + r.product,
                       std::int64_t{1},
                       static_cast<double>(n),
                       "A",
                       "105300000000001",
                       "E",
                       r.weight,
                       "UE",
                       1.0,
                       "DEMO",
                       sif,
                       "(1) LINHA 1",
                       0.0,
                       re::Value{},
                       "4321ØØ"});
    }
    void add_legend(const LegendRow& l) {
        legend_.add_row({l.hind_pieces, l.fore_pieces, l.plate_pieces, l.hind_weight, l.fore_weight,
                         l.plate_weight, l.weight, l.pieces, "E", l.destination});
    }

    std::vector<re::Page> pages() { return re::paginate_all(report, at(2, 10, 0)); }

    re::Report report;
    ShippingMapItems items;
    std::string sif = "SIF 4321";

  private:
    re::MemoryPipeline main_, legend_;
};

// The texts of a page, in drawing order.
std::vector<const re::TextPrim*> texts(const re::Page& page) {
    std::vector<const re::TextPrim*> out;
    for (const auto& p : page.items)
        if (const auto* t = std::get_if<re::TextPrim>(&p)) out.push_back(t);
    return out;
}

// The texts on the same line as the first text equal to `anchor` (tops within a millimetre: a
// figure printed smaller keeps the baseline, so its top is a little lower), left to right.
std::vector<QString> line_of(const re::Page& page, const QString& anchor) {
    const auto all = texts(page);
    const auto it = std::find_if(all.begin(), all.end(),
                                 [&](const re::TextPrim* t) { return t->text == anchor; });
    if (it == all.end()) return {};
    std::vector<const re::TextPrim*> line;
    for (const re::TextPrim* t : all)
        if (std::abs(t->box.top - (*it)->box.top) < 1.0) line.push_back(t);
    std::sort(line.begin(), line.end(), [](auto* a, auto* b) { return a->box.left < b->box.left; });
    std::vector<QString> out;
    for (const re::TextPrim* t : line) out.push_back(t->text);
    return out;
}

// Where a text's glyphs are: its measured width placed in its box by its alignment, from the
// box's top down a line of its font.
re::RectMm ink(const re::TextPrim& t) {
    const double w = re::text_width_mm(t.font, t.text);
    const double left = t.align == re::Align::Left    ? t.box.left
                        : t.align == re::Align::Right ? t.box.right() - w
                                                      : t.box.left + (t.box.width - w) / 2;
    return {left, t.box.top, w, 0.9 * re::line_height_mm(t.font)};
}

// Every pair of drawn texts whose glyphs overlap, as "a / b".
std::vector<std::string> overlapping_texts(const re::Page& page) {
    const auto all = texts(page);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (std::size_t j = i + 1; j < all.size(); ++j) {
            const re::RectMm a = ink(*all[i]), b = ink(*all[j]);
            const double eps = 0.01;
            if (a.left < b.right() - eps && b.left < a.right() - eps && a.top < b.bottom() - eps &&
                b.top < a.bottom() - eps)
                out.push_back(all[i]->text.toStdString() + " / " + all[j]->text.toStdString());
        }
    }
    return out;
}

const re::TextPrim* first_text(const re::Page& page,
                               const std::function<bool(const re::TextPrim&)>& pred) {
    for (const re::TextPrim* t : texts(page))
        if (pred(*t)) return t;
    return nullptr;
}

int page_with(const std::vector<re::Page>& pages, const QString& text) {
    for (const re::Page& p : pages)
        for (const re::TextPrim* t : texts(p))
            if (t->text == text) return p.number;
    return 0;
}

int count_of(const re::Page& page, const QString& text) {
    const auto all = texts(page);
    return static_cast<int>(
        std::count_if(all.begin(), all.end(), [&](auto* t) { return t->text == text; }));
}

class ShippingLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = core::format_settings();
        core::format_settings().decimal_separator = '.';
        core::format_settings().thousands_separator = ',';
    }
    void TearDown() override { core::format_settings() = saved_; }

  private:
    core::FormatSettings saved_;
};

TEST_F(ShippingLayout, GroupsBreakAndPageAsTheShippingMapNeeds) {
    MapOnRows map(View::Product);
    // One family, two shipping times on one day, then a second family.
    // Rows of an invoice come by chamber, then product: product 3001 from chamber 2 after
    // chamber 1's products.
    map.add({"Dianteiro", at(1, 8, 10), 1, "10001", "3001", 1, 50.0});
    map.add({"Dianteiro", at(1, 8, 10), 1, "10001", "3001", 1, 51.5});
    map.add({"Dianteiro", at(1, 8, 10), 1, "10001", "3005", 1, 10.0});
    map.add({"Dianteiro", at(1, 8, 10), 1, "10001", "3001", 2, 52.0});
    map.add({"Dianteiro", at(1, 14, 35), 2, "10002", "3002", 1, 40.0});
    map.add({"Traseiro", at(2, 8, 20), 3, "10003", "1001", 1, 60.0});
    map.add_legend({"E - UNIAO EUROPEIA", 1, 60, 3, 153.5, 1, 40, 5, 253.5});
    const auto pages = map.pages();
    ASSERT_EQ(pages.size(), 3u);  // a page per shipping date-time, none blank

    // Page 1: the first date starts on the first page; the product from two chambers forms two
    // product groups under one invoice.
    EXPECT_EQ(count_of(pages[0], "Dianteiro"), 1);
    EXPECT_EQ(count_of(pages[0], "Total Produto"), 3);
    EXPECT_EQ(count_of(pages[0], "PRODUTO 3001"), 2);
    EXPECT_EQ(line_of(pages[0], "Total NF"),
              (std::vector<QString>{"Total NF", "4", "Peças", "163.500", "kg"}));
    EXPECT_EQ(line_of(pages[0], "Total Data"),
              (std::vector<QString>{"Total Data", "4", "Peças", "163.500", "kg"}));
    EXPECT_EQ(count_of(pages[0], "Total Família"), 0);

    // Page 2: a new time of the same day is a new date group on a new page; the family header is
    // printed again above it, and the family closes there with its own total.
    EXPECT_EQ(count_of(pages[1], "Dianteiro"), 1);
    EXPECT_EQ(count_of(pages[1], "01/12/2026 14:35:00"), 1);
    EXPECT_EQ(line_of(pages[1], "Total Família"),
              (std::vector<QString>{"Total Família", "5", "Peças", "203.500", "kg"}));

    // Page 3: a group of one record prints every totals row; the grand total closes the report.
    for (const char* caption : {"Total Produto", "Total NF", "Total Data", "Total Família"})
        EXPECT_EQ(line_of(pages[2], caption)[1], "1") << caption;
    EXPECT_EQ(line_of(pages[2], "Total Geral"),
              (std::vector<QString>{"Total Geral", "6", "Peças", "263.500", "kg"}));
    EXPECT_EQ(count_of(pages[2], "Legenda"), 1);
    EXPECT_EQ(count_of(pages[2], QString::fromUtf8("Página 3")), 1);
}

TEST_F(ShippingLayout, LegendCellsAreBlankAtZeroWhileRowTotalsPrintZero) {
    MapOnRows map(View::Product);
    map.add({"Dianteiro", at(1, 8, 0), 1, "1", "3001", 1, 10.0});
    map.add_legend({"C - CHINA", 0, 0, 12, 1234.5, 0, 0, 12, 1234.5});
    map.add_legend({"Z - NADA", 0, 0, 0, 0, 0, 0, 0, 0});
    const auto pages = map.pages();
    const re::Page& last = pages.back();
    EXPECT_EQ(line_of(last, "C - CHINA"),
              (std::vector<QString>{"C - CHINA", "12", "1,234.500", "12", "1,234.500"}));
    EXPECT_EQ(line_of(last, "Z - NADA"), (std::vector<QString>{"Z - NADA", "0", "0.000"}));
    // The legend's total line: the same rules over the column sums.
    EXPECT_EQ(line_of(last, "Legenda").size(), 1u);
    const auto all = texts(last);
    const auto total =
        std::find_if(all.begin(), all.end(), [](auto* t) { return t->text == "1,234.500"; });
    ASSERT_NE(total, all.end());
    std::vector<QString> sums;
    for (const re::TextPrim* t : all)
        if (t->box.top > (*total)->box.top + 5 && t->box.top < (*total)->box.top + 15)
            sums.push_back(t->text);
    EXPECT_EQ(sums, (std::vector<QString>{"12", "1,234.500", "12", "1,234.500"}));
}

TEST_F(ShippingLayout, LegendMovesWholeInTheProductViewAndFlowsInTheInvoiceView) {
    // However many lines come before it, the product view's legend is on one page, and the
    // invoice view's starts on the grand total's page whenever its title fits there.
    bool moved = false, split = false;
    for (int lines = 30; lines <= 62; ++lines) {
        for (View view : {View::Product, View::Invoice}) {
            MapOnRows map(view);
            for (int i = 0; i < lines; ++i)
                map.add({"Dianteiro", at(1, 8, 0), 1, "1", "3001", 1, 10.0});
            for (int k = 0; k < 8; ++k)
                map.add_legend(
                    {std::string("D").append(std::to_string(k)), 1, 1, 1, 1, 1, 1, 3, 3});
            const auto pages = map.pages();
            const int grand = page_with(pages, "Total Geral");
            const int title = page_with(pages, "Legenda");
            const int last_row = page_with(pages, "D7");
            ASSERT_GT(grand, 0);
            if (view == View::Product) {
                EXPECT_EQ(title, last_row) << lines << " lines";
                moved |= title == grand + 1;
            } else {
                const double room = 297 - 6.35 - 4.233;  // the page footer's top
                const auto all = texts(pages[static_cast<std::size_t>(grand - 1)]);
                const auto g = std::find_if(all.begin(), all.end(),
                                            [](auto* t) { return t->text == "Total Geral"; });
                const double title_bottom = (*g)->box.top - 3.836 + 11.906 + 16.670;
                if (title_bottom <= room) {
                    EXPECT_EQ(title, grand) << lines << " lines";
                }
                split |= title == grand && last_row == grand + 1;
            }
        }
    }
    EXPECT_TRUE(moved);  // some count of lines moved the product view's legend to the next page
    EXPECT_TRUE(split);  // and some split the invoice view's over two pages
}

TEST_F(ShippingLayout, LongTextsEndAtTheirBoxesInsteadOfRunningIntoTheNextItem) {
    MapOnRows map(View::Product);
    map.add({"Dianteiro", at(1, 8, 0), 1, "10001", "3001", 1, 12345.678});
    map.add_legend({std::string(90, 'X'), 1, 1, 1, 1, 1, 1, 3, 3});
    const auto pages = map.pages();
    const auto all = texts(pages.back());
    const auto find = [&](auto pred) {
        const auto it = std::find_if(all.begin(), all.end(), pred);
        return it == all.end() ? nullptr : *it;
    };
    const re::TextPrim* destination = find([](auto* t) { return t->text.startsWith("XXXX"); });
    ASSERT_NE(destination, nullptr);
    EXPECT_LE(re::text_width_mm(destination->font, destination->text), destination->box.width);
    // Figures are never cut.
    EXPECT_NE(find([](auto* t) { return t->text == "12,345.678"; }), nullptr);
}

TEST_F(ShippingLayout, AFamilyCountOfFiveDigitsStaysClearOfItsCaption) {
    for (int rows : {999, 10000}) {
        MapOnRows map(View::Product);
        for (int i = 0; i < rows; ++i) map.add({"Dianteiro", at(1, 8, 0), 1, "1", "3001", 1, 1.0});
        re::Paginator paginator(map.report);
        paginator.start();
        std::unique_ptr<re::Page> family_page;
        paginator.run([&](re::Page&& p) {
            if (count_of(p, "Total Família"))
                family_page = std::make_unique<re::Page>(std::move(p));
        });
        ASSERT_TRUE(family_page);
        const auto all = texts(*family_page);
        const auto caption = std::find_if(all.begin(), all.end(),
                                          [](auto* t) { return t->text == "Total Família"; });
        const auto count = std::find_if(all.begin(), all.end(), [&](auto* t) {
            return t->text == QString::number(rows) &&
                   std::abs(t->box.top - (*caption)->box.top) < 0.01;
        });
        ASSERT_NE(count, all.end());
        const double count_left =
            (*count)->box.right() - re::text_width_mm((*count)->font, (*count)->text);
        const double caption_right = (*caption)->box.right();
        if (rows < 10000)
            EXPECT_NEAR(caption_right, 6.35 + 33.020, 1e-9);  // the caption keeps its place
        else
            EXPECT_LE(caption_right, count_left - 0.5) << "the caption runs into the count";
    }
}

// The inspection service's text shares its line with the slaughter dates. Whatever the length of
// the production place (the column holds 80 characters), with the date line shown or hidden, it
// ends at 184.415 mm, never touches another text, and stays at a legible size; a place that fits
// is printed whole.
TEST_F(ShippingLayout, TheInspectionTextNeverRunsIntoTheDates) {
    for (View view : {View::Product, View::Invoice}) {
        for (int length : {10, 40, 60, 80}) {
            for (bool dates : {true, false}) {
                MapOnRows map(view);
                std::string place;
                while (place.size() < static_cast<std::size_t>(length))
                    place += "FRIGORIFICO SAO JOSE DO RIO CLARO - MT ";
                place.resize(static_cast<std::size_t>(length));
                map.sif = "Serviço de Inspeção Federal - 1234 - " + place;
                map.items.date_region->visible = dates;
                map.add({"Dianteiro", at(1, 8, 0), 1, "10001", "3001", 1, 10.0});
                const auto pages = map.pages();
                const std::string name =
                    std::to_string(length) + (dates ? " with dates" : " without dates");
                const re::TextPrim* sif = first_text(pages[0], [](const re::TextPrim& t) {
                    return t.text.startsWith(QString::fromUtf8("Serviço de Inspeção"));
                });
                ASSERT_NE(sif, nullptr) << name;
                EXPECT_NEAR(ink(*sif).right(), 6.35 + 184.415, 0.01) << name;
                EXPECT_GE(sif->font.size_pt, kSifMinimumPt) << name;
                EXPECT_EQ(overlapping_texts(pages[0]), std::vector<std::string>{}) << name;
                if (dates) {
                    const re::TextPrim* last = first_text(
                        pages[0], [](const re::TextPrim& t) { return t.text == "01/12/2026"; });
                    ASSERT_NE(last, nullptr) << name;
                    EXPECT_GT(ink(*sif).left, ink(*last).right()) << name;
                }
                if (length == 10 || (!dates && length <= 40)) {
                    EXPECT_EQ(sif->text.toStdString(), map.sif) << name;
                    EXPECT_EQ(sif->font.size_pt, 8) << name;  // places that fit keep their size
                }
                if (!sif->text.endsWith(QChar(0x2026))) {
                    EXPECT_EQ(sif->text.toStdString(), map.sif) << name;
                }
            }
        }
    }
}

// A month of a plant puts millions of kilograms and tens of thousands of pieces into the legend:
// every figure prints whole inside its cell, smaller when it must, with its right edge kept.
TEST_F(ShippingLayout, LegendFiguresOfAMonthStayWholeInTheirCells) {
    struct Case {
        double pieces, weight;
        const char* pieces_text;
        const char* weight_text;
    } cases[] = {
        {99999, 999999.999, "99999", "999,999.999"},
        {99999, 1000000.0, "99999", "1,000,000.000"},
        {99999, 98765432.125, "99999", "98,765,432.125"},
    };
    for (View view : {View::Product, View::Invoice}) {
        for (const Case& c : cases) {
            MapOnRows map(view);
            map.add({"Dianteiro", at(1, 8, 0), 1, "10001", "3001", 1, c.weight});
            map.add_legend({"E - UNIAO EUROPEIA", c.pieces, c.weight, c.pieces, c.weight, c.pieces,
                            c.weight, c.pieces, c.weight});
            const auto pages = map.pages();
            const re::Page& last = pages.back();
            const auto row = line_of(last, "E - UNIAO EUROPEIA");
            std::vector<QString> expected = {"E - UNIAO EUROPEIA"};
            for (int k = 0; k < 4; ++k) {
                expected.push_back(c.pieces_text);
                expected.push_back(c.weight_text);
            }
            EXPECT_EQ(row, expected) << c.weight_text;
            int figures = 0;
            for (const re::TextPrim* t : texts(last)) {
                if (t->text != c.pieces_text && t->text != c.weight_text) continue;
                ++figures;
                EXPECT_GE(ink(*t).left, t->box.left - 0.01) << c.weight_text << " leaves its cell";
                EXPECT_LE(ink(*t).right(), t->box.right() + 0.01) << c.weight_text;
            }
            EXPECT_GE(figures, 16) << "the row and the legend's total line";
            EXPECT_EQ(overlapping_texts(last), std::vector<std::string>{}) << c.weight_text;
        }
    }
}

// A shipping map must say which order and invoice a quarter left on: the order number prints whole
// at its full length, and the invoice list wraps, pushing the column headings down.
TEST_F(ShippingLayout, OrderNumbersAndInvoiceListsPrintWhole) {
    for (View view : {View::Product, View::Invoice}) {
        for (int invoices : {1, 3, 8}) {
            for (const char* order_text : {"PV1-000123", "PV1-00000000123"}) {
                const std::string order = order_text;
                std::string list;
                for (int k = 0; k < invoices; ++k) {
                    if (k) list += ", ";
                    list += std::to_string(100001 + k * 97);
                }
                MapOnRows map(view);
                for (int r = 0; r < 3; ++r)
                    map.add({"Dianteiro", at(1, 8, 0), 1, list, "3001", 1, 10.0, order});
                const auto pages = map.pages();
                const std::string name = std::to_string(invoices) + " invoices, order " + order;
                ASSERT_EQ(pages.size(), 1u) << name;
                const re::Page& page = pages[0];
                const re::TextPrim* number = first_text(
                    page, [&](const re::TextPrim& t) { return t.text.toStdString() == order; });
                ASSERT_NE(number, nullptr) << name << ": the order number is cut";
                const re::TextPrim* nf =
                    first_text(page, [](const re::TextPrim& t) { return t.text == "NF:"; });
                ASSERT_NE(nf, nullptr);
                EXPECT_LT(ink(*number).right(), ink(*nf).left) << name;

                // The list's lines, top to bottom, hold every invoice in order.
                std::vector<const re::TextPrim*> lines;
                for (const re::TextPrim* t : texts(page))
                    if (std::abs(t->box.left - (6.35 + 40.746)) < 0.01 && t->font.bold)
                        lines.push_back(t);
                QString joined;
                for (const re::TextPrim* t : lines)
                    joined += (joined.isEmpty() ? "" : " ") + t->text;
                EXPECT_EQ(joined.toStdString(), list) << name;
                const re::TextPrim* client =
                    first_text(page, [](const re::TextPrim& t) { return t.text == "Cliente:"; });
                ASSERT_NE(client, nullptr);
                for (const re::TextPrim* t : lines)
                    EXPECT_LT(ink(*t).right(), ink(*client).left) << name;
                if (invoices == 8) {
                    EXPECT_GE(lines.size(), 3u) << name;
                }

                // The headings come after the last line of the list, and nothing overlaps.
                const re::TextPrim* heading = first_text(page, [](const re::TextPrim& t) {
                    return t.text == QString::fromUtf8("Câmara");
                });
                ASSERT_NE(heading, nullptr);
                EXPECT_GT(heading->box.top, ink(*lines.back()).bottom()) << name;
                EXPECT_EQ(overlapping_texts(page), std::vector<std::string>{}) << name;
            }
        }
    }
}

}  // namespace
}  // namespace shipmap::reports::shipping_quarters
