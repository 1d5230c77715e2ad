/*
 * Turns a resolved tree into the shape and types that are written out for the target, changing it
 * in place. It depends on the references and rules left by the resolve pass. In each block the
 * derived tables come first, because the types of their columns flow outwards; then the WHERE
 * condition is split into a join plan, and after that the expressions are visited. Types are
 * worked out from the operands up, and DECODE, NVL2, chains of || and some additions and
 * subtractions become other kinds of node once or while their operands are visited. The plan
 * points into the WHERE tree, which must therefore stay alive.
 */
#include "rewrite.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "dialect.h"
#include "formats.h"

namespace shipmap::db::oracle::detail {

namespace {

// --- outer joins ----------------------------------------------------------------------------
//
// Oracle writes an outer join as a WHERE condition whose inner table's columns are marked (+).
// Each condition marking the columns of one table T and naming other tables of the block makes T
// the inner side of a LEFT JOIN on those tables; the condition moves to T's ON clause. The tables
// are then ordered so that every joined table comes after the tables its conditions name.

void and_terms(Expr* e, std::vector<Expr*>& out) {
    // Splits a condition at its top-level ANDs, left to right: `a AND (b OR c) AND d` gives a, b
    // OR c, d. The order is that of the text, which the choice of the error position for a cycle
    // depends on. The pointers are borrowed from the tree.
    if (e->kind == ExprKind::Binary && e->text == "AND") {
        and_terms(e->args[0].get(), out);
        and_terms(e->args[1].get(), out);
    } else {
        out.push_back(e);
    }
}

// What one term of the WHERE condition contains, gathered before deciding whether it is part of an
// outer join. The marked columns are in both lists.
struct TermScan {
    std::vector<Expr*> marks;
    std::vector<Expr*> columns;  // every column reference outside subqueries
    // The first marked column found below an OR, kept so that the error can point at its (+); the
    // next field does the same for IN.
    Expr* mark_under_or = nullptr;
    Expr* mark_under_in = nullptr;
    bool subquery = false;
};

// Follows arguments and window clauses but does not enter a subquery, it just notes that there is
// one: columns in there belong to another block. The two flags stay set on the way down, so a mark
// is caught at any depth below an OR or IN.
void scan(Expr* e, TermScan& t, bool under_or, bool under_in) {
    if (e->query) t.subquery = true;
    if (e->kind == ExprKind::Column) {
        t.columns.push_back(e);
        if (e->outer) {
            t.marks.push_back(e);
            if (under_or && t.mark_under_or == nullptr) t.mark_under_or = e;
            if (under_in && t.mark_under_in == nullptr) t.mark_under_in = e;
        }
    }
    const bool is_or = e->kind == ExprKind::Binary && e->text == "OR";
    const bool is_in = e->kind == ExprKind::In;
    for (auto& a : e->args) scan(a.get(), t, under_or || is_or, under_in || is_in);
    if (e->over) {
        for (auto& p : e->over->partition) scan(p.get(), t, under_or, under_in);
        for (auto& o : e->over->order) scan(o.expr.get(), t, under_or, under_in);
    }
}

// The FROM item of `b` a column of an outer-join condition belongs to: -1 when it belongs to an
// enclosing block or is a routine.
int local_source(const Expr* col, const QueryBlock& b, bool marked) {
    // For a marked column the result is a valid index or an error; -1 is returned for unmarked
    // ones only, so the caller may use the target as an index without testing it.
    const NameRef& r = col->ref;
    if (r.kind == NameRef::Kind::Routine) {
        if (marked) fail(col->outer_pos, "(+) must follow a column");
        return -1;
    }
    if (r.kind == NameRef::Kind::Unresolved) {
        // With a single FROM item the column can belong to nothing else. With several, its owner
        // decides which tables are joined, so guessing is not an option and the query must qualify
        // it.
        if (r.block == &b && b.sources.size() == 1) return 0;
        if (r.block == &b || marked)
            fail(col->pos, "qualify column " + quoted_name(r.column) +
                               " with its table: it is part of an outer join");
        return -1;
    }
    if (r.block != &b) {
        if (marked) fail(col->outer_pos, "(+) must mark a column of a table of this FROM clause");
        return -1;
    }
    return r.source;
}

// Builds the join order of a block and hands each WHERE term to one place, either the ON of a step
// or plan.where. Must run before the terms are visited as expressions, since it also clears the
// (+) marks.
JoinPlan plan_joins(QueryBlock& b) {
    const std::size_t n = b.sources.size();
    JoinPlan plan;
    std::vector<Expr*> terms;
    if (b.where) and_terms(b.where.get(), terms);

    std::vector<int> term_target(terms.size(), -1);  // FROM item whose ON holds the term
    // sources_of[t] holds the tables that must be placed before t. For `a.id = b.id(+)` the target
    // is b, and a goes into its set.
    std::vector<std::set<int>> sources_of(n);        // incoming edges
    // The terms that made those edges, kept for the position of the cycle error.
    std::vector<std::vector<std::size_t>> edge_terms(n);
    for (std::size_t ti = 0; ti < terms.size(); ++ti) {
        TermScan t;
        scan(terms[ti], t, false, false);
        // A term without marks keeps the target -1 and stays an ordinary filter.
        if (t.marks.empty()) continue;
        if (t.mark_under_or)
            fail(t.mark_under_or->outer_pos, "(+) is not allowed in an operand of OR (ORA-01719)");
        if (t.mark_under_in)
            fail(t.mark_under_in->outer_pos, "(+) is not allowed in an operand of IN (ORA-01719)");
        if (t.subquery)
            fail(t.marks[0]->outer_pos,
                 "a column marked (+) cannot be compared with a subquery (ORA-01799)");
        int target = -1;
        for (Expr* m : t.marks) {
            const int s = local_source(m, b, true);
            if (target >= 0 && s != target)
                fail(m->outer_pos,
                     "a condition may mark (+) the columns of one table only (ORA-01468)");
            target = s;
        }
        for (Expr* c : t.columns) {
            if (c->outer) continue;
            const int s = local_source(c, b, false);
            // Columns of enclosing blocks and of the target itself add no edge: they need no other
            // table of this block to be placed first.
            if (s < 0 || s == target) continue;
            // With `a.x = b.x(+) AND a.y(+) = b.y`, the first term puts a among the sources of b.
            // The second has target a and finds that entry, so the pair is refused here and not
            // later as a cycle.
            if (sources_of[static_cast<std::size_t>(s)].count(target) != 0)
                fail(terms[ti]->pos, "two tables cannot be outer-joined to each other (ORA-01416)");
            sources_of[static_cast<std::size_t>(target)].insert(s);
            edge_terms[static_cast<std::size_t>(target)].push_back(ti);
        }
        // A mark that is still set when expressions are visited counts as an error there, so the
        // ones handled here have to be cleared.
        for (Expr* m : t.marks) m->outer = false;
        term_target[ti] = target;
    }
    // A table outer-joined to nothing: its marked conditions are plain filters.
    for (std::size_t ti = 0; ti < terms.size(); ++ti) {
        // This needs a second pass over the terms, as a later term may supply the join. `b.x(+) =
        // 5` alone becomes a filter, but next to `a.id = b.id(+)` it belongs in the ON clause: as
        // a filter it would drop the rows of a that have no match in b.
        const int t = term_target[ti];
        if (t >= 0 && sources_of[static_cast<std::size_t>(t)].empty()) term_target[ti] = -1;
    }
    std::vector<std::vector<Expr*>> on(n);
    for (std::size_t ti = 0; ti < terms.size(); ++ti) {
        if (term_target[ti] < 0) {
            plan.where.push_back(terms[ti]);
        } else {
            on[static_cast<std::size_t>(term_target[ti])].push_back(terms[ti]);
        }
    }
    // Tables joined to nothing first in FROM order, then the inner tables in topological order,
    // ties by FROM position.
    std::vector<bool> placed(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (!sources_of[i].empty()) continue;
        // These steps have an empty ON list; their conditions, if any, are all in plan.where.
        plan.steps.push_back({static_cast<int>(i), {}});
        placed[i] = true;
    }
    for (;;) {
        int next = -1;
        // Each round starts again at the front, so the ready table that comes first in FROM wins.
        // For `FROM c, b, a` with b joined to a and c joined to b, a is placed already, c has to
        // wait, b goes next and then c: positions 2, 1, 0.
        for (std::size_t i = 0; i < n && next < 0; ++i) {
            if (placed[i]) continue;
            bool ready = true;
            for (int s : sources_of[i])
                if (!placed[static_cast<std::size_t>(s)]) ready = false;
            if (ready) next = static_cast<int>(i);
        }
        // Nothing is ready: either all tables are placed or the rest wait for each other.
        if (next < 0) break;
        placed[static_cast<std::size_t>(next)] = true;
        plan.steps.push_back({next, std::move(on[static_cast<std::size_t>(next)])});
    }
    if (plan.steps.size() != n) {
        // Point at the first condition, in text order, that joins tables of the cycle.
        std::size_t first = terms.size();
        // A table that is not placed has at least one source and therefore an edge term, so
        // `first` ends up as a valid index.
        for (std::size_t i = 0; i < n; ++i)
            if (!placed[i])
                for (std::size_t ti : edge_terms[i]) first = std::min(first, ti);
        fail(terms[first]->pos, "outer joins form a cycle (ORA-01416)");
    }
    return plan;
}

// --- types and shapes -----------------------------------------------------------------------

bool plain_literal(const Expr& e) {
    // NULL is left out on purpose: DECODE uses this test to choose a plain comparison, which NULL
    // would not satisfy. An empty string counts as a literal until it is visited, and as NULL
    // afterwards.
    return e.kind == ExprKind::Number || e.kind == ExprKind::String || e.kind == ExprKind::Date;
}

// Looks at the node itself and not into it: f(1) qualifies, while 1 + 1 as an argument does not,
// although it is constant too.
bool same_every_row(const Expr& e) {
    return e.kind == ExprKind::Param || plain_literal(e) || e.kind == ExprKind::Null;
}

// Derives a text length from the format model. Without a literal model, or when neither parser
// accepts it, the long text type is used. The number format is tried first, so a model that both
// accept gets its length from there.
std::string to_char_type(const Expr& e) {
    if (e.args.size() < 2 || e.args[1]->kind != ExprKind::String) return std::string(kLongText);
    const std::string& model = e.args[1]->text;
    NumberFormat nf;
    if (!parse_number_format(model, nf)) return text_type(static_cast<int>(nf.width) + 1);
    DateFormat df;
    if (!parse_date_format(model, df)) {
        // The length is measured by formatting a sample date whose month, day, hour, minute and
        // second all have two digits. 'YYYY-MM-DD' gives 2000-12-31, hence 10.
        DateTime sample{2000, 12, 31, 23, 59, 59};
        return text_type(static_cast<int>(format_date(sample, df).size()));
    }
    return std::string(kLongText);
}

// Moves the operands of a chain of || under `p` into `parts`, in order.
void take_concat_parts(ExprPtr& p, std::vector<ExprPtr>& parts) {
    // `a || b || c` is parsed as nested pairs and comes out as a, b, c. The operands are moved,
    // which leaves the old nodes hollow. It must run before the operands are visited, because a
    // visited || is no longer a Binary node.
    if (p->kind == ExprKind::Binary && p->text == "||") {
        take_concat_parts(p->args[0], parts);
        take_concat_parts(p->args[1], parts);
    } else {
        parts.push_back(std::move(p));
    }
}

// Rewrites one statement. It refers to the caller's parameter spellings, which must outlive it,
// and counts the aliases it makes up over all nested queries.
class Rewriter {
  public:
    explicit Rewriter(const ParamSpelling& params) : params_(params) {}

