#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

#include "syntax.h"

namespace shipmap::db::oracle::detail {

void fail(std::size_t offset, std::string message) {
    throw SyntaxError{offset, std::move(message)};
}

std::string upper_ascii(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string quoted_name(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string dotted(const std::vector<Ident>& parts, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += '.';
        out += parts[i].text;
    }
    return out;
}

namespace {

bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$' || c == '#';
}
bool digit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Oracle's reserved words, plus the words that start a clause or a join and so never read as an
// alias. Kept in ascending order: is_reserved() searches it by bisection.
constexpr std::string_view kReserved[] = {
    "ACCESS",     "ADD",       "ALL",        "ALTER",     "AND",        "ANY",     "AS",
    "ASC",        "AUDIT",     "BETWEEN",    "BY",        "CASE",       "CHAR",    "CHECK",
    "CLUSTER",    "COLUMN",    "COMMENT",    "COMPRESS",  "CONNECT",    "CREATE",  "CROSS",
    "CURRENT",    "DATE",      "DECIMAL",    "DEFAULT",   "DELETE",     "DESC",    "DISTINCT",
    "DROP",       "ELSE",      "END",        "EXCLUSIVE", "EXISTS",     "FETCH",   "FILE",
    "FLOAT",      "FOR",       "FROM",       "FULL",      "GRANT",      "GROUP",   "HAVING",
    "IDENTIFIED", "IMMEDIATE", "IN",         "INCREMENT", "INDEX",      "INITIAL", "INNER",
    "INSERT",     "INTEGER",   "INTERSECT",  "INTO",      "IS",         "JOIN",    "LEFT",
    "LEVEL",      "LIKE",      "LOCK",       "LONG",      "MAXEXTENTS", "MINUS",   "MLSLABEL",
    "MODE",       "MODIFY",    "NATURAL",    "NOAUDIT",   "NOCOMPRESS", "NOT",     "NOWAIT",
    "NULL",       "NUMBER",    "OF",         "OFFLINE",   "OFFSET",     "ON",      "ONLINE",
    "OPTION",     "OR",        "ORDER",      "OUTER",     "PCTFREE",    "PRIOR",   "PUBLIC",
    "RAW",        "RENAME",    "RESOURCE",   "REVOKE",    "RIGHT",      "ROW",     "ROWID",
    "ROWNUM",     "ROWS",      "SELECT",     "SESSION",   "SET",        "SHARE",   "SIZE",
    "SMALLINT",   "START",     "SUCCESSFUL", "SYNONYM",   "SYSDATE",    "TABLE",   "THEN",
    "TO",         "TRIGGER",   "UID",        "UNION",     "UNIQUE",     "UPDATE",  "USER",
    "USING",      "VALIDATE",  "VALUES",     "VARCHAR",   "VARCHAR2",   "VIEW",    "WHEN",
    "WHENEVER",   "WHERE",     "WITH",
};

}  // namespace

static_assert(std::is_sorted(std::begin(kReserved), std::end(kReserved)));

bool is_reserved(std::string_view word) {
    return std::binary_search(std::begin(kReserved), std::end(kReserved), word);
}

std::vector<Token> lex(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    const std::size_t n = s.size();
    // Reads the literal whose opening quote is at `open` into `t`; returns the offset after it.
    auto lex_string = [&](std::size_t open, Token& t) {
        std::string value;
        std::size_t j = open + 1;
        for (;;) {
            if (j >= n) fail(t.pos, "string literal is not closed");
            if (s[j] == '\'') {
                if (j + 1 < n && s[j + 1] == '\'') {
                    value += '\'';
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            value += s[j++];
        }
        t.kind = Tok::String;
        t.text = std::move(value);
        return j;
    };
    while (i < n) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            const auto close = s.find("*/", i + 2);
            if (close == std::string_view::npos) fail(i, "comment is not closed");
            i = close + 2;
            continue;
        }
        Token t;
        t.pos = i;
        if (ident_start(c)) {
            std::size_t j = i;
            while (j < n && ident_char(s[j])) ++j;
            t.kind = Tok::Ident;
            t.text = upper(s.substr(i, j - i));
            if (j < n && s[j] == '\'') {
                if (t.text == "N") {  // national character literal: same value here
                    i = lex_string(j, t);
                    t.end = i;
                    out.push_back(std::move(t));
                    continue;
                }
                if (t.text == "Q" || t.text == "NQ")
                    fail(i, "alternative quoting (q'...') is not supported");
            }
            i = j;
        } else if (c == '"') {
            const auto close = s.find('"', i + 1);
            if (close == std::string_view::npos) fail(i, "quoted name is not closed");
            if (close == i + 1) fail(i, "a quoted name cannot be empty");
            t.kind = Tok::QuotedIdent;
            t.text = std::string(s.substr(i + 1, close - i - 1));
            if (t.text.find('\n') != std::string::npos) fail(i, "a quoted name cannot span lines");
            i = close + 1;
        } else if (c == '\'') {
            i = lex_string(i, t);
        } else if (digit(c) || (c == '.' && i + 1 < n && digit(s[i + 1]))) {
            std::size_t j = i;
            while (j < n && digit(s[j])) ++j;
            if (j < n && s[j] == '.' && !(j + 1 < n && s[j + 1] == '.')) {
                ++j;
                while (j < n && digit(s[j])) ++j;
            }
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
                if (k < n && digit(s[k])) {
                    j = k;
                    while (j < n && digit(s[j])) ++j;
                }
            }
            if (j < n && ident_char(s[j])) fail(i, "number literal with a suffix is not supported");
            t.kind = Tok::Number;
            t.text = std::string(s.substr(i, j - i));
            i = j;
        } else if (c == ':') {
            std::size_t j = i + 1;
            while (j < n && ident_char(s[j])) ++j;
            if (j == i + 1) {
                if (j < n && s[j] == '=') fail(i, "PL/SQL assignment is not supported");
                fail(i, "parameter name expected after ':'");
            }
            t.kind = Tok::Param;
            t.text = std::string(s.substr(i + 1, j - i - 1));
            i = j;
        } else {
            static constexpr std::array kOps2 = {"||", "<>", "!=", "^=", "<=", ">=", "=>"};
            t.kind = Tok::Op;
            bool two = false;
            if (i + 1 < n) {
                for (const char* op : kOps2) {
                    if (s[i] == op[0] && s[i + 1] == op[1]) {
                        t.text = op;
                        two = true;
                        break;
                    }
                }
            }
            if (two) {
                if (t.text == "!=" || t.text == "^=") t.text = "<>";
                i += 2;
            } else if (std::string_view("=<>+-*/(),.;").find(c) != std::string_view::npos) {
                t.text = std::string(1, c);
                ++i;
            } else if (c == '@') {
                fail(i, "database links are not supported");
            } else {
                fail(i, "unexpected character");
            }
        }
        t.end = i;
        out.push_back(std::move(t));
    }
    Token end;
    end.kind = Tok::End;
    end.pos = end.end = n;
    out.push_back(end);
    return out;
}

