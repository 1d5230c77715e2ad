// The shipping map's run on a sample plant, without any window: the statements each filter
// builds, the refusals and errors, the header texts, and the legend of the prepared filter.
#include "reports/shipping_quarters/run.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>

#include "core/format_settings.h"
#include "db/connection.h"
#include "plantdb/plant_driver.h"
#include "reports/shipping_quarters/export.h"
#include "reports/shipping_quarters/statements.h"
#include "session/connection_setup.h"
#include "support/test_plant.h"

namespace shipmap::reports::shipping_quarters {
namespace {

// The plant is built with both passwords; connect_main logs in with the user's one, and SetUp puts
// the role's one in the environment. Giving different values in those places would break the login
// before a test body starts.
constexpr const char* kUserPassword = "run-user-pw-3";
constexpr const char* kRolePassword = "RUNROLEPW3";

// One plant serves the whole suite, while the connection and the run are made anew for each test.
// A test that writes to the plant therefore has to put the old value back, or the tests after it
// see the change.
class Run : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plant = new shipmap::testing::TestPlant(kUserPassword, kRolePassword, 3, 12);
    }
    // Runs after the last test, when the fixture objects and their connections to the plant are
    // already gone.
    static void TearDownTestSuite() { delete plant; }
    void SetUp() override {
        // The variable belongs to the whole process, so TearDown takes it away again. The last
        // argument replaces a value the shell may already have set.
        setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1);
        // The driver has to be known before the connection is configured and opened. With several
        // tests in one process this is called again for each of them.
        plantdb::register_plant_driver();
        session::configure_main_connection(connection);
        session::connect_main(connection, {plant->path(), "DEMO", kUserPassword, "1"});
        run.load_lists();
    }
    void TearDown() override { unsetenv("SHIPMAP_ROLE_PASSWORD"); }

    // Every filter open on line 1 over the sample's three days.
    static ShippingMapFilter filter(View view) {
        // Only the fields set here differ from the struct's defaults. The tests count on the
        // remaining defaults meaning a date filter that is on and zero codes, which leave the
        // family and the packing list open.
        ShippingMapFilter f;
        f.line = 1;
        f.line_company = 1;
        f.first_date = "29/11/2026";
        f.last_date = "01/12/2026";
        f.family.description = f.qualification.description = kEveryText;
        f.packing_list.description = kNoPackingListText;
        f.view = view;
        return f;
    }
    // Gives the lowest positive code of a column, so that a test can filter by a code the sample
    // really holds. The names are pasted into the statement, so pass constants only.
    long long first(const char* table, const char* column) {
        db::Query q(connection);
        // Zero is shut out because a zero code in the filter means no filter at all. MIN without
        // GROUP BY returns one row even when nothing matches, so there is a row to read, though
        // its value is then null.
        q.set_sql(std::string("SELECT MIN(") + column + ") FROM " + table + " WHERE " + column +
                  " > 0");
        q.open();
        return q.value(0).as_int();
    }

    static shipmap::testing::TestPlant* plant;
    // Declared before the run, which is built from it. Members are destroyed in reverse order, so
    // the run is gone before its connection; swapping the two lines would break both.
    db::Connection connection;
    ShippingMapRun run{connection};
};
shipmap::testing::TestPlant* Run::plant = nullptr;

// Looks in the statement text the query holds, so it sees clauses and leftover markers alike,
// without needing the query to run.
bool has(const db::Query& q, const char* text) { return q.sql().find(text) != std::string::npos; }

