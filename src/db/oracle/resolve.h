#pragma once
// Private to db/oracle: the resolve pass, the first after the parser.
//
// Walks a parsed statement once and records on the tree (the "resolve" fields of syntax.h) what
// every name refers to: the FROM items and result column names of each query block, the FROM
// item and column of each column name (or the stored routine it calls), the dialect's rule for
// each function and pseudo-column, and what each ORDER BY item names. It also refuses what no
// later pass could translate: unknown or ambiguous names, functions outside the dialect or
// called with the wrong arguments, format models the runtime cannot read, result column counts
// that do not match. Types and (+) are left to rewrite (rewrite.h).
//
// Throws SyntaxError; the tree is then partly annotated and must not be used further.

#include <string_view>
#include <vector>

#include "syntax.h"

namespace shipmap::db::oracle::detail {

// Resolves a SELECT. `source` is the statement text the tree was parsed from (Oracle names an
// unaliased expression after its text).
void resolve_query(Query& query, std::string_view source);

// Resolves the arguments of the calls of a PL/SQL block; they see no table.
void resolve_calls(std::vector<Call>& calls, std::string_view source);

}  // namespace shipmap::db::oracle::detail
