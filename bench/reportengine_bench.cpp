// Report engine figures on a synthetic table shaped like the shipping map's main rows (26
// columns, five nested groups): pagination speed and growth, PDF speed (our writer, and the
// QPdfWriter backend) against drawing the same pages straight to QPdfWriter, time to page 1 in
// the viewer, and peak memory of a large PDF.
// Prints one "name value unit" line per figure.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reportengine/page_viewer.h"
#include "reportengine/paginator.h"
#include "reportengine/painter.h"
#include "reportengine/pdf.h"

using namespace shipmap::reportengine;
namespace core = shipmap::core;

namespace {

// Rows computed from their index, so the table costs no memory: 12 pieces per product, three
// products per invoice (one order per invoice), 40 invoices per shipping date, three families.
class SyntheticRows : public Pipeline {
  public:
    // The names, the types and the case numbers in value() are matched by position: entry 17 is
    // PESO, a Float, and case 17 returns a double. A column added or moved has to change in all
    // three places, and the two counts of 26 with them.
    explicit SyntheticRows(int rows) : rows_(rows) {
        const char* names[] = {"NUMERO_PEDIDO",
                               "SEQUENCIAL_PEDIDO",
                               "NOTA_SAIDA",
                               "GRUPO",
                               "DATA_SAIDA",
                               "CODIGO_CLIENTE",
                               "CLIENTE",
                               "CAMARA",
                               "DESCRICAO_CAMARA",
                               "CODIGO_CAMARA",
                               "CODIGO_PRODUTO",
                               "DESCRICAO_PRODUTO",
                               "LOTE",
                               "SEQUENCIA_ABATE",
                               "BANDA",
                               "NUMERO_DIA",
                               "CLASSE",
                               "PESO",
                               "DESTINO",
                               "ID_LINHA_PRODUCAO",
                               "USUARIO",
                               "SIF",
                               "LINHA_PRODUCAO",
                               "TOTAL_ABATIDO",
                               "P_DATA_ABATE",
                               "RASTREABILIDADE"};
        const FieldType types[] = {
            FieldType::Text,     FieldType::Float, FieldType::Text, FieldType::Text,
            FieldType::DateTime, FieldType::Float, FieldType::Text, FieldType::Float,
            FieldType::Text,     FieldType::Int64, FieldType::Text, FieldType::Text,
            FieldType::Int64,    FieldType::Float, FieldType::Text, FieldType::Text,
            FieldType::Text,     FieldType::Float, FieldType::Text, FieldType::Float,
            FieldType::Text,     FieldType::Text,  FieldType::Text, FieldType::Float,
            FieldType::DateTime, FieldType::Text};
        for (int i = 0; i < 26; ++i) fields_.push_back({names[i], types[i]});
    }
    // Has to equal the number of entries the constructor pushes, because field() indexes fields_
    // without a range check.
    int field_count() const override { return 26; }
    const Field& field(int index) const override {
        return fields_[static_cast<std::size_t>(index)];
    }
    int row_count() const override { return rows_; }
    // Moving just stores the index, so jumping back to an earlier row costs the same as stepping
    // forward. That keeps data access out of the timings.
    void move_to(int row) override { row_ = row; }
    int current_row() const override { return row_; }

