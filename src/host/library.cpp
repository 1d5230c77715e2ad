// The library's entry points, its load and its release.
//
// Load (the library's constructor): the module initialisations, then InicializaBiblioteca.
// Unload (its destructor): the modules' finalisation in reverse order, then whatever the
// application object still owns. Entry points never let an exception out: each clears the last
// error first and records any failure there (see include/shipmap.h).

#include <exception>
#include <string>
#include <thread>

#include "core/system_error.h"
#include "core/text.h"
#include "db/error.h"
#include "globals.h"
#include "library_state.h"
#include "shipmap.h"

namespace shipmap::host {

namespace {

// Function-local, so they exist before the load runs (the load may run before this file's
// globals are constructed). They belong to the loading thread: another thread's calls are
// refused without touching them, and it reads the refusal (kWrongThread). No thread_local here:
// a library a host unloads must leave no thread-local storage behind.
std::string& g_last_error() {
    static std::string text;
    return text;
}
int g_last_error_code = 0;

constexpr const char* kWrongThread =
    "chamada recusada: a biblioteca só atende a thread que a carregou (a thread da interface do "
    "host)";

// The thread that loaded the library, the only one its entry points serve (its Qt application,
// windows and connections belong to it).
std::thread::id& g_library_thread() {
    static std::thread::id id;
    return id;
}

bool on_library_thread() { return std::this_thread::get_id() == g_library_thread(); }

void clear_error() {
    g_last_error().clear();
    g_last_error_code = 0;
}

// Runs one entry point's work; any error becomes the last error and, unless the entry point
// logs its own refusals (DBSyncXE), a line of the notifications log.
template <class Work>
void guarded(const char* entry, Work&& work) {
    if (!on_library_thread()) return;  // refused: kWrongThread is what that thread reads
    clear_error();
    try {
        work();
        return;
    } catch (const db::Error& e) {
        g_last_error() = core::escape_for_log(e.what());
        g_last_error_code = e.code() ? e.code() : -1;
    } catch (const std::exception& e) {
        g_last_error() = core::escape_for_log(core::exception_text(e));
        g_last_error_code = -1;
    } catch (...) {
        g_last_error() = "erro desconhecido";
        g_last_error_code = -1;
    }
    if (entry && Global_Library)
        Global_Library->Notify(std::string("Erro em ") + entry + ": " + g_last_error());
}

}  // namespace
}  // namespace shipmap::host

// --- the exported C entry points

extern "C" {

SHIPMAP_EXPORT void SHIPMAP_CALL DBSyncXE(int32_t, int32_t, const char* settings) {
    shipmap::host::guarded(nullptr, [&] { shipmap::host::DBSyncXE(settings); });
}

SHIPMAP_EXPORT void SHIPMAP_CALL SetEmpresa(double codigo_empresa) {
    shipmap::host::guarded("SetEmpresa", [&] { shipmap::host::SetEmpresa(codigo_empresa); });
}

SHIPMAP_EXPORT void SHIPMAP_CALL Ex_F_RMapeamentoExpedicaoRazodi(int32_t, uint8_t modal) {
    shipmap::host::guarded("Ex_F_RMapeamentoExpedicaoRazodi",
                           [&] { shipmap::host::Ex_F_RMapeamentoExpedicaoRazodi(modal != 0); });
}

SHIPMAP_EXPORT void SHIPMAP_CALL LibExit(void) {
    shipmap::host::guarded("LibExit", [] { shipmap::host::LibExit(); });
}

SHIPMAP_EXPORT int shipmap_last_error_code(void) {
    return shipmap::host::on_library_thread() ? shipmap::host::g_last_error_code : -1;
}

SHIPMAP_EXPORT const char* shipmap_last_error(void) {
    return shipmap::host::on_library_thread() ? shipmap::host::g_last_error().c_str()
                                              : shipmap::host::kWrongThread;
}

}  // extern "C"

__attribute__((constructor)) static void shipmap_library_load() {
    shipmap::host::g_library_thread() = std::this_thread::get_id();
    shipmap::host::guarded("carga da biblioteca", [] { shipmap::host::library_load(); });
}

__attribute__((destructor)) static void shipmap_library_unload() {
    shipmap::host::library_unload();
}