// Checks the text and bindings of both statements of a view, rows and legend, for five mixes of
// date, family and packing list filters.
TEST_F(Run, EachFilterBuildsItsClausesAndBindings) {
    const double family = static_cast<double>(first("TELVA_PCP.FAMILIA", "CODIGO_FAMILIA"));
    const double packing_list =
        static_cast<double>(first("TELVA_VEN.PEDIDO", "SEQUENCIAL_ROMANEIO"));
    struct Case {
        // A zero family or packing list stands for a filter left open, whose clause must be
        // missing from both statements.
        View view;
        bool by_date;
        double family, packing_list;
    } cases[] = {
        {View::Product, true, 0, 0},
        {View::Invoice, true, 0, 0},
        {View::Product, true, family, 0},
        {View::Invoice, false, 0, packing_list},
        {View::Product, false, family, packing_list},
    };
    // The same run builds all five cases, so a clause left over from an earlier one would show:
    // the invoice statements get the date clause in the second case and must have lost it in the
    // fourth.
    for (const Case& c : cases) {
        ShippingMapFilter f = filter(c.view);
        f.by_date = c.by_date;
        f.family.code = c.family;
        f.packing_list.code = c.packing_list;
        const std::string name = std::string(c.view == View::Product ? "product" : "invoice") +
                                 (c.by_date ? " dates" : " no dates") +
                                 (c.family ? " family" : "") + (c.packing_list ? " list" : "");
        (void)run.prepare(f);  // refused or not, the statement is built
        // The legend statement is built from the filter last prepared for this view, so this has
        // to follow prepare().
        run.load_legend(c.view);
        ShippingMapRun::ViewData& d = run.data(c.view);
        for (db::Query* q : {&d.main, &d.legend}) {
            const bool legend = q == &d.legend;
            const std::string what = name + (legend ? ", legend" : ", main");
            // The marker and the date clause exclude each other: with the date filter on, the
            // clause is there and the marker is gone; with it off, the marker is still in the
            // text.
            EXPECT_EQ(has(*q, kMarkerDate), !c.by_date) << what;
            // The rows and the legend each have a date clause of their own, while the family and
            // packing list clauses below are the same text in both statements.
            EXPECT_EQ(has(*q, legend ? kClauseDateLegend : kClauseDateMain), c.by_date) << what;
            EXPECT_EQ(has(*q, kClauseFamily), c.family > 0) << what;
            EXPECT_EQ(has(*q, kClausePackingList), c.packing_list > 0) << what;
            EXPECT_DOUBLE_EQ(q->find_param("ID_LINHA_PRODUCAO")->value().as_float(), 1.0) << what;
            // The view choice is bound in the product view's statements only.
            EXPECT_EQ(q->find_param("CONFORMENF") != nullptr, c.view == View::Product) << what;
            // The parameter is looked up only when its clause is in the statement, since
            // find_param gives a null pointer for a name the statement lacks, as the invoice
            // view's CONFORMENF shows.
            if (c.family > 0) {
                EXPECT_DOUBLE_EQ(q->find_param("CODIGO_FAMILIA")->value().as_float(), c.family);
            }
            if (!legend) {
                // The main statement keeps this parameter even without the date filter; it is then
                // bound to null instead of being dropped. The assertion on the pointer stops the
                // test before it would be dereferenced.
                db::Param* day = q->find_param("DATA_ABATE");
                ASSERT_NE(day, nullptr) << what;
                EXPECT_EQ(day->is_null(), !c.by_date) << what;
            }
        }
    }
}

