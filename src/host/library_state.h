#pragma once
// Private to host: the library's load and release, and its entry points' work, callable from C++
// (the exported C functions in library.cpp wrap these and turn errors into the last error).

namespace shipmap::host {

// Module initialisation at load, in link order (the column-to-JSON mapping lists), and its
// reverse at unload.
void initialise_modules();
void finalise_modules();

// The library's start-up: the toolkit's deferred initialisation, the application object, the
// session context (Global_Library, the format settings every report prints with), the search
// dialogs F_PesquisaGlobal7 and F_PesquisaGlobal7Report (after making sure a Qt application
// exists) and the workspace the screens are given (host/globals.h).
void InicializaBiblioteca();
void library_load();
void library_unload();

// The entry points' work; they throw on failure.
void DBSyncXE(const char* settings_text);
void SetEmpresa(double codigo_empresa);
void LibExit();
void Ex_F_RMapeamentoExpedicaoRazodi(bool modal);

}  // namespace shipmap::host