namespace {

class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text), toks_(lex(text)) {}

    Statement statement() {
        Statement st;
        if (is_word("BEGIN")) {
            st.kind = Statement::Kind::Block;
            block(st);
        } else if (is_word("SELECT") || is_op("(")) {
            if (is_op("(")) fail(cur().pos, "a statement in parentheses is not supported");
            st.query = query();
            accept_op(";");
        } else if (is_word("WITH")) {
            fail(cur().pos, "WITH (subquery factoring) is not supported");
        } else if (is_word("DECLARE")) {
            fail(cur().pos, "PL/SQL blocks with declarations are not supported");
        } else if (cur().kind == Tok::End) {
            fail(cur().pos, "the statement is empty");
        } else {
            fail(cur().pos,
                 "only SELECT statements, PL/SQL call blocks and SET ROLE are supported");
        }
        if (cur().kind != Tok::End)
            fail(cur().pos, "unexpected text after the end of the statement");
        return st;
    }

  private:
    std::string_view text_;
    std::vector<Token> toks_;
    std::size_t at_ = 0;
    int depth_ = 0;

    const Token& cur() const { return toks_[at_]; }
    const Token& peek(std::size_t k = 1) const {
        return toks_[std::min(at_ + k, toks_.size() - 1)];
    }
    std::size_t prev_end() const { return at_ == 0 ? 0 : toks_[at_ - 1].end; }
    void next() {
        if (at_ + 1 < toks_.size()) ++at_;
    }
    bool is_word(std::string_view w, std::size_t k = 0) const {
        const Token& t = peek(k);
        return t.kind == Tok::Ident && t.text == w;
    }
    bool is_op(std::string_view op, std::size_t k = 0) const {
        const Token& t = peek(k);
        return t.kind == Tok::Op && t.text == op;
    }
    bool accept_word(std::string_view w) {
        if (!is_word(w)) return false;
        next();
        return true;
    }
    bool accept_op(std::string_view op) {
        if (!is_op(op)) return false;
        next();
        return true;
    }
    void expect_word(std::string_view w) {
        if (!accept_word(w)) fail(cur().pos, std::string(w) + " expected");
    }
    void expect_op(std::string_view op) {
        if (!accept_op(op)) fail(cur().pos, "'" + std::string(op) + "' expected");
    }

    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser) {
            if (++p.depth_ > 1000) fail(p.cur().pos, "the statement is nested too deeply");
        }
        ~DepthGuard() { --p.depth_; }
    };

    // A name part: an unquoted non-reserved identifier or a quoted one.
    Ident name_part(const char* what) {
        const Token& t = cur();
        if (t.kind == Tok::QuotedIdent) {
            Ident id{t.text, true, t.pos};
            next();
            return id;
        }
        if (t.kind == Tok::Ident && !is_reserved(t.text)) {
            Ident id{t.text, false, t.pos};
            next();
            return id;
        }
        if (t.kind == Tok::Ident) fail(t.pos, "reserved word " + t.text + " cannot be " + what);
        fail(t.pos, std::string(what) + " expected");
    }

    bool at_alias() const {
        const Token& t = cur();
        return t.kind == Tok::QuotedIdent || (t.kind == Tok::Ident && !is_reserved(t.text));
    }

    // --- PL/SQL block -------------------------------------------------------------------------

    void block(Statement& st) {
        expect_word("BEGIN");
        while (!is_word("END")) {
            if (cur().kind == Tok::End) fail(cur().pos, "END expected");
            if (is_word("NULL") && is_op(";", 1)) {
                next();
                next();
                continue;
            }
            Call call;
            call.pos = cur().pos;
            call.name.push_back(name_part("a procedure name"));
            while (accept_op(".")) call.name.push_back(name_part("a procedure name"));
            if (call.name.size() > 3) fail(call.pos, "a routine name has at most three parts");
            if (accept_op("(")) {
                if (!is_op(")")) {
                    do {
                        if (peek(1).kind == Tok::Op && peek(1).text == "=>")
                            fail(cur().pos, "named arguments are not supported");
                        call.args.push_back(expression());
                    } while (accept_op(","));
                }
                expect_op(")");
            }
            if (!is_op(";")) fail(cur().pos, "';' expected after a procedure call");
            next();
            st.calls.push_back(std::move(call));
        }
        next();  // END
        accept_op(";");
        if (st.calls.empty()) fail(0, "the block calls no procedure");
    }

    // --- queries ------------------------------------------------------------------------------

    QueryPtr query() {
        DepthGuard guard(*this);
        auto q = std::make_unique<Query>();
        q->pos = cur().pos;
        q->blocks.push_back(select_block());
        for (;;) {
            std::string op;
            if (is_word("UNION")) {
                next();
                op = accept_word("ALL") ? "UNION ALL" : "UNION";
            } else if (is_word("MINUS") || is_word("INTERSECT")) {
                op = cur().text;
                next();
            } else {
                break;
            }
            if (is_op("(")) fail(cur().pos, "a query in parentheses inside UNION is not supported");
            q->set_ops.push_back(op);
            q->blocks.push_back(select_block());
        }
        if (is_word("ORDER")) {
            next();
            expect_word("BY");
            q->order_by = order_list();
        }
        if (is_word("FOR")) fail(cur().pos, "FOR UPDATE is not supported");
        if (is_word("OFFSET") || is_word("FETCH")) fail(cur().pos, "row limiting is not supported");
        q->depth = query_depth(*q);
        if (q->depth > kMaxTreeDepth) fail(q->pos, "the statement is nested too deeply");
        return q;
    }

    QueryBlock select_block() {
        QueryBlock b;
        b.pos = cur().pos;
        expect_word("SELECT");
        if (accept_word("DISTINCT") || accept_word("UNIQUE")) {
            b.distinct = true;
        } else {
            accept_word("ALL");
        }
        do {
            b.items.push_back(select_item());
        } while (accept_op(","));
        if (!is_word("FROM")) fail(cur().pos, "FROM expected");
        next();
        do {
            b.from.push_back(from_item());
        } while (accept_op(","));
        if (is_word("JOIN") || is_word("LEFT") || is_word("RIGHT") || is_word("INNER") ||
            is_word("FULL") || is_word("CROSS") || is_word("NATURAL")) {
            fail(cur().pos, "ANSI join syntax is not supported; use the (+) notation");
        }
        if (accept_word("WHERE")) b.where = condition();
        if (is_word("CONNECT") || is_word("START"))
            fail(cur().pos, "hierarchical queries are not supported");
        if (accept_word("GROUP")) {
            expect_word("BY");
            do {
                b.group_by.push_back(expression());
            } while (accept_op(","));
        }
        if (accept_word("HAVING")) b.having = condition();
        return b;
    }

    SelectItem select_item() {
        SelectItem item;
        item.pos = cur().pos;
        if (accept_op("*")) {
            item.star = true;
            item.end = prev_end();
            return item;
        }
        // qualifier.* : look ahead over name parts separated by dots.
        {
            std::size_t k = 0;
            while ((peek(k).kind == Tok::Ident || peek(k).kind == Tok::QuotedIdent) &&
                   peek(k + 1).kind == Tok::Op && peek(k + 1).text == ".") {
                if (peek(k + 2).kind == Tok::Op && peek(k + 2).text == "*") {
                    item.star = true;
                    for (std::size_t i = 0; i <= k; i += 2) {
                        item.qualifier.push_back(name_part("a table name"));
                        next();  // the dot
                    }
                    next();  // *
                    item.end = prev_end();
                    if (item.qualifier.size() > 2)
                        fail(item.pos, "a table name has at most two parts");
                    return item;
                }
                k += 2;
            }
        }
        item.expr = expression();
        item.end = prev_end();
        if (accept_word("AS")) {
            item.alias = name_part("a column alias");
        } else if (at_alias()) {
            item.alias = name_part("a column alias");
        }
        return item;
    }

    FromItem from_item() {
        FromItem f;
        f.pos = cur().pos;
        if (accept_op("(")) {
            if (!is_word("SELECT")) fail(cur().pos, "SELECT expected in a derived table");
            f.derived = query();
            expect_op(")");
        } else {
            f.table.push_back(name_part("a table name"));
            if (accept_op(".")) f.table.push_back(name_part("a table name"));
            if (is_op(".")) fail(cur().pos, "a table name has at most two parts");
            if (is_op("(")) fail(cur().pos, "table functions are not supported");
        }
        if (is_word("AS")) fail(cur().pos, "AS is not allowed before a table alias");
        if (at_alias()) {
            if (is_word("PARTITION") || is_word("SAMPLE") || is_word("PIVOT") ||
                is_word("UNPIVOT")) {
                fail(cur().pos, cur().text + " is not supported here");
            }
            f.alias = name_part("a table alias");
        }
        return f;
    }

    std::vector<OrderItem> order_list() {
        std::vector<OrderItem> out;
        if (is_word("SIBLINGS")) fail(cur().pos, "ORDER SIBLINGS BY is not supported");
        do {
            OrderItem o;
            o.expr = expression();
            if (accept_word("DESC")) {
                o.desc = true;
            } else {
                accept_word("ASC");
            }
            if (is_word("NULLS")) {
                next();
                if (accept_word("FIRST")) {
                    o.nulls = OrderItem::Nulls::First;
                } else if (accept_word("LAST")) {
                    o.nulls = OrderItem::Nulls::Last;
                } else {
                    fail(cur().pos, "FIRST or LAST expected");
                }
            }
            out.push_back(std::move(o));
        } while (accept_op(","));
        return out;
    }

    // --- conditions and expressions -----------------------------------------------------------

    ExprPtr make(ExprKind kind, std::size_t pos) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->pos = pos;
        return e;
    }
    ExprPtr finish(ExprPtr e) {
        e->end = prev_end();
        int d = 0;
        for (const auto& a : e->args) d = std::max(d, a->depth);
        if (e->query) d = std::max(d, e->query->depth);
        if (e->over) {
            for (const auto& p : e->over->partition) d = std::max(d, p->depth);
            for (const auto& o : e->over->order) d = std::max(d, o.expr->depth);
        }
        e->depth = d + 1;
        if (e->depth > kMaxTreeDepth) fail(e->pos, "the statement is nested too deeply");
        return e;
    }

    static int query_depth(const Query& q) {
        int d = 0;
        auto see = [&d](const ExprPtr& e) {
            if (e) d = std::max(d, e->depth);
        };
        for (const auto& b : q.blocks) {
            for (const auto& i : b.items) see(i.expr);
            for (const auto& f : b.from)
                if (f.derived) d = std::max(d, f.derived->depth);
            see(b.where);
            for (const auto& g : b.group_by) see(g);
            see(b.having);
        }
        for (const auto& o : q.order_by) see(o.expr);
        return d + 1;
    }

    ExprPtr condition() {
        DepthGuard guard(*this);
        ExprPtr left = and_condition();
        while (is_word("OR")) {
            next();
            auto e = make(ExprKind::Binary, left->pos);
            e->text = "OR";
            e->args.push_back(std::move(left));
            e->args.push_back(and_condition());
            left = finish(std::move(e));
        }
        return left;
    }

    ExprPtr and_condition() {
        ExprPtr left = not_condition();
        while (is_word("AND")) {
            next();
            auto e = make(ExprKind::Binary, left->pos);
            e->text = "AND";
            e->args.push_back(std::move(left));
            e->args.push_back(not_condition());
            left = finish(std::move(e));
        }
        return left;
    }

    ExprPtr not_condition() {
        DepthGuard guard(*this);
        if (is_word("NOT")) {
            auto e = make(ExprKind::Unary, cur().pos);
            next();
            e->text = "NOT";
            e->args.push_back(not_condition());
            return finish(std::move(e));
        }
        return predicate();
    }

    ExprPtr predicate() {
        if (is_word("EXISTS")) {
            auto e = make(ExprKind::Exists, cur().pos);
            next();
            expect_op("(");
            if (!is_word("SELECT")) fail(cur().pos, "SELECT expected");
            e->query = query();
            expect_op(")");
            return finish(std::move(e));
        }
        ExprPtr left = expression();
        const Token& t = cur();
        if (t.kind == Tok::Op && (t.text == "=" || t.text == "<>" || t.text == "<" ||
                                  t.text == "<=" || t.text == ">" || t.text == ">=")) {
            auto e = make(ExprKind::Binary, left->pos);
            e->text = t.text;
            next();
            if (is_word("ANY") || is_word("ALL") || is_word("SOME"))
                fail(cur().pos, "comparisons with ANY, SOME or ALL are not supported");
            e->args.push_back(std::move(left));
            e->args.push_back(expression());
            return finish(std::move(e));
        }
        bool negated = false;
        std::size_t not_pos = cur().pos;
        if (is_word("NOT") && (is_word("IN", 1) || is_word("BETWEEN", 1) || is_word("LIKE", 1))) {
            negated = true;
            next();
        }
        if (accept_word("IN")) {
            auto e = make(ExprKind::In, left->pos);
            e->negated = negated;
            e->args.push_back(std::move(left));
            expect_op("(");
            if (is_word("SELECT")) {
                e->query = query();
            } else {
                do {
                    e->args.push_back(expression());
                } while (accept_op(","));
            }
            expect_op(")");
            return finish(std::move(e));
        }
        if (accept_word("BETWEEN")) {
            auto e = make(ExprKind::Between, left->pos);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(expression());
            expect_word("AND");
            e->args.push_back(expression());
            return finish(std::move(e));
        }
        if (accept_word("LIKE")) {
            auto e = make(ExprKind::Like, left->pos);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(expression());
            if (accept_word("ESCAPE")) e->args.push_back(expression());
            return finish(std::move(e));
        }
        if (negated) fail(not_pos, "IN, BETWEEN or LIKE expected after NOT");
        if (is_word("LIKEC") || is_word("LIKE2") || is_word("LIKE4"))
            fail(cur().pos, cur().text + " is not supported");
        if (accept_word("IS")) {
            auto e = make(ExprKind::IsNull, left->pos);
            e->negated = accept_word("NOT");
            if (!accept_word("NULL")) fail(cur().pos, "NULL expected after IS");
            e->args.push_back(std::move(left));
            return finish(std::move(e));
        }
        return left;
    }

    ExprPtr expression() {
        DepthGuard guard(*this);
        ExprPtr left = term();
        while (is_op("+") || is_op("-") || is_op("||")) {
            auto e = make(ExprKind::Binary, left->pos);
            e->text = cur().text;
            next();
            e->args.push_back(std::move(left));
            e->args.push_back(term());
            left = finish(std::move(e));
        }
        return left;
    }

    ExprPtr term() {
        ExprPtr left = unary();
        while (is_op("*") || is_op("/")) {
            auto e = make(ExprKind::Binary, left->pos);
            e->text = cur().text;
            next();
            e->args.push_back(std::move(left));
            e->args.push_back(unary());
            left = finish(std::move(e));
        }
        return left;
    }

    ExprPtr unary() {
        DepthGuard guard(*this);
        if (is_op("-") || is_op("+")) {
            auto e = make(ExprKind::Unary, cur().pos);
            e->text = cur().text;
            next();
            e->args.push_back(unary());
            return finish(std::move(e));
        }
        return primary();
    }

    ExprPtr primary() {
        const Token t = cur();
        switch (t.kind) {
            case Tok::Number: {
                auto e = make(ExprKind::Number, t.pos);
                e->text = t.text;
                next();
                return finish(std::move(e));
            }
            case Tok::String: {
                auto e = make(ExprKind::String, t.pos);
                e->text = t.text;
                next();
                return finish(std::move(e));
            }
            case Tok::Param: {
                auto e = make(ExprKind::Param, t.pos);
                e->text = t.text;
                next();
                return finish(std::move(e));
            }
            case Tok::Op:
                if (t.text == "(") {
                    next();
                    if (is_word("SELECT")) {
                        auto e = make(ExprKind::Subquery, t.pos);
                        e->query = query();
                        expect_op(")");
                        return finish(std::move(e));
                    }
                    ExprPtr inner = condition();
                    if (is_op(",")) fail(cur().pos, "expression lists are not supported here");
                    expect_op(")");
                    inner->pos = t.pos;
                    inner->end = prev_end();
                    return inner;
                }
                if (t.text == "*") fail(t.pos, "'*' is not allowed here");
                fail(t.pos, "expression expected");
            case Tok::End:
                fail(t.pos, "expression expected, found the end of the statement");
            case Tok::Ident:
                if (t.text == "NULL") {
                    next();
                    return finish(make(ExprKind::Null, t.pos));
                }
                if (t.text == "SYSDATE" || t.text == "USER") {
                    auto e = make(ExprKind::Pseudo, t.pos);
                    e->text = t.text;
                    next();
                    return finish(std::move(e));
                }
                if (t.text == "CASE") return case_expr();
                if (t.text == "DATE" && peek().kind == Tok::String) return date_literal();
                if (t.text == "ROWNUM" || t.text == "ROWID" || t.text == "LEVEL" || t.text == "UID")
                    fail(t.pos, "pseudo-column " + t.text + " is not supported");
                if (t.text == "PRIOR") fail(t.pos, "hierarchical queries are not supported");
                if (t.text == "TIMESTAMP" && peek().kind == Tok::String)
                    fail(t.pos, "TIMESTAMP literals are not supported");
                if (t.text == "INTERVAL" && peek().kind == Tok::String)
                    fail(t.pos, "INTERVAL literals are not supported");
                if (is_reserved(t.text)) fail(t.pos, "unexpected keyword " + t.text);
                return name_expr();
            case Tok::QuotedIdent:
                return name_expr();
        }
        fail(t.pos, "expression expected");
    }

    ExprPtr date_literal() {
        const std::size_t pos = cur().pos;
        next();
        const Token s = cur();
        next();
        const std::string& v = s.text;
        const bool ok = v.size() == 10 && digit(v[0]) && digit(v[1]) && digit(v[2]) &&
                        digit(v[3]) && v[4] == '-' && digit(v[5]) && digit(v[6]) && v[7] == '-' &&
                        digit(v[8]) && digit(v[9]);
        if (!ok) fail(s.pos, "a DATE literal is written DATE 'YYYY-MM-DD'");
        const int month = (v[5] - '0') * 10 + (v[6] - '0');
        const int day = (v[8] - '0') * 10 + (v[9] - '0');
        if (month < 1 || month > 12 || day < 1 || day > 31) fail(s.pos, "invalid DATE literal");
        auto e = make(ExprKind::Date, pos);
        e->text = v + " 00:00:00";
        return finish(std::move(e));
    }

    ExprPtr case_expr() {
        auto e = make(ExprKind::Case, cur().pos);
        next();  // CASE
        if (!is_word("WHEN")) {
            e->case_operand = true;
            e->args.push_back(expression());
        }
        if (!is_word("WHEN")) fail(cur().pos, "WHEN expected");
        while (accept_word("WHEN")) {
            e->args.push_back(e->case_operand ? expression() : condition());
            expect_word("THEN");
            e->args.push_back(expression());
        }
        if (accept_word("ELSE")) {
            e->case_else = true;
            e->args.push_back(expression());
        }
        expect_word("END");
        return finish(std::move(e));
    }

    // A dotted name: a column (maybe marked (+)), a function call or a routine used as a value.
    ExprPtr name_expr() {
        const std::size_t pos = cur().pos;
        std::vector<Ident> parts;
        parts.push_back(name_part("a name"));
        while (is_op(".")) {
            next();
            parts.push_back(name_part("a name"));
        }
        if (parts.size() > 3) fail(pos, "a name has at most three parts");
        // (+) after a column
        if (is_op("(") && is_op("+", 1) && is_op(")", 2)) {
            auto e = make(ExprKind::Column, pos);
            e->name = std::move(parts);
            e->outer = true;
            e->outer_pos = cur().pos;
            next();
            next();
            next();
            return finish(std::move(e));
        }
        if (is_op("(")) {
            auto e = make(ExprKind::Func, pos);
            e->name = std::move(parts);
            next();
            if (is_op("*")) {
                e->star = true;
                next();
            } else if (!is_op(")")) {
                if (accept_word("DISTINCT") || accept_word("UNIQUE")) {
                    e->distinct = true;
                } else {
                    accept_word("ALL");
                }
                do {
                    if (peek(1).kind == Tok::Op && peek(1).text == "=>")
                        fail(cur().pos, "named arguments are not supported");
                    e->args.push_back(expression());
                } while (accept_op(","));
            }
            expect_op(")");
            if (is_word("WITHIN") || is_word("KEEP"))
                fail(cur().pos, cur().text + " is not supported");
            if (is_word("OVER")) {
                next();
                e->over = window();
            }
            return finish(std::move(e));
        }
        auto e = make(ExprKind::Column, pos);
        e->name = std::move(parts);
        return finish(std::move(e));
    }

    std::unique_ptr<Window> window() {
        auto w = std::make_unique<Window>();
        expect_op("(");
        if (accept_word("PARTITION")) {
            expect_word("BY");
            do {
                w->partition.push_back(expression());
            } while (accept_op(","));
        }
        if (accept_word("ORDER")) {
            expect_word("BY");
            w->order = order_list();
        }
        if (is_word("ROWS") || is_word("RANGE")) fail(cur().pos, "window frames are not supported");
        expect_op(")");
        return w;
    }
};

}  // namespace

Statement parse(std::string_view text) { return Parser(text).statement(); }

}  // namespace shipmap::db::oracle::detail
