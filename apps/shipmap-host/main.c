/* shipmap-host: a host program for the shipmap library, written as a plain C host would be.
 *
 *   shipmap-host --server NAME --user NAME [--company N] [--password-file FILE] [--modeless]
 *               [--no-screen] [--library PATH]
 *   shipmap-host --help | --version
 *
 * Loads the library with dlopen, hands it the connection settings (DBSyncXE), selects the company
 * (SetEmpresa) when --company is given, opens the shipping map (modally unless --modeless, and
 * not at all with --no-screen), releases the library (LibExit) and unloads it. The screen needs
 * a display. A modeless screen lives only as long as the host keeps running: this host has no
 * event loop of its own, so --modeless opens the screen and goes straight on to LibExit. The
 * password comes from --password-file, SHIPMAP_PASSWORD_FILE, the systemd credential
 * shipmap-password, SHIPMAP_PASSWORD or the terminal (apps/common/password.h); it never appears on
 * the command line or in a message. Options follow the conventions of `shipmap`: "--name value"
 * or "--name=value", --help on standard output. Exit status 0 on success (and for --help and
 * --version), 1 when a call fails (the library's error goes to standard error), 2 for a usage
 * error.
 */
#include <dlfcn.h>
#include <signal.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "password.h"
#include "shipmap.h"

#ifndef SHIPMAP_DEFAULT_LIBRARY
#define SHIPMAP_DEFAULT_LIBRARY "libshipmap.so.0"
#endif
#ifndef SHIPMAP_VERSION
#define SHIPMAP_VERSION "?"
#endif

typedef void(SHIPMAP_CALL* DBSyncXE_fn)(int32_t, int32_t, const char*);
typedef void(SHIPMAP_CALL* SetEmpresa_fn)(double);
typedef void(SHIPMAP_CALL* LibExit_fn)(void);
typedef void(SHIPMAP_CALL* Launch_fn)(int32_t, uint8_t);
typedef int (*last_error_code_fn)(void);
typedef const char* (*last_error_fn)(void);

static const char* const usage =
    "uso: shipmap-host --server NAME --user NAME [--company N] [--password-file FILE]\n"
    "                  [--modeless] [--no-screen] [--library PATH]\n"
    "     shipmap-host --help | --version\n"
    "  conecta a biblioteca ao banco de dados da fábrica, seleciona a empresa e abre o mapeamento\n"
    "  de expedição; a senha vem de --password-file, de SHIPMAP_PASSWORD_FILE, da credencial\n"
    "  shipmap-password do systemd, de SHIPMAP_PASSWORD ou é pedida no terminal\n"
    "as opções aceitam também a forma --opção=valor\n";

/* A value goes into one line of the settings text: a line break in it would start a setting of
 * its own (a user name "DEMO\r\nPASSWORD=..." would set the password). */
static int holds_line_break(const char* value) { return strpbrk(value, "\r\n") != NULL; }

/* Says what is wrong with the command line, naming the option, and gives the usage error's
 * status. */
__attribute__((format(printf, 1, 2))) static int usage_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fputs("shipmap-host: ", stderr);
    vfprintf(stderr, format, args);
    fputs("\n", stderr);
    va_end(args);
    return 2;
}

/* A signal while the terminal is asked for the password puts the terminal back (the echo on)
 * before the process ends by it. */