    // Builds the value of column f for the row last given to move_to(). A row must be chosen
    // first: row_ starts at -1, and CLASSE would then index its letters with a negative number.
    // Each case returns the C++ type that its FieldType announces, which is why whole numbers in
    // Float columns are cast to double. Row 3600, for example, is order 100 and product 300, so it
    // gives PED100, customer 3 (100 % 97) and product code 5000.
    Value value(int f) const override {
        const int r = row_;
        switch (f) {
            case 0:
                return std::string("PED") + std::to_string(order(r));
            case 1:
                return double(order(r));
            case 2:
                return std::to_string(100000 + order(r));
            case 3:
                return std::string(kFamilies[family(r)]);
            case 4:
                // Date values count days, so 0.25 adds a time of day, six hours past midnight. The
                // fraction is the same on all rows, so the value changes only when date(r) does:
                // rows 0 to 1439 share 45000.25 and row 1440 starts 45001.25.
                return core::DateTime{45000.0 + date(r) + 0.25};
            case 5:
                return double(order(r) % 97);
            case 6:
                return std::string("Cliente de teste numero ") + std::to_string(order(r) % 97);
            case 7:
                return double(1 + product(r) % 9);
            case 8:
                return std::string("Camara ") + std::to_string(1 + product(r) % 9);
            case 9:
                // The same chamber number as case 7, returned as an integer because CODIGO_CAMARA
                // is declared Int64 and CAMARA is declared Float.
                return std::int64_t{1 + product(r) % 9};
            case 10:
                return std::to_string(5000 + product(r) % 300);
            case 11:
                return std::string("Quarto bovino produto ") + std::to_string(product(r) % 300);
            case 12:
                // The lot changes every 500 rows, which does not line up with the 12-row products,
                // so a lot can change in the middle of a product group.
                return std::int64_t{200 + r / 500};
            case 13:
                return double(1 + r % 700);
            case 14:
                return std::string(r % 2 ? "D" : "E");
            case 15:
                return std::string("1050") + std::to_string(r % 100000);
            case 16:
                return std::string(1, "ABC"[r % 3]);
            case 17:
                // Weights run from 40.0 to 52.0 in steps of an eighth, values a double holds
                // exactly, so adding them up brings no rounding noise into the totals.
                return 40.0 + (r % 97) * 0.125;
            case 18:
                return std::string(r % 5 ? "UE" : "MI");
            case 19:
                return 1.0;
            case 20:
                return std::string("OPERADOR");
            case 21:
                return std::string("SIF 1234");
            case 22:
                return std::string("Linha 1 - Bovinos");
            case 23:
                return double(rows_);
            case 24:
                return core::DateTime{45000.0};
            default:
                return std::string("RASTREAVEL");
        }
    }

    // Answers for the group columns from the row numbers alone, without moving the current row or
    // building two strings to compare. For neighbouring rows this agrees with value(): rows 11 and
    // 12 are products 0 and 1, codes 5000 and 5001. The codes repeat after 300 products, but here
    // products 0 and 300 count as different. Columns without a case go to the base class. A new
    // group column works without a case here, but its comparison then takes the base class's
    // route.
    bool same_value(int a, int b, int f) override {
        switch (f) {
            case 1:
            case 2:
                return order(a) == order(b);
            case 3:
                return family(a) == family(b);
            case 4:
                return date(a) == date(b);
            case 10:
                return product(a) == product(b);
            default:
                return Pipeline::same_value(a, b, f);
        }
    }

  private:
    static constexpr const char* kFamilies[] = {"Traseiro", "Ponta de Agulha", "Dianteiro"};
    // Splits the table into three nearly equal runs. With 100,000 rows, row 33,333 gives 99,999 /
    // 100,000 = 0 and row 33,334 gives 1. The product is taken in long long so that a large row
    // number cannot overflow, and max() avoids dividing by zero for an empty table. The boundary
    // need not fall on a product, order or date boundary: row 33,334 lies inside product 2777.
    int family(int r) const {
        return static_cast<int>(static_cast<long long>(r) * 3 / std::max(rows_, 1));
    }
    static int product(int r) { return r / 12; }
    static int order(int r) { return r / 36; }
    // 1440 rows are 40 invoices of 36 rows each. The divisors 12, 36 and 1440 each divide the
    // next, so a new date always starts a new invoice, and a new invoice a new product.
    static int date(int r) { return r / 1440; }

