// The printer device prints the chosen pages of the page model, through the system's print service
// as a plant prints.
#include "reportengine/printer.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QTemporaryDir>
#include <optional>

#include "poppler.h"
#include "reportengine/print_queue.h"
#include "sample_report.h"
#include "support/private_cups.h"

namespace shipmap::reportengine {
namespace {

TEST(PrinterDevice, PrintsTheChosenPageRange) {
    testing::SampleReport sample(3, 60);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // PDF output needs no print queue, so this test stands outside the PrintService fixture and is
    // not skipped with it.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    apply_page_setup(sample.report.page, printer);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    // The result is the number of pages printed, 3 - 2 + 1 = 2, not the number of the last page.
    EXPECT_EQ(print_report(sample.report, printer), 2);
    const QString text = run_tool("pdftotext", {"-raw", dir.filePath("printed.pdf"), "-"});
    // The newline ends the number, so a "Página 10" would not be taken for page 1.
    EXPECT_FALSE(text.contains(QString::fromUtf8("Página 1\n")));
    expect_in_order(text, {QString::fromUtf8("Página 2"), QString::fromUtf8("Página 3")});
    EXPECT_FALSE(text.contains(QString::fromUtf8("Página 4")));
}

// The pages of a PDF, by pdfinfo.
int pdf_pages(const QByteArray& pdf) {
    QTemporaryDir dir;
    QFile file(dir.filePath("job.pdf"));
    // -1 marks a failure, since no page count can equal it.
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) return -1;
    // Closing flushes what QFile still buffers; pdfinfo, another process, could otherwise read a
    // cut document.
    file.close();
    const QString info = run_tool("pdfinfo", {file.fileName()});
    const qsizetype at = info.indexOf("Pages:");
    // From "Pages:   3" the text after the six characters of the label is cut at the line's end
    // and trimmed, giving 3. A missing label gives -1, a text that is no number 0.
    return at < 0 ? -1 : info.mid(at + 6).section('\n', 0, 0).trimmed().toInt();
}

class PrintService : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!cups.unavailable().isEmpty()) GTEST_SKIP() << cups.unavailable().toStdString();
    }
    shipmap::testing::PrivateCups cups;
};

// A layout that says one- or two-sided gets it; one that says nothing leaves the printer's own
// default (here two-sided, from its driver). The job carries the document's name and the paper.
TEST_F(PrintService, DuplexIsTheLayoutsWhenSetAndThePrintersOtherwise) {
    cups.add_queue("frente_verso", true, shipmap::testing::two_sided_letter_ppd());
    const struct {
        std::optional<bool> duplex;
        const char* sides;
    } cases[] = {{false, "sides=one-sided"},
                 {true, "sides=two-sided-long-edge"},
                 {std::nullopt, "sides=two-sided-long-edge"}};
    // No printer is named, so each job goes to the default queue. Sample and printer are made
    // anew, so one case's duplex cannot carry over into the next.
    for (const auto& c : cases) {
        testing::SampleReport sample(3, 60);
        sample.report.page.duplex = c.duplex;
        sample.report.page.document_name = QString::fromUtf8("Relatório de teste");
        QPrinter printer(QPrinter::HighResolution);
        apply_page_setup(sample.report.page, printer);
        EXPECT_EQ(print_report(sample.report, printer), 3);
    }
    const auto jobs = cups.jobs("frente_verso", 3);
    ASSERT_EQ(jobs.size(), 3u);
    // jobs[i] is matched with cases[i], which relies on the list keeping the order of printing.
    // The size was asserted first, so neither index runs past its end.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].options.toStdString());
        EXPECT_TRUE(jobs[i].options.contains(cases[i].sides));
        EXPECT_TRUE(jobs[i].options.contains("media=iso_a4_210x297mm"));
        EXPECT_EQ(jobs[i].title, QString::fromUtf8("Relatório de teste"));
        EXPECT_EQ(pdf_pages(jobs[i].document), 3);
    }
}

TEST_F(PrintService, CancellingWhilePrintingSendsNothing) {
    cups.add_queue("fila", true);
    testing::SampleReport sample(3, 60);
    QPrinter printer(QPrinter::HighResolution);
    apply_page_setup(sample.report.page, printer);
    std::vector<int> told;
    // The callback hears 1 and lets printing go on, then hears 2 and returns false. The run ends
    // in PrintCancelled and page 3 is never reported.
    EXPECT_THROW(print_report(sample.report, printer,
                              [&](int printed) {
                                  told.push_back(printed);
                                  return printed < 2;
                              }),
                 PrintCancelled);
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_EQ(cups.every_job("fila").trimmed(), QString());

    // The next job goes through whole.
    QPrinter again(QPrinter::HighResolution);
    apply_page_setup(sample.report.page, again);
    // The same report and its rows are printed again, so a cancelled run must leave them readable
    // from the start.
    EXPECT_EQ(print_report(sample.report, again), 3);
    EXPECT_EQ(cups.jobs("fila", 1).size(), 1u);
}

TEST_F(PrintService, WithoutAnyPrinterTheMessageSaysSo) {
    testing::SampleReport sample(1, 5);
    QPrinter printer(QPrinter::HighResolution);
    apply_page_setup(sample.report.page, printer);
    try {
        print_report(sample.report, printer);
        ADD_FAILURE() << "printed without a printer";
    } catch (const std::runtime_error& e) {
        // The text is the one PrintQueue expects from send_to_printer when there is no queue, so
        // both ways of printing refuse alike.
        EXPECT_EQ(e.what(), no_printer_message());
    }
}

}  // namespace
}  // namespace shipmap::reportengine
