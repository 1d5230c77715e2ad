/*
 * Turns a parsed Oracle query, or a list of routine calls, into SQL text for one target and works
 * out the name, type and bind parameter of the result columns on the way. The walk is recursive: a
 * query emits its blocks, a block gathers its FROM items into a Scope, plans the outer joins and
 * then emits its clauses as expressions, and a subquery starts the walk again with that Scope as
 * parent. Spellings that differ between targets come from TargetSql, and what cannot be translated
 * ends in fail with a source position. Planning the joins clears marks in the tree, so a tree can
 * be emitted only once.
 */
#include "db/oracle/emit.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "db/oracle/dialect.h"
#include "db/oracle/formats.h"
#include "db/oracle/target.h"

namespace shipmap::db::oracle::detail {

// Leaves a name bare only when SQLite reads it back unchanged: upper-case letters, digits and
// underscores, no leading digit, no keyword. ORDER and Ab both come out in double quotes, with
// inner quotes doubled.
std::string sqlite_ident(std::string_view name) {
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) plain = false;
    // The check takes a pointer and a length, so the view needs no terminating zero. A result of 0
    // means the name is no SQLite keyword.
    if (plain && sqlite3_keyword_check(name.data(), static_cast<int>(name.size())) == 0)
        return std::string(name);
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Quotes unconditionally, unlike sqlite_ident, which keeps the exact spelling of result column
// names. A quote inside is doubled, so a"b becomes "a""b".
std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Starting at a later part drops the leading ones; a start at or past the end gives an empty text.
std::string dotted(const std::vector<Ident>& parts, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += '.';
        out += parts[i].text;
    }
    return out;
}

