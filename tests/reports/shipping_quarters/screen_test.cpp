// The report screen on a small sample plant, driven as a user drives it.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "forms/U_Preview7.h"
#include "host/globals.h"
#include "host/library_state.h"
#include "reportengine/printer.h"
#include "reports/shipping_quarters/U_RMapeamentoExpedicaoRazodi.h"
#include "reports/shipping_quarters/statements.h"
#include "session/U_Global_Library.h"
#include "session/db_helpers.h"
#include "support/library_session.h"
#include "support/modal_driver.h"
#include "support/notifications.h"
#include "support/screenshot.h"
#include "support/show_window.h"
#include "support/test_plant.h"
#include "ui/messages.h"

namespace shipmap::reports::shipping_quarters {
namespace {

constexpr const char* kUserPassword = "screen-user-pw-5";
constexpr const char* kRolePassword = "SCREENROLEPW5";

class Screen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        plant = new shipmap::testing::TestPlant(kUserPassword, kRolePassword, 3, 12);
    }
    static void TearDownTestSuite() {
        QFile::remove(QString::fromStdString(plant->path() + ".pdf"));
        delete plant;
    }
    void SetUp() override {
        shipmap::testing::connect_library(*plant, kUserPassword, kRolePassword);
        ui::set_message_service(&recorder);
        screen = new TF_RMapeamentoExpedicaoRazodi(*host::workspace(), nullptr);
        screen->PrintReport = [this](reportengine::Report& report) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(plant->path() + ".pdf"));
            printed_pages = reportengine::print_report(report, printer);
            return printed_pages;
        };
        ASSERT_TRUE(shipmap::testing::show_active(*screen));
        // The sample's three slaughter days.
        screen->cxDateEditDataAbate->setText("29/11/2026");
        screen->cxDateEditDataAbateFinal->setText("01/12/2026");
    }
    void TearDown() override {
        delete screen;
        ui::set_message_service(nullptr);
        shipmap::testing::release_library();
    }
    // Runs the report through the print button, as the user's click does.
    void print() { QTest::mouseClick(screen->B_Imprime, Qt::LeftButton); }
    std::vector<QString> texts() const {
        std::vector<QString> out;
        for (const auto& m : recorder.shown) out.push_back(m.second);
        return out;
    }
    void type(TCodeEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);  // empties the box
        QTest::keyClicks(edit, text);
    }

    static shipmap::testing::TestPlant* plant;
    ui::RecordingMessageService recorder;
    TF_RMapeamentoExpedicaoRazodi* screen = nullptr;
    int printed_pages = 0;
};
shipmap::testing::TestPlant* Screen::plant = nullptr;

const QString kNoData =
    QString::fromUtf8("Atenção! Não há dados para serem visualizados com os filtros informados! ");
const QString kNeedPackingList =
    QString::fromUtf8("Atenção! Desativando filtro Data do Abate, obrigatório informar Romaneio! ");

TEST_F(Screen, DefaultsAtShow) {
    EXPECT_EQ(screen->windowTitle(), QString::fromUtf8("Mapeamento Expedição Quartos"));
    EXPECT_EQ(screen->DBLookupComboBoxLinha->currentText(),
              "ABATE BOVINOS LINHA 1");  // current company first
    EXPECT_EQ(screen->LinhaProducao(), 1.0);
    EXPECT_EQ(screen->edtFamilia->Value(), 0);
    EXPECT_EQ(screen->edtFamilia->DisplayText(), "");  // 0 shows empty
    EXPECT_EQ(screen->cxExibirProduto->ItemIndex(), 0);
    EXPECT_TRUE(screen->cbFiltrarDataAbate->isChecked());
    EXPECT_NE(screen->SQL_QRelatorio.find("/*FILTRODATAABATE*/"), std::string::npos);
    EXPECT_EQ(screen->lblFamilia->text(), "<Todas>");
    shipmap::testing::save_screenshot(*screen, "shipping_screen_defaults");
}

