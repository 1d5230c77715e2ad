/*
 * Runs the page viewer on a real event loop over one generated sample report and checks what it
 * shows against pages laid out directly by the paginator. generate() only starts the work: each
 * test then spins the loop until a condition on the viewer holds, and afterwards reads its state
 * or the signals it recorded. The viewer works from the fixture's own report through a pointer, so
 * a hook that a test puts on the report acts on the next run.
 */
#include "reportengine/page_viewer.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "reportengine/paginator.h"
#include "sample_report.h"

namespace shipmap::reportengine {
namespace {

// Spins the event loop until `done` holds or 30 s pass.
template <class Condition>
bool wait_until(Condition done) {
    QElapsedTimer clock;
    clock.start();
    // processEvents returns as soon as the queue is empty, so done() is polled without sleeping.
    // The 50 ms cap ends a pass even when each step of layout posts the next one, which lets
    // done() stop the loop at an intermediate state such as "page 1 is showing".
    while (!done() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Asked once more, so a condition met during the last pass counts even when the time is up.
    return done();
}

class PageViewerTest : public ::testing::Test {
  protected:
    // 40 × 60 makes the 2,400 rows: enough pages that generation is still going on when page 1
    // appears, which several tests rely on.
    PageViewerTest() : sample(40, 60) {
        viewer.resize(800, 600);
        viewer.set_report(&sample.report);
    }
    // Declared before the viewer, so it is built first and destroyed last; the viewer holds a
    // pointer to its report.
    testing::SampleReport sample;  // 2,400 rows, 37 pages
    PageViewer viewer;
};

TEST_F(PageViewerTest, ShowsPageOneWhileGeneratingAndEndsWithThePageCount) {
    QSignalSpy status(&viewer, &PageViewer::status_changed);
    QSignalSpy changed(&viewer, &PageViewer::page_changed);
    // Read inside the signal, because once wait_until returns more pages may have been laid out;
    // the spy keeps the arguments but not the viewer's state at that moment.
    bool generating_at_page_one = false;
    QObject::connect(&viewer, &PageViewer::page_changed,
                     [&] { generating_at_page_one = viewer.generating(); });
    int runs = 0;
    // The hook has to be set before generate(), which calls it at once and not from the event
    // loop: the count is already 1 on return.
    sample.report.before_generate = [&](Report&) { ++runs; };
    viewer.generate();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(viewer.page_count(), 0);  // nothing happens before the event loop runs
    EXPECT_EQ(viewer.status_text(), QString::fromUtf8("Gerando página 1…"));

    ASSERT_TRUE(wait_until([&] { return viewer.page_number() == 1; }));
    EXPECT_TRUE(generating_at_page_one) << "page 1 shows before the last page is laid out";
    // Page 1 is announced a single time.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 1);

    ASSERT_TRUE(wait_until([&] { return !viewer.generating(); }));
    const int expected = static_cast<int>(paginate_all(sample.report).size());
    EXPECT_EQ(viewer.page_count(), expected);
    EXPECT_EQ(viewer.status_text(), QString::fromUtf8("%1 páginas").arg(expected));
    EXPECT_EQ(status.first()[0].toString(), QString::fromUtf8("Gerando página 1…"));
    EXPECT_EQ(status.last()[0].toString(), QString::fromUtf8("%1 páginas").arg(expected));
}

// "Last page" while pages are still being laid out goes to the report's last page once it is
// known; asking for another page meanwhile stays there.
TEST_F(PageViewerTest, TheLastPageAskedWhileGeneratingIsShownWhenGenerationEnds) {
    // Both passes use the same viewer, so the second also covers generating again over a finished
    // report.
    for (const bool other_page_meanwhile : {false, true}) {
        SCOPED_TRACE(other_page_meanwhile ? "then page 1" : "last page");
        bool asked = false, generating_when_asked = false;
        int shown_when_asked = 0;
        QString status_when_asked;
        // Asked as page 1 shows, while the later pages are still to be laid out.
        const auto ask = QObject::connect(&viewer, &PageViewer::page_changed, [&](int number) {
            if (asked || number != 1) return;
            // Set before any navigation: last_page() and first_page() may raise page_changed
            // themselves, and the guard above then returns at once.
            asked = true;
            generating_when_asked = viewer.generating();
            viewer.last_page();
            shown_when_asked = viewer.page_number();
            status_when_asked = viewer.status_text();
            if (other_page_meanwhile) viewer.first_page();
        });
        viewer.generate();
        ASSERT_TRUE(wait_until([&] { return asked && !viewer.generating(); }));
        // The slot refers to locals of this pass, so it must be gone before they are and before
        // the next generate() announces page 1.
        QObject::disconnect(ask);
        ASSERT_TRUE(generating_when_asked);
        // At the moment of asking, the viewer can only be on a page before the final last one; the
        // jump comes later.
        EXPECT_LT(shown_when_asked, viewer.page_count());
        EXPECT_TRUE(status_when_asked.startsWith(QString::fromUtf8("Gerando página")))
            << status_when_asked.toStdString();
        EXPECT_EQ(viewer.page_number(), other_page_meanwhile ? 1 : viewer.page_count());
    }
}

TEST_F(PageViewerTest, NavigatesAndShowsTheSamePagesAsARun) {
    // One print time for both, or a second ticking between them (a loaded machine) would
    // change every footer.
    const core::DateTime when = core::now_local();
    viewer.set_print_time(when);
    viewer.generate();
    ASSERT_TRUE(wait_until([&] { return !viewer.generating(); }));
    const std::vector<Page> pages = paginate_all(sample.report, when);
    const int n = static_cast<int>(pages.size());
    // Created after generation, so the signal for page 1 is not among those compared at the end.
    QSignalSpy changed(&viewer, &PageViewer::page_changed);

    // Each step starts where the one before it ended, so their order matters. Requests beyond
    // either end are clamped: n + 10 gives n, and 0 gives 1.
    const struct {
        std::function<void()> action;
        int expected;
    } steps[] = {
        {[&] { viewer.next_page(); }, 2},  {[&] { viewer.last_page(); }, n},
        {[&] { viewer.next_page(); }, n},  {[&] { viewer.prior_page(); }, n - 1},
        {[&] { viewer.goto_page(5); }, 5}, {[&] { viewer.goto_page(n + 10); }, n},
        {[&] { viewer.first_page(); }, 1}, {[&] { viewer.prior_page(); }, 1},
        {[&] { viewer.goto_page(0); }, 1},
    };
    for (const auto& step : steps) {
        step.action();
        EXPECT_EQ(viewer.page_number(), step.expected);
        ASSERT_NE(viewer.current_page(), nullptr);
        EXPECT_EQ(dump_page(*viewer.current_page()),
                  dump_page(pages[static_cast<std::size_t>(step.expected - 1)]));
    }
    // One signal per change of page, none when the page stays.
    QList<int> numbers;
    // Nine steps give six signals: next on page n, prior on page 1 and going to page 0 leave the
    // page as it is.
    for (const auto& args : changed) numbers << args[0].toInt();
    EXPECT_EQ(numbers, (QList<int>{2, n, n - 1, 5, n, 1}));
}

TEST_F(PageViewerTest, ZoomSettingsAndScrollBars) {
    viewer.generate();
    ASSERT_TRUE(wait_until([&] { return viewer.page_number() == 1; }));
    const int dpi = viewer.logicalDpiX();
    // An A4 page in pixels, from millimetres at 25.4 to the inch: at 96 dpi about 794 × 1123.
    const double page_w = 210 / 25.4 * dpi, page_h = 297 / 25.4 * dpi;

    viewer.set_zoom_setting(PageViewer::ZoomSetting::PageWidth);
    // Read after the zoom is set, since scroll bars that come or go change the client area. With
    // 780 pixels at 96 dpi, the page gets 720 of them and the zoom is about 91 %.
    const int client_w = viewer.horizontal_scroll().client;
    EXPECT_NEAR(viewer.zoom_percentage(), 100.0 * (client_w - 60) / page_w, 1);
    EXPECT_EQ(viewer.horizontal_scroll().range, client_w);  // no horizontal scrolling needed

    viewer.set_zoom_setting(PageViewer::ZoomSetting::WholePage);
    const int client_h = viewer.vertical_scroll().client;
    EXPECT_NEAR(viewer.zoom_percentage(), 100.0 * (client_h - 60) / page_h, 1);

    // A percentage given outright also takes the viewer out of its fitting mode.
    viewer.set_zoom_percentage(100);
    EXPECT_EQ(viewer.zoom_setting(), PageViewer::ZoomSetting::Percentage);
    EXPECT_EQ(viewer.zoom_percentage(), 100);
    const PageViewer::ScrollState v = viewer.vertical_scroll();
    EXPECT_NEAR(v.range, page_h + 60, 2);  // the page and 30 pixels of dead space each side
    EXPECT_GT(v.step, 0);
    viewer.set_vertical_position(v.range - v.client);
    EXPECT_EQ(viewer.vertical_scroll().position, v.range - v.client);
    viewer.set_vertical_position(v.range);  // past the end: stays at the bottom
    EXPECT_EQ(viewer.vertical_scroll().position, v.range - v.client);
}

TEST_F(PageViewerTest, PrintsAFreshRunOfTheReport) {
    viewer.generate();
    ASSERT_TRUE(wait_until([&] { return !viewer.generating(); }));
    // Hooked in after the viewer has generated, so the count covers only the run that print()
    // makes.
    int runs = 0;
    sample.report.before_generate = [&](Report&) { ++runs; };
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("viewer.pdf"));
    EXPECT_EQ(viewer.print(printer), viewer.page_count());
    EXPECT_EQ(runs, 1);
    QProcess info;
    // The pages are counted by pdfinfo, which must be installed, so the check does not depend on
    // the engine's own figure.
    info.start("pdfinfo", {dir.filePath("viewer.pdf")});
    ASSERT_TRUE(info.waitForFinished());
    // The line break in the pattern ends the number: 37 does not match a file of 370 pages.
    EXPECT_TRUE(
        QString(info.readAll())
            .contains(QRegularExpression(QString("Pages:\\s+%1\n").arg(viewer.page_count()))));
}

TEST_F(PageViewerTest, AnErrorInAnEventStopsGeneratingAndKeepsTheViewerUsable) {
    // Row 200 prints on page 4: drawing page 1 does not reach it.
    sample.report.detail.before_print = [&](Band&) {
        if (sample.orders.current_row() == 200) throw std::runtime_error("logo unreadable");
    };
    QSignalSpy failed(&viewer, &PageViewer::generation_failed);
    viewer.generate();
    // Waits for the signal and not for generating() to turn false, so that the error text is there
    // to read.
    ASSERT_TRUE(wait_until([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed[0][0].toString(), "logo unreadable");
    EXPECT_FALSE(viewer.generating());
    EXPECT_EQ(viewer.page_number(), 1);
    EXPECT_EQ(viewer.page_count(), 3);  // the pages before the failing row stay
    viewer.last_page();
    EXPECT_EQ(viewer.page_number(), 3);
    // Without the hook the same viewer and report run past row 200, which shows that the failure
    // left nothing behind that blocks a new run.
    sample.report.detail.before_print = nullptr;
    viewer.generate();
    ASSERT_TRUE(wait_until([&] { return !viewer.generating(); }));
    EXPECT_GT(viewer.page_count(), 3);
}

}  // namespace
}  // namespace shipmap::reportengine