    std::vector<Field> fields_;
    int rows_;
    int row_ = -1;
};

// Six fixed rows for the sub-report in the summary. Row 0 has quantity 0 and weight 0, which gives
// the blank_when_zero column a zero to blank; the quantities add up to 150.
class Legend : public MemoryPipeline {
  public:
    Legend()
        : MemoryPipeline({{"DESCRICAO_DESTINO", FieldType::Text},
                          {"QUANTIDADE", FieldType::Float},
                          {"PESO", FieldType::Float}}) {
        for (int i = 0; i < 6; ++i)
            add_row(
                {Value{"Destino " + std::to_string(i)}, Value{double(i * 10)}, Value{i * 123.5}});
    }
};

// Adds an item of type T to the band and fills in what the item types share. The string becomes
// the caption of a Label or the field name of an item that has one; for a type with neither, such
// as SystemVariable, it is dropped, so callers pass "". The returned reference is to the item
// inside the band, for settings that belong to one type.
template <class T>
T& text(Band& band, const std::string& field_or_caption, RectMm frame, double size, bool bold,
        Align align) {
    T& item = band.add<T>();
    if constexpr (std::is_same_v<T, Label>)
        item.caption = QString::fromStdString(field_or_caption);
    else if constexpr (requires { item.field; })
        item.field = field_or_caption;
    item.frame = frame;
    item.style.font = {"Arial", size, bold};
    item.style.align = align;
    return item;
}

// A vertical rule has zero width and takes its length from the frame's height. hline() does the
// reverse and leaves the orientation at its default.
void vline(Band& band, double x, double height) {
    auto& l = band.add<Line>();
    l.orientation = Line::Orientation::Vertical;
    l.frame = {x, 0, 0, height};
}

void hline(Band& band, double y, double width) {
    auto& l = band.add<Line>();
    l.frame = {0, y, width, 0};
}

// Puts a piece count and a weight total on one line of a footer. Each group passes itself as
// `reset`, so its figures start again with each new group: a full product counts 12 pieces, a full
// invoice 36. The summary passes nullptr and its totals run over the whole report.
void totals(Band& band, const char* caption, const Group* reset) {
    text<Label>(band, caption, {0, 1, 22.49, 4}, 9, true, Align::Right);
    auto& n = text<CalcTotal>(band, "", {25, 1, 15.745, 4}, 9, true, Align::Right);
    n.function = CalcTotal::Function::Count;
    n.reset_group = reset;
    text<Label>(band, "Peças", {41.803, 1, 12, 4}, 9, true, Align::Left);
    auto& s = text<CalcTotal>(band, "PESO", {150, 1, 23.302, 4}, 9, true, Align::Right);
    s.format = DisplayFormat("#,0.000;-#,0.000");
    s.reset_group = reset;
    text<Label>(band, "kg", {170, 1, 7.801, 4}, 9, true, Align::Right);
}

// A layout with the shipping map's bands, groups and columns.
struct ShippingLayout {
    // The report keeps pointers to the legend beside it, to its own groups and to the caller's
    // rows. A layout must therefore stay where it was built, not be copied or moved, and the rows
    // must outlive it.
    Report report;
    Legend legend;

