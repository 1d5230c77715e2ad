#pragma once
// Private to db/oracle: tokens, the syntax tree and the parser.
//
// Every token and node carries the byte offset of its first character in the statement text;
// translate() turns offsets into line and column when it reports an error.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shipmap::db::oracle::detail {

// Thrown inside the translator; translate() converts it into a TranslateError.
struct SyntaxError {
    std::size_t offset;
    std::string message;
};

[[noreturn]] void fail(std::size_t offset, std::string message);

enum class Tok { End, Ident, QuotedIdent, String, Number, Param, Op };

struct Token {
    Tok kind = Tok::End;
    // Ident: upper-cased; QuotedIdent: as written, without quotes; String: the value with doubled
    // quotes undone; Number: as written; Param: the name without the colon; Op: the operator.
    std::string text;
    std::size_t pos = 0;  // offset of the first byte
    std::size_t end = 0;  // offset just past the last byte
};

// Splits the text into tokens, dropping blanks and comments. The last token is Tok::End.
std::vector<Token> lex(std::string_view text);

// Is `word` (upper case) one of Oracle's reserved words, or a word that can never be an alias?
bool is_reserved(std::string_view word);

struct Query;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using QueryPtr = std::unique_ptr<Query>;

// One part of a dotted name. Unquoted parts are upper-cased; quoted parts are kept as written.
struct Ident {
    std::string text;
    bool quoted = false;
    std::size_t pos = 0;
};

enum class ExprKind {
    Number,  // text: as written
    String,  // text: the value; '' never reaches the tree (it is Null)
    Null,
    Date,      // DATE 'YYYY-MM-DD' literal; text: 'YYYY-MM-DD HH:MM:SS'
    Column,    // name: 1 to 3 parts; outer: marked (+)
    Param,     // text: name without colon
    Pseudo,    // text: SYSDATE or USER
    Unary,     // text: "-", "+" or "NOT"; args[0]
    Binary,    // text: "AND", "OR", "=", "<>", "<", "<=", ">", ">=", "+", "-", "*", "/", "||"
    Func,      // name: 1 to 3 parts; args; distinct; star (COUNT(*)); over
    Case,      // args: [operand] (when, then)... [else]
    In,        // args[0] value, args[1..] list, or query; negated
    Between,   // args: value, low, high; negated
    Like,      // args: value, pattern [, escape]; negated
    IsNull,    // args[0]; negated for IS NOT NULL
    Exists,    // query
    Subquery,  // query (scalar)
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
    enum class Nulls { Default, First, Last } nulls = Nulls::Default;
};

struct Window {
    std::vector<ExprPtr> partition;
    std::vector<OrderItem> order;
};

// The deepest tree the parser builds (expressions and queries nested in each other); deeper
// texts are refused so that walking and freeing a tree never exhausts the stack.
inline constexpr int kMaxTreeDepth = 500;

struct Expr {
    ExprKind kind = ExprKind::Null;
    int depth = 1;        // height of the tree below and including this node
    std::size_t pos = 0;  // first byte of the expression
    std::size_t end = 0;  // just past its last byte
    std::string text;
    std::vector<Ident> name;
    bool outer = false;  // Column written with (+)
    std::size_t outer_pos = 0;
    bool negated = false;
    bool distinct = false;
    bool star = false;
    bool case_operand = false;
    bool case_else = false;
    std::vector<ExprPtr> args;
    QueryPtr query;
    std::unique_ptr<Window> over;
};

struct SelectItem {
    ExprPtr expr;                  // null for a star
    bool star = false;             // `*` or `qualifier.*`
    std::vector<Ident> qualifier;  // for `qualifier.*`
    std::optional<Ident> alias;
    std::size_t pos = 0, end = 0;
};

struct FromItem {
    std::vector<Ident> table;  // 1 or 2 parts; empty for a derived table
    QueryPtr derived;
    std::optional<Ident> alias;
    std::size_t pos = 0;
};

struct QueryBlock {
    std::size_t pos = 0;
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<FromItem> from;
    ExprPtr where;
    std::vector<ExprPtr> group_by;
    ExprPtr having;
};

struct Query {
    std::size_t pos = 0;
    int depth = 1;                     // height of the tree below and including this query
    std::vector<QueryBlock> blocks;    // at least one
    std::vector<std::string> set_ops;  // between blocks: "UNION ALL", "UNION", "MINUS", "INTERSECT"
    std::vector<OrderItem> order_by;
};

struct Call {
    std::vector<Ident> name;
    std::vector<ExprPtr> args;
    std::size_t pos = 0;
};

struct Statement {
    enum class Kind { Query, Block } kind = Kind::Query;
    QueryPtr query;
    std::vector<Call> calls;
};

// Parses a SELECT statement or a PL/SQL block of procedure calls. Throws SyntaxError.
Statement parse(std::string_view text);

}  // namespace shipmap::db::oracle::detail
