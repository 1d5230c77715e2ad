/*
 * Prints a query tree as SQL text by recursive descent: query() joins blocks, block() writes the
 * clauses, and expr() turns each expression into text plus a precedence. The two functions at the
 * end build a Generator over the caller's target and start the descent. Parentheses are decided by
 * the parent: a child reports how tightly its text binds, and wrap() encloses it when that is too
 * loose for its place. Spellings that vary by database come from the target. The Generator holds
 * only a reference to it, so the target must outlive the printing.
 */
#include "generate.h"

#include <string_view>

namespace shipmap::db::oracle::detail {

namespace {

// A printed expression: its text and its precedence (higher binds tighter).
struct Out {
    std::string sql;
    int prec = 100;
};

// Only the order and the gaps matter: callers pass a level plus one to demand something strictly
// tighter, so neighbouring levels must differ by more than one. kOr is the lowest, so wrap(x, kOr)
// adds no parentheses; it marks places already delimited by commas or keywords.
constexpr int kAtom = 100;
constexpr int kUnary = 90;
constexpr int kMul = 80;
constexpr int kAdd = 70;
constexpr int kCompare = 50;
constexpr int kNot = 30;
constexpr int kAnd = 20;
constexpr int kOr = 10;

// `before` text `after`, appended in place: GCC 12 at -O3 takes "(" + std::string&& for an
// overlapping copy (-Wrestrict).
std::string enclosed(std::string_view before, std::string_view text, char after) {
    std::string out;
    out.reserve(before.size() + text.size() + 1);
    out += before;
    out += text;
    out += after;
    return out;
}

// Encloses the text only when it binds looser than min_prec. A sum (70) under a product (80)
// becomes (a + b), while a product under a sum stays bare.
std::string wrap(const Out& o, int min_prec) {
    return o.prec < min_prec ? enclosed("(", o.sql, ')') : o.sql;
}

// Spells out the place of NULLs every time, because databases differ in their default. Without an
// explicit choice this gives Oracle's order: last when ascending, first when descending.
std::string order_suffix(const OrderItem& o) {
    std::string s = o.desc ? " DESC" : "";
    OrderItem::Nulls n = o.nulls;
    if (n == OrderItem::Nulls::Default)
        n = o.desc ? OrderItem::Nulls::First : OrderItem::Nulls::Last;
    s += n == OrderItem::Nulls::First ? " NULLS FIRST" : " NULLS LAST";
    return s;
}

class Generator {
  public:
    explicit Generator(const TargetSql& target) : target_(target) {}

    std::string query(const Query& q) {
        // With a single block the ORDER BY goes to block(), where it can still name expressions
        // and aliases of that block.
        if (q.blocks.size() == 1) return block(q.blocks[0], &q.order_by);
        std::string out;
        for (std::size_t i = 0; i < q.blocks.size(); ++i) {
            if (i > 0) {
                // set_ops[i - 1] stands between blocks i - 1 and i, so the list must hold one
                // entry fewer than blocks. Only MINUS is respelled by the target.
                const std::string& op = q.set_ops[i - 1];
                out += " " + (op == "MINUS" ? std::string(target_.minus()) : op) + " ";
            }
            out += block(q.blocks[i], nullptr);
        }
        if (!q.order_by.empty()) {
            out += " ORDER BY ";
            for (std::size_t i = 0; i < q.order_by.size(); ++i) {
                if (i) out += ", ";
                // After a set operation, items are printed by result position whatever their ref
                // says, so position must be filled in for them.
                out += std::to_string(q.order_by[i].position) + order_suffix(q.order_by[i]);
            }
        }
        return out;
    }

