#pragma once
// Private to db/oracle: the rewrite pass, between resolve (resolve.h) and generate (generate.h).
//
// Works on a resolved tree and settles everything about meaning, so that the generator only
// prints (the "rewrite" fields of syntax.h):
//   - outer joins: the (+) conditions of each query block become a join plan of LEFT JOINs, the
//     markers are cleared, and (+) anywhere else is refused;
//   - types: every expression and result column gets its Oracle type and the bind parameter it
//     echoes;
//   - shapes: '' becomes NULL, a chain of || one Concat, + and - whose operands are not both known
//     numbers DateArith, DECODE a CASE whose WHEN values match NULL unless they are all literals,
//     NVL2 a CASE; every spelling of a parameter becomes its first one;
//   - names: each FROM item gets the name the statement gives it, unique in its block.
//
// Throws SyntaxError for what Oracle refuses about (+); the tree must not be used further then.

#include <map>
#include <string>
#include <vector>

#include "syntax.h"

namespace shipmap::db::oracle::detail {

// Maps the upper-case name of every parameter to its first spelling in the text.
using ParamSpelling = std::map<std::string, std::string>;

void rewrite_query(Query& query, const ParamSpelling& params);

// The calls of a PL/SQL block, rewritten as routine calls: the columns of one SELECT, made once
// and left to right. Takes the calls' arguments.
std::vector<ExprPtr> rewrite_calls(std::vector<Call>& calls, const ParamSpelling& params);

}  // namespace shipmap::db::oracle::detail
