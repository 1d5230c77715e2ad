#pragma once
// Private to db/oracle: what the generator (generate.h) writes differently for each target
// database. The generator walks the rewritten tree once and asks the target for every piece
// whose spelling or meaning differs: names, literals, the runtime's functions and the operators
// Oracle gives a meaning of its own (`||` without NULLs, `/` exact, `+` and `-` on dates, LIKE
// without a default escape, DECODE's NULL matching).
//
// SQLite: every Oracle behaviour is a runtime function registered on the connection
// (register_runtime), dates are texts, tables are single quoted names "SCHEMA.TABLE".
// PostgreSQL: names as Oracle stores them, quoted ("SCHEMA"."TABLE", "COLUMN"); dates are
// timestamp(0); what PostgreSQL lacks is a function of the schema shipmap_runtime that the plant
// loader defines on the server (no emulation on the client).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/oracle/translate.h"
#include "dialect.h"
#include "syntax.h"

namespace shipmap::db::oracle::detail {

// An argument as the target sees it: its text ready to place in a list and its Oracle type.
struct TargetArg {
    std::string sql;
    std::string type;
};

class TargetSql {
  public:
    virtual ~TargetSql() = default;

    // A column, alias or result name (upper case as Oracle keeps it, or as quoted).
    virtual std::string name(std::string_view oracle_name) const = 0;
    // A table of the plant: its dotted Oracle name parts.
    virtual std::string table(const std::vector<Ident>& parts) const = 0;
    // A stored routine: its dotted Oracle name parts.
    virtual std::string routine(const std::vector<Ident>& parts) const = 0;

    // A text literal; an empty one is NULL, as in Oracle.
    virtual std::string text_literal(std::string_view text) const = 0;
    // A date-time literal, `text` as 'YYYY-MM-DD HH:MM:SS'.
    virtual std::string date_literal(std::string_view text) const = 0;
    // A pseudo-column (SYSDATE, USER).
    virtual std::string pseudo(const PseudoColumn& p) const = 0;
    // The function that does what Oracle's does.
    virtual std::string function(const FunctionRule& rule) const = 0;
    // The arguments of a function as the target passes them (a text function given a number
    // converts it as Oracle would).
    virtual std::string function_args(const FunctionRule& rule,
                                      const std::vector<TargetArg>& args) const;

    // a || b || ...: NULLs left out, NULL when all are NULL or empty.
    virtual std::string concat(const std::vector<TargetArg>& parts) const = 0;
    // a [NOT] LIKE b [ESCAPE c]: case-sensitive, no escape unless given.
    virtual std::string like(const std::vector<std::string>& args) const = 0;
    // a / b, exact.
    virtual std::string divide(const TargetArg& a, const TargetArg& b) const = 0;
    // a + b or a - b (`op`), when the types do not show both are numbers (the operands' types
    // are "" when unknown).
    virtual std::string add(char op, const TargetArg& a, const TargetArg& b) const = 0;
    // The test DECODE makes for a search value that may be NULL: true when x equals s or both
    // are NULL.
    virtual std::string null_safe_equal(const std::string& x, const std::string& s) const = 0;
    // What separates two tables of a FROM list that outer joins may follow (an outer join's
    // condition may name any table before it).
    virtual std::string_view from_separator() const { return ", "; }
    // A routine call whose arguments are the same on every row (parameters, literals): the
    // target may call it once per statement.
    virtual std::string invariant_call(const std::string& call) const { return call; }
    // Oracle's MINUS.
    virtual std::string_view minus() const { return "EXCEPT"; }
    // A query of the one-row table DUAL, when the target has none: its text as a FROM item.
    virtual std::string dual() const = 0;
};

// The generator for `target`; lives as long as the program.
const TargetSql& target_sql(Target target);

}  // namespace shipmap::db::oracle::detail
