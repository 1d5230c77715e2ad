// The multi-select search dialog on a sample plant, driven with keys and clicks.

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

#include "host/globals.h"
#include "reports/shipping_quarters/statements.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "search/search_parts.h"
#include "search_fixture.h"

namespace shipmap::search {
namespace {

// The report screen's family and qualification lookups hand over these texts unchanged.
const char* const kFamilia = reports::shipping_quarters::kSqlFamilia;
const char* const kHabilitacao = reports::shipping_quarters::kSqlQualificationSearch;

// Most tests drive the one dialog the host keeps between openings through open(): they set
// parametrosPesquisa, let Open() run modally while the steps press keys, then look at the returned
// list. A null list means cancelled or ended by a failure, and otherwise it holds the chosen codes
// as text. Open() puts the parameters back to their defaults on the way out, so a test that needs
// multiple selection has to ask for it again before the next open().
class Report : public SearchPlant {
  protected:
    // Looks the global up on each call, so after a reload it gives the new dialog. It must not be
    // called while the pointer is null, as it is between LibExit() and the next library_load().
    TF_PesquisaGlobal7Report& dlg() { return *host::F_PesquisaGlobal7Report; }
    // The texts of one grid column, top to bottom.
    QStringList column(int grid_column) {
        QStringList texts;
        for (int r = 0; r < dlg().cxGrid1DBTableView1->rowCount(); ++r)
            texts << dlg().cxGrid1DBTableView1->display_text(r, grid_column);
        return texts;
    }
    // The remembered text is written into the search box before Open(), just as a text left from
    // an earlier search would be there. `shown` receives whether the steps ran, which tells a
    // dialog that was cancelled from an Open() that ended before showing anything, since both give
    // a null result.
    std::unique_ptr<QStringList> open(const char* sql, const QString& remembered_text,
                                      std::function<void(QWidget*)> steps, bool* shown = nullptr) {
        dlg().parametrosPesquisa.Sql = QString::fromUtf8(sql);
        dlg().Word_Search->setText(remembered_text);
        // The driver has to exist before Open(), because Open() does not return until the dialog
        // is closed and the steps that close it run meanwhile.
        ModalDriver driver(std::move(steps), ModalDriver::Expect::MaybeWindow);
        auto result = dlg().Open();
        if (shown) *shown = driver.ran();
        return result;
    }
    // The state Open() must leave behind however it ended: default parameters, so that one
    // lookup's settings do not leak into the next, and a closed data set.
    void expect_reset() {
        const TParametrosPesquisa& p = dlg().parametrosPesquisa;
        EXPECT_TRUE(p.Sql.isEmpty());
        EXPECT_EQ(p.ResultField, QVariant(1));
        EXPECT_EQ(p.DefaultField, QVariant(2));
        EXPECT_EQ(p.DefaultOperator, QVariant(3));
        EXPECT_TRUE(p.nomeCampoAtivo.isEmpty());
        EXPECT_EQ(p.Style, pgWordSearch);
        EXPECT_FALSE(p.utilizaMultiplasSelecao);
        EXPECT_FALSE(dlg().cdsMain.active());
    }
    // Clicks in column 2 because it is visible in both modes and is not the mark column: a click
    // in column 0 would change the row's mark as well as make it current. The rectangle is in
    // viewport coordinates, so the click goes to the viewport and not to the view.
    void click_row(int row) {
        QTableView* grid = dlg().cxGrid1;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(dlg().cxGrid1DBTableView1->index(row, 2)).center());
    }
    // Pixels of a grid row drawn in a colour close to `colour`.
    int pixels(int row, const QColor& colour, int tolerance) {
        // The tolerance applies to each channel separately. For Qt::red (255, 0, 0) and 60, a
        // pixel counts when red is at least 195 and green and blue are at most 60, which takes in
        // the softened edges of letters. A tolerance of 0 asks for the exact colour, which suits a
        // filled background.
        QTableView* grid = dlg().cxGrid1;
        const QImage image = grid->viewport()->grab().toImage();
        // Joins the cells of columns 1 and 2, so neither the mark column nor the space beyond the
        // row is counted.
        const QRect rect = grid->visualRect(dlg().cxGrid1DBTableView1->index(row, 1))
                               .united(grid->visualRect(dlg().cxGrid1DBTableView1->index(row, 2)));
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) <= tolerance &&
                    std::abs(c.green() - colour.green()) <= tolerance &&
                    std::abs(c.blue() - colour.blue()) <= tolerance)
                    ++n;
            }
        return n;
    }
};

