#include "reports/shipping_quarters/layout.h"

#include <array>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace shipmap::reports::shipping_quarters {

namespace re = reportengine;

namespace {

// ---- measures shared by both views ---------------------------------------------------------

constexpr double kGridRight = 197.115;  // the right edge of the grid and of every full-width frame
// The grid's vertical rules.
constexpr std::array<double, 9> kGridRules = {0,       21.696,  43.392,  65.088, 86.784,
                                              132.027, 153.723, 175.419, 197.115};

// The printed height of one line of Arial at a size (the text boxes of the layout).
double line_height(double pt) {
    if (pt <= 8) return 3.440;
    if (pt <= 9) return 3.704;
    if (pt <= 10) return 4.233;
    if (pt <= 11) return 4.498;
    return 5.821;
}

re::FontSpec arial(double pt, bool bold = false, bool italic = false) {
    re::FontSpec f;
    f.family = "Arial";
    f.size_pt = pt;
    f.bold = bold;
    f.italic = italic;
    return f;
}

re::TextStyle style(const re::FontSpec& font, re::Align align = re::Align::Left) {
    re::TextStyle s;
    s.font = font;
    s.align = align;
    return s;
}

// A main or legend field that a view declares otherwise than the product view.
struct FieldChange {
    std::size_t position;
    FieldSpec field;
};

// A component the view names otherwise than by the product view's name and the view's suffix.
struct Rename {
    std::string_view product;
    const char* name;
};

// What a view's layout changes from the product view's: the names of its components, a few
// measures (fractions of a millimetre), whether the legend is kept on one page, and the fields
// its statements declare otherwise.
struct ViewLayout {
    View view;
    const char* suffix;  // after the product view's name of a component not in `renames`
    std::span<const Rename> renames;
    bool legend_keep_together;
    double legend_title_height;
    double legend_total_height;
    double date_region_left;
    double date_region_top;
    double family_value_height;
    double family_value_width;
    std::span<const FieldChange> main_fields;
    std::span<const FieldChange> legend_fields;
};

constexpr Rename kInvoiceRenames[] = {
    {"ppImage1", "ppImage2"},
    {"ppLbFamilia", "ppLBFamiliaNF"},
    {"ppLbProcedencia", "ppLBProcedenciaNF"},
    {"ppLbRomaneio", "ppLBRomaneioNF"},
    {"ppRegionDataAbate", "ppRegionDataAbateNFE"},
    {"ppLabelDataInicial", "ppLabelDataInicialNFE"},
    {"ppLabelDataFinal", "ppLabelDataFinalNFE"},
    {"ppLabel3", "ppLabel65"},
    {"ppSystemVariable1", "ppSystemVariable4"},
    {"ppSystemVariable3", "ppSystemVariable2"},
    {"ppSubReport1", "ppSubReport2"},
};
constexpr FieldChange kInvoiceMainFields[] = {
    {0, {"NUMERO_PEDIDO", "string", 15, 15}},
    {17, {"PESO", "double", 0, 10}},
};
constexpr FieldChange kInvoiceLegendFields[] = {
    {0, {"QUANTIDADE_TRASEIRO", "double", 0, 0}},
};

// In the order of view.h's kViews.
constexpr std::array<ViewLayout, kViews.size()> kViewLayouts = {{
    {.view = View::Product,
     .suffix = "",
     .renames = {},
     .legend_keep_together = true,
     .legend_title_height = 16.669,
     .legend_total_height = 6.350,
     .date_region_left = 1.000,
     .date_region_top = 36.302,
     .family_value_height = 3.440,
     .family_value_width = 106.363,
     .main_fields = {},
     .legend_fields = {}},
    {.view = View::Invoice,
     .suffix = "NF",
     .renames = kInvoiceRenames,
     .legend_keep_together = false,
     .legend_title_height = 16.670,
     .legend_total_height = 6.085,
     .date_region_left = 0.992,
     .date_region_top = 36.248,
     .family_value_height = 3.704,
     .family_value_width = 106.275,
     .main_fields = kInvoiceMainFields,
     .legend_fields = kInvoiceLegendFields},
}};

constexpr bool in_views_order() {
    for (std::size_t i = 0; i < kViews.size(); ++i)
        if (kViewLayouts[i].view != kViews[i].view) return false;
    return true;
}
static_assert(in_views_order(), "kViewLayouts follows kViews");

const ViewLayout& layout_of(View view) { return kViewLayouts[view_index(view)]; }

// The names of a view's components, given by the product view's name.
struct Names {
    const ViewLayout& layout;
    std::string operator()(const char* product) const {
        for (const Rename& r : layout.renames)
            if (r.product == product) return r.name;
        return std::string(product) + layout.suffix;
    }
};

using ViewFields = std::array<std::vector<FieldSpec>, kViews.size()>;

// Each view's fields: the product view's, with the changes its entry lists in `changes`.
ViewFields fields_by_view(const std::vector<FieldSpec>& product,
                          std::span<const FieldChange> ViewLayout::*changes) {
    ViewFields out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = product;
        for (const FieldChange& c : kViewLayouts[i].*changes) out[i].at(c.position) = c.field;
    }
    return out;
}