// The screen opens on the line list and Tab walks the filters in their order: the tool-bar and
// search buttons are no Tab stops, and Esc leaves the screen and its filters alone.
TEST_F(Screen, KeyboardWalksTheFiltersFromTheLineList) {
    EXPECT_TRUE(screen->DBLookupComboBoxLinha->hasFocus());
    const auto tab = [] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
    };
    tab();
    QTest::keyClicks(QApplication::focusWidget(), "2");
    tab();
    EXPECT_EQ(screen->lblFamilia->text(), "DIANTEIRO");
    QWidget* const expected[] = {screen->cxDateEditDataAbateFinal, screen->cbFiltrarDataAbate,
                                 screen->edtHabilitacao, screen->edRomaneio};
    EXPECT_TRUE(screen->cxDateEditDataAbate->hasFocus());
    for (QWidget* next : expected) {
        tab();
        EXPECT_TRUE(next->hasFocus()) << next->objectName().toStdString() << " expected, focus on "
                                      << QApplication::focusWidget()->objectName().toStdString();
    }
    tab();
    EXPECT_TRUE(screen->cxExibirProduto->isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->objectName().toStdString();
    tab();
    EXPECT_TRUE(screen->DBLookupComboBoxLinha->hasFocus()) << "the walk goes round";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(screen->isVisible());
    EXPECT_EQ(screen->edtFamilia->Value(), 2);
    EXPECT_TRUE(texts().empty());
}

TEST_F(Screen, DateFilterOffNeedsAPackingList) {
    screen->cbFiltrarDataAbate->click();
    EXPECT_FALSE(screen->cxDateEditDataAbate->isEnabled());
    print();
    EXPECT_EQ(texts(), std::vector<QString>{kNeedPackingList});
    EXPECT_TRUE(screen->edRomaneio->hasFocus());
    EXPECT_FALSE(screen->cds_Relatorio.active());  // no statement ran
    EXPECT_EQ(printed_pages, 0);
}

TEST_F(Screen, PackingListWithoutDatesRunsWithoutTheDateClause) {
    // A packing list of an order of the main line.
    const db::Value number =
        session::BuscaValorCampo(host::Global_Library->DBXConnection, "TELVA_VEN.PEDIDO",
                                 "MIN(SEQUENCIAL_ROMANEIO)", "CODIGO_EMPRESA", "", db::Value(1.0));
    ASSERT_FALSE(number.is_null());
    screen->cbFiltrarDataAbate->click();
    type(screen->edRomaneio, QString::fromStdString(number.as_text()));
    print();
    EXPECT_TRUE(texts().empty()) << texts().front().toStdString();
    EXPECT_GT(screen->cds_Relatorio.record_count(), 0);
    EXPECT_GT(printed_pages, 0);
    const std::string ran = screen->Q_Relatorio.sql();
    EXPECT_NE(ran.find("/*FILTRODATAABATE*/"), std::string::npos);  // marker left as a comment
    EXPECT_NE(ran.find(":SEQUENCIAL_ROMANEIO"), std::string::npos);
    EXPECT_EQ(screen->Q_Relatorio.param("DATA_ABATE").type(), db::FieldType::Text);
    EXPECT_TRUE(screen->Q_Relatorio.param("DATA_ABATE").is_null());
    EXPECT_FALSE(screen->ppRegionDataAbate->visible);
}

TEST_F(Screen, UnknownFamilyThenPreviewWarnsAndRunsForAllFamilies) {
    type(screen->edtFamilia, "999");
    print();  // the guard takes the focus off the edit: its check runs first
    EXPECT_EQ(texts(), std::vector<QString>{
                           QString::fromUtf8("Família de Rendimento não encontrada no Sistema!")});
    EXPECT_EQ(screen->edtFamilia->Value(), 0);
    EXPECT_EQ(screen->lblFamilia->text(), "<Todas>");
    EXPECT_GT(screen->cds_Relatorio.record_count(), 0);
    EXPECT_EQ(screen->Q_Relatorio.find_param("CODIGO_FAMILIA"), nullptr);
}

