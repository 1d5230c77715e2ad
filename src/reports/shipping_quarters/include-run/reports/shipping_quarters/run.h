#pragma once
// The shipping map's run without a window: what the filters ask, checked; the chosen view's
// statement built from its template and its rows fed into the view's table as they are fetched;
// the texts the page header prints; the legend. The screen and `shipmap report` both run the map
// through this type; each fills a ShippingMapFilter from its own input (widgets, arguments).
//
// Statements run on the connection given, except that, while the main rows are being fetched,
// that connection is the fetch's (see db::TableFeed), and the legend runs on the legend
// connection, when one is given, at the same time; prepare() stops whatever an earlier run left
// reading. Called from one thread (the fetches run on threads of their own). Needs Qt Core and
// Gui (texts are QString, as the report prints them; the logo is a QImage) and no widgets.

#include <QImage>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "core/datetime.h"
#include "db/memtable.h"
#include "db/query.h"
#include "db/table_feed.h"
#include "reports/shipping_quarters/view.h"

namespace shipmap::reports::shipping_quarters {

// The texts the run and its callers show, byte for byte.
inline constexpr const char* kEveryText = "<Todas>";  // family or qualification 0
inline constexpr const char* kNoPackingListText = "<Nenhum>";
inline constexpr const char* kMsgUnknownLine = "Linha de Produção %1 não encontrada!";
inline constexpr const char* kMsgUnknownFamily = "Família de Rendimento não encontrada no Sistema!";
inline constexpr const char* kMsgUnknownQualification = "Habilitação não encontrada!";
inline constexpr const char* kMsgNeedPackingList =
    "Atenção! Desativando filtro Data do Abate, obrigatório informar Romaneio! ";
inline constexpr const char* kMsgNoData =
    "Atenção! Não há dados para serem visualizados com os filtros informados! ";
inline constexpr const char* kMsgDatesMissing = "Informe as datas inicial e final do abate.";
// The date filter's own refusals: each names the field, which then takes the focus.
inline constexpr const char* kMsgFirstDateMissing = "Informe a data inicial do abate.";
inline constexpr const char* kMsgLastDateMissing = "Informe a data final do abate.";
inline constexpr const char* kMsgFirstDateInvalid =
    "Data inicial do abate: '%1' não é uma data válida. Informe a data no formato DD/MM/AAAA.";
inline constexpr const char* kMsgLastDateInvalid =
    "Data final do abate: '%1' não é uma data válida. Informe a data no formato DD/MM/AAAA.";
inline constexpr const char* kMsgPeriodReversed =
    "O período do abate termina antes de começar: a data final (%2) é anterior à data inicial "
    "(%1). Informe uma data final igual ou posterior à inicial.";

// A slaughter date as typed through the mask "dd/mm/yyyy": nothing when no digit was typed;
// std::runtime_error ("'31/02/2026' não é uma data válida. Informe a data no formato DD/MM/AAAA.")
// when the text is no date.
std::optional<core::DateTime> parse_slaughter_date(const QString& text);

// A filter given by a code; 0 is none (every family or qualification, no packing list).
struct CodedFilter {
    double code = 0;
    QString description;  // what the page header prints for it
};

struct ShippingMapFilter {
    double line = 0;                // ID_LINHA_PRODUCAO
    double line_company = 0;        // the line's company, whose emission-date setting applies
    bool by_date = true;            // the slaughter-date filter
    QString first_date, last_date;  // as typed (dd/mm/yyyy); read only with the date filter
    CodedFilter family;
    std::int32_t family_group = 0;  // :REFERENCIA_RASTREABILIDADE
    CodedFilter qualification;      // :ID_DESTINO_ABATE (0: every one)
    CodedFilter packing_list;       // the header prints the number when there is one
    View view = View::Product;
};

// The line of the daily log that tells an administrator what a run printed: the view, the
// filters (codes with the descriptions the header prints), the rows and pages, the seconds it
// took and where it went (`device`: "visualização", "impressora …", "arquivo …", with how it
// ended when it did not end well). The screen and the command line write the same line.
QString run_log_line(const ShippingMapFilter& filter, long long rows, int pages, double seconds,
                     const QString& device);

// A run the filters refuse, as the screen shows it.
struct ShippingMapRefusal {
    // Cancelled: the user gave the run up while the database worked; nothing to say.
    enum class Kind { Warning, Error, Cancelled };
    Kind kind = Kind::Warning;
    QString message;
    // The field the user must fill or mend, which takes the focus.
    enum class Field { None, PackingList, FirstDate, LastDate };
    Field focus = Field::None;
};

// A coded field checked as the screen checks it when the user leaves the field, and as the
// command line checks its option: the text the field's label shows, and the refusal when the
// code is unknown (the label then shows kEveryText).
struct CodeCheck {
    QString description;
    std::optional<ShippingMapRefusal> refusal;
};

// What a caller asks of a run, by codes and date texts: the command line's options, as the screen
// has them in its fields.
struct ShippingMapRequest {
    double line = 0;
    double family = 0;         // 0: every family
    double qualification = 0;  // 0: every qualification
    double packing_list = 0;   // 0: none
    bool by_date = true;
    QString first_date, last_date;  // dd/mm/yyyy, as typed
    View view = View::Product;
};

// What the page header prints, fixed when the run was prepared.
struct ShippingMapHeader {
    QString family, qualification, packing_list;
    bool date_line = false;         // the slaughter-date line (with the date filter)
    QString first_date, last_date;  // its two dates, as typed
    bool emission = false;          // "Emissão:" and the date-time (the plant's setting)
};

class ShippingMapRun {
  public:
    // What a view's statements are made of.
    struct ViewSpec {
        View view;
        const char* main_sql;
        const char* legend_sql;
        bool binds_view_choice;  // :CONFORMENF, the view choice's index (the product view's)
    };
    static const ViewSpec& spec(View view);

