#include "db/odbc/odbc_driver.h"

#include <dlfcn.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/text.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/odbc/data_source.h"
#include "db/oracle/server_dialect.h"
#include "db/oracle/translate.h"
#include "db/sql_params.h"
#include "db/text_cells.h"
#include "db/type_mapping.h"

#ifndef SHIPMAP_PLANT_EXTENSION_FROM_BINDIR
#error \
    "SHIPMAP_PLANT_EXTENSION_FROM_BINDIR must give the extension's folder from the program folder"
#endif
#ifndef SHIPMAP_PLANT_EXTENSION_INSTALLED
#error "SHIPMAP_PLANT_EXTENSION_INSTALLED must give the installed extension's absolute path"
#endif

namespace shipmap::db::odbc {

namespace {

// The absolute path of the file mapped at `address` (the program or a shared object), from the
// kernel's map of this process: dladdr gives the program's name as it was started (argv[0], which
// may be a bare "shipmap" resolved through PATH, or a path relative to a folder the process has
// since left), and a library's name as it was loaded. Empty when it cannot be told.
std::string file_mapped_at(const void* address) {
    std::FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return {};
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::string found;
    char line[4096 + 256];
    while (found.empty() && std::fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        int path_at = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &low, &high, &path_at) < 2 ||
            path_at == 0)
            continue;
        if (at < low || at >= high || line[path_at] != '/') continue;
        found = line + path_at;
        found.erase(found.find_last_not_of('\n') + 1);
        // The kernel marks a file replaced since it was mapped.
        if (found.ends_with(" (deleted)")) found.clear();
    }
    std::fclose(maps);
    return found;
}

}  // namespace

std::string plant_extension_path() {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto usable = [&](const fs::path& p) { return p.is_absolute() && fs::is_regular_file(p, ec); };
    // An explicit choice must be absolute: a relative one would depend on the folder the program
    // happens to be started in.
    if (const char* set = std::getenv("SHIPMAP_PLANT_EXTENSION"); set && *set)
        return usable(set) ? std::string(set) : std::string();
    // Beside the program or library holding this code (the build tree puts a copy there), or
    // where an installation puts it, relative to that folder or at the installed libdir. Every
    // candidate is absolute: nothing is ever looked up in the working folder.
    std::vector<fs::path> candidates;
    if (const std::string self =
            file_mapped_at(reinterpret_cast<const void*>(&plant_extension_path));
        !self.empty()) {
        const fs::path folder = fs::path(self).parent_path();
        candidates = {folder / "shipmap_plant.so", folder / "shipmap" / "shipmap_plant.so",
                      folder / SHIPMAP_PLANT_EXTENSION_FROM_BINDIR / "shipmap_plant.so"};
    }
    candidates.emplace_back(fs::path(SHIPMAP_PLANT_EXTENSION_INSTALLED));
    for (const fs::path& candidate : candidates)
        if (usable(candidate)) return fs::weakly_canonical(candidate, ec).string();
    return {};
}

namespace {

// --- handles and diagnostics

struct Diagnostic {
    std::string sqlstate;
    long native = 0;
    std::string text;
};

// "[unixODBC][Driver Manager]Data source name not found" → "Data source name not found".
std::string without_vendor_tags(std::string text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == '[') {
        const std::size_t close = text.find(']', i);
        if (close == std::string::npos) break;
        i = close + 1;
    }
    return core::trim(std::string_view(text).substr(i));
}

std::vector<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<Diagnostic> out;
    for (SQLSMALLINT record = 1; record <= 8; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::string text(1024, '\0');
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native,
                                     reinterpret_cast<SQLCHAR*>(text.data()),
                                     static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.assign(std::min<std::size_t>(static_cast<std::size_t>(length) + 1, 32767), '\0');
            rc = SQLGetDiagRec(type, handle, record, state, &native,
                               reinterpret_cast<SQLCHAR*>(text.data()),
                               static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        text.resize(std::min<std::size_t>(
            static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)), text.size()));
        text = without_vendor_tags(std::move(text));
        // The SQLite driver ends its texts with the native code: "... (1)".
        const std::string tail = " (" + std::to_string(native) + ")";
        if (text.size() > tail.size() && text.ends_with(tail))
            text.resize(text.size() - tail.size());
        out.push_back(
            {reinterpret_cast<const char*>(state), static_cast<long>(native), std::move(text)});
    }
    return out;
}

// "ORA-01017: ..." gives 1017; 0 when the text names no Oracle error.
long oracle_code_in(std::string_view text) {
    const std::size_t at = text.find("ORA-");
    if (at == std::string_view::npos || at + 9 > text.size()) return 0;
    long code = 0;
    const auto [end, ec] = std::from_chars(text.data() + at + 4, text.data() + at + 9, code);
    return ec == std::errc() && end == text.data() + at + 9 ? code : 0;
}

// The environment and connection handles of one physical session; shared by the session and its
// statements, so that a statement left open across a reconnection still frees its handle first.
struct Link {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
    bool alive = true;  // false once the connection is known to be lost
    const oracle::ServerDialect* dialect = &oracle::dialect_of(oracle::Product::Oracle);
    std::string dbms;                // the server's own name of its product
    std::optional<bool> row_arrays;  // the "Row_Arrays" setting; nothing: by product
    // Texts that must never reach a message: the password and the connection string.
    std::vector<std::string> secrets;
    // The link's statement handles, for a cancel from another thread.
    std::mutex statements_guard;
    std::vector<SQLHSTMT> statements;
    // The driver's server-side cursor (the dialect's server_cursor) could be switched on, and
    // whether it is on now.
    bool has_server_cursor = false;
    bool server_cursor_on = false;

    // Statements whose rows the caller reads come through the server-side cursor; the others
    // (the session's steps, the role's password among their values) are sent with their values
    // apart from the text, as the driver does without a cursor.
    void use_server_cursor_for(bool rows) {
        if (!has_server_cursor || server_cursor_on == rows) return;
        const auto attribute = static_cast<SQLINTEGER>(dialect->server_cursor.use_attribute);
        if (SQL_SUCCEEDED(
                SQLSetConnectAttr(dbc, attribute, reinterpret_cast<SQLPOINTER>(rows ? 1 : 0), 0)))
            server_cursor_on = rows;
    }