// Each case changes a filter that would pass and names the one refusal expected. prepare() reports
// a refusal as a value holding the message, its kind and the field to focus, and returns nothing
// when the rows can be shown.
TEST_F(Run, RefusalsAndDateErrors) {
    using Field = ShippingMapRefusal::Field;
    using Kind = ShippingMapRefusal::Kind;
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they work only
        // on the filter handed to them.
        void (*change)(ShippingMapFilter&);
        const char* refusal;  // nullptr: none
        // Kind and focus are compared only when a refusal is expected. In the accepted cases they
        // merely fill the table.
        Kind kind;
        Field focus;
    } cases[] = {
        {"every filter open", [](ShippingMapFilter&) {}, nullptr, Kind::Warning, Field::None},
        {"no dates and no packing list", [](ShippingMapFilter& f) { f.by_date = false; },
         kMsgNeedPackingList, Kind::Warning, Field::PackingList},
        {"no rows", [](ShippingMapFilter& f) { f.first_date = f.last_date = "01/01/2020"; },
         kMsgNoData, Kind::Warning, Field::None},
        {"the final date left empty", [](ShippingMapFilter& f) { f.last_date = "__/__/____"; },
         "Informe a data final do abate.", Kind::Error, Field::LastDate},
        {"both dates left empty", [](ShippingMapFilter& f) { f.first_date = f.last_date = ""; },
         "Informe a data inicial do abate.", Kind::Error, Field::FirstDate},
        {"an initial date that is none", [](ShippingMapFilter& f) { f.first_date = "31/02/2026"; },
         "Data inicial do abate: '31/02/2026' não é uma data válida. Informe a data no formato "
         "DD/MM/AAAA.",
         Kind::Error, Field::FirstDate},
        {"a final date that is none", [](ShippingMapFilter& f) { f.last_date = "1_/12/2026"; },
         "Data final do abate: '1_/12/2026' não é uma data válida. Informe a data no formato "
         "DD/MM/AAAA.",
         Kind::Error, Field::LastDate},
        {"the final date before the initial",
         [](ShippingMapFilter& f) { f.first_date = "01/12/2026", f.last_date = "30/11/2026"; },
         "O período do abate termina antes de começar: a data final (30/11/2026) é anterior à "
         "data inicial (01/12/2026). Informe uma data final igual ou posterior à inicial.",
         Kind::Warning, Field::LastDate},
        {"one day", [](ShippingMapFilter& f) { f.first_date = f.last_date = "30/11/2026"; },
         nullptr, Kind::Warning, Field::None},
        // Packing list 1 holds no carcass of the sample: the statement ran, no date was checked.
        {"no date filter, so no date checked",
         [](ShippingMapFilter& f) {
             // Both dates would be refused if they were looked at, the first as 31 February and
             // the last as empty. Getting the no-data message instead shows that they were
             // skipped.
             f.by_date = false, f.first_date = "31/02/2026", f.last_date = "";
             f.packing_list.code = 1;
         },
         kMsgNoData, Kind::Warning, Field::None},
    };
    for (const Case& c : cases) {
        ShippingMapFilter f = filter(View::Product);
        c.change(f);
        const auto refused = run.prepare(f);
        // A mismatch ends the whole test here, so the cases after it do not run.
        ASSERT_EQ(refused.has_value(), c.refusal != nullptr) << c.name;
        if (refused) {
            // toStdString gives UTF-8, so the accented messages match only while this source is
            // stored as UTF-8 too.
            EXPECT_EQ(refused->message.toStdString(), c.refusal) << c.name;
            EXPECT_EQ(refused->kind, c.kind) << c.name;
            EXPECT_EQ(refused->focus, c.focus) << c.name;
        } else if (f.by_date) {
            // The rows may still be arriving when prepare() returns, so only the presence of some
            // is asked, not a final count.
            EXPECT_GT(run.data(View::Product).rows.record_count(), 0) << c.name;
        }
    }
}

