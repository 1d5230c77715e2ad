#pragma once
// A PostgreSQL server of the test program's own, for GoogleTest programs: the script
// support/private_postgres.sh (SHIPMAP_TEST_PRIVATE_POSTGRES) started in a temporary folder, so
// the shell tests and these start it alike. It listens on 127.0.0.1 on a free port and on a Unix
// socket in that folder, takes its superuser with a password made up for it, and has the
// database "plant" with orafce. The process's PG* variables that would send libpq (and so the
// PostgreSQL ODBC driver) elsewhere are removed.
//
// Starting one takes a few seconds: make one per test program (in SetUpTestSuite, with the
// program run as one CTest test rather than one process per test). A server that does not start
// is a failure of the test, never a skip: the failure carries the cause and the tail of the
// server's log. The destructor stops the server and removes the folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#ifndef SHIPMAP_TEST_PRIVATE_POSTGRES
#error "SHIPMAP_TEST_PRIVATE_POSTGRES must name tests/support/private_postgres.sh"
#endif

namespace shipmap::testing {

class PrivatePostgres {
  public:
    PrivatePostgres() {
        for (const char* name :
             {"PGHOST", "PGHOSTADDR", "PGPORT", "PGUSER", "PGPASSWORD", "PGPASSFILE", "PGDATABASE",
              "PGSERVICE", "PGSERVICEFILE", "PGSYSCONFDIR", "PGOPTIONS", "PGSSLMODE",
              "PGREQUIRESSL", "PGCONNECT_TIMEOUT", "PGTARGETSESSIONATTRS"})
            unsetenv(name);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "shipmap-pg-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            fail("no temporary folder in " + std::filesystem::temp_directory_path().string());
            return;
        }
        dir_ = pattern;
        int status = 0;
        const std::string output = script({"start", dir_}, &status);
        if (status != 0) {
            fail("the private PostgreSQL server did not start:\n" + output);
            return;
        }
        std::ifstream env(dir_ + "/server.env");
        for (std::string line; std::getline(env, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "PG_PORT") port_ = std::atoi(value.c_str());
            if (key == "PG_USER") user_ = value;
            if (key == "PG_PASSWORD") password_ = value;
            if (key == "PG_DATABASE") database_ = value;
        }
        if (port_ <= 0 || user_.empty() || password_.empty() || database_.empty()) {
            stop();
            fail("the private PostgreSQL server left an incomplete " + dir_ + "/server.env");
            return;
        }
        running_ = true;
    }
    ~PrivatePostgres() {
        stop();
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    // Whether the server runs; failure() says why not.
    bool running() const { return running_; }
    const std::string& failure() const { return failure_; }

    int port() const { return port_; }
    const std::string& socket_dir() const { return dir_; }
    const std::string& superuser() const { return user_; }
    const std::string& superuser_password() const { return password_; }
    const std::string& database() const { return database_; }

    // Connection strings of the PostgreSQL ODBC driver, without a login (UID, PWD).
    std::string tcp_connection_string() const {
        return "Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=" + std::to_string(port_) +
               ";Database=" + database_;
    }
    std::string socket_connection_string() const {
        return "Driver=PostgreSQL Unicode;Servername=" + dir_ + ";Port=" + std::to_string(port_) +
               ";Database=" + database_;
    }

    // Runs `sql` with psql as the superuser in the database, over the socket, and gives its rows,
    // one a line, fields between '|'. A failing statement is a failure of the test.
    std::string psql(const std::string& sql) const {
        int status = 0;
        std::string rows =
            script({"psql", dir_, "--tuples-only", "--no-align", "--command=" + sql}, &status);
        EXPECT_EQ(status, 0) << "psql: " << sql << "\n" << rows;
        while (!rows.empty() && rows.back() == '\n') rows.pop_back();
        return rows;
    }

    // Stops the server now (fast: its sessions are ended); the destructor does it otherwise.
    void stop() {
        if (dir_.empty()) return;
        int status = 0;
        const std::string output = script({"stop", dir_}, &status);
        EXPECT_EQ(status, 0) << output;
        running_ = false;
    }

    // Stops the server (fast) and starts it again on the same port and socket.
    void restart() {
        int status = 0;
        const std::string output = script({"restart", dir_}, &status);
        EXPECT_EQ(status, 0) << output;
        running_ = status == 0;
    }

  private:
    void fail(const std::string& why) {
        failure_ = why;
        ADD_FAILURE() << why;
    }

    // The script with `args`, its standard output and error together.
    static std::string script(std::initializer_list<std::string> args, int* status) {
        std::string command = quoted(SHIPMAP_TEST_PRIVATE_POSTGRES);
        for (const std::string& a : args) command += ' ' + quoted(a);
        command += " 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            *status = -1;
            return "cannot run " + command;
        }
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        const int result = pclose(pipe);
        *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
        return output;
    }

    // `text` as one word of the shell.
    static std::string quoted(const std::string& text) {
        std::string out = "'";
        for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }

    std::string dir_, user_, password_, database_, failure_;
    int port_ = 0;
    bool running_ = false;
};

}  // namespace shipmap::testing