TEST_F(Screen, UnknownQualificationShowsTheErrorAndGoesBackToAll) {
    type(screen->edtHabilitacao, "999");
    screen->edRomaneio->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(texts(), std::vector<QString>{QString::fromUtf8("Habilitação não encontrada!")});
    EXPECT_EQ(screen->edtHabilitacao->Value(), 0);
    EXPECT_EQ(screen->lblHabilitacao->text(), "<Todas>");
}

TEST_F(Screen, PackingListLabel) {
    type(screen->edRomaneio, "");
    screen->edtHabilitacao->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(screen->lblRomaneio_ini->text(), "<Nenhum>");
    EXPECT_EQ(screen->edRomaneio->text(), "0");
    type(screen->edRomaneio, "987654");
    screen->edtHabilitacao->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(screen->lblRomaneio_ini->text(), "");
    EXPECT_TRUE(texts().empty());
}

TEST_F(Screen, SecondRunUsesOnlyItsOwnFilters) {
    type(screen->edtFamilia, "1");
    print();
    ASSERT_TRUE(texts().empty());
    EXPECT_NE(screen->Q_Relatorio.find_param("CODIGO_FAMILIA"), nullptr);
    type(screen->edtFamilia, "0");
    print();
    EXPECT_EQ(screen->Q_Relatorio.find_param("CODIGO_FAMILIA"), nullptr);
    EXPECT_NE(screen->Q_Relatorio.sql().find("/*FILTRARFAMILIA*/"), std::string::npos);
    EXPECT_NE(screen->Q_Relatorio.find_param("DATA_ABATE_INICIAL"), nullptr);
}