// A request by codes (the command line's options) is checked field by field in the screen's
// order, each as the screen checks it when the user leaves the field, then as a filter.
TEST_F(Run, ARequestIsCheckedFieldByFieldAsTheScreenChecksIt) {
    using Kind = ShippingMapRefusal::Kind;
    const double family = static_cast<double>(first("TELVA_PCP.FAMILIA", "CODIGO_FAMILIA"));
    const double qualification =
        static_cast<double>(first("TELVA_PEC.DESTINO_ABATE", "ID_DESTINO_ABATE"));
    // Dereferenced without a check, so the sample must hold a description for both codes. They
    // were just read from the plant, which rules out an unknown code.
    const QString family_text = *run.family_description(family);
    const QString qualification_text = *run.qualification_description(qualification);
    struct Case {
        const char* name;
        // The codes come in as arguments because a lambda without captures cannot reach the local
        // variables that hold them.
        void (*change)(ShippingMapRequest&, double family, double qualification);
        const char* refusal;  // nullptr: a filter
        Kind kind;
    } cases[] = {
        {"every filter open", [](ShippingMapRequest&, double, double) {}, nullptr, Kind::Warning},
        {"a known family and qualification",
         [](ShippingMapRequest& r, double f, double q) { r.family = f, r.qualification = q; },
         nullptr, Kind::Warning},
        {"an unknown line", [](ShippingMapRequest& r, double, double) { r.line = 99; },
         "Linha de Produção 99 não encontrada!", Kind::Error},
        {"an unknown family", [](ShippingMapRequest& r, double, double) { r.family = 9999; },
         kMsgUnknownFamily, Kind::Warning},
        {"an unknown qualification",
         [](ShippingMapRequest& r, double, double) { r.qualification = 9999; },
         kMsgUnknownQualification, Kind::Error},
        // The fields are checked before the filter as a whole: a field's refusal comes before
        // a date's, the family's before the qualification's.
        {"an unknown family and qualification and no date",
         [](ShippingMapRequest& r, double, double) {
             // Three faults at once, yet only the family's message may come back: checking stops
             // at the first field refused.
             r.family = r.qualification = 9999, r.first_date = "";
         },
         kMsgUnknownFamily, Kind::Warning},
        {"an unknown qualification and no date",
         [](ShippingMapRequest& r, double, double) { r.qualification = 9999, r.first_date = ""; },
         kMsgUnknownQualification, Kind::Error},
        {"no date", [](ShippingMapRequest& r, double, double) { r.first_date = ""; },
         "Informe a data inicial do abate.", Kind::Error},
    };
    for (const Case& c : cases) {
        // The request's family and qualification keep their defaults, zero, which mean an open
        // filter. The view is set to Invoice so that the check further down can see it carried
        // into the filter.
        ShippingMapRequest request;
        request.line = 1;
        request.first_date = "29/11/2026";
        request.last_date = "01/12/2026";
        request.view = View::Invoice;
        c.change(request, family, qualification);
        const auto checked = run.filter_for(request);
        if (c.refusal) {
            // filter_for returns either a refusal or a filter in one variant. get_if gives null
            // for the alternative not held, so a wrong outcome fails with the case's name instead
            // of throwing.
            const auto* refusal = std::get_if<ShippingMapRefusal>(&checked);
            ASSERT_NE(refusal, nullptr) << c.name;
            EXPECT_EQ(refusal->message.toStdString(), c.refusal) << c.name;
            EXPECT_EQ(refusal->kind, c.kind) << c.name;
            continue;
        }
        const auto* f = std::get_if<ShippingMapFilter>(&checked);
        // The refusal is fetched only when the assertion fails, and then the variant does hold
        // one, so std::get cannot throw here.
        ASSERT_NE(f, nullptr) << c.name << ": "
                              << std::get<ShippingMapRefusal>(checked).message.toStdString();
        EXPECT_EQ(f->line, 1) << c.name;
        EXPECT_EQ(f->line_company, 1) << c.name;
        EXPECT_EQ(f->family.code, request.family) << c.name;
        // An open family gets the text for every family, a chosen one the description looked up
        // for its code. The qualification follows the same rule.
        EXPECT_EQ(f->family.description, request.family ? family_text : QString(kEveryText))
            << c.name;
        EXPECT_EQ(f->qualification.description,
                  request.qualification ? qualification_text : QString(kEveryText))
            << c.name;
        EXPECT_EQ(f->packing_list.description, QString(kNoPackingListText)) << c.name;
        EXPECT_EQ(f->first_date, "29/11/2026") << c.name;
        EXPECT_EQ(f->view, View::Invoice) << c.name;
        // What the screen shows in the field's label, and the refusal it shows on leaving it.
        EXPECT_FALSE(run.check_family(request.family).refusal) << c.name;
    }
    // An unknown code still yields a text for the label, the one for every family, next to the
    // refusal that the cases above expect.
    EXPECT_EQ(run.check_family(9999).description, QString(kEveryText));
    EXPECT_EQ(run.check_qualification(qualification).description, qualification_text);
}