// ---- item makers (a band or a region holds the items) ---------------------------------------

template <class Holder>
re::Label& label(Holder& h, std::string name, const char* caption, re::RectMm frame,
                 const re::FontSpec& font, re::Align align = re::Align::Left) {
    auto& l = h.template add<re::Label>();
    l.name = std::move(name);
    l.caption = QString::fromUtf8(caption);
    l.frame = frame;
    l.style = style(font, align);
    return l;
}

// A caption right-aligned so that it ends at `right`.
template <class Holder>
re::Label& caption_ending_at(Holder& h, std::string name, const char* caption, double right,
                             double top, const re::FontSpec& font, double width = 40) {
    return label(h, std::move(name), caption,
                 {right - width, top, width, line_height(font.size_pt)}, font, re::Align::Right);
}

// A field of the current record. Texts are clipped to their box (ending in "…") so that a long
// value cannot run into its neighbours; numbers are never cut: one too wide for its box prints
// smaller, keeping its aligned edge.
enum class FieldKind { Text, Number };

// Numbers shrink to fit their boxes, to any size: a figure is never cut.
void fit_numbers(re::TextStyle& s) {
    s.shrink_to_fit = true;
    s.min_size_pt = 1.0;
}

template <class Holder>
re::DataText& field(Holder& h, std::string name, const char* field_name, re::RectMm frame,
                    const re::FontSpec& font, re::Align align = re::Align::Left,
                    FieldKind kind = FieldKind::Text, const char* format = "") {
    auto& d = h.template add<re::DataText>();
    d.name = std::move(name);
    d.field = field_name;
    d.frame = frame;
    d.style = style(font, align);
    d.style.clip = kind == FieldKind::Text;
    if (kind == FieldKind::Number) fit_numbers(d.style);
    d.format = re::DisplayFormat(format);
    return d;
}

template <class Holder>
re::Line& vrule(Holder& h, std::string name, double x, double top, double height) {
    auto& l = h.template add<re::Line>();
    l.name = std::move(name);
    l.orientation = re::Line::Orientation::Vertical;
    l.position = re::Line::Position::Left;
    l.frame = {x, top, 0, height};
    return l;
}

template <class Holder>
re::Line& hrule(Holder& h, std::string name, double left, double top, double width) {
    auto& l = h.template add<re::Line>();
    l.name = std::move(name);
    l.orientation = re::Line::Orientation::Horizontal;
    l.position = re::Line::Position::Top;
    l.frame = {left, top, width, 0};
    return l;
}

template <class Holder>
re::Shape& box(Holder& h, std::string name, re::RectMm frame, QColor fill = Qt::white,
               QColor border = Qt::black) {
    auto& s = h.template add<re::Shape>();
    s.name = std::move(name);
    s.frame = frame;
    s.fill = fill;
    s.border = border;
    return s;
}

// Rules at the left and right edges of a band, over its whole height.
void edge_rules(re::Band& band, const Names& n, const char* name) {
    vrule(band, n((std::string(name) + "Esq").c_str()), 0, 0, band.height);
    vrule(band, n((std::string(name) + "Dir").c_str()), kGridRight, 0, band.height);
}

constexpr const char* kWeightFormat = "#,0.000;-#,0.000";

