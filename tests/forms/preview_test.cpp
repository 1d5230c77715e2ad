// The preview window on a real multi-page report, driven with keys as a user drives it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include "forms/U_Preview7.h"
#include "reportengine/cancelled.h"
#include "reportengine/paginator.h"
#include "reportengine/sample_report.h"
#include "support/modal_driver.h"
#include "support/screenshot.h"
#include "support/show_window.h"
#include "ui/messages.h"

namespace shipmap::forms {
namespace {

using reportengine::PageViewer;

class PreviewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::set_message_service(&recorder);
        QObject::connect(preview.ppViewer1, &PageViewer::generation_finished,
                         [this] { ++generations; });
        preview.ppViewer1->set_report(&sample.report);
        preview.resize(941, 658);
        ASSERT_TRUE(testing::show_active(preview));
        ASSERT_TRUE(QTest::qWaitFor([this] { return generations == 1; }, 20000));
    }
    void TearDown() override { ui::set_message_service(nullptr); }
    void choose_zoom(const QString& entry) {
        preview.AdrockComboBox1->setCurrentText(entry);
        preview.AdrockComboBox1Change(preview.AdrockComboBox1);
        QApplication::processEvents();
    }
    PageViewer::ScrollState vscroll() const { return preview.ppViewer1->vertical_scroll(); }

    reportengine::testing::SampleReport sample{6, 60};
    ui::RecordingMessageService recorder;
    TCF_Preview7 preview;
    int generations = 0;
};

TEST_F(PreviewTest, OpensOnPageOneAndGeneratesOnceWhatever) {
    EXPECT_TRUE(preview.Executed);
    EXPECT_GT(preview.ppViewer1->page_count(), 3);
    EXPECT_EQ(preview.ppViewer1->page_number(), 1);
    EXPECT_EQ(preview.NumEdit1->Value(), 1);
    EXPECT_EQ(preview.L_Status->text(), preview.ppViewer1->status_text());
    EXPECT_EQ(preview.AdrockComboBox1->currentText(), QString::fromUtf8("Largura da Página"));
    testing::save_screenshot(preview, "preview_page1");

    // A focus round trip does not generate again.
    preview.AdrockComboBox1->setFocus();
    QApplication::processEvents();
    preview.NumEdit1->setFocus();
    QTest::qWait(50);
    EXPECT_EQ(generations, 1);
}

TEST_F(PreviewTest, PageKeysCrossPageEnds) {
    choose_zoom("150%");
    ASSERT_GT(vscroll().range, vscroll().client);  // the page is taller than the window
    EXPECT_TRUE(preview.NumEdit1->hasFocus());     // the zoom list gives the focus back

    preview.ppViewer1->set_vertical_position(vscroll().range - vscroll().client);
    QTest::keyClick(preview.NumEdit1, Qt::Key_PageDown);
    EXPECT_EQ(preview.ppViewer1->page_number(), 2);
    EXPECT_EQ(vscroll().position, 0);
    EXPECT_EQ(preview.NumEdit1->Value(), 2);  // the box follows the viewer
    testing::save_screenshot(preview, "preview_page2");

    QTest::keyClick(preview.NumEdit1, Qt::Key_PageDown);  // not at the bottom: scrolls
    EXPECT_EQ(preview.ppViewer1->page_number(), 2);
    EXPECT_GT(vscroll().position, 0);

    preview.ppViewer1->set_vertical_position(0);
    QTest::keyClick(preview.NumEdit1, Qt::Key_PageUp);
    EXPECT_EQ(preview.ppViewer1->page_number(), 1);
    EXPECT_EQ(vscroll().position, vscroll().range - vscroll().client);
}

