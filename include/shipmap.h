/* shipmap: the shipping map of beef quarters, as a library a host program loads.
 *
 * The host calls, on its user-interface thread and in this order:
 *   DBSyncXE      once, with the connection settings; opens the library's database connection
 *   SetEmpresa    whenever the current company changes
 *   Ex_F_RMapeamentoExpedicaoRazodi  each time the user asks for the shipping map
 *   LibExit       once, before unloading the library
 *
 * Errors. No entry point returns a value, and none lets an error escape as an exception. Every
 * entry point first clears the library's last error; a call that did not complete normally leaves
 * a non-zero shipmap_last_error_code() and a message in shipmap_last_error(). A host checks them
 * after each call. The message never contains a password.
 *
 * Calling convention. SHIPMAP_CALL marks every entry point. On x86-64 it is the platform's own
 * convention. A 32-bit x86 build for hosts that use the register convention (the first three
 * integer or pointer arguments in EAX, EDX and ECX, floating-point arguments on the stack, the
 * callee removing its stack arguments) defines SHIPMAP_REGISTER_CONVENTION, which makes
 * SHIPMAP_CALL GCC's regparm(3) together with stdcall (callee-popped stack arguments).
 */
#ifndef SHIPMAP_H
#define SHIPMAP_H

#include <stdint.h>

#if defined(__i386__) && defined(SHIPMAP_REGISTER_CONVENTION)
#define SHIPMAP_CALL __attribute__((regparm(3), stdcall))
#else
#define SHIPMAP_CALL
#endif

#if defined(SHIPMAP_BUILDING_LIBRARY)
#define SHIPMAP_EXPORT __attribute__((visibility("default")))
#else
#define SHIPMAP_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Applies the connection settings and opens the library's database connection, which enables
 * the application role, sets the language settings and selects the default company.
 * `ignored1` and `ignored2` are not read. `settings` is a NUL-terminated text in the locale's
 * 8-bit encoding: lines separated by CR LF, LF or CR, each "NAME=VALUE"; names are compared
 * without regard to case, the first line of a name wins, the value is everything after the
 * first '=' (not trimmed), a missing name reads as empty. Names used:
 *   SERVER NAME      the database: an existing file opens the embedded plant database
 *   USER NAME        the database user
 *   PASSWORD         that user's password
 *   DEFAULT COMPANY  the company to select after connecting (decimal; 0 when absent or invalid)
 */
SHIPMAP_EXPORT void SHIPMAP_CALL DBSyncXE(int32_t ignored1, int32_t ignored2, const char* settings);

/* Selects a company in the open database connection. */
SHIPMAP_EXPORT void SHIPMAP_CALL SetEmpresa(double codigo_empresa);

/* Opens the shipping map of quarters: a new report screen. `ignored` is not read. With `modal`
 * non-zero the workstation's clock is first compared with the database server's (more than 3
 * hours apart: a warning instead of the screen), the screen is shown modally and released when it
 * closes, and the call returns then. With `modal` zero the screen is shown and the call returns at
 * once; the screen lives, hidden when closed, until the library is unloaded, so the host's event
 * loop must keep running. */
SHIPMAP_EXPORT void SHIPMAP_CALL Ex_F_RMapeamentoExpedicaoRazodi(int32_t ignored, uint8_t modal);

/* Releases the library's global objects, its windows (report screens still open included) and
 * closes its connections. Nothing but unloading may follow; a host that ends without unloading
 * explicitly must still call it first. */
SHIPMAP_EXPORT void SHIPMAP_CALL LibExit(void);

/* 0 when the last entry point completed normally; otherwise the database's error code, or -1
 * for an error without a code. */
SHIPMAP_EXPORT int shipmap_last_error_code(void);

/* The message of the last entry point's failure, "" when it completed normally. The text is
 * one line of UTF-8 (a control character in it is written \xHH, a backslash doubled, so that
 * nothing a database returns can forge a line of a host's log) and stays valid until the next
 * entry point is called. Entry points serve only the thread that loaded the library: on any
 * other thread every call is refused, touching nothing, and these two report that refusal. */
SHIPMAP_EXPORT const char* shipmap_last_error(void);

#ifdef __cplusplus
}
#endif

#endif /* SHIPMAP_H */
