// The printer device prints the chosen pages of the page model.
#include "reportengine/printer.h"

#include <gtest/gtest.h>

#include <QPrinter>
#include <QTemporaryDir>

#include "poppler.h"
#include "sample_report.h"

namespace shipmap::reportengine {
namespace {

TEST(PrinterDevice, PrintsTheChosenPageRange) {
    testing::SampleReport sample(3, 60);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    apply_page_setup(sample.report.page, printer);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    EXPECT_EQ(print_report(sample.report, printer), 2);
    const QString text = run_tool("pdftotext", {"-raw", dir.filePath("printed.pdf"), "-"});
    EXPECT_FALSE(text.contains(QString::fromUtf8("Página 1\n")));
    expect_in_order(text, {QString::fromUtf8("Página 2"), QString::fromUtf8("Página 3")});
    EXPECT_FALSE(text.contains(QString::fromUtf8("Página 4")));
}

}  // namespace
}  // namespace shipmap::reportengine