TEST_F(PreviewTest, HomeAndEndWithAndWithoutCtrl) {
    choose_zoom("150%");
    preview.ppViewer1->goto_page(2);
    preview.ppViewer1->set_vertical_position(40);
    QTest::keyClick(preview.NumEdit1, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(preview.ppViewer1->page_number(), 2);  // Ctrl+Shift+Home only scrolls
    EXPECT_EQ(vscroll().position, 0);
    QTest::keyClick(preview.NumEdit1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(preview.ppViewer1->page_number(), preview.ppViewer1->page_count());
    QTest::keyClick(preview.NumEdit1, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(preview.ppViewer1->page_number(), 1);
    QTest::keyClick(preview.NumEdit1, Qt::Key_End);
    EXPECT_EQ(preview.ppViewer1->page_number(), 1);
    EXPECT_EQ(vscroll().position, vscroll().range - vscroll().client);
}

// Home, End, Ctrl+Home and Ctrl+End work wherever the focus is in the window (but in the search
// box, where they edit the text), as they do in the page box.
TEST_F(PreviewTest, HomeAndEndWorkWhereverTheFocusIs) {
    choose_zoom("150%");
    preview.Miniaturas1->trigger();
    ASSERT_TRUE(preview.Miniaturas->isVisible());
    const int last = preview.ppViewer1->page_count();
    struct Case {
        QWidget* focus;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;  // expected page
        enum { Top, Bottom, Kept } place;
    } cases[] = {
        {preview.Miniaturas, Qt::Key_End, Qt::ControlModifier, last, Case::Kept},
        {preview.AdrockComboBox1, Qt::Key_Home, Qt::ControlModifier, 1, Case::Kept},
        {preview.ppViewer1, Qt::Key_End, Qt::NoModifier, 1, Case::Bottom},
        {preview.B_Sair, Qt::Key_Home, Qt::NoModifier, 1, Case::Top},
        {preview.Miniaturas, Qt::Key_End, Qt::NoModifier, 1, Case::Bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focus->objectName().toStdString() + " " + std::to_string(c.key));
        preview.ppViewer1->set_vertical_position(40);
        c.focus->setFocus();
        QApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), c.key, c.modifiers);
        EXPECT_EQ(preview.ppViewer1->page_number(), c.page);
        const int bottom = vscroll().range - vscroll().client;
        EXPECT_EQ(vscroll().position, c.place == Case::Bottom ? bottom
                                      : c.place == Case::Top  ? 0
                                                              : 40);
    }
    // In the search box Home moves the cursor, not the page.
    preview.Pesquisar1->trigger();
    QTest::keyClicks(preview.EditPesquisa, "abc");
    preview.ppViewer1->set_vertical_position(40);
    QTest::keyClick(preview.EditPesquisa, Qt::Key_Home);
    EXPECT_EQ(preview.EditPesquisa->cursorPosition(), 0);
    EXPECT_EQ(vscroll().position, 40);
}

// Ctrl++ and Ctrl+- step the zoom (to 200% at most), Ctrl with the wheel too; the wheel past a
// page's end goes on to the next page and back; the tool bar says "Página N de M"; the page box
// selects its number as it takes the focus.
TEST_F(PreviewTest, ZoomKeysTheWheelAndThePageCount) {
    choose_zoom("100%");
    preview.NumEdit1->setFocus();
    const struct {
        Qt::Key key;
        const char* shown;
    } steps[] = {{Qt::Key_Plus, "150%"},  {Qt::Key_Plus, "200%"},  {Qt::Key_Plus, "200%"},
                 {Qt::Key_Minus, "150%"}, {Qt::Key_Equal, "200%"}, {Qt::Key_Minus, "150%"}};
    for (const auto& s : steps) {
        QTest::keyClick(QApplication::focusWidget(), s.key, Qt::ControlModifier);
        EXPECT_EQ(preview.AdrockComboBox1->currentText().toStdString(), s.shown);
        EXPECT_EQ(QString::number(preview.ppViewer1->zoom_percentage()) + "%",
                  QString::fromUtf8(s.shown));
    }
    QWidget* area = preview.ppViewer1->viewport();
    const QPoint middle = area->rect().center();
    const auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(middle, area->mapToGlobal(middle), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &event);
        QApplication::processEvents();
    };
    wheel(-120, Qt::ControlModifier);
    EXPECT_EQ(preview.AdrockComboBox1->currentText(), "100%");
    wheel(120, Qt::ControlModifier);
    EXPECT_EQ(preview.AdrockComboBox1->currentText(), "150%");

    ASSERT_GT(vscroll().range, vscroll().client);
    preview.ppViewer1->set_vertical_position(vscroll().range - vscroll().client);
    wheel(-120, Qt::NoModifier);
    EXPECT_EQ(preview.ppViewer1->page_number(), 2);
    EXPECT_EQ(vscroll().position, 0);
    EXPECT_EQ(preview.L_Pagina->text(),
              QString::fromUtf8("Página 2 de %1").arg(preview.ppViewer1->page_count()));
    wheel(-120, Qt::NoModifier);  // inside the page: scrolls
    EXPECT_EQ(preview.ppViewer1->page_number(), 2);
    EXPECT_GT(vscroll().position, 0);
    preview.ppViewer1->set_vertical_position(0);
    wheel(120, Qt::NoModifier);
    EXPECT_EQ(preview.ppViewer1->page_number(), 1);
    EXPECT_EQ(vscroll().position, vscroll().range - vscroll().client);
    testing::save_screenshot(preview, "preview_page_count");

    preview.AdrockComboBox1->setFocus();
    QApplication::processEvents();
    QTest::mouseClick(preview.NumEdit1, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(preview.NumEdit1->selectedText(), preview.NumEdit1->text());
    QTest::keyClicks(preview.NumEdit1, "3");
    QTest::keyClick(preview.NumEdit1, Qt::Key_Return);
    EXPECT_EQ(preview.ppViewer1->page_number(), 3);
}

TEST_F(PreviewTest, TypedPageAndItsConversionError) {
    preview.NumEdit1->setFocus();
    preview.NumEdit1->SetValue(3);
    QTest::keyClick(preview.NumEdit1, Qt::Key_Return);
    EXPECT_EQ(preview.ppViewer1->page_number(), 3);
    preview.NumEdit1->SetValue(1e12L);  // no whole number of this size
    QTest::keyClick(preview.NumEdit1, Qt::Key_Return);
    EXPECT_EQ(preview.ppViewer1->page_number(), 3);
    ASSERT_FALSE(recorder.shown.empty());
    EXPECT_EQ(recorder.shown.back().first, ui::MessageKind::Error);
    EXPECT_TRUE(recorder.shown.back().second.contains(
        QString::fromUtf8("não é um número de página válido")));
}

TEST_F(PreviewTest, ZoomEntries) {
    choose_zoom("Tamanho Normal");
    const int normal = preview.ppViewer1->zoom_percentage();
    choose_zoom("50%");
    EXPECT_EQ(preview.ppViewer1->zoom_percentage(), 50);
    choose_zoom("100%");
    EXPECT_EQ(preview.ppViewer1->zoom_percentage(), normal);
    EXPECT_EQ(normal, 100);
    choose_zoom(QString::fromUtf8("Página Inteira"));
    EXPECT_EQ(preview.ppViewer1->zoom_setting(), PageViewer::ZoomSetting::WholePage);
    choose_zoom(QString::fromUtf8("Largura da Página"));
    EXPECT_EQ(preview.ppViewer1->zoom_setting(), PageViewer::ZoomSetting::PageWidth);
}

// A long export shows the rows written and can be cancelled: the window stays painted, the
// export stops at the next row and the status bar says nothing was written. The file name offered
// is ExportName, in the folder of the last export.
TEST_F(PreviewTest, ALongExportShowsItsRowsAndCanBeCancelled) {
    QTemporaryDir folder;
    long rows_asked = 0;
    bool cancelled = false;
    QString offered;
    QTimer watch;
    preview.ExportName = QString::fromUtf8("Mapeamento Conforme Expedição - linha 1");
    preview.Exporter = [&](const QString&, const std::function<bool()>& go_on) {
        // Rows that come slowly: a cancel that did not reach the export would keep it going.
        for (;;) {
            if (!go_on()) {
                cancelled = true;
                throw reportengine::Cancelled("exportação cancelada");
            }
            ++rows_asked;
            QThread::msleep(1);
        }
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        cancelled = false;
        shipmap::testing::ModalDriver files([&](QWidget* window) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            ASSERT_NE(dialog, nullptr);
            offered = dialog->selectedFiles().value(0);
            if (round == 0) dialog->setDirectory(folder.path());
            dialog->selectFile(QDir(folder.path()).filePath("mapa.csv"));
            // The progress window, once the export runs: looked for between the export's rows.
            watch.setInterval(10);
            QObject::connect(&watch, &QTimer::timeout, [&, round] {
                auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
                if (!progress || !progress->isVisible()) return;
                watch.stop();
                watch.disconnect();
                EXPECT_EQ(progress->objectName(), "ProgressoExportacao");
                EXPECT_TRUE(progress->labelText().contains(QString::fromUtf8("linhas gravadas")))
                    << progress->labelText().toStdString();
                if (round == 0) testing::save_screenshot(*progress, "preview_export_progress");
                progress->cancel();
            });
            watch.start();
            static_cast<QDialog*>(dialog)->accept();
        });
        preview.B_Exporta->click();
        EXPECT_TRUE(cancelled);
        EXPECT_GT(rows_asked, 0);
        EXPECT_TRUE(preview.L_Status->text().startsWith(
            QString::fromUtf8("Exportação cancelada; nada foi gravado em ")))
            << preview.L_Status->text().toStdString();
        EXPECT_TRUE(preview.isVisible());
    }
    // The second export offered the name in the folder of the first.
    EXPECT_EQ(QFileInfo(offered).fileName(),
              QString::fromUtf8("Mapeamento Conforme Expedição - linha 1.xlsx"));
    EXPECT_EQ(QFileInfo(offered).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
}

// The context menu's shortcuts come before the focused control's own keys: Ctrl+Z in the page
// box is the zoom, not the box's undo (which would beep and keep the focus).
TEST_F(PreviewTest, MenuShortcutsWorkWhereverTheFocusIs) {
    struct Case {
        QWidget* focused;
        Qt::Key key;
        QWidget* expected_focus;
    } cases[] = {
        {preview.NumEdit1, Qt::Key_Z, preview.AdrockComboBox1},
        {preview.AdrockComboBox1, Qt::Key_G, preview.NumEdit1},
        {preview.NumEdit1, Qt::Key_G, preview.NumEdit1},
        {preview.AdrockComboBox1, Qt::Key_Z, preview.AdrockComboBox1},
    };
    for (const Case& c : cases) {
        c.focused->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(c.focused->hasFocus());
        const int beeps = ui::beep_count();
        QTest::keyClick(QApplication::focusWidget(), c.key, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_TRUE(c.expected_focus->hasFocus())
            << c.focused->objectName().toStdString() << " Ctrl+" << char(c.key);
        EXPECT_EQ(ui::beep_count(), beeps);
    }
    // Esc in the page box closes the window too.
    preview.NumEdit1->setFocus();
    QTest::keyClick(preview.NumEdit1, Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible());
}

TEST_F(PreviewTest, EscapeAnywhereCloses) {
    preview.AdrockComboBox1->setFocus();
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible());
}

// What the page model of a fresh run holds: occurrences of `text` (case ignored) in each page's
// texts, page by page.
std::vector<int> occurrences(reportengine::Report& report, const QString& text) {
    std::vector<int> counts;
    for (const reportengine::Page& page : reportengine::paginate_all(report)) {
        int n = 0;
        for (const reportengine::Primitive& p : page.items)
            if (const auto* t = std::get_if<reportengine::TextPrim>(&p))
                for (qsizetype at = t->text.indexOf(text, 0, Qt::CaseInsensitive); at >= 0;
                     at = t->text.indexOf(text, at + text.size(), Qt::CaseInsensitive))
                    ++n;
        counts.push_back(n);
    }
    return counts;
}

// Ctrl+F opens the search row; the text is found in every page, the first page holding it is
// shown with its boxes marked; F3 and Shift+F3 go round the pages holding it; Esc in the box
// closes the row and keeps the window.
TEST_F(PreviewTest, SearchFindsTheTextInEveryPageAndWalksThem) {
    const std::vector<int> expected = occurrences(sample.report, "customer 4");
    std::vector<int> holding;
    int total = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] > 0) holding.push_back(static_cast<int>(i) + 1), total += expected[i];
    ASSERT_GE(holding.size(), 2u);

    preview.NumEdit1->setFocus();
    QTest::keyClick(preview.NumEdit1, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(preview.PanelPesquisa->isVisible());
    ASSERT_TRUE(preview.EditPesquisa->hasFocus());
    QTest::keyClicks(preview.EditPesquisa, "CUSTOMER 4");
    EXPECT_EQ(preview.ppViewer1->search_matches(), total);
    EXPECT_EQ(preview.L_Pesquisa->text(),
              QString::fromUtf8("%1 ocorrências em %2 páginas").arg(total).arg(holding.size()));
    EXPECT_EQ(preview.ppViewer1->page_number(), holding.front());
    EXPECT_FALSE(preview.ppViewer1->match_rects().isEmpty());
    testing::save_screenshot(preview, "preview_search");

    QTest::keyClick(preview.EditPesquisa, Qt::Key_F3);
    EXPECT_EQ(preview.ppViewer1->page_number(), holding[1]);
    QTest::keyClick(preview.EditPesquisa, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(preview.ppViewer1->page_number(), holding.front());
    QTest::keyClick(preview.EditPesquisa, Qt::Key_F3, Qt::ShiftModifier);  // round to the last
    EXPECT_EQ(preview.ppViewer1->page_number(), holding.back());
    QTest::keyClick(preview.EditPesquisa, Qt::Key_F3);  // and round to the first
    EXPECT_EQ(preview.ppViewer1->page_number(), holding.front());
    QTest::keyClick(preview.EditPesquisa, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(preview.ppViewer1->page_number(), holding.back());

    // A text found nowhere says so; the page stays.
    preview.EditPesquisa->setText("nada disso");
    EXPECT_EQ(preview.L_Pesquisa->text(), QString::fromUtf8("Nenhuma ocorrência"));
    EXPECT_EQ(preview.ppViewer1->page_number(), holding.back());

    QTest::keyClick(preview.EditPesquisa, Qt::Key_Escape);
    EXPECT_TRUE(preview.isVisible());
    EXPECT_FALSE(preview.PanelPesquisa->isVisible());
    EXPECT_TRUE(preview.ppViewer1->match_rects().isEmpty());
    // Esc is the window's again.
    QTest::keyClick(preview.NumEdit1, Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible());
}

// The preview of a report of some hundred pages, shown while its pages are still laid out.
class LongPreview : public ::testing::Test {
  protected:
    void SetUp() override {
        preview.resize(941, 658);
        preview.ppViewer1->set_report(&big.report);
        ASSERT_TRUE(testing::show_active(preview));
    }
    reportengine::testing::SampleReport big{60, 150};
    TCF_Preview7 preview;
};

// A text only the last page holds is found while the pages are still being laid out and once
// they all are.
TEST_F(LongPreview, SearchFindsATextOnlyTheLastPageHolds) {
    preview.Pesquisar1->trigger();
    QTest::keyClicks(preview.EditPesquisa, "hind");  // the legend's row, in the summary
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.ppViewer1->generating(); }, 60000));
    const int last = preview.ppViewer1->page_count();
    ASSERT_GT(last, 100);
    EXPECT_EQ(preview.ppViewer1->search_matches(), 1);
    EXPECT_EQ(preview.L_Pesquisa->text(), QString::fromUtf8("1 ocorrência em 1 página"));
    EXPECT_TRUE(preview.ppViewer1->next_match());
    EXPECT_EQ(preview.ppViewer1->page_number(), last);
    EXPECT_EQ(preview.ppViewer1->match_rects().size(), 1);
}