    Link() {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
            throw Error(0, "o gerenciador de drivers ODBC não pôde ser iniciado");
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
            SQLFreeHandle(SQL_HANDLE_ENV, env);
            throw Error(0, "o gerenciador de drivers ODBC não pôde criar uma conexão");
        }
    }
    ~Link() {
        // The plant extension's routines keep statements that would keep the file's connection
        // from closing.
        if (connected && dialect->plant_extension) {
            SQLHSTMT h = SQL_NULL_HSTMT;
            if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h))) {
                char release[] = "SELECT shipmap_release()";
                if (SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(release), SQL_NTS)))
                    SQLFetch(h);
                SQLFreeHandle(SQL_HANDLE_STMT, h);
            }
        }
        if (connected) SQLDisconnect(dbc);
        if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    std::string scrub(std::string text) const {
        for (const std::string& s : secrets) text = core::replace_all(std::move(text), s, "*****");
        return text;
    }

    // Throws the error the handle's diagnostics describe: ConnectionLost for a lost link.
    [[noreturn]] void fail(SQLSMALLINT type, SQLHANDLE handle, std::string_view context = {}) {
        const std::vector<Diagnostic> all = diagnostics(type, handle);
        Diagnostic first = all.empty()
                               ? Diagnostic{"HY000", 0, "o driver ODBC não informou a causa"}
                               : all.front();
        std::string text;
        bool lost = false;
        for (const Diagnostic& d : all) {
            if (text.find(d.text) == std::string::npos) text += (text.empty() ? "" : "; ") + d.text;
            // A refused connection is an error, not a lost one.
            lost = lost || (connected && oracle::is_lost_link(*dialect, d.sqlstate, d.native));
        }
        if (text.empty()) text = first.text;
        long code = first.native;
        if (const long ora = oracle_code_in(text);
            ora && (code == 0 || dialect->oracle_codes_in_text))
            code = ora;
        std::string message = std::string(context) + text + " (SQLSTATE " + first.sqlstate + ")";
        message = scrub(std::move(message));
        if (lost) {
            alive = false;
            throw ConnectionLost(static_cast<int>(code),
                                 "A conexão com o banco de dados foi perdida: " + message,
                                 first.sqlstate);
        }
        throw Error(static_cast<int>(code), message, first.sqlstate);
    }
};

[[noreturn]] void throw_lost() {
    throw ConnectionLost(0, "A conexão com o banco de dados foi perdida", "08003");
}

struct ParamSlot;

class Statement {
  public:
    explicit Statement(std::shared_ptr<Link> link) : link_(std::move(link)) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, link_->dbc, &handle_)))
            link_->fail(SQL_HANDLE_DBC, link_->dbc);
        const std::lock_guard lock(link_->statements_guard);
        link_->statements.push_back(handle_);
    }
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return handle_; }
    Link& link() const { return *link_; }
    // The values bound to the statement's markers: the driver may read them until it is freed.
    std::vector<ParamSlot> slots;
    void check(SQLRETURN rc) {
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) link_->fail(SQL_HANDLE_STMT, handle_);
    }

  private:
    std::shared_ptr<Link> link_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

// --- parameters

// A statement ready for the driver: `?` markers and the parameter name behind each.
struct Marked {
    std::string sql;
    std::vector<std::string> names;
    std::vector<std::size_t> offsets;  // of each `?` in sql
};

Marked to_markers(std::string_view sql) {
    Marked out;
    std::size_t from = 0;
    for (ParameterUse& use : find_parameter_uses(sql)) {
        out.sql.append(sql.substr(from, use.offset - from));
        out.offsets.push_back(out.sql.size());
        out.sql += '?';
        from = use.offset + use.length;
        out.names.push_back(std::move(use.name));
    }
    out.sql.append(sql.substr(from));
    return out;
}

SQL_TIMESTAMP_STRUCT to_timestamp(core::DateTime value) {
    const core::CivilDateTime c = core::to_civil(value);
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = static_cast<SQLSMALLINT>(c.year);
    ts.month = static_cast<SQLUSMALLINT>(c.month);
    ts.day = static_cast<SQLUSMALLINT>(c.day);
    ts.hour = static_cast<SQLUSMALLINT>(c.hour);
    ts.minute = static_cast<SQLUSMALLINT>(c.minute);
    ts.second = static_cast<SQLUSMALLINT>(c.second);
    return ts;
}

std::string iso_text(const SQL_TIMESTAMP_STRUCT& ts) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u", ts.year % 10000,
                  ts.month % 100u, ts.day % 100u, ts.hour % 100u, ts.minute % 100u,
                  ts.second % 100u);
    return buffer;
}

// One bound parameter value; kept alive until the statement has run.
struct ParamSlot {
    SQLSMALLINT c_type = SQL_C_CHAR;
    SQLSMALLINT sql_type = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLSMALLINT digits = 0;
    std::string bytes;
    SQLBIGINT integer = 0;
    double real = 0;
    SQL_TIMESTAMP_STRUCT timestamp{};
    SQLLEN indicator = 0;
};

Statement::~Statement() {
    const std::lock_guard lock(link_->statements_guard);
    std::erase(link_->statements, handle_);
    SQLFreeHandle(SQL_HANDLE_STMT, handle_);
}