    // Each case must return the precedence of the outermost operator it printed; a value too high
    // would lose parentheses in the parent and change the meaning. Text built by the target is
    // mostly returned as kAtom, so it has to hold together on its own.
    Out expr(const Expr& e) {
        switch (e.kind) {
            case ExprKind::Number:
                return {e.text, kAtom};
            case ExprKind::String:
                return {target_.text_literal(e.text), kAtom};
            case ExprKind::Null:
                return {"NULL", kAtom};
            case ExprKind::Date:
                return {target_.date_literal(e.text), kAtom};
            case ExprKind::Param:
                return {":" + e.text, kAtom};
            case ExprKind::Pseudo:
                return {target_.pseudo(*e.pseudo), kAtom};
            case ExprKind::Column:
                return {column(e), kAtom};
            case ExprKind::Unary: {
                Out a = expr(*e.args[0]);
                // The operand is enclosed unless it is an atom, so NOT over a = b gives NOT (a =
                // b).
                if (e.text == "NOT") return {"NOT " + wrap(a, kAtom), kNot};
                // A unary plus is dropped, and the operand keeps its own precedence for the parent
                // to judge.
                if (e.text == "+") return a;
                // One level above kUnary, so a nested minus prints as -(-x); a bare --x would
                // start an SQL comment.
                return {"-" + wrap(a, kUnary + 1), kUnary};
            }
            case ExprKind::Binary:
                return binary(e);
            case ExprKind::Concat: {
                std::vector<TargetArg> parts;
                for (const auto& a : e.args) parts.push_back({wrap(expr(*a), kOr), a->type});
                return {target_.concat(parts), kAtom};
            }
            case ExprKind::DateArith:
                return {target_.add(e.text[0], arg(*e.args[0]), arg(*e.args[1])), kAtom};
            case ExprKind::Func:
                return {function(e), kAtom};
            case ExprKind::Case:
                return {case_when(e), kAtom};
            case ExprKind::In: {
                // args[0] is the tested value. The list is either the subquery or args[1] onwards.
                std::string out =
                    wrap(expr(*e.args[0]), kCompare + 1) + (e.negated ? " NOT IN (" : " IN (");
                if (e.query) {
                    out += query(*e.query);
                } else {
                    for (std::size_t i = 1; i < e.args.size(); ++i) {
                        if (i > 1) out += ", ";
                        out += wrap(expr(*e.args[i]), kOr);
                    }
                }
                return {out + ")", kCompare};
            }
            case ExprKind::Between: {
                std::string out = wrap(expr(*e.args[0]), kCompare + 1);
                out += e.negated ? " NOT BETWEEN " : " BETWEEN ";
                // Bounds looser than a sum are enclosed, so an AND inside a bound cannot be taken
                // for the one that separates the two bounds.
                out += wrap(expr(*e.args[1]), kAdd);
                out += " AND " + wrap(expr(*e.args[2]), kAdd);
                return {out, kCompare};
            }
            case ExprKind::Like: {
                std::vector<std::string> args;
                for (const auto& a : e.args) args.push_back(wrap(expr(*a), kOr));
                const std::string out = target_.like(args);
                // The negated form drops from kAtom to kNot, so a comparison around it adds
                // parentheses.
                if (e.negated) return {"NOT " + out, kNot};
                return {out, kAtom};
            }
            case ExprKind::IsNull:
                return {wrap(expr(*e.args[0]), kCompare + 1) +
                            (e.negated ? " IS NOT NULL" : " IS NULL"),
                        kCompare};
            case ExprKind::Exists:
                return {enclosed("EXISTS (", query(*e.query), ')'), kAtom};
            case ExprKind::Subquery:
                return {enclosed("(", query(*e.query), ')'), kAtom};
        }
        fail(e.pos, "unsupported expression");
    }

  private:
    const TargetSql& target_;

    // Hands over the text without its precedence and without parentheses, together with the type;
    // grouping the operand is left to the target.
    TargetArg arg(const Expr& e) { return {expr(e).sql, e.type}; }

