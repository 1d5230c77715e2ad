#pragma once
// SIGINT, SIGTERM and SIGHUP end a `shipmap` command cleanly.
//
// main() makes one Interruption before anything else, so before any thread exists: it blocks the
// three signals in every thread the process will have, and a thread of its own takes them from a
// signalfd. The first signal is kept. The command sees it at its next stopping point (go_on() and
// stop_if_interrupted() between rows, pages and pieces sent to a printer; the password prompt and
// the reading of standard input wait on wake_fd()) and unwinds as from an error, so that every
// destructor runs: temporary files and folders are removed, a print job being sent is
// cancelled, the terminal gets its echo back. main() then ends the process by the same signal
// (end_by()), which a shell reports as status 128+N. While the command waits on the database
// it sees the signal when the database answers; a second signal ends the process at once, after
// putting the terminal back.
//
// Test builds (SHIPMAP_TEST_HOOKS, defined when the tests are built; never in a package): when the
// environment variable SHIPMAP_TEST_PAUSE names a stopping point ("row", "page", "send",
// "sample"), the first go_on() at that point writes "shipmap: pausa em NAME" to standard error
// and waits there until a signal comes, so that a test signals a run at that very moment.

#include <signal.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace shipmap::cli {

class Interruption {
  public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The first of the three signals that came, or 0. One sent and not yet taken by the watching
    // thread counts already.
    static int signal();
    // Becomes readable once a signal came (for poll()); -1 when there is no Interruption.
    static int wake_fd();
    // Ends the process by `signal_number` as the signal's default action does.
    [[noreturn]] static void end_by(int signal_number);

  private:
    void watch();

    sigset_t previous_mask_{};
    int signal_fd_ = -1;
    int stop_[2] = {-1, -1};
    std::thread watcher_;
};

// Thrown where a command stops because a signal came.
class Interrupted : public std::runtime_error {
  public:
    explicit Interrupted(int signal_number);
};

// False once a signal came: the caller stops there. `point` names the place (see above).
bool go_on(const char* point);
// Throws Interrupted once a signal came.
void stop_if_interrupted(const char* point);

// What a command says of an error that ended it: that a signal stopped it, when one came (the
// error is then only how the stop went through the code), else the error's own text.
std::string error_text(const std::exception& e);

// The bytes of standard input to its end; throws Interrupted when a signal comes first, and
// std::runtime_error naming the cause when it cannot be read.
std::string read_standard_input();

}  // namespace shipmap::cli