ParamSlot slot_for(const BoundParam& p, const oracle::ServerDialect& dialect) {
    ParamSlot s;
    const Value& v = p.value;
    if (v.is_null()) {
        s.indicator = SQL_NULL_DATA;
        return s;
    }
    switch (p.type) {
        case FieldType::Float:
            if (dialect.exact_numbers && std::isfinite(v.as_float()) &&
                v.as_float() == std::trunc(v.as_float()) && std::fabs(v.as_float()) < 9e15) {
                // A whole number as a whole number: compared with an integer column, it keeps
                // the column's index (and its leakproof comparison under row security).
                s.c_type = SQL_C_SBIGINT;
                s.sql_type = SQL_BIGINT;
                s.size = 19;
                s.integer = static_cast<std::int64_t>(v.as_float());
                return s;
            }
            if (dialect.exact_numbers && std::isfinite(v.as_float())) {
                // The shortest text that reads back as the same double, as an exact decimal.
                char digits[32];
                const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v.as_float());
                s.bytes.assign(digits, ec == std::errc() ? end : digits);
                s.sql_type = SQL_NUMERIC;
                s.size = 38;
                s.indicator = static_cast<SQLLEN>(s.bytes.size());
                return s;
            }
            s.c_type = SQL_C_DOUBLE;
            s.sql_type = SQL_DOUBLE;
            s.size = 15;
            s.real = v.as_float();
            return s;
        case FieldType::Int8:
        case FieldType::Int16:
        case FieldType::Int32:
        case FieldType::Int64:
            s.c_type = SQL_C_SBIGINT;
            s.sql_type = SQL_BIGINT;
            s.size = 19;
            s.integer = v.as_int();
            return s;
        case FieldType::DateTime:
            if (dialect.typed_dates) {
                s.c_type = SQL_C_TYPE_TIMESTAMP;
                s.sql_type = SQL_TYPE_TIMESTAMP;
                s.size = 19;
                s.timestamp = to_timestamp(v.as_datetime());
                return s;
            }
            // The plant file keeps dates as text, as the embedded driver binds them.
            s.bytes = core::format_iso_datetime(v.as_datetime());
            break;
        case FieldType::Blob:
            s.c_type = SQL_C_BINARY;
            s.sql_type = SQL_LONGVARBINARY;
            s.bytes = v.as_blob().data;
            s.size = std::max<SQLULEN>(s.bytes.size(), 1);
            s.indicator = static_cast<SQLLEN>(s.bytes.size());
            return s;
        default:
            s.bytes = v.as_text();
    }
    if (s.bytes.empty()) {  // Oracle's rule: an empty text is NULL
        s.indicator = SQL_NULL_DATA;
        return s;
    }
    s.size = std::max<SQLULEN>(s.bytes.size(), 1);
    s.indicator = static_cast<SQLLEN>(s.bytes.size());
    return s;
}

// The dialect's name of the type a slot is bound with, for a typed marker; "" for a text or a
// NULL, whose type the server takes from where the marker stands.
std::string_view marker_type(const ParamSlot& s, const oracle::ServerDialect& dialect) {
    const oracle::ServerDialect::MarkerTypes& types = dialect.marker_types;
    if (s.indicator == SQL_NULL_DATA) return "";
    switch (s.sql_type) {
        case SQL_BIGINT:
            return types.integer;
        case SQL_NUMERIC:
            return types.decimal;
        case SQL_DOUBLE:
            return types.real;
        case SQL_TYPE_TIMESTAMP:
            return types.timestamp;
        case SQL_LONGVARBINARY:
            return types.binary;
        default:
            return "";
    }
}

// The statement's text with its markers: `?`, or CAST(? AS type) where the dialect names the
// bound value's type.
std::string with_markers(const Marked& marked, const std::vector<ParamSlot>& slots,
                         const oracle::ServerDialect& dialect) {
    std::string out;
    out.reserve(marked.sql.size() + 24 * slots.size());
    std::size_t slot = 0, from = 0;
    for (const std::size_t at : marked.offsets) {
        out.append(marked.sql, from, at - from);
        const std::string_view type = marker_type(slots[slot++], dialect);
        if (type.empty()) {
            out += '?';
        } else {
            out += "CAST(? AS ";
            out += type;
            out += ')';
        }
        from = at + 1;
    }
    out.append(marked.sql, from);
    return out;
}

// Binds each marker's value; the slots must stay where they are until the statement ran.
void bind_markers(Statement& stmt, const std::vector<std::string>& names,
                  const std::vector<BoundParam>& params, const oracle::ServerDialect& dialect,
                  std::vector<ParamSlot>& slots) {
    // Each marker is bound before any runs: the slots must not move.
    slots.clear();
    slots.reserve(names.size());
    for (const std::string& name : names) {
        const BoundParam* p = bound_value(params, name);
        if (!p) throw Error(0, "not all variables bound: no value for parameter :" + name);
        slots.push_back(slot_for(*p, dialect));
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        ParamSlot& s = slots[i];
        SQLPOINTER data = s.bytes.data();
        SQLLEN capacity = static_cast<SQLLEN>(s.bytes.size());
        if (s.c_type == SQL_C_DOUBLE) {
            data = &s.real;
            capacity = 0;
        } else if (s.c_type == SQL_C_SBIGINT) {
            data = &s.integer;
            capacity = 0;
        } else if (s.c_type == SQL_C_TYPE_TIMESTAMP) {
            data = &s.timestamp;
            capacity = 0;
        }
        stmt.check(SQLBindParameter(stmt.handle(), static_cast<SQLUSMALLINT>(i + 1),
                                    SQL_PARAM_INPUT, s.c_type, s.sql_type, s.size, s.digits, data,
                                    capacity, &s.indicator));
    }
}

// --- result columns

enum class Kind { Integer, Real, Text, Timestamp, Binary };

// Text of unknown length read into a bound buffer holds up to this many bytes; a longer value is
// an error, never cut.
constexpr SQLLEN kUnknownTextBytes = 2000;
constexpr SQLLEN kFirstPiece = 256;
constexpr SQLLEN kLongPiece = 64 * 1024;

struct OdbcColumn {
    ColumnInfo info;
    Kind kind = Kind::Text;
    SQLLEN width = 0;  // bytes per row in a bound array; 0: unbounded, read with SQLGetData
    // Bound arrays (one entry per row of the array), or the current row's value.
    std::vector<char> data;
    std::vector<SQLLEN> indicators;
    std::string long_value;
    mutable std::string scratch;
    // The current row's text when it had to be cleaned (db/text_cells.h), and that row.
    mutable std::string cleaned;
    mutable long cleaned_row = -1;
};

// Oracle's spelling of an ODBC type, for the mapping rules.
std::string declared_from_odbc(SQLSMALLINT type, SQLULEN size, SQLSMALLINT digits) {
    switch (type) {
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            if (size == 0 || digits < 0) return "NUMBER";
            return "NUMBER(" + std::to_string(size) + "," + std::to_string(digits) + ")";
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return "INTEGER";
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return "FLOAT";
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
            if (size == 0 || size > 32767) return "CLOB";
            return "VARCHAR2(" + std::to_string(size) + ")";
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
            return "CLOB";
        case SQL_TYPE_DATE:
        case SQL_TYPE_TIMESTAMP:
        case SQL_DATE:
        case SQL_TIMESTAMP:
            return "DATE";
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return "BLOB";
        default:
            return "";
    }
}

