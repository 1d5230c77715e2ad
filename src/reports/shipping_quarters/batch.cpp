#include "reports/shipping_quarters/batch.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <stdexcept>

#include "reportengine/cancelled.h"
#include "reportengine/output_file.h"
#include "reportengine/page.h"
#include "reportengine/paginator.h"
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

int write_text_dump(reportengine::Report& report, const BatchRequest& request,
                    const db::TableFeed& rows) {
    reportengine::OutputFile output(request.out);
    QFile& file = output.file();
    reportengine::Paginator paginator(report);
    paginator.set_print_time(request.print_time);
    paginator.start();
    int pages = 0;
    paginator.run([&](reportengine::Page&& page) {
        const QByteArray text = reportengine::dump_page(page).toUtf8();
        if (file.write(text) != text.size())
            throw std::runtime_error("não foi possível gravar " + request.out.toStdString() + ": " +
                                     file.errorString().toStdString());
        ++pages;
        if (request.progress) request.progress(static_cast<int>(rows.rows_read()), pages);
        if (request.go_on && !request.go_on("page")) throw reportengine::Cancelled();
    });
    output.commit();
    return pages;
}

BatchOutcome run_unlogged(session::Context& session, const BatchRequest& request,
                          std::optional<ShippingMapFilter>& prepared) {
    // The legend loads on the session's second connection while the main rows are fetched.
    ShippingMapRun run(session.connection(), &session.second_connection());
    run.load_lists();

    ShippingMapRequest asked;
    asked.line = request.line;
    asked.family = static_cast<double>(request.family);
    asked.qualification = static_cast<double>(request.qualification);
    asked.packing_list = static_cast<double>(request.packing_list);
    asked.by_date = request.date_filter;
    asked.first_date = request.from;
    asked.last_date = request.to;
    asked.view = request.view;
    auto checked = run.filter_for(asked);
    if (auto* refusal = std::get_if<ShippingMapRefusal>(&checked)) {
        BatchOutcome o;
        o.refusal = std::move(*refusal);
        return o;
    }
    const ShippingMapFilter& filter = std::get<ShippingMapFilter>(checked);

    BatchOutcome outcome;
    if ((outcome.refusal = run.prepare(filter))) return outcome;
    prepared = filter;
    ShippingMapPrint print(run, request.view);
    print.show_dates();
    // The rows keep arriving while the pages are written.
    const db::TableFeed& arriving = run.rows_arriving(request.view);
    const auto rows = [&arriving] { return static_cast<int>(arriving.rows_read()); };
    if (request.progress) request.progress(rows(), 0);
    int pages = 0;
    if (request.format == BatchRequest::Format::Csv ||
        request.format == BatchRequest::Format::Xlsx) {
        export_view(run, request.view,
                    request.format == BatchRequest::Format::Csv ? reportengine::ExportFormat::Csv
                                                                : reportengine::ExportFormat::Xlsx,
                    request.out, asking(request, "row"));
    } else if (request.format == BatchRequest::Format::Text) {
        pages = write_text_dump(print.report, request, arriving);
    } else {
        reportengine::PdfOptions options;
        options.print_time = request.print_time;
        options.progress = [&](int written) {
            pages = written;
            if (request.progress) request.progress(rows(), written);
            return !request.go_on || request.go_on("page");
        };
        // A stopped run leaves no file: write_pdf removes its temporary file, and the spool
        // folder below goes with its scope.
        const auto write = [&](const QString& path) {
            if (reportengine::write_pdf(print.report, path, options) ==
                reportengine::PdfResult::Cancelled)
                throw reportengine::Cancelled();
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
            const QString pdf = spool.filePath("Report.pdf");
            write(pdf);
            if (!request.out.isEmpty()) reportengine::copy_to_output(pdf, request.out);
            outcome.job = reportengine::send_to_printer(
                pdf, *request.printer, reportengine::print_job_of(print.report.page),
                asking(request, "send"));
        }
    }
    outcome.result = BatchResult::Written;
    run.finish_rows(request.view);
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
        static const char* const kFormat[] = {"PDF", "texto", "CSV", "XLSX"};
        parts << QString("arquivo %1 (%2)")
                     .arg(request.out, kFormat[static_cast<int>(request.format)]);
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
