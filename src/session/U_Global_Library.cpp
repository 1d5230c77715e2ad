#include "session/U_Global_Library.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "core/datetime.h"
#include "core/format_settings.h"
#include "core/text.h"
#include "daily_log.h"
#include "db/query.h"
#include "db/text_cells.h"
#include "session/connection_setup.h"

namespace shipmap::session {

TGlobal_Library::TGlobal_Library(QObject* owner) : QObject(owner) {
    setObjectName("Global_Library");
    DBXConnection.set_driver_id(kOracleDriverId);
    configure_main_connection(DBXConnection);
    DBXConnection.set_after_connect([this](db::Connection& c) { DBXConnectionAfterConnect(c); });
    SQLconectionThreads.set_auto_reconnect(true);
    SQLconectionThreads.set_before_connect(
        [this](db::Connection& c) { SQLconectionThreadsBeforeConnect(c); });
    // It answers the report's statements beside the main connection, so it is prepared as the
    // main one is: the same steps after connecting (role, language, company), types and fetch.
    SQLconectionThreads.set_after_connect(
        [this](db::Connection& c) { DBXConnectionAfterConnect(c); });
    SQLconectionThreads.mapping_rules() = DBXConnection.mapping_rules();
    SQLconectionThreads.set_fetch_rows(DBXConnection.fetch_rows());
    // Text the database gives that had to be cleaned is told in the daily log too (once).
    db::set_notice_handler(this, [this](const std::string& notice) { Notify(notice); });
    FormCreate();
}

TGlobal_Library::~TGlobal_Library() {
    db::clear_notice_handler(this);
    SQLconectionThreads.close();
    DBXConnection.close();
}

void TGlobal_Library::FormCreate() { SQLconectionThreads.close(); }

void TGlobal_Library::DBXConnectionAfterConnect(db::Connection& sender) {
    after_connect_main(sender, selected_company_);
}

void TGlobal_Library::SQLconectionThreadsBeforeConnect(db::Connection& sender) {
    sender.params() = DBXConnection.params();
    sender.set_driver_id(DBXConnection.driver_id());
    sender.params().set("EnableBCD", "False");
}

void TGlobal_Library::SetEmpresa(double codigo_empresa) {
    db::Query q(DBXConnection);
    q.set_sql("BEGIN TELVA.PKG_TELVA.SET_EMPRESA(:empresa); END;");
    q.param("empresa").set_float(codigo_empresa);
    q.execute();
    selected_company_ = codigo_empresa;
    // The second connection selects it when it next connects.
    SQLconectionThreads.close();
}

namespace {

std::string log_day() {
    const core::CivilDateTime c = core::to_civil(core::now_local());
    char day[16];
    std::snprintf(day, sizeof day, "%02d%02d%02d", c.year % 100, c.month, c.day);
    return day;
}

std::string log_stamp() {
    const core::CivilDateTime c = core::to_civil(core::now_local());
    const core::FormatSettings& f = core::format_settings();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d%c%02d%c%04d %02d%c%02d%c%02d", c.day, f.date_separator,
                  c.month, f.date_separator, c.year, c.hour, f.time_separator, c.minute,
                  f.time_separator, c.second);
    return stamp;
}

// The daily file's name: `name` (a name, never a path) or "Notificacoes_", then yymmdd.txt.
std::string log_file_name(const std::string& name) {
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos ||
        name == "." || name == "..")
        throw std::runtime_error("nome de log inválido: \"" +
                                 core::for_message(core::escape_for_log(name)) + "\"");
    return (name.empty() ? std::string("Notificacoes_") : name) + log_day() + ".txt";
}

std::string no_log_folder() {
    return "não há pasta para o log (defina XDG_STATE_HOME ou HOME, ou SHIPMAP_LOG_DIR)";
}

}  // namespace

void TGlobal_Library::Notify(const std::string& msg) noexcept {
    try {
        // Always stamped: the markers of SaveLog are for a caller's own lines, and data inside
        // a notification (a user named "FIM") must not change how its line is written.
        const std::string line = log_stamp() + " - " + core::escape_for_log(msg);
        send_to_syslog(line);
        const std::string folder = log_folder();
        if (folder.empty()) {
            warn_log_unwritable(no_log_folder());
            return;
        }
        append_to_log(folder, log_file_name(""), line + "\n");
    } catch (const std::exception& e) {
        warn_log_unwritable(e.what());
    } catch (...) {
        warn_log_unwritable("erro desconhecido");
    }
}

void TGlobal_Library::SaveLog(const std::string& msg, const std::string& Nome) {
    const std::string folder = log_folder();
    if (folder.empty()) throw std::runtime_error(no_log_folder());
    const std::string file = log_file_name(Nome);
    // One line whatever the message holds: a line break or a control character is escaped.
    const std::string line = core::escape_for_log(msg);
    std::string text;
    if (msg.find("INICIO") != std::string::npos)
        text = line + "\n";
    else if (msg.find("FIM") != std::string::npos)
        text = line + "\n\n";
    else
        text = log_stamp() + " - " + line + "\n";
    append_to_log(folder, file, text);
}

}  // namespace shipmap::session
