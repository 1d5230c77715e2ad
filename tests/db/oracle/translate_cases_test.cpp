// Oracle text → rows on a small fixture, and the texts that must be refused, in one table.
//
// Each case runs the translation of its Oracle text on the fixture below and compares the rows
// (values joined by '|', NULL as "NULL"). Refused cases name the place the error must point at;
// cases the database must fail while running name the Oracle error they must raise.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ostream>

#include "sqlite_fixture.h"

namespace shipmap::db::oracle {
namespace {

using testing::kNull;
using testing::MemoryDb;
using testing::Params;

// S.A is the outer side of most joins: row 2 has a chamber (C 20) without a D row; row 3 has
// neither. C.NOME is 'c10' for the chamber that row 1 points to; A.NOME matches it on row 1 only.
constexpr const char* kFixture = R"sql(
CREATE TABLE "S.A" (K NUMBER(9), CID NUMBER(9), NOME VARCHAR2(20), X NUMBER(9,3), D DATE);
CREATE TABLE "S.C" (ID NUMBER(9), DID NUMBER(9), NOME VARCHAR2(20));
CREATE TABLE "S.D" (ID NUMBER(9), NOME VARCHAR2(20));
CREATE TABLE "S.F" ("Código" NUMBER(9), "Descrição" VARCHAR2(40), ATIVO NUMBER(1));
INSERT INTO "S.A" VALUES (1, 10, 'c10', 1.5, '2025-03-12 10:20:30');
INSERT INTO "S.A" VALUES (2, 20, 'zzz', NULL, '2025-03-13 00:00:00');
INSERT INTO "S.A" VALUES (3, NULL, NULL, -2, NULL);
INSERT INTO "S.C" VALUES (10, 100, 'c10');
INSERT INTO "S.C" VALUES (20, NULL, 'c20');
INSERT INTO "S.D" VALUES (100, 'd100');
INSERT INTO "S.F" VALUES (1, 'Família', 1);
INSERT INTO "S.F" VALUES (2, 'Ossos', 0);
)sql";

// Stored routines as the plant database registers them: full dotted upper-case names.
void register_routines(sqlite3* db) {
    // The routines are lambdas without captures, which convert to the plain C function pointers
    // SQLite takes. This one doubles its argument, so PackageRoutineWithArguments gets 4 for the
    // row with K = 2.
    auto twice = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        // sqlite3_value_int64 reads NULL as 0, so without this test a NULL argument would come
        // back as 0 instead of NULL.
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
        sqlite3_result_int64(ctx, 2 * sqlite3_value_int64(argv[0]));
    };
    // The constant equals the CID of row 2 in S.A, which is how ParameterlessRoutineUsedAsValue
    // finds exactly that row.
    auto company = [](sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 20); };
    // Reports how many arguments arrived as something other than NULL. With :A = 1 and :B = NULL
    // it gives 1, which shows that a NULL parameter is still passed as an argument and is still
    // NULL on arrival.
    auto count_args = [](sqlite3_context* ctx, int argc, sqlite3_value** argv) {
        int n = 0;
        for (int i = 0; i < argc; ++i)
            if (sqlite3_value_type(argv[i]) != SQLITE_NULL) ++n;
        sqlite3_result_int(ctx, n);
    };
    // The dots are part of a single function name, so the SQL has to quote it whole. SQLite
    // ignores the case of ASCII letters in function names and matches the number of arguments as
    // well; a call with another count fails when the statement is prepared. Registration belongs
    // to this connection alone, so each new database needs it again.
    sqlite3_create_function(db, "S.PKG.TWICE", 1, SQLITE_UTF8, nullptr, twice, nullptr, nullptr);
    // Registered with no arguments: the Oracle text writes S.PKG.Get_Company like a column, and
    // only a call with empty parentheses in the translated SQL reaches it.
    sqlite3_create_function(db, "S.PKG.GET_COMPANY", 0, SQLITE_UTF8, nullptr, company, nullptr,
                            nullptr);
    sqlite3_create_function(db, "S.NON_NULL", 2, SQLITE_UTF8, nullptr, count_args, nullptr,
                            nullptr);
}

// One Oracle text with one expected outcome. The test looks at error, then prepare_error, then
// run_error, and compares rows only when all three are null, so a case should set one outcome; an
// earlier one hides the later. The entries name their fields, and C++ requires those names in the
// order of declaration, so moving a field here can break entries that use it.
struct Case {
    // Becomes the last part of the test's name; the instantiation at the end tells what it may
    // contain.
    const char* name;
    // Places are counted within this text. Neighbouring string literals are joined without a
    // separator, so a blank between them must be written out, and only a written-out newline
    // starts a new line.
    const char* oracle;
    // Rows in the exact order and form that MemoryDb::rows gives. For OuterJoinChain, row 2 has a
    // C but no D and reads 2|c20|NULL, while row 3 has neither and reads 3|NULL|NULL. SQL promises
    // no order of its own, so a query giving several rows needs an ORDER BY. Left empty, the case
    // demands a result without rows.
    std::vector<std::string> rows = {};
    // Names are matched without regard to case, and one entry serves every use: in
    // RepeatedParameterBoundOnce N = 1 feeds both :N and :n + 1, so K = 1 and K = 2 are found.
    // Ignored when the case expects a refusal or a prepare error. A name left out reads as NULL.
    Params params = {};
    // Refused: a part of the message, and the 1-based place it names.
    const char* error = nullptr;
    int line = 0;
    // Counted in characters, not bytes. In ErrorColumnCountsCharacters 'ção' with its quotes fills
    // columns 8 to 12, the comma is at 13 and FOO starts at 15; ç and ã take two bytes each in
    // UTF-8, so a byte count would say 17.
    int column = 0;
    // Translated, but the database must refuse it when preparing (a part of SQLite's message).
    const char* prepare_error = nullptr;
    // Translated and prepared, but running it must fail with this (the Oracle error number).
    const char* run_error = nullptr;
};