// The header is taken from the filter as prepared, except for the emission setting, which is read
// from the plant for the filter's company.
TEST_F(Run, TheHeaderPrintsTheFilterAndThePlantsEmissionSetting) {
    struct Case {
        const char* name;
        void (*change)(ShippingMapFilter&);
        // Null means that the header must print the packing list's number rather than a fixed
        // text.
        const char* packing_list;
        bool date_line;
        bool emission;
    } cases[] = {
        {"no packing list", [](ShippingMapFilter&) {}, kNoPackingListText, true, true},
        {"no date filter, a packing list",
         [](ShippingMapFilter& f) {
             f.by_date = false;
             f.packing_list.code = -1;  // set below to one that exists
         },
         nullptr, false, true},
        {"a company that prints no emission date", [](ShippingMapFilter& f) { f.line_company = 2; },
         kNoPackingListText, true, false},
    };
    const long long packing_list = first("TELVA_VEN.PEDIDO", "SEQUENCIAL_ROMANEIO");
    // Written before the first prepare(), while no read of the run holds the plant. The dotted
    // name is quoted because SQLite would otherwise take the part before the dot for a database
    // name.
    plant->exec(
        "UPDATE \"TELVA_PEC.PARAMETROS\" SET DATA_EMISSAO_RELATORIO = 0 WHERE CODIGO_EMPRESA = 2");
    for (const Case& c : cases) {
        ShippingMapFilter f = filter(View::Invoice);
        // These texts match no code in the filter, so finding them in the header shows that it
        // prints the filter's descriptions and does not look them up again.
        f.family.description = "FAMÍLIA X";
        f.qualification.description = "HABILITAÇÃO Y";
        c.change(f);
        // Replaces the placeholder -1, which the lambda had to use because it cannot reach the
        // local packing_list.
        if (f.packing_list.code < 0) f.packing_list.code = static_cast<double>(packing_list);
        ASSERT_FALSE(run.prepare(f)) << c.name;
        const ShippingMapHeader& h = run.data(View::Invoice).header;
        EXPECT_EQ(h.family.toStdString(), "FAMÍLIA X") << c.name;
        EXPECT_EQ(h.qualification.toStdString(), "HABILITAÇÃO Y") << c.name;
        // The code is held as a floating value but has to print as a whole number, so 31 gives
        // "31" with no decimals.
        EXPECT_EQ(h.packing_list.toStdString(),
                  c.packing_list ? std::string(c.packing_list) : std::to_string(packing_list))
            << c.name;
        EXPECT_EQ(h.date_line, c.date_line) << c.name;
        if (c.date_line) {
            EXPECT_EQ(h.first_date.toStdString(), "29/11/2026") << c.name;
            EXPECT_EQ(h.last_date.toStdString(), "01/12/2026") << c.name;
        }
        EXPECT_EQ(h.emission, c.emission) << c.name;
    }
    // The plant is written only once the run has stopped reading it.
    run.stop_rows(View::Invoice);
    // Puts company 2's setting back, since the tests that follow share this plant.
    plant->exec(
        "UPDATE \"TELVA_PEC.PARAMETROS\" SET DATA_EMISSAO_RELATORIO = 1 WHERE CODIGO_EMPRESA = 2");
}