// A date the run cannot use is named, and its field takes the focus with its text selected, so
// the user types the date again at once.
TEST_F(Screen, ADateErrorNamesItsFieldAndPutsTheFocusThere) {
    struct Case {
        const char* name;
        const char* first;
        const char* last;
        ui::MessageKind kind;
        const char* message;
        bool focus_on_last;
    } cases[] = {
        {"final before initial", "01/12/2026", "29/11/2026", ui::MessageKind::Warning,
         "O período do abate termina antes de começar: a data final (29/11/2026) é anterior à "
         "data inicial (01/12/2026). Informe uma data final igual ou posterior à inicial.",
         true},
        {"initial is no date", "31/02/2026", "01/12/2026", ui::MessageKind::Error,
         "Data inicial do abate: '31/02/2026' não é uma data válida. Informe a data no formato "
         "DD/MM/AAAA.",
         false},
        {"final is no date", "29/11/2026", "01/13/2026", ui::MessageKind::Error,
         "Data final do abate: '01/13/2026' não é uma data válida. Informe a data no formato "
         "DD/MM/AAAA.",
         true},
        {"final left empty", "29/11/2026", "", ui::MessageKind::Error,
         "Informe a data final do abate.", true},
        {"initial half typed", "2_/11/2026", "01/12/2026", ui::MessageKind::Error,
         "Data inicial do abate: '2_/11/2026' não é uma data válida. Informe a data no formato "
         "DD/MM/AAAA.",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.shown.clear();
        printed_pages = 0;
        screen->cxDateEditDataAbate->setText(c.first);
        screen->cxDateEditDataAbateFinal->setText(c.last);
        screen->DBLookupComboBoxLinha->setFocus();
        print();
        ASSERT_EQ(recorder.shown.size(), 1u);
        EXPECT_EQ(recorder.shown[0].first, c.kind);
        EXPECT_EQ(recorder.shown[0].second.toStdString(), c.message);
        EXPECT_EQ(printed_pages, 0);
        TDateEdit* const wrong =
            c.focus_on_last ? screen->cxDateEditDataAbateFinal : screen->cxDateEditDataAbate;
        EXPECT_TRUE(wrong->hasFocus())
            << "focus on " << QApplication::focusWidget()->objectName().toStdString();
        EXPECT_EQ(wrong->selectedText(), wrong->displayText());
    }
    shipmap::testing::save_screenshot(*screen, "shipping_screen_date_error_focus");
}

// Dates typed as people type them: a one-digit day or month followed by "/" is that day or month,
// whatever the field held before.
TEST_F(Screen, ADayOrMonthOfOneDigitTypedWithASlashIsThatDayOrMonth) {
    struct Case {
        const char* before;
        bool select_all;  // else Home
        const char* keys;
        const char* after;
    } cases[] = {
        {"29/11/2026", false, "1/12/2026", "01/12/2026"},
        {"29/11/2026", false, "5/1/2027", "05/01/2027"},
        {"29/11/2026", false, "12/3/2026", "12/03/2026"},
        {"29/11/2026", false, "30112026", "30/11/2026"},
        {"29/11/2026", true, "1/2/2026", "01/02/2026"},
        {"", false, "7/7/2026", "07/07/2026"},
        {"", false, "07/07/2026", "07/07/2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.keys);
        TDateEdit* const edit = screen->cxDateEditDataAbate;
        edit->setText(c.before);
        edit->setFocus();
        if (c.select_all)
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        else
            QTest::keyClick(edit, Qt::Key_Home);
        QTest::keyClicks(edit, c.keys);
        EXPECT_EQ(edit->text().toStdString(), c.after);
    }
    // The typed period runs: 1/12/2026 to 1/12/2026 is the sample's last day.
    screen->cxDateEditDataAbate->setText("29/11/2026");
    screen->cxDateEditDataAbate->setFocus();
    QTest::keyClick(screen->cxDateEditDataAbate, Qt::Key_Home);
    QTest::keyClicks(screen->cxDateEditDataAbate, "1/12/2026");
    print();
    EXPECT_TRUE(texts().empty());
    EXPECT_GT(printed_pages, 0);
}

TEST_F(Screen, EmissionDatePrintsOnlyForTheSettingOne) {
    // Line 5 belongs to company 2; its plant setting is changed under the screen between runs.
    const int index = screen->DBLookupComboBoxLinha->findData(5.0);
    ASSERT_GE(index, 0);
    screen->DBLookupComboBoxLinha->setCurrentIndex(index);
    struct Case {
        const char* setting;  // the statement that puts the setting in place
        bool prints;
    } cases[] = {
        {"UPDATE \"TELVA_PEC.PARAMETROS\" SET DATA_EMISSAO_RELATORIO = 1 WHERE CODIGO_EMPRESA = 2",
         true},
        {"UPDATE \"TELVA_PEC.PARAMETROS\" SET DATA_EMISSAO_RELATORIO = 2 WHERE CODIGO_EMPRESA = 2",
         false},
        {"UPDATE \"TELVA_PEC.PARAMETROS\" SET DATA_EMISSAO_RELATORIO = 0 WHERE CODIGO_EMPRESA = 2",
         false},
        {"UPDATE \"TELVA_PEC.PARAMETROS\" SET DATA_EMISSAO_RELATORIO = NULL WHERE CODIGO_EMPRESA = "
         "2",
         false},
        {"DELETE FROM \"TELVA_PEC.PARAMETROS\" WHERE CODIGO_EMPRESA = 2", false},
    };
    for (const Case& c : cases) {
        plant->exec(c.setting);
        screen->ImprimiDataEmissao = !c.prints;
        print();
        ASSERT_TRUE(texts().empty()) << c.setting << ": " << texts().front().toStdString();
        EXPECT_EQ(screen->ImprimiDataEmissao, c.prints) << c.setting;
    }
    plant->exec(
        "INSERT INTO \"TELVA_PEC.PARAMETROS\" (CODIGO_EMPRESA, DATA_EMISSAO_RELATORIO) VALUES (2, "
        "0)");
}

TEST_F(Screen, F3OpensTheEditsSearchWhateverTheShiftState) {
    struct Case {
        TCodeEdit* edit;
        Qt::KeyboardModifiers shift;
    } cases[] = {{screen->edtFamilia, Qt::NoModifier},
                 {screen->edtFamilia, Qt::ShiftModifier},
                 {screen->edtHabilitacao, Qt::ControlModifier},
                 {screen->edRomaneio, Qt::ShiftModifier | Qt::ControlModifier}};
    for (const Case& c : cases) {
        QString opened;
        // The search dialog is modal: note which one opened and cancel it.
        shipmap::testing::ModalDriver driver([&](QWidget* dialog) {
            opened = dialog->objectName();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        c.edit->setFocus();
        QTest::keyClick(c.edit, Qt::Key_F3, c.shift);
        EXPECT_FALSE(opened.isEmpty()) << c.edit->objectName().toStdString();
        EXPECT_EQ(c.edit->Value(), 0) << "a cancelled search changes nothing";
    }
    EXPECT_TRUE(texts().empty());
}

TEST_F(Screen, ChoosingAFamilyInItsSearchFillsTheCodeAndItsDescription) {
    shipmap::testing::ModalDriver driver([](QWidget* dialog) {
        auto* grid = dialog->findChild<QAbstractItemView*>();
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);  // OK on the current (first) row
    });
    screen->edtFamilia->setFocus();
    QTest::keyClick(screen->edtFamilia, Qt::Key_F3);
    EXPECT_GT(screen->edtFamilia->Value(), 0);
    const db::Value description = session::BuscaValorCampo(
        host::Global_Library->DBXConnection, "TELVA_PCP.FAMILIA", "DESCRICAO", "CODIGO_FAMILIA", "",
        db::Value(static_cast<double>(screen->edtFamilia->Value())));
    EXPECT_EQ(screen->lblFamilia->text().toStdString(), description.as_text());
    EXPECT_TRUE(texts().empty());
}

// The connection lost while a search dialog reads its rows: the loss is shown in Portuguese, the
// field keeps its value, and the next search reads its rows on the reconnected session.
TEST_F(Screen, ALostConnectionInASearchIsShownAndTheNextSearchWorks) {
    const auto start = [](const char* sql) { return std::string(sql).substr(0, 60); };
    struct Case {
        const char* name;
        TCodeEdit* edit;
        std::string statement;  // the beginning of the search's statement
    } cases[] = {
        {"family", screen->edtFamilia, start(kSqlFamilia)},
        {"qualification", screen->edtHabilitacao, start(kSqlQualificationSearch)},
        {"packing list", screen->edRomaneio, start(kSqlPackingListSearch)},
    };
    db::Connection& connection = host::Global_Library->DBXConnection;
    const auto choose_first_row = [](QWidget* dialog) {
        auto* grid = dialog->findChild<QAbstractItemView*>();
        ASSERT_NE(grid, nullptr);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
    };
    for (const Case& c : cases) {
        recorder.shown.clear();
        const int sessions = connection.connect_count();
        connection.inject_connection_loss_in(c.statement, 1);
        {
            shipmap::testing::ModalDriver driver(
                [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
                shipmap::testing::ModalDriver::Expect::MaybeWindow);
            c.edit->setFocus();
            QTest::keyClick(c.edit, Qt::Key_F3);
        }
        ASSERT_EQ(texts().size(), 1u) << c.name;
        EXPECT_TRUE(
            texts()[0].contains(QString::fromUtf8("conexão com o banco de dados foi perdida")))
            << c.name << ": " << texts()[0].toStdString();
        EXPECT_EQ(c.edit->Value(), 0) << c.name;

        recorder.shown.clear();
        {
            shipmap::testing::ModalDriver driver(choose_first_row);
            c.edit->setFocus();
            QTest::keyClick(c.edit, Qt::Key_F3);
        }
        EXPECT_GT(c.edit->Value(), 0) << c.name;
        EXPECT_EQ(connection.connect_count(), sessions + 1) << c.name;
        EXPECT_TRUE(texts().empty()) << c.name << ": " << texts().front().toStdString();
    }
}

// A main statement that takes long: a window over the screen says so with the time elapsed, the
// screen keeps being painted, and "Cancelar" (or Esc) interrupts the statement and gives the
// screen back with its filters, for Visualiza and Imprime alike. A statement that was not
// interrupted would keep the test waiting for it.
TEST_F(Screen, AStatementThatTakesLongSaysSoAndCancelInterruptsIt) {
    std::string& main = screen->run().data(View::Product).main_template;
    const std::string designed = main;
    // Every carcass against three copies of every quarter, sorted: no machine gets to its first
    // row in the time of a test. It takes the parameters and the date clause the run binds.
    main =
        "SELECT Q1.ID_QUARTEIO FROM TELVA_PEC.REGISTRO_ABATE R, TELVA_PCP.QUARTEIO Q1,"
        " TELVA_PCP.QUARTEIO Q2, TELVA_PCP.QUARTEIO Q3"
        " WHERE :ID_LINHA_PRODUCAO > 0"
        " AND :REFERENCIA_RASTREABILIDADE >= 0 AND :ID_DESTINO_ABATE >= 0"
        " AND :CONFORMENF >= 0 AND :DATA_ABATE IS NOT NULL /*FILTRODATAABATE*/"
        " ORDER BY Q1.ID_QUARTEIO * Q2.ID_QUARTEIO - Q3.ID_QUARTEIO + R.ID_REGISTRO_ABATE";
    struct Case {
        const char* name;
        QAbstractButton* button;
        bool escape;
    } cases[] = {{"Visualiza, Cancelar", screen->B_Visualiza, false},
                 {"Imprime, Esc", screen->B_Imprime, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.shown.clear();
        printed_pages = 0;
        bool waited = false;
        shipmap::testing::ModalDriver driver(
            [&](QWidget* window) {
                ASSERT_EQ(window->objectName(), "EsperaBanco");
                waited = true;
                EXPECT_EQ(window->windowTitle(), "Aguarde");
                EXPECT_EQ(window->parentWidget(), screen);
                auto* elapsed = window->findChild<QLabel*>("TempoDecorrido");
                ASSERT_NE(elapsed, nullptr);
                // The time goes on while the statement runs.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return elapsed->text() == QString::fromUtf8("Tempo decorrido: 1 s"); },
                    5000))
                    << elapsed->text().toStdString();
                if (!c.escape) shipmap::testing::save_screenshot(*window, "shipping_screen_wait");
                if (c.escape)
                    QTest::keyClick(window, Qt::Key_Escape);
                else
                    QTest::mouseClick(window->findChild<QPushButton*>("B_Cancelar"),
                                      Qt::LeftButton);
            },
            shipmap::testing::ModalDriver::Expect::DatabaseWait);
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(waited);
        EXPECT_TRUE(texts().empty()) << texts().front().toStdString();
        EXPECT_EQ(printed_pages, 0);
        EXPECT_EQ(host::CF_Preview7, nullptr);
        EXPECT_FALSE(screen->run().rows_arriving(View::Product).running());
        EXPECT_TRUE(screen->isVisible());
        EXPECT_EQ(screen->cxDateEditDataAbate->text(), "29/11/2026");
    }
    // The screen runs again at once, on the same connection.
    main = designed;
    print();
    EXPECT_TRUE(texts().empty());
    EXPECT_GT(printed_pages, 0);
}

TEST_F(Screen, PreviewShowsTheReportInAPreviewWindowReleasedAfterwards) {
    QPointer<forms::TCF_Preview7> seen;
    shipmap::testing::ModalDriver driver([&](QWidget* window) {
        seen = dynamic_cast<forms::TCF_Preview7*>(window);
        ASSERT_NE(seen, nullptr);
        // The page viewer generates its pages as the window opens.
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen->Executed; }, 5000));
        EXPECT_EQ(seen->parent(), screen);
        EXPECT_EQ(host::CF_Preview7, seen.data());
        EXPECT_EQ(seen->ppViewer1->report(), &screen->ppRelatorio);
        // The report's preview settings: thumbnails shown, and a text found in every page.
        EXPECT_TRUE(seen->Miniaturas->isVisible());
        EXPECT_TRUE(seen->Miniaturas1->isChecked());
        EXPECT_TRUE(seen->Pesquisar1->isVisible());
        EXPECT_TRUE(seen->Pesquisar1->isEnabled());
        shipmap::testing::save_screenshot(*seen, "shipping_map_preview");
        // Ctrl+F from the page box, a client's name, F3 and Shift+F3 walk its pages.
        seen->NumEdit1->setFocus();
        QTest::keyClick(seen->NumEdit1, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(seen->EditPesquisa->hasFocus());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen->ppViewer1->generating(); }, 30000));
        // The client of the rows' current row, as its order's header prints it.
        const QString client =
            QString::fromStdString(screen->cds_Relatorio.value("CLIENTE").as_text());
        ASSERT_FALSE(client.isEmpty());
        QTest::keyClicks(seen->EditPesquisa, client);
        EXPECT_GT(seen->ppViewer1->search_matches(), 0);
        EXPECT_FALSE(seen->ppViewer1->match_rects().isEmpty());
        const int first = seen->ppViewer1->page_number();
        QTest::keyClick(seen->EditPesquisa, Qt::Key_F3);
        QTest::keyClick(seen->EditPesquisa, Qt::Key_F3, Qt::ShiftModifier);
        EXPECT_EQ(seen->ppViewer1->page_number(), first);
        shipmap::testing::save_screenshot(*seen, "shipping_map_preview_search");
        QTest::keyClick(seen->EditPesquisa, Qt::Key_Escape);
        EXPECT_FALSE(seen->PanelPesquisa->isVisible());
        seen->Sair1->trigger();
    });
    QTest::mouseClick(screen->B_Visualiza, Qt::LeftButton);
    EXPECT_TRUE(texts().empty());
    EXPECT_GT(screen->cds_Relatorio.record_count(), 0);
    EXPECT_TRUE(seen.isNull());  // released when Execute returned
}

