#include "library_state.h"

#include <sys/mman.h>

#include <QGuiApplication>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/system_error.h"
#include "core/text.h"
#include "db/error.h"
#include "db/odbc/odbc_driver.h"
#include "globals.h"
#include "host/settings_text.h"
#include "plantdb/plant_driver.h"
#include "reportengine/fonts.h"
#include "reports/shipping_quarters/launch.h"
#include "search/C_PesquisaGlobal7.h"
#include "search/C_PesquisaGlobal7Report.h"
#include "session/U_Global_Library.h"
#include "session/connection_setup.h"
#include "ui/application.h"
#include "ui/messages.h"

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void* dso_handle);

namespace shipmap::host {

namespace {

// The library's session while it is loaded: plain pointers, released only by LibExit and by an
// unload (never by the process's exit, when Qt's share is gone). The search dialogs belong to
// the application object, which releases them after the screens made later.
session::Context* g_context = nullptr;
search::Workspace* g_workspace = nullptr;
// Why the last load failed (empty when it did not): later entry points say so. Function-local,
// so it exists before the load runs.
std::string& load_error() {
    static std::string text;
    return text;
}

search::Workspace& loaded_workspace() {
    if (!g_workspace)
        throw std::runtime_error(
            load_error().empty()
                ? std::string("A biblioteca não está inicializada (LibExit já foi chamado).")
                : "A biblioteca não está inicializada, pois a carga falhou: " + load_error());
    return *g_workspace;
}

session::TGlobal_Library& global_library() { return loaded_workspace().session.library(); }

// Releases the session; the screens that used it must be gone.
void release_session() {
    delete g_workspace;
    g_workspace = nullptr;
    delete g_context;
    g_context = nullptr;
}

}  // namespace

search::Workspace* workspace() { return g_workspace; }
session::Context* context() { return g_context; }

namespace detail {
session::TGlobal_Library* global_library() { return g_context ? &g_context->library() : nullptr; }
search::TF_PesquisaGlobal7* search_dialog() { return g_workspace ? &g_workspace->search : nullptr; }
search::TF_PesquisaGlobal7Report* multiple_search_dialog() {
    return g_workspace ? &g_workspace->multiple_search : nullptr;
}
forms::TCF_Preview7* preview_window() {
    return g_workspace ? g_workspace->preview.data() : nullptr;
}
}  // namespace detail

void toolkit_deferred_initialisation() {
    // Our widgets need no set-up postponed out of the load; the hook keeps the load's order.
}

void toolkit_deferred_finalisation() {}

void InicializaBiblioteca() {
    toolkit_deferred_initialisation();
    ui::Application::create();
    plantdb::register_plant_driver();
    db::odbc::register_odbc_driver(session::kProductionDriverId);
    // The connections, and the format settings every report prints with.
    auto context = std::make_unique<session::Context>();
    // The search dialogs are windows: they need the Qt application, and the session's main
    // connection, which their queries use.
    ui::Application::ensure_gui();
    auto* search = new search::TF_PesquisaGlobal7(context->connection(), ui::Application::owner());
    auto* multiple_search =
        new search::TF_PesquisaGlobal7Report(context->connection(), ui::Application::owner());
    // The library is loaded once all of it is made.
    g_workspace = new search::Workspace{*context, *search, *multiple_search, {}};
    g_context = context.release();
    ui::set_error_log([](const QString& text) {
        if (g_context) g_context->library().Notify("Erro: " + text.toStdString());
    });
}

namespace {

// Whether the process is ending. A host that ends without LibExit has the library released at
// process exit, after Qt has released what its application object needs: deleting that object
// then crashes, and there is nothing left to free anyway. An exit handler registered for the
// process (not for this library, so an unload by the host does not run it) marks the exit: the
// C library's time() writes the clock into a flag that is never released, so the handler stays
// harmless even when the library was unloaded before the process ends.
std::time_t* g_process_exit = nullptr;

void watch_for_process_exit() {
    if (g_process_exit) return;
    // A page of its own, outside the heap: it outlives an unload of the library by design.
    void* page = ::mmap(nullptr, sizeof(std::time_t), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    g_process_exit = static_cast<std::time_t*>(page);
    // time() takes one pointer and returns a value the caller may ignore: as an exit handler it
    // is called with the flag (through the generic function type, as C callers do).
    __cxa_atexit(reinterpret_cast<void (*)(void*)>(reinterpret_cast<void (*)()>(&::time)),
                 g_process_exit, nullptr);
}

bool process_exiting() { return g_process_exit && *g_process_exit != 0; }

}  // namespace

void library_load() {
    load_error().clear();
    watch_for_process_exit();
    try {
        initialise_modules();
        InicializaBiblioteca();
    } catch (const std::exception& e) {
        load_error() = core::exception_text(e);
        throw;
    }
}

void library_unload() {
    finalise_modules();
    // Qt's share of the process is gone at its exit: nothing may be released then.
    if (process_exiting()) return;
    // The screens the application object still owns go first (they use the session), the
    // dialogs after them.
    ui::Application::destroy();
    ui::set_error_log(nullptr);
    release_session();
}

void DBSyncXE(const char* settings_text) {
    ui::Application::create();  // the library's application object, if a host unloaded it
    session::TGlobal_Library& lib = global_library();
    const HostSettings s =
        parse_settings_text(core::locale_to_utf8(settings_text ? settings_text : ""));
    lib.ForgetSelectedCompany();
    // The second connection copies the new settings when it next connects.
    lib.SQLconectionThreads.close();
    // Who connects where; never the password (error texts never hold it either).
    const std::string who = "servidor " + db::odbc::describe_server(s.server_name) + ", usuário " +
                            core::for_message(s.user_name);
    try {
        session::connect_main(lib.DBXConnection,
                              {s.server_name, s.user_name, s.password, s.default_company});
    } catch (const std::exception& e) {
        lib.Notify("Conexão recusada: " + who + ": " + core::exception_text(e));
        throw;
    }
    lib.Notify("Conexão: " + who + ", banco de dados " + lib.DBXConnection.product() +
               ", empresa " + (s.default_company.empty() ? "0" : s.default_company));
}

void SetEmpresa(double codigo_empresa) { global_library().SetEmpresa(codigo_empresa); }

void LibExit() {
    ui::set_error_log(nullptr);
    toolkit_deferred_finalisation();
    // Only unloading may follow. A host that ends without unloading the library explicitly has it
    // unloaded at process exit, after Qt's platform plugin is gone, where deleting a Qt
    // application crashes: so the application object goes now, with any screen it still owns
    // (newest first: the screens, then the search dialogs); then the session they worked in.
    ui::Application::destroy();
    release_session();
}

void Ex_F_RMapeamentoExpedicaoRazodi(bool modal) {
    search::Workspace& workspace = loaded_workspace();
    // The report's fonts first: a screen whose print would come out in another family is no use.
    try {
        reportengine::require_report_fonts();
    } catch (const std::exception& e) {
        if (!ui::Application::display_missing())
            ui::ShowError(QString::fromStdString(core::exception_text(e)));
        throw;
    }
    if (ui::Application::display_missing())
        throw std::runtime_error(
            "Nenhum display gráfico disponível (DISPLAY ou QT_QPA_PLATFORM; a plataforma \"" +
            QGuiApplication::platformName().toStdString() +
            "\" não mostra janelas): a tela do relatório não pode ser aberta.");
    reports::shipping_quarters::Ex_F_RMapeamentoExpedicaoRazodi(workspace, modal);
}

}  // namespace shipmap::host
