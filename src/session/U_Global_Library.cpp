#include "session/U_Global_Library.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/datetime.h"
#include "core/format_settings.h"
#include "core/text.h"
#include "db/query.h"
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
    FormCreate();
}

TGlobal_Library::~TGlobal_Library() {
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

std::string log_folder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path dir = ec ? std::filesystem::current_path() : exe.parent_path();
    return (dir / "LogPDV").string() + "/";
}

std::string fallback_log_folder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path base = state && *state ? std::filesystem::path(state)
                                       : home && *home
                                           ? std::filesystem::path(home) / ".local" / "state"
                                           : std::filesystem::temp_directory_path();
    return (base / "shipmap" / "LogPDV").string() + "/";
}

namespace {

// Whether `folder` exists, or could be made, and takes new files.
bool usable_folder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return !ec && std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

}  // namespace

void TGlobal_Library::Notify(const std::string& msg) noexcept {
    try {
        SaveLog(msg, "");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shipmap: %s\nshipmap: %s\n", e.what(), msg.c_str());
    }
}

void TGlobal_Library::SaveLog(const std::string& msg, const std::string& Nome) {
    std::string folder = log_folder();
    if (!usable_folder(folder)) {
        const std::string beside = folder;
        folder = fallback_log_folder();
        if (!usable_folder(folder))
            throw std::runtime_error("não foi possível gravar o log: nem " + beside + " nem " +
                                     folder + " podem ser criadas ou gravadas");
    }

    const core::DateTime now = core::now_local();
    const core::CivilDateTime c = core::to_civil(now);
    char day[16];
    std::snprintf(day, sizeof day, "%02d%02d%02d", c.year % 100, c.month, c.day);
    const std::string file =
        folder + (Nome.empty() ? std::string("Notificacoes_") : Nome) + day + ".txt";

    std::string text;
    if (msg.find("INICIO") != std::string::npos) {
        text = msg + "\r\n";
    } else if (msg.find("FIM") != std::string::npos) {
        text = msg + "\r\n\r\n";
    } else {
        const core::FormatSettings& fs_ = core::format_settings();
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "%02d%c%02d%c%04d %02d%c%02d%c%02d", c.day,
                      fs_.date_separator, c.month, fs_.date_separator, c.year, c.hour,
                      fs_.time_separator, c.minute, fs_.time_separator, c.second);
        text = std::string(stamp) + " - " + msg + "\r\n";
    }

    const bool exists = std::ifstream(file).good();
    std::ofstream out(file, std::ios::binary | (exists ? std::ios::app : std::ios::trunc));
    if (!out) throw std::runtime_error("cannot open the log file " + file);
    out << core::utf8_to_locale(text);
    out.close();
    if (!out) throw std::runtime_error("cannot write the log file " + file);
}

}  // namespace shipmap::session
