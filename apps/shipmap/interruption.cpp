#include "interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/system_error.h"
#include "password.h"

namespace shipmap::cli {

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_watching{false};
int g_wake[2] = {-1, -1};

constexpr int kSignals[] = {SIGHUP, SIGINT, SIGTERM};  // in the order they are delivered

sigset_t watched_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "?";
    }
}

#ifdef SHIPMAP_TEST_HOOKS
// Waits at the point SHIPMAP_TEST_PAUSE names, the first time it is reached, until a signal came.
void pause_for_a_test(const char* point) {
    static std::atomic<bool> paused{false};
    const char* wanted = std::getenv("SHIPMAP_TEST_PAUSE");
    if (!wanted || std::strcmp(wanted, point) != 0 || paused.exchange(true)) return;
    const std::string line = std::string("shipmap: pausa em ") + point + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) return;
    pollfd wake{Interruption::wake_fd(), POLLIN, 0};
    while (wake.fd >= 0 && Interruption::signal() == 0)
        if (::poll(&wake, 1, -1) < 0 && errno != EINTR) return;
}
#endif

}  // namespace

Interruption::Interruption() {
    const sigset_t set = watched_signals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_mask_);
    signal_fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (signal_fd_ < 0 || ::pipe2(g_wake, O_CLOEXEC) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
        // Without the means to watch them, the signals keep their default action.
        pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
        return;
    }
    g_watching = true;
    watcher_ = std::thread([this] { watch(); });
}

Interruption::~Interruption() {
    if (watcher_.joinable()) {
        const char stop = 1;
        while (::write(stop_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        watcher_.join();
    }
    g_watching = false;
    for (int fd : {signal_fd_, stop_[0], stop_[1], g_wake[0], g_wake[1]})
        if (fd >= 0) ::close(fd);
    g_wake[0] = g_wake[1] = -1;
    // A signal still pending ends the process now, by its default action.
    pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void Interruption::watch() {
    for (;;) {
        pollfd watched[2] = {{signal_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (watched[1].revents) return;
        signalfd_siginfo info{};
        if (::read(signal_fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
        const int received = static_cast<int>(info.ssi_signo);
        int none = 0;
        if (g_signal.compare_exchange_strong(none, received)) {
            const char byte = 1;
            if (::write(g_wake[1], &byte, 1) < 0) {
                // The pipe is never full (one byte is ever written); nothing to do.
            }
            continue;
        }
        // A second signal: the command is not waited for any longer.
        shipmap_restore_terminal();
        end_by(received);
    }
}

int Interruption::signal() {
    if (const int s = g_signal.load()) return s;
    if (!g_watching) return 0;
    sigset_t pending;
    sigemptyset(&pending);
    if (sigpending(&pending) != 0) return 0;
    for (int s : kSignals)
        if (sigismember(&pending, s)) return s;
    return 0;
}

int Interruption::wake_fd() { return g_watching ? g_wake[0] : -1; }

void Interruption::end_by(int signal_number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    ::raise(signal_number);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    // Only reached if the signal did not end the process.
    std::_Exit(128 + signal_number);
}

Interrupted::Interrupted(int signal_number)
    : std::runtime_error(std::string("interrompido pelo sinal ") + signal_name(signal_number)) {}

bool go_on(const char* point) {
#ifdef SHIPMAP_TEST_HOOKS
    pause_for_a_test(point);
#else
    (void)point;
#endif
    return Interruption::signal() == 0;
}

void stop_if_interrupted(const char* point) {
    if (!go_on(point)) throw Interrupted(Interruption::signal());
}

std::string error_text(const std::exception& e) {
    if (const int s = Interruption::signal()) return Interrupted(s).what();
    return core::exception_text(e);
}

std::string read_standard_input() {
    std::string text;
    char buffer[65536];
    for (;;) {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {Interruption::wake_fd(), POLLIN, 0}};
        const int ready = ::poll(watched, watched[1].fd >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0)
            throw std::runtime_error(std::string("não foi possível ler a entrada padrão: ") +
                                     std::strerror(errno));
        stop_if_interrupted("input");
        if (!watched[0].revents) continue;
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0)
            throw std::runtime_error(std::string("não foi possível ler a entrada padrão: ") +
                                     std::strerror(errno));
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace shipmap::cli