// The main statement failing once the first pages are laid out (its rows come while the preview
// shows them) ends the run: the preview shows the error and closes, the log says so, and the next
// run reconnects and shows the whole report.
TEST_F(Screen, AFetchFailingAfterTheFirstPagesClosesThePreviewWithTheError) {
    shipmap::testing::forget_notifications();
    db::Connection& connection = host::Global_Library->DBXConnection;
    // After 100 rows: the fetch hands its first step of rows (64) over at once, so pages are laid
    // out from them before the loss stops the rest.
    connection.inject_connection_loss_in(std::string(kSqlRelatorio).substr(0, 120), 100);
    {
        // The window may have closed before the driver sees it.
        shipmap::testing::ModalDriver driver(
            [&](QWidget* window) {
                EXPECT_NE(dynamic_cast<forms::TCF_Preview7*>(window), nullptr);
                // Nothing to do: the window closes by itself once the error was shown.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
            },
            shipmap::testing::ModalDriver::Expect::MaybeWindow);
        QTest::mouseClick(screen->B_Visualiza, Qt::LeftButton);
    }
    EXPECT_EQ(host::CF_Preview7, nullptr);
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_EQ(recorder.shown[0].first, ui::MessageKind::Error);
    EXPECT_TRUE(texts()[0].contains(QString::fromUtf8("conexão com o banco de dados foi perdida")))
        << texts()[0].toStdString();
    const std::string log = shipmap::testing::todays_notifications();
    const auto stopped = log.find(" s, tela, interrompida: ");
    ASSERT_NE(stopped, std::string::npos) << log;
    // Pages were laid out before the error.
    const auto pages_at = log.rfind(" linhas, ", stopped);
    ASSERT_NE(pages_at, std::string::npos) << log;
    EXPECT_GT(std::stoi(log.substr(pages_at + 9)), 0) << log;

    recorder.shown.clear();
    print();
    EXPECT_TRUE(texts().empty());
    EXPECT_GT(printed_pages, 2);
    shipmap::testing::forget_notifications();
}

