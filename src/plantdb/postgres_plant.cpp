/*
 * Copies a plant from its SQLite file into a PostgreSQL database over ODBC, inside one
 * transaction. load_postgres_plant opens the source, connects, refuses or drops an existing plant,
 * runs the security and runtime scripts and creates the schemas; it then copies the rows of each
 * table before protecting it, adds routines, role and logins, and commits last. Server holds the
 * connection and its transaction: a statement that fails becomes an exception, and the destructor
 * rolls back what was not committed. The order matters, because later steps use roles, functions
 * and tables that earlier ones set up.
 */
#include "plantdb/postgres_plant.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "db/odbc/connection_string.h"
#include "plantdb/schema.h"

namespace shipmap::plantdb {

// The SQL scripts of the server side (src/plantdb/postgres/*.sql), built into the program.
extern const char* const kPostgresSecuritySql;
extern const char* const kPostgresRuntimeSql;
extern const char* const kPostgresRoutinesSql;

namespace {

// Schemas the plant's objects live in, besides the owners' ones.
constexpr const char* kSupportSchemas[] = {"telva_security", "shipmap_runtime"};

// Rows sent per execution of an INSERT.
constexpr SQLULEN kRowsPerBatch = 500;

// `text` between `mark`s, each `mark` inside doubled.
std::string enclosed(std::string_view text, char mark) {
    // For example, a"b enclosed in double quotes becomes "a""b", which the server reads back as
    // a"b.
    std::string out(1, mark);
    for (char c : text) {
        if (c == mark) out += mark;
        out += c;
    }
    out += mark;
    return out;
}

// A literal of PostgreSQL's standard strings ('…' with quotes doubled).
std::string literal(std::string_view text) { return enclosed(text, '\''); }

std::string quoted(std::string_view name) { return enclosed(name, '"'); }

// "SCHEMA.TABLE" as "SCHEMA"."TABLE".
std::string table_name(const std::string& name) {
    // The name must contain a dot, and only the first one splits it. Without a dot both parts
    // would be the whole name.
    const std::size_t dot = name.find('.');
    return quoted(name.substr(0, dot)) + "." + quoted(name.substr(dot + 1));
}

// The statements of a script: split at each ';' outside quotes, dollar quotes and comments.
std::vector<std::string> statements_of(std::string_view script) {
    // The pieces come back without their ';', and pieces of blanks alone are dropped. For example,
    // "a; ; b" gives "a" and " b": the blank between the two semicolons is no statement, and inner
    // spacing is kept.
    std::vector<std::string> out;
    std::string current;
    std::size_t i = 0;
    auto flush = [&] {
        if (current.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(current);
        current.clear();
    };
    while (i < script.size()) {
        const char c = script[i];
        if (c == '-' && i + 1 < script.size() && script[i + 1] == '-') {
            const std::size_t end = script.find('\n', i);
            // Stops at the line break instead of after it, so the break is still copied and the
            // words on either side of the comment stay apart.
            i = end == std::string_view::npos ? script.size() : end;
            continue;
        }
        if (c == '\'' || c == '"') {
            std::size_t end = i + 1;
            while (end < script.size()) {
                // A doubled quote is part of the text, so the scan steps over both characters:
                // 'it''s; ok' stays in one piece, and its ';' does not split the statement.
                if (script[end] == c) {
                    if (end + 1 < script.size() && script[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // A quote that is never closed leaves end at the script's size; the minimum keeps the
            // range inside the script.
            end = std::min(end + 1, script.size());
            current.append(script.substr(i, end - i));
            i = end;
            continue;
        }
        // A dollar quote ends only at the same tag that opened it, so a function body between
        // $body$ and $body$ is copied whole, with its semicolons, quotes and comments. In the
        // shortest form, $$, tag_end is i + 1 and the tag is two characters long.
        if (c == '$') {
            const std::size_t tag_end = script.find('$', i + 1);
            if (tag_end != std::string_view::npos) {
                const std::string_view tag = script.substr(i, tag_end - i + 1);
                // A blank, ';' or quote before the next '$' means that this is no tag, as in "$1 +
                // $2"; the '$' is then copied below as an ordinary character.
                if (tag.find_first_of(" \t\r\n;'") == std::string_view::npos) {
                    const std::size_t close = script.find(tag, tag_end + 1);
                    const std::size_t end =
                        close == std::string_view::npos ? script.size() : close + tag.size();
                    current.append(script.substr(i, end - i));
                    i = end;
                    continue;
                }
            }
        }
        if (c == ';') {
            flush();
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    // Takes the last statement of a script that does not end in ';'.
    flush();
    return out;
}

// One ODBC connection to the server, in one transaction.
class Server {
  public:
    Server(const PostgresPlantLoad& load) : secrets_{load.admin_password, load.role_password} {
        for (const PostgresLogin& l : load.logins) secrets_.push_back(l.password);
        std::erase_if(secrets_, [](const std::string& s) { return s.size() < 3; });
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
            throw std::runtime_error("o gerenciador de drivers ODBC não pôde ser iniciado");
        // ODBC requires the version to be set on the environment before a connection is allocated
        // from it.
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_)))
            throw std::runtime_error("o gerenciador de drivers ODBC não pôde criar uma conexão");
        std::string text = db::odbc::format_connection_string(
            db::odbc::connection_attributes(load.server, load.admin_user, load.admin_password));
        // With SQL_DRIVER_NOPROMPT the driver reports missing logon data as an error instead of
        // opening a dialog.
        const SQLRETURN rc = SQLDriverConnect(
            dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
            static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        // The string contains the administrator's password, so it is overwritten before the result
        // is examined, on success and on failure alike. fail takes its text from the handle and
        // does not need it.
        std::fill(text.begin(), text.end(), '\0');
        if (!SQL_SUCCEEDED(rc))
            fail(SQL_HANDLE_DBC, dbc_,
                 "não foi possível conectar a \"" + db::odbc::describe_server(load.server) + "\"");
        connected_ = true;
        char name[64] = {};
        SQLSMALLINT length = 0;
        SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &length);
        // name starts out as zeros, so if the driver gives no answer it is empty, fails this test,
        // and the load stops before anything is changed.
        if (std::string_view(name).rfind("PostgreSQL", 0) != 0)
            throw std::runtime_error("\"" + db::odbc::describe_server(load.server) +
                                     "\" é um banco de dados " + name +
                                     ", não PostgreSQL: a fábrica não foi carregada");
        // From here on the statements belong to one transaction, which ends only in commit() or in
        // the destructor's rollback.
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                             SQL_IS_UINTEGER)))
            fail(SQL_HANDLE_DBC, dbc_, "não foi possível abrir uma transação");
    }
    ~Server() {
        if (connected_) {
            // The rollback has to come before SQLDisconnect, which ODBC refuses while a
            // transaction is open. This is the path an exception takes when a load fails partway.
            if (!committed_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            SQLDisconnect(dbc_);
        }
        // ODBC wants the connection freed before the environment it was allocated from.
        if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void commit() {
        if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)))
            fail(SQL_HANDLE_DBC, dbc_, "a carga não pôde ser confirmada");
        // Set only after the server confirmed the commit; when the commit fails, the destructor
        // still rolls back.
        committed_ = true;
    }

    // Runs `sql`; text parameters `?` take `texts` in order.
    void run(const std::string& sql, const std::vector<std::string>& texts = {}) {
        Statement st(*this);
        // ODBC keeps the addresses of the texts and lengths until the statement executes, so the
        // vector gets its full size before the first bind and must not grow afterwards.
        std::vector<SQLLEN> lengths(texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The length is passed explicitly, so the text needs no terminator. An empty text is
            // bound with length 0 but a column size of 1.
            lengths[i] = static_cast<SQLLEN>(texts[i].size());
            SQLBindParameter(st.handle, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                             SQL_C_CHAR, SQL_VARCHAR, std::max<SQLULEN>(texts[i].size(), 1), 0,
                             const_cast<char*>(texts[i].data()),
                             static_cast<SQLLEN>(texts[i].size()), &lengths[i]);
        }
        const SQLRETURN rc =
            SQLExecDirect(st.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())),
                          static_cast<SQLINTEGER>(sql.size()));
        // SQL_NO_DATA is what ODBC returns for an update or delete that touched no row, so it is
        // not a failure here. Rows returned by a SELECT are discarded with the handle.
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) fail(SQL_HANDLE_STMT, st.handle, excerpt(sql));
    }

    // The first column of the first row of `sql`, as text ("" for none or NULL).
    std::string value(const std::string& sql) {
        Statement st(*this);
        if (!SQL_SUCCEEDED(SQLExecDirect(
                st.handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS)))
            fail(SQL_HANDLE_STMT, st.handle, excerpt(sql));
        if (SQLFetch(st.handle) != SQL_SUCCESS) return {};
        // A longer value is cut to 255 bytes, which SQL_SUCCEEDED accepts. The callers only test
        // the result for emptiness or show it in a message.
        char text[256] = {};
        SQLLEN n = 0;
        if (!SQL_SUCCEEDED(SQLGetData(st.handle, 1, SQL_C_CHAR, text, sizeof text, &n)) ||
            n == SQL_NULL_DATA)
            return {};
        return text;
    }

    // Copies every row of the plant file's table into the server's.
    std::int64_t copy_table(sqlite3* plant, const PlantTableShape& table) {
        // One loop builds the three lists, so position c means the same column in the SELECT, the
        // INSERT and the markers. For columns A and B of S.T it gives SELECT A, B FROM "S.T" and
        // INSERT INTO "S"."T" ("A", "B") VALUES (?, ?).
        std::string select = "SELECT ", insert = "INSERT INTO " + table_name(table.name) + " (",
                    markers;
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            const std::string& name = table.columns[c].first;
            select += c ? ", " : "";
            select += name;
            insert += c ? ", " : "";
            insert += quoted(name);
            markers += c ? ", ?" : "?";
        }
        select += " FROM \"" + table.name + "\"";
        insert += ") VALUES (" + markers + ")";

        sqlite3_stmt* rows = nullptr;
        if (sqlite3_prepare_v2(plant, select.c_str(), -1, &rows, nullptr) != SQLITE_OK)
            throw std::runtime_error("a fábrica de origem não pôde ser lida: " +
                                     std::string(sqlite3_errmsg(plant)));
        // Finalizes the query on the exceptions below too; sqlite3_close refuses a connection that
        // still has an open statement.
        struct Finalize {
            sqlite3_stmt* s;
            ~Finalize() { sqlite3_finalize(s); }
        } finalize{rows};

        // Column-wise arrays of kRowsPerBatch values each; every value as text (bytes for a
        // BLOB), the server converting it to the column's type.
        const std::size_t ncols = table.columns.size();
        // The buffers are reused from batch to batch and never cleared.
        std::vector<std::vector<std::string>> values(ncols,
                                                     std::vector<std::string>(kRowsPerBatch));
        std::vector<std::vector<SQLLEN>> lengths(ncols, std::vector<SQLLEN>(kRowsPerBatch));
        std::int64_t copied = 0;
        // Prepared once for the table and executed again for each batch.
        Statement st(*this);
        if (!SQL_SUCCEEDED(SQLPrepare(st.handle, reinterpret_cast<SQLCHAR*>(insert.data()),
                                      static_cast<SQLINTEGER>(insert.size()))))
            fail(SQL_HANDLE_STMT, st.handle, excerpt(insert));
        for (;;) {
            SQLULEN n = 0;
            int rc = SQLITE_ROW;
            // The row limit is tested before stepping, so no row is fetched and then lost when the
            // batch is full. In that case rc is still SQLITE_ROW, and the outer loop goes on.
            while (n < kRowsPerBatch && (rc = sqlite3_step(rows)) == SQLITE_ROW) {
                for (std::size_t c = 0; c < ncols; ++c) {
                    if (sqlite3_column_type(rows, static_cast<int>(c)) == SQLITE_NULL) {
                        // Only the length marks the NULL; values[c][n] may still hold text from an
                        // earlier batch. Readers of these arrays must therefore look at the length
                        // first, as send_batch does.
                        lengths[c][n] = SQL_NULL_DATA;
                        continue;
                    }
                    const bool blob = table.columns[c].second == "BLOB";
                    const void* data = blob ? sqlite3_column_blob(rows, static_cast<int>(c))
                                            : sqlite3_column_text(rows, static_cast<int>(c));
                    // Asked for after the value was fetched, because reading a number as text
                    // converts it, and the size must be that of the converted text.
                    const int size = sqlite3_column_bytes(rows, static_cast<int>(c));
                    values[c][n].assign(static_cast<const char*>(data),
                                        static_cast<std::size_t>(size));
                    lengths[c][n] = size;
                }
                ++n;
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                throw std::runtime_error("a fábrica de origem não pôde ser lida: " +
                                         std::string(sqlite3_errmsg(plant)));
            // Reached by an empty table, and by one whose row count is a multiple of 500: 1000
            // rows make two full batches, then a pass that finds nothing.
            if (n == 0) break;
            send_batch(st, table, values, lengths, n);
            copied += static_cast<std::int64_t>(n);
            // The query is finished, as after the last 200 of 1200 rows. Stepping it once more
            // would start it again from the first row.
            if (rc == SQLITE_DONE) break;
        }
        return copied;
    }

  private:
    struct Statement {
        explicit Statement(Server& s) {
            if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, s.dbc_, &handle)))
                s.fail(SQL_HANDLE_DBC, s.dbc_, "não foi possível preparar uma instrução");
        }
        // Freeing the handle also discards open results. When fail throws, it has already read the
        // diagnostics by the time this runs.
        ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        SQLHSTMT handle = SQL_NULL_HSTMT;
    };

    // Sends `n` rows: each column bound as one contiguous array of fixed-width cells.
    void send_batch(Statement& st, const PlantTableShape& table,
                    const std::vector<std::vector<std::string>>& values,
                    std::vector<std::vector<SQLLEN>>& lengths, SQLULEN n) {
        const std::size_t ncols = table.columns.size();
        // These buffers are bound by address and must stay unchanged until SQLExecute below has
        // returned.
        std::vector<std::vector<char>> cells(ncols);
        // The bindings of the previous batch point to buffers that were destroyed when that call
        // returned, so they are dropped before new ones are made.
        SQLFreeStmt(st.handle, SQL_RESET_PARAMS);
        SQLSetStmtAttr(st.handle, SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN, 0);
        // The last batch is usually shorter than the arrays. Announcing n rows keeps the server
        // from receiving the older rows that are still stored behind them.
        SQLSetStmtAttr(st.handle, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
        for (std::size_t c = 0; c < ncols; ++c) {
            // The cells of a column are as wide as its longest value in this batch plus one byte.
            // With "AB" and "ABCDE" the width is 6, the buffer has 12 bytes and the second value
            // starts at byte 6. A column of NULLs keeps width 1.
            SQLLEN width = 1;
            for (SQLULEN r = 0; r < n; ++r)
                if (lengths[c][r] != SQL_NULL_DATA)
                    width = std::max<SQLLEN>(width, static_cast<SQLLEN>(values[c][r].size()) + 1);
            cells[c].assign(static_cast<std::size_t>(width) * n, '\0');
            for (SQLULEN r = 0; r < n; ++r)
                if (lengths[c][r] != SQL_NULL_DATA)
                    std::copy(values[c][r].begin(), values[c][r].end(),
                              cells[c].begin() + static_cast<std::ptrdiff_t>(r) * width);
            const std::string& type = table.columns[c].second;
            SQLSMALLINT c_type = SQL_C_CHAR, sql_type = SQL_VARCHAR, digits = 0;
            SQLULEN size = static_cast<SQLULEN>(width);
            // Declared types other than the three tested here, such as VARCHAR2(n), keep the
            // character defaults. Only a BLOB is sent as raw bytes; dates and numbers travel as
            // text, and the SQL type tells the driver what they stand for.
            if (type == "BLOB") {
                c_type = SQL_C_BINARY;
                sql_type = SQL_LONGVARBINARY;
            } else if (type == "DATE") {
                sql_type = SQL_TYPE_TIMESTAMP;
                // The length of 'YYYY-MM-DD HH:MM:SS', the form in which the plant file stores
                // dates.
                size = 19;
            } else if (type.starts_with("NUMBER")) {
                sql_type = SQL_NUMERIC;
                size = 38;
            }
            // With column-wise binding, width is also the distance from one row's cell to the
            // next, so it must equal the spacing used when the cells were filled. The lengths
            // array carries each value's true size or the NULL mark.
            if (!SQL_SUCCEEDED(SQLBindParameter(st.handle, static_cast<SQLUSMALLINT>(c + 1),
                                                SQL_PARAM_INPUT, c_type, sql_type, size, digits,
                                                cells[c].data(), width, lengths[c].data())))
                fail(SQL_HANDLE_STMT, st.handle, "a coluna " + table.columns[c].first);
        }
        const SQLRETURN rc = SQLExecute(st.handle);
        if (!SQL_SUCCEEDED(rc)) fail(SQL_HANDLE_STMT, st.handle, "a tabela " + table.name);
    }

    static std::string excerpt(const std::string& sql) {
        std::string one_line;  // blanks and line breaks as one blank each run
        for (char c : sql) {
            const bool blank = c == ' ' || c == '\n' || c == '\t' || c == '\r';
            if (!blank)
                one_line += c;
            else if (!one_line.empty() && one_line.back() != ' ')
                one_line += ' ';
        }
        // The result has at most 120 bytes: 117 of the statement and three dots.
        if (one_line.size() > 120) one_line = one_line.substr(0, 117) + "...";
        return "a instrução \"" + one_line + "\"";
    }

    // Joins the handle's diagnostic records, counted from 1 until ODBC has no more, into one
    // exception. It must run before another call on the same handle, which would replace those
    // records.
    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, const std::string& context) {
        std::string text;
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        for (SQLSMALLINT i = 1; SQL_SUCCEEDED(
                 SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length));
             ++i) {
            // ODBC reports the full length of a message even when the buffer cut it. A length of
            // 1500 is reduced to 1023, the bytes actually stored before the terminator.
            std::string one(reinterpret_cast<char*>(message),
                            static_cast<std::size_t>(std::clamp<SQLSMALLINT>(
                                length, 0, static_cast<SQLSMALLINT>(sizeof message - 1))));
            // Skips a record whose text is already contained in what was collected, so repeated
            // messages appear once.
            if (text.find(one) != std::string::npos) continue;
            if (!text.empty()) text += "; ";
            text += one;
        }
        if (text.empty()) text = "o driver ODBC não informou a causa";
        for (const std::string& secret : secrets_) text = core::replace_all(text, secret, "*****");
        throw std::runtime_error(context + ": " + text);
    }

    std::vector<std::string> secrets_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool committed_ = false;
};

