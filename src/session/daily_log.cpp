#include "daily_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/text.h"

namespace shipmap::session {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool absolute(const std::string& p) { return !p.empty() && p.front() == '/'; }

std::string with_slash(std::string p) {
    if (!p.ends_with('/')) p += '/';
    return p;
}

[[noreturn]] void fail(const std::string& what, const std::string& cause) {
    throw std::runtime_error("não foi possível gravar o log " + core::for_message(what) + ": " +
                             cause);
}

}  // namespace

LogPlace LogPlace::of_this_process() {
    return {static_cast<unsigned>(::geteuid()), env("SHIPMAP_LOG_DIR"), env("LOGS_DIRECTORY"),
            env("XDG_STATE_HOME"), env("HOME")};
}

std::string log_folder_for(const LogPlace& place) {
    if (absolute(place.shipmap_log_dir)) return with_slash(place.shipmap_log_dir);
    // systemd gives a colon-separated list when a unit names several folders.
    const std::string service = place.logs_directory.substr(0, place.logs_directory.find(':'));
    if (absolute(service)) return with_slash(service);
    if (place.euid == 0) return "/var/log/shipmap/";
    if (absolute(place.xdg_state_home)) return with_slash(place.xdg_state_home) + "shipmap/";
    if (absolute(place.home)) return with_slash(place.home) + ".local/state/shipmap/";
    return {};
}

void append_to_log(const std::string& folder, const std::string& file, const std::string& text) {
    namespace fs = std::filesystem;
    const std::string path = folder + file;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) fail(folder, ec.message());
        ::chmod(folder.c_str(), 0700);
    }
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) fail(folder, std::strerror(errno));
    if (!S_ISDIR(dir.st_mode)) fail(folder, "não é uma pasta");
    if (dir.st_uid != ::geteuid() || (dir.st_mode & S_IWOTH))
        fail(folder, "a pasta não pertence ao usuário ou outros usuários podem gravar nela");

    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0640);
    if (fd < 0) fail(path, errno == ELOOP ? "é um link simbólico" : std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) fail(path, std::strerror(errno));
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        fail(path, "não é um arquivo comum do usuário");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(path, std::strerror(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
    const int fd_to_close = closer.fd;
    closer.fd = -1;
    if (::close(fd_to_close) != 0) fail(path, std::strerror(errno));
}

void send_to_syslog(const std::string& line) noexcept {
    // No openlog: it would keep a pointer into this library, which a host may unload; the
    // program's own name tags the line, the prefix says whose it is.
    ::syslog(LOG_USER | LOG_INFO, "shipmap: %s", line.c_str());
}

void warn_log_unwritable(const std::string& cause) noexcept {
    static std::atomic<bool> told{false};
    if (told.exchange(true)) return;
    std::fprintf(stderr, "shipmap: %s; as mensagens seguem só para o log do sistema (syslog)\n",
                 cause.c_str());
}

}  // namespace shipmap::session
