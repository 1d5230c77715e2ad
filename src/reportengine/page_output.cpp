/*
 * Drives one complete pagination of a report and hands the pages of a requested range to an output
 * device. Bands are laid out in batches; a finished page passes through a sink that checks the
 * range, writes the page and asks the progress callback whether to go on. The device is finished
 * after a run that wrote at least one page and was not cancelled. The text dump here is one such
 * device: it writes a page as UTF-8 text and commits its file in finish().
 */
#include "reportengine/page_output.h"

#include <stdexcept>
#include <string>

#include "reportengine/output_file.h"
#include "reportengine/paginator.h"

namespace shipmap::reportengine {

namespace {

class TextDump : public PageDevice {
  public:
    explicit TextDump(const QString& path) : output_(path), path_(path) {}
    void add(const Page& page) override {
        const QByteArray text = dump_page(page).toUtf8();
        QFile& file = output_.file();
        // A short write counts as a failure too, so the byte counts must match exactly.
        if (file.write(text) != text.size())
            throw std::runtime_error("não foi possível gravar " + path_.toStdString() + ": " +
                                     file.errorString().toStdString());
    }
    void finish(int) override { output_.commit(); }

  private:
    OutputFile output_;
    QString path_;
};

}  // namespace

PageRunResult run_into(Report& report, PageDevice& device, const PageRunOptions& options) {
    Paginator paginator(report);
    paginator.set_print_time(options.print_time);
    paginator.start();
    bool go_on = true;
    int laid_out = 0, written = 0;
    const auto in_range = [&](int number) {
        return number >= options.first_page &&
               (options.last_page <= 0 || number <= options.last_page);
    };
    // Numbers, totals and breaks depend on the pages before, so pages outside the range are still
    // laid out and counted, just not written.
    const Paginator::PageSink sink = [&](Page&& page) {
        ++laid_out;
        // One batch of 256 bands can complete several pages, so the sink may be called again after
        // the callback said stop.
        if (!go_on) return;
        if (in_range(page.number)) {
            device.add(page);
            ++written;
        }
        // A page laid out but not written still answers: the run may be stopped there too.
        if (options.progress) go_on = options.progress(written);
    };
    while (!paginator.advance(256, sink))
        if (!go_on) return PageRunResult::Cancelled;
    if (!go_on) return PageRunResult::Cancelled;
    // Thrown before finish(), so asking for pages 9 to 12 of a 5-page report commits nothing.
    if (written == 0)
        throw std::runtime_error(
            "O relatório tem " + std::to_string(laid_out) +
            (laid_out == 1 ? " página" : " páginas") + "; o intervalo pedido (de " +
            std::to_string(options.first_page) + " a " +
            (options.last_page > 0 ? std::to_string(options.last_page) : std::string("o fim")) +
            ") não tem nenhuma.");
    // The device gets the count of pages laid out, which can exceed the count written.
    device.finish(laid_out);
    return PageRunResult::Written;
}

PageRunResult write_text_dump(Report& report, const QString& path, const PageRunOptions& options) {
    TextDump dump(path);
    return run_into(report, dump, options);
}

}  // namespace shipmap::reportengine