TEST_F(Report, LoadMakesBothDialogsOnTheSessionConnectionAndLibExitReleasesThem) {
    ASSERT_NE(host::F_PesquisaGlobal7, nullptr);
    ASSERT_NE(host::F_PesquisaGlobal7Report, nullptr);
    EXPECT_EQ(&host::F_PesquisaGlobal7->query->connection(), &host::Global_Library->DBXConnection);
    EXPECT_EQ(&host::F_PesquisaGlobal7Report->query->connection(),
              &host::Global_Library->DBXConnection);
    // A QPointer becomes null when its object is destroyed. That separates a dialog really deleted
    // from a global pointer that was merely emptied, which the checks on the globals alone could
    // not do.
    QPointer<QWidget> single = host::F_PesquisaGlobal7.get(),
                      multi = host::F_PesquisaGlobal7Report.get();
    host::LibExit();
    EXPECT_EQ(single, nullptr);
    EXPECT_EQ(multi, nullptr);
    EXPECT_EQ(host::F_PesquisaGlobal7, nullptr);
    EXPECT_EQ(host::F_PesquisaGlobal7Report, nullptr);
    EXPECT_EQ(host::Global_Library, nullptr);
    // Unloading without LibExit releases them with the application object.
    host::library_unload();
    // Loading again makes a second pair of dialogs, and the two QPointers, null by now, are
    // pointed at those before the unload is tried.
    host::library_load();
    single = host::F_PesquisaGlobal7.get();
    multi = host::F_PesquisaGlobal7Report.get();
    host::library_unload();
    EXPECT_EQ(single, nullptr);
    EXPECT_EQ(multi, nullptr);
    EXPECT_EQ(host::F_PesquisaGlobal7Report, nullptr);
    host::library_load();  // for TearDown
}