    // A view's statements and the tables they load into. The tables keep their identity for the
    // run's lifetime (reports read them through pipelines).
    struct ViewData {
        explicit ViewData(db::Connection& c) : main(c), legend(c) {}
        db::Query main, legend;
        db::MemTable rows, legend_rows;
        std::string main_template, legend_template;  // the statements as designed
        std::optional<ShippingMapFilter> prepared;   // the filter of the last prepare()
        ShippingMapHeader header;
        bool logo_read = false;  // the company logo, read once per view
        QImage logo;
        // The legend statement on the legend connection, loading while the rows are fetched
        // (legend_feed running); taken by the first load_legend() after prepare().
        std::unique_ptr<db::Query> early_legend;
        bool legend_loaded = false;  // legend_rows hold the last prepare()'s legend
        // Last: a feed ends before the statement and the table it uses go.
        db::TableFeed feed, legend_feed;
    };

    // `legend_connection` (may be null: the legend then runs on `connection` when the summary is
    // reached) must open as a copy of `connection`, with the same after-connect steps. It loads
    // the legend beside the rows only when the main connection's backend can give it the same
    // snapshot (db::Connection::shares_its_snapshot); otherwise the legend is read on the main
    // connection after the rows, in the consistent read prepare() begins.
    explicit ShippingMapRun(db::Connection& connection,
                            db::Connection* legend_connection = nullptr);
    // Stops both views' fetches and ends the consistent read.
    ~ShippingMapRun();
    ShippingMapRun(const ShippingMapRun&) = delete;
    ShippingMapRun& operator=(const ShippingMapRun&) = delete;

    db::Connection& connection() const { return connection_; }
    ViewData& data(View view) { return views_[view_index(view)]; }

    // The production lines (ID_LINHA_PRODUCAO, DESCRICAO, CODIGO_EMPRESA) and the families offered
    // ("Código" first: 0 for every family), in that order.
    db::Query line_list, family_list;
    db::MemTable lines, families;
    void load_lists();
    // The company of the first listed line with `key`; nothing when the list has no such line.
    std::optional<double> line_company(double key);

