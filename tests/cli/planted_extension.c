/* A file named like the plant extension, planted in a folder the program is started from: its
 * constructor leaves a marker (the file PLANTED_MARKER names) as soon as anything loads it. The
 * program must never load it. */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

__attribute__((constructor)) static void leave_marker(void) {
    const char* marker = getenv("PLANTED_MARKER");
    if (!marker) return;
    int fd = open(marker, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

int sqlite3_extension_init(void* db, char** error, const void* api) {
    (void)db;
    (void)error;
    (void)api;
    return 0;
}