TEST_F(Report, LayoutTextsAndStartState) {
    EXPECT_EQ(dlg().windowTitle(), "Pesquisa ");
    EXPECT_EQ(dlg().size(), QSize(526, 380));
    EXPECT_EQ(dlg().B_OK->text(), "&OK");
    EXPECT_EQ(dlg().B_Cancela->text(), "&Cancela");
    EXPECT_EQ(dlg().B_Localiza->text(), "&Localizar");
    EXPECT_EQ(dlg().B_Localiza->toolTip(), "Localiza um registro");
    EXPECT_FALSE(dlg().B_Localiza->isEnabled());
    QStringList operators;
    // The order matters, because the default operator is a position in this list counted from 1:
    // the default 3 is "Contendo", and 4 would be "=".
    for (int i = 0; i < dlg().ComboBox2->count(); ++i) operators << dlg().ComboBox2->itemText(i);
    EXPECT_EQ(operators,
              QStringList({"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"}));
    EXPECT_EQ(dlg().b_InverterSelecao->toolTip(), QString::fromUtf8("Inverter Seleção"));
    EXPECT_EQ(dlg().Pesquisar1->shortcut(), QKeySequence(Qt::Key_F3));
    EXPECT_EQ(dlg().OK1->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_EQ(dlg().Cancela1->shortcut(), QKeySequence(Qt::Key_Escape));
    // Shares Return with OK1. Which of the two acts depends on the focus: in the search box Return
    // searches, in the grid it confirms.
    EXPECT_EQ(dlg().Localizar1->shortcut(), QKeySequence(Qt::Key_Return));
    // Column 0 is kept for the marks, which leaves ten for the query's own columns in single
    // selection.
    EXPECT_EQ(dlg().cxGrid1DBTableView1->columnCount(), 11);
    // The button follows the text itself, even when it is set by code and the dialog is not open.
    dlg().Word_Search->setText("x");
    EXPECT_TRUE(dlg().B_Localiza->isEnabled());
    dlg().Word_Search->clear();
    EXPECT_FALSE(dlg().B_Localiza->isEnabled());
}

TEST_F(Report, EveryWayOfCancellingReturnsNothingAndResetsTheParameters) {
    // Each way is run against a fresh opening. Escape is tried from two places because the focused
    // widget sees the key first and could swallow it.
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"button", [this](QWidget*) { QTest::mouseClick(dlg().B_Cancela, Qt::LeftButton); }},
        {"Esc in the search box", [](QWidget*) { press(Qt::Key_Escape); }},
        {"Esc in the grid",
         [this](QWidget*) {
             dlg().cxGrid1->setFocus();
             press(Qt::Key_Escape);
         }},
        {"window close", [](QWidget* d) { d->close(); }},
    };
    for (const auto& [name, way] : ways) {
        dlg().parametrosPesquisa.utilizaMultiplasSelecao = false;
        // A value other than the default 3, so that expect_reset() would notice if Open() left the
        // parameters alone.
        dlg().parametrosPesquisa.DefaultOperator = 1;
        bool shown = false;
        EXPECT_EQ(open(kFamilia, "", way, &shown), nullptr) << name;
        // Without this, an Open() that failed before showing the dialog would also return null and
        // pass as a cancel.
        EXPECT_TRUE(shown) << name;
        expect_reset();
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Report, OneRowConfirmsOnItsOwnAfterASearchButNeverOnShowNorFromACheckBox) {
    // A typed search finding one row.
    auto typed = open(kFamilia, "", [](QWidget*) {
        // The keys go to whatever has the focus, so this also relies on the dialog opening with
        // the cursor in the search box. The lower-case text finds DIANTEIRO, as the search ignores
        // case unless told otherwise.
        QTest::keyClicks(QApplication::focusWidget(), "diant");
        press(Qt::Key_F3);
    });
    // The steps pressed neither Enter nor OK, so a result here can only come from the search
    // confirming its single row.
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(*typed, QStringList({"2"}));
    expect_reset();

    // The remembered text already finds one row when the dialog shows: the dialog stays, with
    // that row current, and Enter confirms it. Shown again, it stays again: it never confirms on
    // its own, or a user could never choose another row.
    for (int showing = 1; showing <= 2; ++showing) {
        bool stayed = false;
        auto on_show = open(kFamilia, "DIANTEIRO", [this, &stayed](QWidget*) {
            // Lets pending events run first: a confirmation queued while the dialog was being
            // shown would take effect here and make the next line record a closed dialog.
            QApplication::processEvents();
            stayed = dlg().isVisible();
            EXPECT_EQ(dlg().cxGrid1DBTableView1->rowCount(), 1);
            EXPECT_EQ(dlg().cxGrid1->currentIndex().row(), 0);
            press(Qt::Key_Return);
        });
        EXPECT_TRUE(stayed) << "showing " << showing;
        ASSERT_NE(on_show, nullptr);
        EXPECT_EQ(*on_show, QStringList({"2"}));
    }

    // A discontinued family: no active row on show; ticking "Inativos" finds one, and stays.
    std::unique_ptr<QStringList> checked = open(kFamilia, "exporta", [this](QWidget*) {
        // The remembered text matches just a discontinued family, and "Ativos" alone is ticked at
        // the start, so the list begins empty.
        EXPECT_EQ(dlg().cxGrid1DBTableView1->rowCount(), 0);
        QTest::mouseClick(dlg().chkInativos, Qt::LeftButton);
        // The list goes from no row to one row here, exactly the count that closes the dialog
        // after a typed search. Changing a situation box must not confirm, so OK is clicked below.
        EXPECT_TRUE(dlg().isVisible());
        EXPECT_EQ(column(2),
                  QStringList({QString::fromUtf8("TRASEIRO EXPORTAÇÃO (DESCONTINUADA)")}));
        QTest::mouseClick(dlg().B_OK, Qt::LeftButton);
    });
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(*checked, QStringList({"5"}));
}

