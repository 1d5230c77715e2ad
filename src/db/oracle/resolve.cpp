/*
 * Binds the names of a parsed statement to what they refer to and writes the answers onto the
 * tree. Each query block first lists its FROM items, resolving derived tables before anything that
 * may use their columns, then walks the select list, WHERE, GROUP BY, HAVING and ORDER BY. Name
 * lookup climbs a chain of scopes held on the call stack, from the innermost block outwards, and a
 * subquery in an expression hangs its scope below the block it stands in. Sources, outputs and
 * columns are appended to the blocks, so a tree must pass through here once.
 */
#include "resolve.h"

#include <cctype>
#include <string>

#include "dialect.h"
#include "formats.h"

namespace shipmap::db::oracle::detail {

namespace {

// Oracle's name for a select item without alias: its text without blanks and comments, in upper
// case outside double quotes.
std::string compact_text(std::string_view src) {
    std::string out;
    for (std::size_t i = 0; i < src.size();) {
        const char c = src[i];
        // A doubled quote needs no case of its own: 'it''s' is read as the two pieces 'it' and
        // 's', and appending both keeps the doubled quote in the name.
        if (c == '"' || c == '\'') {
            const auto close = src.find(c, i + 1);
            const std::size_t stop = close == std::string_view::npos ? src.size() : close + 1;
            std::string piece(src.substr(i, stop - i));
            out += c == '\'' ? upper_ascii(piece) : piece;
            i = stop;
        } else if (c == '-' && i + 1 < src.size() && src[i + 1] == '-') {
            while (i < src.size() && src[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const auto close = src.find("*/", i + 2);
            i = close == std::string_view::npos ? src.size() : close + 2;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++i;
        } else {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ++i;
        }
    }
    return out;
}

// The names a query block sees: its own FROM items, then those of the blocks it is nested in.
struct Scope {
    // Points at a Scope in the stack frame of an enclosing call, so a scope must not be kept after
    // the walk of its block ends.
    const Scope* parent = nullptr;
    const QueryBlock* block = nullptr;  // null for the arguments of a call block: no table
};

// A derived table whose column list is complete; a table of the database is not (its columns
// are the database's business).
bool columns_known(const Source& s) { return s.derived != nullptr && s.derived->columns_known; }

// The first column of `s` called `name` (-1 when none), and how many there are.
int find_column(const Source& s, const std::string& name, int* count) {
    // Tables of unknown columns give -1 and a count of 0, the same answer as a column that is
    // missing, so callers test columns_known first where the difference matters.
    int found = -1;
    *count = 0;
    if (!columns_known(s)) return found;
    const auto& cols = s.derived->columns;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i].name == name) {
            if (found < 0) found = static_cast<int>(i);
            ++*count;
        }
    }
    return found;
}

const std::vector<Source>& sources_of(const Scope& s) {
    // The function returns a reference, so a scope without a block needs an empty list that
    // outlives the call.
    static const std::vector<Source> none;
    return s.block != nullptr ? s.block->sources : none;
}

// A qualified name found its FROM item: when the item's columns are known, the column must be
// one of them, once.
void check_known(const Expr& e, const Source& src, NameRef& r) {
    // With unknown columns the name is accepted as written and r.index is left alone; a negative
    // index later tells the rewrite pass that there is no type to fetch.
    if (!columns_known(src)) return;
    int count = 0;
    r.index = find_column(src, r.column, &count);
    if (r.index < 0)
        fail(e.name.back().pos, "invalid identifier " + src.exposed + "." + quoted_name(r.column));
    if (count > 1) fail(e.pos, "column " + r.column + " is ambiguous");
}

// What the column name `e` (1 to 3 parts) refers to, seen from `scope`. A one-part name is looked
// up in the nearest block that has it; a block with a table of unknown columns takes any name it
// does not otherwise know. A two- or three-part name that matches no FROM item is a routine.
NameRef lookup(const Expr& e, const Scope& scope) {
    NameRef r;
    const auto& n = e.name;
    // Example: in `SELECT a FROM (SELECT 1 AS b FROM dual) d` the only source has known columns
    // and no A, so the search moves to the enclosing block, if there is one, and otherwise fails.
    // With a plain table in that FROM it would stop there as Unresolved.
    if (n.size() == 1) {
        r.column = n[0].text;
        for (const Scope* s = &scope; s != nullptr; s = s->parent) {
            const auto& sources = sources_of(*s);
            bool all_known = true;
            int hits = 0;
            for (std::size_t i = 0; i < sources.size(); ++i) {
                const Source& src = sources[i];
                // A table of unknown columns is passed over at first, so a derived table in the
                // same block that does list the column gets the name.
                if (!columns_known(src)) {
                    all_known = false;
                    continue;
                }
                int count = 0;
                const int c = find_column(src, r.column, &count);
                if (c < 0) continue;
                // One derived table may list the same name twice. That is caught here, while the
                // test on hits below catches the name occurring in two different FROM items.
                if (count > 1) fail(e.pos, "column " + r.column + " is ambiguous");
                ++hits;
                r.kind = NameRef::Kind::Column;
                r.block = s->block;
                r.source = static_cast<int>(i);
                r.index = c;
            }
            if (hits > 1) fail(e.pos, "column " + r.column + " is ambiguous");
            if (hits == 1) return r;
            // The search must stop here although nothing matched: the table may own the column,
            // and binding the name to an outer block would then be wrong. The block is recorded
            // because join planning asks whose column this is.
            if (!all_known) {
                r.kind = NameRef::Kind::Unresolved;
                r.block = s->block;
                return r;
            }
        }
        // Reached when every block on the chain has only known columns. A scope without a block
        // has no sources at all, so a one-part name in the arguments of a call ends here at once.
        fail(e.pos, "invalid identifier " + quoted_name(r.column));
    }
    if (n.size() == 2) {
        // The nearest block with a FROM item of that name wins and hides items of the same name
        // further out. Two such items in one block are an error, even if just one of them has the
        // column.
        for (const Scope* s = &scope; s != nullptr; s = s->parent) {
            const auto& sources = sources_of(*s);
            int found = -1;
            for (std::size_t i = 0; i < sources.size(); ++i) {
                if (sources[i].exposed != n[0].text) continue;
                if (found >= 0) fail(e.pos, "table name " + n[0].text + " is ambiguous");
                found = static_cast<int>(i);
            }
            if (found < 0) continue;
            r.kind = NameRef::Kind::Column;
            r.block = s->block;
            r.source = found;
            r.column = n[1].text;
            check_known(e, sources[static_cast<std::size_t>(found)], r);
            return r;
        }
        r.kind = NameRef::Kind::Routine;
        return r;
    }
    // Three parts: schema.table.column of an unaliased table, or a packaged routine.
    for (const Scope* s = &scope; s != nullptr; s = s->parent) {
        const auto& sources = sources_of(*s);
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const Source& src = sources[i];
            // An alias replaces the table's own name, so HR.EMP.SAL matches `FROM hr.emp` but not
            // `FROM hr.emp e`.
            if (!src.aliased && src.schema == n[0].text && src.exposed == n[1].text) {
                r.kind = NameRef::Kind::Column;
                r.block = s->block;
                r.source = static_cast<int>(i);
                r.column = n[2].text;
                check_known(e, src, r);
                return r;
            }
            // Here the first part is itself a FROM item, as in `e.x.y` with `emp e`. Such a name
            // is refused, as it would otherwise fall through and be taken for a packaged routine.
            if (src.exposed == n[0].text)
                fail(e.pos,
                     "invalid name " + dotted(n) + ": " + n[0].text + " is a table of the query");
        }
    }
    r.kind = NameRef::Kind::Routine;
    return r;
}