    // The group of the family list's first row ("<Todas>": 0, every group): nothing when that
    // family has no row (the caller keeps the group it had). A family without a group is 0.
    std::optional<std::int32_t> list_family_group();

    // A family's or qualification's description; nothing when there is no such code.
    std::optional<QString> family_description(double code);
    std::optional<QString> qualification_description(double code);
    // A packing list's date as text ("" when there is no such packing list).
    QString packing_list_date(const QString& number);
    // The family's check: 0 is every family; an unknown code is a warning.
    CodeCheck check_family(double code);
    // The qualification's check: 0 is every qualification; an unknown code is an error.
    CodeCheck check_qualification(double code);

    // A request made a filter: the line, the family and the qualification checked in the order
    // of the screen's fields and as the screen checks them, the family group from the family list
    // (load_lists() first), then check(). The filter, or the first refusal.
    std::variant<ShippingMapFilter, ShippingMapRefusal> filter_for(
        const ShippingMapRequest& request);

    // The refusal of a filter before any statement runs: the date filter without a packing
    // list, and with the date filter a date left empty, a text that is no date, or a final date
    // before the initial one (each naming its field).
    static std::optional<ShippingMapRefusal> check(const ShippingMapFilter& filter);
    // check(); then the view's main statement built from its template, the company logo (once
    // per view) and the plant's emission-date setting read, and the main rows fetched into the
    // view's table on a thread of their own (see rows_arriving()), while the legend statement,
    // with a legend connection, loads on that connection; an empty result is refused (once its
    // first row or its end arrived). Throws db::Error, and std::runtime_error for a date that is
    // missing or no date (after the date marker was replaced, so the statement shows what was
    // being built).
    std::optional<ShippingMapRefusal> prepare(const ShippingMapFilter& filter);
    // How prepare() waits for the main statement's first row (or its end): `arrived` answers
    // within the time it is given whether it came; the wait returns false when the user gave the
    // run up, and prepare() then interrupts the statement and answers a Cancelled refusal.
    // Without one, prepare() waits as long as the statement runs.
    using FirstRowWait =
        std::function<bool(const std::function<bool(std::chrono::milliseconds)>& arrived)>;
    void set_first_row_wait(FirstRowWait wait) { first_row_wait_ = std::move(wait); }
    // The feed of `view`'s rows: its table fills as the report asks for rows.
    db::TableFeed& rows_arriving(View view) { return data(view).feed; }
    // Waits until every row of `view` is in its table (throws the fetch's error).
    void finish_rows(View view) { data(view).feed.finish(); }
    // Stops fetching `view`'s rows (the rows read stay) and its legend, and ends the consistent
    // read; both connections are free again. Waits for a statement's current step.
    void stop_rows(View view);
    // The legend of `view`'s last prepare(), read once: in the consistent read that prepare()
    // began, after the rows (waiting for them: the connection must be free), which it then ends;
    // later calls keep it. After stop_rows() before it was read, it is read on its own (closed
    // when the view was never prepared).
    void load_legend(View view);
    // The view of the last prepare() that got as far as building its statement: the run being
    // printed, whose summary prints its legend.
    std::optional<View> prepared_view() const { return prepared_view_; }
    // The company logo for `view`, read once per view by prepare(), or here when no fetch runs
    // (nullptr when there is none or it cannot be read: the report prints without it).
    const QImage* logo(View view);

  private:
    void build(db::Query& query, const std::string& template_text, bool legend,
               const ShippingMapFilter& filter);

    db::Connection& connection_;
    db::Connection* legend_connection_;
    std::deque<ViewData> views_;  // one for each entry of kViews, in its order
    FirstRowWait first_row_wait_;
    std::optional<View> prepared_view_;
};

}  // namespace shipmap::reports::shipping_quarters