    // order_by is null for a member of a set operation, whose ordering query() writes after the
    // last block.
    std::string block(const QueryBlock& b, const std::vector<OrderItem>* order_by) {
        std::string out = "SELECT ";
        if (b.distinct) out += "DISTINCT ";
        std::size_t k = 0;  // result column
        for (std::size_t i = 0; i < b.outputs.size(); ++i) {
            const Output& o = b.outputs[i];
            if (i) out += ", ";
            if (o.expr != nullptr) {
                out += wrap(expr(*o.expr), kOr);
            } else {
                const Source& s = b.sources[static_cast<std::size_t>(o.source)];
                out += target_.name(s.alias) + ".";
                // A negative column stands for all columns of the source. It gets no alias and
                // does not advance k. A column of zero or more indexes the derived table's
                // columns, so such a source must have derived set.
                if (o.column < 0) {
                    out += "*";
                    continue;
                }
                out += target_.name(s.derived->columns[static_cast<std::size_t>(o.column)].name);
            }
            out += " AS " + quoted_name(b.columns[k++].name);
        }

        out += " FROM ";
        for (std::size_t i = 0; i < b.joins.steps.size(); ++i) {
            const JoinStep& step = b.joins.steps[i];
            // The same index picks the table from b.from and its alias from b.sources, so both
            // lists must run in parallel.
            const std::size_t source = static_cast<std::size_t>(step.source);
            const std::string item =
                from_item(b.from[source]) + " AS " + target_.name(b.sources[source].alias);
            // A step without conditions is a plain item in the list; one with conditions becomes a
            // LEFT JOIN to everything before it. The first step must therefore have none, or the
            // join would lack its left side.
            if (step.on.empty()) {
                if (i) out += target_.from_separator();
                out += item;
                continue;
            }
            out += " LEFT JOIN " + item + " ON ";
            for (std::size_t t = 0; t < step.on.size(); ++t) {
                if (t) out += " AND ";
                out += wrap(expr(*step.on[t]), kAnd + 1);
            }
        }
        const auto& where = b.joins.where;
        if (!where.empty()) {
            out += " WHERE ";
            for (std::size_t t = 0; t < where.size(); ++t) {
                if (t) out += " AND ";
                // A lone condition needs no parentheses. Among several, level 21 encloses OR (10)
                // and AND (20) but leaves NOT and comparisons bare.
                out += wrap(expr(*where[t]), where.size() == 1 ? kOr : kAnd + 1);
            }
        }
        if (!b.group_by.empty()) {
            out += " GROUP BY ";
            for (std::size_t g = 0; g < b.group_by.size(); ++g) {
                if (g) out += ", ";
                out += wrap(expr(*b.group_by[g]), kOr);
            }
        }
        if (b.having) out += " HAVING " + wrap(expr(*b.having), kOr);

        if (order_by != nullptr && !order_by->empty()) {
            out += " ORDER BY ";
            for (std::size_t i = 0; i < order_by->size(); ++i) {
                const OrderItem& o = (*order_by)[i];
                if (i) out += ", ";
                switch (o.ref) {
                    case OrderItem::Ref::Position:
                        out += std::to_string(o.position);
                        break;
                    case OrderItem::Ref::Result:
                        // Quoted by the same function as the AS aliases above, so the two
                        // spellings match.
                        out += quoted_name(o.expr->name[0].text);
                        break;
                    case OrderItem::Ref::Expr:
                        out += wrap(expr(*o.expr), kOr);
                        break;
                }
                out += order_suffix(o);
            }
        }
        return out;
    }

    std::string from_item(const FromItem& f) {
        return f.derived ? enclosed("(", query(*f.derived), ')') : target_.table(f.table);
    }

    // The alias is looked up in the block the reference points to, not the one being printed, so a
    // reference to another block still gets the right qualifier. A routine written without
    // parentheses becomes a call, and a name with no source is printed unqualified.
    std::string column(const Expr& e) {
        const NameRef& r = e.ref;
        switch (r.kind) {
            case NameRef::Kind::Routine:
                return target_.routine(e.name) + "()";
            case NameRef::Kind::Column: {
                const Source& s = r.block->sources[static_cast<std::size_t>(r.source)];
                return target_.name(s.alias) + "." + target_.name(r.column);
            }
            case NameRef::Kind::Unresolved:
            case NameRef::Kind::None:
                break;
        }
        return target_.name(r.column);
    }

    Out binary(const Expr& e) {
        const std::string& op = e.text;
        if (op == "AND" || op == "OR") {
            const int p = op == "AND" ? kAnd : kOr;
            // Both sides use the operator's own level, since a chain of the same operator means
            // the same in either grouping. An OR under an AND is enclosed.
            return {wrap(expr(*e.args[0]), p) + " " + op + " " + wrap(expr(*e.args[1]), p), p};
        }
        if (op == "/") return {target_.divide(arg(*e.args[0]), arg(*e.args[1])), kAtom};
        const Out a = expr(*e.args[0]);
        const Out b = expr(*e.args[1]);
        // The right side must bind strictly tighter: a - (b - c) keeps its parentheses (70 is
        // below 71), while (a - b) - c prints as a - b - c.
        if (op == "*") return {wrap(a, kMul) + " * " + wrap(b, kMul + 1), kMul};
        if (op == "+" || op == "-")
            return {wrap(a, kAdd) + " " + op + " " + wrap(b, kAdd + 1), kAdd};
        return {wrap(a, kCompare + 1) + " " + op + " " + wrap(b, kCompare + 1), kCompare};
    }

