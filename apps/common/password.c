#include "password.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

static void clear_and_free(char* text, size_t size) {
    if (!text) return;
    /* Through a volatile pointer, so that the clearing is not left out as a dead store. */
    volatile char* p = text;
    for (size_t i = 0; i < size; ++i) p[i] = 0;
    free(text);
}

int shipmap_read_password_file(const char* path, char** out, char* error, size_t error_size) {
    *out = NULL;
    /* Not blocking: a named pipe or a device given by mistake must not hold the run. */
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        snprintf(error, error_size, "não foi possível ler o arquivo de senha %s: %s", path,
                 strerror(errno));
        return SHIPMAP_PASSWORD_REFUSED;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        snprintf(error, error_size, "não foi possível ler o arquivo de senha %s: %s", path,
                 strerror(errno));
        close(fd);
        return SHIPMAP_PASSWORD_REFUSED;
    }
    if (!S_ISREG(st.st_mode)) {
        snprintf(error, error_size, "o arquivo de senha %s não é um arquivo comum", path);
        close(fd);
        return SHIPMAP_PASSWORD_REFUSED;
    }
    if (st.st_mode & S_IROTH) {
        snprintf(error, error_size,
                 "o arquivo de senha %s pode ser lido por qualquer usuário (permissões %03o); "
                 "retire a leitura dos outros (chmod o-r)",
                 path, (unsigned)(st.st_mode & 0777));
        close(fd);
        return SHIPMAP_PASSWORD_REFUSED;
    }
    /* One byte more than the limit tells a file that is too large, whatever its size said. */
    char* text = malloc(SHIPMAP_PASSWORD_FILE_MAX + 1);
    if (!text) {
        snprintf(error, error_size, "não foi possível ler o arquivo de senha %s: %s", path,
                 strerror(ENOMEM));
        close(fd);
        return SHIPMAP_PASSWORD_REFUSED;
    }
    size_t size = 0;
    while (size < SHIPMAP_PASSWORD_FILE_MAX + 1) {
        const ssize_t n = read(fd, text + size, SHIPMAP_PASSWORD_FILE_MAX + 1 - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            snprintf(error, error_size, "não foi possível ler o arquivo de senha %s: %s", path,
                     strerror(errno));
            clear_and_free(text, SHIPMAP_PASSWORD_FILE_MAX + 1);
            close(fd);
            return SHIPMAP_PASSWORD_REFUSED;
        }
        if (n == 0) break;
        size += (size_t)n;
    }
    close(fd);
    if (size > SHIPMAP_PASSWORD_FILE_MAX) {
        snprintf(error, error_size, "o arquivo de senha %s tem mais de %d bytes", path,
                 SHIPMAP_PASSWORD_FILE_MAX);
        clear_and_free(text, SHIPMAP_PASSWORD_FILE_MAX + 1);
        return SHIPMAP_PASSWORD_REFUSED;
    }
    /* The first line, without its line end. */
    size_t end = 0;
    while (end < size && text[end] != '\n') ++end;
    if (end > 0 && text[end - 1] == '\r') --end;
    if (memchr(text, '\0', end)) {
        snprintf(error, error_size, "a primeira linha do arquivo de senha %s contém um byte nulo",
                 path);
        clear_and_free(text, SHIPMAP_PASSWORD_FILE_MAX + 1);
        return SHIPMAP_PASSWORD_REFUSED;
    }
    if (end == 0) {
        snprintf(error, error_size, "a primeira linha do arquivo de senha %s está vazia", path);
        clear_and_free(text, SHIPMAP_PASSWORD_FILE_MAX + 1);
        return SHIPMAP_PASSWORD_REFUSED;
    }
    char* password = malloc(end + 1);
    if (password) {
        memcpy(password, text, end);
        password[end] = '\0';
    }
    clear_and_free(text, SHIPMAP_PASSWORD_FILE_MAX + 1);
    if (!password) {
        snprintf(error, error_size, "não foi possível ler o arquivo de senha %s: %s", path,
                 strerror(ENOMEM));
        return SHIPMAP_PASSWORD_REFUSED;
    }
    *out = password;
    return SHIPMAP_PASSWORD_FOUND;
}