// One report, one state of the plant. A second connection would open the file again: a plant
// replaced after the session connected gave one plant's rows and the other's legend. The legend
// is read after the rows on the main connection, in the consistent read prepare() began; a later
// generation keeps it, and the run's end leaves both connections free.
TEST_F(Run, RowsAndLegendComeFromOneStateOfThePlant) {
    // This run's own plant file, connected, then replaced by another plant under its name.
    const std::string path = plant->path() + ".replaced";
    // Overwriting allows for a copy left behind by an earlier run that stopped before removing it.
    std::filesystem::copy_file(plant->path(), path,
                               std::filesystem::copy_options::overwrite_existing);
    db::Connection main, second;
    session::configure_main_connection(main);
    session::connect_main(main, {path, "DEMO", kUserPassword, "1"});
    session::configure_main_connection(second);
    // The hook copies the main connection's settings only when the second one is about to connect.
    // By then the path names the replacement, so a legend read through it would come from the
    // wrong plant.
    second.set_before_connect([&main](db::Connection& c) {
        c.params() = main.params();
        c.set_driver_id(main.driver_id());
    });
    // Built with 40 where the suite's plant has 12, so that rows or a legend taken from the wrong
    // plant would differ.
    shipmap::testing::TestPlant other(kUserPassword, kRolePassword, 3, 40);
    std::filesystem::copy_file(other.path(), path + ".new");
    // Renaming puts a new file under the old name, while the main connection goes on reading the
    // one it has open. Copying straight onto the path would instead overwrite that open file,
    // which is a different situation from the one tested.
    std::filesystem::rename(path + ".new", path);

    ShippingMapRun replaced(main, &second);
    replaced.load_lists();
    for (View view : {View::Product, View::Invoice}) {
        SCOPED_TRACE(view == View::Product ? "product" : "invoice");
        ASSERT_FALSE(replaced.prepare(filter(view)));
        replaced.load_legend(view);
        replaced.finish_rows(view);
        // The fixture's run reads the untouched plant with the same filter and serves as the
        // reference for the replaced one.
        ASSERT_FALSE(run.prepare(filter(view)));  // the same plant, never replaced
        run.load_legend(view);
        run.finish_rows(view);
        for (auto [a, b] :
             {std::pair{&replaced.data(view).rows, &run.data(view).rows},
              std::pair{&replaced.data(view).legend_rows, &run.data(view).legend_rows}}) {
            // Two empty tables would compare equal and prove nothing, so there must be rows first.
            ASSERT_GT(a->record_count(), 0);
            ASSERT_EQ(a->record_count(), b->record_count());
            // Records are counted from 1, fields from 0.
            for (int r = 1; r <= a->record_count(); ++r) {
                a->move_to(r);
                b->move_to(r);
                for (int f = 0; f < a->field_count(); ++f)
                    EXPECT_EQ(a->value(f), b->value(f)) << "row " << r << ", " << a->field(f).name;
            }
        }
        // A later generation prints the legend read with the rows.
        const int legend_rows = replaced.data(view).legend_rows.record_count();
        // Called a second time without a new prepare(), this must neither add the rows again nor
        // empty the table.
        replaced.load_legend(view);
        EXPECT_EQ(replaced.data(view).legend_rows.record_count(), legend_rows);
    }
    std::filesystem::remove(path);

    // A plant written in place: no commit lands between the rows and the legend, and the
    // consistent read ends with the legend.
    const auto write_elsewhere = [] {
        // Opened directly through SQLite as an independent writer. With no busy timeout set, a
        // locked plant returns SQLITE_BUSY at once instead of waiting.
        sqlite3* db = nullptr;
        sqlite3_open_v2(plant->path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // Sets the column to itself: the data stays as it was, but the statement still needs the
        // write lock and a commit, which is what the test probes.
        const int rc = sqlite3_exec(db, "UPDATE \"TELVA_PCP.FAMILIA\" SET DESCRICAO = DESCRICAO",
                                    nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return rc;
    };
    ASSERT_FALSE(run.prepare(filter(View::Product)));
    run.finish_rows(View::Product);
    // All rows are in by now, yet the read must still be held for the legend, so the writer is
    // turned away. If finish_rows ended the read, the rows and the legend could come from
    // different states.
    EXPECT_EQ(write_elsewhere(), SQLITE_BUSY) << "a commit could land before the legend";
    run.load_legend(View::Product);
    EXPECT_EQ(write_elsewhere(), SQLITE_OK) << "the read went on after the legend";
}

TEST_F(Run, TheLegendFollowsThePreparedFilterOfItsView) {
    ShippingMapFilter f = filter(View::Product);
    ASSERT_FALSE(run.prepare(f));
    run.load_legend(View::Product);
    const int rows = run.data(View::Product).legend_rows.record_count();
    ASSERT_GT(rows, 0);
    // The caller's filter changing afterwards changes nothing: the legend is the prepared run's.
    f.first_date = f.last_date = "01/01/2020";
    // The changed filter matches no rows, so a run that kept a reference to the caller's object
    // instead of the prepared values could end up with an empty legend here.
    run.load_legend(View::Product);
    EXPECT_EQ(run.data(View::Product).legend_rows.record_count(), rows);
    // A view never prepared has no legend.
    run.load_legend(View::Invoice);
    EXPECT_TRUE(run.data(View::Invoice).legend_rows.empty());
}

// The fields of CSV text (RFC 4180: quoted fields may hold the separator, quotes and line
// breaks), line by line.
std::vector<std::vector<std::string>> read_csv(const std::string& text, char separator) {
    // Starts with one line holding one empty field, so back() is valid from the first character
    // on.
    std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote and must be tried before
            // the closing quote: "a""b" reads as a"b. The extra step skips its second half.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                lines.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                lines.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            // Opens the next field even if nothing follows, so an empty last column still counts
            // towards the line's size.
            lines.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Only CR LF outside quotes ends a line; a lone line feed is kept as field text. The
            // new line again starts with one empty field.
            lines.emplace_back(1);
            ++i;
        } else {
            lines.back().back() += c;
        }
    }
    // The line break after the last record has opened one more line with a single empty field. It
    // is dropped so that the line count equals the records plus the header.
    if (lines.back().size() == 1 && lines.back()[0].empty()) lines.pop_back();
    return lines;
}