    // Without a rule the call is a stored routine and returns early, so DISTINCT, the star and
    // OVER are printed only for functions that have a rule.
    std::string function(const Expr& e) {
        if (e.rule == nullptr) {
            // A stored routine, named as the target names it.
            std::string out = target_.routine(e.name) + "(";
            for (std::size_t i = 0; i < e.args.size(); ++i) {
                if (i) out += ", ";
                out += wrap(expr(*e.args[i]), kOr);
            }
            out += ")";
            return e.invariant ? target_.invariant_call(out) : out;
        }
        std::string out = target_.function(*e.rule) + "(";
        if (e.distinct) out += "DISTINCT ";
        if (e.star) out += "*";
        std::vector<TargetArg> args;
        for (const auto& a : e.args) args.push_back({wrap(expr(*a), kOr), a->type});
        out += target_.function_args(*e.rule, args) + ")";
        if (e.over) out += " OVER (" + window(*e.over) + ")";
        return out;
    }

    std::string window(const Window& w) {
        std::string out;
        if (!w.partition.empty()) {
            out += "PARTITION BY ";
            for (std::size_t i = 0; i < w.partition.size(); ++i) {
                if (i) out += ", ";
                out += wrap(expr(*w.partition[i]), kOr);
            }
        }
        if (!w.order.empty()) {
            if (!out.empty()) out += " ";
            out += "ORDER BY ";
            for (std::size_t i = 0; i < w.order.size(); ++i) {
                if (i) out += ", ";
                out += wrap(expr(*w.order[i].expr), kOr) + order_suffix(w.order[i]);
            }
        }
        return out;
    }

    // CASE [x] WHEN .. THEN .. [ELSE ..] END. With null_match (DECODE), the operand is compared
    // with each WHEN value by the target's test that also holds when both are NULL.
    std::string case_when(const Expr& e) {
        std::string out = "CASE";
        std::size_t i = 0;
        Out operand;
        if (e.case_operand) {
            operand = expr(*e.args[i++]);
            if (!e.null_match) {
                out += ' ';
                out += wrap(operand, kOr);
            }
        }
        // Arguments are laid out as optional operand, WHEN and THEN pairs, optional ELSE. For
        // DECODE(x, 1, 'a', 'b'), i starts at 1 and whens_end is 3: one pair is printed and 'b'
        // becomes the ELSE.
        const std::size_t whens_end = e.case_else ? e.args.size() - 1 : e.args.size();
        for (; i < whens_end; i += 2) {
            const Out when = expr(*e.args[i]);
            if (e.null_match) {
                // The operand's text is repeated in each WHEN, since the simple CASE form would
                // compare with plain equality, which does not hold for two NULLs. null_match thus
                // relies on case_operand being set.
                out += " WHEN " + target_.null_safe_equal(wrap(operand, kCompare + 1),
                                                          wrap(when, kCompare + 1));
            } else {
                out += " WHEN " + wrap(when, kOr);
            }
            out += " THEN " + wrap(expr(*e.args[i + 1]), kOr);
        }
        if (e.case_else) out += " ELSE " + wrap(expr(*e.args.back()), kOr);
        return out + " END";
    }
};

}  // namespace

std::string generate_query(const Query& query, const TargetSql& target) {
    return Generator(target).query(query);
}

// The calls are separated by commas, so their precedence can be ignored. An empty list would leave
// a bare SELECT, so callers need at least one call.
std::string generate_calls(const std::vector<ExprPtr>& calls, const TargetSql& target) {
    Generator g(target);
    std::string out = "SELECT ";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (i) out += ", ";
        out += g.expr(*calls[i]).sql;
    }
    return out;
}

}  // namespace shipmap::db::oracle::detail