int shipmap_password_from_settings(const char* option_file, char** out, char* error,
                                   size_t error_size) {
    *out = NULL;
    if (option_file) return shipmap_read_password_file(option_file, out, error, error_size);
    const char* named = getenv("SHIPMAP_PASSWORD_FILE");
    if (named && *named) return shipmap_read_password_file(named, out, error, error_size);
    const char* credentials = getenv("CREDENTIALS_DIRECTORY");
    if (credentials && *credentials) {
        const size_t size = strlen(credentials) + sizeof "/shipmap-password";
        char* path = malloc(size);
        if (!path) {
            snprintf(error, error_size, "não foi possível ler a credencial shipmap-password: %s",
                     strerror(ENOMEM));
            return SHIPMAP_PASSWORD_REFUSED;
        }
        snprintf(path, size, "%s/shipmap-password", credentials);
        struct stat st;
        /* A unit that loads other credentials only: the next source then. */
        if (stat(path, &st) == 0 || errno != ENOENT) {
            const int result = shipmap_read_password_file(path, out, error, error_size);
            free(path);
            return result;
        }
        free(path);
    }
    const char* value = getenv("SHIPMAP_PASSWORD");
    if (value && *value) {
        *out = strdup(value);
        if (!*out) {
            snprintf(error, error_size, "não foi possível ler SHIPMAP_PASSWORD: %s",
                     strerror(ENOMEM));
            return SHIPMAP_PASSWORD_REFUSED;
        }
        return SHIPMAP_PASSWORD_FOUND;
    }
    return SHIPMAP_PASSWORD_NONE;
}

/* The terminal a prompt changed, kept for shipmap_restore_terminal(): `waiting` is 1 from just
 * before the echo goes off until the mode is put back, by whichever side takes it first. */
static struct termios g_saved_mode;
static int g_saved_fd = -1;
static atomic_int g_waiting = 0;

void shipmap_restore_terminal(void) {
    if (atomic_exchange(&g_waiting, 0) != 1) return;
    tcsetattr(g_saved_fd, TCSANOW, &g_saved_mode);
    const ssize_t ignored = write(g_saved_fd, "\n", 1);
    (void)ignored;
}

static void write_text(int fd, const char* text) {
    size_t left = strlen(text);
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= (size_t)n;
    }
}

int shipmap_ask_password(int wake_fd, char** out) {
    *out = NULL;
    const int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return SHIPMAP_PASSWORD_NONE;
    /* The echo goes off before the prompt shows: nothing typed after it appears is echoed. */
    struct termios old;
    const int is_tty = tcgetattr(fd, &old) == 0;
    if (is_tty) {
        g_saved_mode = old;
        g_saved_fd = fd;
        atomic_store(&g_waiting, 1);
        struct termios quiet = old;
        quiet.c_lflag &= (tcflag_t)~ECHO;
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    write_text(fd, "senha: ");
    char* line = NULL;
    size_t size = 0, capacity = 0;
    int result = SHIPMAP_PASSWORD_STOPPED;
    for (;;) {
        struct pollfd watched[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
        const int ready = poll(watched, wake_fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (wake_fd >= 0 && (watched[1].revents & (POLLIN | POLLHUP))) break;
        if (!(watched[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (size + 256 > capacity) {
            const size_t grown = capacity ? capacity * 2 : 256;
            char* bigger = malloc(grown);
            if (!bigger) break;
            if (line) memcpy(bigger, line, size);
            clear_and_free(line, capacity);
            line = bigger;
            capacity = grown;
        }
        const ssize_t n = read(fd, line + size, capacity - size - 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break; /* an error, or the end of input (Ctrl+D) */
        size += (size_t)n;
        char* end = memchr(line, '\n', size);
        if (end) {
            size = (size_t)(end - line);
            if (size > 0 && line[size - 1] == '\r') --size;
            result = SHIPMAP_PASSWORD_FOUND;
            break;
        }
    }
    if (atomic_exchange(&g_waiting, 0) == 1) {
        tcsetattr(fd, TCSAFLUSH, &old);
        write_text(fd, "\n");
    } else if (!is_tty) {
        write_text(fd, "\n");
    }
    close(fd);
    if (result != SHIPMAP_PASSWORD_FOUND) {
        clear_and_free(line, capacity);
        return result;
    }
    line[size] = '\0';
    *out = line;
    return SHIPMAP_PASSWORD_FOUND;
}