    // Visits a query in the order its text is written out, so that the names made up for
    // unaliased derived tables number them in that order.
    void query(Query& q) {
        if (q.blocks.size() == 1) {
            block(q.blocks[0], &q.order_by);
            q.columns = q.blocks[0].columns;
            return;
        }
        // One list of types per result column, filled from the blocks of the UNION and combined
        // below. A block whose columns are not all known is skipped, since its columns cannot be
        // matched by position.
        std::vector<std::vector<std::string>> types(q.columns.size());
        for (QueryBlock& b : q.blocks) {
            block(b, nullptr);
            if (!b.columns_known || !q.columns_known) continue;
            for (std::size_t c = 0; c < b.columns.size() && c < types.size(); ++c)
                types[c].push_back(b.columns[c].type);
        }
        for (std::size_t c = 0; c < q.columns.size(); ++c) {
            q.columns[c].type = combine_types(types[c]);
            // Several blocks feed the column, so it no longer stands for one single parameter.
            q.columns[c].param.clear();
        }
    }

    void expr(Expr& e) {
        switch (e.kind) {
            case ExprKind::Number:
                e.type = kNumberType;
                return;
            case ExprKind::String: {
                // Oracle keeps no empty text: '' is NULL.
                if (e.text.empty()) {
                    e.kind = ExprKind::Null;
                    e.type = kNullType;
                    return;
                }
                int chars = 0;
                // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx
                // and are skipped, so "é", two bytes long, counts as one.
                for (unsigned char c : e.text)
                    if ((c & 0xC0) != 0x80) ++chars;
                e.type = text_type(chars);
                return;
            }
            case ExprKind::Null:
                e.type = kNullType;
                return;
            case ExprKind::Date:
                e.type = kDateType;
                return;
            case ExprKind::Param: {
                // One parameter whatever the letter case: its first spelling everywhere.
                auto it = params_.find(upper_ascii(e.text));
                if (it != params_.end()) e.text = it->second;
                // The type stays open; the parameter's name is passed up instead, through columns
                // and unary plus, so that a result column can be traced back to it.
                e.param = e.text;
                return;
            }
            case ExprKind::Pseudo:
                e.type = e.pseudo->type;
                return;
            case ExprKind::Column:
                column(e);
                return;
            case ExprKind::Unary:
                expr(*e.args[0]);
                // Plus changes nothing, so type and parameter pass through. Minus makes a number,
                // and other operators get no type.
                if (e.text == "+") {
                    e.type = e.args[0]->type;
                    e.param = e.args[0]->param;
                } else if (e.text == "-") {
                    e.type = kNumberType;
                }
                return;
            case ExprKind::Binary:
                binary(e);
                return;
            case ExprKind::Func:
                function(e);
                return;
            case ExprKind::Case:
                for (auto& a : e.args) expr(*a);
                e.type = case_type(e);
                return;
            case ExprKind::In:
                expr(*e.args[0]);
                if (e.query) {
                    query(*e.query);
                } else {
                    for (std::size_t i = 1; i < e.args.size(); ++i) expr(*e.args[i]);
                }
                return;
            case ExprKind::Between:
            case ExprKind::Like:
            case ExprKind::IsNull:
            case ExprKind::Concat:
            case ExprKind::DateArith:
                for (auto& a : e.args) expr(*a);
                return;
            case ExprKind::Exists:
                query(*e.query);
                return;
            case ExprKind::Subquery:
                query(*e.query);
                if (e.query->columns_known && !e.query->columns.empty())
                    e.type = e.query->columns[0].type;
                return;
        }
    }

