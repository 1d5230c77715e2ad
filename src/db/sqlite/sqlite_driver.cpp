#include "db/sqlite/sqlite_driver.h"

#include <sqlite3.h>

#include <cmath>

#include "core/text.h"
#include "db/error.h"
#include "db/text_cells.h"

namespace shipmap::db::sqlite {

namespace {

bool is_lost(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
}

[[noreturn]] void throw_step_error(sqlite3* db, int code) {
    const std::string message = db ? sqlite3_errmsg(db) : "erro desconhecido";
    if (is_lost(code))
        throw ConnectionLost(code, "A conexão com o banco de dados foi perdida: " + message);
    throw Error(code, message);
}

// The statement and its cursor. Owns the sqlite3_stmt.
class SqliteCursor : public Cursor {
  public:
    // The cursor may outlive its session (a reconnection replaces the session): it keeps only the
    // statement, which keeps a closed handle alive until it is finalized.
    // `rows_until_loss`: rows this cursor reads before the connection is lost (-1: never).
    SqliteCursor(sqlite3_stmt* stmt, std::vector<ColumnInfo> columns, std::shared_ptr<bool> alive,
                 long rows_until_loss = -1)
        : stmt_(stmt),
          columns_(std::move(columns)),
          alive_(std::move(alive)),
          rows_until_loss_(rows_until_loss) {}
    ~SqliteCursor() override { sqlite3_finalize(stmt_); }

    const std::vector<ColumnInfo>& columns() const override { return columns_; }

    bool next() override {
        if (done_) return false;
        if (rows_until_loss_ == 0) *alive_ = false;  // the loss a test armed, in mid-result
        if (!*alive_)
            throw ConnectionLost(SQLITE_IOERR, "A conexão com o banco de dados foi perdida");
        if (rows_until_loss_ > 0) --rows_until_loss_;
        ++row_;
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        done_ = true;
        if (rc == SQLITE_DONE) return false;
        throw_step_error(sqlite3_db_handle(stmt_), rc);
    }
    bool is_null(int c) const override { return sqlite3_column_type(stmt_, c) == SQLITE_NULL; }
    Value value(int c) const override {
        switch (sqlite3_column_type(stmt_, c)) {
            case SQLITE_INTEGER:
                return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, c)));
            case SQLITE_FLOAT:
                return Value(sqlite3_column_double(stmt_, c));
            case SQLITE_TEXT:
                return Value(std::string(text_value(c)));
            case SQLITE_BLOB: {
                const void* p = sqlite3_column_blob(stmt_, c);
                const int n = sqlite3_column_bytes(stmt_, c);
                return Value(
                    Bytes{std::string(static_cast<const char*>(p), static_cast<std::size_t>(n))});
            }
            default:
                return Value();
        }
    }
    std::int64_t int_value(int c) const override {
        if (sqlite3_column_type(stmt_, c) == SQLITE_FLOAT)
            return static_cast<std::int64_t>(std::llround(sqlite3_column_double(stmt_, c)));
        return sqlite3_column_int64(stmt_, c);
    }
    double float_value(int c) const override { return sqlite3_column_double(stmt_, c); }
    std::string_view text_value(int c) const override {
        const bool text = sqlite3_column_type(stmt_, c) == SQLITE_TEXT;
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, c));
        const int n = sqlite3_column_bytes(stmt_, c);
        const std::string_view raw =
            p ? std::string_view(p, static_cast<std::size_t>(n)) : std::string_view();
        if (!text) return raw;
        // A text cleaned once for this row stays where it is: a second read of the cell must
        // not move what the first one returned.
        if (cleaned_.size() < columns_.size()) cleaned_.resize(columns_.size());
        Cleaned& kept = cleaned_[static_cast<std::size_t>(c)];
        if (kept.row == row_) return kept.text;
        const std::string_view clean = clean_text_cell(raw, kept.text);
        if (clean.data() == kept.text.data()) kept.row = row_;
        return clean;
    }

  private:
    struct Cleaned {
        long row = -1;
        std::string text;
    };
    sqlite3_stmt* stmt_;
    std::vector<ColumnInfo> columns_;
    std::shared_ptr<bool> alive_;
    long rows_until_loss_;
    bool done_ = false;
    long row_ = -1;
    mutable std::vector<Cleaned> cleaned_;  // per column, the texts of this row that were cleaned
};

std::string bind_name(sqlite3_stmt* stmt, int index) {
    const char* n = sqlite3_bind_parameter_name(stmt, index);
    if (!n) return std::to_string(index);
    return std::string(n + 1);  // drop ':', '@', '$' or '?'
}

// SQLite keeps memory statistics behind one process-wide lock that every allocation takes, so
// two connections working at once on two threads (a report's rows and its legend) would mostly
// wait on each other. Nothing here reads the statistics. They can be turned off only before
// SQLite is first used in the process; afterwards SQLite refuses the call and nothing changes.
void configure_sqlite_once() {
    static const int refused = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)refused;
}

}  // namespace

