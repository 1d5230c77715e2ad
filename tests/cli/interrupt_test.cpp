// SIGINT, SIGTERM and SIGHUP sent to `shipmap` at chosen moments of its commands: the command
// ends by that signal and leaves nothing behind (no output file, no temporary file or folder, no
// print job waiting for its document), and the terminal of a password prompt (shipmap-host's too)
// gets its echo back.
//
// A moment is reached without relying on the machine's speed: the test build of `shipmap` pauses
// at the stopping point named by SHIPMAP_TEST_PAUSE, says so on standard error and waits there
// for a signal (apps/shipmap/interruption.h); the password prompt is reached on a
// pseudo-terminal, once "senha: " shows. Only then is the signal sent.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/private_cups.h"

#if !defined(SHIPMAP_EXE) || !defined(SHIPMAP_HOST_EXE) || !defined(SHIPMAP_LIBRARY)
#error "SHIPMAP_EXE, SHIPMAP_HOST_EXE and SHIPMAP_LIBRARY must name the programs and the library"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kUserPassword = "interrupt-pw-3";
constexpr const char* kRolePassword = "INTERRUPTROLE3";

// A `shipmap` process (or another program, when the first argument is a path): its standard
// error (or, on a pseudo-terminal, everything it writes to the terminal) is read by the test.
class Shipmap {
  public:
    struct Options {
        std::map<std::string, std::string> env;  // added to (or replacing in) this environment
        bool terminal = false;                   // on a pseudo-terminal of its own
    };

