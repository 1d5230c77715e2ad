/*
 * Gives each object a database file under a name of its own and runs the script over a connection
 * closed before the constructor returns, so callers open the file themselves by path().
 */
#pragma once
// A throw-away SQLite file for tests, created from a script and deleted at the end.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace shipmap::testing {

class TempDb {
  public:
    explicit TempDb(const std::string& script = {}) {
        static int counter = 0;
        path_ = std::filesystem::path(::testing::TempDir()) /
                ("shipmap-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".db");
        // Process ids are reused, so a file left by an earlier run could bear this name, and the
        // script would then meet its old tables.
        std::filesystem::remove(path_);
        sqlite3* db = nullptr;
        if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("cannot create test db");
        char* err = nullptr;
        if (!script.empty() &&
            sqlite3_exec(db, script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // Copied first, since sqlite3_free releases the text.
            std::string msg = err ? err : "?";
            sqlite3_free(err);
            sqlite3_close(db);
            throw std::runtime_error("test db script: " + msg);
        }
        sqlite3_close(db);
    }
    ~TempDb() { std::filesystem::remove(path_); }
    TempDb(const TempDb&) = delete;
    TempDb& operator=(const TempDb&) = delete;

    std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

}  // namespace shipmap::testing
