#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "core/datetime.h"
#include "core/format_settings.h"
#include "db/connection.h"
#include "options.h"
#include "plantdb/plant_driver.h"
#include "reportengine/output_file.h"
#include "reports/shipping_quarters/batch.h"
#include "session/U_Global_Library.h"
#include "session/connection_setup.h"
#include "ui/messages.h"

namespace shipmap::cli {

namespace {

namespace sq = reports::shipping_quarters;

// The screen's messages, one per line on standard error, exactly as the screen words them.
class StderrMessages : public ui::MessageService {
  public:
    explicit StderrMessages(std::ostream& err) : err_(err) {}
    void show(ui::MessageKind, const QString& text, QWidget*) override {
        err_ << text.toStdString() << "\n";
    }

  private:
    std::ostream& err_;
};

// Global_Library with its main connection open on the plant, released at the end of the run.
struct Session {
    Session(const ReportOptions& o, const std::string& pass) {
        plantdb::register_plant_driver();
        auto library = std::make_unique<session::TGlobal_Library>(nullptr);
        db::Connection& c = library->DBXConnection;
        session::connect_main(c, {o.db, o.user, pass, o.company});
        if (!o.company.empty()) require_company(c, o.company);
        session::Global_Library = library.release();
    }
    ~Session() {
        delete session::Global_Library;
        session::Global_Library = nullptr;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

}  // namespace

int report(const Args& args, std::ostream& out, std::ostream& err) {
    ReportOptions o;
    try {
        o = parse_report_options(args);
    } catch (const std::invalid_argument& e) {
        err << "shipmap report: " << e.what() << "\n";
        return 2;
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
    QApplication app(argc, argv);
    StderrMessages messages(err);
    ui::set_message_service(&messages);
    int status = 1;
    try {
        core::load_locale_format_settings();
        core::format_settings().short_date_format = "dd/mm/yyyy";
        Session session(o, password());
        sq::BatchStats stats;
        // A report written to our own standard output must not get the summary line in its bytes.
        const bool out_is_stdout =
            reportengine::same_existing_file(o.request.out, QStringLiteral("/dev/stdout"));
        status = sq::run_batch(o.request, &stats) == sq::BatchResult::Written ? 0 : 2;
        if (status == 0)
            (out_is_stdout ? err : out) << "gravado " << o.request.out.toStdString() << ": "
                                        << stats.rows << " linhas, " << stats.pages << " páginas\n";
    } catch (const CompanyMissing& e) {
        err << "shipmap report: " << e.what() << "\n";
        status = 2;
    } catch (const std::exception& e) {
        err << "shipmap report: " << e.what() << "\n";
        status = 1;
    }
    ui::set_message_service(nullptr);
    return status;
}

}  // namespace shipmap::cli
