#pragma once
// Private to db/oracle: tokens, the syntax tree and the parser.
//
// Every token and node carries the byte offset of its first character in the statement text;
// translate() turns offsets into line and column when it reports an error.
//
// The tree is also where the passes after the parser leave their results (the fields marked
// "resolve" and "rewrite"; the parser leaves them empty): resolve (resolve.h) records what every
// name refers to, rewrite (rewrite.h) types the tree, plans the outer joins and changes the shapes
// the targets write differently, and generate (generate.h) prints the result. Annotations point
// at nodes and query blocks of the same tree, so a tree is not moved or copied once resolved.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialect.h"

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
struct QueryBlock;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using QueryPtr = std::unique_ptr<Query>;

// One part of a dotted name. Unquoted parts are upper-cased; quoted parts are kept as written.
struct Ident {
    std::string text;
    bool quoted = false;
    std::size_t pos = 0;
};

// `name` as a double-quoted identifier (a quote inside doubled).
std::string quoted_name(std::string_view name);
// `s` with its ASCII letters in upper case (Oracle's folding of unquoted names).
std::string upper_ascii(std::string s);
// The parts of a dotted name from `from` on, joined by '.'.
std::string dotted(const std::vector<Ident>& parts, std::size_t from = 0);

enum class ExprKind {
    Number,  // text: as written
    String,  // text: the value; rewrite turns '' into Null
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
    // Made by rewrite only:
    Concat,     // args: the operands of a chain of ||, in order
    DateArith,  // text: "+" or "-"; args: a, b whose types do not show two numbers
};

// What a column name (ExprKind::Column) refers to (resolve).
struct NameRef {
    enum class Kind {
        None,        // not resolved
        Column,      // a column of block->sources[source]
        Unresolved,  // a one-part name in `block`, whose FROM has tables of unknown columns
        Routine,     // a stored routine called without an argument list
    } kind = Kind::None;
    const QueryBlock* block = nullptr;
    int source = -1;
    std::string column;  // the column's name
    int index = -1;      // Column: its place in the derived table's list, when that is known
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
    enum class Nulls { Default, First, Last } nulls = Nulls::Default;
    // resolve: what the item names. Expr: its expression; Position: the result column at
    // `position` (1-based); Result: the result column named by the item's one-part name.
    enum class Ref { Expr, Position, Result } ref = Ref::Expr;
    std::size_t position = 0;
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

    NameRef ref;                           // resolve: Column
    const FunctionRule* rule = nullptr;    // resolve: Func of the dialect; null for a routine
    const PseudoColumn* pseudo = nullptr;  // resolve: Pseudo
    std::string type;         // rewrite: Oracle type, kNullType for NULL, "" when unknown
    std::string param;        // rewrite: the bind parameter the value echoes, "" when none
    bool invariant = false;   // rewrite: a routine call whose arguments are the same on every row
    bool null_match = false;  // rewrite: Case with operand whose WHEN values match NULL (DECODE)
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

// A result column of a query or query block.
struct ColumnInfo {
    std::string name;   // resolve
    std::string type;   // rewrite: Oracle type, "" when unknown (never kNullType)
    std::string param;  // rewrite: the bind parameter the column echoes, "" when none
};

// A FROM item as the names of its query block see it (resolve).
struct Source {
    std::string exposed;  // alias, or the bare table name
    std::string schema;   // schema of an unaliased two-part table name, else ""
    bool aliased = false;
    const Query* derived = nullptr;  // a derived table; null for a table of the database
    std::string alias;               // rewrite: the statement's name for it, unique in its block
};

// One entry of a SELECT list with the stars expanded (resolve): an item's expression, a column a
// star stands for, or all the columns of a FROM item whose list is unknown (`alias.*`).
struct Output {
    Expr* expr = nullptr;  // the item's expression; null for a star's column
    int source = -1;       // a star: the FROM item
    int column = -1;       // a star: the column's place in its list; -1 for all of them
};

// The FROM clause with the outer joins planned (rewrite): each FROM item in the order written,
// listed after a separator (no `on` terms) or LEFT JOINed on its `on` terms, which may name any
// item before it.
struct JoinStep {
    int source = 0;
    std::vector<Expr*> on;
};

struct JoinPlan {
    std::vector<JoinStep> steps;
    std::vector<Expr*> where;  // the WHERE terms left, in text order
};

struct QueryBlock {
    std::size_t pos = 0;
    bool distinct = false;
    std::vector<SelectItem> items;
    std::vector<FromItem> from;
    ExprPtr where;
    std::vector<ExprPtr> group_by;
    ExprPtr having;

    std::vector<Source> sources;      // resolve: one per FROM item, in order
    std::vector<Output> outputs;      // resolve
    std::vector<ColumnInfo> columns;  // the result columns: one per output but `alias.*`
    bool columns_known = true;        // resolve: false when an `alias.*` hides the list
    JoinPlan joins;                   // rewrite
};

struct Query {
    std::size_t pos = 0;
    int depth = 1;                     // height of the tree below and including this query
    std::vector<QueryBlock> blocks;    // at least one
    std::vector<std::string> set_ops;  // between blocks: "UNION ALL", "UNION", "MINUS", "INTERSECT"
    std::vector<OrderItem> order_by;

    std::vector<ColumnInfo> columns;  // the result columns: the first block's names (resolve)
    bool columns_known = true;        // resolve: as the first block's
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
