/* Drives the library from a plain C host through dlopen, as a host program does:
 * load, DBSyncXE (refused, then accepted), SetEmpresa, LibExit, unload.
 * Usage: c_host_test LIBRARY PLANT_FILE USER_PASSWORD [--exit-loaded | --no-libexit]. With
 * --exit-loaded the host ends without unloading the library, which the process exit then unloads.
 * With --no-libexit it opens a modeless screen and ends without LibExit and without unloading, as
 * a host that dies early does: the process must still end cleanly. With --modal-without-display
 * it opens the screen modally where no window can be shown: the call must fail, not wait.
 * Prints "N passed, N failed". */
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "shipmap.h"

static int passed = 0, failed = 0;

static void check(int ok, const char* what, const char* detail) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "FAILED: %s (%s)\n", what, detail ? detail : "");
    }
}

/* Entry points called from a thread that is not the one that loaded the library: each is
 * refused on that thread, touching nothing (two threads at once used to corrupt the heap). */
struct OtherThread {
    void (*set_empresa)(double);
    void (*dbsync)(int32_t, int32_t, const char*);
    int (*code)(void);
    const char* (*text)(void);
    int codes[2];
    char message[512];
};

static void* call_from_other_thread(void* arg) {
    struct OtherThread* t = (struct OtherThread*)arg;
    t->set_empresa(5.0);
    t->codes[0] = t->code();
    snprintf(t->message, sizeof t->message, "%s", t->text());
    t->dbsync(0, 0, "SERVER NAME=/nowhere\nUSER NAME=X\nPASSWORD=y");
    t->codes[1] = t->code();
    return NULL;
}

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const int exit_loaded = argc == 5 && strcmp(argv[4], "--exit-loaded") == 0;
    const int no_libexit = argc == 5 && strcmp(argv[4], "--no-libexit") == 0;
    const int no_display = argc == 5 && strcmp(argv[4], "--modal-without-display") == 0;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    check(lib != NULL, "the library loads", dlerror());
    if (!lib) return 1;
    void (*dbsync)(int32_t, int32_t, const char*) =
        (void (*)(int32_t, int32_t, const char*))dlsym(lib, "DBSyncXE");
    void (*set_empresa)(double) = (void (*)(double))dlsym(lib, "SetEmpresa");
    void (*lib_exit)(void) = (void (*)(void))dlsym(lib, "LibExit");
    int (*code)(void) = (int (*)(void))dlsym(lib, "shipmap_last_error_code");
    const char* (*text)(void) = (const char* (*)(void))dlsym(lib, "shipmap_last_error");
    check(dbsync && set_empresa && lib_exit && code && text, "the entry points are exported", NULL);
    check(dlsym(lib, "InicializaBiblioteca") == NULL &&
              dlsym(lib, "_ZN7shipmap4host20InicializaBibliotecaEv") == NULL,
          "nothing else is exported", NULL);
    if (!(dbsync && set_empresa && lib_exit && code && text)) return 1;
    check(code() == 0, "the load succeeded", text());

    char settings[2048];
    snprintf(settings, sizeof settings, "server name=%s\r\nuser name=DEMO\r\npassword=%s\r\n",
             argv[2], "wrong-c-host-pw");
    dbsync(7, 9, settings);
    check(code() == 1017, "a wrong password fails the call", text());
    check(strstr(text(), "wrong-c-host-pw") == NULL, "the error does not show the password",
          text());

    snprintf(settings, sizeof settings,
             "SERVER NAME=%s\nUSER NAME=DEMO\nPASSWORD=%s\nDEFAULT COMPANY=1", argv[2], argv[3]);
    dbsync(0, 0, settings);
    check(code() == 0 && text()[0] == '\0', "the right password connects", text());
    set_empresa(2.0);
    check(code() == 0, "SetEmpresa succeeds", text());

    struct OtherThread other = {set_empresa, dbsync, code, text, {0, 0}, ""};
    pthread_t thread;
    for (int i = 0; i < 4; ++i) {
        pthread_create(&thread, NULL, call_from_other_thread, &other);
        pthread_join(thread, NULL);
        check(other.codes[0] != 0 && other.codes[1] != 0,
              "an entry point called from another thread is refused", other.message);
        check(strstr(other.message, "thread") != NULL, "the refusal says why", other.message);
    }
    check(code() == 0, "the loading thread's last error is untouched", text());
    set_empresa(2.0);
    check(code() == 0, "the library still works on its own thread", text());
    if (no_display) {
        void (*launch)(int32_t, uint8_t) =
            (void (*)(int32_t, uint8_t))dlsym(lib, "Ex_F_RMapeamentoExpedicaoRazodi");
        if (launch) launch(0, 1);
        check(code() != 0, "a modal screen without a display fails", text());
        check(strstr(text(), "display") != NULL, "the failure says there is no display", text());
    }
    if (no_libexit) {
        void (*launch)(int32_t, uint8_t) =
            (void (*)(int32_t, uint8_t))dlsym(lib, "Ex_F_RMapeamentoExpedicaoRazodi");
        check(launch != NULL, "the launch is exported", NULL);
        if (launch) launch(0, 0);
        check(code() == 0, "a modeless screen opens", text());
        printf("%d passed, %d failed\n", passed, failed);
        return failed == 0 ? 0 : 1;
    }
    lib_exit();
    check(code() == 0, "LibExit succeeds", text());
    set_empresa(1.0);
    check(code() != 0, "SetEmpresa after LibExit fails without crashing", text());
    if (!exit_loaded) check(dlclose(lib) == 0, "the library unloads", dlerror());
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
