// The printed shipping map on a small sample plant: the text dumps of both views against their
// golden files, the PDF read back with poppler, the refusals of a run without a window, and the
// report events as the screen runs them.
//
// The golden files are rewritten by `make golden` (the same test with SHIPMAP_UPDATE_GOLDEN=1):
// review the difference before committing it.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "core/format_settings.h"
#include "db/error.h"
#include "db/query.h"
#include "host/globals.h"
#include "host/library_state.h"
#include "reportengine/paginator.h"
#include "reportengine/painter.h"
#include "reports/shipping_quarters/U_RMapeamentoExpedicaoRazodi.h"
#include "reports/shipping_quarters/batch.h"
#include "reports/shipping_quarters/statements.h"
#include "session/U_Global_Library.h"
#include "session/db_helpers.h"
#include "support/odbc_config.h"
#include "support/test_plant.h"
#include "ui/messages.h"

#ifndef SHIPMAP_SCREENSHOT_DIR
#define SHIPMAP_SCREENSHOT_DIR "screenshots"
#endif

namespace shipmap::reports::shipping_quarters {
namespace {

namespace re = reportengine;

constexpr const char* kUserPassword = "print-user-pw-9";
constexpr const char* kRolePassword = "PRINTROLEPW9";
const core::DateTime kPrintTime = core::make_datetime({2026, 12, 2, 10, 0, 0});

QString read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// One word of a PDF page as pdftotext -bbox reads it, in millimetres from the paper's top left.
struct Word {
    int page;
    QString text;
    double left, top, right;
};

std::vector<Word> pdf_words(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-bbox", pdf, "-"});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    std::vector<Word> out;
    int page = 0;
    static const QRegularExpression token(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    constexpr double mm = 25.4 / 72.0;
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        QString text = m.captured(4);
        text.replace("&lt;", "<")
            .replace("&gt;", ">")
            .replace("&amp;", "&")
            .replace("&quot;", "\"");
        out.push_back({page, text, m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm,
                       m.captured(3).toDouble() * mm});
    }
    return out;
}

const Word* find_word(const std::vector<Word>& words, const QString& text, int page = 0) {
    for (const Word& w : words)
        if (w.text == text && (page == 0 || w.page == page)) return &w;
    return nullptr;
}

const Word* find_last_word(const std::vector<Word>& words, const QString& text, int page) {
    const Word* found = nullptr;
    for (const Word& w : words)
        if (w.text == text && w.page == page) found = &w;
    return found;
}

double number(QString text) { return text.remove(',').toDouble(); }

class PrintedMap : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        shipmap::testing::use_test_odbc_config();
        plant = new shipmap::testing::TestPlant(kUserPassword, kRolePassword, 3, 12);
    }
    static void TearDownTestSuite() {
        // The files the runs wrote beside the plant.
        const QFileInfo file(QString::fromStdString(plant->path()));
        for (const QString& name : file.dir().entryList({file.fileName() + ".*"}, QDir::Files))
            QFile::remove(file.dir().filePath(name));
        delete plant;
    }
    void SetUp() override {
        setenv("SHIPMAP_ROLE_PASSWORD", kRolePassword, 1);
        host::library_load();
        connect_to(*plant);
        ui::set_message_service(&recorder);
    }
    void TearDown() override {
        ui::set_message_service(nullptr);
        host::library_unload();
        unsetenv("SHIPMAP_ROLE_PASSWORD");
    }
    static void connect_to(const shipmap::testing::TestPlant& p, const std::string& server = {}) {
        const std::string settings = "SERVER NAME=" + (server.empty() ? p.path() : server) +
                                     "\nUSER NAME=DEMO\nPASSWORD=" + kUserPassword +
                                     "\nDEFAULT COMPANY=1";
        host::DBSyncXE(settings.c_str());
        // Figures as the golden files hold them, whatever the machine's locale.
        core::format_settings().decimal_separator = '.';
        core::format_settings().thousands_separator = ',';
    }
    static BatchRequest request(View view, bool text, const QString& out) {
        BatchRequest r;
        r.filters.line = 1;
        r.filters.first_date = "29/11/2026";
        r.filters.last_date = "01/12/2026";
        r.filters.view = view;
        r.format = text ? BatchRequest::Format::Text : BatchRequest::Format::Pdf;
        r.out = out;
        r.print_time = kPrintTime;
        return r;
    }
    QString out_file(const char* name) const {
        return QString::fromStdString(plant->path()) + "." + name;
    }
    std::vector<QString> messages() const {
        std::vector<QString> out;
        for (const auto& m : recorder.shown) out.push_back(m.second);
        return out;
    }