// The preview offers the rows as a spreadsheet: the button (and the menu's entry) asks for a
// file and writes the view shown there.
TEST_F(Screen, ThePreviewExportsTheRowsShown) {
    QTemporaryDir dir;
    const QString path = dir.filePath("mapa");  // the type chosen gives the suffix
    QString status;
    shipmap::testing::ModalDriver driver([&](QWidget* window) {
        auto* preview = dynamic_cast<forms::TCF_Preview7*>(window);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Executed; }, 5000));
        EXPECT_TRUE(preview->B_Exporta->isVisible());
        EXPECT_TRUE(preview->Exporta1->isVisible());
        shipmap::testing::save_screenshot(*preview, "shipping_map_preview_export");
        QTimer choose;
        choose.setInterval(10);
        QObject::connect(&choose, &QTimer::timeout, [&] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files) return;
            choose.stop();
            EXPECT_EQ(files->windowTitle(), QString::fromUtf8("Exportar as linhas do relatório"));
            files->selectNameFilter(QString::fromUtf8("Arquivo CSV (*.csv)"));
            files->selectFile(path);
            static_cast<QDialog*>(files)->accept();  // the dialog's own accept, as "Salvar"
        });
        choose.start();
        QTest::mouseClick(preview->B_Exporta, Qt::LeftButton);
        status = preview->L_Status->text();
        preview->Sair1->trigger();
    });
    screen->cxExibirProduto->SetItemIndex(1);
    QTest::mouseClick(screen->B_Visualiza, Qt::LeftButton);
    EXPECT_TRUE(texts().empty());
    QFile csv(path + ".csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << status.toStdString();
    const QByteArray text = csv.readAll();
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBFGrupo"));
    EXPECT_EQ(text.count("\r\n"), screen->cdsRelatorioNF.record_count() + 1);
    EXPECT_TRUE(status.endsWith(QDir::toNativeSeparators(path + ".csv"))) << status.toStdString();
}

