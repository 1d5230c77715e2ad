#include <QApplication>
#include <QDate>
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
#include "plantdb/plant_driver.h"
#include "reportengine/output_file.h"
#include "reports/shipping_quarters/batch.h"
#include "session/U_Global_Library.h"
#include "session/connection_setup.h"
#include "ui/messages.h"

namespace shipmap::cli {

namespace {

namespace sq = reports::shipping_quarters;

struct ReportOptions {
    std::string db, user, company;
    sq::BatchRequest request;
    bool line_given = false, from_given = false, to_given = false, no_date_filter = false;
};

// A code or key: a whole number, not negative.
long long code(const std::string& option, const std::string& text) {
    const std::int64_t v = whole_number(option, text);
    if (v < 0)
        throw std::invalid_argument(option + " precisa de um número inteiro não negativo, não \"" +
                                    text + "\"");
    return v;
}

ReportOptions parse(const Args& args) {
    ReportOptions o;
    sq::BatchRequest& r = o.request;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> const std::string& { return option_value(args, i); };
        if (a == "--db")
            o.db = value();
        else if (a == "--user")
            o.user = value();
        else if (a == "--company")
            o.company = company_code(a, value());
        else if (a == "--line")
            r.line = static_cast<double>(code(a, value())), o.line_given = true;
        else if (a == "--from")
            r.from = QString::fromStdString(value()), o.from_given = true;
        else if (a == "--to")
            r.to = QString::fromStdString(value()), o.to_given = true;
        else if (a == "--no-date-filter")
            o.no_date_filter = true;
        else if (a == "--family")
            r.family = code(a, value());
        else if (a == "--qualification")
            r.qualification = code(a, value());
        else if (a == "--packing-list")
            r.packing_list = code(a, value());
        else if (a == "--view") {
            const std::string& v = value();
            if (v == "product")
                r.view = sq::View::Product;
            else if (v == "invoice")
                r.view = sq::View::Invoice;
            else
                throw std::invalid_argument("--view aceita product ou invoice, não \"" + v + "\"");
        } else if (a == "--out")
            r.out = QString::fromStdString(value());
        else if (a == "--text")
            r.text = true;
        else if (a == "--print-time") {
            const std::string& v = value();
            r.print_time = core::parse_iso_datetime(v);
            if (!r.print_time)
                throw std::invalid_argument("--print-time precisa de AAAA-MM-DD HH:MM:SS, não \"" +
                                            v + "\"");
        } else
            throw std::invalid_argument("opção desconhecida " + a);
    }
    if (o.db.empty() || o.user.empty())
        throw std::invalid_argument("--db e --user são obrigatórios");
    if (!o.line_given) throw std::invalid_argument("--line é obrigatório");
    if (r.out.isEmpty()) throw std::invalid_argument("--out é obrigatório");
    if (o.no_date_filter) {
        if (o.from_given || o.to_given)
            throw std::invalid_argument("--no-date-filter não aceita --from nem --to");
        r.date_filter = false;
    } else if (!o.from_given || !o.to_given) {
        throw std::invalid_argument("informe --from e --to, ou --no-date-filter");
    } else {
        for (const QString& day : {r.from, r.to})
            if (!QDate::fromString(day, "dd/MM/yyyy").isValid())
                throw std::invalid_argument(
                    "a data do abate é um dia no formato DD/MM/AAAA, não \"" + day.toStdString() +
                    "\"");
    }
    // The output must be a file, and not the plant being read: a run would replace it by its
    // report.
    const reportengine::OutputTarget target = reportengine::resolve_output(r.out);
    if (reportengine::same_existing_file(target.path, QString::fromStdString(o.db)))
        throw std::invalid_argument("--out \"" + r.out.toStdString() +
                                    "\" é o banco de dados lido (--db); informe outro arquivo");
    return o;
}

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
        c.set_driver_id(plantdb::kPlantDriverId);
        c.params().set(db::kDatabase, o.db);
        c.params().set(db::kUserName, o.user);
        c.params().set(db::kPassword, pass);
        if (!o.company.empty()) c.params().set(session::kDefaultCompanySetting, o.company);
        c.open();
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
        o = parse(args);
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
