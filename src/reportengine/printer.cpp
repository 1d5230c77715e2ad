#include "reportengine/printer.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <limits>
#include <stdexcept>

#include "reportengine/paginator.h"
#include "reportengine/painter.h"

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
    printer.setDuplex(setup.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

std::string cannot_print_message(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::NativeFormat || printer.outputFileName().isEmpty()) {
        if (QPrinterInfo::availablePrinters().isEmpty())
            return "Nenhuma impressora disponível. Instale ou configure uma impressora no sistema "
                   "e tente de novo.";
        return "Não foi possível iniciar a impressão na impressora \"" +
               printer.printerName().toStdString() +
               "\". Verifique se ela está ligada e configurada e tente de novo.";
    }
    return "Não foi possível gravar a impressão em \"" + printer.outputFileName().toStdString() +
           "\". Verifique a pasta e as permissões e tente de novo.";
}

int print_report(Report& report, QPrinter& printer) {
    const bool ranged = printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0;
    const int from = ranged ? printer.fromPage() : 1;
    const int to =
        ranged && printer.toPage() > 0 ? printer.toPage() : std::numeric_limits<int>::max();

    Paginator paginator(report);
    paginator.start();
    QPainter painter;
    std::unique_ptr<PagePainter> page_painter;
    int printed = 0;
    paginator.run([&](Page&& page) {
        if (page.number < from || page.number > to) return;
        if (!page_painter) {
            if (!painter.begin(&printer)) throw std::runtime_error(cannot_print_message(printer));
            page_painter = std::make_unique<PagePainter>(painter);
        } else {
            printer.newPage();
        }
        // Printers without full-page coordinates start at the printable area: move to the paper.
        const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
        const QRectF area = printer.pageRect(QPrinter::DevicePixel);
        painter.resetTransform();
        painter.translate(paper.left() - area.left(), paper.top() - area.top());
        page_painter->paint(page);
        ++printed;
    });
    if (page_painter) {
        page_painter.reset();
        painter.end();
    }
    return printed;
}

bool print_report_with_dialog(Report& report, QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setMinMax(1, std::numeric_limits<int>::max() / 2);
    if (dialog.exec() != QDialog::Accepted) return false;
    print_report(report, printer);
    return true;
}

}  // namespace shipmap::reportengine