    explicit ShippingLayout(Pipeline& rows) {
        Report& r = report;
        r.pipeline = &rows;
        const double w = r.page.printable_width();
        r.page_header.height = 41.275;
        text<Label>(r.page_header, "Mapeamento Expedição Quartos", {100, 11.642, 94.734, 6}, 14,
                    true, Align::Right);
        auto& box = r.page_header.add<Shape>();
        box.frame = {0, 17.727, w, 23.283};
        const char* captions[] = {"Linha Produção:", "Família:", "Procedência:", "Romaneio:"};
        const double tops[] = {19.579, 24.077, 28.575, 32.808};
        for (int i = 0; i < 4; ++i) {
            text<Label>(r.page_header, captions[i], {2, tops[i], 32.4, 3.4}, 8, true, Align::Right);
            text<Label>(r.page_header, "<Todas>", {35.983, tops[i], 106.363, 3.4}, 8, false,
                        Align::Left);
        }
        auto& code = text<Label>(r.page_header, "R14", {186.532, 34.131, 10.583, 6.35}, 11, true,
                                 Align::Right);
        code.style.transparent = false;
        code.style.background = QColor("#EEEEEE");
        auto& sif = text<DataText>(r.page_header, "SIF", {150, 36.248, 34.415, 3.4}, 8, false,
                                   Align::Right);
        sif.style.font.italic = true;

        // Nine edges bound eight columns: column c runs from grid[c] to grid[c + 1]. Column 4, the
        // widest, is 132.027 - 86.784 = 45.243 mm. The same edges place the heading boxes and the
        // rules of the detail lines, so the two stay aligned when an edge is changed here.
        const double grid[] = {0,       21.696,  43.392,  65.088, 86.784,
                               132.027, 153.723, 175.419, 197.115};
        const struct {
            const char* field;
            double left, width;
            Align align;
            const char* format;
        } columns[] = {{"CAMARA", 1.852, 15.610, Align::Right, ""},
                       {"LOTE", 26.458, 10.848, Align::Right, ""},
                       {"SEQUENCIA_ABATE", 45.508, 16.933, Align::Right, ""},
                       {"BANDA", 71.438, 9.790, Align::Center, ""},
                       {"NUMERO_DIA", 93.134, 32.544, Align::Center, ""},
                       {"CLASSE", 137.584, 10.848, Align::Center, ""},
                       {"PESO", 155.840, 17.463, Align::Right, "#,0.000;-#,0.000"},
                       {"DESTINO", 180.182, 12.700, Align::Left, ""}};

        // Groups are added from the outermost to the innermost, so the order of these calls is the
        // nesting. The totals keep the address of a group while later groups are added, which
        // means add_group() must not relocate the ones it has already handed out.
        const auto group = [&](const char* field, double header, double footer) -> Group& {
            Group& g = r.add_group();
            g.break_field = field;
            g.header.height = header;
            g.footer.height = footer;
            return g;
        };
        Group& family = group("GRUPO", 5.292, 4.763);
        // With 100,000 rows a family has about 33,333 detail lines, far more than a page holds, so
        // the large tables exercise keep_together where it cannot be met.
        family.keep_together = true;
        text<DataText>(family.header, "GRUPO", {2.117, 0.529, 180.182, 4}, 10, true, Align::Left);
        vline(family.header, 0, 5.292);
        vline(family.header, w, 5.292);
        totals(family.footer, "Total Família", &family);

        Group& date = group("DATA_SAIDA", 9.260, 5.292);
        // With 100,000 rows the dates run from 0 to 69, so many pages end early at a date change
        // instead of being filled.
        date.new_page = true;
        text<Label>(date.header, "Data Expedição:", {0, 0.5, 29.992, 4}, 10, true, Align::Right);
        text<DataText>(date.header, "DATA_SAIDA", {30.5, 0.5, 60, 4}, 10, true, Align::Left);
        text<Label>(date.header, "Rastreabilidade:", {0, 4.498, 30.258, 4}, 10, true, Align::Right);
        text<DataText>(date.header, "RASTREABILIDADE", {30.163, 4.763, 60, 4}, 9, false,
                       Align::Left);
        vline(date.header, 0, 9.26);
        vline(date.header, w, 9.26);
        totals(date.footer, "Total Data", &date);

        // Takes no height of its own and just draws a rule where an order ends. Order and invoice
        // both derive from order(r), so this group breaks on the same rows as the invoice group
        // inside it.
        Group& order = group("SEQUENCIAL_PEDIDO", 0, 0);
        hline(order.footer, 0, w);

        Group& invoice = group("NOTA_SAIDA", 14.552, 5.556);
        auto& bar = invoice.header.add<Shape>();
        bar.frame = {0, 0, w, 7.408};
        bar.border = Qt::transparent;
        bar.fill = QColor("#EFEFEF");
        text<Label>(invoice.header, "Pedido:", {1.588, 1.852, 12, 4}, 9, true, Align::Left);
        text<DataText>(invoice.header, "NUMERO_PEDIDO", {14.023, 1.852, 16.669, 4}, 9, true,
                       Align::Left);
        text<Label>(invoice.header, "NF:", {34.660, 1.852, 6, 4}, 9, true, Align::Left);
        text<DataText>(invoice.header, "NOTA_SAIDA", {40.746, 1.852, 41.010, 4}, 9, true,
                       Align::Left);
        text<Label>(invoice.header, "Cliente:", {82.815, 1.852, 12, 4}, 9, true, Align::Left);
        text<DataText>(invoice.header, "CLIENTE", {95.250, 1.852, 99.219, 4}, 9, true, Align::Left);
        const char* headings[] = {"Câmara", "Lote",   "Sequência", "Banda",
                                  "SISBOV", "Classe", "Peso (kg)", "Procedência"};
        for (int c = 0; c < 8; ++c) {
            auto& cell = invoice.header.add<Shape>();
            // The heading boxes end exactly at the band's height, 7.144 + 7.408 = 14.552 mm, so
            // the column rules of the first detail line continue them without a gap.
            cell.frame = {grid[c], 7.144, grid[c + 1] - grid[c], 7.408};
            text<Label>(invoice.header, headings[c], {columns[c].left, 8.996, columns[c].width, 4},
                        9, true, Align::Right);
        }
        hline(invoice.footer, 0, w);
        vline(invoice.footer, 0, 5.556);
        vline(invoice.footer, w, 5.556);
        totals(invoice.footer, "Total NF", &invoice);

        Group& product = group("CODIGO_PRODUTO", 5.821, 5.821);
        auto& pbox = product.header.add<Shape>();
        pbox.frame = {0, 0, w, 5.821};
        text<Label>(product.header, "Produto:", {3.704, 1.058, 14, 4}, 9, true, Align::Left);
        text<DataText>(product.header, "CODIGO_PRODUTO", {18.256, 1.058, 16.669, 4}, 9, true,
                       Align::Right);
        text<DataText>(product.header, "DESCRICAO_PRODUTO", {36.777, 1.058, 133.615, 4}, 9, true,
                       Align::Left);
        hline(product.footer, 0, w);
        vline(product.footer, 0, 5.821);
        vline(product.footer, w, 5.821);
        totals(product.footer, "Total Produto", &product);

        r.detail.height = 3.704;
        // The rules are as tall as the band, so those of successive rows join into unbroken column
        // lines. Changing the detail height means changing this length too.
        for (double x : grid) vline(r.detail, x, 3.704);
        for (const auto& c : columns) {
            auto& t =
                text<DataText>(r.detail, c.field, {c.left, 0.265, c.width, 3.2}, 8, false, c.align);
            t.format = DisplayFormat(c.format);
        }

        r.page_footer.height = 4.233;
        hline(r.page_footer, 0, w);
        text<Label>(r.page_footer, "shipmap", {0, 0.529, 26.374, 3.4}, 8, false, Align::Left);
        text<Label>(r.page_footer, "Usuário:", {40, 0.529, 25.045, 3.4}, 8, false, Align::Right);
        text<DataText>(r.page_footer, "USUARIO", {65.881, 0.529, 46.038, 3.4}, 8, false,
                       Align::Left);
        text<Label>(r.page_footer, "Emissão:", {120, 0.529, 28.03, 3.4}, 8, false, Align::Right);
        auto& when = text<SystemVariable>(r.page_footer, "", {148.696, 0.529, 30, 3.4}, 8, false,
                                          Align::Left);
        when.variable = SystemVariable::Variable::PrintDateTime;
        text<SystemVariable>(r.page_footer, "", {160, 0.529, 27.59, 3.4}, 8, false, Align::Right);

        r.summary.height = 16.933;
        auto& gbox = r.summary.add<Shape>();
        gbox.frame = {0, 2.91, w, 5.556};
        totals(r.summary, "Total Geral", nullptr);
        auto& sub = r.summary.add<SubReport>();
        // The frame gives a position and a width but no height. The child's bands need 16.669 + 6
        // x 4.763 + 6.35 = 51.597 mm, more than the whole summary band, so the sub-report has to
        // extend beyond it.
        sub.frame = {0, 11.906, w, 0};
        sub.child.pipeline = &legend;
        sub.child.title.height = 16.669;
        text<Label>(sub.child.title, "Legenda", {2.117, 1, 40, 4}, 10, true, Align::Left);
        sub.child.detail.height = 4.763;
        text<DataText>(sub.child.detail, "DESCRICAO_DESTINO", {1, 0.794, 80, 3.4}, 8, false,
                       Align::Left);
        text<DataText>(sub.child.detail, "QUANTIDADE", {83, 0.794, 12, 3.4}, 8, false, Align::Right)
            .blank_when_zero = true;
        auto& kg =
            text<DataText>(sub.child.detail, "PESO", {96, 0.794, 15, 3.4}, 8, false, Align::Right);
        kg.format = DisplayFormat("#,0.000;-#,0.000");
        sub.child.summary.height = 6.35;
        text<CalcTotal>(sub.child.summary, "QUANTIDADE", {83, 1.588, 12, 3.4}, 8, false,
                        Align::Right);
    }
};

// The steady clock does not jump when the system time is adjusted, so an interval cannot come out
// negative.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void figure(const char* name, double value, const char* unit) {
    std::printf("%s %.6g %s\n", name, value, unit);
    // Flushed line by line, so figures already measured are kept in a redirected output if a
    // later, heavier step dies.
    std::fflush(stdout);
}