// A totals row: caption, count of pieces ending at `count_right`, "Peças", sum of PESO ending at
// 173.302 and "kg", all Arial 9 bold, at `top`. `reset` is the group whose breaks restart it
// (nullptr: never).
void totals_row(re::Band& band, const Names& n, const char* prefix, const char* caption,
                double caption_right, double count_right, double top, const re::Group* reset) {
    const re::FontSpec bold9 = arial(9, true);
    const double h = line_height(9);
    auto& cap = caption_ending_at(band, n((std::string("ppLb") + prefix).c_str()), caption,
                                  caption_right, top, bold9, caption_right);

    auto& count = band.add<re::CalcTotal>();
    count.name = n((std::string("ppQtd") + prefix).c_str());
    count.function = re::CalcTotal::Function::Count;
    count.reset_group = reset;
    count.frame = {caption_right, top, count_right - caption_right, h};
    count.style = style(bold9, re::Align::Right);
    // A count of five or more digits would run into a caption ending close to it.
    cap.keep_left_of = &count;

    label(band, n((std::string("ppLbPecas") + prefix).c_str()), "Peças", {41.803, top, 12.0, h},
          bold9);

    auto& sum = band.add<re::CalcTotal>();
    sum.name = n((std::string("ppPeso") + prefix).c_str());
    sum.function = re::CalcTotal::Function::Sum;
    sum.field = "PESO";
    sum.reset_group = reset;
    sum.frame = {173.302 - 40.0, top, 40.0, h};
    sum.format = re::DisplayFormat(kWeightFormat);
    sum.style = style(bold9, re::Align::Right);
    fit_numbers(sum.style);

    caption_ending_at(band, n((std::string("ppLbKg") + prefix).c_str()), "kg", 177.801, top, bold9,
                      4.0);
}

// The top of a line of 9-point text centred in a band of `height`.
double centred_top(double height) { return (height - line_height(9)) / 2; }

// ---- the bands ------------------------------------------------------------------------------

void page_header(re::Band& b, const Names& n, const ViewLayout& v, ShippingMapItems& out) {
    b.height = 41.275;
    b.can_grow = true;
    const re::FontSpec bold8 = arial(8, true), plain8 = arial(8);

    auto& logo = b.add<re::Image>();
    logo.name = n("ppImage1");
    logo.frame = {0, 1.058, 48.948, 16.404};
    out.logo = &logo;

    caption_ending_at(b, n("ppLbTitulo"), "Mapeamento Expedição Quartos", 194.734, 11.642,
                      arial(14, true), 120);

    box(b, n("ppShapeFiltros"), {0, 17.727, 197.3, 41.010 - 17.727});
    const double caption_end = 34.396, value_left = 35.983, value_width = 106.363;
    caption_ending_at(b, n("ppLbCaptionLinha"), "Linha Produção:", caption_end, 19.579, bold8, 34);
    field(b, n("ppDBLinhaProducao"), "LINHA_PRODUCAO", {value_left, 19.579, value_width, 3.440},
          plain8);
    caption_ending_at(b, n("ppLbCaptionFamilia"), "Família:", caption_end, 24.077, bold8, 34);
    out.family = &label(b, n("ppLbFamilia"), "",
                        {value_left, 24.077, v.family_value_width, v.family_value_height}, plain8);
    caption_ending_at(b, n("ppLbCaptionProcedencia"), "Procedência:", caption_end, 28.575, bold8,
                      34);
    out.qualification =
        &label(b, n("ppLbProcedencia"), "", {value_left, 28.575, value_width, 3.440}, plain8);
    caption_ending_at(b, n("ppLbCaptionRomaneio"), "Romaneio:", caption_end, 32.808, bold8, 34);
    out.packing_list =
        &label(b, n("ppLbRomaneio"), "", {value_left, 32.808, value_width, 3.440}, plain8);

    // The slaughter-date line, shown only when the run filtered by slaughter date.
    auto& region = b.add<re::Region>();
    region.name = n("ppRegionDataAbate");
    // The same positions inside the region in both views: the items move with it. The region ends
    // where the final date's box ends.
    const double x0 = layout_of(View::Product).date_region_left;
    region.frame = {v.date_region_left, v.date_region_top, value_left - x0 + 19.579 + 15.875,
                    3.704};
    caption_ending_at(region, n("ppLbCaptionDataAbate"), "Data do Abate:", caption_end - x0, 0,
                      bold8, caption_end - x0);
    out.first_date = &label(region, n("ppLabelDataInicial"), "LabelDataInicial",
                            {value_left - x0, 0, 15.875, 3.440}, plain8);
    label(region, n("ppLbA"), "a", {value_left - x0 + 16.404, 0, 2.646, 3.440}, plain8,
          re::Align::Center);
    out.last_date = &label(region, n("ppLabelDataFinal"), "LabelDataInicial1",
                           {value_left - x0 + 19.579, 0, 15.875, 3.440}, plain8);
    out.date_region = &region;

    // The grey "R14" box and the inspection service's text before it.
    box(b, n("ppShapeR14"), {186.532, 34.131, 10.583, 6.350}, QColor(0xEE, 0xEE, 0xEE),
        Qt::transparent);
    label(b, n("ppLbR14"), "R14",
          {186.532, 34.131 + (6.350 - line_height(11)) / 2, 10.583, line_height(11)},
          arial(11, true), re::Align::Right);
    // The inspection service's text ends at 184.415 and shares its line with the slaughter dates:
    // it starts 2 mm after the final date's box (or at the filter box's edge when the date line is
    // hidden), prints smaller down to 6 points when it is longer than that room, and is cut with
    // "…" beyond that. A production place of the column's full 80 characters stays readable.
    auto& sif = field(b, n("ppDBSIF"), "SIF", {1.0, 36.248, 184.415 - 1.0, 3.440},
                      arial(8, false, true), re::Align::Right);
    sif.left_bound = &region;
    sif.left_bound_gap = 2.0;  // a clear gap on screen too, where hinted glyphs run a little wider
    sif.style.shrink_to_fit = true;
    sif.style.min_size_pt = kSifMinimumPt;
}