// Reads the text of a number literal as a select-list position, counted from 1. With two known
// columns, 1 and 2 pass, while 0, 3 and 1.5 fail. When the columns are not all known, the upper
// bound cannot be checked and a larger number is returned as it is.
std::size_t order_position(const Expr& e, std::size_t ncols, bool known) {
    std::size_t v = 0;
    for (char c : e.text) {
        if (c < '0' || c > '9') fail(e.pos, "ORDER BY position must be a whole number");
        v = v * 10 + static_cast<std::size_t>(c - '0');
        // Stops reading before a long run of digits can overflow; v is already past 100000, which
        // is enough for the comparison with the column count.
        if (v > 100000) break;
    }
    if (v == 0 || (known && v > ncols))
        fail(e.pos, "ORDER BY item must be the number of a SELECT-list expression");
    return v;
}

bool names_result(const std::vector<ColumnInfo>& cols, const std::string& name) {
    for (const auto& c : cols)
        if (c.name == name) return true;
    return false;
}

// A literal format model (the second argument) must be one the runtime reads. An empty text is
// NULL in Oracle, so there is nothing to check.
void check_format(const Expr& e, const FunctionRule& rule) {
    // Runs before the arguments are visited, which does no harm because it reads nothing but the
    // kind and text of the second one. A model that is not a literal is known at run time only and
    // passes.
    if (rule.format == FormatCheck::None || e.args.size() < 2) return;
    const Expr& f = *e.args[1];
    if (f.kind != ExprKind::String || f.text.empty()) return;
    const std::string& model = f.text;
    switch (rule.format) {
        case FormatCheck::None:
            return;
        case FormatCheck::ToChar: {
            NumberFormat nf;
            DateFormat df;
            const auto num_err = parse_number_format(model, nf);
            const auto date_err = parse_date_format(model, df);
            // Types are not known in this pass, so TO_CHAR may be formatting a number or a date.
            // The model is refused when neither parser takes it: 'YYYY-MM-DD' needs to satisfy the
            // date parser alone.
            if (num_err && date_err)
                fail(f.pos, "unsupported format model '" + model + "' for TO_CHAR");
            return;
        }
        case FormatCheck::ToDate: {
            DateFormat df;
            if (auto err = parse_date_format(model, df)) fail(f.pos, *err);
            return;
        }
        case FormatCheck::Trunc: {
            static const char* kUnits[] = {"DD",   "DDD",  "J",  "MM",    "MON", "MONTH",
                                           "YYYY", "YEAR", "YY", "YYY",   "Y",   "HH",
                                           "HH24", "HH12", "MI", "SYYYY", "RR",  "RRRR"};
            // Units are compared in upper case, so 'mm' is accepted like 'MM'.
            const std::string u = upper_ascii(model);
            for (const char* k : kUnits)
                if (u == k) return;
            fail(f.pos, "unsupported TRUNC unit '" + model + "'");
        }
    }
}