  private:
    const ParamSpelling& params_;
    // Number of the last alias made up. It is raised after the derived table itself was visited,
    // so a nested one gets $D1 and the one around it $D2.
    int synthetic_ = 0;

    static std::string unique_alias(const std::string& wanted, std::set<std::string>& used) {
        std::string name = wanted;
        // Names are compared in upper case. A second EMP in the same block becomes EMP$2, a third
        // EMP$3. The set is per block, so a subquery may use an alias again.
        for (int k = 2; used.count(upper_ascii(name)) != 0; ++k)
            name = wanted + "$" + std::to_string(k);
        used.insert(upper_ascii(name));
        return name;
    }

    void block(QueryBlock& b, std::vector<OrderItem>* order_by) {
        std::set<std::string> used;
        for (std::size_t i = 0; i < b.from.size(); ++i) {
            FromItem& f = b.from[i];
            Source& s = b.sources[i];
            if (f.derived) {
                query(*f.derived);
                s.alias = unique_alias(
                    f.alias ? f.alias->text : "$D" + std::to_string(++synthetic_), used);
            } else {
                s.alias = unique_alias(s.exposed, used);
            }
        }

        // Has to come before the visits below, where a mark that is left over is refused. The
        // WHERE tree is not visited from its root: its terms are reached through the plan, each of
        // them once.
        b.joins = plan_joins(b);

        // Advances only for outputs that have a result column. A `*` over a table of unknown
        // columns has none, so outputs and columns can drift apart in index.
        std::size_t k = 0;  // result column
        for (const Output& o : b.outputs) {
            ColumnInfo* info = nullptr;
            if (o.expr != nullptr) {
                expr(*o.expr);
                info = &b.columns[k++];
                info->type = o.expr->type;
                info->param = o.expr->param;
            } else if (o.column >= 0) {
                const Source& s = b.sources[static_cast<std::size_t>(o.source)];
                const ColumnInfo& c = s.derived->columns[static_cast<std::size_t>(o.column)];
                info = &b.columns[k++];
                info->type = c.type;
                info->param = c.param;
            }
            // A column that is just NULL says nothing about its type, so it is published as
            // unknown.
            if (info != nullptr && info->type == kNullType) info->type.clear();
        }
        for (JoinStep& step : b.joins.steps)
            for (Expr* term : step.on) expr(*term);
        for (Expr* term : b.joins.where) expr(*term);
        for (auto& g : b.group_by) expr(*g);
        if (b.having) expr(*b.having);
        if (order_by != nullptr) {
            // Positions and result names refer to select-list items, which were visited above
            // already.
            for (OrderItem& o : *order_by)
                if (o.ref == OrderItem::Ref::Expr) expr(*o.expr);
        }
    }