void detail_band(re::Band& b, const Names& n) {
    b.height = 3.704;
    b.can_grow = true;
    const re::FontSpec plain8 = arial(8);
    const double top = 0.265, h = 3.440;
    field(b, n("ppDBCamara"), "CAMARA", {1.852, top, 15.610, h}, plain8, re::Align::Right,
          FieldKind::Number);
    field(b, n("ppDBLote"), "LOTE", {26.458, top, 10.848, h}, plain8, re::Align::Right,
          FieldKind::Number);
    field(b, n("ppDBSequencia"), "SEQUENCIA_ABATE", {45.508, top, 16.933, h}, plain8,
          re::Align::Right, FieldKind::Number);
    field(b, n("ppDBBanda"), "BANDA", {71.438, top, 9.790, h}, plain8, re::Align::Center);
    field(b, n("ppDBSisbov"), "NUMERO_DIA", {93.134, top, 32.544, h}, plain8, re::Align::Center);
    field(b, n("ppDBClasse"), "CLASSE", {137.584, top, 10.848, h}, plain8, re::Align::Center);
    field(b, n("ppDBPeso"), "PESO", {155.840, top, 17.463, h}, plain8, re::Align::Right,
          FieldKind::Number, kWeightFormat);
    field(b, n("ppDBDestino"), "DESTINO", {180.182, top, 12.700, h}, plain8);
    for (std::size_t i = 0; i < kGridRules.size(); ++i)
        vrule(b, n(("ppLineDetalhe" + std::to_string(i + 1)).c_str()), kGridRules[i], 0, b.height);
}

void family_group(re::Group& g, const Names& n) {
    g.break_field = "GRUPO";
    g.keep_together = true;
    g.header.height = 5.292;
    field(g.header, n("ppDBGrupo"), "GRUPO", {2.117, 0.529, 180.182, 4.233}, arial(10, true));
    edge_rules(g.header, n, "ppLineFamilia");
    box(g.header, n("ppShapeBarraFamilia"), {0, 4.763, kGridRight, 0.265}, Qt::black);

    g.footer.height = 4.763;
    box(g.footer, n("ppShapeTotalFamilia"), {0, 0, kGridRight, g.footer.height});
    totals_row(g.footer, n, "TotalFamilia", "Total Família", 33.020, 40.745,
               centred_top(g.footer.height), &g);
}

void date_group(re::Group& g, const Names& n) {
    g.break_field = "DATA_SAIDA";
    g.new_page = true;
    g.header.height = 9.260;
    const re::FontSpec bold10 = arial(10, true);
    edge_rules(g.header, n, "ppLineData");
    // Both values start a small gap after the longer caption, so that neither runs into its
    // caption.
    const double value_left = 30.258 + 0.794;
    caption_ending_at(g.header, n("ppLbDataExpedicao"), "Data Expedição:", 29.992, 0.265, bold10,
                      29);
    field(g.header, n("ppDBDataSaida"), "DATA_SAIDA", {value_left, 0.265, 60.0, 4.233}, bold10);
    caption_ending_at(g.header, n("ppLbRastreabilidade"), "Rastreabilidade:", 30.258, 4.498, bold10,
                      30);
    field(g.header, n("ppDBRastreabilidade"), "RASTREABILIDADE", {value_left, 4.763, 60.0, 3.704},
          arial(9));

    g.footer.height = 5.292;
    box(g.footer, n("ppShapeTotalData"), {0, 0, kGridRight, g.footer.height}, Qt::transparent);
    totals_row(g.footer, n, "TotalData", "Total Data", 22.490, 40.745, centred_top(g.footer.height),
               &g);
}