// Walks one statement. The tree carries the results; the class keeps just the statement text,
// which must outlive it and must be the text the tree was parsed from, since item positions are
// used as offsets into it.
class Resolver {
  public:
    explicit Resolver(std::string_view source) : src_(source) {}

    void query(Query& q, const Scope* parent) {
        if (q.blocks.size() == 1) {
            QueryBlock& b = q.blocks[0];
            // The ORDER BY of a single block is resolved inside that block, because it may name
            // columns of the FROM items as well as result columns.
            block(b, parent, &q.order_by);
            q.columns = b.columns;
            q.columns_known = b.columns_known;
            return;
        }
        for (std::size_t i = 0; i < q.blocks.size(); ++i) {
            QueryBlock& b = q.blocks[i];
            block(b, parent, nullptr);
            // The first block gives a UNION its column names. Later blocks are compared by number
            // of columns, and that only when neither side has a `*` over a table of unknown
            // columns.
            if (i == 0) {
                q.columns = b.columns;
                q.columns_known = b.columns_known;
            } else if (b.columns_known && q.columns_known && b.columns.size() != q.columns.size()) {
                fail(b.pos, "query block has incorrect number of result columns");
            }
        }
        for (OrderItem& o : q.order_by) {
            o.ref = OrderItem::Ref::Position;
            if (o.expr->kind == ExprKind::Number) {
                o.position = order_position(*o.expr, q.columns.size(), q.columns_known);
            } else if (o.expr->kind == ExprKind::Column && o.expr->name.size() == 1 &&
                       !o.expr->outer) {
                // Position 0 stands for "not found yet". If two result columns share the name, the
                // loop ends at the first one, so its position is used.
                for (std::size_t c = 0; c < q.columns.size() && o.position == 0; ++c)
                    if (q.columns[c].name == o.expr->name[0].text) o.position = c + 1;
                if (o.position == 0)
                    fail(o.expr->pos, "ORDER BY of a UNION names no result column");
            } else {
                fail(o.expr->pos,
                     "ORDER BY of a UNION takes result column names or positions only");
            }
        }
    }

