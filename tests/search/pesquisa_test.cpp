// The single-pick search dialog on a sample plant, driven with keys and clicks.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <algorithm>

#include "host/globals.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/search_parts.h"
#include "search_fixture.h"

namespace shipmap::search {
namespace {

// The report screen's packing-list lookup.
const char* const kRomaneio =
    R"( select /*PRG #6179*/ sequencial_romaneio "Nro. Romaneio",data "Data Faturamento", data_saida "Data Saída"  FROM telva_ven.romaneio  ORDER BY trunc(data) DESC, sequencial_romaneio DESC)";

// Differs from the multi-select dialog in that Open() takes its settings as arguments and returns
// one database value, null when nothing was chosen.
class Single : public SearchPlant {
  protected:
    TF_PesquisaGlobal7& dlg() { return *host::F_PesquisaGlobal7; }
    // Model columns follow the query's columns directly, counted from 0, with no mark column in
    // front.
    QStringList column(int c) {
        QStringList texts;
        for (int r = 0; r < dlg().DataSource1->rowCount(); ++r)
            texts << dlg().DataSource1->display_text(r, c);
        return texts;
    }
    static QStringList sorted(QStringList texts, bool descending = false) {
        std::sort(texts.begin(), texts.end());
        if (descending) std::reverse(texts.begin(), texts.end());
        return texts;
    }
    // `result`, `field` and `op` count from 1. With the packing-list query, result 1 returns the
    // number, field 2 preselects "Data Faturamento" and op 3 preselects "Contendo".
    db::Value open(const char* sql, int result, int field, int op, pgStyle style,
                   const QString& order, std::function<void(QWidget*)> steps,
                   const QString& remembered = "") {
        // Set on every call, so the text of an earlier opening does not filter the next one unless
        // a test passes it on purpose.
        dlg().Word_Search->setText(remembered);
        ModalDriver driver(std::move(steps), ModalDriver::Expect::MaybeWindow);
        return dlg().Open(QString::fromUtf8(sql), result, field, op, style, order);
    }
    // Aims at the middle of the title, since a press near its edge could be taken as resizing the
    // column.
    void click_title(int c) {
        QHeaderView* titles = dlg().DBGrid1->horizontalHeader();
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
                          QPoint(titles->sectionViewportPosition(c) + titles->sectionSize(c) / 2,
                                 titles->height() / 2));
    }
};

TEST_F(Single, PackingListLookupOffersItsColumnSortsByTitleAndKeepsTheSort) {
    const db::Value chosen = open(kRomaneio, 1, 2, 3, pgWordSearch, "", [this](QWidget* d) {
        EXPECT_EQ(dlg().windowTitle(), "Pesquisa ");
        EXPECT_EQ(QApplication::focusWidget(), dlg().Word_Search);
        EXPECT_EQ(dlg().ComboBox1->currentText(), "Data Faturamento");
        EXPECT_EQ(dlg().ComboBox2->currentText(), "Contendo");
        // The query's own order: newest day first, then number descending.
        const QStringList numbers = column(0);
        // Fatal, because first() and last() below need a list that is not empty.
        ASSERT_EQ(numbers.size(), 7);
        EXPECT_EQ(numbers.first(), "3007");
        EXPECT_EQ(numbers.last(), "3001");
        EXPECT_FALSE(save_picture(*d, "search_single").isEmpty());

        click_title(0);
        // Comparing as text is enough here, as the numbers 3001 to 3007 all have four digits.
        EXPECT_EQ(column(0), sorted(numbers));
        // The sort is the last line of the statement and names the column by its quoted title,
        // which is needed because the title holds a space and a dot.
        EXPECT_EQ(dlg().query->lines().back(), "ORDER BY \"Nro. Romaneio\"");
        click_title(0);  // always ascending
        EXPECT_EQ(column(0), sorted(numbers));

        // A search after the sort keeps it; a search finding several rows stays open.
        dlg().ComboBox1->setCurrentText("Nro. Romaneio");
        dlg().ComboBox2->setCurrentText(">=");
        dlg().Word_Search->setText("3004");
        dlg().Word_Search->setFocus();
        press(Qt::Key_Return);
        // Ascending order shows that the title's sort survived the search: the query's own order
        // would begin with 3007. Four rows match, so nothing is confirmed yet.
        EXPECT_EQ(column(0), QStringList({"3004", "3005", "3006", "3007"}));
        EXPECT_EQ(QApplication::focusWidget(), dlg().DBGrid1);

        // A title click keeps the search.
        click_title(2);
        EXPECT_EQ(column(0).size(), 4);
        EXPECT_EQ(column(2), sorted(column(2)));

        // Pick the row of 3006 and confirm with Enter.
        const int row = static_cast<int>(column(0).indexOf("3006"));
        // The row is looked up by its number because the last sort, by the third column, may have
        // moved it. Column 1 is made current, yet the result still comes from column 1 of the
        // query, the number, as `result` asked.
        dlg().DBGrid1->setCurrentIndex(dlg().DataSource1->index(row, 1));
        dlg().DBGrid1->setFocus();
        press(Qt::Key_Return);
    });
    // The value keeps its database type and does not arrive as text.
    ASSERT_TRUE(chosen.is_integer());
    EXPECT_EQ(chosen.as_int(), 3006);
}

TEST_F(Single, OrderFieldSortsAtStartAndOneFoundRowConfirms) {
    // The order field is given with blanks around it and still has to match the title "Nro.
    // Romaneio".
    const db::Value chosen =
        open(kRomaneio, 2, 1, 4, pgWordSearch, "  Nro. Romaneio ", [this](QWidget*) {
            EXPECT_EQ(column(0), sorted(column(0)));
            EXPECT_EQ(dlg().ComboBox1->currentText(), "Nro. Romaneio");
            EXPECT_EQ(dlg().ComboBox2->currentText(), "=");
            QTest::keyClicks(dlg().Word_Search, "3002");
            // No confirming key follows: "=" with 3002 finds a single row, and that closes the
            // dialog.
            press(Qt::Key_F3);
        });
    // Column 2 of packing list 3002, as a date.
    ASSERT_TRUE(chosen.is_datetime());
    // The time of day comes back with the date, so the value was not cut to the day.
    EXPECT_EQ(core::to_civil(chosen.as_datetime()).hour, 14);
}

TEST_F(Single, CancelAndAnEmptyResultGiveNull) {
    const std::vector<std::pair<const char*, std::function<void(QWidget*)>>> ways = {
        {"Esc", [](QWidget*) { press(Qt::Key_Escape); }},
        {"button", [this](QWidget*) { QTest::mouseClick(dlg().B_Cancela, Qt::LeftButton); }},
        {"window close", [](QWidget* d) { d->close(); }},
        {"OK on no rows",
         [this](QWidget*) {
             // Matches no packing list. An empty result does not close the dialog, and OK then has
             // no current row to return, which gives null just like a cancel.
             QTest::keyClicks(dlg().Word_Search, "nenhum");
             press(Qt::Key_F3);
             EXPECT_EQ(dlg().DataSource1->rowCount(), 0);
             QTest::mouseClick(dlg().B_OK, Qt::LeftButton);
         }},
    };
    for (const auto& [name, way] : ways) {
        const db::Value v = open(kRomaneio, 1, 2, 3, pgWordSearch, "", way);
        EXPECT_TRUE(v.is_null()) << name;
        // The data set must be closed on each of these ways out, ready for the next opening.
        EXPECT_FALSE(dlg().cdsMain.active()) << name;
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Single, SingleStyleShowsTheGridAloneAndF3DoesNothing) {
    const db::Value chosen = open(kRomaneio, 1, 2, 3, pgSingle, "", [this](QWidget*) {
        EXPECT_TRUE(dlg().Panel1->isHidden());
        EXPECT_FALSE(dlg().Pesquisar1->isEnabled());
        // The focus starts in the grid because the search panel is hidden, so the arrow and Enter
        // keys below work without a click.
        EXPECT_EQ(QApplication::focusWidget(), dlg().DBGrid1);
        const std::vector<std::string> text = dlg().query->lines();
        // With its action disabled the key must leave the statement exactly as it was.
        press(Qt::Key_F3);
        EXPECT_EQ(dlg().query->lines(), text);
        // Moves from the first row, 3007, to the second, 3006.
        press(Qt::Key_Down);
        press(Qt::Key_Return);
    });
    ASSERT_TRUE(chosen.is_integer());
    EXPECT_EQ(chosen.as_int(), 3006);  // the second row of the query's order
}

TEST_F(Single, RowIdIsHiddenAndNotSearchableButCanBeTheResult) {
    const char* sql =
        R"(select codigo_familia "RowId", descricao "Descrição" from telva_pcp.familia where ativo = 1)";
    // Result 1 still counts the hidden column, so the caller can receive a code the user never
    // sees.
    const db::Value chosen = open(sql, 1, 2, 3, pgWordSearch, "", [this](QWidget*) {
        EXPECT_TRUE(dlg().DBGrid1->isColumnHidden(0));
        EXPECT_FALSE(dlg().DBGrid1->isColumnHidden(1));
        ASSERT_EQ(dlg().ComboBox1->count(), 1);
        EXPECT_EQ(dlg().ComboBox1->itemText(0), QString::fromUtf8("Descrição"));
        QTest::keyClicks(dlg().Word_Search, "ponta");
        // Return in the search box searches, and the one row found then confirms itself.
        press(Qt::Key_Return);
    });
    ASSERT_FALSE(chosen.is_null());
    EXPECT_EQ(chosen.as_int(), 3);
}

TEST_F(Single, ASearchErrorIsShownAndTheDialogStays) {
    const db::Value v = open(kRomaneio, 1, 9, 3, pgWordSearch, "", [this](QWidget*) {
        // Field 9 lies beyond the query's three columns, so no column is selected and the search
        // below has nothing to search in.
        EXPECT_EQ(dlg().ComboBox1->currentIndex(), -1);
        QTest::keyClicks(dlg().Word_Search, "1");
        press(Qt::Key_F3);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, ui::MessageKind::Error);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(dlg().isVisible());
        // The error left the dialog usable, so it still has to be closed by a key, and the result
        // is null.
        press(Qt::Key_Escape);
    });
    EXPECT_TRUE(v.is_null());
}

}  // namespace
}  // namespace shipmap::search