void order_group(re::Group& g, const Names& n) {
    g.break_field = "SEQUENCIAL_PEDIDO";
    g.header.height = 0;
    g.footer.height = 0;
    hrule(g.footer, n("ppLinePedido"), 0, 0, kGridRight);
}

void invoice_group(re::Group& g, const Names& n) {
    g.break_field = "NOTA_SAIDA";
    g.header.height = 14.552;
    // An order invoiced many times lists every invoice: the list wraps and the header grows.
    g.header.can_grow = true;
    const re::FontSpec bold9 = arial(9, true);
    const double h9 = line_height(9);
    box(g.header, n("ppShapeNota"), {0, 0, kGridRight, 7.408}, QColor(0xEF, 0xEF, 0xEF),
        Qt::transparent);
    vrule(g.header, n("ppLineNotaEsq"), 0, 0, 7.408);
    vrule(g.header, n("ppLineNotaDir"), kGridRight, 0, 7.408);
    label(g.header, n("ppLbPedido"), "Pedido:", {1.588, 1.852, 12.0, h9}, bold9);
    // The order number's box reaches to just before "NF:"; a number of the column's full 15
    // characters prints smaller to fit it whole.
    auto& order = field(g.header, n("ppDBPedido"), "NUMERO_PEDIDO",
                        {14.023, 1.852, 34.660 - 0.529 - 14.023, h9}, bold9);
    order.style.shrink_to_fit = true;
    order.style.min_size_pt = 5.0;
    label(g.header, n("ppLbNF"), "NF:", {34.660, 1.852, 6.0, h9}, bold9);
    // Every invoice of the order, on as many lines as it takes; what comes below moves down.
    auto& invoices =
        field(g.header, n("ppDBNotaSaida"), "NOTA_SAIDA", {40.746, 1.852, 41.010, h9}, bold9);
    invoices.style.clip = false;
    invoices.style.word_wrap = true;
    label(g.header, n("ppLbCliente"), "Cliente:", {82.815, 1.852, 12.0, h9}, bold9);
    field(g.header, n("ppDBCliente"), "CLIENTE", {95.250, 1.852, 99.219, h9}, bold9);

    // The column headings: one bordered box per grid column, the captions in the grid's boxes.
    struct Heading {
        const char* name;
        const char* caption;
        re::Align align;
        double left, width;
    };
    static const Heading headings[] = {
        {"ppLbHCamara", "Câmara", re::Align::Right, 1.852, 15.610},
        {"ppLbHLote", "Lote", re::Align::Right, 26.458, 10.848},
        {"ppLbHSequencia", "Sequência", re::Align::Right, 45.508, 16.933},
        {"ppLbHBanda", "Banda", re::Align::Left, 71.438, 9.790},
        {"ppLbHSisbov", "SISBOV", re::Align::Center, 93.134, 32.544},
        {"ppLbHClasse", "Classe", re::Align::Right, 137.584, 10.848},
        {"ppLbHPeso", "Peso (kg)", re::Align::Right, 155.840, 17.463},
        {"ppLbHProcedencia", "Procedência", re::Align::Right, 176.742, 19.579},
    };
    for (std::size_t i = 0; i + 1 < kGridRules.size(); ++i) {
        const double width = i == 4 ? 45.508 : 21.960;
        box(g.header, n(("ppShapeColuna" + std::to_string(i + 1)).c_str()),
            {kGridRules[i], 7.144, width, 7.408});
    }
    for (const Heading& hd : headings)
        label(g.header, n(hd.name), hd.caption, {hd.left, 8.996, hd.width, h9}, bold9, hd.align);

    g.footer.height = 5.556;
    hrule(g.footer, n("ppLineTotalNF"), 0, 0, kGridRight);
    edge_rules(g.footer, n, "ppLineTotalNF");
    totals_row(g.footer, n, "TotalNF", "Total NF", 22.490, 40.745, centred_top(g.footer.height),
               &g);
}

void product_group(re::Group& g, const Names& n) {
    g.break_field = "CODIGO_PRODUTO";
    g.header.height = 5.821;
    const re::FontSpec font = arial(9, true, true);
    const double h9 = line_height(9);
    box(g.header, n("ppShapeProduto"), {0, 0, kGridRight, g.header.height});
    label(g.header, n("ppLbProduto"), "Produto:", {3.704, 1.058, 14.0, h9}, font);
    field(g.header, n("ppDBCodigoProduto"), "CODIGO_PRODUTO", {18.256, 1.058, 34.925 - 18.256, h9},
          font, re::Align::Right);
    field(g.header, n("ppDBDescricaoProduto"), "DESCRICAO_PRODUTO", {36.777, 1.058, 133.615, h9},
          font);

    g.footer.height = 5.821;
    hrule(g.footer, n("ppLineTotalProduto"), 0, 0, kGridRight);
    edge_rules(g.footer, n, "ppLineTotalProduto");
    totals_row(g.footer, n, "TotalProduto", "Total Produto", 22.490, 40.745,
               centred_top(g.footer.height), &g);
}

