/*
 * Writes a report or a list of finished pages to a PDF file through one of two backends, the
 * native writer or Qt's QPdfWriter. PdfDocument hides the choice: its constructor opens the
 * backend on a temporary file, add takes the pages in order, and finish closes the backend before
 * committing the file to its final name. Both write_pdf overloads feed it, one through run_into
 * and the other with its own loop. Deterministic output uses fixed dates in place of the current
 * time.
 */
#include "reportengine/pdf.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "pdf_native.h"
#include "reportengine/output_file.h"
#include "reportengine/page_output.h"
#include "reportengine/painter.h"

namespace shipmap::reportengine {
namespace {

// One document being written into a temporary file next to its final name.
class PdfDocument : public PageDevice {
  public:
    PdfDocument(const QString& path, const PdfOptions& options, double width_mm, double height_mm,
                const QString& title)
        : output_(path), temp_(output_.file()), options_(options) {
        if (options.backend == PdfBackend::Native) {
            native_ = std::make_unique<detail::NativePdfWriter>(
                temp_, detail::NativePdfInfo{title, options.creator, options.deterministic});
            return;
        }
        writer_ = std::make_unique<QPdfWriter>(&temp_);
        writer_->setResolution(options.resolution);
        writer_->setTitle(title);
        writer_->setCreator(options.creator);
        // QPageLayout wants the upright size and the orientation separately, so 297 x 210 becomes
        // 210 x 297 plus Landscape. Sizes within half a millimetre of A4 on both sides take the
        // standard size.
        const bool landscape = width_mm > height_mm;
        const QSizeF portrait(std::min(width_mm, height_mm), std::max(width_mm, height_mm));
        QPageSize size(portrait, QPageSize::Millimeter);
        if (std::abs(portrait.width() - 210) < 0.5 && std::abs(portrait.height() - 297) < 0.5)
            size = QPageSize(QPageSize::A4);
        writer_->setPageLayout(
            QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(0, 0, 0, 0)));
    }

    // With Qt, beginning the painter already opens the first page, so newPage is called only from
    // the second page on. The painter is therefore created with the first page and then kept,
    // along with the fonts PagePainter has cached.
    void add(const Page& page) override {
        if (native_) {
            native_->add_page(page);
        } else if (!painter_) {
            painter_ = std::make_unique<QPainter>();
            if (!painter_->begin(writer_.get()))
                throw std::runtime_error("não foi possível iniciar o PDF");
            page_painter_ = std::make_unique<PagePainter>(*painter_);
            page_painter_->paint(page);
        } else {
            writer_->newPage();
            page_painter_->paint(page);
        }
        ++pages_;
    }

    // `total_pages`: the report's page count, for the texts that print it.
    void finish(int total_pages) override {
        if (native_) {
            native_->finish(total_pages);
        } else {
            // The order matters: PagePainter refers to the painter, ending the painter completes
            // the PDF, and the writer must be gone before the date is patched in the file. The
            // commit comes last, when nothing more will be written.
            page_painter_.reset();
            if (painter_) painter_->end();
            painter_.reset();
            writer_.reset();
            if (options_.deterministic) fix_creation_date();
        }
        output_.commit();
    }

    int pages() const { return pages_; }

  private:
    // QPdfWriter stamps the current time into the document information near the file's start;
    // the same-length replacement keeps every offset of the cross-reference table valid.
    void fix_creation_date() {
        temp_.flush();
        temp_.seek(0);
        QByteArray head = temp_.read(8192);
        const QByteArray key = "/CreationDate (D:";
        const qsizetype at = head.indexOf(key);
        if (at < 0) return;
        const qsizetype start = at + key.size();
        const qsizetype end = head.indexOf(')', start);
        if (end < 0) return;
        // The stamp is cut or padded to the old value's length: for a 21-byte date, the 15
        // characters are followed by six zeros. When the key or its closing parenthesis is not
        // found in the first 8192 bytes, the file stays as it is.
        QByteArray fixed = QByteArray("20000101000000Z").left(end - start);
        fixed = fixed.leftJustified(end - start, '0');
        temp_.seek(start);
        temp_.write(fixed);
    }

    // Declaration order matters. temp_ refers to a file held by output_, and members are destroyed
    // in reverse, so the painters go before the writer and the writer before the file.
    OutputFile output_;
    QTemporaryFile& temp_;
    PdfOptions options_;
    std::unique_ptr<detail::NativePdfWriter> native_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<PagePainter> page_painter_;
    int pages_ = 0;
};

}  // namespace

PdfResult write_pdf(Report& report, const QString& path, const PdfOptions& options) {
    PdfDocument doc(path, options, report.page.paper_width, report.page.paper_height,
                    options.title.isEmpty() ? report.page.document_name : options.title);
    // Copies only the page-run part of the options, so the fixed print time for deterministic
    // output does not touch the caller's object.
    PageRunOptions run = options;
    if (options.deterministic) run.print_time = core::make_datetime({2000, 1, 1, 0, 0, 0});
    return run_into(report, doc, run);
}

PdfResult write_pdf(const std::vector<Page>& pages, const QString& path,
                    const PdfOptions& options) {
    // Checked before the document is created, because the paper size comes from the first page.
    if (pages.empty()) throw std::invalid_argument("write_pdf: no pages");
    PdfDocument doc(path, options, pages.front().width, pages.front().height,
                    options.title.isEmpty() ? QStringLiteral("Report") : options.title);
    for (const Page& page : pages) {
        doc.add(page);
        // Called after each page with the number added so far. Returning false leaves without
        // finish, so the temporary file is not committed to the final name.
        if (options.progress && !options.progress(doc.pages())) return PdfResult::Cancelled;
    }
    doc.finish(static_cast<int>(pages.size()));
    return PdfResult::Written;
}

}  // namespace shipmap::reportengine