static void end_prompt(int signal_number) {
    shipmap_restore_terminal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

/* The password from its sources (password.h), in a new buffer the caller clears and frees; NULL
 * after saying on standard error why there is none. */
static char* read_password(const char* password_file) {
    char error[SHIPMAP_PASSWORD_ERROR_SIZE];
    char* password = NULL;
    int got = shipmap_password_from_settings(password_file, &password, error, sizeof error);
    if (got == SHIPMAP_PASSWORD_REFUSED) {
        fprintf(stderr, "shipmap-host: %s\n", error);
        return NULL;
    }
    if (got == SHIPMAP_PASSWORD_FOUND) return password;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction ending, before[3];
    memset(&ending, 0, sizeof ending);
    ending.sa_handler = end_prompt;
    sigemptyset(&ending.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &ending, &before[i]);
    got = shipmap_ask_password(-1, &password);
    for (int i = 0; i < 3; ++i) sigaction(signals[i], &before[i], NULL);
    if (got == SHIPMAP_PASSWORD_FOUND) return password;
    if (got == SHIPMAP_PASSWORD_NONE)
        fputs(
            "shipmap-host: sem senha: use --password-file, defina SHIPMAP_PASSWORD_FILE ou "
            "SHIPMAP_PASSWORD, ou execute em um terminal\n",
            stderr);
    else
        fputs("shipmap-host: nenhuma senha foi digitada\n", stderr);
    return NULL;
}

int main(int argc, char** argv) {
    const char* server = NULL;
    const char* user = NULL;
    const char* company = NULL;
    const char* password_file = NULL;
    const char* library = getenv("SHIPMAP_LIBRARY");
    int no_screen = 0;
    int modal = 1;
    /* --help and --version win over anything else on the line, as in `shipmap`. */
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(usage, stdout);
            return fflush(stdout) == 0 ? 0 : 1;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("shipmap-host %s\n", SHIPMAP_VERSION);
            return fflush(stdout) == 0 ? 0 : 1;
        }
    }
    for (int i = 1; i < argc; ++i) {
        /* "--name=value" is "--name" and "value" (at the first '='). */
        char name[32];
        const char* value = NULL;
        const char* equals = strncmp(argv[i], "--", 2) == 0 ? strchr(argv[i], '=') : NULL;
        if (equals && equals > argv[i] + 2 && (size_t)(equals - argv[i]) < sizeof name) {
            memcpy(name, argv[i], (size_t)(equals - argv[i]));
            name[equals - argv[i]] = '\0';
            value = equals + 1;
        } else if (equals) {
            return usage_error("opção desconhecida %s", argv[i]);
        } else {
            snprintf(name, sizeof name, "%s", argv[i]);
            if (strlen(argv[i]) >= sizeof name)
                return usage_error("opção desconhecida %s", argv[i]);
        }
        const char** target = strcmp(name, "--server") == 0          ? &server
                              : strcmp(name, "--user") == 0          ? &user
                              : strcmp(name, "--company") == 0       ? &company
                              : strcmp(name, "--library") == 0       ? &library
                              : strcmp(name, "--password-file") == 0 ? &password_file
                                                                     : NULL;
        if (target) {
            if (!value) {
                if (i + 1 >= argc) return usage_error("%s precisa de um valor", name);
                value = argv[++i];
            }
            *target = value;
        } else if (strcmp(name, "--modeless") == 0 || strcmp(name, "--no-screen") == 0) {
            if (value) return usage_error("%s não aceita valor", name);
            if (strcmp(name, "--modeless") == 0)
                modal = 0;
            else
                no_screen = 1;
        } else {
            return usage_error("opção desconhecida %s", argv[i]);
        }
    }
    if (!server || !*server || !user || !*user)
        return usage_error("--server e --user são obrigatórios");
    if (password_file && !*password_file)
        return usage_error("--password-file precisa do nome de um arquivo");
    if (!library || !*library) library = SHIPMAP_DEFAULT_LIBRARY;

    if (holds_line_break(server) || holds_line_break(user))
        return usage_error("--server e --user não podem conter quebras de linha");
    char company_value[8] = "";
    if (company) {
        /* A company code is a whole number of at most four digits. */
        const size_t digits = strspn(company, "0123456789");
        if (digits == 0 || company[digits] != '\0' || digits > 4)
            return usage_error("--company aceita um código de empresa de 0 a 9999, não \"%s\"",
                               company);
        strcpy(company_value, company);
    }
    char* password = read_password(password_file);
    if (!password) return 1;
    if (holds_line_break(password)) {
        fputs("shipmap-host: a senha não pode conter quebras de linha\n", stderr);
        memset(password, 0, strlen(password));
        free(password);
        return 2;
    }

    /* Asked before loading: a library loaded without a display may pick an offscreen platform. */
    const int has_display =
        getenv("DISPLAY") || getenv("WAYLAND_DISPLAY") || getenv("QT_QPA_PLATFORM");

    void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "shipmap-host: não foi possível carregar %s: %s\n", library, dlerror());
        memset(password, 0, strlen(password));
        free(password);
        return 1;
    }
    DBSyncXE_fn dbsync = (DBSyncXE_fn)dlsym(lib, "DBSyncXE");
    SetEmpresa_fn set_empresa = (SetEmpresa_fn)dlsym(lib, "SetEmpresa");
    LibExit_fn lib_exit = (LibExit_fn)dlsym(lib, "LibExit");
    Launch_fn launch = (Launch_fn)dlsym(lib, "Ex_F_RMapeamentoExpedicaoRazodi");
    last_error_code_fn error_code = (last_error_code_fn)dlsym(lib, "shipmap_last_error_code");
    last_error_fn error_text = (last_error_fn)dlsym(lib, "shipmap_last_error");
    if (!dbsync || !set_empresa || !lib_exit || !launch || !error_code || !error_text) {
        fprintf(stderr, "shipmap-host: falta um ponto de entrada em %s\n", library);
        dlclose(lib);
        return 1;
    }
    int status = 0;
    if (error_code() != 0) {
        fprintf(stderr, "shipmap-host: falha ao carregar a biblioteca: %s\n", error_text());
        status = 1;
    }

    /* The settings text: one NAME=VALUE per line, CR LF between lines. */
    size_t size = strlen(server) + strlen(user) + strlen(password) + strlen(company_value) + 96;
    char* settings = malloc(size);
    if (!settings) {
        memset(password, 0, strlen(password));
        free(password);
        dlclose(lib);
        return 1;
    }
    snprintf(settings, size, "SERVER NAME=%s\r\nUSER NAME=%s\r\nPASSWORD=%s\r\n%s%s", server, user,
             password, company ? "DEFAULT COMPANY=" : "", company_value);
    memset(password, 0, strlen(password));
    free(password);

    if (status == 0) {
        dbsync(0, 0, settings);
        if (error_code() != 0) {
            fprintf(stderr, "shipmap-host: DBSyncXE: %s\n", error_text());
            status = 1;
        }
    }
    memset(settings, 0, size);
    free(settings);

    if (status == 0 && company) {
        set_empresa(strtod(company_value, NULL));
        if (error_code() != 0) {
            fprintf(stderr, "shipmap-host: SetEmpresa: %s\n", error_text());
            status = 1;
        }
    }
    if (status == 0 && !no_screen) {
        if (!has_display) {
            fputs(
                "shipmap-host: a tela do relatório precisa de um display gráfico (ou use "
                "--no-screen)\n",
                stderr);
            status = 1;
        } else {
            launch(0, (uint8_t)modal);
            if (error_code() != 0) {
                fprintf(stderr, "shipmap-host: Ex_F_RMapeamentoExpedicaoRazodi: %s\n",
                        error_text());
                status = 1;
            }
        }
    }
    lib_exit();
    if (error_code() != 0) {
        fprintf(stderr, "shipmap-host: LibExit: %s\n", error_text());
        status = 1;
    }
    dlclose(lib);
    return status;
}