// --- driver

const char* harden_connection(sqlite3* handle) noexcept {
    int trusted = 1, defensive = 0;
    if (sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) != SQLITE_OK ||
        trusted != 0)
        return "não foi possível desligar a confiança no esquema do arquivo (trusted_schema)";
    if (sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) != SQLITE_OK ||
        defensive != 1)
        return "não foi possível ligar o modo defensivo do SQLite";
    // Oracle's meaning of quotes: a double-quoted name is never read as a text.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return nullptr;
}

std::unique_ptr<Session> SqliteDriver::connect(const Settings& settings) {
    configure_sqlite_once();
    const std::string file = settings.value_or(kDatabase, "");
    if (file.empty())
        throw Error(SQLITE_CANTOPEN,
                    "nenhum arquivo de banco de dados informado (configuração \"Database\")");
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &handle,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = handle ? sqlite3_errmsg(handle) : "memória insuficiente";
        sqlite3_close_v2(handle);
        throw Error(rc, "Não foi possível abrir o banco de dados \"" + core::for_message(file) +
                            "\": " + msg);
    }
    sqlite3_extended_result_codes(handle, 1);
    if (const char* why = harden_connection(handle)) {
        sqlite3_close_v2(handle);
        throw Error(SQLITE_ERROR, "Não foi possível abrir o banco de dados \"" +
                                      core::for_message(file) + "\": " + why);
    }
    sqlite3_busy_timeout(handle, 5000);
    auto session = std::make_unique<SqliteSession>(*this, handle);
    on_open(*session, settings);
    return session;
}

void SqliteDriver::on_open(SqliteSession&, const Settings&) {}

PreparedText SqliteDriver::rewrite(SqliteSession&, std::string_view text) {
    PreparedText out;
    out.sql = std::string(text);
    return out;
}

void SqliteDriver::set_role(SqliteSession&, const std::string& role, const std::string&) {
    throw Error(0, "roles are not supported by this database (role " + role + ")");
}

void SqliteDriver::on_close(SqliteSession&) {}

std::string SqliteDriver::describe_error(SqliteSession&, int, const std::string& message) {
    return message;
}

// --- session

SqliteSession::SqliteSession(SqliteDriver& driver, sqlite3* handle)
    : driver_(driver), handle_(handle) {}

SqliteSession::~SqliteSession() {
    close_handle();
    state.reset();
}

void SqliteSession::close_handle() {
    *alive_ = false;
    if (!handle_) return;
    driver_.on_close(*this);
    const std::lock_guard lock(handle_guard_);
    sqlite3_close_v2(handle_);  // statements still open keep it until they are finalized
    handle_ = nullptr;
}

void SqliteSession::interrupt() noexcept {
    const std::lock_guard lock(handle_guard_);
    if (handle_) sqlite3_interrupt(handle_);
}

void SqliteSession::check_alive() {
    if (handle_ && !*alive_) close_handle();  // a cursor met the loss a test armed
    if (!handle_) throw ConnectionLost(SQLITE_IOERR, "A conexão com o banco de dados foi perdida");
}

void SqliteSession::fail(int code) {
    if (!handle_) throw ConnectionLost(SQLITE_IOERR, "A conexão com o banco de dados foi perdida");
    std::string message = driver_.describe_error(*this, code, sqlite3_errmsg(handle_));
    if (is_lost(code))
        throw ConnectionLost(code, "A conexão com o banco de dados foi perdida: " + message);
    throw Error(code, message);
}

void SqliteSession::simulate_loss() { close_handle(); }