    static void column(Expr& e) {
        // The join planner has cleared every marker it placed.
        if (e.outer)
            fail(e.outer_pos, "(+) is allowed only in a WHERE condition joining two tables");
        const NameRef& r = e.ref;
        // Columns of database tables, unresolved names and routines stay without a type.
        if (r.kind != NameRef::Kind::Column || r.index < 0) return;
        // The block may be an enclosing one. Its types are ready even so, because a block finishes
        // its derived tables before it visits any expression that could hold this one.
        const Source& s = r.block->sources[static_cast<std::size_t>(r.source)];
        const ColumnInfo& c = s.derived->columns[static_cast<std::size_t>(r.index)];
        e.type = c.type;
        e.param = c.param;
    }

    void binary(Expr& e) {
        const std::string& op = e.text;
        if (op == "||") {
            concat(e);
            return;
        }
        expr(*e.args[0]);
        expr(*e.args[1]);
        if (op == "*" || op == "/") {
            e.type = kNumberType;
            return;
        }
        if (op != "+" && op != "-") return;  // AND, OR, comparisons
        // From here on the operator is + or -. Two numbers stay a plain Binary; all else becomes
        // DateArith, also when a type is unknown.
        const TypeFamily fa = family_of(e.args[0]->type), fb = family_of(e.args[1]->type);
        if (fa == TypeFamily::Number && fb == TypeFamily::Number) {
            e.type = kNumberType;
            return;
        }
        // The target tells dates from numbers where the types do not show them.
        e.kind = ExprKind::DateArith;
        // Example: a date plus 7 is a date, and a date minus a date is a number. If none of these
        // tests applies, the type stays open.
        if (fa == TypeFamily::Date && fb == TypeFamily::Number) e.type = kDateType;
        if (op == "+" && fa == TypeFamily::Number && fb == TypeFamily::Date) e.type = kDateType;
        if (op == "-" && fa == TypeFamily::Date && fb == TypeFamily::Date) e.type = kNumberType;
        if (fa == TypeFamily::Text || fb == TypeFamily::Text) e.type = kNumberType;
    }