// The plant's schemas: the owners of its tables, and the support schemas.
std::vector<std::string> plant_schemas() {
    std::vector<std::string> out;
    // Takes the part before the dot, TELVA_PCP from TELVA_PCP.FAMILIA, and keeps each owner once,
    // in order of first appearance.
    for (const PlantTableShape& t : plant_table_shapes()) {
        const std::string schema = t.name.substr(0, t.name.find('.'));
        if (std::find(out.begin(), out.end(), schema) == out.end()) out.push_back(schema);
    }
    // The owner of the plant's routines, whose own table may be elsewhere.
    if (std::find(out.begin(), out.end(), "TELVA") == out.end()) out.push_back("TELVA");
    return out;
}

}  // namespace

PostgresLoadSummary load_postgres_plant(const PostgresPlantLoad& load) {
    sqlite3* plant = nullptr;
    // Read-only mode never creates a file, so a wrong path is an error here, before the server is
    // contacted.
    if (sqlite3_open_v2(load.plant_file.c_str(), &plant, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // SQLite normally returns a handle even when opening fails, and it must be closed. The
        // message is copied first, since it belongs to that handle.
        const std::string why = plant ? sqlite3_errmsg(plant) : "memória insuficiente";
        sqlite3_close(plant);
        throw std::runtime_error("a fábrica de origem " + load.plant_file +
                                 " não pôde ser aberta: " + why);
    }
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close(db); }
    } close{plant};

    // Declared after the guard that closes the plant file, so the connection is rolled back or
    // released first and the file is closed last.
    Server server(load);
    const std::vector<std::string> schemas = plant_schemas();
    std::string names;
    for (const std::string& s : schemas) {
        names += names.empty() ? "" : ", ";
        names += literal(s);
    }
    // The support schemas come from kSupportSchemas, not from plant_schemas(), so a schema left
    // over from either group counts as an existing plant.
    for (const char* s : kSupportSchemas) names += ", " + literal(s);
    // string_agg gives NULL when no schema matches, which value() returns as "", meaning that no
    // plant is present.
    const std::string present = server.value(
        "SELECT string_agg(nspname, ', ' ORDER BY nspname) FROM pg_namespace "
        "WHERE nspname IN (" +
        names + ")");
    if (!present.empty()) {
        if (!load.replace)
            throw std::runtime_error("o banco de dados já tem uma fábrica (esquemas " + present +
                                     "); use --force para substituí-la");
        // CASCADE also drops objects elsewhere that depend on these schemas. PostgreSQL's schema
        // changes are transactional, so a later failure brings the old plant back.
        for (const std::string& s : schemas)
            server.run("DROP SCHEMA IF EXISTS " + quoted(s) + " CASCADE");
        for (const char* s : kSupportSchemas)
            server.run(std::string("DROP SCHEMA IF EXISTS ") + s + " CASCADE");
    }

    // These scripts run before the statements below, which use telva_owner, telva_login and the
    // functions of telva_security.
    for (const std::string& sql : statements_of(kPostgresSecuritySql)) server.run(sql);
    for (const std::string& sql : statements_of(kPostgresRuntimeSql)) server.run(sql);
    for (const std::string& sql : postgres_schema_statements()) server.run(sql);
    for (const std::string& s : schemas) {
        // The schema statements have already created the table owners' schemas; IF NOT EXISTS lets
        // the loop pass over those and still create TELVA when it owns no table.
        server.run("CREATE SCHEMA IF NOT EXISTS " + quoted(s));
        server.run("ALTER SCHEMA " + quoted(s) + " OWNER TO telva_owner");
        server.run("REVOKE ALL ON SCHEMA " + quoted(s) + " FROM PUBLIC");
        server.run("GRANT USAGE ON SCHEMA " + quoted(s) + " TO telva_login");
    }

    PostgresLoadSummary summary;
    for (const PlantTableShape& table : plant_table_shapes()) {
        const std::string name = table_name(table.name);
        server.run("ALTER TABLE " + name + " OWNER TO telva_owner");
        summary.rows += server.copy_table(plant, table);
        // The literal contains the quoted form, '"TELVA_PCP"."FAMILIA"'. Without the inner quotes
        // regclass would fold the name to lower case and not find the table. The rows are copied
        // before this call.
        server.run("SELECT telva_security.protect_table(" + literal(name) + "::regclass)");
        ++summary.tables;
    }
    for (const std::string& sql : statements_of(kPostgresRoutinesSql)) server.run(sql);

    // The application role with its password, and each login granted it. Passwords go as
    // parameters of the security functions, or quoted in the one statement that must hold one.
    server.run("SELECT telva_security.create_role(?, ?)", {"TELVA_USER", load.role_password});
    for (const PostgresLogin& login : load.logins) {
        const std::string role = quoted(login.user);
        // Roles belong to the whole PostgreSQL server, not to one database, and dropping schemas
        // does not remove them. A login left from an earlier load is therefore altered and gets
        // the new password, where CREATE ROLE would fail.
        const bool exists =
            !server.value("SELECT 1 FROM pg_roles WHERE rolname = " + literal(login.user)).empty();
        server.run(std::string(exists ? "ALTER ROLE " : "CREATE ROLE ") + role +
                   " LOGIN PASSWORD " + literal(login.password));
        server.run("GRANT telva_login TO " + role);
        server.run("SELECT telva_security.grant_role(?, ?)", {"TELVA_USER", login.user});
    }
    // Gathers planner statistics for the new rows. Unlike VACUUM, ANALYZE may run inside a
    // transaction, so they take effect together with the data.
    server.run("ANALYZE");
    // Nothing is visible to other sessions before this point, and the summary is returned only
    // when the commit succeeded.
    server.commit();
    return summary;
}

}  // namespace shipmap::plantdb