// How a column is read: from its declared type when there is one, else from the driver's type.
void choose_kind(OdbcColumn& c, SQLSMALLINT type, SQLULEN size,
                 const oracle::ServerDialect& dialect) {
    const SourceColumnType source = parse_declared_type(c.info.declared_type);
    int text_length = 0;
    switch (source.type) {
        case SourceType::Integer:
            c.kind = Kind::Integer;
            return;
        case SourceType::Bcd:
            c.kind = source.precision >= 1 && source.precision <= 18 ? Kind::Integer : Kind::Real;
            return;
        case SourceType::FmtBcd:
        case SourceType::Float:
            c.kind = Kind::Real;
            return;
        case SourceType::DateTime:
            // The plant file stores dates as text; Oracle gives a date-time.
            c.kind = dialect.typed_dates ? Kind::Timestamp : Kind::Text;
            text_length = 19;
            break;
        case SourceType::Blob:
            c.kind = Kind::Binary;
            return;
        case SourceType::Text:
            c.kind = Kind::Text;
            text_length = source.length;
            break;
        case SourceType::None:
            switch (type) {
                case SQL_TINYINT:
                case SQL_SMALLINT:
                case SQL_INTEGER:
                case SQL_BIGINT:
                    c.kind = Kind::Integer;
                    return;
                case SQL_REAL:
                case SQL_FLOAT:
                case SQL_DOUBLE:
                case SQL_NUMERIC:
                case SQL_DECIMAL:
                    c.kind = Kind::Real;
                    return;
                case SQL_BINARY:
                case SQL_VARBINARY:
                case SQL_LONGVARBINARY:
                    c.kind = Kind::Binary;
                    return;
                case SQL_TYPE_DATE:
                case SQL_TYPE_TIMESTAMP:
                    if (dialect.typed_dates) {
                        c.kind = Kind::Timestamp;
                        return;
                    }
                    break;
                default:
                    break;
            }
            c.kind = Kind::Text;
            // A plant file's driver guesses sizes from the first row; Oracle's are the column's.
            if (dialect.describes_columns && type != SQL_LONGVARCHAR && type != SQL_WLONGVARCHAR)
                text_length = static_cast<int>(std::min<SQLULEN>(size, 32767));
            else if (!dialect.describes_columns)
                text_length = -1;
            break;
    }
    if (c.kind == Kind::Timestamp) return;
    if (text_length < 0)
        c.width = kUnknownTextBytes + 1;
    else if (text_length > 0 && text_length <= 8000)
        c.width = static_cast<SQLLEN>(text_length) * 4 + 1;  // UTF-8: up to four bytes each
    else if (!dialect.describes_columns && text_length == 0)
        c.width = kUnknownTextBytes + 1;
}

// --- the cursor

class OdbcCursor : public Cursor {
  public:
    OdbcCursor(std::unique_ptr<Statement> stmt, std::vector<OdbcColumn> columns, int fetch_rows,
               long rows_until_loss, const oracle::ServerDialect& dialect,
               std::optional<bool> row_arrays)
        : stmt_(std::move(stmt)), columns_(std::move(columns)), rows_until_loss_(rows_until_loss) {
        for (const OdbcColumn& c : columns_) {
            infos_.push_back(c.info);
            if (c.kind == Kind::Binary || (c.kind == Kind::Text && c.width == 0)) block_ = false;
        }
        // The dialect says whether arrays pay (server_dialect.h); the "Row_Arrays" setting
        // decides otherwise.
        if (!row_arrays.value_or(dialect.row_arrays)) block_ = false;
        rows_ = block_ ? static_cast<SQLULEN>(std::max(fetch_rows, 1)) : 1;
        if (block_) bind_arrays();
    }

    const std::vector<ColumnInfo>& columns() const override { return infos_; }

    bool next() override {
        if (done_) return false;
        try {
            return advance();
        } catch (...) {
            done_ = true;  // a failed fetch leaves nothing to read
            throw;
        }
    }

    bool advance() {
        if (rows_until_loss_ == 0) stmt_->link().alive = false;  // the loss a test armed
        if (!stmt_->link().alive) throw_lost();
        if (rows_until_loss_ > 0) --rows_until_loss_;
        if (block_ && row_ + 1 < fetched_) {
            ++row_;
            ++reads_;
            return true;
        }
        const SQLRETURN rc = SQLFetch(stmt_->handle());
        if (rc == SQL_NO_DATA) {
            done_ = true;
            return false;
        }
        stmt_->check(rc);
        row_ = 0;
        if (block_) {
            if (fetched_ == 0) {
                done_ = true;
                return false;
            }
            if (rc == SQL_SUCCESS_WITH_INFO) {
                for (SQLULEN r = 0; r < fetched_; ++r)
                    if (status_[r] == SQL_ROW_ERROR)
                        stmt_->link().fail(SQL_HANDLE_STMT, stmt_->handle());
                check_truncation();
            }
        } else {
            read_row();
        }
        ++reads_;
        return true;
    }

    bool is_null(int c) const override { return indicator(c) == SQL_NULL_DATA; }