    void expr(Expr& e, const Scope& scope) {
        switch (e.kind) {
            case ExprKind::Number:
            case ExprKind::String:
            case ExprKind::Null:
            case ExprKind::Date:
            case ExprKind::Param:
                return;
            case ExprKind::Pseudo:
                // The rule found is stored on the node; the rewrite pass reads its type from there
                // without a null check, so a missing rule has to fail here.
                e.pseudo = find_pseudo(e.text);
                if (e.pseudo == nullptr)
                    fail(e.pos, "pseudo-column " + e.text + " is not supported");
                return;
            case ExprKind::Column:
                e.ref = lookup(e, scope);
                return;
            case ExprKind::Func:
                function(e, scope);
                return;
            case ExprKind::Unary:
            case ExprKind::Binary:
            case ExprKind::Case:
            case ExprKind::Between:
            case ExprKind::Like:
            case ExprKind::IsNull:
            case ExprKind::Concat:
            case ExprKind::DateArith:
                for (auto& a : e.args) expr(*a, scope);
                return;
            case ExprKind::In:
                expr(*e.args[0], scope);
                if (e.query) {
                    // Passing this scope as the parent is what lets a correlated subquery see the
                    // columns of the blocks around it. The left operand, args[0], is resolved in
                    // this block in either form of IN.
                    query(*e.query, &scope);
                } else {
                    for (std::size_t i = 1; i < e.args.size(); ++i) expr(*e.args[i], scope);
                }
                return;
            case ExprKind::Exists:
                query(*e.query, &scope);
                return;
            case ExprKind::Subquery:
                query(*e.query, &scope);
                // The count can be checked only when it is known: `(SELECT * FROM t)` passes here.
                if (e.query->columns_known && e.query->columns.size() != 1)
                    fail(e.pos, "a scalar subquery returns one column");
                return;
        }
        fail(e.pos, "unsupported expression");
    }

  private:
    std::string_view src_;

    void block(QueryBlock& b, const Scope* parent, std::vector<OrderItem>* order_by) {
        for (auto& f : b.from) {
            Source s;
            if (f.derived) {
                // A derived table sees the blocks around this one, not its neighbours.
                query(*f.derived, parent);
                // The source borrows the derived query, which the FROM item goes on owning. Its
                // result columns are complete by now, since it was resolved just above.
                s.derived = f.derived.get();
                if (f.alias) {
                    s.exposed = f.alias->text;
                    s.aliased = true;
                }
            } else if (f.alias) {
                s.exposed = f.alias->text;
                s.aliased = true;
            } else {
                // Without an alias a table is known by the last part of its name: hr.emp is
                // exposed as EMP with schema HR, so both EMP.SAL and HR.EMP.SAL find it.
                s.exposed = f.table.back().text;
                if (f.table.size() == 2) s.schema = f.table[0].text;
            }
            // Sources stand in the order of the FROM items, one for one. NameRef::source and the
            // rewrite pass rely on equal indexes in both lists.
            b.sources.push_back(std::move(s));
        }
        // Built after the last source is in place, so expressions see the complete FROM clause.
        // Names bound through it keep the address of b, hence the block must not be moved later.
        const Scope scope{parent, &b};

        for (auto& item : b.items) {
            if (item.star) {
                star(b, item);
                continue;
            }
            expr(*item.expr, scope);
            ColumnInfo info;
            if (item.alias) {
                info.name = item.alias->text;
            } else if (item.expr->kind == ExprKind::Column &&
                       item.expr->ref.kind != NameRef::Kind::Routine) {
                info.name = item.expr->name.back().text;
            } else if (item.expr->kind == ExprKind::Pseudo) {
                info.name = item.expr->text;
            } else {
                // An expression is named after its text, so `sal * 2` gives a column SAL*2. A
                // routine called without parentheses also lands here and keeps its full dotted
                // name, unlike a column, which is named by its last part.
                info.name = compact_text(src_.substr(item.pos, item.end - item.pos));
            }
            // The two -1 mark an output that is an expression rather than a column of a source. It
            // has exactly one entry in b.columns, a pairing the rewrite pass counts on.
            b.outputs.push_back({item.expr.get(), -1, -1});
            b.columns.push_back(std::move(info));
        }
        if (b.where) expr(*b.where, scope);
        for (auto& g : b.group_by) expr(*g, scope);
        if (b.having) expr(*b.having, scope);

        if (order_by == nullptr) return;
        for (OrderItem& o : *order_by) {
            if (o.expr->kind == ExprKind::Number) {
                o.ref = OrderItem::Ref::Position;
                o.position = order_position(*o.expr, b.columns.size(), b.columns_known);
            } else if (o.expr->kind == ExprKind::Column && o.expr->name.size() == 1 &&
                       !o.expr->outer && names_result(b.columns, o.expr->name[0].text)) {
                // A select-list alias comes before a table column, as in Oracle.
                o.ref = OrderItem::Ref::Result;
            } else {
                // An alias is recognised only when it is the whole item. In `ORDER BY total + 1`
                // the name TOTAL is looked up in the FROM items like in any other expression.
                o.ref = OrderItem::Ref::Expr;
                expr(*o.expr, scope);
            }
        }
    }