// GoogleTest prints a parameter with this operator when a case fails and would otherwise dump the
// bytes of the struct. It is found through the namespace of Case, so it must stay beside the type.
std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// The join cases hinge on where a condition lands. FilterOnOptionalTableWithoutMarkerStaysInWhere
// tests C.NOME after the join, so rows 2 and 3 are dropped; with (+),
// FilterWithMarkerJoinsTheConstant tests it as part of the join, so row 2 stays and shows NULL
// because its chamber is c20. JoinTermWithoutMarkerMakesAnInnerJoin keeps row 1 alone: row 2 has
// zzz against c20, and row 3 has NULL, which equals nothing. The cases share no data, so entries
// can be added or moved without touching others.
const Case kCases[] = {
    // --- outer joins written (+) ------------------------------------------------------------
    {.name = "OuterJoinKeepsRowsWithoutMatch",
     .oracle = "SELECT A.K, C.NOME FROM S.A A, S.C C WHERE A.CID = C.ID(+) ORDER BY A.K",
     .rows = {"1|c10", "2|c20", "3|NULL"}},
    {.name = "OuterJoinMarkerOnLeftSide",
     .oracle = "SELECT A.K, C.NOME FROM S.C C, S.A A WHERE C.ID(+) = A.CID ORDER BY A.K",
     .rows = {"1|c10", "2|c20", "3|NULL"}},
    {.name = "OuterJoinChain",
     .oracle = "SELECT A.K, C.NOME, D.NOME FROM S.A A, S.C C, S.D D "
               "WHERE C.ID(+) = A.CID AND C.DID = D.ID(+) ORDER BY A.K",
     .rows = {"1|c10|d100", "2|c20|NULL", "3|NULL|NULL"}},
    {.name = "OuterJoinChainWithInnerTablesFirstInFrom",
     .oracle = "SELECT A.K, C.NOME, D.NOME FROM S.D D, S.C C, S.A A "
               "WHERE C.DID = D.ID(+) AND C.ID(+) = A.CID ORDER BY A.K",
     .rows = {"1|c10|d100", "2|c20|NULL", "3|NULL|NULL"}},
    {.name = "FilterOnOptionalTableWithoutMarkerStaysInWhere",
     .oracle = "SELECT A.K, C.NOME FROM S.A A, S.C C WHERE A.CID = C.ID(+) AND C.NOME = 'c10'",
     .rows = {"1|c10"}},
    {.name = "FilterWithMarkerJoinsTheConstant",
     .oracle = "SELECT A.K, C.NOME FROM S.A A, S.C C "
               "WHERE A.CID = C.ID(+) AND C.NOME(+) = 'c10' ORDER BY A.K",
     .rows = {"1|c10", "2|NULL", "3|NULL"}},
    {.name = "SeveralMarkedTermsOnOneTable",
     .oracle = "SELECT A.K, C.ID FROM S.A A, S.C C "
               "WHERE A.CID = C.ID(+) AND A.NOME = C.NOME(+) ORDER BY A.K",
     .rows = {"1|10", "2|NULL", "3|NULL"}},
    {.name = "JoinTermWithoutMarkerMakesAnInnerJoin",
     .oracle = "SELECT A.K FROM S.A A, S.C C WHERE A.CID = C.ID(+) AND A.NOME = C.NOME",
     .rows = {"1"}},
    {.name = "MarkerOnTableJoinedToNothingIsAFilter",
     .oracle = "SELECT C.ID FROM S.C C WHERE C.NOME(+) = 'c20'",
     .rows = {"20"}},
    {.name = "OuterJoinInsideDerivedTable",
     .oracle = "SELECT * FROM (SELECT A.K, C.NOME FROM S.A A, S.C C WHERE A.CID = C.ID(+)) T "
               "ORDER BY K",
     .rows = {"1|c10", "2|c20", "3|NULL"}},
    {.name = "UnaliasedTablesByBareName",
     .oracle = "SELECT A.K, D.NOME FROM S.A A, S.C, S.D "
               "WHERE A.CID = C.ID(+) AND D.ID(+) = C.DID ORDER BY A.K",
     .rows = {"1|d100", "2|NULL", "3|NULL"}},
    {.name = "SchemaQualifiedColumnOfUnaliasedTable",
     .oracle = "SELECT S.D.NOME FROM S.D",
     .rows = {"d100"}},
    {.name = "OuterJoinInCorrelatedSubquery",
     .oracle = "SELECT A.K, (SELECT COUNT(D.ID) FROM S.C C, S.D D WHERE C.ID = A.CID AND "
               "C.DID = D.ID(+)) N FROM S.A A ORDER BY A.K",
     .rows = {"1|1", "2|0", "3|0"}},
    {.name = "TwoTablesMarkedInOneTerm",
     .oracle = "SELECT A.K FROM S.A A, S.C C\nWHERE A.CID(+) = C.ID(+)",
     .error = "ORA-01468",
     .line = 2,
     .column = 22},
    {.name = "MarkerUnderOr",
     .oracle = "SELECT A.K FROM S.A A, S.C C WHERE A.CID = C.ID(+) OR A.K = 1",
     .error = "ORA-01719",
     .line = 1,
     .column = 48},
    {.name = "MarkerUnderIn",
     .oracle = "SELECT A.K FROM S.A A, S.C C WHERE A.CID = C.ID(+) AND C.ID(+) IN (10, 20)",
     .error = "ORA-01719",
     .line = 1,
     .column = 60},
    {.name = "MarkerComparedWithSubquery",
     .oracle = "SELECT A.K FROM S.A A, S.C C WHERE C.ID(+) = (SELECT MAX(ID) FROM S.C)",
     .error = "ORA-01799",
     .line = 1,
     .column = 40},
    {.name = "TwoTablesOuterJoinedToEachOther",
     .oracle = "SELECT A.K FROM S.A A, S.C C WHERE A.CID = C.ID(+) AND C.ID = A.CID(+)",
     .error = "ORA-01416",
     .line = 1,
     .column = 56},
    {.name = "OuterJoinCycle",
     .oracle = "SELECT A.K FROM S.A A, S.C C, S.D D\n"
               "WHERE A.CID = C.ID(+) AND C.DID = D.ID(+) AND D.ID = A.K(+)",
     .error = "cycle",
     .line = 2,
     .column = 7},
    {.name = "MarkerInSelectList",
     .oracle = "SELECT C.ID(+) FROM S.C C",
     .error = "(+)",
     .line = 1,
     .column = 12},
    {.name = "MarkerOnUnqualifiedColumnOfTwoTables",
     .oracle = "SELECT A.K FROM S.A A, S.C C WHERE A.CID = ID(+)",
     .error = "qualify",
     .line = 1,
     .column = 44},

    // --- names -------------------------------------------------------------------------------
    {.name = "UnquotedNamesIgnoreCase",
     .oracle = "select a.k from s.a a where a.nome = 'c10'",
     .rows = {"1"}},
    {.name = "QuotedNamesKeptExactly",
     .oracle = "SELECT \"Código\", \"Descrição\" FROM S.F ORDER BY 1",
     .rows = {"1|Família", "2|Ossos"}},
    {.name = "WrongQuotedNameOfDerivedTableRefused",
     .oracle = "SELECT T.\"CÓDIGO\" FROM (SELECT \"Código\" FROM S.F) T",
     .error = "invalid identifier",
     .line = 1,
     .column = 10},
    {.name = "WrongQuotedNameOfTableIsAnErrorNotAString",
     .oracle = "SELECT \"CÓDIGO\" FROM S.F",
     .prepare_error = "no such column"},
    {.name = "DualHasOneRow", .oracle = "SELECT DUMMY FROM DUAL", .rows = {"X"}},

    // --- expressions -------------------------------------------------------------------------
    {.name = "DecodeNullMatchesNull",
     .oracle = "SELECT DECODE(:P, NULL, 'null', 'other') FROM DUAL",
     .rows = {"null"},
     .params = {{"P", kNull}}},
    {.name = "DecodeFirstMatchWins",
     .oracle = "SELECT DECODE(1, 1, 'a', 1, 'b', 'c') FROM DUAL",
     .rows = {"a"}},
    {.name = "DecodeDefaultAndNoDefault",
     .oracle = "SELECT DECODE(3, 1, 'a', 'd'), DECODE(3, 1, 'a') FROM DUAL",
     .rows = {"d|NULL"}},
    {.name = "DecodeWithColumnSearchValues",
     .oracle = "SELECT A.K, DECODE(A.CID, C.ID, 'same', 'diff') FROM S.A A, S.C C "
               "WHERE A.CID = C.ID(+) ORDER BY A.K",
     .rows = {"1|same", "2|same", "3|same"}},
    {.name = "NvlAndEmptyStringIsNull",
     .oracle = "SELECT NVL(NULL, 2), NVL('', 'e'), NVL(TRIM('   '), 'blank') FROM DUAL",
     .rows = {"2|e|blank"}},
    {.name = "EmptyStringIsNull",
     .oracle = "SELECT CASE WHEN '' IS NULL THEN 'null' ELSE 'value' END FROM DUAL",
     .rows = {"null"}},
    // '' is NULL before DECODE chooses how to compare: a plain CASE x WHEN '' never matches.
    {.name = "DecodeEmptyStringSearchValueMatchesNull",
     .oracle = "SELECT A.K, DECODE(A.NOME, '', 'none', 'some') FROM S.A A ORDER BY A.K",
     .rows = {"1|some", "2|some", "3|none"}},
    // An empty format model is NULL, not a model to refuse.
    {.name = "EmptyFormatModelIsNull",
     .oracle = "SELECT TO_CHAR(7, ''), TO_CHAR(A.D, '') FROM S.A A WHERE A.K = 1",
     .rows = {"NULL|NULL"}},
    {.name = "TrimUpperLower",
     .oracle = "SELECT TRIM('  a b '), UPPER('ação'), LOWER('ÁGUA É') FROM DUAL",
     .rows = {"a b|AÇÃO|água é"}},
    {.name = "ToCharNumberSignPosition",
     .oracle = "SELECT TO_CHAR(7, '0000'), TO_CHAR(123, '0000'), TO_CHAR(-5, '0000'), "
               "TO_CHAR(7.5, '0000'), TO_CHAR(12345, '0000') FROM DUAL",
     .rows = {" 0007| 0123|-0005| 0008|#####"}},
    {.name = "ToCharNumberNullAndFm",
     .oracle = "SELECT TO_CHAR(NULL, '0000'), TO_CHAR(7, 'FM0000'), "
               "TO_CHAR(1234.5, 'FM9,999.00'), TO_CHAR(5, '9999') FROM DUAL",
     .rows = {"NULL|0007|1,234.50|    5"}},
    {.name = "ToNumberReadsTheFullStop",
     .oracle =
         "SELECT TO_NUMBER('1234.5') + 0.25, TO_NUMBER(' -0.125 '), TO_NUMBER('+2.5e3') FROM DUAL",
     .rows = {"1234.75|-0.125|2500"}},
    {.name = "ToCharDate",
     .oracle = "SELECT TO_CHAR(A.D, 'DDMMYYYY'), TO_CHAR(A.D, 'DD/MM/YYYY HH24:MI:SS') "
               "FROM S.A A WHERE A.K = 1",
     .rows = {"12032025|12/03/2025 10:20:30"}},
    {.name = "TruncDateKeepsADate",
     .oracle = "SELECT TRUNC(A.D), TRUNC(A.D, 'MM') FROM S.A A WHERE A.K = 1",
     .rows = {"2025-03-12 00:00:00|2025-03-01 00:00:00"}},
    {.name = "TruncNumber",
     .oracle = "SELECT TRUNC(7.9), TRUNC(-7.9), TRUNC(1.256, 2) FROM DUAL",
     .rows = {"7|-7|1.25"}},
    {.name = "CaseSearchedAndSimple",
     .oracle = "SELECT A.K, CASE WHEN A.X > 0 THEN 'pos' WHEN A.X < 0 THEN 'neg' END, "
               "CASE A.K WHEN 1 THEN 'one' ELSE 'many' END FROM S.A A ORDER BY A.K",
     .rows = {"1|pos|one", "2|NULL|many", "3|neg|many"}},
    {.name = "ConcatenationIgnoresNull",
     .oracle = "SELECT 'a' || NULL || 'b', NULL || NULL, 1 || 'x', 0.5 || '', -0.25 || '' "
               "FROM DUAL",
     .rows = {"ab|NULL|1x|.5|-.25"}},
    {.name = "ConcatenationOfColumns",
     .oracle = "SELECT A.K || ' - ' || A.NOME FROM S.A A ORDER BY A.K",
     .rows = {"1 - c10", "2 - zzz", "3 - "}},
    {.name = "UserIsTheSessionUser", .oracle = "SELECT TRIM(USER) FROM DUAL", .rows = {"SHIPMAP"}},
    {.name = "BetweenDatesWithParameters",
     .oracle = "SELECT COUNT(*) FROM S.A A WHERE A.D BETWEEN :I AND :F",
     .rows = {"2"},
     .params = {{"I", std::string("2025-03-12 00:00:00")},
                {"F", std::string("2025-03-13 00:00:00")}}},
    {.name = "BetweenExcludesLaterTimeOfLastDay",
     .oracle = "SELECT COUNT(*) FROM S.A A WHERE A.D BETWEEN :I AND :I",
     .rows = {"0"},
     .params = {{"I", std::string("2025-03-12 00:00:00")}}},
    {.name = "InListsAndNot",
     .oracle = "SELECT A.K FROM S.A A WHERE A.K IN (1, 3) AND NOT A.K NOT IN (3) ORDER BY 1",
     .rows = {"3"}},
    {.name = "LikeIsCaseSensitive",
     .oracle = "SELECT CASE WHEN 'Abc' LIKE 'a%' THEN 1 ELSE 0 END, "
               "CASE WHEN 'Abc' LIKE '_bc' THEN 1 ELSE 0 END, "
               "CASE WHEN 'Abc' NOT LIKE '%C' THEN 1 ELSE 0 END, "
               "CASE WHEN '50%' LIKE '50!%' ESCAPE '!' THEN 1 ELSE 0 END FROM DUAL",
     .rows = {"0|1|1|1"}},
    {.name = "DateSearchedAsShownText",
     .oracle = "SELECT A.K FROM S.A A WHERE Upper(A.D) LIKE '%12/03/2025%' OR A.D LIKE '13/03%' "
               "OR Lower(A.NOME) LIKE '2025-%' ORDER BY 1",
     .rows = {"1", "2"}},
    {.name = "IsNullAndIsNotNull",
     .oracle = "SELECT A.K FROM S.A A WHERE A.CID IS NULL OR A.X IS NOT NULL AND A.K > 1",
     .rows = {"3"}},
    {.name = "Arithmetic",
     .oracle = "SELECT 7 / 2, 1 + 2 * 3, -(2 - 5), 10 - 2 - 3, A.X * 2 FROM S.A A "
               "WHERE A.K = 1",
     .rows = {"3.5|7|3|5|3"}},
    {.name = "DateArithmetic",
     .oracle = "SELECT A.D + 1, A.D - 0.5, A.D - TRUNC(A.D) FROM S.A A WHERE A.K = 2",
     .rows = {"2025-03-14 00:00:00|2025-03-12 12:00:00|0"}},
    {.name = "StringLiteralsWithQuotesAndNonAscii",
     .oracle = "SELECT 'it''s', 'ØØØØ', N'ç' FROM DUAL",
     .rows = {"it's|ØØØØ|ç"}},
    {.name = "CommentsAndMarkersLeftInPlace",
     .oracle = "SELECT /*PRG#8434*/ A.K -- trailing\nFROM S.A A\nWHERE A.K = 1\n"
               "/*FILTRODATAABATE*/\n  /*FILTRARFAMILIA*/",
     .rows = {"1"}},
    {.name = "DateLiteral",
     .oracle = "SELECT COUNT(*) FROM S.A A WHERE A.D >= DATE '2025-03-13'",
     .rows = {"1"}},

    // --- routines ----------------------------------------------------------------------------
    {.name = "PackageRoutineWithArguments",
     .oracle = "SELECT s.pkg.Twice(A.K), S.NON_NULL(:A, :B) FROM S.A A WHERE A.K = 2",
     .rows = {"4|1"},
     .params = {{"A", 1LL}, {"B", kNull}}},
    {.name = "ParameterlessRoutineUsedAsValue",
     .oracle = "SELECT A.K FROM S.A A WHERE A.CID = S.PKG.Get_Company",
     .rows = {"2"}},

    // --- parameters --------------------------------------------------------------------------
    {.name = "RepeatedParameterBoundOnce",
     .oracle = "SELECT A.K FROM S.A A WHERE A.K = :N OR A.K = :n + 1 ORDER BY 1",
     .rows = {"1", "2"},
     .params = {{"N", 1LL}}},
    {.name = "NumberedParameter",
     .oracle = "SELECT NOME FROM S.A WHERE K = :1",
     .rows = {"zzz"},
     .params = {{"1", 2LL}}},
    {.name = "NullTextParameterEchoedBack",
     .oracle = "SELECT :DATA_ABATE P_DATA_ABATE, COUNT(*) FROM S.A A "
               "WHERE A.D BETWEEN NVL(:DATA_ABATE, A.D) AND NVL(:DATA_ABATE, A.D)",
     .rows = {"NULL|2"},
     .params = {{"DATA_ABATE", kNull}}},

    // --- query blocks ------------------------------------------------------------------------
    {.name = "GroupByHaving",
     .oracle = "SELECT C.NOME, COUNT(A.K) FROM S.A A, S.C C WHERE A.CID = C.ID(+) "
               "GROUP BY C.NOME HAVING COUNT(A.K) >= 1 ORDER BY 1",
     .rows = {"c10|1", "c20|1", "NULL|1"}},
    {.name = "AnalyticCountAndSum",
     .oracle = "SELECT A.K, COUNT(A.K) OVER (PARTITION BY NVL(A.CID, 0)), "
               "SUM(A.X) OVER (PARTITION BY 1) FROM S.A A ORDER BY A.K",
     .rows = {"1|1|-0.5", "2|1|-0.5", "3|1|-0.5"}},
    {.name = "OrderByNameNullsLast",
     .oracle = "SELECT A.NOME FROM S.A A ORDER BY NOME",
     .rows = {"c10", "zzz", "NULL"}},
    {.name = "OrderByDescNullsFirst",
     .oracle = "SELECT A.NOME N FROM S.A A ORDER BY N DESC",
     .rows = {"NULL", "zzz", "c10"}},
    {.name = "UnionAllWithOrderByPosition",
     .oracle = "SELECT K X FROM S.A WHERE K < 3 UNION ALL SELECT 0 FROM DUAL ORDER BY 1 DESC",
     .rows = {"2", "1", "0"}},
    {.name = "UnionAllInsideUnaliasedDerivedTable",
     .oracle = "select * from (select \"Código\" \"Código\", \"Descrição\", ativo from s.f "
               "union all select 0, '<Todas>', 0 from dual) order by 1",
     .rows = {"0|<Todas>|0", "1|Família|1", "2|Ossos|0"}},
    {.name = "DerivedTablesThreeDeep",
     .oracle = "SELECT SUM(T.N) TOTAL FROM (SELECT TMP.N FROM (SELECT X.N FROM "
               "(SELECT COUNT(*) OVER (PARTITION BY A.CID) N FROM S.A A) X) TMP) T",
     .rows = {"3"}},
    {.name = "SearchDialogWrapping",
     .oracle = "SELECT T.*  FROM (\n SELECT \"Código\", \"Descrição\", ATIVO FROM S.F\n) T \n"
               "/* Clausula WHERE */\nWHERE Upper(\"Descrição\") LIKE '%FAM%' \n"
               "/* Clausula ORDER BY */\n AND ATIVO = 1 ",
     .rows = {"1|Família|1"}},
    {.name = "SearchDialogOrderByQuotedColumn",
     .oracle = "SELECT * FROM (\n select \"Descrição\" \"Nome\" FROM s.f ORDER BY 1 DESC\n)\n"
               "/* Clausula WHERE */\nWHERE Upper(\"Nome\") LIKE '%O%' \n"
               "/* Clausula ORDER BY */\nORDER BY \"Nome\"",
     .rows = {"Ossos"}},

    // --- the runtime at the edges of Oracle's numbers and dates -------------------------------
    {.name = "RoundAndTruncWithPlacesPastEveryDigit",
     .oracle = "SELECT ROUND(1.5, 2147483648), TRUNC(1.5, 2147483648), ROUND(-7, 4294967296), "
               "ROUND(2.345, 1e100), TRUNC(-2.345, 400), ROUND(0.1 + 0.2, 20) FROM DUAL",
     .rows = {"1.5|1.5|-7|2.345|-2.345|0.3"}},
    {.name = "RoundAndTruncLeftOfEveryDigitGiveZero",
     .oracle = "SELECT ROUND(1234.5, -10), TRUNC(1234.5, -10), ROUND(1234.5, -2147483649), "
               "TRUNC(-1234.5, -1e100), ROUND(-9223372036854775807, -2147483648), "
               "ROUND(4999, -4) FROM DUAL",
     .rows = {"0|0|0|0|0|0"}},
    {.name = "RoundAndTruncLeftOfThePoint",
     .oracle = "SELECT ROUND(1250, -2), ROUND(-5, -1), ROUND(-4.9, -1), TRUNC(-15.79, -1), "
               "ROUND(9999, -4), ROUND(5000.1, -4), ROUND(1.5, -0.9), TRUNC(15.79, 1.9) FROM DUAL",
     .rows = {"1300|-10|0|-10|10000|10000|2|15.7"}},
    {.name = "RoundAndTruncOfNull",
     .oracle = "SELECT ROUND(NULL), ROUND(NULL, 2), ROUND(1.5, NULL), TRUNC(NULL, -1), "
               "TRUNC(2.5, NULL), TRUNC(A.D, NULL) FROM S.A A WHERE A.K = 1",
     .rows = {"NULL|NULL|NULL|NULL|NULL|NULL"}},
    {.name = "RoundUpPastTheLargestNumberOverflows",
     .oracle = "SELECT ROUND(9.99999999999999e125, -125) FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "ToNumberAtTheEndsOfTheRange",
     .oracle = "SELECT TO_NUMBER('9.99e125'), TO_NUMBER('-9.99E125'), TO_NUMBER('1e-999'), "
               "TO_NUMBER('-1e-131'), TO_NUMBER('1e-99999999999999999999'), "
               "TO_NUMBER('0.00e99999999999999999999'), TO_NUMBER(' 5. '), TO_NUMBER('1E2') "
               "FROM DUAL",
     .rows = {"9.99e+125|-9.99e+125|0|0|0|0|5|100"}},
    {.name = "ToNumberOverflows",
     .oracle = "SELECT TO_NUMBER('1e999') FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "ToNumberOverflowsNegative",
     .oracle = "SELECT TO_NUMBER('-1e999') FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "ToNumberPastTheLargestNumber",
     .oracle = "SELECT TO_NUMBER('1e126') FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "ToNumberOfManyDigitsOverflows",
     .oracle = "SELECT TO_NUMBER('1000000000000000000000000000000000000000000000000000000000000"
               "000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
               "0000000000000000000000000000000000000000000e-5') FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "ToNumberExponentWithoutDigits",
     .oracle = "SELECT TO_NUMBER('1e+') FROM DUAL",
     .run_error = "ORA-01722"},
    {.name = "ToNumberExponentLetterAlone",
     .oracle = "SELECT TO_NUMBER('2E') FROM DUAL",
     .run_error = "ORA-01722"},
    {.name = "OverflowingLiteralInToChar",
     .oracle = "SELECT TO_CHAR(1e999) FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "OverflowingLiteralInRound",
     .oracle = "SELECT ROUND(-1e999, 2) FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "OverflowingPlacesInTrunc",
     .oracle = "SELECT TRUNC(1.5, 1e999) FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "DivisionOverflows",
     .oracle = "SELECT 1e125 / 0.001 FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "AdditionOverflows",
     .oracle = "SELECT :N + 9e125 FROM DUAL",
     .params = {{"N", 9e125}},
     .run_error = "ORA-01426"},
    {.name = "SubtractionOverflows",
     .oracle = "SELECT '-9e125' - 9e125 FROM DUAL",
     .run_error = "ORA-01426"},
    {.name = "DivisionByZero", .oracle = "SELECT 1 / 0 FROM DUAL", .run_error = "ORA-01476"},
    {.name = "TinyResultsAreZeroAndNullsStayNull",
     .oracle = "SELECT 1e-100 / 1e100, :N - 1e-200, NULL / 0, 7 / NULL, :Z + 1 FROM DUAL",
     .rows = {"0|0|NULL|NULL|NULL"},
     .params = {{"N", 1e-200}, {"Z", kNull}}},
    {.name = "EmptyTextIsNull",
     .oracle = "SELECT TO_NUMBER(:E), UPPER(:E), LENGTH(:E), ROUND(:E, 1), TRUNC(2.5, :E), "
               ":E + 1, :E - DATE '2025-01-01', TO_CHAR(:E), TO_CHAR(:E, 'YYYY'), "
               "TO_CHAR(:E, '999'), SUBSTR(:E, 1), LTRIM('abc', :E), :E || 'x', "
               "CASE WHEN :E LIKE '%' THEN 1 ELSE 0 END FROM DUAL",
     .rows = {"NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|x|0"},
     .params = {{"E", std::string()}}},
    {.name = "SubstrPositionsPastEitherEnd",
     .oracle = "SELECT SUBSTR('abc', 1e125), SUBSTR('abc', -1e125), SUBSTR('abc', 1, 1e125), "
               "SUBSTR('abc', 2, -1e125), SUBSTR('abc', 9223372036854775807), "
               "SUBSTR('abc', -9223372036854775807), SUBSTR('abc', -3, 2), "
               "SUBSTR('abc', 0.9, 1.9), SUBSTR('abc', NULL), SUBSTR('abc', 1, NULL) FROM DUAL",
     .rows = {"NULL|NULL|abc|NULL|NULL|NULL|ab|a|NULL|NULL"}},
    {.name = "DateArithmeticAtTheEndsOfTheCalendar",
     .oracle = "SELECT DATE '9999-12-31' + 0.5, DATE '0001-01-02' - 1, 1 + DATE '9999-12-30', "
               "TO_DATE('9999-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS') - DATE '0001-01-01', "
               "DATE '9999-12-31' + NULL FROM DUAL",
     .rows = {"9999-12-31 12:00:00|0001-01-01 00:00:00|9999-12-31 00:00:00|3652058.99998843|NULL"}},
    {.name = "DatePastTheLastDay",
     .oracle = "SELECT DATE '9999-12-31' + 1 FROM DUAL",
     .run_error = "ORA-01841"},
    {.name = "DatePastTheLastSecond",
     .oracle = "SELECT TO_DATE('9999-12-31 23:59:59', 'YYYY-MM-DD HH24:MI:SS') + 1 / 86400 "
               "FROM DUAL",
     .run_error = "ORA-01841"},
    {.name = "DatePlusAMillionDays",
     .oracle = "SELECT DATE '9000-01-01' + 1000000 FROM DUAL",
     .run_error = "ORA-01841"},
    {.name = "DateMinusNegativeDays",
     .oracle = "SELECT DATE '9999-12-31' - (-1) FROM DUAL",
     .run_error = "ORA-01841"},
    {.name = "DateBeforeTheFirstDay",
     .oracle = "SELECT DATE '0001-01-01' - 1 FROM DUAL",
     .run_error = "ORA-01841"},
    {.name = "DatePlusTheLargestNumber",
     .oracle = "SELECT A.D + 9.9e125 FROM S.A A WHERE A.K = 1",
     .run_error = "ORA-01841"},
    {.name = "NumberPlusDatePastTheLastDay",
     .oracle = "SELECT 1000000000 + DATE '2025-01-01' FROM DUAL",
     .run_error = "ORA-01841"},
    {.name = "ToDateAtTheEndsOfTheCalendar",
     .oracle = "SELECT TO_DATE('0001-01-01', 'YYYY-MM-DD'), "
               "TO_DATE('31/12/9999 23:59:59', 'DD/MM/YYYY HH24:MI:SS'), "
               "TO_DATE('2024-02-29 12:00', 'YYYY-MM-DD HH12:MI') FROM DUAL",
     .rows = {"0001-01-01 00:00:00|9999-12-31 23:59:59|2024-02-29 00:00:00"}},
    {.name = "ToDateYearZero",
     .oracle = "SELECT TO_DATE('0000-01-01', 'YYYY-MM-DD') FROM DUAL",
     .run_error = "ORA-01841"},
    {.name = "ToDateDayThirtyTwo",
     .oracle = "SELECT TO_DATE('2025-01-32', 'YYYY-MM-DD') FROM DUAL",
     .run_error = "ORA-01847"},
    {.name = "ToDateDayZero",
     .oracle = "SELECT TO_DATE('00012025', 'DDMMYYYY') FROM DUAL",
     .run_error = "ORA-01847"},
    {.name = "ToDateThirtiethOfFebruary",
     .oracle = "SELECT TO_DATE('30/02/2024', 'DD/MM/YYYY') FROM DUAL",
     .run_error = "ORA-01839"},
    {.name = "ToDateLeapDayOfCommonYear",
     .oracle = "SELECT TO_DATE('1900-02-29', 'YYYY-MM-DD') FROM DUAL",
     .run_error = "ORA-01839"},
    {.name = "ToDateHour24",
     .oracle = "SELECT TO_DATE('2025-01-01 24:00', 'YYYY-MM-DD HH24:MI') FROM DUAL",
     .run_error = "ORA-01850"},
    {.name = "ToDateHour12Thirteen",
     .oracle = "SELECT TO_DATE('2025-01-01 13', 'YYYY-MM-DD HH12') FROM DUAL",
     .run_error = "ORA-01849"},
    {.name = "ToDateHour12Zero",
     .oracle = "SELECT TO_DATE('2025-01-01 00', 'YYYY-MM-DD HH') FROM DUAL",
     .run_error = "ORA-01849"},
    {.name = "ToDateMinuteSixty",
     .oracle = "SELECT TO_DATE('2025-01-01 10:60', 'YYYY-MM-DD HH24:MI') FROM DUAL",
     .run_error = "ORA-01851"},
    {.name = "ToDateSecondSixty",
     .oracle = "SELECT TO_DATE('2025-01-01 10:00:60', 'YYYY-MM-DD HH24:MI:SS') FROM DUAL",
     .run_error = "ORA-01852"},
    {.name = "ToDateTextNotFollowingTheModel",
     .oracle = "SELECT TO_DATE('2025/x1/01', 'YYYY-MM-DD') FROM DUAL",
     .run_error = "ORA-01861"},

    // --- refused texts -----------------------------------------------------------------------
    {.name = "UnknownFunction",
     .oracle = "SELECT FOO(1) FROM DUAL",
     .error = "unknown",
     .line = 1,
     .column = 8},
    {.name = "AnsiJoin",
     .oracle = "SELECT 1 FROM S.A A\n  LEFT JOIN S.C C ON A.CID = C.ID",
     .error = "ANSI",
     .line = 2,
     .column = 3},
    {.name = "AsBeforeTableAlias",
     .oracle = "SELECT 1 FROM S.A AS A",
     .error = "AS",
     .line = 1,
     .column = 19},
    {.name = "UnclosedString",
     .oracle = "SELECT 'abc FROM DUAL",
     .error = "not closed",
     .line = 1,
     .column = 8},
    {.name = "TextAfterStatement",
     .oracle = "SELECT 1 FROM DUAL )",
     .error = "unexpected",
     .line = 1,
     .column = 20},
    {.name = "RownumRefused",
     .oracle = "SELECT 1 FROM DUAL WHERE ROWNUM = 1",
     .error = "ROWNUM",
     .line = 1,
     .column = 26},
    {.name = "UnsupportedToCharFormat",
     .oracle = "SELECT TO_CHAR(1, 'XYZ') FROM DUAL",
     .error = "format",
     .line = 1,
     .column = 19},
    {.name = "InsertRefused",
     .oracle = "INSERT INTO S.A VALUES (1)",
     .error = "only SELECT",
     .line = 1,
     .column = 1},
    {.name = "ErrorColumnCountsCharacters",
     .oracle = "SELECT 'ção', FOO(1) FROM DUAL",
     .error = "FOO",
     .line = 1,
     .column = 15},
};