void page_footer(re::Band& b, const Names& n, ShippingMapItems& out) {
    b.height = 4.233;
    const re::FontSpec plain8 = arial(8);
    const double top = 0.529, h = 3.440;
    hrule(b, n("ppLineRodape"), 0, 0, kGridRight);
    label(b, n("ppLbSistema"), kVendorLabel, {0, top, 26.374, h}, plain8);
    caption_ending_at(b, n("ppLbUsuario"), "Usuário:", 65.045, top, plain8, 20);
    field(b, n("ppDBUsuario"), "USUARIO", {65.881, top, 46.038, h}, plain8);
    out.emission_caption =
        &caption_ending_at(b, n("ppLabel3"), "Emissão:", 148.030, top, plain8, 20);

    auto& when = b.add<re::SystemVariable>();
    when.name = n("ppSystemVariable1");
    when.variable = re::SystemVariable::Variable::PrintDateTime;
    when.format = "dd/mm/yyyy hh:mm";
    when.frame = {148.696, top, 25.0, h};
    when.style = style(plain8);
    out.emission_time = &when;

    auto& page = b.add<re::SystemVariable>();
    page.name = n("ppSystemVariable3");
    page.variable = re::SystemVariable::Variable::PageNumber;
    page.frame = {187.590 - 20.0, top, 20.0, h};
    page.style = style(plain8, re::Align::Right);
    out.page_number = &page;
}

// ---- the legend -----------------------------------------------------------------------------

// The legend's column boundaries; a cell starts at its boundary and overlaps the next cell's
// border, pieces cells 12.435 wide and weight cells 16.669 wide.
constexpr std::array<double, 10> kLegendColumns = {0,       83.079,  95.250,  111.654, 123.825,
                                                   140.229, 152.400, 168.805, 180.975, 197.644};
constexpr double kPiecesCell = 12.435, kWeightCell = 16.669, kDescriptionCell = 83.344;

double legend_cell_width(std::size_t column) { return column % 2 == 1 ? kPiecesCell : kWeightCell; }

// The numeric columns' fields, left to right, and whether zero prints blank.
struct LegendColumn {
    const char* field;
    const char* name;
    bool weight;
    bool blank_when_zero;
};
constexpr LegendColumn kLegendValues[] = {
    {"QUANTIDADE_TRASEIRO", "QtdTraseiro", false, true},
    {"PESO_TRASEIRO", "PesoTraseiro", true, true},
    {"QUANTIDADE_DIANTEIRO", "QtdDianteiro", false, true},
    {"PESO_DIANTEIRO", "PesoDianteiro", true, true},
    {"QUANTIDADE_PA", "QtdPA", false, true},
    {"PESO_PA", "PesoPA", true, true},
    {"QUANTIDADE_CLASSIFICACAO", "QtdClassificacao", false, false},
    {"PESO_CLASSIFICACAO", "PesoClassificacao", true, false},
};

// The text box inside a legend cell.
re::RectMm cell_text(double left, double width, double top) {
    return {left + 0.529, top, width - 1.058, 3.440};
}