    Value value(int c) const override {
        if (is_null(c)) return Value();
        const OdbcColumn& col = column(c);
        switch (col.kind) {
            case Kind::Integer:
                return Value(static_cast<std::int64_t>(integer(c)));
            case Kind::Real:
                return Value(real(c));
            case Kind::Binary:
                return Value(Bytes{std::string(text_value(c))});
            default:
                return Value(std::string(text_value(c)));
        }
    }
    std::int64_t int_value(int c) const override {
        if (is_null(c)) return 0;
        switch (column(c).kind) {
            case Kind::Integer:
                return integer(c);
            case Kind::Real:
                return static_cast<std::int64_t>(std::llround(real(c)));
            default:
                return Value(std::string(text_value(c))).as_int();
        }
    }
    double float_value(int c) const override {
        if (is_null(c)) return 0;
        switch (column(c).kind) {
            case Kind::Integer:
                return static_cast<double>(integer(c));
            case Kind::Real:
                return real(c);
            default:
                return Value(std::string(text_value(c))).as_float();
        }
    }
    std::string_view text_value(int c) const override {
        if (is_null(c)) return {};
        const OdbcColumn& col = column(c);
        switch (col.kind) {
            case Kind::Integer:
                col.scratch = std::to_string(integer(c));
                return col.scratch;
            case Kind::Real:
                col.scratch = Value(real(c)).as_text();
                return col.scratch;
            case Kind::Timestamp:
                col.scratch = iso_text(*reinterpret_cast<const SQL_TIMESTAMP_STRUCT*>(cell(c)));
                return col.scratch;
            default: {
                const std::string_view raw =
                    !block_ ? std::string_view(col.long_value)
                            : std::string_view(cell(c), static_cast<std::size_t>(
                                                            std::min(indicator(c), col.width - 1)));
                if (col.kind != Kind::Text) return raw;
                // A text cleaned once for this row stays where it is.
                if (col.cleaned_row == reads_) return col.cleaned;
                const std::string_view clean = clean_text_cell(raw, col.cleaned);
                if (clean.data() == col.cleaned.data()) col.cleaned_row = reads_;
                return clean;
            }
        }
    }

  private:
    static SQLLEN cell_width(const OdbcColumn& c) {
        switch (c.kind) {
            case Kind::Integer:
                return sizeof(SQLBIGINT);
            case Kind::Real:
                return sizeof(double);
            case Kind::Timestamp:
                return sizeof(SQL_TIMESTAMP_STRUCT);
            default:
                return c.width;
        }
    }
    static SQLSMALLINT c_type(Kind kind) {
        switch (kind) {
            case Kind::Integer:
                return SQL_C_SBIGINT;
            case Kind::Real:
                return SQL_C_DOUBLE;
            case Kind::Timestamp:
                return SQL_C_TYPE_TIMESTAMP;
            case Kind::Binary:
                return SQL_C_BINARY;
            default:
                return SQL_C_CHAR;
        }
    }

    const OdbcColumn& column(int c) const { return columns_[static_cast<std::size_t>(c)]; }
    SQLLEN indicator(int c) const {
        const OdbcColumn& col = column(c);
        return col.indicators[block_ ? row_ : 0];
    }
    const char* cell(int c) const {
        const OdbcColumn& col = column(c);
        const SQLLEN width = cell_width(col);
        return col.data.data() + static_cast<std::size_t>(width) * (block_ ? row_ : 0);
    }
    SQLBIGINT integer(int c) const {
        SQLBIGINT v;
        std::memcpy(&v, cell(c), sizeof v);
        return v;
    }
    double real(int c) const {
        double v;
        std::memcpy(&v, cell(c), sizeof v);
        return v;
    }

    void bind_arrays() {
        SQLHSTMT h = stmt_->handle();
        stmt_->check(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE,
                                    reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0));
        stmt_->check(
            SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows_), 0));
        stmt_->check(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0));
        status_.assign(rows_, SQL_ROW_SUCCESS);
        stmt_->check(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0));
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            OdbcColumn& c = columns_[i];
            const SQLLEN width = cell_width(c);
            c.data.assign(static_cast<std::size_t>(width) * rows_, '\0');
            c.indicators.assign(rows_, 0);
            stmt_->check(SQLBindCol(h, static_cast<SQLUSMALLINT>(i + 1), c_type(c.kind),
                                    c.data.data(), width, c.indicators.data()));
        }
    }

    // A value longer than its bound buffer is an error, never a cut text.
    void check_truncation() const {
        for (const OdbcColumn& c : columns_) {
            if (c.kind != Kind::Text) continue;
            for (SQLULEN r = 0; r < fetched_; ++r) {
                const SQLLEN n = c.indicators[r];
                if (n == SQL_NO_TOTAL || n >= c.width)
                    throw Error(0, "a coluna " + c.info.name + " trouxe um texto maior que " +
                                       std::to_string(c.width - 1) +
                                       " bytes, o máximo que esta leitura aceita");
            }
        }
    }

    // Row by row: every column through SQLGetData, long values in pieces. A driver may fill the
    // whole buffer it is given, so the first piece asks for little and only a longer value for
    // more.
    void read_row() {
        SQLHSTMT h = stmt_->handle();
        if (piece_.empty()) piece_.resize(static_cast<std::size_t>(kLongPiece));
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            OdbcColumn& c = columns_[i];
            const auto number = static_cast<SQLUSMALLINT>(i + 1);
            c.indicators.resize(1);
            c.indicators[0] = 0;
            if (c.kind != Kind::Text && c.kind != Kind::Binary) {
                c.data.resize(static_cast<std::size_t>(cell_width(c)));
                stmt_->check(SQLGetData(h, number, c_type(c.kind), c.data.data(), cell_width(c),
                                        c.indicators.data()));
                continue;
            }
            c.long_value.clear();
            const SQLLEN terminator = c.kind == Kind::Text ? 1 : 0;
            for (SQLLEN size = kFirstPiece;; size = kLongPiece) {
                SQLLEN n = 0;
                const SQLRETURN rc = SQLGetData(h, number, c_type(c.kind), piece_.data(), size, &n);
                if (rc == SQL_NO_DATA) break;
                stmt_->check(rc);
                if (n == SQL_NULL_DATA) {
                    c.indicators[0] = SQL_NULL_DATA;
                    break;
                }
                const SQLLEN room = size - terminator;
                const SQLLEN got = (n == SQL_NO_TOTAL || n > room) ? room : n;
                c.long_value.append(piece_.data(), static_cast<std::size_t>(got));
                if (rc == SQL_SUCCESS) break;
            }
            if (c.indicators[0] != SQL_NULL_DATA)
                c.indicators[0] = static_cast<SQLLEN>(c.long_value.size());
        }
    }

    std::unique_ptr<Statement> stmt_;
    std::vector<OdbcColumn> columns_;
    std::vector<ColumnInfo> infos_;
    long rows_until_loss_;
    std::string piece_;  // row by row: the buffer long values are read through
    bool block_ = true;
    SQLULEN rows_ = 1;
    SQLULEN fetched_ = 0;
    std::vector<SQLUSMALLINT> status_;  // the state of each row of the array
    SQLULEN row_ = 0;
    long reads_ = 0;  // rows made current so far
    bool done_ = false;
};

