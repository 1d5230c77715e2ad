#include <unistd.h>

#include <QGuiApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "core/datetime.h"
#include "core/system_error.h"
#include "db/connection.h"
#include "db/odbc/odbc_driver.h"
#include "interruption.h"
#include "options.h"
#include "plantdb/plant_driver.h"
#include "reportengine/fonts.h"
#include "reportengine/output_file.h"
#include "reports/shipping_quarters/batch.h"
#include "session/connection_setup.h"
#include "session/context.h"

namespace shipmap::cli {

namespace {

namespace sq = reports::shipping_quarters;

// Files a run may hold open at once, with room to spare: about a dozen are used (Qt, fontconfig,
// both connections, the output and a spreadsheet's temporary files), more with a plant's own
// ODBC driver.
constexpr long kReportFiles = 64;

// Opens the session's main connection on the plant.
void connect(session::Context& context, const ReportOptions& o, const std::string& pass) {
    plantdb::register_plant_driver();
    db::odbc::register_odbc_driver(session::kProductionDriverId);
    db::Connection& c = context.connection();
    session::connect_main(c, {o.target(), o.user, pass, o.company});
    if (!o.company.empty()) require_company(c, o.company);
}

}  // namespace

std::string report_open_files_refusal() { return core::open_files_refusal(kReportFiles); }

int report(const Args& args, std::ostream& out, std::ostream& err) {
    ReportOptions o;
    try {
        o = parse_report_options(args);
    } catch (const std::invalid_argument& e) {
        err << "shipmap report: " << e.what() << "\n";
        return 2;
    }
    // Refused before Qt starts (Qt aborts when it cannot open its plugins), so that a process
    // allowed too few open files stops with its cause rather than somewhere in the middle.
    if (const std::string refusal = report_open_files_refusal(); !refusal.empty()) {
        err << "shipmap report: " << refusal << "\n";
        return 1;
    }
    // No window is shown: the offscreen platform serves, whatever display or platform the
    // environment names (a scheduled run has none, or one that is not there).
    int argc = 3;
    char name[] = "shipmap", option[] = "-platform", platform[] = "offscreen";
    char* argv[] = {name, option, platform, nullptr};
    // Standard error carries the run's own messages; Qt's warnings about the desktop environment
    // of a scheduled run (no runtime folder, no display) are not among them.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg) std::cerr << text.toStdString() << "\n";
    });
    QGuiApplication app(argc, argv);
    int status = 1;
    try {
        reportengine::require_report_fonts();
        // The run's session: the format settings every report prints with (a configuration
        // that gets them wrong is told before the password is asked), then the connection.
        session::Context context;
        connect(context, o, password(o.password_file));
        // A report written to our own standard output must not get the summary line in its bytes.
        const bool out_is_stdout =
            !o.request.out.isEmpty() &&
            reportengine::same_existing_file(o.request.out, QStringLiteral("/dev/stdout"));
        // On a terminal, standard error shows how far the run is; a scheduled run's log gets
        // nothing of it.
        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        bool shown = false;
        if (terminal)
            o.request.progress = [&err, &shown](int rows, int pages) {
                err << "\r" << rows << (rows == 1 ? " linha lida, " : " linhas lidas, ") << pages
                    << (pages == 1 ? " página gravada" : " páginas gravadas") << std::flush;
                shown = true;
            };
        // A signal stops the run at its next page, row or piece sent to the printer.
        o.request.go_on = [](const char* point) { return go_on(point); };
        const sq::BatchOutcome outcome = sq::run_shipping_map(context, o.request);
        if (shown) err << "\n";
        if (outcome.refusal) {
            // The screen's message, exactly as the screen words it.
            err << outcome.refusal->message.toStdString() << "\n";
            status = 2;
        } else {
            status = 0;
            std::ostream& summary = out_is_stdout ? err : out;
            if (!o.request.out.isEmpty()) summary << "gravado " << o.request.out.toStdString();
            if (outcome.job)
                summary << (o.request.out.isEmpty() ? "" : "; ") << "enviado à impressora "
                        << outcome.job->printer.toStdString() << " (trabalho " << outcome.job->id
                        << ")";
            summary << ": " << outcome.stats.rows << " linhas";
            if (outcome.stats.pages > 0) summary << ", " << outcome.stats.pages << " páginas";
            summary << "\n";
        }
    } catch (const CompanyMissing& e) {
        err << "shipmap report: " << e.what() << "\n";
        status = 2;
    } catch (const std::exception& e) {
        err << "shipmap report: " << error_text(e) << "\n";
        status = 1;
    }
    return status;
}

}  // namespace shipmap::cli
