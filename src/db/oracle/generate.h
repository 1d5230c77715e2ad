#pragma once
// Private to db/oracle: the generator, the last pass. Prints a rewritten tree (rewrite.h) as the
// SQL of one target, asking the target (target.h) for every spelling that differs between
// targets. It decides nothing about meaning: the joins, types and shapes it prints are the
// rewrite's; it only adds the parentheses the operators' precedence needs.

#include <string>
#include <vector>

#include "syntax.h"
#include "target.h"

namespace shipmap::db::oracle::detail {

// The text of a SELECT.
std::string generate_query(const Query& query, const TargetSql& target);

// One SELECT whose columns are `calls` (rewrite_calls), in order.
std::string generate_calls(const std::vector<ExprPtr>& calls, const TargetSql& target);

}  // namespace shipmap::db::oracle::detail