// Builds new rows and a new layout for each call and starts the clock after that, so no run
// profits from an earlier one's state and setup is not counted. run() gets no page callback here,
// which is what leaves the page content out. `pages` may be null.
double paginate_seconds(int rows, int* pages = nullptr) {
    SyntheticRows data(rows);
    ShippingLayout layout(data);
    Paginator p(layout.report);
    const auto t0 = std::chrono::steady_clock::now();
    p.start();
    p.run();
    const double s = seconds_since(t0);
    if (pages) *pages = p.completed_pages();
    return s;
}

// Takes a copy because it sorts. The list must not be empty. Nine samples give index 4, the middle
// one; an even count would give the upper of the two middle values.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Measures from generate() until the viewer has a current page. The viewer is given a size but is
// not shown, so the figure covers producing the page and not a window appearing on screen.
double first_page_seconds(int rows) {
    SyntheticRows data(rows);
    ShippingLayout layout(data);
    PageViewer viewer;
    viewer.resize(1000, 800);
    viewer.set_report(&layout.report);
    QElapsedTimer clock;
    clock.start();
    // Generation advances while events are processed, so the loop has to keep pumping them.
    // page_number() stays 0 until there is a page. After 60 seconds the wait ends, and a time of
    // about 60 s is returned instead of hanging.
    viewer.generate();
    while (viewer.page_number() == 0 && clock.elapsed() < 60000) QCoreApplication::processEvents();
    const double s = clock.nsecsElapsed() / 1e9;
    // Page 1 can arrive while later pages are still to be generated. Detaching the report after
    // the clock is read keeps that cost out of the figure and leaves the viewer no report while
    // the locals are destroyed.
    viewer.set_report(nullptr);
    return s;
}

