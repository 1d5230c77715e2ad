// The devices of the engine proper draw the same page model: PDF (read back with poppler), screen
// image, text dump. The printer's test is with the widget devices'.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/format_settings.h"
#include "poppler.h"
#include "reportengine/paginator.h"
#include "reportengine/painter.h"
#include "reportengine/pdf.h"
#include "sample_report.h"

namespace shipmap::reportengine {
namespace {

const core::DateTime kPrintTime = core::make_datetime({2026, 5, 4, 13, 45, 0});

// Comma decimals and point thousands for the tests that read formatted numbers back.
class CommaDecimals {
  public:
    CommaDecimals() : saved_(core::format_settings()) {
        core::format_settings().decimal_separator = ',';
        core::format_settings().thousands_separator = '.';
    }
    ~CommaDecimals() { core::format_settings() = saved_; }

  private:
    core::FormatSettings saved_;
};

class PdfBackends : public ::testing::TestWithParam<PdfBackend> {};

TEST_P(PdfBackends, EmbedLiberationSansAndKeepTheTextsInOrderAndPlace) {
    CommaDecimals separators;
    testing::SampleReport sample(3, 60);
    QTemporaryDir dir;
    const QString path = dir.filePath("orders.pdf");
    PdfOptions options;
    options.backend = GetParam();
    options.deterministic = true;
    ASSERT_EQ(write_pdf(sample.report, path, options), PdfResult::Written);

    const QString fonts = run_tool("pdffonts", {path});
    for (const char* name : {"LiberationSans-Bold", "LiberationSans"})
        EXPECT_TRUE(fonts.contains(QRegularExpression(
            QString("(\\+|\\s)%1\\s+CID TrueType\\s+Identity-H\\s+yes").arg(name))))
            << fonts.toStdString();
    // Subsets: the whole document is far smaller than one of the embedded font files.
    EXPECT_LT(QFileInfo(path).size(),
              QFileInfo("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf").size());

    const QString info = run_tool("pdfinfo", {path});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3"))) << info.toStdString();
    EXPECT_TRUE(info.contains(
        QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Report"))) << info.toStdString();

    const QString text = run_tool("pdftotext", {"-raw", path, "-"});
    // Customer 2 starts on page 1 and continues on page 2 under its repeated header.
    expect_in_order(text, {"Orders by Customer",
                           "Família: <Todas> — Procedência",
                           "R14",
                           "Customer 1",
                           "0",
                           "Product A",
                           "1,250",
                           "Total Customer",
                           "60",
                           "Pieces",
                           "2.287,500",
                           "kg",
                           "Customer 2",
                           QString::fromUtf8("Página 1"),
                           "Orders by Customer",
                           "Customer 2",
                           QString::fromUtf8("Página 2"),
                           "Customer 3",
                           "Grand Total",
                           "180",
                           "6.862,500",
                           "Legend",
                           "Front",
                           "3",
                           "Hind",
                           QString::fromUtf8("Página 3")});

    // The right-aligned title ends at its box's right edge: 6.35 + 100 + 94.7 mm.
    const QString boxes = run_tool("pdftotext", {"-bbox", "-f", "1", "-l", "1", path, "-"});
    const QRegularExpressionMatch m = QRegularExpression(
                                          "xMin=\"([\\d.]+)\" yMin=\"[\\d.]+\" xMax=\"([\\d.]+)\" "
                                          "yMax=\"[\\d.]+\">Customer</word>")
                                          .match(boxes);
    ASSERT_TRUE(m.hasMatch()) << boxes.left(2000).toStdString();
    EXPECT_NEAR(m.captured(2).toDouble(), 201.05 * 72 / 25.4, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Devices, PdfBackends,
                         ::testing::Values(PdfBackend::Native, PdfBackend::Painter),
                         [](const auto& info) {
                             return std::string(info.param == PdfBackend::Native ? "Native"
                                                                                 : "Painter");
                         });

TEST_P(PdfBackends, DeterministicOutputIsByteIdentical) {
    QTemporaryDir dir;
    PdfOptions options;
    options.backend = GetParam();
    options.deterministic = true;
    QByteArray first;
    for (int run = 0; run < 2; ++run) {
        // Enough pages that some wait for compression when a second picture first appears, in
        // the summary on the last page.
        testing::SampleReport sample(2, 300);
        auto& late = sample.report.summary.add<Image>();
        late.frame = {150, 0, 20, 10};
        QImage red(8, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        late.picture = red;
        const QString path = dir.filePath(QString("run%1.pdf").arg(run));
        ASSERT_EQ(write_pdf(sample.report, path, options), PdfResult::Written);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.contains("/CreationDate (D:20000101000000Z)"));
        if (run == 0)
            first = bytes;
        else
            EXPECT_TRUE(bytes == first) << "the two runs differ";
    }
}

// "Página N de M" without laying the report out twice: each page gets the count once it is
// known, right-aligned in its box as any text, on the screen once the pages are all laid out.
TEST(PageCount, EveryPageGetsTheCountOnceItIsKnown) {
    testing::SampleReport sample(12, 60);
    for (const auto& item : sample.report.page_footer.items) {
        if (item->kind() != Item::Kind::SystemVariable) continue;
        auto* v = static_cast<SystemVariable*>(item.get());
        if (v->variable == SystemVariable::Variable::PageNumber)
            v->variable = SystemVariable::Variable::PageNumberOfTotal;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("orders.pdf");
    ASSERT_EQ(write_pdf(sample.report, path), PdfResult::Written);
    const QString info = run_tool("pdfinfo", {path});
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    ASSERT_TRUE(m.hasMatch());
    const int pages = m.captured(1).toInt();
    ASSERT_GE(pages, 10);  // two digits: a count wider than a page number of one
    for (int page : {1, 2, pages}) {
        const QString text = run_tool("pdftotext", {"-f", QString::number(page), "-l",
                                                    QString::number(page), "-raw", path, "-"});
        EXPECT_TRUE(text.contains(QString::fromUtf8("Página %1 de %2").arg(page).arg(pages)))
            << text.toStdString();
    }
    // Right-aligned as the box says: the text ends at the box's right edge (187.59 mm from the
    // printable area's left).
    const QString boxes = run_tool("pdftotext", {"-f", "1", "-l", "1", "-bbox", path, "-"});
    const QRegularExpressionMatch word =
        QRegularExpression(
            QString(">de</word>\\s*<word [^>]*xMax=\"([0-9.]+)\"[^>]*>%1</word>").arg(pages))
            .match(boxes);
    ASSERT_TRUE(word.hasMatch()) << boxes.toStdString();
    EXPECT_NEAR(word.captured(1).toDouble() / 72 * 25.4, sample.report.page.margin_left + 187.59,
                0.3);

    // A range written alone still counts the whole report.
    PdfOptions range;
    range.first_page = 2;
    range.last_page = 3;
    const QString part = dir.filePath("part.pdf");
    ASSERT_EQ(write_pdf(sample.report, part, range), PdfResult::Written);
    EXPECT_TRUE(run_tool("pdftotext", {"-f", "1", "-l", "1", "-raw", part, "-"})
                    .contains(QString::fromUtf8("Página 2 de %1").arg(pages)));

    // The screen and the dump: the count when known, "…" before.
    const std::vector<Page> all = paginate_all(sample.report);
    const auto footer = [](const Page& p) {
        for (const Primitive& prim : p.items)
            if (const auto* t = std::get_if<TextPrim>(&prim); t && t->append_total) return *t;
        return TextPrim{};
    };
    EXPECT_EQ(printed_text(footer(all.front()), pages),
              QString::fromUtf8("Página 1 de %1").arg(pages));
    EXPECT_EQ(printed_text(footer(all.front()), 0), QString::fromUtf8("Página 1 de …"));
    EXPECT_TRUE(dump_page(all.back()).contains(QString::fromUtf8("\"Página %1 de …\"").arg(pages)));
}

TEST(PdfDevice, CancelledOrFailedRunLeavesTheEarlierFileAndNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier report");
    }
    const auto expect_untouched = [&] {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("earlier report"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    };

    testing::SampleReport sample(4, 80);
    PdfOptions cancel;
    cancel.progress = [](int pages) { return pages < 2; };
    EXPECT_EQ(write_pdf(sample.report, path, cancel), PdfResult::Cancelled);
    expect_untouched();

    int pages_seen = 0;
    sample.report.page_header.before_print = [&](Band&) {
        if (++pages_seen == 3) throw std::runtime_error("event failed");
    };
    EXPECT_THROW(write_pdf(sample.report, path), std::runtime_error);
    expect_untouched();

    sample.report.page_header.before_print = nullptr;
    ASSERT_EQ(write_pdf(sample.report, path), PdfResult::Written);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

TEST(ScreenDevice, DrawsThePageAtTheZoom) {
    testing::SampleReport sample(1, 5);
    const std::vector<Page> pages = paginate_all(sample.report, kPrintTime);
    ASSERT_EQ(pages.size(), 1u);
    const QImage actual = render_page_image(pages[0], 1.0);
    EXPECT_EQ(actual.size(), QSize(794, 1123));  // A4 at 96 dpi
    const QImage doubled = render_page_image(pages[0], 2.0);
    EXPECT_EQ(doubled.size(), QSize(1587, 2245));
    // The #EEEEEE background of the "R14" box: 180 mm + 6.35 mm margin, 20 mm + 6.35 mm down,
    // sampled left of its right-aligned text.
    const auto px = [](double mm, double zoom) { return static_cast<int>(mm / 25.4 * 96 * zoom); };
    EXPECT_EQ(doubled.pixelColor(px(186.35 + 1, 2), px(26.35 + 1, 2)), QColor("#EEEEEE"));
    // The picture fills its frame's height, centred: blue at the frame's centre.
    EXPECT_EQ(doubled.pixelColor(px(6.35 + 20, 2), px(6.35 + 9, 2)), QColor("#3060c0"));
    EXPECT_EQ(doubled.pixelColor(px(6.35 + 1, 2), px(6.35 + 9, 2)), QColor(Qt::white));
}

TEST(TextDump, ListsEveryPrimitiveInDrawingOrder) {
    testing::SampleReport sample(1, 2);
    const std::vector<Page> pages = paginate_all(sample.report, kPrintTime);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList lines = dump_page(pages[0]).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 10);
    EXPECT_EQ(lines[0], "page 1 210.00 297.00");
    EXPECT_EQ(lines[1], "image 10.35 7.35 32.00 16.00 40x20");  // 40×20 picture in 40×16: centred
    EXPECT_EQ(lines[2],
              "text 106.35 16.35 94.70 6.00 \"Arial\" 14 b #000000 right \"Orders by Customer\"");
    // The two detail lines' rules are merged into one per column.
    EXPECT_TRUE(lines.contains("line 6.35 43.35 6.35 50.76 0.26 #000000"))
        << dump_page(pages[0]).toStdString();
    EXPECT_TRUE(lines.contains(
        "text 126.35 286.95 30.00 3.00 \"Arial\" 8 - #000000 left \"04/05/2026 13:45\""));
    EXPECT_TRUE(
        lines.contains("text 166.35 286.95 27.59 3.00 \"Arial\" 8 - #000000 right \"Página 1\""));
}

}  // namespace
}  // namespace shipmap::reportengine