void SqliteSession::begin_consistent_read() {
    check_alive();
    if (!sqlite3_get_autocommit(handle_)) return;
    if (const int rc = sqlite3_exec(handle_, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        fail(rc);
}

void SqliteSession::end_consistent_read() {
    // Nothing was written: ending it cannot lose anything, and a handle already lost has none.
    if (handle_ && *alive_ && !sqlite3_get_autocommit(handle_))
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteSession::simulate_loss_in(std::string fragment, long rows) {
    loss_fragment_ = std::move(fragment);
    loss_rows_ = rows < 0 ? 0 : rows;
}

bool SqliteSession::takes_armed_loss(std::string_view sql) {
    if (loss_fragment_.empty() || sql.find(loss_fragment_) == std::string_view::npos) return false;
    loss_fragment_.clear();
    return true;
}

namespace {

sqlite3_stmt* prepare_one(SqliteSession& s, std::string_view sql, const char** tail) {
    sqlite3_stmt* stmt = nullptr;
    const int rc =
        sqlite3_prepare_v2(s.handle(), sql.data(), static_cast<int>(sql.size()), &stmt, tail);
    if (rc != SQLITE_OK) s.fail(rc);
    return stmt;
}

void bind_all(SqliteSession& s, sqlite3_stmt* stmt, const std::vector<BoundParam>& params,
              bool empty_text_is_null) {
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const std::string name = bind_name(stmt, i);
        const BoundParam* p = bound_value(params, name);
        if (!p) {
            sqlite3_finalize(stmt);
            throw Error(0, "not all variables bound: no value for parameter :" + name);
        }
        int rc = SQLITE_OK;
        const Value& v = p->value;
        if (v.is_null()) {
            rc = sqlite3_bind_null(stmt, i);
        } else {
            switch (p->type) {
                case FieldType::Float:
                    rc = sqlite3_bind_double(stmt, i, v.as_float());
                    break;
                case FieldType::Int8:
                case FieldType::Int16:
                case FieldType::Int32:
                case FieldType::Int64:
                    rc = sqlite3_bind_int64(stmt, i, v.as_int());
                    break;
                case FieldType::DateTime: {
                    const std::string text = core::format_iso_datetime(v.as_datetime());
                    rc = sqlite3_bind_text(stmt, i, text.c_str(), static_cast<int>(text.size()),
                                           SQLITE_TRANSIENT);
                    break;
                }
                case FieldType::Blob: {
                    const std::string& b = v.as_blob().data;
                    rc = sqlite3_bind_blob(stmt, i, b.data(), static_cast<int>(b.size()),
                                           SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const std::string text = v.as_text();
                    if (text.empty() && empty_text_is_null)
                        rc = sqlite3_bind_null(stmt, i);
                    else
                        rc = sqlite3_bind_text(stmt, i, text.c_str(), static_cast<int>(text.size()),
                                               SQLITE_TRANSIENT);
                }
            }
        }
        if (rc != SQLITE_OK) {
            try {
                s.fail(rc);
            } catch (...) {
                sqlite3_finalize(stmt);
                throw;
            }
        }
    }
}

bool only_blanks(const char* p) {
    if (!p) return true;
    for (; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') return false;
    return true;
}

}  // namespace

std::unique_ptr<Cursor> SqliteSession::open(std::string_view sql,
                                            const std::vector<BoundParam>& params) {
    check_alive();
    const long rows_until_loss = takes_armed_loss(sql) ? loss_rows_ : -1;
    PreparedText text = driver_.rewrite(*this, sql);
    if (text.kind != PreparedText::Kind::Sql) throw Error(0, "the statement returns no rows");
    const char* tail = nullptr;
    sqlite3_stmt* stmt = prepare_one(*this, text.sql, &tail);
    if (!stmt) throw Error(0, "empty statement");
    if (!only_blanks(tail)) {
        sqlite3_finalize(stmt);
        throw Error(0, "only one statement can return rows");
    }
    if (sqlite3_column_count(stmt) == 0) {
        sqlite3_finalize(stmt);
        throw Error(0, "the statement returns no rows");
    }
    bind_all(*this, stmt, params, driver_.empty_text_is_null());
    std::vector<ColumnInfo> columns;
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        ColumnInfo c;
        c.name = sqlite3_column_name(stmt, i);
        const auto index = static_cast<std::size_t>(i);
        if (const char* d = sqlite3_column_decltype(stmt, i))
            c.declared_type = d;
        else if (index < text.column_types.size())
            c.declared_type = text.column_types[index];
        if (c.declared_type.empty() && index < text.column_parameters.size() &&
            !text.column_parameters[index].empty())
            c.declared_type = declared_type_of_param(params, text.column_parameters[index]);
        columns.push_back(std::move(c));
    }
    return std::make_unique<SqliteCursor>(stmt, std::move(columns), alive_, rows_until_loss);
}

void SqliteSession::execute(std::string_view sql, const std::vector<BoundParam>& params) {
    check_alive();
    if (takes_armed_loss(sql)) {
        close_handle();
        throw ConnectionLost(SQLITE_IOERR, "A conexão com o banco de dados foi perdida");
    }
    PreparedText text = driver_.rewrite(*this, sql);
    if (text.kind == PreparedText::Kind::SetRole) {
        driver_.set_role(*this, text.role, text.role_password);
        return;
    }
    std::string_view rest = text.sql;
    while (!rest.empty()) {
        const char* tail = nullptr;
        sqlite3_stmt* stmt = prepare_one(*this, rest, &tail);
        rest =
            tail ? rest.substr(static_cast<std::size_t>(tail - rest.data())) : std::string_view();
        if (!stmt) continue;  // blanks or a comment
        bind_all(*this, stmt, params, driver_.empty_text_is_null());
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            try {
                fail(rc);
            } catch (...) {
                sqlite3_finalize(stmt);
                throw;
            }
        }
        sqlite3_finalize(stmt);
    }
}

}  // namespace shipmap::db::sqlite