// The thumbnails' column: shown from the menu, one per page as the pages are laid out, drawn only
// as they come into view, the page shown selected, a click shows its page.
TEST_F(LongPreview, ThumbnailsFollowThePagesAndShowTheOneClicked) {
    EXPECT_FALSE(preview.Miniaturas->isVisible());
    preview.Miniaturas1->trigger();
    ASSERT_TRUE(preview.Miniaturas->isVisible());
    auto* model = preview.Miniaturas->thumbnails();
    // While the pages are laid out, the column keeps up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.ppViewer1->page_count() > 3; }, 20000));
    QApplication::processEvents();
    EXPECT_EQ(model->rowCount(), preview.ppViewer1->page_count());
    // Page 1, shown before its thumbnail existed, is the one selected.
    EXPECT_EQ(preview.Miniaturas->currentIndex().row(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.ppViewer1->generating(); }, 60000));
    QApplication::processEvents();
    EXPECT_EQ(model->rowCount(), preview.ppViewer1->page_count());
    EXPECT_GT(model->drawn(), 0);
    EXPECT_LT(model->drawn(), 12);  // the ones in view, not the hundred pages

    const QModelIndex third = model->index(2);
    QTest::mouseClick(preview.Miniaturas->viewport(), Qt::LeftButton, {},
                      preview.Miniaturas->visualRect(third).center());
    EXPECT_EQ(preview.ppViewer1->page_number(), 3);
    preview.SpeedButton6->Click();  // the last page: its thumbnail is selected and in view
    const int last = preview.ppViewer1->page_count();
    EXPECT_EQ(preview.Miniaturas->currentIndex().row(), last - 1);
    QApplication::processEvents();
    EXPECT_TRUE(preview.Miniaturas->viewport()->rect().intersects(
        preview.Miniaturas->visualRect(model->index(last - 1))));
    testing::save_screenshot(preview, "preview_thumbnails");
    preview.Miniaturas1->trigger();
    EXPECT_FALSE(preview.Miniaturas->isVisible());
}

TEST(PreviewExecute, ShowsModallyAndReturnsWhenClosed) {
    reportengine::testing::SampleReport sample{1, 5};
    TCF_Preview7 preview;
    testing::ModalDriver driver([&](QWidget* window) {
        ASSERT_EQ(window, &preview);
        preview.Sair1->trigger();
    });
    preview.Execute(&sample.report);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_TRUE(preview.Executed);
}

}  // namespace
}  // namespace shipmap::forms
