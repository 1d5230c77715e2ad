// libFuzzer target of the Oracle SQL translator and the runtime its SQL calls. Any text ends in a
// translation or a TranslateError. A translation then runs on a small plant (every table of the
// plant with two rows, the runtime functions, parameters bound to a number, a text, a date or
// NULL) and ends in rows or an SQLite error: never a crash, undefined behaviour, a hang or a
// leak.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "db/oracle/translate.h"
#include "plantdb/schema.h"

namespace {

namespace oracle = shipmap::db::oracle;

void exec(sqlite3* db, const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
}

// The plant's tables, each with two rows whose values fit the declared types.
sqlite3* make_plant() {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    shipmap::plantdb::create_plant_schema(db);
    std::vector<std::string> tables;
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &s,
                           nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    for (const std::string& table : tables) {
        for (int row = 1; row <= 2; ++row) {
            std::string columns, values;
            sqlite3_stmt* s = nullptr;
            const std::string info = "SELECT name, type FROM pragma_table_info('" + table + "')";
            sqlite3_prepare_v2(db, info.c_str(), -1, &s, nullptr);
            while (sqlite3_step(s) == SQLITE_ROW) {
                const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
                columns += (columns.empty() ? "\"" : ", \"") + name + "\"";
                std::string v;
                if (type.rfind("VARCHAR2", 0) == 0 || type.rfind("CHAR", 0) == 0)
                    v = row == 1 ? "'A'" : "'B'";
                else if (type == "DATE")
                    v = row == 1 ? "'2026-11-29 00:00:00'" : "'2026-12-01 13:45:10'";
                else if (type == "BLOB")
                    v = "x'424d00'";
                else
                    v = std::to_string(row);
                values += (values.empty() ? "" : ", ") + v;
            }
            sqlite3_finalize(s);
            exec(db, "INSERT INTO \"" + table + "\" (" + columns + ") VALUES (" + values + ")");
        }
    }
    oracle::register_runtime(
        db, [] { return std::string("DEMO"); }, [] { return std::string("2026-12-01 10:00:00"); });
    // A value too large for a real plant is an error (run() also stops long statements).
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
    return db;
}

sqlite3* plant() {
    static sqlite3* const db = make_plant();
    return db;
}

void run(sqlite3* db, const std::string& sql) {
    int steps = 0;  // thousands of virtual machine steps: a statement that runs too long stops
    sqlite3_progress_handler(
        db, 1000, [](void* n) { return ++*static_cast<int*>(n) > 2000 ? 1 : 0; }, &steps);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) ==
            SQLITE_OK &&
        s) {
        for (int i = 1; i <= sqlite3_bind_parameter_count(s); ++i) {
            switch (i % 4) {
                case 1:
                    sqlite3_bind_double(s, i, 1);
                    break;
                case 2:
                    sqlite3_bind_text(s, i, "A", 1, SQLITE_STATIC);
                    break;
                case 3:
                    sqlite3_bind_text(s, i, "2026-11-29 00:00:00", -1, SQLITE_STATIC);
                    break;
                default:
                    break;  // NULL
            }
        }
        for (int rows = 0; rows < 1000 && sqlite3_step(s) == SQLITE_ROW; ++rows)
            for (int c = 0; c < sqlite3_column_count(s); ++c) sqlite3_column_text(s, c);
    }
    sqlite3_finalize(s);
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The PostgreSQL text is written from the same tree: it exists exactly when the SQLite one
    // does, with the same result columns.
    bool for_postgres = false;
    oracle::Translation postgres;
    try {
        postgres = oracle::translate(text, oracle::Target::Postgres);
        for_postgres = true;
    } catch (const oracle::TranslateError&) {
    }
    try {
        const oracle::Translation t = oracle::translate(text);
        if (!for_postgres || postgres.kind != t.kind || postgres.columns.size() != t.columns.size())
            std::abort();
        // An outer-join marker never survives into SQLite text (outside quoted text).
        if (t.kind == oracle::StatementKind::Query && t.sql.find("(+)") != std::string::npos &&
            text.find('\'') == std::string_view::npos && text.find('"') == std::string_view::npos)
            std::abort();
        if (t.kind == oracle::StatementKind::Query || t.kind == oracle::StatementKind::Call)
            run(plant(), t.sql);
    } catch (const oracle::TranslateError& e) {
        if (e.line() < 1 || e.column() < 1 || for_postgres) std::abort();
    }
    return 0;
}
