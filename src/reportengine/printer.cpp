#include "reportengine/printer.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <limits>
#include <stdexcept>

#include "reportengine/pdf.h"
#include "reportengine/print_queue.h"

namespace shipmap::reportengine {

void apply_page_setup(const PageSetup& setup, QPrinter& printer) {
    if (!setup.printer_name.isEmpty()) printer.setPrinterName(setup.printer_name);
    printer.setDocName(setup.document_name);
    printer.setFullPage(true);
    const double w = std::min(setup.paper_width, setup.paper_height);
    const double h = std::max(setup.paper_width, setup.paper_height);
    QPageSize size(QSizeF(w, h), QPageSize::Millimeter);
    if (std::abs(w - 210) < 0.5 && std::abs(h - 297) < 0.5) size = QPageSize(QPageSize::A4);
    printer.setPageSize(size);
    printer.setPageOrientation(setup.orientation == PageSetup::Orientation::Landscape
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Two-sided turns on the long edge of the page as it reads: the short edge of the paper for
    // a landscape layout.
    if (setup.duplex)
        printer.setDuplex(!*setup.duplex ? QPrinter::DuplexNone
                          : setup.orientation == PageSetup::Orientation::Landscape
                              ? QPrinter::DuplexShortSide
                              : QPrinter::DuplexLongSide);
}

namespace {

// What the print dialog (or the layout, through apply_page_setup) left on `printer`, as a job.
PrintJob print_job_of(const QPrinter& printer, const PageSetup& setup) {
    PrintJob job = print_job_of(setup);
    if (!printer.docName().isEmpty()) job.title = printer.docName();
    switch (printer.duplex()) {
        case QPrinter::DuplexNone:
            job.sides = "one-sided";
            break;
        case QPrinter::DuplexAuto:
        case QPrinter::DuplexLongSide:
            job.sides = "two-sided-long-edge";
            break;
        case QPrinter::DuplexShortSide:
            job.sides = "two-sided-short-edge";
            break;
    }
    job.copies = std::max(1, printer.copyCount());
    job.collate = printer.collateCopies();
    // The choices made in the dialog's printer properties (paper source, say), which Qt's printer
    // support keeps as name/value pairs of print service options under this key.
    constexpr auto kServiceOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);
    if (QPrintEngine* engine = printer.printEngine()) {
        const QStringList pairs = engine->property(kServiceOptions).toStringList();
        for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
            if (pairs[i] != "sides" && pairs[i] != "copies")
                job.options.emplace_back(pairs[i], pairs[i + 1]);
    }
    return job;
}

}  // namespace

int print_report(Report& report, QPrinter& printer, const PrintProgress& progress) {
    PdfOptions options;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        options.first_page = printer.fromPage();
        options.last_page = std::max(0, printer.toPage());
    }
    if (!printer.docName().isEmpty()) options.title = printer.docName();
    int printed = 0;
    options.progress = [&](int written) {
        printed = written;
        return !progress || progress(written);
    };
    // Printing to a file writes the report's own PDF there.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        if (write_pdf(report, printer.outputFileName(), options) == PdfResult::Cancelled)
            throw PrintCancelled();
        return printed;
    }
    // A printer gets the same PDF, written first and sent whole: a cancelled run sends nothing,
    // and the printed pages are those of the PDF route.
    if (printer.printerName().isEmpty()) require_a_printer();
    QTemporaryDir spool;
    if (!spool.isValid())
        throw std::runtime_error("não foi possível criar uma pasta temporária para a impressão: " +
                                 spool.errorString().toStdString());
    const QString pdf = spool.filePath("Report.pdf");
    if (write_pdf(report, pdf, options) == PdfResult::Cancelled) throw PrintCancelled();
    send_to_printer(pdf, printer.printerName(), print_job_of(printer, report.page));
    return printed;
}

int print_report_showing_progress(Report& report, QPrinter& printer, QWidget* parent,
                                  int total_pages) {
    // On the heap and watched: a parent closed meanwhile takes the window with it.
    QPointer<QProgressDialog> window = new QProgressDialog(parent);
    window->setWindowTitle(QStringLiteral("Imprimindo"));
    window->setCancelButtonText(QStringLiteral("Cancelar"));
    window->setWindowModality(Qt::WindowModal);
    window->setAutoClose(false);
    window->setAutoReset(false);
    window->setMinimumDuration(300);
    window->setRange(0, total_pages);  // 0 to 0: busy, the count is not known
    const auto label = [total_pages](int page) {
        if (total_pages > 0 && page > total_pages)
            return QString::fromUtf8("Enviando à impressora…");
        return total_pages > 0
                   ? QString::fromUtf8("Imprimindo página %1 de %2…").arg(page).arg(total_pages)
                   : QString::fromUtf8("Imprimindo página %1…").arg(page);
    };
    window->setLabelText(label(1));
    window->setValue(0);
    int printed = 0;
    try {
        printed = print_report(report, printer, [&](int done) {
            if (!window) return false;
            window->setLabelText(label(done + 1));
            if (total_pages > 0) window->setValue(std::min(done, total_pages));
            QApplication::processEvents();
            return window && !window->wasCanceled();
        });
    } catch (...) {
        delete window.data();
        throw;
    }
    delete window.data();
    return printed;
}

bool print_report_with_dialog(Report& report, QPrinter& printer, QWidget* parent, int total_pages) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setMinMax(1, std::numeric_limits<int>::max() / 2);
    if (dialog.exec() != QDialog::Accepted) return false;
    // A range prints its own pages: the count of the whole report would mislead.
    const bool ranged = printer.printRange() == QPrinter::PageRange;
    try {
        print_report_showing_progress(report, printer, parent, ranged ? 0 : total_pages);
    } catch (const PrintCancelled&) {
        return false;
    }
    return true;
}

}  // namespace shipmap::reportengine