void legend(re::SubReport& sub, const Names& n, const ViewLayout& v, re::Pipeline& pipeline) {
    re::ChildReport& child = sub.child;
    child.pipeline = &pipeline;
    const double full = kLegendColumns.back();
    const QColor silver(0xC0, 0xC0, 0xC0);
    const re::FontSpec plain8 = arial(8), bold9 = arial(9, true);

    re::Band& title = child.title;
    title.height = v.legend_title_height;
    box(title, n("ppShapeLegendaTitulo"), {0, 0, full, 5.556}, silver, Qt::transparent);
    label(title, n("ppLbLegenda"), "Legenda", {2.117, 0.661, 40.0, 4.233}, arial(10, true));
    box(title, n("ppShapeLegendaTipos"), {0, 5.292, full, 10.583 - 5.292}, silver, Qt::transparent);
    static const char* const kinds[] = {"Traseiro", "Dianteiro", "Ponta de Agulha", "Total Geral"};
    for (std::size_t k = 0; k < 4; ++k) {
        const double left = kLegendColumns[1 + 2 * k];
        const double width = kPiecesCell + kWeightCell - 0.265;
        const std::string suffix = std::to_string(k + 1);
        box(title, n(("ppShapeLegendaTipo" + suffix).c_str()), {left, 5.292, width, 10.583 - 5.292},
            Qt::transparent);
        label(title, n(("ppLbLegendaTipo" + suffix).c_str()), kinds[k],
              {left, 6.085, width, line_height(9)}, bold9, re::Align::Center);
    }
    label(title, n("ppLbLegendaClasse"), "Classe", {1.588, 12.171, 40.0, 3.440}, plain8);
    for (std::size_t c = 1; c + 1 < kLegendColumns.size(); ++c) {
        const double left = kLegendColumns[c], width = legend_cell_width(c);
        const std::string suffix = std::to_string(c);
        box(title, n(("ppShapeLegendaCabecalho" + suffix).c_str()),
            {left, 10.583, width, 16.668 - 10.583}, Qt::transparent);
        if (c % 2 == 1)
            label(title, n(("ppLbLegendaPecas" + suffix).c_str()), "Peças",
                  cell_text(left, width, 12.171), plain8, re::Align::Right);
        else
            label(title, n(("ppLbLegendaPesos" + suffix).c_str()), "Pesos (kg)",
                  cell_text(left, width, 12.171), plain8, re::Align::Center);
    }
    box(title, n("ppShapeLegendaMoldura"), {0, 0, full, title.height}, Qt::transparent);

    re::Band& detail = child.detail;
    detail.height = 4.763;
    box(detail, n("ppShapeLegendaDescricao"), {0, 0, kDescriptionCell, detail.height},
        Qt::transparent);
    field(detail, n("ppDBLegendaDescricao"), "DESCRICAO_DESTINO",
          cell_text(0, kDescriptionCell, 0.794), plain8);
    for (std::size_t c = 1; c + 1 < kLegendColumns.size(); ++c) {
        const LegendColumn& col = kLegendValues[c - 1];
        const double left = kLegendColumns[c], width = legend_cell_width(c);
        box(detail, n((std::string("ppShapeLegenda") + col.name).c_str()),
            {left, 0, width, detail.height}, Qt::transparent);
        auto& d = field(detail, n((std::string("ppDBLegenda") + col.name).c_str()), col.field,
                        cell_text(left, width, 0.794), plain8, re::Align::Right, FieldKind::Number,
                        col.weight ? kWeightFormat : "");
        d.blank_when_zero = col.blank_when_zero;
    }

    re::Band& total = child.summary;
    total.height = v.legend_total_height;
    box(total, n("ppShapeLegendaTotal"), {0, 0, full, 6.350}, Qt::transparent);
    for (std::size_t c = 1; c + 1 < kLegendColumns.size(); ++c) {
        const LegendColumn& col = kLegendValues[c - 1];
        const double left = kLegendColumns[c], width = legend_cell_width(c);
        box(total, n((std::string("ppShapeLegendaSoma") + col.name).c_str()),
            {left, 0, width, 6.350}, Qt::transparent);
        auto& sum = total.add<re::CalcTotal>();
        sum.name = n((std::string("ppSomaLegenda") + col.name).c_str());
        sum.function = re::CalcTotal::Function::Sum;
        sum.field = col.field;
        sum.frame = cell_text(left, width, 1.588);
        sum.style = style(plain8, re::Align::Right);
        fit_numbers(sum.style);
        sum.format = re::DisplayFormat(col.weight ? kWeightFormat : "");
        sum.blank_when_zero = col.blank_when_zero;
    }
}

void summary_band(re::Band& b, const Names& n, const ViewLayout& v, re::Pipeline& legend_pipeline,
                  ShippingMapItems& out) {
    b.height = 16.933;
    b.can_grow = true;
    box(b, n("ppShapeTotalGeral"), {0, 2.910, kGridRight, 5.556});
    totals_row(b, n, "TotalGeral", "Total Geral", 22.490, 41.275, 2.910 + centred_top(5.556),
               nullptr);

    auto& sub = b.add<re::SubReport>();
    sub.name = n("ppSubReport1");
    sub.frame = {0, 11.906, 197.3, 0};
    sub.keep_together = v.legend_keep_together;
    legend(sub, n, v, legend_pipeline);
    out.legend = &sub;
}

}  // namespace

