#include "host/library_state.h"

#include <sys/mman.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/text.h"
#include "db/error.h"
#include "db/odbc/odbc_driver.h"
#include "host/globals.h"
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

// The library's session while it is loaded. The search dialogs belong to the application object
// (which may release them first when a host unloads the library without LibExit).
std::unique_ptr<session::Context> g_context;
std::unique_ptr<search::Workspace> g_workspace;

session::Context& loaded_context() {
    if (!g_context)
        throw std::runtime_error(
            "A biblioteca não está inicializada: a carga falhou ou LibExit já foi chamado.");
    return *g_context;
}

session::TGlobal_Library& global_library() { return loaded_context().library(); }

// Forgets the session without releasing it (the process is ending, or it was released already).
void forget_session() {
    (void)g_workspace.release();
    (void)g_context.release();
}

}  // namespace

search::Workspace* workspace() { return g_workspace.get(); }
session::Context* context() { return g_context.get(); }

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
    g_context = std::make_unique<session::Context>();
    ui::set_error_log([](const QString& text) {
        if (g_context) g_context->library().Notify("Erro: " + text.toStdString());
    });
    // The search dialogs are windows: they need the Qt application, and the session's main
    // connection, which their queries use.
    ui::Application::ensure_gui();
    auto* search =
        new search::TF_PesquisaGlobal7(g_context->connection(), ui::Application::owner());
    auto* multiple_search =
        new search::TF_PesquisaGlobal7Report(g_context->connection(), ui::Application::owner());
    g_workspace.reset(new search::Workspace{*g_context, *search, *multiple_search, {}});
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
    watch_for_process_exit();
    initialise_modules();
    InicializaBiblioteca();
}

void library_unload() {
    finalise_modules();
    if (process_exiting()) {
        // Qt's share of the process is gone: nothing may be released now.
        forget_session();
        return;
    }
    // The screens the application object still owns go first (they use the session), the
    // dialogs with them.
    ui::Application::destroy();
    ui::set_error_log(nullptr);
    g_workspace.reset();
    g_context.reset();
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
        lib.Notify("Conexão recusada: " + who + ": " + e.what());
        throw;
    }
    lib.Notify("Conexão: " + who + ", banco de dados " + lib.DBXConnection.product() +
               ", empresa " + (s.default_company.empty() ? "0" : s.default_company));
}

void SetEmpresa(double codigo_empresa) { global_library().SetEmpresa(codigo_empresa); }

void LibExit() {
    if (g_workspace) {
        delete &g_workspace->search;
        delete &g_workspace->multiple_search;
    }
    ui::set_error_log(nullptr);
    toolkit_deferred_finalisation();
    // Only unloading may follow. A host that ends without unloading the library explicitly has it
    // unloaded at process exit, after Qt's platform plugin is gone, where deleting a Qt
    // application crashes: so the application object goes now, with any screen it still owns;
    // then the session those screens worked in.
    ui::Application::destroy();
    g_workspace.reset();
    g_context.reset();
}

void Ex_F_RMapeamentoExpedicaoRazodi(bool modal) {
    loaded_context();
    // The report's fonts first: a screen whose print would come out in another family is no use.
    try {
        reportengine::require_report_fonts();
    } catch (const std::exception& e) {
        if (!ui::Application::display_missing()) ui::ShowError(QString::fromUtf8(e.what()));
        throw;
    }
    if (ui::Application::display_missing())
        throw std::runtime_error(
            "Nenhum display gráfico disponível (DISPLAY ou QT_QPA_PLATFORM): a tela do relatório "
            "não pode ser aberta.");
    reports::shipping_quarters::Ex_F_RMapeamentoExpedicaoRazodi(*g_workspace, modal);
}

}  // namespace shipmap::host
