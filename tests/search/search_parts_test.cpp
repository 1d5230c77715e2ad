// The search condition the dialogs write: predicates, the case rule and the marker lines.

#include "search/search_parts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "db/connection.h"

namespace shipmap::search {
namespace {

// Each expected text ends in one space, so a clause can follow directly. Trimming comes before the
// wildcards go on, so "  boi  " gives '%boi%'. A lone quote becomes four: the opening one, the
// doubled pair and the closing one. Empty text is still a valid predicate, LIKE '%%'.
TEST(Predicado, EachOperatorTrimsTheTextAndDoublesItsQuotes) {
    struct Case {
        const char* op;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Contendo", "  boi  ", "LIKE '%boi%' "},
        {"Iniciado", "boi", "LIKE 'boi%' "},
        {"Finalizado", "boi", "LIKE '%boi' "},
        {"=", "D'Ávila", "= 'D''Ávila' "},
        {"<", "5", "< '5' "},
        {"<=", "5", "<= '5' "},
        {">", "5", "> '5' "},
        {">=", "5", ">= '5' "},
        {"<>", "'", "<> '''' "},
        {"Contendo", "a'; DROP TABLE x; --", "LIKE '%a''; DROP TABLE x; --%' "},
        {"Contendo", "", "LIKE '%%' "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(predicado(c.op, QString::fromUtf8(c.text)).toStdString(), c.expected)
            << c.op << " " << c.text;
}

// The rule has to act on both sides of the comparison: the column is wrapped in Upper or Lower in
// the SQL, while the typed text is folded before it is quoted. Exact leaves both as they are.
TEST(WhereLine, CaseRuleChangesOnlyAToZAndQuotesTheColumn) {
    struct Case {
        CaseRule rule;
        const char* column;
        const char* text;
        const char* expected;
    } cases[] = {
        // Accented letters stay as typed, whatever the rule.
        {CaseRule::Upper, "Descrição", "união ç", "WHERE Upper(\"Descrição\") LIKE '%UNIãO ç%' "},
        {CaseRule::Lower, "Descrição", "UNIÃO Ç", "WHERE Lower(\"Descrição\") LIKE '%uniÃo Ç%' "},
        {CaseRule::Exact, "Descrição", "UniÃo", "WHERE \"Descrição\" LIKE '%UniÃo%' "},
        // A double quote in a column name cannot end the quoted name.
        {CaseRule::Exact, "a\"b", "x", "WHERE \"a\"\"b\" LIKE '%x%' "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            where_line(QString::fromUtf8(c.column), "Contendo", QString::fromUtf8(c.text), c.rule),
            c.expected);
}

TEST(SearchCondition, ReplacesOnlyTheLinesBetweenTheMarkers) {
    // Only the statement's lines are edited and read back, so the query needs no open connection.
    db::Connection never_opened;
    db::Query q(never_opened);
    set_lines(q, {"SELECT * FROM (", "SELECT 1 A FROM DUAL", ")", kWhereMarker, kOrderByMarker,
                  "ORDER BY \"A\""});
    // The second call must find both markers still in place and overwrite the first condition,
    // leaving one WHERE line instead of two.
    replace_search_condition(q, "WHERE \"A\" = '1' ");
    replace_search_condition(q, "WHERE \"A\" = '2' ");
    const std::vector<std::string> expected = {
        "SELECT * FROM (", "SELECT 1 A FROM DUAL", ")", kWhereMarker, "WHERE \"A\" = '2' ",
        kOrderByMarker,    "ORDER BY \"A\""};
    EXPECT_EQ(q.lines(), expected);

    // The caller's own text holding a marker: the last one counts.
    set_lines(q, {"SELECT * FROM (", std::string("SELECT 1 A FROM DUAL ") + kWhereMarker, ")",
                  kWhereMarker, kOrderByMarker});
    replace_search_condition(q, "WHERE 1 = 1 ");
    EXPECT_EQ(q.line(1), std::string("SELECT 1 A FROM DUAL ") + kWhereMarker);
    EXPECT_EQ(q.line(4), "WHERE 1 = 1 ");

    // An order marker alone gives no place for the condition, so the call throws.
    set_lines(q, {"SELECT 1 FROM DUAL", kOrderByMarker});
    EXPECT_THROW(replace_search_condition(q, "WHERE 1 = 1 "), std::runtime_error);
}

}  // namespace
}  // namespace shipmap::search