const std::vector<FieldSpec>& main_fields(View view) {
    static const std::vector<FieldSpec> product = {
        {"NUMERO_PEDIDO", "string", 0, 0},
        {"SEQUENCIAL_PEDIDO", "double", 0, 10},
        {"NOTA_SAIDA", "string", 4000, 4000},
        {"GRUPO", "string", 60, 60},
        {"DATA_SAIDA", "date-time", 0, 34},
        {"CODIGO_CLIENTE", "double", 0, 10},
        {"CLIENTE", "string", 103, 103},
        {"CAMARA", "double", 0, 10},
        {"DESCRICAO_CAMARA", "string", 83, 83},
        {"CODIGO_CAMARA", "integer", 0, 10},
        {"CODIGO_PRODUTO", "string", 10, 10},
        {"DESCRICAO_PRODUTO", "string", 250, 250},
        {"LOTE", "integer", 0, 10},
        {"SEQUENCIA_ABATE", "double", 0, 10},
        {"BANDA", "string", 1, 1},
        {"NUMERO_DIA", "string", 20, 20},
        {"CLASSE", "string", 1, 1},
        {"PESO", "double", 3, 13},
        {"DESTINO", "string", 5, 5},
        {"ID_LINHA_PRODUCAO", "double", 0, 10},
        {"USUARIO", "string", 30, 30},
        {"SIF", "string", 153, 153},
        {"LINHA_PRODUCAO", "string", 73, 73},
        {"TOTAL_ABATIDO", "double", 0, 10},
        {"P_DATA_ABATE", "date-time", 0, 34},
        {"RASTREABILIDADE", "string", 17, 17},
    };
    static const ViewFields views = fields_by_view(product, &ViewLayout::main_fields);
    return views[view_index(view)];
}

const std::vector<FieldSpec>& legend_fields(View view) {
    static const std::vector<FieldSpec> product = {
        {"QUANTIDADE_TRASEIRO", "double", 0, 10},
        {"QUANTIDADE_DIANTEIRO", "double", 0, 10},
        {"QUANTIDADE_PA", "double", 0, 10},
        {"PESO_TRASEIRO", "double", 0, 10},
        {"PESO_DIANTEIRO", "double", 0, 10},
        {"PESO_PA", "double", 0, 10},
        {"PESO_CLASSIFICACAO", "double", 0, 10},
        {"QUANTIDADE_CLASSIFICACAO", "double", 0, 10},
        {"CLASSIFICACAO_RASTREABILIDADE", "string", 1, 1},
        {"DESCRICAO_DESTINO", "string", 84, 84},
    };
    static const ViewFields views = fields_by_view(product, &ViewLayout::legend_fields);
    return views[view_index(view)];
}

std::vector<re::Field> engine_fields(const std::vector<FieldSpec>& fields) {
    std::vector<re::Field> out;
    for (const FieldSpec& f : fields) {
        const std::string type = f.type;
        out.push_back({f.name, type == "double"      ? re::FieldType::Float
                               : type == "integer"   ? re::FieldType::Int64
                               : type == "date-time" ? re::FieldType::DateTime
                                                     : re::FieldType::Text});
    }
    return out;
}

ShippingMapItems build_shipping_map(re::Report& report, View view, re::Pipeline& main,
                                    re::Pipeline& legend_pipeline) {
    if (!report.groups.empty() || !report.page_header.items.empty() || !report.detail.items.empty())
        throw std::logic_error("build_shipping_map: the report already has a layout");
    const ViewLayout& v = layout_of(view);
    const Names n{v};
    ShippingMapItems out;
    out.report = &report;

    report.page = re::PageSetup{};  // A4 portrait, 6.35 mm margins, the default printer and bin
    report.page.document_name = "Report";
    report.page.duplex = false;  // one-sided, whatever the printer's default
    report.preview.thumbnails = true;
    // A supervisor finds a client or an order in thousands of pages; nothing printed changes.
    report.preview.text_search = true;
    report.pipeline = &main;

    page_header(report.page_header, n, v, out);
    out.header = &report.page_header;

    family_group(report.add_group(), n);
    date_group(report.add_group(), n);
    order_group(report.add_group(), n);
    invoice_group(report.add_group(), n);
    product_group(report.add_group(), n);
    for (std::size_t k = 0; k < 5; ++k) out.groups[k] = report.groups[k].get();

    detail_band(report.detail, n);
    page_footer(report.page_footer, n, out);
    summary_band(report.summary, n, v, legend_pipeline, out);
    out.summary = &report.summary;
    return out;
}

}  // namespace shipmap::reports::shipping_quarters
