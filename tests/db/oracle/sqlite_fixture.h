/*
 * Opens a private in-memory SQLite database and runs SQL on it, giving each result row back as one
 * string so that a test can compare a whole result with one equality check. Oracle text passes
 * through translate first; plain SQL goes straight to preparing, then binding, then stepping,
 * where each cell becomes text. The connection is owned by one object and shared by its methods,
 * and the constructor finishes setting it up before a caller can run anything. Failures while
 * running surface as std::runtime_error with SQLite's own message.
 */
#pragma once
// A small SQLite database in memory, set up the way the embedded backend sets up its connections:
// double-quoted-string fallback off and the translator's runtime functions registered.

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "db/oracle/translate.h"

namespace shipmap::db::oracle::testing {

using Value = std::variant<std::monostate, long long, double, std::string>;
using Params = std::vector<std::pair<std::string, Value>>;

// Holds std::monostate, the first alternative, which bind() passes on as SQL NULL; an empty
// std::string is bound as empty text instead.
inline const Value kNull{};

class MemoryDb {
  public:
    explicit MemoryDb(std::string user = "SHIPMAP") {
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("open failed");
        // With the fallback on, SQLite would read a double-quoted name that matches no column as a
        // string, and a misspelt column would give rows instead of an error.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
        // The callback holds its own copy of user, since it can be called long after the
        // constructor's argument is gone.
        register_runtime(db_, [user] { return user; });
        exec("CREATE VIEW DUAL AS SELECT 'X' AS DUMMY");
    }
    // sqlite3_close refuses while a statement is still open, so a method must finalize its
    // statement before it returns.
    ~MemoryDb() { sqlite3_close(db_); }
    MemoryDb(const MemoryDb&) = delete;
    MemoryDb& operator=(const MemoryDb&) = delete;

    sqlite3* handle() const { return db_; }

    void exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            // The message belongs to SQLite and is copied before sqlite3_free releases it.
            std::string msg = err ? err : "exec failed";
            sqlite3_free(err);
            throw std::runtime_error(msg + " in: " + sql);
        }
    }

    // The error of preparing `sql`, "" when it prepares.
    std::string prepare_error(const std::string& sql) const {
        sqlite3_stmt* st = nullptr;
        const int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr);
        // When preparing fails, st stays null and finalizing it does nothing, so sqlite3_errmsg
        // still gives the prepare error.
        sqlite3_finalize(st);
        return rc == SQLITE_OK ? std::string() : std::string(sqlite3_errmsg(db_));
    }

    // Runs `sql` with parameters bound by name without regard to case (as the data layer does)
    // and returns each row as its values joined by '|'; NULL reads "NULL". Throws on errors.
    std::vector<std::string> rows(const std::string& sql, const Params& params = {}) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db_));
        bind(st, params);
        std::vector<std::string> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c) row += '|';
                row += cell(st, c);
            }
            out.push_back(row);
        }
        if (rc != SQLITE_DONE) {
            // The text is copied first, because finalizing may replace the connection's message.
            std::string msg = std::string("step: ") + sqlite3_errmsg(db_);
            sqlite3_finalize(st);
            throw std::runtime_error(msg);
        }
        sqlite3_finalize(st);
        return out;
    }

    // Declared types SQLite reports for the result columns ("" for none).
    std::vector<std::string> decltypes(const std::string& sql) const {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("prepare: ") + sqlite3_errmsg(db_));
        std::vector<std::string> out;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const char* t = sqlite3_column_decltype(st, c);
            out.push_back(t ? t : "");
        }
        sqlite3_finalize(st);
        return out;
    }

    // Translates `oracle` and runs it.
    std::vector<std::string> query(const std::string& oracle, const Params& params = {}) const {
        return rows(translate(oracle).sql, params);
    }

  private:
    sqlite3* db_ = nullptr;

    static std::string upper(std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    static void bind(sqlite3_stmt* st, const Params& params) {
        // Indexes start at 1. A parameter that matches no entry stays unbound, which SQLite reads
        // as NULL.
        for (int i = 1; i <= sqlite3_bind_parameter_count(st); ++i) {
            const char* name = sqlite3_bind_parameter_name(st, i);
            if (name == nullptr) continue;
            // The name comes with its prefix, so :empresa is looked up as EMPRESA and :1 as 1.
            const std::string key = upper(name + 1);
            for (const auto& [pname, value] : params) {
                if (upper(pname) != key) continue;
                if (std::holds_alternative<long long>(value)) {
                    sqlite3_bind_int64(st, i, std::get<long long>(value));
                } else if (std::holds_alternative<double>(value)) {
                    sqlite3_bind_double(st, i, std::get<double>(value));
                } else if (std::holds_alternative<std::string>(value)) {
                    const auto& s = std::get<std::string>(value);
                    sqlite3_bind_text(st, i, s.c_str(), static_cast<int>(s.size()),
                                      SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_null(st, i);
                }
            }
        }
    }

    static std::string cell(sqlite3_stmt* st, int c) {
        // The type is read first, because fetching a value in another form may convert it.
        switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL:
                return "NULL";
            case SQLITE_INTEGER:
                return std::to_string(sqlite3_column_int64(st, c));
            case SQLITE_FLOAT: {
                char buf[64];
                // Fifteen digits hide binary noise: 0.1 + 0.2 reads 0.3, and 3.0 reads 3 like an
                // integer.
                sqlite3_snprintf(sizeof buf, buf, "%.15g",
                                 sqlite3_column_double(st, c));  // locale-independent
                return buf;
            }
            default:
                return reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        }
    }
};

}  // namespace shipmap::db::oracle::testing