TEST_F(Report, UntickingTheLastBoxSaysSoAndLeavesTheGridAsItWas) {
    auto result = open(kFamilia, "", [this](QWidget*) {
        const QStringList before = column(2);
        // A copy, not a reference, so that the later comparison would catch a change to the
        // query's own lines.
        const std::vector<std::string> text = dlg().query->lines();
        ASSERT_EQ(before.size(), 4);  // the active families with a group
        QTest::mouseClick(dlg().chkAtivos, Qt::LeftButton);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, ui::MessageKind::Information);
        EXPECT_EQ(messages.shown[0].second,
                  QString::fromUtf8("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
        // The search is refused before the statement is touched: rows and statement text are both
        // as they were, though neither box is ticked now.
        EXPECT_EQ(column(2), before);
        EXPECT_EQ(dlg().query->lines(), text);
        // No wait cursor may be left over when a search stops early.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        press(Qt::Key_Escape);
    });
    EXPECT_EQ(result, nullptr);
}

// Runs the same steps on two lookups whose "all" row has a different text. In both, that row
// counts as inactive, so it appears only once "Inativos" is ticked.
TEST_F(Report, OnlyInactiveRowsListedInRedAndTheAllRowOnlyWithInactiveRows) {
    const struct {
        const char* sql;
        const char* all_row;
        int active_rows;
    } lookups[] = {{kFamilia, "<Todas>", 4}, {kHabilitacao, "< Todos >", 4}};
    int picture = 0;
    for (const auto& lookup : lookups) {
        auto result = open(lookup.sql, "", [&](QWidget* d) {
            EXPECT_FALSE(dlg().pnlAtivo->isHidden());
            EXPECT_EQ(dlg().ComboBox1->currentText(), QString::fromUtf8("Descrição"));
            EXPECT_EQ(dlg().ComboBox2->currentText(), "Contendo");
            EXPECT_EQ(column(2).size(), lookup.active_rows);
            EXPECT_FALSE(column(2).contains(lookup.all_row));
            // Starts at row 1 because row 0 is current on show and is drawn in the selection
            // colour, which the next check looks for.
            for (int r = 1; r < lookup.active_rows; ++r) EXPECT_EQ(pixels(r, Qt::red, 60), 0) << r;
            EXPECT_GT(pixels(0, QColor(10, 36, 106), 0), 0);  // the selected row

            // Adds the two inactive rows to the active ones, one of them the "all" row: 4 + 2 = 6
            // rows.
            QTest::mouseClick(dlg().chkInativos, Qt::LeftButton);  // both
            EXPECT_EQ(column(2).size(), lookup.active_rows + 2);
            // Unticking "Ativos" second keeps one box ticked throughout. In the other order both
            // would be empty for a moment and the dialog would show its message.
            QTest::mouseClick(dlg().chkAtivos, Qt::LeftButton);  // inactive only
            const QStringList inactive = column(2);
            ASSERT_EQ(inactive.size(), 2);
            EXPECT_TRUE(inactive.contains(lookup.all_row));
            // Moves the selection off row 0, so that row 0 shows its red text while row 1 takes
            // the selection colour.
            click_row(1);
            EXPECT_GT(pixels(0, Qt::red, 60), 0);
            EXPECT_EQ(pixels(0, QColor(10, 36, 106), 0), 0);
            EXPECT_GT(pixels(1, QColor(10, 36, 106), 0), 0);
            EXPECT_FALSE(save_picture(*d, QString("search_multi_%1").arg(++picture)).isEmpty());

            // Choosing the "all" row gives its code 0.
            const int all = static_cast<int>(inactive.indexOf(lookup.all_row));
            // Makes the row current first. The double click that follows on the same row then
            // confirms it and closes the dialog.
            click_row(all);
            QTest::mouseDClick(
                dlg().cxGrid1->viewport(), Qt::LeftButton, {},
                dlg().cxGrid1->visualRect(dlg().cxGrid1DBTableView1->index(all, 2)).center());
        });
        ASSERT_NE(result, nullptr) << lookup.all_row;
        EXPECT_EQ(*result, QStringList({"0"}));
    }
}

// The active and inactive handling hangs on the query having an ATIVO column. Without one there is
// nothing to filter or colour by, so the panel with the two boxes is hidden and the statement gets
// no condition on it.
TEST_F(Report, WithoutAnActiveColumnThePanelHidesAndNothingIsRed) {
    // The discontinued family alone is listed on show (no situation box restricts it), and Enter
    // takes it.
    auto result =
        open("SELECT codigo_familia, descricao FROM telva_pcp.familia WHERE codigo_familia = 5", "",
             [this](QWidget*) {
                 // Family 5 is the discontinued one that needed "Inativos" ticked in the ordinary
                 // lookup. Here it is listed at once, and being a single row on show it waits for
                 // Enter.
                 EXPECT_EQ(dlg().cxGrid1DBTableView1->rowCount(), 1);
                 press(Qt::Key_Return);
             });
    EXPECT_TRUE(dlg().pnlAtivo->isHidden());
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, QStringList({"5"}));

    auto rows =
        open("SELECT codigo_familia, descricao FROM telva_pcp.familia", "", [this](QWidget*) {
            EXPECT_TRUE(dlg().pnlAtivo->isHidden());
            // Stops the test if too few rows came, since the loop below would prove nothing on an
            // empty grid.
            ASSERT_GE(dlg().cxGrid1DBTableView1->rowCount(), 6);
            for (int r = 0; r < dlg().cxGrid1DBTableView1->rowCount(); ++r)
                EXPECT_EQ(pixels(r, Qt::red, 60), 0) << r;
            press(Qt::Key_Escape);
        });
    EXPECT_EQ(rows, nullptr);
}

