#include "reports/shipping_quarters/batch.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

#include "reportengine/cancelled.h"
#include "reportengine/output_file.h"
#include "reportengine/page_output.h"
#include "reportengine/pdf.h"
#include "reportengine/print_queue.h"
#include "reports/shipping_quarters/export.h"
#include "reports/shipping_quarters/print.h"
#include "session/U_Global_Library.h"

namespace shipmap::reports::shipping_quarters {

namespace {

// The request's go_on at `point`, as a plain question for the engine.
std::function<bool()> asking(const BatchRequest& request, const char* point) {
    if (!request.go_on) return {};
    return [&request, point] { return request.go_on(point); };
}

BatchOutcome run_unlogged(session::Context& session, const BatchRequest& request,
                          std::optional<ShippingMapFilter>& prepared) {
    // The legend loads on the session's second connection while the main rows are fetched.
    ShippingMapRun run(session.connection(), &session.second_connection());
    run.load_lists();

    auto checked = run.filter_for(request.filters);
    if (auto* refusal = std::get_if<ShippingMapRefusal>(&checked)) {
        BatchOutcome o;
        o.refusal = std::move(*refusal);
        return o;
    }
    const ShippingMapFilter& filter = std::get<ShippingMapFilter>(checked);

    BatchOutcome outcome;
    if ((outcome.refusal = run.prepare(filter))) return outcome;
    prepared = filter;
    ShippingMapPrint print(run, request.filters.view);
    print.show_dates();
    // The rows keep arriving while the pages are written.
    const db::TableFeed& arriving = run.rows_arriving(request.filters.view);
    const auto rows = [&arriving] { return static_cast<int>(arriving.rows_read()); };
    if (request.progress) request.progress(rows(), 0);
    int pages = 0;
    reportengine::PageRunOptions options;
    options.print_time = request.print_time;
    options.progress = [&](int written) {
        pages = written;
        if (request.progress) request.progress(rows(), written);
        return !request.go_on || request.go_on("page");
    };
    // A stopped run leaves no file: the devices write into a temporary file, and the spool
    // folder below goes with its scope.
    const auto written = [](reportengine::PageRunResult result) {
        if (result == reportengine::PageRunResult::Cancelled) throw reportengine::Cancelled();
    };
    const OutputFormat& format = output_format(request.format);
    if (format.rows) {
        export_view(run, request.filters.view, *format.rows, request.out, asking(request, "row"));
    } else if (request.format == BatchRequest::Format::Text) {
        written(reportengine::write_text_dump(print.report, request.out, options));
    } else {
        reportengine::PdfOptions pdf;
        static_cast<reportengine::PageRunOptions&>(pdf) = options;  // what every device takes
        const auto write = [&](const QString& path) {
            written(reportengine::write_pdf(print.report, path, pdf));
        };
        if (!request.printer) {
            write(request.out);
        } else {
            // The queue gets a file of our own (never --out, which may be a pipe or a device);
            // --out, when given, gets the same bytes.
            QTemporaryDir spool;
            if (!spool.isValid())
                throw std::runtime_error(
                    "não foi possível criar uma pasta temporária para a impressão: " +
                    spool.errorString().toStdString());
            const QString pdf_path = spool.filePath("Report.pdf");
            write(pdf_path);
            if (!request.out.isEmpty()) reportengine::copy_to_output(pdf_path, request.out);
            outcome.job = reportengine::send_to_printer(
                pdf_path, *request.printer, reportengine::print_job_of(print.report.page),
                asking(request, "send"));
        }
    }
    outcome.result = BatchResult::Written;
    run.finish_rows(request.filters.view);
    outcome.stats = {print.report.pipeline->row_count(), pages};
    return outcome;
}

// Where a run's output went, for its log line.
QString log_device(const BatchRequest& request, const BatchOutcome* outcome) {
    QStringList parts;
    if (request.printer) {
        QString printer =
            "impressora " + (request.printer->isEmpty() ? QString("padrão") : *request.printer);
        if (outcome && outcome->job)
            printer += " (trabalho " + QString::number(outcome->job->id) + ")";
        parts << printer;
    }
    if (!request.out.isEmpty()) {
        parts
            << QString("arquivo %1 (%2)").arg(request.out, output_format(request.format).log_name);
    }
    return parts.join(", ");
}

}  // namespace

BatchOutcome run_shipping_map(session::Context& session, const BatchRequest& request) {
    // Each run that got past its checks leaves a line in the daily log, as the screen's runs do.
    QElapsedTimer clock;
    clock.start();
    std::optional<ShippingMapFilter> prepared;
    const auto log = [&](long long rows, int pages, const QString& device) {
        if (prepared)
            session.library().Notify(
                run_log_line(*prepared, rows, pages, clock.elapsed() / 1000.0, device)
                    .toStdString());
    };
    try {
        BatchOutcome outcome = run_unlogged(session, request, prepared);
        if (outcome.result == BatchResult::Written)
            log(outcome.stats.rows, outcome.stats.pages, log_device(request, &outcome));
        return outcome;
    } catch (const std::exception& e) {
        log(0, 0, log_device(request, nullptr) + ", interrompida: " + QString::fromUtf8(e.what()));
        throw;
    }
}

}  // namespace shipmap::reports::shipping_quarters
