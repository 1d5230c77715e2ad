#pragma once
// Oracle SQL → SQLite SQL.
//
// The library keeps every statement in the Oracle dialect the plant's database speaks. Where the
// database is not Oracle, each text goes through translate(), which parses it (lexer → parser →
// syntax tree), resolves its names, rewrites what changes shape or meaning (outer joins written
// `(+)`, empty texts, DECODE, date arithmetic, PL/SQL call blocks) and generates a SQLite or
// PostgreSQL statement with Oracle's meaning. What lies outside the supported subset is a
// TranslateError naming the line and column; a text is never passed on silently changed.
//
// The emitted SQL relies on:
//   - the plant database's naming: a table SCHEMA.TABLE is the SQLite table "SCHEMA.TABLE"
//     (upper case, one quoted identifier); a stored routine SCHEMA.PKG.NAME is the SQLite function
//     "SCHEMA.PKG.NAME"; DUAL is a one-row table or view;
//   - DATE values stored and bound as text 'YYYY-MM-DD HH:MM:SS' (local time), empty strings
//     stored as NULL;
//   - the runtime functions of register_runtime() on the connection;
//   - double-quoted-string fallback switched off (SQLITE_DBCONFIG_DQS_DML and _DDL set to 0), so a
//     wrong quoted name fails instead of becoming a string.
//
// translate() is a pure function of its text: it is safe to call from any thread and its result
// may be cached by text.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace shipmap::db::oracle {

// A text the translator refuses. line() and column() are 1-based; columns count characters
// (UTF-8 code points), not bytes. what() reads "line L, column C: message (near "excerpt")".
// The excerpt of a SET ROLE text never reaches past IDENTIFIED BY, so a role password is never
// part of an error.
class TranslateError : public std::runtime_error {
  public:
    TranslateError(int line, int column, const std::string& message, const std::string& excerpt);
    int line() const { return line_; }
    int column() const { return column_; }
    // The message alone, without place and excerpt.
    const std::string& message() const { return message_; }

  private:
    int line_;
    int column_;
    std::string message_;
};

enum class StatementKind {
    Query,    // SELECT …: sql is one SQLite SELECT
    Call,     // BEGIN routine(…); …; END;  sql is one SELECT calling the routines in order
    SetRole,  // SET ROLE r [IDENTIFIED BY pw]: role and role_password set, sql empty
    Other,    // reserved: no text translates to it today
};

struct ResultColumn {
    // The name Oracle returns: an unquoted alias or column in upper case, a quoted one as written,
    // an expression without alias as its text without blanks, in upper case outside quotes.
    std::string name;
    // Oracle-style type when the translator knows it ("NUMBER", "NUMBER(9,3)", "VARCHAR2(60)",
    // "DATE"); "" when unknown (a column read straight from a table: ask the database, which keeps
    // the declared type of such a column through derived tables).
    std::string declared_type;
    // When the column is a bind parameter echoed back (`:DATA_ABATE P_DATA_ABATE`, also through
    // derived tables): its name as written, without the colon. The caller types the column from
    // the value it binds. "" otherwise.
    std::string parameter;
};

struct Translation {
    StatementKind kind = StatementKind::Query;
    std::string sql;                    // SQLite text; empty for SetRole
    std::vector<ResultColumn> columns;  // Query: one per result column in order; empty when a
                                        // `*` over a plain table hides the list
    std::string role, role_password;    // SetRole only; an unquoted role is upper-cased, the
                                        // password is taken as written (quotes removed)
};

// The database a translation is written for.
enum class Target {
    Sqlite,    // the plant file: the runtime of register_runtime() on the connection
    Postgres,  // a PostgreSQL plant: the plant loader's shipmap_runtime schema on the server
};

// Translates one Oracle statement for `target`. Throws TranslateError.
//
// Parameters stay `:NAME` (also `:1`); when one name is written with different letter cases the
// first spelling is used for all, so each Oracle parameter is one SQLite parameter. A PL/SQL
// block holding several calls becomes one SELECT whose result columns call the routines left to
// right, in the order written.
Translation translate(std::string_view oracle_text, Target target = Target::Sqlite);

// Translations kept by text, for a driver that translates every statement it runs (the same few
// statements run again and again). A SET ROLE is translated each time and never kept, so a role
// password lives no longer than the caller's copy. At most `limit` texts; full, it starts over.
class TranslationCache {
  public:
    explicit TranslationCache(Target target = Target::Sqlite, std::size_t limit = 512)
        : target_(target), limit_(limit) {}
    // The translation of `text`; throws TranslateError.
    Translation get(std::string_view text);

  private:
    Target target_;
    std::size_t limit_;
    std::unordered_map<std::string, Translation> cache_;
};

// Registers on an open connection the runtime functions the emitted SQL calls (ORA_CONCAT,
// ORA_TO_CHAR, ORA_TRUNC, ORA_USER, ORA_TRIM, ORA_LIKE, ...). `session_user` is what USER returns
// (an empty text reads as NULL); it is called on the connection's thread each time USER is
// evaluated. Call once per connection, before preparing translated statements. Throws
// std::runtime_error when SQLite refuses a registration.
// `server_now` is the database server's clock for SYSDATE, as "YYYY-MM-DD HH:MM:SS"; when empty,
// the machine's local clock. SYSDATE is read once per statement.
void register_runtime(sqlite3* db, std::function<std::string()> session_user,
                      std::function<std::string()> server_now = {});

}  // namespace shipmap::db::oracle