    Shipmap(const std::vector<std::string>& args, const Options& options)
        : terminal_(options.terminal) {
        // Everything the child needs is made before fork(): after it, only exec.
        std::vector<std::string> argv_text;
        if (args.empty() || args[0].find('/') == std::string::npos)
            argv_text.push_back(SHIPMAP_EXE);
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::map<std::string, std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& [name, value] : options.env) env[name] = value;
        std::vector<std::string> env_text;
        for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
        std::vector<char*> argv, envp;
        for (std::string& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        if (terminal_) {
            pid_ = ::forkpty(&read_fd_, nullptr, nullptr, nullptr);
            if (pid_ == 0) {
                ::execve(argv[0], argv.data(), envp.data());
                ::_exit(127);
            }
        } else {
            int err[2];
            if (::pipe2(err, O_CLOEXEC) != 0) return;
            const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
            pid_ = ::fork();
            if (pid_ == 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(err[1], STDERR_FILENO);
                ::execve(argv[0], argv.data(), envp.data());
                ::_exit(127);
            }
            ::close(null);
            ::close(err[1]);
            read_fd_ = err[0];
        }
    }
    ~Shipmap() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (read_fd_ >= 0) ::close(read_fd_);
    }
    Shipmap(const Shipmap&) = delete;
    Shipmap& operator=(const Shipmap&) = delete;

    // Reads what the process writes until `text` shows; false when it ended first.
    bool wait_for(const std::string& text) {
        while (seen_.find(text) == std::string::npos) {
            char buffer[4096];
            const ssize_t n = ::read(read_fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;  // the end (EIO on a terminal whose last user left)
            seen_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }
    void send(int signal_number) const { ::kill(pid_, signal_number); }
    // Writes `bytes` to the process's terminal (as typed on it).
    void type(const std::string& bytes) const {
        ASSERT_EQ(::write(read_fd_, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The terminal's mode as the process left it (the pseudo-terminal's master reads the mode of
    // its other end).
    termios terminal_mode() const {
        termios mode{};
        EXPECT_EQ(::tcgetattr(read_fd_, &mode), 0);
        return mode;
    }
    // Waits for the end and returns the wait status; what was still to read is kept.
    int wait() {
        if (!waited_) {
            ::waitpid(pid_, &status_, 0);
            waited_ = true;
            wait_for("\x01never\x01");  // reads the rest, to the end
        }
        return status_;
    }
    const std::string& seen() const { return seen_; }

  private:
    bool terminal_ = false;
    pid_t pid_ = -1;
    int read_fd_ = -1;
    bool waited_ = false;
    int status_ = 0;
    std::string seen_;
};

const char* name_of(int signal_number) {
    return signal_number == SIGINT ? "SIGINT" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
}

// The names in `folder` (none: an empty list).
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& n : names) all += n + " ";
    return all;
}

class Interrupting : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        suite_dir = new QTemporaryDir;
        plant = QDir(suite_dir->path()).filePath("plant.db").toStdString();
        Shipmap made(
            {"sample-db", plant, "--days", "2", "--heads-per-day", "40"},
            {{{"SHIPMAP_PASSWORD", kUserPassword}, {"SHIPMAP_ROLE_PASSWORD", kRolePassword}}});
        const int status = made.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << made.seen();
    }
    static void TearDownTestSuite() {
        delete suite_dir;
        suite_dir = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        fs::create_directories(out_dir());
        fs::create_directories(tmp_dir());
    }

    // The files a run writes go to out/; its temporary folder ($TMPDIR) is tmp/.
    fs::path out_dir() const { return fs::path(work.path().toStdString()) / "out"; }
    fs::path tmp_dir() const { return fs::path(work.path().toStdString()) / "tmp"; }

    Shipmap::Options options(const std::string& pause, bool terminal = false) const {
        Shipmap::Options o;
        o.terminal = terminal;
        // No password file nor credential from the environment the tests run in.
        o.env = {{"SHIPMAP_ROLE_PASSWORD", kRolePassword},
                 {"SHIPMAP_PASSWORD", kUserPassword},
                 {"SHIPMAP_PASSWORD_FILE", ""},
                 {"CREDENTIALS_DIRECTORY", ""},
                 {"TMPDIR", tmp_dir().string()}};
        if (!pause.empty()) o.env["SHIPMAP_TEST_PAUSE"] = pause;
        return o;
    }
    static std::vector<std::string> report(std::vector<std::string> more) {
        std::vector<std::string> args = {"report",     "--db",   plant,       "--user",
                                         "DEMO",       "--line", "1",         "--from",
                                         "30/11/2026", "--to",   "01/12/2026"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    // Pauses `run` at `point`, sends `signal_number`, and checks the end: by that signal, saying
    // so, with nothing left in out/ nor in $TMPDIR.
    void interrupt(Shipmap& run, const std::string& point, int signal_number) {
        ASSERT_TRUE(run.wait_for("shipmap: pausa em " + point)) << "ended first: " << run.seen();
        run.send(signal_number);
        const int status = run.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << run.seen();
        EXPECT_EQ(WTERMSIG(status), signal_number) << run.seen();
        EXPECT_NE(run.seen().find(std::string("interrompido pelo sinal ") + name_of(signal_number)),
                  std::string::npos)
            << run.seen();
        EXPECT_EQ(joined(entries(out_dir())), "") << "left beside the output";
        EXPECT_EQ(joined(entries(tmp_dir())), "") << "left in $TMPDIR";
    }

    static QTemporaryDir* suite_dir;
    static std::string plant;
    QTemporaryDir work;
};
QTemporaryDir* Interrupting::suite_dir = nullptr;
std::string Interrupting::plant;

// Every format of --out, and standard output (whose document waits in $TMPDIR), each with a
// signal of the three, in the middle of the layout or of the rows.
TEST_F(Interrupting, AReportWritingAFileEndsByTheSignalAndLeavesNoFile) {
    struct Case {
        const char* format;
        const char* out;  // in out/, or "-"
        const char* point;
        int signal_number;
    } cases[] = {
        {"pdf", "map.pdf", "page", SIGINT}, {"text", "map.txt", "page", SIGTERM},
        {"csv", "map.csv", "row", SIGHUP},  {"xlsx", "map.xlsx", "row", SIGTERM},
        {"xlsx", "-", "row", SIGINT},       {"pdf", "-", "page", SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " to " + c.out + ", " + name_of(c.signal_number));
        const std::string out = std::string(c.out) == "-" ? "-" : (out_dir() / c.out).string();
        Shipmap run(report({"--format", c.format, "--out", out}), options(c.point));
        interrupt(run, c.point, c.signal_number);
    }
}

TEST_F(Interrupting, SampleDbEndsByTheSignalAndLeavesNoFile) {
    Shipmap run({"sample-db", (out_dir() / "new.db").string(), "--days", "5"}, options("sample"));
    interrupt(run, "sample", SIGTERM);
}

TEST_F(Interrupting, SqlEndsByTheSignalBetweenRows) {
    const fs::path statement = fs::path(work.path().toStdString()) / "rows.sql";
    {
        std::FILE* f = std::fopen(statement.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("SELECT codigo_familia FROM telva_pcp.familia", f);
        std::fclose(f);
    }
    Shipmap run({"sql", "--db", plant, "--user", "DEMO", statement.string()}, options("row"));
    interrupt(run, "row", SIGINT);
}

// The password prompt on a terminal: Ctrl+C typed, and SIGTERM and SIGHUP sent, while it waits.
TEST_F(Interrupting, ThePasswordPromptGivesTheTerminalItsEchoBack) {
    const fs::path statement = fs::path(work.path().toStdString()) / "one.sql";
    {
        std::FILE* f = std::fopen(statement.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("SELECT 1 FROM DUAL", f);
        std::fclose(f);
    }
    struct Case {
        std::vector<std::string> args;
        int signal_number;
        bool typed;  // Ctrl+C on the terminal rather than a signal sent
    } cases[] = {
        {{"sql", "--db", plant, "--user", "DEMO", statement.string()}, SIGINT, true},
        {{"sql", "--db", plant, "--user", "DEMO", statement.string()}, SIGTERM, false},
        {report({"--out", (out_dir() / "map.pdf").string()}), SIGHUP, false},
        {report({"--out", (out_dir() / "map.pdf").string()}), SIGINT, true},
        {{SHIPMAP_HOST_EXE, "--library", SHIPMAP_LIBRARY, "--server", plant, "--user", "DEMO",
          "--no-screen"},
         SIGTERM,
         false},
        {{SHIPMAP_HOST_EXE, "--library", SHIPMAP_LIBRARY, "--server", plant, "--user", "DEMO",
          "--no-screen"},
         SIGINT,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + ", " + name_of(c.signal_number) + (c.typed ? " typed" : ""));
        Shipmap::Options o = options("", true);
        o.env["SHIPMAP_PASSWORD"] = "";  // empty: not a password, so the terminal is asked
        Shipmap run(c.args, o);
        ASSERT_TRUE(run.wait_for("senha: ")) << run.seen();
        EXPECT_FALSE(run.terminal_mode().c_lflag & ECHO) << "the prompt hides what is typed";
        if (c.typed)
            run.type("\x03");
        else
            run.send(c.signal_number);
        const int status = run.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ": " << run.seen();
        EXPECT_EQ(WTERMSIG(status), c.signal_number);
        EXPECT_TRUE(run.terminal_mode().c_lflag & ECHO) << "the echo is back";
        EXPECT_EQ(joined(entries(out_dir())), "");
    }
}

// Printing: a signal while the PDF is laid out sends nothing; one while the PDF is being sent
// cancels the job the print service holds so far. Neither leaves the spool folder.
TEST_F(Interrupting, APrintedReportEndsByTheSignalWithoutAJobLeftInTheQueue) {
    shipmap::testing::PrivateCups cups;
    if (!cups.unavailable().isEmpty()) GTEST_SKIP() << cups.unavailable().toStdString();
    cups.add_queue("expedicao", true);
    {
        SCOPED_TRACE("while laid out");
        Shipmap run(report({"--printer", "expedicao"}), options("page"));
        interrupt(run, "page", SIGTERM);
        EXPECT_EQ(cups.every_job("expedicao").trimmed().toStdString(), "") << "no job was made";
    }
    {
        SCOPED_TRACE("while sent");
        Shipmap run(report({"--printer", "expedicao"}), options("send"));
        interrupt(run, "send", SIGINT);
        EXPECT_NE(cups.every_job("expedicao").trimmed().toStdString(), "")
            << "the job had been made";
        EXPECT_EQ(cups.unfinished_jobs("expedicao").trimmed().toStdString(), "")
            << "the job still waits in the queue";
        EXPECT_EQ(cups.jobs("expedicao", 0).size(), 0u) << "a document reached the printer";
    }
    // The queue itself still takes a whole report afterwards.
    Shipmap whole(report({"--printer", "expedicao"}), options(""));
    const int status = whole.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << whole.seen();
    EXPECT_EQ(cups.jobs("expedicao", 1).size(), 1u);
}

}  // namespace

int main(int argc, char** argv) {
    // The print service's helper starts its daemon and tools as processes of a Qt application.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
