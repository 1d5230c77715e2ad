/* Where the command-line programs (shipmap and shipmap-host) get the database user's password,
 * in plain C so that both use the one implementation.
 *
 * A password is taken from the first of these that is set:
 *   1. the file given on the command line (--password-file FILE);
 *   2. the file named by the environment variable SHIPMAP_PASSWORD_FILE;
 *   3. the systemd credential "shipmap-password": the file $CREDENTIALS_DIRECTORY/shipmap-password,
 *      when CREDENTIALS_DIRECTORY is set and that file exists
 * (LoadCredential=shipmap-password:...);
 *   4. the environment variable SHIPMAP_PASSWORD;
 *   5. the terminal, asked without echo.
 * A password file must be a regular file that other users cannot read (no read permission for
 * "others"), of at most SHIPMAP_PASSWORD_FILE_MAX bytes; the password is its first line without
 * the line end (LF or CR LF). The password never appears in a message.
 */
#ifndef SHIPMAP_APPS_PASSWORD_H
#define SHIPMAP_APPS_PASSWORD_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SHIPMAP_PASSWORD_FILE_MAX 4096
/* Room enough for any message of this module (it names a file, whose path is cut to fit). */
#define SHIPMAP_PASSWORD_ERROR_SIZE 1024

enum shipmap_password_result {
    SHIPMAP_PASSWORD_FOUND = 0,   /* *out holds the password */
    SHIPMAP_PASSWORD_NONE = 1,    /* no source is set (password_from_settings); no terminal (ask) */
    SHIPMAP_PASSWORD_REFUSED = 2, /* a source is set and cannot be used: `error` says why */
    SHIPMAP_PASSWORD_STOPPED = 3, /* the prompt ended without a line: end of input, or woken */
};

/* Reads the password file `path` (see above). On SHIPMAP_PASSWORD_FOUND, *out is a new buffer the
 * caller clears and frees; on SHIPMAP_PASSWORD_REFUSED, `error` holds a message in Portuguese
 * naming the file and the cause. */
int shipmap_read_password_file(const char* path, char** out, char* error, size_t error_size);

/* Sources 1 to 4 in order; `option_file` is --password-file's value, or NULL. Returns
 * SHIPMAP_PASSWORD_FOUND, SHIPMAP_PASSWORD_NONE (ask the terminal) or SHIPMAP_PASSWORD_REFUSED. */
int shipmap_password_from_settings(const char* option_file, char** out, char* error,
                                   size_t error_size);

/* Asks for the password on the process's terminal (/dev/tty) with the prompt "senha: ", without
 * echo, and puts the terminal back as it was. Returns SHIPMAP_PASSWORD_FOUND with the line (no
 * line end) in *out, SHIPMAP_PASSWORD_NONE when the process has no terminal, or
 * SHIPMAP_PASSWORD_STOPPED at the end of input or when `wake_fd` (unless -1) becomes readable
 * before the line is complete. While it waits, shipmap_restore_terminal() puts the terminal back
 * from a signal handler or another thread. */
int shipmap_ask_password(int wake_fd, char** out);

/* Puts back the terminal mode a prompt of shipmap_ask_password() changed, and ends the prompt's
 * line; nothing when no prompt is waiting. Async-signal-safe, and callable from any thread. */
void shipmap_restore_terminal(void);

#ifdef __cplusplus
}
#endif

#endif