// Runs this program again to write a PDF of `rows` rows (or, with data_only, only to lay the
// report out) and returns the child's peak resident memory in MB, as the child reads it from
// /proc/self/status (VmHWM) once done.
double child_peak_rss_mb(const char* self, int rows, bool data_only, const QString& path) {
    const std::string command = std::string(self) +
                                (data_only ? " --layout-child " : " --pdf-child ") +
                                std::to_string(rows) + " '" + path.toStdString() + "'";
    FILE* child = popen(command.c_str(), "r");
    if (!child) return -1;
    double kb = -1;
    if (std::fscanf(child, "%lf", &kb) != 1) kb = -1;
    // pclose() comes first in the condition so that the child is waited for even when no number
    // was read.
    return pclose(child) == 0 && kb > 0 ? kb / 1024 : -1;
}

// The peak resident memory of this process in kB.
long peak_rss_kb() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a display server QApplication could not start, so Qt's offscreen platform is chosen.
    // The variable is read when the application object is built and has to be set before it.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // The child's part of child_peak_rss_mb(). It has to return before the measurements, or each
    // child would start children of its own. Its output must be the bare number, because the
    // parent reads the first thing printed.
    if (argc == 4 &&
        (std::string(argv[1]) == "--pdf-child" || std::string(argv[1]) == "--layout-child")) {
        SyntheticRows data(std::atoi(argv[2]));
        ShippingLayout layout(data);
        if (std::string(argv[1]) == "--pdf-child") {
            // Leaving without printing a number, and with status 1, makes the parent report -1
            // instead of the memory of an incomplete PDF.
            if (write_pdf(layout.report, argv[3]) != PdfResult::Written) return 1;
        } else {
            Paginator p(layout.report);
            p.start();
            p.run();
        }
        std::printf("%ld\n", peak_rss_kb());
        return 0;
    }

    // Created after the child branch, so children make no directory of their own and write to the
    // parent's through the path they are given. It is removed with its PDFs when main() returns.
    QTemporaryDir dir;

    // QPdfWriter alone: pages of 60 text runs and 20 rules, as the architecture notes measured.
    {
        QPdfWriter writer(dir.filePath("probe.pdf"));
        writer.setResolution(1200);
        QPainter painter(&writer);
        QFont font("Arial");
        font.setPointSizeF(8);
        painter.setFont(font);
        const int pages = 200;
        const auto t0 = std::chrono::steady_clock::now();
        for (int p = 0; p < pages; ++p) {
            // The painter has already opened the first page, so a new one is asked for from the
            // second on. Calling it for page 0 as well would leave a blank page in front.
            if (p) writer.newPage();
            for (int i = 0; i < 60; ++i)
                painter.drawText(QRectF(500, 500 + i * 150, 3000, 140),
                                 Qt::AlignRight | Qt::AlignTop, QString::number(p * 1000 + i));
            for (int i = 0; i < 20; ++i)
                painter.drawLine(QPointF(400 + i * 400, 400), QPointF(400 + i * 400, 9000));
        }
        // end() completes the document, so it has to come before the clock is read. The same holds
        // for the direct drawing further down.
        painter.end();
        const double s = seconds_since(t0);
        figure("qpdfwriter_text_runs_per_s", pages * 60 / s, "runs/s");
        figure("qpdfwriter_pages_per_s_60_runs", pages / s, "pages/s");
    }

    // Pagination alone (page breaks and checkpoints, no page content).
    const int sizes[] = {1000, 10000, 100000, 1000000};
    // Filled by the loop when it reaches these two sizes. Both figures after it divide by them, so
    // 100000 and 1000000 have to stay in the list.
    double t100k = 0, t1m = 0;
    for (int n : sizes) {
        // The best of five runs: the machine is shared with other work.
        int pages = 0;
        double s = paginate_seconds(n, &pages);
        for (int run = 0; run < 4; ++run) s = std::min(s, paginate_seconds(n));
        std::printf("paginate_seconds_%d %.6g s (%d pages)\n", n, s, pages);
        if (n == 100000) t100k = s;
        if (n == 1000000) t1m = s;
    }
    figure("paginate_rows_per_s", 1e6 / t1m, "rows/s");
    // Ten times the rows: a ratio near 10 means that the time grows linearly, and one well above
    // it that the cost per row rises with the size.
    figure("paginate_growth_1m_over_100k", t1m / t100k, "ratio");

    // Pages with their content, without a device (each page dropped once counted).
    {
        SyntheticRows data(100000);
        ShippingLayout layout(data);
        Paginator p(layout.report);
        std::size_t primitives = 0, count = 0;
        const auto t0 = std::chrono::steady_clock::now();
        p.start();
        // The callback receives each page as it is finished and keeps just its item count, so this
        // measures layout with content and not the cost of storing all pages.
        p.run([&](Page&& page) {
            primitives += page.items.size();
            ++count;
        });
        const double s = seconds_since(t0);
        figure("pages_100k", static_cast<double>(count), "pages");
        figure("primitives_per_page_100k", double(primitives) / count, "primitives");
        figure("layout_with_content_rows_per_s_100k", 100000 / s, "rows/s");
    }
    // Declared outside the block because the pages are painted after the rows and the layout they
    // came from are gone. A Page must therefore hold everything that painting needs. Building them
    // here also keeps pagination out of the direct drawing time.
    std::vector<Page> pages;
    {
        SyntheticRows data(100000);
        ShippingLayout layout(data);
        pages = paginate_all(layout.report);
    }

    // The whole PDF, and the same pages' primitives drawn straight to QPdfWriter.
    double pdf_s = 0;
    {
        SyntheticRows data(100000);
        ShippingLayout layout(data);
        const auto t0 = std::chrono::steady_clock::now();
        write_pdf(layout.report, dir.filePath("report100k.pdf"));
        // Covers pagination, content and writing together, with the default backend. The ratio
        // further down sets this whole job against drawing alone: 2 s against 4 s would print 0.5.
        // The Painter backend's time below does not enter that ratio.
        pdf_s = seconds_since(t0);
        figure("pdf_seconds_100k", pdf_s, "s");
        figure("pdf_rows_per_s_100k", 100000 / pdf_s, "rows/s");
        figure("pdf_mb_100k", QFileInfo(dir.filePath("report100k.pdf")).size() / 1e6, "MB");
    }
    {
        SyntheticRows data(100000);
        ShippingLayout layout(data);
        PdfOptions through_qt;
        through_qt.backend = PdfBackend::Painter;
        const auto t0 = std::chrono::steady_clock::now();
        write_pdf(layout.report, dir.filePath("painter100k.pdf"), through_qt);
        figure("pdf_painter_backend_seconds_100k", seconds_since(t0), "s");
    }
    {
        QPdfWriter writer(dir.filePath("direct100k.pdf"));
        writer.setResolution(1200);
        // Zero margins put the painter's origin at the corner of the paper. Set before the painter
        // starts, so that the first page already has this layout.
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        const auto t0 = std::chrono::steady_clock::now();
        QPainter painter(&writer);
        PagePainter page_painter(painter);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i) writer.newPage();
            page_painter.paint(pages[i]);
        }
        painter.end();
        const double direct = seconds_since(t0);
        figure("pdf_direct_seconds_100k", direct, "s");
        figure("pdf_ratio_vs_direct_100k", pdf_s / direct, "ratio");
    }
    // clear() destroys the pages but keeps the vector's storage, which shrink_to_fit() then asks
    // to release. The viewer timings then run without 100,000 rows of page content in memory.
    pages.clear();
    pages.shrink_to_fit();

    // Time to page 1 in the viewer, 100,000 rows against 1,000, alternating, medians of nine.
    {
        std::vector<double> small, large;
        first_page_seconds(1000);  // fonts and caches warm
        for (int i = 0; i < 9; ++i) {
            // Taking the sizes in turn spreads a slow spell of the machine over both lists, so it
            // largely cancels out in the ratio. A ratio near 1 means the wait for page 1 does not
            // depend on the length of the report.
            small.push_back(first_page_seconds(1000));
            large.push_back(first_page_seconds(100000));
        }
        figure("first_page_ms_1k", median(small) * 1000, "ms");
        figure("first_page_ms_100k", median(large) * 1000, "ms");
        figure("first_page_ratio_100k_over_1k", median(large) / median(small), "ratio");
    }

    // Peak memory: the 1,000,000-row PDF against laying the same report out without content.
    {
        // The layout child writes no file; the path is passed because the child branch expects
        // exactly three arguments. The children run one after another, since each call waits for
        // its own to end.
        const double layout_only = child_peak_rss_mb(argv[0], 1000000, true, dir.filePath("x.pdf"));
        const double pdf_100k =
            child_peak_rss_mb(argv[0], 100000, false, dir.filePath("m100k.pdf"));
        const double pdf_1m = child_peak_rss_mb(argv[0], 1000000, false, dir.filePath("m1m.pdf"));
        // A child that failed shows up here as -1 MB, and the program still ends with status 0.
        figure("peak_rss_mb_1m_layout_only", layout_only, "MB");
        figure("peak_rss_mb_100k_pdf", pdf_100k, "MB");
        figure("peak_rss_mb_1m_pdf", pdf_1m, "MB");
    }
    return 0;
}