TEST_F(Screen, FiltersFilledIn) {
    type(screen->edtFamilia, "1");
    type(screen->edtHabilitacao, "1");
    screen->edRomaneio->setFocus();
    QApplication::processEvents();
    screen->cxExibirProduto->SetItemIndex(1);
    EXPECT_NE(screen->lblFamilia->text(), "<Todas>");
    shipmap::testing::save_screenshot(*screen, "shipping_screen_filters");
}

TEST_F(Screen, EachRunAndEachErrorGoesToTheNotificationsLog) {
    shipmap::testing::forget_notifications();
    print();
    ASSERT_GT(printed_pages, 0);
    const int rows = screen->cds_Relatorio.record_count();
    screen->cxDateEditDataAbate->setText("");
    print();
    const std::string log = shipmap::testing::todays_notifications();
    const std::string run = "Expedi";  // "Conforme Expedição", in the log's encoding
    EXPECT_NE(log.find(run), std::string::npos) << log;
    EXPECT_NE(log.find(": linha 1, abates de 29/11/2026 a 01/12/2026, fam"), std::string::npos)
        << log;
    EXPECT_NE(log.find(std::to_string(rows) + " linhas, " + std::to_string(printed_pages) + " p"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" s, impressora"), std::string::npos) << log;
    EXPECT_NE(log.find(" - Erro: "), std::string::npos) << log;
    shipmap::testing::forget_notifications();
}

TEST_F(Screen, EmptySlaughterDateFailsThroughTheErrorDisplay) {
    screen->cxDateEditDataAbate->setText("");
    print();
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_EQ(recorder.shown[0].first, ui::MessageKind::Error);
    EXPECT_EQ(recorder.shown[0].second, QString::fromUtf8("Informe a data inicial do abate."));
    EXPECT_TRUE(screen->cxDateEditDataAbate->hasFocus());
}

}  // namespace
}  // namespace shipmap::reports::shipping_quarters