    // `*` or `qualifier.*`: the columns of every FROM item it names, or the item itself when its
    // columns are not known here.
    static void star(QueryBlock& b, const SelectItem& item) {
        // A bare `*` needs no match; a qualified one must find at least one item.
        bool matched = item.qualifier.empty();
        for (std::size_t i = 0; i < b.sources.size(); ++i) {
            const Source& s = b.sources[i];
            if (!item.qualifier.empty()) {
                const bool hit = item.qualifier.size() == 1
                                     ? s.exposed == item.qualifier[0].text
                                     : (!s.aliased && s.schema == item.qualifier[0].text &&
                                        s.exposed == item.qualifier[1].text);
                if (!hit) continue;
                matched = true;
            }
            const int source = static_cast<int>(i);
            if (columns_known(s)) {
                const auto& cols = s.derived->columns;
                for (std::size_t c = 0; c < cols.size(); ++c) {
                    b.outputs.push_back({nullptr, source, static_cast<int>(c)});
                    b.columns.push_back({cols[c].name, "", ""});
                }
            } else {
                // Column -1 means the whole item. No entry goes into b.columns, so from here on
                // that list is incomplete, and clearing columns_known keeps others from counting
                // or searching it.
                b.outputs.push_back({nullptr, source, -1});
                b.columns_known = false;
            }
        }
        if (!matched) fail(item.pos, "no table " + dotted(item.qualifier) + " in FROM for '.*'");
    }

    void function(Expr& e, const Scope& scope) {
        const std::string name = dotted(e.name);
        if (e.name.size() > 1) {
            // A stored routine.
            if (e.over || e.distinct || e.star)
                fail(e.pos, "routine " + name + " is not an aggregate");
            for (auto& a : e.args) expr(*a, scope);
            return;
        }
        // A quoted name is not taken as a built-in, whatever it spells.
        if (e.name[0].quoted) fail(e.pos, "unknown function " + quoted_name(name));
        // DECODE and NVL2 are checked by hand and leave e.rule unset. The rewrite pass recognises
        // them by that and turns them into CASE, so these checks must guarantee the argument
        // counts it relies on.
        if (name == "DECODE") {
            if (e.star || e.distinct || e.over) fail(e.pos, "DECODE is not an aggregate");
            if (e.args.size() < 3) fail(e.pos, "wrong number of arguments to DECODE");
            for (auto& a : e.args) expr(*a, scope);
            return;
        }
        if (name == "NVL2") {
            if (e.args.size() != 3 || e.star || e.distinct || e.over)
                fail(e.pos, "NVL2 takes three arguments");
            for (auto& a : e.args) expr(*a, scope);
            return;
        }
        const FunctionRule* rule = find_function(name);
        if (rule == nullptr) fail(e.pos, "unknown or unsupported function " + name);
        // The star counts as one argument, which makes COUNT(*) and COUNT(x) both have one. A
        // negative max_args means there is no upper limit.
        const int nargs = static_cast<int>(e.args.size()) + (e.star ? 1 : 0);
        if (nargs < rule->min_args || (rule->max_args >= 0 && nargs > rule->max_args) ||
            (name == "COUNT" && nargs != 1))
            fail(e.pos, "wrong number of arguments to " + name);
        if (e.star && name != "COUNT") fail(e.pos, "'*' is allowed in COUNT(*) only");
        if (rule->role == FunctionRole::Plain && (e.over || e.distinct))
            fail(e.pos, name + " is not an aggregate function");
        if (rule->role == FunctionRole::WindowOnly && !e.over)
            fail(e.pos, name + " needs an OVER clause");
        if (e.over && e.distinct) fail(e.pos, "DISTINCT in an analytic function is not supported");
        check_format(e, *rule);
        e.rule = rule;
        for (auto& a : e.args) expr(*a, scope);
        if (e.over) {
            // Window expressions belong to the same block as the call and see the same names as
            // its arguments.
            for (auto& p : e.over->partition) expr(*p, scope);
            for (auto& o : e.over->order) expr(*o.expr, scope);
        }
    }
};

}  // namespace

// The outermost query has no parent, so a name that its own FROM items cannot explain has nowhere
// else to go.
void resolve_query(Query& query, std::string_view source) {
    Resolver(source).query(query, nullptr);
}

void resolve_calls(std::vector<Call>& calls, std::string_view source) {
    Resolver r(source);
    // A scope without block or parent: a one-part name in an argument fails, and a name of two or
    // three parts becomes a routine.
    const Scope none;
    for (auto& call : calls)
        for (auto& a : call.args) r.expr(*a, none);
}

}  // namespace shipmap::db::oracle::detail