TEST_F(Report, MultipleSelectionMarksAndReturnsTheMarkedRows) {
    // In multiple selection the query itself supplies the mark column, SEL, as its first column,
    // and it lands in grid column 0. The codes returned come from the column after it.
    const char* sql =
        "SELECT 0 SEL, codigo_familia, descricao, ativo FROM telva_pcp.familia "
        "WHERE referencia_rastreabilidade IN (1, 2, 3) ORDER BY codigo_familia";
    dlg().parametrosPesquisa.utilizaMultiplasSelecao = true;
    auto marked = open(sql, "", [this](QWidget*) {
        GridModel& grid = *dlg().cxGrid1DBTableView1;
        EXPECT_FALSE(dlg().pnlMultiplasSelecao->isHidden());
        EXPECT_FALSE(dlg().cxGrid1->isColumnHidden(0));
        EXPECT_TRUE(dlg().cxGrid1->isColumnHidden(3));           // ATIVO
        // The default field 2 is counted without SEL: 1 is CODIGO_FAMILIA and 2 is DESCRICAO.
        EXPECT_EQ(dlg().ComboBox1->currentText(), "DESCRICAO");  // SEL is not searchable
        ASSERT_EQ(grid.rowCount(), 4);
        // Writes the marks as one character per row from top to bottom, so "0100" means that just
        // the second row is marked.
        auto marks = [&] {
            QString m;
            for (int r = 0; r < grid.rowCount(); ++r)
                m += grid.data(grid.index(r, 0), Qt::CheckStateRole).toInt() == Qt::Checked ? '1'
                                                                                            : '0';
            return m;
        };
        // Makes the third row current, so that the check after "select all" can show that going
        // through the rows did not lose the user's place. Grid rows count from 0 and record_no()
        // from 1, hence row 2 and record 3.
        click_row(2);
        QTest::mouseClick(dlg().b_SelecionarTodos, Qt::LeftButton);
        EXPECT_EQ(marks(), "1111");
        EXPECT_EQ(dlg().cdsMain.record_no(), 3);  // back on the remembered row
        QTest::mouseClick(dlg().b_InverterSelecao, Qt::LeftButton);
        EXPECT_EQ(marks(), "0000");
        // The check box of the second row, then invert: every row but the second.
        QTableView* view = dlg().cxGrid1;
        // Reused for the later click on the same row, which holds because the four rows neither
        // move nor change size in between.
        const QRect box = view->visualRect(grid.index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
        EXPECT_EQ(marks(), "0100");
        // Inverting a mixed state shows that each row is flipped by itself: "0100" becomes "1011".
        // The earlier "1111" to "0000" could not be told from clearing.
        QTest::mouseClick(dlg().b_InverterSelecao, Qt::LeftButton);
        EXPECT_EQ(marks(), "1011");
        QTest::mouseClick(dlg().b_DesmarcarTodos, Qt::LeftButton);
        EXPECT_EQ(marks(), "0000");
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(grid.index(3, 0)).center());
        EXPECT_EQ(marks(), "0101");
        EXPECT_FALSE(save_picture(dlg(), "search_multi_marks").isEmpty());
        // Return confirms only from the grid. In the search box it would start a search instead.
        dlg().cxGrid1->setFocus();
        press(Qt::Key_Return);
    });
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(*marked, QStringList({"2", "90"}));  // the second column of the 2nd and 4th rows
    EXPECT_EQ(count("SELECT COUNT(*) FROM telva_pcp.familia"), 7);  // nothing written

    // A single row comes back though nothing marked it (shown with it current, Enter confirms).
    dlg().parametrosPesquisa.utilizaMultiplasSelecao = true;
    // The remembered text narrows the four rows to one, and the flag was set again just above
    // because the first Open() had reset it.
    auto single = open(sql, "ponta", [](QWidget*) { press(Qt::Key_Return); });
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(*single, QStringList({"3"}));
}