    // a || b || ...: one Concat of all the operands; its length is known when every operand's is.
    void concat(Expr& e) {
        // Flattening comes first, then each operand is visited on its own. With lengths 2 and 10
        // the result has length 12.
        std::vector<ExprPtr> parts;
        for (auto& a : e.args) take_concat_parts(a, parts);
        int length = 0;
        for (auto& p : parts) {
            expr(*p);
            int l = -1;  // unknown length
            // NULL adds nothing to a concatenation, so its length is 0. Operands that are not
            // text, or are text of no stated length, make the whole length unknown, and it stays
            // so for the rest of the loop.
            if (p->type == kNullType) {
                l = 0;
            } else if (family_of(p->type) == TypeFamily::Text && text_length(p->type) > 0) {
                l = text_length(p->type);
            }
            length = (length < 0 || l < 0) ? -1 : length + l;
        }
        e.kind = ExprKind::Concat;
        e.args = std::move(parts);
        e.type = text_type(length < 0 ? 0 : length);
    }

    static std::string case_type(const Expr& e) {
        std::vector<std::string> types;
        // The arguments lie as operand, when, then, when, then, else, with the first and last
        // optional. For `CASE x WHEN 1 THEN a WHEN 2 THEN b ELSE c` there are 6: i starts at 1,
        // whens_end is 5, and the types of a, b and c are taken.
        std::size_t i = e.case_operand ? 1 : 0;
        const std::size_t whens_end = e.case_else ? e.args.size() - 1 : e.args.size();
        for (; i < whens_end; i += 2) types.push_back(e.args[i + 1]->type);
        if (e.case_else) types.push_back(e.args.back()->type);
        return combine_types(types);
    }

