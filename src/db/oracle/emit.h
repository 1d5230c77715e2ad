#pragma once
// Private to db/oracle: name resolution, the outer-join rewrite and the emitter, which writes
// the statement for a target (target.h).

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/oracle/syntax.h"
#include "db/oracle/translate.h"

namespace shipmap::db::oracle::detail {

struct EmittedColumn {
    std::string name;
    std::string type;
    std::string param;
};

struct EmittedQuery {
    std::string sql;
    std::vector<EmittedColumn> columns;
    bool columns_known = true;  // false when a `*` over a plain table hides the column list
};

// Maps the upper-case name of every parameter to its first spelling in the text.
using ParamSpelling = std::map<std::string, std::string>;

// Emits a parsed SELECT. `source` is the statement text the tree was parsed from (for the names
// of unaliased expressions). The tree is consumed: (+) markers are cleared as they are placed.
EmittedQuery emit_query(Query& query, std::string_view source, const ParamSpelling& params,
                        Target target);

// Emits the calls of a PL/SQL block as one SELECT, one result column per call, left to right.
std::string emit_calls(std::vector<Call>& calls, std::string_view source,
                       const ParamSpelling& params, Target target);

// `name` as a double-quoted identifier (a quote inside doubled).
std::string quoted_name(std::string_view name);
// The parts of a dotted name from `from` on, joined by '.'.
std::string dotted(const std::vector<Ident>& parts, std::size_t from = 0);

// An identifier as SQLite should read it: bare when it is a plain upper-case name that is not a
// SQLite keyword, else in double quotes.
std::string sqlite_ident(std::string_view name);

}  // namespace shipmap::db::oracle::detail