TEST_F(Report, GridShowsTheQueryColumnsAndSizesThemByTheirNumber) {
    const struct {
        const char* sql;
        bool multi;
        // Numbers of the grid columns left visible. The third query has five columns, so its ATIVO
        // falls in grid column 5 and columns 1 to 4 remain.
        std::vector<int> shown;
        // With two data columns the grid stretches them to fill its width. With four it leaves the
        // widths to the user.
        QHeaderView::ResizeMode mode;
    } cases[] = {
        // Single mode: query column i in grid column i + 1; ATIVO (grid column 3) hidden.
        {kFamilia, false, {1, 2}, QHeaderView::Stretch},
        {"SELECT 0 SEL, codigo_familia, descricao, ativo FROM telva_pcp.familia",
         true,
         {0, 1, 2},
         QHeaderView::Stretch},
        {"SELECT codigo_familia, descricao, referencia_rastreabilidade, id_familia, ativo "
         "FROM telva_pcp.familia",
         false,
         {1, 2, 3, 4},
         QHeaderView::Interactive},
    };
    for (const auto& c : cases) {
        dlg().parametrosPesquisa.utilizaMultiplasSelecao = c.multi;
        auto result = open(c.sql, "", [&](QWidget*) {
            std::vector<int> shown;
            // Goes over all eleven grid columns, so a column beyond the query's own that stayed
            // visible would also be caught.
            for (int g = 0; g < 11; ++g)
                if (!dlg().cxGrid1->isColumnHidden(g)) shown.push_back(g);
            EXPECT_EQ(shown, c.shown) << c.sql;
            // Section 1 is asked because it holds a data column in both modes, whereas column 0 is
            // the mark column with a width of its own.
            EXPECT_EQ(dlg().cxGrid1->horizontalHeader()->sectionResizeMode(1), c.mode) << c.sql;
            if (c.multi) {
                EXPECT_EQ(dlg().cxGrid1->columnWidth(0), 41);
            }
            EXPECT_GE(dlg().cxGrid1->columnWidth(1), 50);
            press(Qt::Key_Escape);
        });
        EXPECT_EQ(result, nullptr);
    }
}