// A weight as printed with Brazilian separators ("4.650,802") as a number.
double brazilian_number(std::string text) {
    // Drops the thousands dots and turns the comma into a dot in one pass, giving 4650.802 for the
    // example above. std::stod throws on text without a number, which fails the test.
    std::string plain;
    for (char c : text)
        if (c != '.') plain += c == ',' ? '.' : c;
    return std::stod(plain);
}

std::string unzip(const QString& file, const QString& member) {
    QProcess p;
    // Needs the unzip program on the path; -p writes the member's contents to standard output
    // instead of to a file.
    p.start("unzip", {"-p", file, member});
    EXPECT_TRUE(p.waitForFinished(30000));
    return p.readAllStandardOutput().toStdString();
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes one character after each hit. Callers pass "<row " with its trailing
    // space so that longer tag names are not counted.
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Every printed detail line, in the printed order, with its groups' values, as the report prints
// them; the XLSX adds the legend on a sheet of its own.
TEST_F(Run, ExportWritesEveryRowOfTheViewWithItsGroups) {
    core::FormatSettings& settings = core::format_settings();
    // A copy, not a reference: the settings are shared by the whole process and are put back from
    // it at the end.
    const core::FormatSettings saved = settings;
    settings.decimal_separator = ',';
    settings.thousands_separator = '.';
    for (View view : {View::Product, View::Invoice}) {
        SCOPED_TRACE(view == View::Product ? "product" : "invoice");
        ASSERT_FALSE(run.prepare(filter(view)));
        db::MemTable& rows = run.data(view).rows;
        ASSERT_GT(rows.record_count(), 0);
        QTemporaryDir dir;

        const QString csv = dir.filePath("mapa.csv");
        // Called while the rows may still be arriving: every row is written, and is then in.
        const int written = export_view(run, view, reportengine::ExportFormat::Csv, csv);
        // The count is read after the export, which has waited for the remaining rows; taken
        // before it, the number could still be growing.
        EXPECT_EQ(written, rows.record_count());
        EXPECT_FALSE(run.rows_arriving(view).running());
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string text = file.readAll().toStdString();
        ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");      // UTF-8, said so
        const auto lines = read_csv(text.substr(3), ';');  // a comma is the decimal separator
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(rows.record_count()) + 1);
        EXPECT_EQ(lines[0].front(), "Grupo");
        EXPECT_EQ(lines[0][14], "Peso (kg)");
        double total = 0, printed_total = 0;
        rows.first();
        for (std::size_t i = 1; i < lines.size(); ++i, rows.next()) {
            // Stops the test on a short line before the fixed column indexes below, up to 14,
            // could run past its end.
            ASSERT_EQ(lines[i].size(), 16u) << i;
            // The groups' values on every row, as the report prints them.
            EXPECT_EQ(lines[i][0], rows.value("GRUPO").as_text());
            EXPECT_EQ(lines[i][4], rows.value("NOTA_SAIDA").as_text());
            EXPECT_EQ(lines[i][5], rows.value("CLIENTE").as_text());
            EXPECT_EQ(lines[i][12], rows.value("NUMERO_DIA").as_text());
            EXPECT_EQ(lines[i][1].size(), 19u) << lines[i][1];  // dd/mm/yyyy hh:mm:ss
            total += brazilian_number(lines[i][14]);
            printed_total += rows.value("PESO").as_float();
        }
        // A weight printed with three decimals is off by at most 0.0005, so the sums may differ by
        // that much per row: 0.02 for 40 rows.
        EXPECT_NEAR(total, printed_total, 0.0005 * rows.record_count());

        const QString xlsx = dir.filePath("mapa.xlsx");
        export_view(run, view, reportengine::ExportFormat::Xlsx, xlsx);
        const std::string book = unzip(xlsx, "xl/workbook.xml");
        EXPECT_NE(book.find(view == View::Product ? "Conforme Expedição" : "Conforme Nota Fiscal"),
                  std::string::npos);
        EXPECT_NE(book.find("Legenda"), std::string::npos);
        const std::string sheet = unzip(xlsx, "xl/worksheets/sheet1.xml");
        EXPECT_EQ(count_of(sheet, "<row "), rows.record_count() + 1);
        EXPECT_NE(sheet.find("ySplit=\"1\""), std::string::npos);  // the header stays in view
        // The weights are numbers, not texts: the first row's weight as a value.
        rows.first();
        // Numbers in the sheet are written with a dot and no grouping whatever the settings above
        // say, so the text sought is like 4650.802, not 4.650,802.
        const std::string weight =
            "<v>" + QString::number(rows.value("PESO").as_float(), 'g', 15).toStdString() + "</v>";
        EXPECT_NE(sheet.find(weight), std::string::npos) << weight;
        EXPECT_NE(sheet.find("<autoFilter ref=\"A1:"), std::string::npos);
        // The legend: headed as printed, its rows, and the totals row.
        const std::string legend = unzip(xlsx, "xl/worksheets/sheet2.xml");
        // Two rows more than the legend has: the heading and the totals.
        EXPECT_EQ(count_of(legend, "<row "), run.data(view).legend_rows.record_count() + 2);
        EXPECT_GT(run.data(view).legend_rows.record_count(), 0);
        EXPECT_NE(legend.find("<t>Classe</t>"), std::string::npos);
        EXPECT_NE(legend.find("<t>Total</t>"), std::string::npos);
    }
    // Assigns through the reference, which restores the process-wide settings for later tests.
    settings = saved;
}