// --- the session

class OdbcSession : public Session {
  public:
    OdbcSession(std::shared_ptr<Link> link)
        : link_(std::move(link)),
          translations_(link_->dialect->target.value_or(oracle::Target::Sqlite)) {}

    void set_fetch_rows(int rows) override { fetch_rows_ = rows; }
    std::string product() const override { return link_->dbms; }

    void interrupt() noexcept override {
        if (!link_->dialect->cancels_from_another_thread) return;
        const std::lock_guard lock(link_->statements_guard);
        for (SQLHSTMT statement : link_->statements) SQLCancel(statement);
    }

    void begin_consistent_read() override {
        check_alive();
        if (in_read_) return;
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(link_->dbc, SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                             SQL_IS_UINTEGER)))
            link_->fail(SQL_HANDLE_DBC, link_->dbc);
        in_read_ = true;
        // A server reads each statement at its own moment unless the transaction says otherwise.
        if (!link_->dialect->consistent_read.empty())
            run_to_end(link_->dialect->consistent_read, {});
    }

    void end_consistent_read() override {
        if (!in_read_) return;
        in_read_ = false;
        if (!link_->connected) return;
        SQLEndTran(SQL_HANDLE_DBC, link_->dbc, SQL_ROLLBACK);
        SQLSetConnectAttr(link_->dbc, SQL_ATTR_AUTOCOMMIT,
                          reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
    }

    std::unique_ptr<Cursor> open(std::string_view sql,
                                 const std::vector<BoundParam>& params) override {
        check_alive();
        const long rows_until_loss = takes_armed_loss(sql) ? loss_rows_ : -1;
        std::string text(sql);
        std::vector<std::string> column_types, column_parameters;
        if (link_->dialect->target) {
            oracle::Translation t = translate(sql);
            if (t.kind == oracle::StatementKind::SetRole)
                throw Error(0, "the statement returns no rows");
            text = std::move(t.sql);
            // A plant file's driver guesses its columns' types: the plant describes them, the
            // translation fills in expressions and echoed parameters.
            if (!link_->dialect->describes_columns) {
                column_types = described_types(text);
                for (std::size_t i = 0; i < t.columns.size(); ++i) {
                    if (i >= column_types.size()) column_types.emplace_back();
                    if (column_types[i].empty()) column_types[i] = t.columns[i].declared_type;
                    column_parameters.push_back(t.columns[i].parameter);
                }
            }
        }
        auto stmt = run(text, params, true);
        SQLSMALLINT count = 0;
        stmt->check(SQLNumResultCols(stmt->handle(), &count));
        if (count <= 0) throw Error(0, "the statement returns no rows");
        std::vector<OdbcColumn> columns(static_cast<std::size_t>(count));
        for (SQLSMALLINT i = 0; i < count; ++i) {
            OdbcColumn& c = columns[static_cast<std::size_t>(i)];
            std::string name(256, '\0');
            SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            stmt->check(SQLDescribeCol(stmt->handle(), static_cast<SQLUSMALLINT>(i + 1),
                                       reinterpret_cast<SQLCHAR*>(name.data()),
                                       static_cast<SQLSMALLINT>(name.size()), &name_length, &type,
                                       &size, &digits, &nullable));
            name.resize(std::min<std::size_t>(
                static_cast<std::size_t>(std::max<SQLSMALLINT>(name_length, 0)), name.size() - 1));
            c.info.name = std::move(name);
            const auto index = static_cast<std::size_t>(i);
            if (link_->dialect->describes_columns) {
                c.info.declared_type = declared_from_odbc(type, size, digits);
            } else {
                if (index < column_types.size()) c.info.declared_type = column_types[index];
                if (c.info.declared_type.empty() && index < column_parameters.size() &&
                    !column_parameters[index].empty())
                    c.info.declared_type = declared_type_of_param(params, column_parameters[index]);
            }
            choose_kind(c, type, size, *link_->dialect);
        }
        return std::make_unique<OdbcCursor>(std::move(stmt), std::move(columns), fetch_rows_,
                                            rows_until_loss, *link_->dialect, link_->row_arrays);
    }

    void execute(std::string_view sql, const std::vector<BoundParam>& params) override {
        check_alive();
        if (takes_armed_loss(sql)) {
            link_->alive = false;
            throw_lost();
        }
        if (!link_->dialect->target) {
            run_to_end(sql, params);
            return;
        }
        oracle::Translation t = translate(sql);
        if (t.kind == oracle::StatementKind::SetRole) {
            std::vector<BoundParam> role = {{"ROLE", FieldType::Text, Value(t.role)},
                                            {"PASSWORD", FieldType::Text, Value(t.role_password)}};
            t.role_password.assign(t.role_password.size(), '\0');
            run_to_end(link_->dialect->role_statement, role);
            return;
        }
        run_to_end(t.sql, params);
    }

    void simulate_loss() override { link_->alive = false; }

    void simulate_loss_in(std::string fragment, long rows) override {
        loss_fragment_ = std::move(fragment);
        loss_rows_ = rows < 0 ? 0 : rows;
    }

    // What the dialect has every new session run first.
    void set_up() {
        if (!link_->dialect->session_setup.empty()) run_to_end(link_->dialect->session_setup, {});
    }

    // The plant file's logon, checked by the plant extension.
    void login(const std::string& user, const std::string& password) {
        try {
            run_to_end("SELECT shipmap_login(:U, :P)", {{"U", FieldType::Text, Value(user)},
                                                        {"P", FieldType::Text, Value(password)}});
        } catch (const ConnectionLost&) {
            throw;
        } catch (const Error& e) {
            if (std::string_view(e.what()).find("shipmap_login") != std::string_view::npos)
                throw Error(0,
                            "a fonte de dados SQLite não carregou a extensão da fábrica "
                            "(shipmap_plant.so): confira o atributo LoadExt",
                            e.sqlstate());
            throw;
        }
    }

  private:
    void check_alive() const {
        if (!link_->alive) throw_lost();
    }
    bool takes_armed_loss(std::string_view sql) {
        if (loss_fragment_.empty() || sql.find(loss_fragment_) == std::string_view::npos)
            return false;
        loss_fragment_.clear();
        return true;
    }

    oracle::Translation translate(std::string_view sql) {
        try {
            return translations_.get(sql);
        } catch (const oracle::TranslateError& e) {
            throw Error(0, std::string("não foi possível traduzir a instrução: ") + e.what());
        }
    }

    // The declared types of a translated statement's result columns, as the plant file
    // describes them ("" for an expression).
    std::vector<std::string> described_types(const std::string& sql) {
        if (auto it = described_.find(sql); it != described_.end()) return it->second;
        auto stmt = run("SELECT shipmap_describe(:SQL)", {{"SQL", FieldType::Text, Value(sql)}});
        std::string text(4096, '\0');
        std::string all;
        SQLRETURN rc = SQLFetch(stmt->handle());
        stmt->check(rc);
        for (;;) {
            SQLLEN n = 0;
            rc = SQLGetData(stmt->handle(), 1, SQL_C_CHAR, text.data(),
                            static_cast<SQLLEN>(text.size()), &n);
            if (rc == SQL_NO_DATA || n == SQL_NULL_DATA) break;
            stmt->check(rc);
            const auto room = static_cast<SQLLEN>(text.size()) - 1;
            all.append(text.data(),
                       static_cast<std::size_t>(n == SQL_NO_TOTAL || n > room ? room : n));
            if (rc == SQL_SUCCESS) break;
        }
        std::vector<std::string> types;
        std::size_t from = 0;
        for (;;) {
            const std::size_t end = all.find('\n', from);
            types.push_back(all.substr(from, end == std::string::npos ? end : end - from));
            if (end == std::string::npos) break;
            from = end + 1;
        }
        if (described_.size() >= 256) described_.clear();
        described_.emplace(sql, types);
        return types;
    }

    // Runs a statement: `:NAME` markers become `?`, each bound by name. `rows_read`: the caller
    // reads its rows (through the server-side cursor where there is one).
    std::unique_ptr<Statement> run(std::string_view sql, const std::vector<BoundParam>& params,
                                   bool rows_read = false) {
        link_->use_server_cursor_for(rows_read);
        const Marked marked = to_markers(sql);
        auto stmt = std::make_unique<Statement>(link_);
        bind_markers(*stmt, marked.names, params, *link_->dialect, stmt->slots);
        std::string text = with_markers(marked, stmt->slots, *link_->dialect);
        const SQLRETURN rc = SQLExecDirect(stmt->handle(), reinterpret_cast<SQLCHAR*>(text.data()),
                                           static_cast<SQLINTEGER>(text.size()));
        if (rc != SQL_NO_DATA) stmt->check(rc);
        return stmt;
    }

    // Runs a statement for its effect: a result it gives is read to its end, which is when a
    // driver that runs statements step by step calls the routines in it.
    void run_to_end(std::string_view sql, const std::vector<BoundParam>& params) {
        auto stmt = run(sql, params);
        SQLSMALLINT count = 0;
        stmt->check(SQLNumResultCols(stmt->handle(), &count));
        if (count <= 0) return;
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt->handle());
            if (rc == SQL_NO_DATA) break;
            stmt->check(rc);
        }
    }

    std::shared_ptr<Link> link_;
    int fetch_rows_ = 300;
    bool in_read_ = false;  // inside begin_consistent_read()
    oracle::TranslationCache translations_;
    std::unordered_map<std::string, std::vector<std::string>> described_;
    std::string loss_fragment_;
    long loss_rows_ = 0;
};

