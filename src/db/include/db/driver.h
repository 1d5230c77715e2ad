#pragma once
// The interface between Connection/Query and a database backend. A Driver opens physical
// sessions; a Session prepares statements; a Cursor walks a result row by row.
// None of these objects is thread-safe: a session and its cursors are used by one thread at a
// time (a table feed's worker, or the thread that owns the connection).
// Errors are db::Error; a lost physical connection is db::ConnectionLost.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/settings.h"
#include "db/value.h"

namespace shipmap::db {

// The driver of the embedded plant database (a file): registered by the programs that offer it.
inline constexpr const char* kPlantFileDriverId = "Plant";

// A named parameter as bound by the caller.
struct BoundParam {
    std::string name;  // without the colon; matched without regard to case
    FieldType type = FieldType::Unknown;
    Value value;  // NULL when unset
};

// The value bound under `name` (names compared without regard to case; of two, the last), or
// nullptr when none is, or when it is an untyped NULL: a backend refuses to run the statement then.
const BoundParam* bound_value(const std::vector<BoundParam>& params, std::string_view name);
// The declared type a result column echoing the parameter `name` takes from the type it is bound
// with ("" when it is not bound).
std::string declared_type_of_param(const std::vector<BoundParam>& params, std::string_view name);

struct ColumnInfo {
    std::string name;
    std::string declared_type;  // the database's declared type, "" when it has none
};

// Rows of one executed statement, read forward only. The accessors read the current row and
// are valid after next() returned true.
class Cursor {
  public:
    virtual ~Cursor() = default;
    virtual const std::vector<ColumnInfo>& columns() const = 0;
    // Advances to the next row; false at the end.
    virtual bool next() = 0;
    virtual bool is_null(int column) const = 0;
    // The value as the database holds it: NULL, integer, float, text or bytes.
    virtual Value value(int column) const = 0;
    // Fast typed reads of the current row (no allocation for text).
    virtual std::int64_t int_value(int column) const = 0;
    virtual double float_value(int column) const = 0;
    // Text or bytes of the cell; valid until the next call to next().
    virtual std::string_view text_value(int column) const = 0;
};

class Session {
  public:
    virtual ~Session() = default;
    // Runs a statement that returns rows. The cursor must not outlive the session.
    virtual std::unique_ptr<Cursor> open(std::string_view sql,
                                         const std::vector<BoundParam>& params) = 0;
    // Runs a statement for its effect (DML, DDL, a procedure call, a role change).
    virtual void execute(std::string_view sql, const std::vector<BoundParam>& params) = 0;
    // The database product behind the session, as its server names itself ("SQLite", "Oracle").
    virtual std::string product() const = 0;
    // Rows per fetch request, for backends that fetch in round trips (the connection's
    // fetch_rows()); others ignore it.
    virtual void set_fetch_rows(int) {}
    // One state of the database for several statements: from begin_consistent_read() until
    // end_consistent_read(), every statement reads what was committed when the first of them
    // read (a read transaction; SQLite: a deferred transaction; ODBC: autocommit off, and an
    // Oracle server's read-only transaction). Nothing may be written meanwhile. Beginning
    // inside one, or ending outside one, does nothing. The default has no transactions.
    virtual void begin_consistent_read() {}
    virtual void end_consistent_read() {}
    // Whether another session can be made to read the state this session's consistent read
    // sees (an exported snapshot). None of today's backends can: a SQLite file may be replaced
    // between two opens, and Oracle's would need AS OF SCN on every table.
    virtual bool shares_its_snapshot() const { return false; }
    // Asks the statement this session runs on another thread to stop: it then fails soon with a
    // db::Error, and the session stays usable. Nothing happens when no statement runs. The one
    // call that may come from another thread than the one using the session. The default cannot
    // interrupt: the statement runs to its end.
    virtual void interrupt() noexcept {}
    // Test hook: from now on this physical connection behaves as lost.
    virtual void simulate_loss() = 0;
    // Test hook: the connection is lost while the next statement whose text holds `fragment`
    // runs: a statement that returns rows once `rows` of them have been read (0: as it starts),
    // any other statement as it starts.
    virtual void simulate_loss_in(std::string fragment, long rows) = 0;
};

class Driver {
  public:
    virtual ~Driver() = default;
    virtual std::string id() const = 0;
    // Opens a new physical session with the connection's settings (database, user name,
    // password, ...). Throws db::Error when refused.
    virtual std::unique_ptr<Session> connect(const Settings& settings) = 0;
};

}  // namespace shipmap::db