// Holds no state of its own: every case builds its database inside the test body, and the class
// only gives access to the parameter.
class TranslateCases : public ::testing::TestWithParam<Case> {};

// Takes one case through translate and, unless a refusal is expected, on to SQLite. Each kind of
// expected failure has its own branch that returns, so the comparison of rows at the end is
// reached only by cases that must succeed. A case stops at the earliest stage it names: the
// translator for error, preparing for prepare_error, running for run_error.
TEST_P(TranslateCases, GivesOraclesRowsOrRefuses) {
    // The cases run a second time with the C library in a comma-decimal locale, as in a library
    // loaded by a Qt host on a Brazilian workstation: the runtime functions must not notice.
    if (const char* locale = std::getenv("SHIPMAP_TEST_COMMA_LOCALE")) {
        // The empty name picks the locale from the usual environment variables such as LC_ALL and
        // LANG. The value of SHIPMAP_TEST_COMMA_LOCALE only switches this on and appears in the
        // message below, so both have to be set for the run. The setting applies to the whole
        // process.
        std::setlocale(LC_ALL, "");
        // When the wanted locale is not installed, setlocale changes nothing and the decimal point
        // stays a full stop; the cases would then pass without testing anything new, so this stops
        // them. With a comma in effect, a C library parse of 1234.5 would end at 1234, while
        // ToNumberReadsTheFullStop still has to give 1234.75 after adding 0.25.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",")
            << "the locale " << locale << " is not in effect";
    }
    const Case& c = GetParam();
    // A new database for each case, so that nothing a case does can change the outcome of another
    // and a single one can be run alone.
    MemoryDb db;
    // SQLite accepts Oracle's type names and derives only a preference from them: NUMBER and DATE
    // columns prefer numbers, VARCHAR2 columns text. The dates do not look like numbers, so they
    // are stored as the text written, and in this year-first form they sort by time. This throws
    // when a statement fails, and GoogleTest then fails the case.
    db.exec(kFixture);
    // Needed before any statement that calls them is prepared, as SQLite resolves function names
    // at that point.
    register_routines(db.handle());
    // A refusal is a matter for the translator alone, so the case's text is not run on the
    // database here and params play no part.
    if (c.error != nullptr) {
        try {
            const Translation t = translate(c.oracle);
            // FAIL leaves the test body; the SQL in the message shows how the text was understood.
            FAIL() << "expected a refusal, got: " << t.sql;
        } catch (const TranslateError& e) {
            // The message is matched in part, so its wording may change around the tested words;
            // line and column must match exactly.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_EQ(e.column(), c.column) << e.what();
        }
        // Without this return the text would be translated again below, and the same exception
        // would escape the test.
        return;
    }
    // Outside a try block: a refusal that the case did not expect escapes the body, and GoogleTest
    // reports it as the failure.
    const Translation t = translate(c.oracle);
    if (c.prepare_error != nullptr) {
        // Only SQLite knows the columns of S.F, so for WrongQuotedNameOfTableIsAnErrorNotAString
        // the translator lets "CÓDIGO" through and preparing must fail; the real column is Código.
        // For a derived table the select list is in the text, and
        // WrongQuotedNameOfDerivedTableRefused expects the translator itself to object. If the SQL
        // does prepare, prepare_error returns an empty string, in which the expected words are not
        // found, and the check fails.
        EXPECT_NE(db.prepare_error(t.sql).find(c.prepare_error), std::string::npos) << t.sql;
        return;
    }
    if (c.run_error != nullptr) {
        try {
            // Oracle's number range is narrower than that of a double, and SQLite's own division
            // by zero gives NULL, so the runtime functions have to raise such errors.
            // DivisionOverflows gives 1e128, which a double holds easily, but numbers must stay
            // below 1e126. AdditionOverflows adds 9e125 twice for 1.8e126.
            // RoundUpPastTheLargestNumberOverflows starts inside the range and rounds to a
            // multiple of 1e125, which lands on 1e126. An error found while preparing or while
            // stepping counts alike, since rows() throws for both.
            const std::vector<std::string> rows = db.rows(t.sql, c.params);
            // Reached only when nothing was thrown: the rows go into the failure message, one per
            // line, to show what came instead of the error.
            std::string got;
            for (const auto& r : rows) got += "\n  " + r;
            ADD_FAILURE() << "expected " << c.run_error << ", got the rows:" << got << "\n"
                          << t.sql;
        } catch (const std::exception& e) {
            // Only the expected part is looked for, as rows() puts the failing stage in front of
            // SQLite's message.
            EXPECT_NE(std::string(e.what()).find(c.run_error), std::string::npos)
                << e.what() << "\n"
                << t.sql;
        }
        return;
    }
    // Exceptions are caught here so that the report includes the translated SQL, which an escaping
    // one would not show.
    try {
        // The whole list must match in number, order and text. In
        // DateArithmeticAtTheEndsOfTheCalendar the span from 0001-01-01 to 9999-12-31 is 3652058
        // days, and 23:59:59 adds 86399 / 86400, so fifteen digits read 3652058.99998843. In
        // RoundAndTruncLeftOfThePoint fractional places are cut toward zero: -0.9 counts as 0 and
        // gives 2, 1.9 counts as 1 and gives 15.7. IsNullAndIsNotNull finds row 3 alone, since AND
        // binds tighter than OR: row 1 fails K > 1 and row 2 has no X.
        EXPECT_EQ(db.rows(t.sql, c.params), c.rows) << t.sql;
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what() << "\n" << t.sql;
    }
}

// Every entry of kCases becomes a test of its own, for example
// Oracle/TranslateCases.GivesOraclesRowsOrRefuses/OuterJoinChain, so one can be picked with
// --gtest_filter. GoogleTest requires the returned names to be unique and made of letters, digits
// and underscores; a repeated or otherwise spelt name stops the program before any test runs.
INSTANTIATE_TEST_SUITE_P(Oracle, TranslateCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace shipmap::db::oracle