    static shipmap::testing::TestPlant* plant;
    ui::RecordingMessageService recorder;
};
shipmap::testing::TestPlant* PrintedMap::plant = nullptr;

TEST_F(PrintedMap, TextDumpsMatchTheGoldenFiles) {
    // A plant small enough that a changed page reads well in review, read by the embedded driver
    // and through the SQLite ODBC driver: the same pages.
    shipmap::testing::TestPlant small(kUserPassword, kRolePassword, 2, 4);
    const bool update = std::getenv("SHIPMAP_UPDATE_GOLDEN") != nullptr;
    for (const std::string& server : {small.path(), "Driver=SQLite3;Database=" + small.path()}) {
        connect_to(small, server);
        ASSERT_EQ(host::Global_Library->DBXConnection.driver_id(),
                  server == small.path() ? db::kPlantFileDriverId : "Ora");
        for (View view : {View::Product, View::Invoice}) {
            const char* name = view == View::Product ? "product" : "invoice";
            const QString out = out_file(name);
            BatchRequest r = request(view, true, out);
            r.filters.first_date = "30/11/2026";
            ASSERT_EQ(run_batch(*host::context(), r), BatchResult::Written)
                << name << " through " << server;
            const QString printed = read_all(out);
            const QString golden_path = QString(SHIPMAP_GOLDEN_DIR) + "/" + name + ".txt";
            if (update) {
                QFile f(golden_path);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(printed.toUtf8());
                continue;
            }
            const QStringList got = printed.split('\n'), want = read_all(golden_path).split('\n');
            ASSERT_GT(want.size(), 1) << "no golden file " << golden_path.toStdString();
            for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
                ASSERT_EQ(got[i].toStdString(), want[i].toStdString())
                    << name << " view through " << server << ", line " << i + 1;
            EXPECT_EQ(got.size(), want.size()) << name << " through " << server;
        }
        if (update) break;
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(PrintedMap, PdfItemsStandAtTheirPositionsWithLiberationSansEmbedded) {
    for (View view : {View::Product, View::Invoice}) {
        const QString pdf = out_file(view == View::Product ? "product.pdf" : "invoice.pdf");
        ASSERT_EQ(run_batch(*host::context(), request(view, false, pdf)), BatchResult::Written);
        const std::vector<Word> words = pdf_words(pdf);
        ASSERT_FALSE(words.empty());
        const int last = words.back().page;
        const double date_top = view == View::Product ? 36.302 : 36.248;

        enum Edge { Left, Right, Centre, Top };
        struct Case {
            const char* word;
            int page;  // 0: the first page that has it; -1: the last page
            Edge edge;
            double mm;  // from the printable area's top left
        };
        const std::vector<Case> cases = {
            {"Mapeamento", 1, Top, 11.642},
            {"Quartos", 1, Right, 194.734},
            {"Produção:", 1, Right, 34.396},
            {"Produção:", 1, Top, 19.579},
            {"(1)", 1, Left, 35.983},
            {"Família:", 1, Top, 24.077},
            {"Procedência:", 1, Right, 34.396},
            {"Romaneio:", 1, Top, 32.808},
            {"Abate:", 1, Top, date_top},
            {"R14", 1, Right, 197.115},
            {"ARAGUAÍNA/TO", 1, Right, 184.415},
            {"Câmara", 1, Right, 17.462},
            {"SISBOV", 1, Centre, 109.406},
            {"Sequência", 1, Right, 62.441},
            {"Procedência", 1, Right, 196.321},
            {"Produto:", 1, Left, 3.704},
            {"Pedido:", 1, Left, 1.588},
            {"Expedição:", 1, Right, 29.992},
            {"Usuário:", 1, Right, 65.045},
            {"Emissão:", 1, Right, 148.030},
            {"Família", 0, Right, 33.020},
            {"Geral", 0, Right, 22.490},
            {"Produto", 1, Right, 22.490},
            {"NF", 1, Right, 22.490},
            {"Peças", 1, Left, 41.803},
            {"Classe", -1, Left, 1.588},
            {"Legenda", -1, Left, 2.117},
            {"Traseiro", -1, Centre, 97.4985},
            {"Dianteiro", -1, Centre, 126.0735},
        };
        for (const Case& c : cases) {
            // The legend's captions follow the last page's group headers, which may hold the same
            // words.
            const Word* w = c.page == -1 ? find_last_word(words, QString::fromUtf8(c.word), last)
                                         : find_word(words, QString::fromUtf8(c.word), c.page);
            ASSERT_NE(w, nullptr) << c.word;
            const double got = c.edge == Left    ? w->left
                               : c.edge == Right ? w->right
                               : c.edge == Top   ? w->top
                                                 : (w->left + w->right) / 2;
            EXPECT_NEAR(got, 6.35 + c.mm, 0.1) << c.word << " on page " << w->page;
        }
        // The emission date-time after its caption, the page number, the first detail line below
        // the page header and the four group headers, and a totals row.
        const Word* when = find_word(words, "02/12/2026", 1);
        ASSERT_NE(when, nullptr);
        EXPECT_NEAR(when->left, 6.35 + 148.696, 0.1);
        const Word* page_number = find_word(words, QString::fromUtf8("Página"), 1);
        ASSERT_NE(page_number, nullptr);
        std::vector<const Word*> line;
        for (const Word& w : words)
            if (w.page == 1 && std::abs(w.top - page_number->top) < 0.05 &&
                w.left > page_number->left)
                line.push_back(&w);
        ASSERT_EQ(line.size(), 1u);
        EXPECT_EQ(line[0]->text, "1");
        EXPECT_NEAR(line[0]->right, 6.35 + 187.590, 0.1);
        const double first_detail = 6.35 + 41.275 + 5.292 + 9.260 + 14.552 + 5.821 + 0.265;
        const Word* kg = find_word(words, "kg", 1);
        ASSERT_NE(kg, nullptr);
        EXPECT_NEAR(kg->right, 6.35 + 177.801, 0.1);
        bool detail_seen = false, sum_seen = false;
        for (const Word& w : words) {
            if (w.page != 1) continue;
            if (std::abs(w.top - first_detail) < 0.1 && std::abs(w.right - (6.35 + 173.303)) < 0.1)
                detail_seen = true;
            if (std::abs(w.top - kg->top) < 0.05 && std::abs(w.right - (6.35 + 173.302)) < 0.1)
                sum_seen = true;
        }
        EXPECT_TRUE(detail_seen) << "no weight on the first detail line";
        // The grand total's count ends further right than the other counts.
        const Word* geral = find_word(words, "Geral");
        ASSERT_NE(geral, nullptr);
        const Word* count = nullptr;
        for (const Word& w : words)
            if (w.page == geral->page && std::abs(w.top - geral->top) < 0.05 &&
                w.left > geral->right && !count)
                count = &w;
        ASSERT_NE(count, nullptr);
        EXPECT_NEAR(count->right, 6.35 + 41.275, 0.1);
        EXPECT_TRUE(sum_seen) << "no weight sum before the first \"kg\"";
    }
    QProcess fonts;
    fonts.start("pdffonts", {out_file("product.pdf")});
    fonts.waitForFinished(60000);
    const QString list = QString::fromUtf8(fonts.readAllStandardOutput());
    EXPECT_TRUE(list.contains(QRegularExpression(R"(\+LiberationSans\s.*yes\s+yes)")))
        << list.toStdString();
}

TEST_F(PrintedMap, TotalsInThePdfAreTheSumsOfItsRows) {
    const QString pdf = out_file("totals.pdf");
    ASSERT_EQ(run_batch(*host::context(), request(View::Product, false, pdf)),
              BatchResult::Written);
    const std::vector<Word> words = pdf_words(pdf);
    // Lines of words by page and top.
    std::map<std::pair<int, long>, std::vector<const Word*>> lines;
    for (const Word& w : words) lines[{w.page, std::lround(w.top * 100)}].push_back(&w);
    const double weight_right = 6.35 + 173.30;
    double rows_weight = 0;
    int rows = 0;
    std::map<QString, std::pair<double, double>>
        totals;  // caption -> (pieces, weight) over the report
    for (auto& [key, line] : lines) {
        std::sort(line.begin(), line.end(),
                  [](const Word* a, const Word* b) { return a->left < b->left; });
        const Word* weight = nullptr;
        const Word* pieces = nullptr;
        QString caption;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (std::abs(line[i]->right - weight_right) < 0.1) weight = line[i];
            if (line[i]->text == QString::fromUtf8("Peças") && i > 0) pieces = line[i - 1];
            if (i == 1 && line[0]->text == "Total") caption = line[1]->text;
        }
        if (!weight || weight->text == "(kg)") continue;
        if (pieces) {
            totals[caption].first += number(pieces->text);
            totals[caption].second += number(weight->text);
        } else {
            rows_weight += number(weight->text);
            ++rows;
        }
    }
    ASSERT_GT(rows, 100);
    ASSERT_EQ(totals.size(), 5u);
    for (const auto& [caption, figures] : totals) {
        EXPECT_EQ(figures.first, rows) << caption.toStdString();
        EXPECT_NEAR(figures.second, rows_weight, 0.0005 * rows) << caption.toStdString();
    }
}

TEST_F(PrintedMap, RefusedRunsSayWhyAndWriteNothing) {
    const db::Value packing_list =
        session::BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_VEN.PEDIDO",
                                 "MIN(SEQUENCIAL_ROMANEIO)", "CODIGO_EMPRESA", "", db::Value(1.0));
    ASSERT_FALSE(packing_list.is_null());
    struct Case {
        const char* name;
        std::function<void(BatchRequest&)> change;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"no data",
         [](BatchRequest& r) { r.filters.first_date = r.filters.last_date = "01/01/2020"; },
         "Atenção! Não há dados para serem visualizados com os filtros informados! "},
        {"unknown family", [](BatchRequest& r) { r.filters.family = 999; },
         "Família de Rendimento não encontrada no Sistema!"},
        {"unknown qualification", [](BatchRequest& r) { r.filters.qualification = 999; },
         "Habilitação não encontrada!"},
        {"no dates and no packing list", [](BatchRequest& r) { r.filters.by_date = false; },
         "Atenção! Desativando filtro Data do Abate, obrigatório informar Romaneio! "},
        {"unknown line", [](BatchRequest& r) { r.filters.line = 99; },
         "Linha de Produção 99 não encontrada!"},
        {"a slaughter date that is no date",
         [](BatchRequest& r) { r.filters.first_date = "31/02/2026"; },
         "Data inicial do abate: '31/02/2026' não é uma data válida. Informe a data no formato "
         "DD/MM/AAAA."},
        {"the period reversed",
         [](BatchRequest& r) {
             r.filters.first_date = "01/12/2026", r.filters.last_date = "29/11/2026";
         },
         "O período do abate termina antes de começar: a data final (29/11/2026) é anterior à "
         "data inicial (01/12/2026). Informe uma data final igual ou posterior à inicial."},
    };
    for (const Case& c : cases) {
        recorder.shown.clear();
        const QString out = out_file("refused.txt");
        QFile::remove(out);
        BatchRequest r = request(View::Product, true, out);
        c.change(r);
        EXPECT_EQ(run_batch(*host::context(), r), BatchResult::Refused) << c.name;
        EXPECT_EQ(messages(), std::vector<QString>{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_FALSE(QFile::exists(out)) << c.name;
    }
    // Without the date filter a packing list is enough; the header has no slaughter-date line
    // and shows the packing list's number.
    BatchRequest by_list = request(View::Invoice, true, out_file("list.txt"));
    by_list.filters.by_date = false;
    by_list.filters.first_date = by_list.filters.last_date = "";
    by_list.filters.packing_list = packing_list.as_int();
    recorder.shown.clear();
    ASSERT_EQ(run_batch(*host::context(), by_list), BatchResult::Written);
    const QString dump = read_all(by_list.out);
    EXPECT_FALSE(dump.contains("Data do Abate:"));
    EXPECT_TRUE(dump.contains("left \"" + QString::number(packing_list.as_int()) + "\""));
}

// The connection lost in the middle of each statement of a run: the run fails with the loss as
// its error, nothing appears under the chosen name, and the next run succeeds on the session the
// automatic reconnection opened (with the host's company still selected).
TEST_F(PrintedMap, ALostConnectionFailsTheRunAndTheNextRunSucceeds) {
    const auto start = [](const char* sql) { return std::string(sql).substr(0, 120); };
    // The main rows and then the legend come on the main connection, in one read.
    struct Case {
        const char* name;
        View view;
        bool text;
        std::string statement;  // the beginning of the statement that loses the connection
        long rows;              // rows read before the loss
    } cases[] = {
        {"product view, main rows", View::Product, false, start(kSqlRelatorio), 5},
        {"product view, main rows after the first pages", View::Product, false,
         start(kSqlRelatorio), 100},
        {"product view, legend rows", View::Product, false, start(kSqlLegenda), 1},
        {"invoice view, main rows", View::Invoice, true, start(kSqlRelatorioNF), 20},
        {"invoice view, main rows after the first pages", View::Invoice, true,
         start(kSqlRelatorioNF), 100},
        {"invoice view, legend rows", View::Invoice, true, start(kSqlLegendaNF), 1},
    };
    // After 100 rows: the fetch hands its first step of rows (64) over at once, so pages are laid
    // out from them before the loss stops the rest.
    host::SetEmpresa(1);
    for (const Case& c : cases) {
        // The legend is read after the rows on the main connection, in the same read.
        db::Connection& connection = host::Global_Library->DBXConnection;
        const QString out = out_file(c.text ? "lost.txt" : "lost.pdf");
        QFile::remove(out);
        const int sessions = connection.connect_count();
        connection.inject_connection_loss_in(c.statement, c.rows);
        int pages_written = 0;
        try {
            BatchRequest r = request(c.view, c.text, out);
            r.progress = [&](int, int pages) { pages_written = pages; };
            run_batch(*host::context(), r);
            ADD_FAILURE() << c.name << ": the run succeeded";
        } catch (const db::ConnectionLost& e) {
            EXPECT_NE(std::string(e.what()).find("conexão"), std::string::npos)
                << c.name << ": " << e.what();
        }
        if (c.rows >= 100) {
            EXPECT_GT(pages_written, 0) << c.name << ": the loss came before the first page";
        }
        EXPECT_FALSE(QFile::exists(out)) << c.name << ": something was written";
        EXPECT_EQ(run_batch(*host::context(), request(c.view, c.text, out)), BatchResult::Written)
            << c.name;
        EXPECT_TRUE(QFile::exists(out)) << c.name;
        EXPECT_EQ(connection.connect_count(), sessions + 1)
            << c.name << ": the next run reconnected";
        db::Query q(connection);
        q.set_sql("SELECT TELVA.PKG_TELVA.GET_EMPRESA FROM DUAL");
        q.open();
        EXPECT_EQ(q.value(0).as_text(), "1") << c.name;
    }
    db::Connection& connection = host::Global_Library->DBXConnection;
    // A loss while the host selects a company is recovered: the call reconnects and succeeds.
    connection.inject_connection_loss_in("SET_EMPRESA", 0);
    const int sessions = connection.connect_count();
    host::SetEmpresa(2);
    EXPECT_EQ(connection.connect_count(), sessions + 1);
    db::Query q(connection);
    q.set_sql("SELECT TELVA.PKG_TELVA.GET_EMPRESA FROM DUAL");
    q.open();
    EXPECT_EQ(q.value(0).as_text(), "2");
    EXPECT_TRUE(messages().empty());
}

TEST_F(PrintedMap, EmissionFlagOffHidesTheCaptionAndTheDateTimeOnEveryPage) {
    plant->exec(
        "UPDATE \"TELVA_PEC.PARAMETROS\" SET DATA_EMISSAO_RELATORIO = 0 WHERE CODIGO_EMPRESA = 1");
    const QString out = out_file("no-emission.txt");
    const BatchResult result = run_batch(*host::context(), request(View::Invoice, true, out));
    plant->exec(
        "UPDATE \"TELVA_PEC.PARAMETROS\" SET DATA_EMISSAO_RELATORIO = 1 WHERE CODIGO_EMPRESA = 1");
    ASSERT_EQ(result, BatchResult::Written);
    const QString dump = read_all(out);
    const int pages = static_cast<int>(
        dump.count(QRegularExpression("^page ", QRegularExpression::MultilineOption)));
    ASSERT_GT(pages, 1);
    EXPECT_FALSE(dump.contains(QString::fromUtf8("Emissão:")));
    EXPECT_FALSE(dump.contains("02/12/2026 10:00"));
    EXPECT_EQ(dump.count("\"shipmap\""), pages);
    EXPECT_EQ(dump.count(QString::fromUtf8("\"Usuário:\"")), pages);
    EXPECT_TRUE(dump.contains(QString::fromUtf8("\"Página %1\"").arg(pages)));
}

// The report screen runs the views through its print button; the pages are kept.
class ScreenRuns : public PrintedMap {
  protected:
    void SetUp() override {
        PrintedMap::SetUp();
        open_screen();
    }
    void TearDown() override {
        delete screen;
        PrintedMap::TearDown();
    }
    void open_screen() {
        delete screen;
        screen = new TF_RMapeamentoExpedicaoRazodi(*host::workspace(), nullptr);
        screen->FormShow(screen);
        screen->cxDateEditDataAbate->setText("29/11/2026");
        screen->cxDateEditDataAbateFinal->setText("01/12/2026");
        screen->PrintReport = [this](re::Report& report) {
            pages = re::paginate_all(report, kPrintTime);
            return static_cast<int>(pages.size());
        };
    }
    void run(View view) {
        screen->cxExibirProduto->SetItemIndex(view == View::Invoice ? 1 : 0);
        pages.clear();
        screen->B_VisualizaClick(screen->B_Imprime);
        ASSERT_FALSE(pages.empty());
    }
    bool printed(const QString& text) const {
        for (const re::Page& p : pages)
            if (re::dump_page(p).contains("\"" + text + "\"")) return true;
        return false;
    }

    TF_RMapeamentoExpedicaoRazodi* screen = nullptr;
    std::vector<re::Page> pages;
};

// The screen and the batch run (what `shipmap report` runs) print the same pages for the same
// filters: the screen fills its fields as a user does, the batch run gets them as arguments.
TEST_F(ScreenRuns, TheScreenAndTheBatchRunPrintTheSamePages) {
    const auto first = [](const char* table, const char* column) {
        return session::BuscaValorCampo(host::Global_Library->DBXConnection, table,
                                        std::string("MIN(") + column + ")", "1", "", db::Value(1.0))
            .as_int();
    };
    const long long family = first("TELVA_PCP.FAMILIA", "CODIGO_FAMILIA");
    const long long qualification = first("TELVA_PEC.DESTINO_ABATE", "ID_DESTINO_ABATE");
    const long long packing_list = first("TELVA_VEN.PEDIDO", "SEQUENCIAL_ROMANEIO");
    ASSERT_GT(family, 0);
    ASSERT_GT(qualification, 0);
    ASSERT_GT(packing_list, 0);
    struct Case {
        const char* name;
        View view;
        long long family, qualification, packing_list;
        bool by_date;
    } cases[] = {
        {"product view, every filter open", View::Product, 0, 0, 0, true},
        {"invoice view, every filter open", View::Invoice, 0, 0, 0, true},
        {"product view, one family", View::Product, family, 0, 0, true},
        {"invoice view, one qualification", View::Invoice, 0, qualification, 0, true},
        {"invoice view, a packing list without dates", View::Invoice, 0, 0, packing_list, false},
    };
    for (const Case& c : cases) {
        open_screen();
        screen->edtFamilia->SetValue(c.family);
        screen->edtFamiliaExit(screen->edtFamilia);
        screen->edtHabilitacao->SetValue(c.qualification);
        screen->edtHabilitacaoExit(screen->edtHabilitacao);
        screen->edRomaneio->setText(c.packing_list ? QString::number(c.packing_list) : QString());
        screen->edRomaneioExit(screen->edRomaneio);
        screen->cbFiltrarDataAbate->setChecked(c.by_date);
        run(c.view);
        QString on_screen;
        for (const re::Page& p : pages) on_screen += re::dump_page(p);

        BatchRequest r = request(c.view, true, out_file("agree.txt"));
        r.filters.family = c.family;
        r.filters.qualification = c.qualification;
        r.filters.packing_list = c.packing_list;
        r.filters.by_date = c.by_date;
        ASSERT_EQ(run_batch(*host::context(), r), BatchResult::Written) << c.name;
        EXPECT_EQ(read_all(r.out).toStdString(), on_screen.toStdString()) << c.name;
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(ScreenRuns, PagesForReview) {
    // Enough heads a day that a shipment runs over a page: page 2 continues page 1's groups.
    shipmap::testing::TestPlant own(kUserPassword, kRolePassword, 2, 100);
    connect_to(own);
    open_screen();
    screen->cxDateEditDataAbate->setText("30/11/2026");
    for (View view : {View::Product, View::Invoice}) {
        run(view);
        ASSERT_GE(pages.size(), 3u);
        // A continuation page: its shipping date began on the page before.
        std::size_t continuation = 1;
        while (continuation < pages.size() &&
               re::dump_page(pages[continuation - 1]).contains("\"Total Data\""))
            ++continuation;
        ASSERT_LT(continuation, pages.size()) << "no shipping date runs over a page";
        const QString name =
            view == View::Product ? "shipping_map_product" : "shipping_map_invoice";
        QDir().mkpath(SHIPMAP_SCREENSHOT_DIR);
        const std::pair<const char*, const re::Page*> chosen[] = {
            {"page1", &pages.front()},
            {"continuation", &pages[continuation]},
            {"legend", &pages.back()}};
        for (const auto& [what, page] : chosen)
            EXPECT_TRUE(
                re::render_page_image(*page, 1.5)
                    .save(QString(SHIPMAP_SCREENSHOT_DIR) + "/" + name + "_" + what + ".png"));
    }
}

TEST_F(ScreenRuns, TheLogoIsReadOncePerViewAndScreen) {
    shipmap::testing::TestPlant own(kUserPassword, kRolePassword, 2, 6);
    connect_to(own);
    open_screen();
    screen->cxDateEditDataAbate->setText("30/11/2026");

    run(View::Product);
    EXPECT_EQ(screen->ppImage1->tag, 1);
    EXPECT_FALSE(screen->ppImage1->picture.isNull());
    own.exec("UPDATE \"TELVA_FIS.EMPRESA\" SET LOGOTIPO = NULL");
    run(View::Product);  // not read again: the picture stays
    EXPECT_FALSE(screen->ppImage1->picture.isNull());
    run(View::Invoice);  // the invoice view reads its own, now missing
    EXPECT_EQ(screen->ppImage2->tag, 1);
    EXPECT_TRUE(screen->ppImage2->picture.isNull());
    EXPECT_FALSE(std::any_of(
        pages.front().items.begin(), pages.front().items.end(),
        [](const re::Primitive& p) { return std::holds_alternative<re::ImagePrim>(p); }));
}

TEST_F(ScreenRuns, TheLegendOpensOncePerRunAndHidesWhenEmpty) {
    shipmap::testing::TestPlant own(kUserPassword, kRolePassword, 2, 6);
    connect_to(own);
    open_screen();
    screen->cxDateEditDataAbate->setText("30/11/2026");

    run(View::Product);
    EXPECT_TRUE(printed("E - UNIÃO EUROPEIA") || printed("C - CHINA"));
    EXPECT_TRUE(screen->ppSubReport1->visible);

    // Drawing the last page again within the same run does not run the legend statement again.
    re::Paginator paginator(screen->ppRelatorio);
    paginator.set_print_time(kPrintTime);
    paginator.start();
    paginator.run();
    own.exec("UPDATE \"TELVA_PEC.DESTINO_ABATE\" SET DESCRICAO = 'RENOMEADO'");
    const QString again = re::dump_page(paginator.render_page(paginator.completed_pages() - 1));
    EXPECT_FALSE(again.contains("RENOMEADO"));
    // A new run does.
    run(View::Product);
    EXPECT_TRUE(printed("E - RENOMEADO"));

    // A later generation of the same run (a print from the preview) prints the legend read with
    // the rows, whatever the plant holds by then.
    run(View::Product);
    EXPECT_TRUE(screen->ppSubReport1->visible);
    own.exec("DELETE FROM \"TELVA_PEC.DESTINO_ABATE\"");
    pages = re::paginate_all(screen->ppRelatorio, kPrintTime);
    EXPECT_TRUE(screen->ppSubReport1->visible);
    EXPECT_TRUE(printed("E - RENOMEADO"));
    // An empty legend is hidden, and the grand total stays.
    screen->cdsLegenda.close();
    pages = re::paginate_all(screen->ppRelatorio, kPrintTime);
    EXPECT_FALSE(screen->ppSubReport1->visible);
    EXPECT_FALSE(printed("Legenda"));
    EXPECT_TRUE(printed("Total Geral"));

    // The invoice view's summary event leaves the legend alone unless that view is chosen.
    screen->cdsLegendaNF.close();
    screen->cxExibirProduto->SetItemIndex(0);
    screen->ppSummaryBand3BeforePrint(screen->ppRelatorioNF.summary);
    EXPECT_FALSE(screen->cdsLegendaNF.active());
    EXPECT_TRUE(screen->ppSubReport2->visible);
}

}  // namespace
}  // namespace shipmap::reports::shipping_quarters