std::string info_text(Link& link, SQLUSMALLINT what) {
    std::string text(256, '\0');
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(link.dbc, what, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length)))
        link.fail(SQL_HANDLE_DBC, link.dbc);
    text.resize(std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)),
                                      text.size() - 1));
    return text;
}

// The driver manager and its configuration library (which it loads when it reads odbc.ini and
// odbcinst.ini) keep process-wide caches that they never free. A host that unloads this library
// would unload them with it and lose those caches at each load; once used, they stay loaded.
void keep_driver_manager_loaded() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&SQLAllocHandle), &info) && info.dli_fname)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// A refused connection said in Portuguese where the server's client library said it in English
// (PostgreSQL's libpq): the refusal first, as the plant says it, then the server's own words.
// A refused password is the plant's ORA-01017 (code 1017), whatever server refused it.
Error said_in_portuguese(const Error& e, const std::string& context) {
    const std::string what = e.what();
    if (what.rfind(context, 0) != 0) return e;
    const std::string cause = what.substr(context.size());
    static const struct {
        const char* phrase;
        int code;  // 0: the error's own
        const char* says;
    } known[] = {
        {"password authentication failed for user", 1017,
         "ORA-01017: nome do usuário/senha inválido; logon negado"},
        {"no password supplied", 1017, "ORA-01017: nome do usuário/senha inválido; logon negado"},
        // A login the server keeps from logging on (NOLOGIN), told only to who gave its password.
        {"is not permitted to log in", 28000, "ORA-28000: a conta está bloqueada"},
        {"too many clients already", 0,
         "o servidor já atende o máximo de conexões que aceita; tente de novo mais tarde"},
        {"too many connections for role", 0,
         "o usuário já tem o máximo de conexões que o servidor lhe permite"},
        {"the database system is starting up", 0,
         "o servidor ainda está iniciando; tente de novo em instantes"},
        {"the database system is shutting down", 0, "o servidor está sendo desligado"},
        {"Connection refused", 0,
         "o servidor recusou a conexão (nenhum servidor atende nesse endereço e porta)"},
        {"No such file or directory", 0,
         "nenhum servidor atende nesse endereço (a pasta do soquete não tem o servidor)"},
        {"could not translate host name", 0, "o nome do servidor não foi encontrado"},
        {"timeout expired", 0, "o servidor não respondeu a tempo"},
    };
    for (const auto& k : known)
        if (cause.find(k.phrase) != std::string::npos)
            return Error(k.code ? k.code : e.code(),
                         context + k.says + " (o servidor disse: " + cause + ")", e.sqlstate());
    return e;
}