    void function(Expr& e) {
        // Arguments go first: the types below are built from theirs, and DECODE must see an empty
        // string already turned into NULL.
        for (auto& a : e.args) expr(*a);
        if (e.name.size() > 1) {
            // A stored routine: the target may call it once when its arguments never change.
            e.invariant = std::all_of(e.args.begin(), e.args.end(),
                                      [](const ExprPtr& a) { return same_every_row(*a); });
            return;
        }
        // The resolve pass leaves the rule unset for DECODE and NVL2 only, so a one-part name
        // without a rule is one of them.
        if (e.rule == nullptr) {
            if (e.name[0].text == "DECODE") decode(e);
            if (e.name[0].text == "NVL2") nvl2(e);
            return;
        }
        if (e.over) {
            for (auto& p : e.over->partition) expr(*p);
            for (auto& o : e.over->order) expr(*o.expr);
        }
        const auto& args = e.args;
        switch (e.rule->type) {
            case TypeRule::Number:
                e.type = kNumberType;
                break;
            case TypeRule::Text:
                e.type = kLongText;
                break;
            case TypeRule::Date:
                e.type = kDateType;
                break;
            case TypeRule::TextLikeArg:
                e.type = !args.empty() && family_of(args[0]->type) == TypeFamily::Text
                             ? args[0]->type
                             : std::string(kLongText);
                break;
            case TypeRule::FirstArg:
                e.type = args.empty() ? "" : args[0]->type;
                break;
            case TypeRule::Branches: {
                std::vector<std::string> types;
                for (const auto& a : args) types.push_back(a->type);
                e.type = combine_types(types);
                break;
            }
            case TypeRule::ToChar:
                e.type = to_char_type(e);
                break;
        }
    }

    // DECODE(x, s1, r1, ..., [default]): a CASE on x, the first match wins and NULL matches
    // NULL. The arguments are already in CASE's order. When every search value is a literal
    // (never NULL), a plain CASE x WHEN s compares the same.
    static void decode(Expr& e) {
        // An even number of arguments means there is a default: DECODE(x, 1, 'a', 2, 'b') has 5
        // and none, a sixth would be the default. In both cases pairs_end is 5 and the search
        // values are at 1 and 3.
        const bool has_default = e.args.size() % 2 == 0;
        const std::size_t pairs_end = has_default ? e.args.size() - 1 : e.args.size();
        bool simple = true;
        for (std::size_t i = 1; i < pairs_end; i += 2)
            if (!plain_literal(*e.args[i])) simple = false;
        e.kind = ExprKind::Case;
        e.case_operand = true;
        e.case_else = has_default;
        e.null_match = !simple;
        // case_type reads the two flags set above, so it has to come last.
        e.type = case_type(e);
    }

    // NVL2(a, b, c): CASE WHEN a IS NOT NULL THEN b ELSE c END.
    static void nvl2(Expr& e) {
        auto test = std::make_unique<Expr>();
        test->kind = ExprKind::IsNull;
        test->negated = true;
        test->pos = e.args[0]->pos;
        test->end = e.args[0]->end;
        test->depth = e.args[0]->depth + 1;
        // The arguments become test, b, c, which is the layout of a CASE without operand. The new
        // node is not visited again; a has been rewritten before it is moved in.
        test->args.push_back(std::move(e.args[0]));
        e.args[0] = std::move(test);
        e.kind = ExprKind::Case;
        e.case_operand = false;
        e.case_else = true;
        e.type = case_type(e);
    }
};

}  // namespace

void rewrite_query(Query& query, const ParamSpelling& params) { Rewriter(params).query(query); }

std::vector<ExprPtr> rewrite_calls(std::vector<Call>& calls, const ParamSpelling& params) {
    // One Rewriter serves all calls, so made-up aliases keep counting from one call to the next.
    Rewriter r(params);
    std::vector<ExprPtr> out;
    for (auto& call : calls) {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Func;
        e->pos = call.pos;
        e->name = call.name;
        // Takes the arguments out of the calls, which are left without them; the returned nodes
        // own them from now on.
        e->args = std::move(call.args);
        for (auto& a : e->args) r.expr(*a);
        // A block runs its calls once: there is nothing to hoist (invariant stays false).
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace shipmap::db::oracle::detail