namespace {

// The cast matters because toupper is undefined for negative values, which the bytes of non-ASCII
// text have where char is signed.
std::string upper_ascii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Oracle's name for a select item without alias: its text without blanks and comments, in upper
// case outside double quotes.
std::string compact_text(std::string_view src) {
    std::string out;
    for (std::size_t i = 0; i < src.size();) {
        const char c = src[i];
        if (c == '"' || c == '\'') {
            // An unclosed quote takes the rest of the text. A doubled quote needs no special case:
            // 'it''s' is read as the two pieces 'it' and 's', which join to the same text again.
            const auto close = src.find(c, i + 1);
            const std::size_t stop = close == std::string_view::npos ? src.size() : close + 1;
            std::string piece(src.substr(i, stop - i));
            // String literals are put in upper case too; only names in double quotes keep their
            // case.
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

// One result column as an enclosing query sees it. An empty type means unknown. param names the
// bind parameter whose value the column passes on unchanged, and is empty for any other column.
struct ColumnInfo {
    std::string name;
    std::string type;
    std::string param;
};

// A FROM item as the names of its query block see it.
struct Source {
    // Stays empty for a derived table without alias, so a qualified name cannot reach its columns.
    std::string exposed;  // alias, or the bare table name
    std::string schema;   // schema of an unaliased two-part table name, else ""
    bool aliased = false;
    std::string sql;     // the item as emitted, without alias
    std::string alias;   // SQLite alias, ready to emit
    // Stays false for a real table, since the emitter has no catalogue to ask. Names that may
    // belong to such a table are left for the database to check.
    bool known = false;  // columns known (a derived table whose list is complete)
    std::vector<ColumnInfo> columns;
    std::size_t pos = 0;
};

// The FROM items of one query block, linked to the block around it so that a correlated subquery
// finds outer columns. Each Scope lives on the stack of the call that made it, so pointers to it
// must not outlast that call.
struct Scope {
    const Scope* parent = nullptr;
    std::vector<Source> sources;
};

// What a dotted name turned out to mean. Unresolved is a one-part name that may belong to a table
// whose columns are unknown; Routine is a longer name that matches no table. info points into the
// Scope's sources and is null when the source's columns are unknown.
struct Resolved {
    enum class Kind { Column, Unresolved, Routine } kind = Kind::Unresolved;
    const Scope* scope = nullptr;
    int source = -1;
    std::string column;
    const ColumnInfo* info = nullptr;
};

// An emitted expression: its SQLite text, its precedence (higher binds tighter), its Oracle type.
struct Out {
    std::string sql;
    int prec = 100;
    std::string type;
    std::string param;
};

// Only the order of these numbers counts. Asking wrap for one more than an operator's own level
// also puts parentheses round an operand of that same level; asking for kOr, the lowest, never
// adds any.
constexpr int kAtom = 100;
constexpr int kUnary = 90;
constexpr int kMul = 80;
constexpr int kAdd = 70;
constexpr int kCompare = 50;
constexpr int kNot = 30;
constexpr int kAnd = 20;
constexpr int kOr = 10;

// Example: a sum has precedence 70, so as an operand of a product, which asks for 80, A + B
// becomes (A + B).
std::string wrap(const Out& o, int min_prec) {
    return o.prec < min_prec ? "(" + o.sql + ")" : o.sql;
}

// Keeps a view of the source and references to the parameter spellings and the target, so all of
// them must outlive the object. Apart from the counter for made-up aliases it holds no state;
// everything else travels through arguments.
class Emitter {
  public:
    Emitter(std::string_view source, const ParamSpelling& params, const TargetSql& target)
        : src_(source), params_(params), target_(target) {}

    // Hands out the column list only when it is complete. After a star over a real table the list
    // would have gaps, and its positions would not match the real result columns.
    EmittedQuery top(Query& q) {
        EmittedQuery out;
        std::vector<ColumnInfo> cols;
        bool known = true;
        out.sql = query(q, nullptr, cols, known);
        out.columns_known = known;
        if (known) {
            for (auto& c : cols) out.columns.push_back({c.name, c.type, c.param});
        }
        return out;
    }

    // Puts all calls into one SELECT without FROM, one result column per call. The scope has no
    // tables, so a one-part column name among the arguments fails as an invalid identifier.
    std::string calls(std::vector<Call>& calls) {
        Scope empty;
        std::string out = "SELECT ";
        bool first = true;
        for (auto& call : calls) {
            if (!first) out += ", ";
            first = false;
            out += target_.routine(call.name) + "(";
            bool first_arg = true;
            for (auto& a : call.args) {
                if (!first_arg) out += ", ";
                first_arg = false;
                out += expr(*a, empty).sql;
            }
            out += ")";
        }
        return out;
    }

  private:
    std::string_view src_;
    const ParamSpelling& params_;
    const TargetSql& target_;
    // Counts through the whole statement, so unaliased derived tables in nested blocks get
    // different names: $D1, $D2 and so on.
    int synthetic_ = 0;

    // --- names --------------------------------------------------------------------------------

    static const ColumnInfo* find_column(const Source& s, const std::string& name, int* count) {
        // Gives the first match but counts them all, so a caller can tell a missing column (null)
        // from an ambiguous one (count above 1). A derived table may hold the same name twice as
        // long as nobody refers to it.
        const ColumnInfo* found = nullptr;
        *count = 0;
        for (const auto& c : s.columns) {
            if (c.name == name) {
                if (found == nullptr) found = &c;
                ++*count;
            }
        }
        return found;
    }

    // One part is read as a column, two as table and column, three as schema, table and column. A
    // longer name that fits no table is taken for a routine; a one-part name never is. The search
    // goes from the innermost block outwards, so an inner name hides an outer one.
    Resolved resolve(const Expr& e, const Scope& scope) {
        Resolved r;
        const auto& n = e.name;
        if (n.size() == 1) {
            r.column = n[0].text;
            for (const Scope* s = &scope; s != nullptr; s = s->parent) {
                bool all_known = true;
                int hits = 0;
                for (std::size_t i = 0; i < s->sources.size(); ++i) {
                    const Source& src = s->sources[i];
                    // A table with unknown columns cannot confirm or rule out the name, so it only
                    // leaves the question open.
                    if (!src.known) {
                        all_known = false;
                        continue;
                    }
                    int count = 0;
                    const ColumnInfo* c = find_column(src, r.column, &count);
                    if (c == nullptr) continue;
                    if (count > 1) fail(e.pos, "column " + r.column + " is ambiguous");
                    ++hits;
                    r.kind = Resolved::Kind::Column;
                    r.scope = s;
                    r.source = static_cast<int>(i);
                    r.info = c;
                }
                if (hits > 1) fail(e.pos, "column " + r.column + " is ambiguous");
                if (hits == 1) return r;
                // The name may belong to one of this block's unknown tables, which would hide any
                // outer column. Searching further out could therefore bind it wrongly, so it stays
                // unresolved here.
                if (!all_known) {
                    r.kind = Resolved::Kind::Unresolved;
                    r.scope = s;
                    return r;
                }
            }
            // Reached only when the columns of all tables in every enclosing block are known and
            // none has the name.
            fail(e.pos, "invalid identifier " + quoted_name(r.column));
        }
        if (n.size() == 2) {
            for (const Scope* s = &scope; s != nullptr; s = s->parent) {
                int found = -1;
                for (std::size_t i = 0; i < s->sources.size(); ++i) {
                    if (s->sources[i].exposed != n[0].text) continue;
                    // FROM T, T is accepted, but T.ID then fits two items and is refused.
                    if (found >= 0) fail(e.pos, "table name " + n[0].text + " is ambiguous");
                    found = static_cast<int>(i);
                }
                if (found < 0) continue;
                r.kind = Resolved::Kind::Column;
                r.scope = s;
                r.source = found;
                r.column = n[1].text;
                check_known(e, s->sources[static_cast<std::size_t>(found)], r);
                return r;
            }
            // Oracle allows a call without parentheses, so PKG.F with no table PKG in sight is a
            // routine.
            r.kind = Resolved::Kind::Routine;
            return r;
        }
        // Three parts: schema.table.column of an unaliased table, or a packaged routine.
        for (const Scope* s = &scope; s != nullptr; s = s->parent) {
            for (std::size_t i = 0; i < s->sources.size(); ++i) {
                const Source& src = s->sources[i];
                if (!src.aliased && src.schema == n[0].text && src.exposed == n[1].text) {
                    r.kind = Resolved::Kind::Column;
                    r.scope = s;
                    r.source = static_cast<int>(i);
                    r.column = n[2].text;
                    check_known(e, src, r);
                    return r;
                }
                // With T in FROM, T.A.B can be neither a column nor a packaged routine, so it is
                // refused instead of going out as a call.
                if (src.exposed == n[0].text)
                    fail(e.pos, "invalid name " + dotted(n) + ": " + n[0].text +
                                    " is a table of the query");
            }
        }
        r.kind = Resolved::Kind::Routine;
        return r;
    }

    // Does nothing for a source with unknown columns: info stays null, the type stays unknown and
    // the database judges the name.
    static void check_known(const Expr& e, const Source& src, Resolved& r) {
        if (!src.known) return;
        int count = 0;
        r.info = find_column(src, r.column, &count);
        if (r.info == nullptr)
            fail(e.name.back().pos,
                 "invalid identifier " + src.exposed + "." + quoted_name(r.column));
        if (count > 1) fail(e.pos, "column " + r.column + " is ambiguous");
    }

    // --- queries ------------------------------------------------------------------------------

    std::string query(Query& q, const Scope* parent, std::vector<ColumnInfo>& cols, bool& known) {
        // cols and known are results: the names come from the first block, the types from all
        // blocks together. The parent scope goes to every block unchanged, since blocks of a UNION
        // do not see each other's tables.
        std::string out;
        if (q.blocks.size() == 1) {
            // A single block emits its own ORDER BY, because it may sort by expressions over its
            // tables. After a set operation only the result columns are left to sort by.
            return block(q.blocks[0], parent, cols, known, &q.order_by);
        }
        std::vector<std::vector<std::string>> types;
        for (std::size_t i = 0; i < q.blocks.size(); ++i) {
            std::vector<ColumnInfo> bc;
            bool bk = true;
            std::string sql = block(q.blocks[i], parent, bc, bk, nullptr);
            if (i == 0) {
                cols = bc;
                known = bk;
                types.resize(bc.size());
            } else {
                out += " " +
                       (q.set_ops[i - 1] == "MINUS" ? std::string(target_.minus())
                                                    : q.set_ops[i - 1]) +
                       " ";
                // Column counts are compared only when both lists are complete; otherwise a star
                // could account for the difference.
                if (bk && known && bc.size() != cols.size())
                    fail(q.blocks[i].pos, "query block has incorrect number of result columns");
            }
            // If the first block's list is incomplete, no types are gathered, and the columns it
            // did yield end up with an unknown type.
            if (bk && known) {
                for (std::size_t c = 0; c < bc.size() && c < types.size(); ++c)
                    types[c].push_back(bc[c].type);
            }
            out += sql;
        }
        // VARCHAR2(10) in one branch and VARCHAR2(30) in another give VARCHAR2(30). The parameter
        // is dropped because the column's values may come from several branches.
        for (std::size_t c = 0; c < cols.size(); ++c) {
            cols[c].type = combine_types(types[c]);
            cols[c].param.clear();
        }
        if (!q.order_by.empty()) {
            out += " ORDER BY ";
            for (std::size_t i = 0; i < q.order_by.size(); ++i) {
                OrderItem& o = q.order_by[i];
                if (i) out += ", ";
                std::size_t position = 0;
                if (o.expr->kind == ExprKind::Number) {
                    position = order_position(*o.expr, cols.size(), known);
                } else if (o.expr->kind == ExprKind::Column && o.expr->name.size() == 1 &&
                           !o.expr->outer) {
                    // A name is turned into its position: with the columns ID and NAME, ORDER BY
                    // NAME becomes ORDER BY 2. Among equal names the first one counts.
                    for (std::size_t c = 0; c < cols.size(); ++c) {
                        if (cols[c].name == o.expr->name[0].text) {
                            position = c + 1;
                            break;
                        }
                    }
                    if (position == 0)
                        fail(o.expr->pos, "ORDER BY of a UNION names no result column");
                } else {
                    fail(o.expr->pos,
                         "ORDER BY of a UNION takes result column names or positions only");
                }
                out += std::to_string(position) + order_suffix(o);
            }
        }
        return out;
    }

    // Reads a position, counted from 1. Zero and fractions are refused in every case, but the
    // upper limit is checked only when the column list is complete: with three known columns, 4
    // fails.
    static std::size_t order_position(const Expr& e, std::size_t ncols, bool known) {
        std::size_t v = 0;
        for (char c : e.text) {
            if (c < '0' || c > '9') fail(e.pos, "ORDER BY position must be a whole number");
            v = v * 10 + static_cast<std::size_t>(c - '0');
            // Breaking off here prevents an overflow; a value this large still fails the range
            // check below when the columns are known.
            if (v > 100000) break;
        }
        if (v == 0 || (known && v > ncols))
            fail(e.pos, "ORDER BY item must be the number of a SELECT-list expression");
        return v;
    }

    // The place of NULLs is written out each time because the defaults differ: Oracle puts them
    // last in ascending and first in descending order, while SQLite treats NULL as the smallest
    // value and does the opposite.
    static std::string order_suffix(const OrderItem& o) {
        std::string s = o.desc ? " DESC" : "";
        OrderItem::Nulls n = o.nulls;
        if (n == OrderItem::Nulls::Default)
            n = o.desc ? OrderItem::Nulls::First : OrderItem::Nulls::Last;
        s += n == OrderItem::Nulls::First ? " NULLS FIRST" : " NULLS LAST";
        return s;
    }

    // Compares in upper case because SQLite ignores the case of identifiers, even quoted ones. A
    // second T becomes T$2 and a third T$3; the chosen name is recorded in used.
    std::string unique_alias(const std::string& wanted, std::set<std::string>& used) {
        std::string name = wanted;
        for (int k = 2; used.count(upper_ascii(name)) != 0; ++k)
            name = wanted + "$" + std::to_string(k);
        used.insert(upper_ascii(name));
        return name;
    }

    std::string block(QueryBlock& b, const Scope* parent, std::vector<ColumnInfo>& cols,
                      bool& known, std::vector<OrderItem>* order_by) {
        // The order of steps matters: the sources must be in the scope before joins are planned,
        // joins must be planned before any expression is emitted, and ORDER BY comes last because
        // it looks into the finished select list. cols is appended to, so the caller passes it
        // empty.
        Scope scope;
        scope.parent = parent;
        std::set<std::string> used;
        for (auto& f : b.from) {
            Source s;
            s.pos = f.pos;
            if (f.derived) {
                std::vector<ColumnInfo> dc;
                bool dk = true;
                // The derived table gets the enclosing query's scope, not this one, so it cannot
                // see its neighbours in the same FROM.
                s.sql = "(" + query(*f.derived, parent, dc, dk) + ")";
                s.known = dk;
                s.columns = std::move(dc);
                if (f.alias) {
                    s.exposed = f.alias->text;
                    s.aliased = true;
                    s.alias = unique_alias(f.alias->text, used);
                } else {
                    s.alias = unique_alias("$D" + std::to_string(++synthetic_), used);
                }
            } else {
                s.sql = target_.table(f.table);
                if (f.alias) {
                    s.exposed = f.alias->text;
                    s.aliased = true;
                } else {
                    // Lookups use the exposed name, while the emitted alias may differ: the second
                    // item of FROM T, T is still exposed as T but goes out as T$2.
                    s.exposed = f.table.back().text;
                    if (f.table.size() == 2) s.schema = f.table[0].text;
                }
                s.alias = unique_alias(s.exposed, used);
            }
            // The target spells the alias only after it has been made unique, so the comparison
            // works on bare names without quotes.
            s.alias = target_.name(s.alias);
            scope.sources.push_back(std::move(s));
        }

        // Must run before the first call of expr for this block, which refuses any column whose
        // (+) mark is still set.
        JoinPlan plan = plan_joins(b, scope);

        // Select list.
        std::string sel = "SELECT ";
        if (b.distinct) sel += "DISTINCT ";
        bool first = true;
        auto add = [&](const std::string& sql, ColumnInfo info) {
            // A bare NULL has no column type to report, so its marker is replaced by the unknown
            // type.
            if (info.type == kNullType) info.type.clear();
            if (!first) sel += ", ";
            first = false;
            sel += sql + " AS " + quoted_name(info.name);
            cols.push_back(std::move(info));
        };
        for (auto& item : b.items) {
            if (item.star) {
                bool matched = item.qualifier.empty();
                for (const Source& s : scope.sources) {
                    if (!item.qualifier.empty()) {
                        // A one-part qualifier is matched with the exposed name. Schema and table
                        // together match only an item without alias, since an alias hides the
                        // table's own name.
                        const bool hit = item.qualifier.size() == 1
                                             ? s.exposed == item.qualifier[0].text
                                             : (!s.aliased && s.schema == item.qualifier[0].text &&
                                                s.exposed == item.qualifier[1].text);
                        if (!hit) continue;
                        matched = true;
                    }
                    // Known columns are written out one by one, each with its name, type and
                    // parameter. For a real table only alias.* can be emitted, and from then on
                    // the block's column list counts as incomplete.
                    if (s.known) {
                        for (const auto& c : s.columns)
                            add(s.alias + "." + target_.name(c.name), c);
                    } else {
                        if (!first) sel += ", ";
                        first = false;
                        sel += s.alias + ".*";
                        known = false;
                    }
                }
                if (!matched)
                    fail(item.pos, "no table " + dotted(item.qualifier) + " in FROM for '.*'");
                continue;
            }
            Out o = expr(*item.expr, scope);
            ColumnInfo info;
            info.type = o.type;
            info.param = o.param;
            // An alias comes first, then the last part of a column name, so T.ID is called ID. A
            // routine called without parentheses is not a column and falls through to its source
            // text, as does any expression: a + 1 is called A+1.
            if (item.alias) {
                info.name = item.alias->text;
            } else if (item.expr->kind == ExprKind::Column &&
                       resolve(*item.expr, scope).kind != Resolved::Kind::Routine) {
                info.name = item.expr->name.back().text;
            } else if (item.expr->kind == ExprKind::Pseudo) {
                info.name = item.expr->text;
            } else {
                info.name = compact_text(src_.substr(item.pos, item.end - item.pos));
            }
            add(wrap(o, kOr), std::move(info));
        }

        std::string out = sel + " FROM ";
        bool first_from = true;
        for (int idx : plan.order) {
            const Source& s = scope.sources[static_cast<std::size_t>(idx)];
            const auto& on = plan.on[static_cast<std::size_t>(idx)];
            // Example: FROM A, B WHERE A.ID = B.ID(+) comes out as A, then LEFT JOIN B with A.ID =
            // B.ID as its ON condition. A root follows the target's separator and has no ON.
            if (on.empty() || plan.root[static_cast<std::size_t>(idx)]) {
                if (!first_from) out += target_.from_separator();
                out += s.sql + " AS " + s.alias;
            } else {
                out += " LEFT JOIN " + s.sql + " AS " + s.alias + " ON ";
                for (std::size_t k = 0; k < on.size(); ++k) {
                    if (k) out += " AND ";
                    // The terms are joined by AND, so an OR among them needs parentheses.
                    out += wrap(expr(*on[k], scope), kAnd + 1);
                }
            }
            first_from = false;
        }
        if (!plan.where.empty()) {
            out += " WHERE ";
            for (std::size_t k = 0; k < plan.where.size(); ++k) {
                if (k) out += " AND ";
                Out o = expr(*plan.where[k], scope);
                // A lone condition needs no parentheses. Among several, (A = 1 OR B = 2) AND C = 3
                // would change its meaning without them.
                out += plan.where.size() == 1 ? wrap(o, kOr) : wrap(o, kAnd + 1);
            }
        }
        if (!b.group_by.empty()) {
            out += " GROUP BY ";
            for (std::size_t k = 0; k < b.group_by.size(); ++k) {
                if (k) out += ", ";
                out += wrap(expr(*b.group_by[k], scope), kOr);
            }
        }
        if (b.having) out += " HAVING " + wrap(expr(*b.having, scope), kOr);

        // order_by is null for a block of a set operation, whose ORDER BY is emitted by query.
        if (order_by != nullptr && !order_by->empty()) {
            out += " ORDER BY ";
            for (std::size_t k = 0; k < order_by->size(); ++k) {
                OrderItem& o = (*order_by)[k];
                if (k) out += ", ";
                if (o.expr->kind == ExprKind::Number) {
                    // A number is a position in the select list, not a constant, so it is checked
                    // and written back as a plain number.
                    out += std::to_string(order_position(*o.expr, cols.size(), known));
                } else if (o.expr->kind == ExprKind::Column && o.expr->name.size() == 1 &&
                           !o.expr->outer && names_result(cols, o.expr->name[0].text)) {
                    // A select-list alias comes before a table column, as in Oracle.
                    out += quoted_name(o.expr->name[0].text);
                } else {
                    // Any other expression is resolved against the tables of the block, as in
                    // WHERE.
                    out += wrap(expr(*o.expr, scope), kOr);
                }
                out += order_suffix(o);
            }
        }
        return out;
    }

    static bool names_result(const std::vector<ColumnInfo>& cols, const std::string& name) {
        for (const auto& c : cols)
            if (c.name == name) return true;
        return false;
    }

    // --- outer joins --------------------------------------------------------------------------

    struct JoinPlan {
        std::vector<int> order;              // sources in emission order
        std::vector<std::vector<Expr*>> on;  // per source: its ON terms
        std::vector<bool> root;              // per source: joined with a comma
        std::vector<Expr*> where;            // terms left in WHERE, in text order
    };

    // Splits nested ANDs into their terms in text order; an OR stays whole. A = 1 AND (B = 2 OR C
    // = 3) AND D = 4 gives three terms.
    static void and_terms(Expr* e, std::vector<Expr*>& out) {
        if (e->kind == ExprKind::Binary && e->text == "AND") {
            and_terms(e->args[0].get(), out);
            and_terms(e->args[1].get(), out);
        } else {
            out.push_back(e);
        }
    }

    // What one WHERE term contains, as far as outer joins care. The first mark found under an OR
    // or an IN is kept so that the error can point at it.
    struct TermScan {
        std::vector<Expr*> marks;
        std::vector<Expr*> columns;  // every column reference outside subqueries
        Expr* mark_under_or = nullptr;
        Expr* mark_under_in = nullptr;
        bool subquery = false;
    };

    // Walks one term without entering subqueries, whose columns belong to scopes of their own; it
    // only notes that there is one. Once below an OR or IN, the flag stays set for everything
    // deeper.
    static void scan(Expr* e, TermScan& t, bool under_or, bool under_in) {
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

    // The local source a column of an outer-join term belongs to: -1 when it belongs to an
    // enclosing query or is a routine.
    int local_source(Expr* col, const Scope& scope, bool marked) {
        // Marked columns must belong to a table of this block, so anything else is an error for
        // them. For unmarked columns, -1 simply means the value is fixed while this block runs and
        // creates no join edge.
        Resolved r = resolve(*col, scope);
        if (r.kind == Resolved::Kind::Routine) {
            if (marked) fail(col->outer_pos, "(+) must follow a column");
            return -1;
        }
        if (r.kind == Resolved::Kind::Unresolved) {
            // With a single table in the block, an unqualified column is taken to be that table's.
            // With more, nobody can tell which ON the term belongs to, so the query has to name
            // the table.
            if (r.scope == &scope && scope.sources.size() == 1) return 0;
            if (r.scope == &scope || marked)
                fail(col->pos, "qualify column " + quoted_name(r.column) +
                                   " with its table: it is part of an outer join");
            return -1;
        }
        if (r.scope != &scope) {
            if (marked)
                fail(col->outer_pos, "(+) must mark a column of a table of this FROM clause");
            return -1;
        }
        return r.source;
    }

    JoinPlan plan_joins(QueryBlock& b, const Scope& scope) {
        // In WHERE A.ID = B.ID(+) AND B.KIND(+) = 1 AND A.X = 2 the marks make B the target of the
        // first two terms, which become B's ON condition. A.ID makes A a source of B, so A must be
        // emitted before B. The third term has no mark and stays in WHERE.
        const std::size_t n = scope.sources.size();
        JoinPlan plan;
        plan.on.resize(n);
        plan.root.assign(n, true);
        std::vector<Expr*> terms;
        if (b.where) and_terms(b.where.get(), terms);

        std::vector<int> term_target(terms.size(), -1);  // source whose ON holds the term
        std::vector<std::set<int>> sources_of(n);        // incoming edges
        std::vector<std::vector<std::size_t>> edge_terms(n);
        for (std::size_t ti = 0; ti < terms.size(); ++ti) {
            TermScan t;
            scan(terms[ti], t, false, false);
            // An unmarked term stays in WHERE even when it names an outer-joined table, and so
            // filters the rows after the join.
            if (t.marks.empty()) continue;
            if (t.mark_under_or)
                fail(t.mark_under_or->outer_pos,
                     "(+) is not allowed in an operand of OR (ORA-01719)");
            if (t.mark_under_in)
                fail(t.mark_under_in->outer_pos,
                     "(+) is not allowed in an operand of IN (ORA-01719)");
            if (t.subquery)
                fail(t.marks[0]->outer_pos,
                     "a column marked (+) cannot be compared with a subquery (ORA-01799)");
            int target = -1;
            // Every mark in a term must name the same table, which becomes the term's target.
            for (Expr* m : t.marks) {
                const int s = local_source(m, scope, true);
                if (target >= 0 && s != target)
                    fail(m->outer_pos,
                         "a condition may mark (+) the columns of one table only (ORA-01468)");
                target = s;
            }
            for (Expr* c : t.columns) {
                if (c->outer) continue;
                const int s = local_source(c, scope, false);
                // Columns of an enclosing query and of the target itself need no ordering. Each
                // other table in the term must be placed before the target.
                if (s < 0 || s == target) continue;
                // A.X = B.X(+) followed by B.Y = A.Y(+) fails here: A is already a source of B
                // when B is to become a source of A.
                if (sources_of[static_cast<std::size_t>(s)].count(target) != 0)
                    fail(terms[ti]->pos,
                         "two tables cannot be outer-joined to each other (ORA-01416)");
                sources_of[static_cast<std::size_t>(target)].insert(s);
                edge_terms[static_cast<std::size_t>(target)].push_back(ti);
            }
            // Clearing the marks tells column() that they have been dealt with; a mark left
            // anywhere else is reported there as misplaced.
            for (Expr* m : t.marks) m->outer = false;
            term_target[ti] = target;
        }
        // A table outer-joined to nothing: its marked conditions are plain filters.
        for (std::size_t ti = 0; ti < terms.size(); ++ti) {
            // This needs a pass of its own, because a later term may still give the table a
            // source. WHERE B.KIND(+) = 1 with no other marked term ends up as an ordinary filter.
            const int t = term_target[ti];
            if (t >= 0 && sources_of[static_cast<std::size_t>(t)].empty()) term_target[ti] = -1;
        }
        for (std::size_t ti = 0; ti < terms.size(); ++ti) {
            if (term_target[ti] < 0) {
                plan.where.push_back(terms[ti]);
            } else {
                plan.on[static_cast<std::size_t>(term_target[ti])].push_back(terms[ti]);
            }
        }
        // Roots first in FROM order, then the inner tables in topological order, ties by FROM
        // position.
        std::vector<bool> placed(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            // A table without sources is a root. A non-root has at least one ON term, because the
            // term that gave it a source also targets it.
            if (sources_of[i].empty()) {
                plan.order.push_back(static_cast<int>(i));
                placed[i] = true;
            } else {
                plan.root[i] = false;
            }
        }
        // Each round places the first table in FROM order whose sources are all placed. For FROM
        // C, B, A WHERE A.X = B.X(+) AND B.Y = C.Y(+) the order becomes A, B, C. The loop ends
        // when no table is ready, either because all are placed or because the rest wait for each
        // other.
        for (;;) {
            int next = -1;
            for (std::size_t i = 0; i < n && next < 0; ++i) {
                if (placed[i]) continue;
                bool ready = true;
                for (int s : sources_of[i])
                    if (!placed[static_cast<std::size_t>(s)]) ready = false;
                if (ready) next = static_cast<int>(i);
            }
            if (next < 0) break;
            placed[static_cast<std::size_t>(next)] = true;
            plan.order.push_back(next);
        }
        if (plan.order.size() != n) {
            // Point at the first condition, in text order, that joins tables of the cycle.
            std::size_t first = terms.size();
            // Every table left over has sources and therefore at least one edge term, so first
            // ends up as a valid index.
            for (std::size_t i = 0; i < n; ++i)
                if (!placed[i])
                    for (std::size_t ti : edge_terms[i]) first = std::min(first, ti);
            fail(terms[first]->pos, "outer joins form a cycle (ORA-01416)");
        }
        return plan;
    }

    // --- expressions --------------------------------------------------------------------------

    Out expr(Expr& e, const Scope& scope) {
        // Returns the text together with its precedence, and leaves any parentheses to the caller,
        // who knows the surrounding operator. Conditions and bind parameters have an empty type,
        // since nothing here tells what they hold.
        switch (e.kind) {
            case ExprKind::Number:
                return {e.text, kAtom, std::string(kNumberType), ""};
            case ExprKind::String: {
                int chars = 0;
                // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx
                // and are skipped, so a two-byte letter counts once.
                for (unsigned char c : e.text)
                    if ((c & 0xC0) != 0x80) ++chars;
                return {target_.text_literal(e.text), kAtom, text_type(chars), ""};
            }
            case ExprKind::Null:
                return {"NULL", kAtom, std::string(kNullType), ""};
            case ExprKind::Date:
                return {target_.date_literal(e.text), kAtom, std::string(kDateType), ""};
            case ExprKind::Param: {
                // Parameters are looked up in upper case and written in the spelling found there;
                // one that is not listed keeps its own. The name also goes into param so that a
                // result column can be traced to it.
                auto it = params_.find(upper_ascii(e.text));
                const std::string& name = it == params_.end() ? e.text : it->second;
                return {":" + name, kAtom, "", name};
            }
            case ExprKind::Pseudo: {
                const PseudoColumn* p = find_pseudo(e.text);
                if (p == nullptr) fail(e.pos, "pseudo-column " + e.text + " is not supported");
                return {target_.pseudo(*p), kAtom, std::string(p->type), ""};
            }
            case ExprKind::Column:
                return column(e, scope);
            case ExprKind::Unary: {
                if (e.text == "NOT") {
                    Out a = expr(*e.args[0], scope);
                    // Anything but an atom gets parentheses, so NOT A = B becomes NOT (A = B).
                    return {"NOT " + wrap(a, kAtom), kNot, "", ""};
                }
                Out a = expr(*e.args[0], scope);
                // A leading plus changes nothing, so the operand goes through with its type and
                // parameter.
                if (e.text == "+") return a;
                // Asking for more than kUnary puts a nested minus in parentheses. Without them,
                // -(-A) would become --A, which starts a comment in SQL.
                return {"-" + wrap(a, kUnary + 1), kUnary, std::string(kNumberType), ""};
            }
            case ExprKind::Binary:
                return binary(e, scope);
            case ExprKind::Func:
                return function(e, scope);
            case ExprKind::Case: {
                std::string out = "CASE";
                std::size_t i = 0;
                // The arguments are laid out as the optional operand, then pairs of WHEN and THEN,
                // then the optional ELSE as the last one.
                if (e.case_operand) out += " " + wrap(expr(*e.args[i++], scope), kOr);
                const std::size_t whens_end = e.case_else ? e.args.size() - 1 : e.args.size();
                std::vector<std::string> types;
                for (; i < whens_end; i += 2) {
                    out += " WHEN " + wrap(expr(*e.args[i], scope), kOr);
                    Out r = expr(*e.args[i + 1], scope);
                    out += " THEN " + wrap(r, kOr);
                    types.push_back(r.type);
                }
                if (e.case_else) {
                    Out r = expr(*e.args.back(), scope);
                    out += " ELSE " + wrap(r, kOr);
                    types.push_back(r.type);
                }
                out += " END";
                // Only the THEN and ELSE values shape the type; the WHEN conditions do not.
                return {out, kAtom, combine_types(types), ""};
            }
            case ExprKind::In: {
                Out v = expr(*e.args[0], scope);
                std::string out = wrap(v, kCompare + 1) + (e.negated ? " NOT IN (" : " IN (");
                if (e.query) {
                    std::vector<ColumnInfo> cols;
                    bool known = true;
                    // Passing this scope as parent lets the subquery refer to columns of the
                    // current block. Its own column list is not needed further.
                    out += query(*e.query, &scope, cols, known);
                } else {
                    for (std::size_t i = 1; i < e.args.size(); ++i) {
                        if (i > 1) out += ", ";
                        out += wrap(expr(*e.args[i], scope), kOr);
                    }
                }
                return {out + ")", kCompare, "", ""};
            }
            case ExprKind::Between: {
                std::string out = wrap(expr(*e.args[0], scope), kCompare + 1);
                out += e.negated ? " NOT BETWEEN " : " BETWEEN ";
                // Bounds that bind less tightly than a sum get parentheses; an AND inside one
                // would otherwise be read as the AND of BETWEEN.
                out += wrap(expr(*e.args[1], scope), kAdd);
                out += " AND " + wrap(expr(*e.args[2], scope), kAdd);
                return {out, kCompare, "", ""};
            }
            case ExprKind::Like: {
                std::vector<std::string> args;
                for (std::size_t i = 0; i < e.args.size(); ++i)
                    args.push_back(wrap(expr(*e.args[i], scope), kOr));
                // The target chooses the form of the match, so a negation goes in front of the
                // whole as NOT rather than inside it.
                const std::string out = target_.like(args);
                if (e.negated) return {"NOT " + out, kNot, "", ""};
                return {out, kAtom, "", ""};
            }
            case ExprKind::IsNull: {
                Out v = expr(*e.args[0], scope);
                return {wrap(v, kCompare + 1) + (e.negated ? " IS NOT NULL" : " IS NULL"), kCompare,
                        "", ""};
            }
            case ExprKind::Exists: {
                std::vector<ColumnInfo> cols;
                bool known = true;
                return {"EXISTS (" + query(*e.query, &scope, cols, known) + ")", kAtom, "", ""};
            }
            case ExprKind::Subquery: {
                std::vector<ColumnInfo> cols;
                bool known = true;
                std::string sql = "(" + query(*e.query, &scope, cols, known) + ")";
                // The count can be checked only when the list is complete; after a star over a
                // real table the database has to judge.
                if (known && cols.size() != 1) fail(e.pos, "a scalar subquery returns one column");
                std::string type = known && !cols.empty() ? cols[0].type : "";
                return {sql, kAtom, type, ""};
            }
        }
        fail(e.pos, "unsupported expression");
    }

    Out column(Expr& e, const Scope& scope) {
        // plan_joins has cleared the marks it accepted, so one still set here stands in a place
        // such as the select list or GROUP BY.
        if (e.outer)
            fail(e.outer_pos, "(+) is allowed only in a WHERE condition joining two tables");
        Resolved r = resolve(e, scope);
        // The empty parentheses turn Oracle's bare routine name into a call.
        if (r.kind == Resolved::Kind::Routine)
            return {target_.routine(e.name) + "()", kAtom, "", ""};
        // Without an alias in front, the database itself finds the table the name belongs to.
        if (r.kind == Resolved::Kind::Unresolved) return {target_.name(r.column), kAtom, "", ""};
        // The source may belong to an enclosing block; its alias then makes the reference
        // correlated.
        const Source& s = r.scope->sources[static_cast<std::size_t>(r.source)];
        Out o{s.alias + "." + target_.name(r.column), kAtom, "", ""};
        if (r.info != nullptr) {
            o.type = r.info->type;
            o.param = r.info->param;
        }
        return o;
    }

    // Gathers the operands of nested || from left to right, so A || B || C reaches the target as
    // one concatenation of three values. Grouping does not affect the result.
    void flatten_concat(Expr& e, std::vector<Expr*>& parts) {
        if (e.kind == ExprKind::Binary && e.text == "||") {
            flatten_concat(*e.args[0], parts);
            flatten_concat(*e.args[1], parts);
        } else {
            parts.push_back(&e);
        }
    }

    Out binary(Expr& e, const Scope& scope) {
        const std::string& op = e.text;
        if (op == "AND" || op == "OR") {
            const int p = op == "AND" ? kAnd : kOr;
            Out a = expr(*e.args[0], scope);
            Out b = expr(*e.args[1], scope);
            // AND and OR are associative, so an operand of the same kind needs no parentheses,
            // while an OR inside an AND gets them.
            return {wrap(a, p) + " " + op + " " + wrap(b, p), p, "", ""};
        }
        if (op == "||") {
            std::vector<Expr*> parts;
            flatten_concat(e, parts);
            std::vector<TargetArg> args;
            int length = 0;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                Out o = expr(*parts[i], scope);
                args.push_back({wrap(o, kOr), o.type});
                int l = -1;  // unknown length
                // A NULL adds no characters, because Oracle treats it as empty in a concatenation.
                if (o.type == kNullType) {
                    l = 0;
                } else if (family_of(o.type) == TypeFamily::Text && text_length(o.type) > 0) {
                    l = text_length(o.type);
                }
                // Adds up the longest possible result: a two-character literal and a VARCHAR2(60)
                // give 62. One unknown length makes the sum -1 for good, and the type becomes the
                // long text.
                length = (length < 0 || l < 0) ? -1 : length + l;
            }
            return {target_.concat(args), kAtom, text_type(length < 0 ? 0 : length), ""};
        }
        Out a = expr(*e.args[0], scope);
        Out b = expr(*e.args[1], scope);
        if (op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=")
            return {wrap(a, kCompare + 1) + " " + op + " " + wrap(b, kCompare + 1), kCompare, "",
                    ""};
        const TypeFamily fa = family_of(a.type), fb = family_of(b.type);
        // The right side asks for one level more, so A * (B * C) keeps its grouping.
        if (op == "*")
            return {wrap(a, kMul) + " * " + wrap(b, kMul + 1), kMul, std::string(kNumberType), ""};
        // Division goes through the target because a plain / on two integers truncates in SQLite:
        // 1 / 2 gives 0 there and 0.5 in Oracle.
        if (op == "/")
            return {target_.divide({a.sql, a.type}, {b.sql, b.type}), kAtom,
                    std::string(kNumberType), ""};
        // + and -: plain arithmetic when both sides are known numbers; otherwise the runtime
        // tells dates (stored as text) from numbers.
        std::string type;
        if (fa == TypeFamily::Number && fb == TypeFamily::Number) {
            // The stricter right side keeps A - (B - C) from turning into A - B - C.
            return {wrap(a, kAdd) + " " + op + " " + wrap(b, kAdd + 1), kAdd,
                    std::string(kNumberType), ""};
        }
        // A date plus or minus a number is a date, and a date minus a date is a number of days. A
        // text operand overrides both and gives NUMBER. When one side is unknown, as in SYSDATE -
        // :N, and no side is text, the type stays unknown.
        if (fa == TypeFamily::Date && fb == TypeFamily::Number) type = kDateType;
        if (op == "+" && fa == TypeFamily::Number && fb == TypeFamily::Date) type = kDateType;
        if (op == "-" && fa == TypeFamily::Date && fb == TypeFamily::Date) type = kNumberType;
        if (fa == TypeFamily::Text || fb == TypeFamily::Text) type = kNumberType;
        return {target_.add(op[0], {a.sql, a.type}, {b.sql, b.type}), kAtom, type, ""};
    }

    static std::string literal_text(const Expr& e) {
        return e.kind == ExprKind::String ? e.text : std::string();
    }

    // Dotted names are stored routines and go straight to the target. Of the one-part names,
    // DECODE and NVL2 are rewritten as CASE, and the others must stand in the function table,
    // which supplies arity, role and result type.
    Out function(Expr& e, const Scope& scope) {
        const std::string name = dotted(e.name);
        if (e.name.size() > 1) {
            // A stored routine, named as the target names it.
            if (e.over || e.distinct || e.star)
                fail(e.pos, "routine " + name + " is not an aggregate");
            std::string out = target_.routine(e.name) + "(";
            // Looks only at the kind of each argument, so 1 + 1 does not count as invariant
            // although it is constant. A call without arguments does count.
            bool invariant = true;  // the same arguments on every row
            for (std::size_t i = 0; i < e.args.size(); ++i) {
                if (i) out += ", ";
                out += wrap(expr(*e.args[i], scope), kOr);
                const ExprKind k = e.args[i]->kind;
                invariant = invariant &&
                            (k == ExprKind::Param || k == ExprKind::Number ||
                             k == ExprKind::String || k == ExprKind::Null || k == ExprKind::Date);
            }
            out += ")";
            // Nothing here knows what a stored routine returns, so its type stays unknown.
            return {invariant ? target_.invariant_call(out) : out, kAtom, "", ""};
        }
        if (e.name[0].quoted) fail(e.pos, "unknown function " + quoted_name(name));
        if (name == "DECODE") return decode(e, scope);
        if (name == "NVL2") {
            if (e.args.size() != 3 || e.star || e.distinct || e.over)
                fail(e.pos, "NVL2 takes three arguments");
            Out a = expr(*e.args[0], scope);
            Out b = expr(*e.args[1], scope);
            Out c = expr(*e.args[2], scope);
            // The tested value appears only in the condition, so the type comes from the two
            // results alone.
            return {"CASE WHEN " + wrap(a, kCompare + 1) + " IS NOT NULL THEN " + wrap(b, kOr) +
                        " ELSE " + wrap(c, kOr) + " END",
                    kAtom, combine_types({b.type, c.type}), ""};
        }
        const FunctionRule* rule = find_function(name);
        if (rule == nullptr) fail(e.pos, "unknown or unsupported function " + name);
        // The star counts as one argument, so COUNT(*) passes. The table lets COUNT start at 0
        // arguments, hence the extra test that asks for exactly one.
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
        // Done before the call is built, so that a bad literal format fails at translation with
        // its position.
        check_format(e, *rule);

        std::string out = target_.function(*rule) + "(";
        if (e.distinct) out += "DISTINCT ";
        if (e.star) out += "*";
        std::vector<Out> args;
        std::vector<TargetArg> target_args;
        for (std::size_t i = 0; i < e.args.size(); ++i) {
            args.push_back(expr(*e.args[i], scope));
            // Each argument stands between commas and needs no parentheses. The types go along so
            // that the target can adapt the list to them.
            target_args.push_back({wrap(args.back(), kOr), args.back().type});
        }
        out += target_.function_args(*rule, target_args) + ")";
        if (e.over) out += " OVER (" + window(*e.over, scope) + ")";

        std::string type;
        switch (rule->type) {
            case TypeRule::Number:
                type = kNumberType;
                break;
            case TypeRule::Text:
                type = kLongText;
                break;
            case TypeRule::Date:
                type = kDateType;
                break;
            case TypeRule::TextLikeArg:
                // UPPER of a VARCHAR2(60) stays VARCHAR2(60); applied to a number or an unknown
                // type it gives the long text.
                type = !args.empty() && family_of(args[0].type) == TypeFamily::Text
                           ? args[0].type
                           : std::string(kLongText);
                break;
            case TypeRule::FirstArg:
                type = args.empty() ? "" : args[0].type;
                break;
            case TypeRule::Branches: {
                std::vector<std::string> types;
                for (auto& a : args) types.push_back(a.type);
                type = combine_types(types);
                break;
            }
            case TypeRule::ToChar:
                type = to_char_type(e);
                break;
        }
        return {out, kAtom, type, ""};
    }

    // Derives a length only from a literal format model; without one the long text is the bound.
    static std::string to_char_type(const Expr& e) {
        if (e.args.size() < 2 || e.args[1]->kind != ExprKind::String) return std::string(kLongText);
        const std::string model = literal_text(*e.args[1]);
        NumberFormat nf;
        // The parsers return an error text or nothing, so the negation means the model was
        // understood. Number models are tried first.
        if (!parse_number_format(model, nf)) return text_type(static_cast<int>(nf.width) + 1);
        DateFormat df;
        if (!parse_date_format(model, df)) {
            // The length is measured by formatting a sample date: YYYY-MM-DD gives 2000-12-31,
            // hence VARCHAR2(10).
            DateTime sample{2000, 12, 31, 23, 59, 59};
            return text_type(static_cast<int>(format_date(sample, df).size()));
        }
        return std::string(kLongText);
    }

    // Checks literal models only; one that comes from a column or a parameter is not known until
    // the statement runs.
    static void check_format(const Expr& e, const FunctionRule& rule) {
        if (rule.format == FormatCheck::None || e.args.size() < 2) return;
        const Expr& f = *e.args[1];
        if (f.kind != ExprKind::String) return;
        const std::string& model = f.text;
        switch (rule.format) {
            case FormatCheck::None:
                return;
            case FormatCheck::ToChar: {
                NumberFormat nf;
                DateFormat df;
                const auto num_err = parse_number_format(model, nf);
                const auto date_err = parse_date_format(model, df);
                // TO_CHAR takes numbers and dates alike, and the argument's type may be unknown,
                // so it is enough that one of the two parsers accepts the model.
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

    // Both parts are optional; with neither, the result is empty and the caller writes OVER ().
    // The sort items spell out the place of NULLs just as the ORDER BY of a query does.
    std::string window(Window& w, const Scope& scope) {
        std::string out;
        if (!w.partition.empty()) {
            out += "PARTITION BY ";
            for (std::size_t i = 0; i < w.partition.size(); ++i) {
                if (i) out += ", ";
                out += wrap(expr(*w.partition[i], scope), kOr);
            }
        }
        if (!w.order.empty()) {
            if (!out.empty()) out += " ";
            out += "ORDER BY ";
            for (std::size_t i = 0; i < w.order.size(); ++i) {
                if (i) out += ", ";
                out += wrap(expr(*w.order[i].expr, scope), kOr) + order_suffix(w.order[i]);
            }
        }
        return out;
    }

    // The NULL literal is left out on purpose, because DECODE must match it in a way that =
    // cannot.
    static bool plain_literal(const Expr& e) {
        return e.kind == ExprKind::Number || e.kind == ExprKind::String || e.kind == ExprKind::Date;
    }

    // DECODE(x, s1, r1, ..., [default]): first match wins, NULL matches NULL.
    Out decode(Expr& e, const Scope& scope) {
        if (e.star || e.distinct || e.over) fail(e.pos, "DECODE is not an aggregate");
        if (e.args.size() < 3) fail(e.pos, "wrong number of arguments to DECODE");
        // The expression plus the pairs make an odd count, so an even one means a default at the
        // end. DECODE(X, 1, 'A', 'B') has four arguments: one pair and the default 'B'.
        const bool has_default = e.args.size() % 2 == 0;
        const std::size_t pairs_end = has_default ? e.args.size() - 1 : e.args.size();
        bool simple = true;  // every search value a non-NULL literal: `=` equals IS
        for (std::size_t i = 1; i < pairs_end; i += 2)
            if (!plain_literal(*e.args[i])) simple = false;
        Out x = expr(*e.args[0], scope);
        std::string out = "CASE";
        // In the simple form the example becomes CASE X WHEN 1 THEN 'A' ELSE 'B' END, with X
        // written once.
        if (simple) out += " " + wrap(x, kOr);
        std::vector<std::string> types;
        for (std::size_t i = 1; i < pairs_end; i += 2) {
            Out s = expr(*e.args[i], scope);
            Out r = expr(*e.args[i + 1], scope);
            if (simple) {
                out += " WHEN " + wrap(s, kOr);
            } else {
                // Here the text of x is repeated in each WHEN, because CASE x WHEN s compares with
                // =, which is never true for NULL.
                out += " WHEN " +
                       target_.null_safe_equal(wrap(x, kCompare + 1), wrap(s, kCompare + 1));
            }
            out += " THEN " + wrap(r, kOr);
            types.push_back(r.type);
        }
        if (has_default) {
            Out d = expr(*e.args.back(), scope);
            out += " ELSE " + wrap(d, kOr);
            types.push_back(d.type);
        }
        // The results and the default decide the type, not the search values. Without a default, a
        // value that matches nothing gives NULL, as in Oracle.
        return {out + " END", kAtom, combine_types(types), ""};
    }
};

}  // namespace

// The query is not const because planning the joins clears its (+) marks. A second pass over the
// same tree would emit those joins as plain conditions.
EmittedQuery emit_query(Query& query, std::string_view source, const ParamSpelling& params,
                        Target target) {
    return Emitter(source, params, target_sql(target)).top(query);
}

// The arguments may be changed in the same way when they hold subqueries, so each list of calls is
// emitted once.
std::string emit_calls(std::vector<Call>& calls, std::string_view source,
                       const ParamSpelling& params, Target target) {
    return Emitter(source, params, target_sql(target)).calls(calls);
}

}  // namespace shipmap::db::oracle::detail