// Needs neither plant nor run, as the name is made from the filter alone: view, line, dates when
// the date filter is on, then the packing list if there is one.
TEST(ExportFileName, SaysWhatTheRowsHold) {
    struct Case {
        View view;
        bool by_date;
        const char* first;
        const char* last;
        // Zero means no packing list, so its part is left out of the name; 31 appears as a whole
        // number.
        double packing_list;
        const char* name;
    } cases[] = {
        {View::Product, true, "29/11/2026", "01/12/2026", 0,
         "Mapeamento Conforme Expedição - linha 7 - 29-11-2026 a 01-12-2026"},
        {View::Invoice, true, "01/12/2026", "01/12/2026", 0,
         "Mapeamento Conforme Nota Fiscal - linha 7 - 01-12-2026"},
        {View::Product, false, "", "", 31, "Mapeamento Conforme Expedição - linha 7 - romaneio 31"},
        {View::Invoice, true, "29/11/2026", "30/11/2026", 31,
         "Mapeamento Conforme Nota Fiscal - linha 7 - 29-11-2026 a 30-11-2026 - romaneio 31"},
    };
    for (const Case& c : cases) {
        ShippingMapFilter f;
        f.line = 7;
        f.view = c.view;
        f.by_date = c.by_date;
        // The slashes of the dates become hyphens in the name, since a slash would separate
        // directories. Equal dates are printed once, as the second case shows.
        f.first_date = c.first;
        f.last_date = c.last;
        f.packing_list.code = c.packing_list;
        EXPECT_EQ(export_file_name(f).toStdString(), c.name);
    }
}

}  // namespace
}  // namespace shipmap::reports::shipping_quarters