TEST_F(Report, FailuresInsideOpenEndItSilently) {
    // The limits follow from the grid's eleven columns. In multiple selection SEL takes column 0,
    // so 11 query columns fit and 12 do not. In single selection the query starts at column 1, so
    // 10 fit and 11 do not.
    const struct {
        const char* name;
        bool multi;
        int columns;
        QVariant default_field;
        bool shows;
    } cases[] = {
        {"12 columns, multiple selection", true, 12, 2, false},
        {"11 columns, single selection", false, 11, 2, false},
        {"11 columns, multiple selection", true, 11, 2, true},
        {"10 columns, single selection", false, 10, 2, true},
        {"default column not a number", false, 2, QVariant("segunda"), false},
        {"default column outside the list", false, 2, 9, true},
    };
    for (const auto& c : cases) {
        // Builds a query of the wanted width with two rows. For two columns in single selection it
        // gives "SELECT 1 C1, 2 C2 FROM DUAL UNION ALL SELECT 0, 2 FROM DUAL".
        std::string sql = c.multi ? "SELECT 0 SEL" : "SELECT 1 C1";
        for (int i = 2; i <= c.columns; ++i)
            sql += ", " + std::to_string(i) + " C" + std::to_string(i);
        sql += " FROM DUAL UNION ALL SELECT 0, 2";
        // Starts at 3 because the fixed "0, 2" already fills the first two columns. Both halves of
        // a UNION need the same number of columns.
        for (int i = 3; i <= c.columns; ++i) sql += ", " + std::to_string(i);
        sql += " FROM DUAL";
        dlg().parametrosPesquisa.utilizaMultiplasSelecao = c.multi;
        dlg().parametrosPesquisa.DefaultField = c.default_field;
        bool shown = false;
        auto result = open(
            sql.c_str(), "", [](QWidget*) { press(Qt::Key_Escape); }, &shown);
        EXPECT_EQ(result, nullptr) << c.name;
        EXPECT_EQ(shown, c.shows) << c.name;
        // The reset is due also when Open() ended before showing the dialog, or the next lookup
        // would inherit the settings of the failed one.
        expect_reset();
    }
    // A list without a selection has no column to search: the search's error is shown and the
    // dialog stays open with the normal cursor.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, ui::MessageKind::Error);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Report, SearchTextReachesTheStatementOnlyAsALiteral) {
    // Counted beforehand, to show after the search that the punctuation typed into it changed
    // nothing in the table.
    const int families = count("SELECT COUNT(*) FROM telva_pcp.familia");
    std::vector<std::string> text;
    auto found = open(kFamilia, "", [&](QWidget*) {
        QTest::keyClicks(QApplication::focusWidget(), "o'brien 100% _x_ /* ;");
        text = dlg().query->lines();
        press(Qt::Key_F3);
    });
    // F3 was the last key, so the text must have matched exactly one row, family 90, which then
    // confirmed itself.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, QStringList({"90"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM telva_pcp.familia"), families);

    // The same text again: only the condition line differs from the base statement.
    auto again = open(kFamilia, "", [&](QWidget*) {
        dlg().Word_Search->setText("o'brien 100% _x_ /* ; --");
        dlg().RadioIdentico->setChecked(true);
        press(Qt::Key_F3);  // exact case: nothing
        const std::vector<std::string>& lines = dlg().query->lines();
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(lines[0], "SELECT T.*  FROM (");
        EXPECT_EQ(lines[2], ") T ");
        EXPECT_EQ(lines[3], "/* Clausula WHERE */");
        EXPECT_EQ(lines[4], "WHERE \"Descrição\" LIKE '%o''brien 100% _x_ /* ; --%' ");
        EXPECT_EQ(lines[5], "/* Clausula ORDER BY */");
        EXPECT_EQ(lines[6], " AND ATIVO = 1 ");
        EXPECT_EQ(dlg().cxGrid1DBTableView1->rowCount(), 0);
        dlg().RadioMaiuscula->setChecked(true);
        press(Qt::Key_Escape);
    });
    EXPECT_EQ(again, nullptr);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Report, EnterInTheSearchBoxSearchesOnceAndMovesToTheGrid) {
    auto result = open(kFamilia, "", [this](QWidget*) {
        // With both boxes unticked every search says so: the messages count the searches.
        QTest::mouseClick(dlg().chkAtivos, Qt::LeftButton);
        // Drops the message caused by the unticking itself, so that the count starts at 0 for the
        // key presses.
        messages.shown.clear();
        dlg().Word_Search->setFocus();
        press(Qt::Key_Return);
        // Exactly one message means that one Return led to one search. A key handled both by the
        // box and by the shortcut would give two.
        EXPECT_EQ(messages.shown.size(), 1u);
        // The focus moves on even though the search was refused, so the F3 below is pressed from
        // the grid and must work there too.
        EXPECT_EQ(QApplication::focusWidget(), dlg().cxGrid1);
        press(Qt::Key_F3);
        EXPECT_EQ(messages.shown.size(), 2u);
        EXPECT_TRUE(dlg().isVisible());
        // Enter in the grid confirms the current row.
        QTest::mouseClick(dlg().chkAtivos, Qt::LeftButton);
        // "Ativos" is ticked again, so the active families are listed once more and the second row
        // is code 2.
        click_row(1);
        dlg().cxGrid1->setFocus();
        press(Qt::Key_Return);
    });
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*result, QStringList({"2"}));
}

}  // namespace
}  // namespace shipmap::search