std::shared_ptr<Link> connect_link(const Attributes& attributes, const std::string& server,
                                   const std::string& password) {
    std::string text = format_connection_string(attributes);
    if (text.size() > 4000)
        throw Error(0, "a fonte de dados ODBC \"" + describe_server(server) +
                           "\" é longa demais para um texto de conexão");
    auto link = std::make_shared<Link>();
    link->secrets = {text};
    if (password.size() >= 3) link->secrets.push_back(password);
    const SQLRETURN rc = SQLDriverConnect(
        link->dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
        static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    std::fill(text.begin(), text.end(), '\0');
    keep_driver_manager_loaded();
    if (!SQL_SUCCEEDED(rc)) {
        const std::string context =
            "Não foi possível conectar à fonte de dados ODBC \"" + describe_server(server) + "\": ";
        try {
            link->fail(SQL_HANDLE_DBC, link->dbc, context);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const Error& e) {
            throw said_in_portuguese(e, context);
        }
    }
    link->connected = true;
    return link;
}

}  // namespace

namespace {

// Switches the driver's server-side cursor on where the dialect knows how and the connection
// string leaves the choice to the program. A driver that refuses keeps its own way of reading a
// result (all of it at execute), which only costs memory.
void use_server_cursor(Link& link, const Attributes& attributes) {
    const oracle::ServerDialect::ServerCursor& cursor = link.dialect->server_cursor;
    if (cursor.driver_prefix.empty()) return;
    const std::string driver = info_text(link, SQL_DRIVER_NAME);
    if (driver.size() < cursor.driver_prefix.size() ||
        !core::iequals(std::string_view(driver).substr(0, cursor.driver_prefix.size()),
                       cursor.driver_prefix))
        return;
    if (!resolved_attribute(attributes, std::string(cursor.option).c_str()).empty()) return;
    if (!SQL_SUCCEEDED(SQLSetConnectAttr(link.dbc, static_cast<SQLINTEGER>(cursor.fetch_attribute),
                                         reinterpret_cast<SQLPOINTER>(cursor.fetch_rows), 0)))
        return;
    link.has_server_cursor = true;
    link.use_server_cursor_for(true);
}

bool names_sqlite_driver(const Attributes& attributes) {
    return core::to_upper_ascii(resolved_attribute(attributes, "Driver")).find("SQLITE") !=
           std::string::npos;
}

// The SQLite ODBC driver's own trace writes every statement with its bound values, the
// passwords of the logon and of the role among them, into a file anyone may read: a plant
// connection never traces.
void refuse_driver_trace(const Attributes& attributes, const std::string& server) {
    // Attribute names are compared without regard to case, here and in odbc.ini.
    if (!core::trim(resolved_attribute(attributes, "Tracefile")).empty())
        throw Error(0, "A fonte de dados ODBC \"" + describe_server(server) +
                           "\" pede o rastreio do driver (Tracefile), que gravaria as senhas "
                           "em claro; retire o atributo Tracefile para conectar.");
}

// What the SQLite ODBC driver needs for a plant file: the plant extension, and no new empty
// file for a mistyped path. It is given no login: the plant extension checks it.
void prepare_for_plant_file(Attributes& attributes) {
    std::erase_if(attributes, [](const auto& a) {
        return core::iequals(a.first, "UID") || core::iequals(a.first, "PWD");
    });
    if (!find_attribute(attributes, "LoadExt")) {
        const std::string extension = plant_extension_path();
        if (extension.empty())
            throw Error(0,
                        "A extensão da fábrica para SQLite (shipmap_plant.so) não foi encontrada; "
                        "indique-a em SHIPMAP_PLANT_EXTENSION ou no atributo LoadExt da fonte de "
                        "dados.");
        attributes.emplace_back("LoadExt", extension);
    }
    if (!find_attribute(attributes, "NoCreat")) attributes.emplace_back("NoCreat", "1");
}

}  // namespace

std::unique_ptr<Session> OdbcDriver::connect(const Settings& settings) {
    const std::string server = core::trim(settings.value_or(kDatabase, ""));
    if (server.empty())
        throw Error(0,
                    "nenhuma fonte de dados ODBC informada (configuração \"SERVER NAME\"; a "
                    "conexão não foi configurada: chame DBSyncXE antes)");
    Attributes attributes = connection_attributes(server, settings.value_or(kUserName, ""),
                                                  settings.value_or(kPassword, ""));
    // The login, whether the settings or the connection string gave it.
    const std::string* uid = find_attribute(attributes, "UID");
    const std::string* pwd = find_attribute(attributes, "PWD");
    const std::string user = uid ? *uid : "", password = pwd ? *pwd : "";

    // A data source is looked up first: a plant file behind it is opened as one from the start
    // (never created when mistyped, never traced).
    bool plant_file = names_sqlite_driver(attributes);
    if (plant_file) {
        refuse_driver_trace(attributes, server);
        const std::string file = resolved_attribute(attributes, "Database");
        std::error_code ec;
        if (!file.empty() && !std::filesystem::exists(file, ec))
            throw Error(0, "Não foi possível conectar à fonte de dados ODBC \"" +
                               describe_server(server) + "\": o arquivo da fábrica \"" +
                               core::for_message(file) + "\" não existe");
        prepare_for_plant_file(attributes);
    }
    auto link = connect_link(attributes, server, password);
    const std::string dbms = info_text(*link, SQL_DBMS_NAME);
    const oracle::ServerDialect* dialect = oracle::dialect_for_dbms(dbms);
    if (!dialect)
        throw Error(0, "A fonte de dados ODBC \"" + describe_server(server) +
                           "\" é um banco de dados " + core::for_message(dbms) +
                           "; este programa conecta-se somente a Oracle, PostgreSQL ou SQLite.");
    if (dialect->plant_extension && !plant_file) {
        // A data source whose driver turned out to be SQLite's: again, as a plant file.
        refuse_driver_trace(attributes, server);
        prepare_for_plant_file(attributes);
        link.reset();
        link = connect_link(attributes, server, password);
    }
    link->dialect = dialect;
    link->dbms = dbms;
    use_server_cursor(*link, attributes);
    if (const auto arrays = settings.get(kRowArrays))
        link->row_arrays = core::iequals(*arrays, "on") || core::iequals(*arrays, "true");
    auto session = std::make_unique<OdbcSession>(link);
    if (dialect->plant_extension) session->login(user, password);
    session->set_up();
    return session;
}

void register_odbc_driver(const std::string& id) {
    register_driver(id, [id] { return std::make_shared<OdbcDriver>(id); });
}

}  // namespace shipmap::db::odbc
