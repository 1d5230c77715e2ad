// How long `shipmap sql` takes to refuse a login, by the kind of mistake, timed from outside as
// whole processes: an unknown user must cost what a wrong password for a real user costs, so that
// timing the command cannot tell which users exist. Whatever the command does around the logon
// (starting, reading its configuration, a second step on one path only) counts.
//
// A small sample plant is made with `shipmap sample-db` in a temporary folder; then the command
// is started many times, the two refusals alternating in pairs (so that a slow moment of the
// machine falls on both alike), and the medians are printed:
//   login_ms_unknown_user     `shipmap sql` for an account that does not exist
//   login_ms_wrong_password   `shipmap sql` for a real account with a wrong password
//   login_ms_right_password   `shipmap sql` for a real account with its password (one statement)
//   login_time_ratio_unknown_over_wrong   goal: 0.9 to 1.1

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef SHIPMAP_EXE
#error "SHIPMAP_EXE must name the shipmap command"
#endif

namespace {

struct Ran {
    int status = -1;  // the exit status; -1 when the process did not exit
    std::string err;
    double ms = 0;
};

// Runs `argv` (no shell) with `input` as its standard input and the variable assignments of `env`
// added to this process's environment; standard output is thrown away.
Ran run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::string& input) {
    int err[2];
    if (pipe(err) != 0) throw std::runtime_error("pipe");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        const int in = open(input.c_str(), O_RDONLY);
        const int null = open("/dev/null", O_WRONLY);
        if (in < 0 || null < 0) _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(err[1]);
    Ran ran;
    char buf[4096];
    for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) ran.err.append(buf, n);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ran.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status)) ran.status = WEXITSTATUS(status);
    return ran;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("shipmap-login-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    int status = 0;
    try {
        const std::string exe = SHIPMAP_EXE;
        const std::string plant = (dir / "plant.db").string();
        const std::string statement = (dir / "statement.sql").string();
        std::ofstream(statement) << "SELECT 1 FROM DUAL\n";
        // The sample's demo password and role password, whatever this environment says.
        const std::vector<std::string> sample_env = {"SHIPMAP_PASSWORD=the-right-password",
                                                     "SHIPMAP_ROLE_PASSWORD=BENCHROLE"};
        const Ran made = run({exe, "sample-db", plant}, sample_env, "/dev/null");
        if (made.status != 0) throw std::runtime_error("sample-db: " + made.err);

        const auto sql = [&](const char* user, const char* password) {
            return run(
                {exe, "sql", "--db", plant, "--user", user},
                {std::string("SHIPMAP_PASSWORD=") + password, "SHIPMAP_ROLE_PASSWORD=BENCHROLE"},
                statement);
        };
        const auto refused = [&](const Ran& r, const char* what) {
            if (r.status != 1 || r.err.find("ORA-01017") == std::string::npos)
                throw std::runtime_error(std::string(what) +
                                         " was not refused as a logon: " + r.err);
            return r.ms;
        };
        // A few runs first, so that the files and the program are in the cache for both kinds.
        for (int i = 0; i < 3; ++i) {
            sql("NOBODY", "some-password");
            sql("DEMO", "some-password");
        }
        const int pairs = 41;
        std::vector<double> unknown, wrong, right;
        for (int i = 0; i < pairs; ++i) {
            // Alternate which kind goes first, so that neither always follows the other.
            if (i % 2 == 0) {
                unknown.push_back(refused(sql("NOBODY", "some-password"), "an unknown user"));
                wrong.push_back(refused(sql("DEMO", "some-password"), "a wrong password"));
            } else {
                wrong.push_back(refused(sql("DEMO", "some-password"), "a wrong password"));
                unknown.push_back(refused(sql("NOBODY", "some-password"), "an unknown user"));
            }
        }
        for (int i = 0; i < 11; ++i) {
            const Ran ok = sql("DEMO", "the-right-password");
            if (ok.status != 0) throw std::runtime_error("the right password failed: " + ok.err);
            right.push_back(ok.ms);
        }
        const double u = median(unknown), w = median(wrong);
        std::printf("login_ms_unknown_user %.2f\n", u);
        std::printf("login_ms_wrong_password %.2f\n", w);
        std::printf("login_ms_right_password %.2f\n", median(right));
        std::printf(
            "login_time_ratio_unknown_over_wrong %.3f (goal 0.9 to 1.1; whole `shipmap "
            "sql` processes, %d pairs)\n",
            u / w, pairs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "login_bench: %s\n", e.what());
        status = 1;
    }
    fs::remove_all(dir);
    return status;
}
