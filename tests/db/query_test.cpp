/*
 * Checks how a query finds the named parameters in its SQL text, keeps their values while that
 * text is edited, and binds them when it runs. The first tests work on text alone, with a
 * connection that is never opened. The later ones run against a temporary SQLite database of two
 * rows, one filled and one NULL except for its ID. They follow one path: set the text, bind the
 * parameters it names, open or execute, then read fields from the current row.
 */
#include "db/query.h"

#include <gtest/gtest.h>

#include "db/sql_params.h"
#include "db/sqlite/sqlite_driver.h"
#include "support/temp_db.h"

namespace shipmap::db {
namespace {

// The expected lists fix both order and spelling: names come in order of first appearance, and
// repeats that differ only in case collapse into the first. A colon without a name after it yields
// nothing, so "x := :val" gives just "val" and "a::text" gives none. An unterminated quote hides
// the rest of the text.
TEST(SqlParams, FindsNamesOutsideQuotesAndComments) {
    struct Case {
        const char* sql;
        std::vector<std::string> names;
    } cases[] = {
        {"select * from t where a = :A and b = :b_2 and c = :1", {"A", "b_2", "1"}},
        {"where x = :ID or y = :id or z = :Id", {"ID"}},  // one parameter, first spelling
        {"select ':NOT_A' , \"col:NOPE\" from t where k = :K", {"K"}},
        {"select 'it''s :NO' from t -- :NO_COMMENT\n where k = :K", {"K"}},
        {"/* :NO\n :NEITHER */ select :YES from dual", {"YES"}},
        {"begin x := :val; end;", {"val"}},
        {"select a::text, : from t", {}},
        {"AND R.DATA_ABATE BETWEEN :DATA_ABATE_INICIAL AND :DATA_ABATE_FINAL",
         {"DATA_ABATE_INICIAL", "DATA_ABATE_FINAL"}},
        {"where a = 'unterminated :X", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(find_parameter_names(c.sql), c.names) << c.sql;
}

class QueryParams : public ::testing::Test {
  protected:
    Connection connection;  // never opened: these tests only edit the text
};

TEST_F(QueryParams, TextChangeKeepsValuesOfNamesStillPresentAndAddsNewOnes) {
    Query q(connection);
    q.add_line("SELECT * FROM T WHERE LINHA = :ID_LINHA_PRODUCAO");
    q.add_line("/*FILTRARFAMILIA*/");
    // Bound before the edit below, so the later checks can tell a kept value from a fresh
    // parameter.
    q.param("ID_LINHA_PRODUCAO").set_float(7);
    ASSERT_EQ(q.params().size(), 1u);

    // The marker becomes a clause with a new parameter.
    q.set_line(1, " AND F.CODIGO_FAMILIA = :CODIGO_FAMILIA ");
    ASSERT_EQ(q.params().size(), 2u);
    EXPECT_EQ(q.param("id_linha_producao").value().as_float(), 7.0);
    EXPECT_EQ(q.param("id_linha_producao").type(), FieldType::Float);
    EXPECT_EQ(q.param("CODIGO_FAMILIA").type(), FieldType::Unknown);
    EXPECT_TRUE(q.param("CODIGO_FAMILIA").is_null());

    // A name that leaves the text leaves the list.
    q.set_line(1, "");
    // The two lookups differ on a missing name: find_param returns null, while param throws.
    EXPECT_EQ(q.find_param("CODIGO_FAMILIA"), nullptr);
    EXPECT_THROW(q.param("CODIGO_FAMILIA"), Error);

    // Emptying the text empties the list; the same name comes back unbound.
    q.clear_sql();
    EXPECT_TRUE(q.params().empty());
    q.set_sql("SELECT :ID_LINHA_PRODUCAO FROM DUAL");
    EXPECT_EQ(q.param("ID_LINHA_PRODUCAO").type(), FieldType::Unknown);
}

TEST_F(QueryParams, TextIsKeptLineByLine) {
    Query q(connection);
    // Mixed line endings are deliberate: CRLF and LF both end a line, the blank line counts, and
    // the final newline opens no fifth line. Joining the four lines again uses LF alone.
    q.set_sql("select a\r\n  from t\n\n where b = :B\n");
    ASSERT_EQ(q.line_count(), 4);
    EXPECT_EQ(q.line(1), "  from t");
    EXPECT_EQ(q.line(2), "");
    EXPECT_EQ(q.sql(), "select a\n  from t\n\n where b = :B");
}

class QueryOnSqlite : public ::testing::Test {
  protected:
    QueryOnSqlite()
        : db("CREATE TABLE T (ID NUMBER(9), NOME VARCHAR2(20), PESO NUMBER(12,3), DIA DATE, FOTO "
             "BLOB);"
             "INSERT INTO T VALUES (1, 'um', 1.5, '2025-03-12 10:00:00', x'424d');"
             "INSERT INTO T VALUES (2, NULL, NULL, NULL, NULL);") {
        connection.set_driver(std::make_shared<sqlite::SqliteDriver>());
        connection.params().set(kDatabase, db.path());
        connection.mapping_rules() = standard_mapping_rules();
    }
    // Declared before the connection, so it is destroyed after it.
    testing::TempDb db;
    Connection connection;
};

TEST_F(QueryOnSqlite, BindsEachTypeAndReadsTypedFields) {
    Query q(connection);
    // Only row 1 can match, through ID = 1: no row has the 2030 date, and a comparison with NULL
    // is never true. That is why a single next() reaches the end.
    q.set_sql(
        "SELECT ID, NOME, PESO, DIA, FOTO, :N + 1 AS EXPR FROM T WHERE ID = :ID OR DIA = :D OR "
        "NOME = :S");
    q.param("ID").set_float(1);
    q.param("D").set_datetime(*core::parse_iso_datetime("2030-01-01"));
    q.param("S").set_null(FieldType::Text);
    q.param("N").set_int(41);
    q.open();
    ASSERT_FALSE(q.eof());
    // Two NUMBER columns map differently here: NUMBER(9) to Int64 and NUMBER(12,3) to Float.
    EXPECT_EQ(q.fields()[0].spec.type, FieldType::Int64);
    EXPECT_EQ(q.fields()[1].spec, (FieldSpec{FieldType::Text, 20}));
    EXPECT_EQ(q.fields()[2].spec.type, FieldType::Float);
    EXPECT_EQ(q.fields()[3].spec.type, FieldType::DateTime);
    EXPECT_EQ(q.fields()[4].spec.type, FieldType::Blob);
    EXPECT_EQ(q.fields()[5].spec.type, FieldType::Unknown);  // an expression has no declared type
    EXPECT_EQ(q.value("id").as_int(), 1);
    EXPECT_EQ(q.value("NOME").as_text(), "um");
    EXPECT_DOUBLE_EQ(q.value("PESO").as_float(), 1.5);
    EXPECT_EQ(core::format_iso_datetime(q.value("DIA").as_datetime()), "2025-03-12 10:00:00");
    // The bytes 0x42 0x4d inserted by the fixture are the letters "BM".
    EXPECT_EQ(q.value("FOTO").as_blob().data, "BM");
    EXPECT_EQ(q.value("EXPR").as_int(), 42);
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_F(QueryOnSqlite, DateParameterComparesAsDate) {
    Query q(connection);
    // Row 1, at 10:00 on 12 March, lies between midnight and 23:59:59. Row 2 has a NULL date,
    // which BETWEEN does not match, so the count is 1.
    q.set_sql("SELECT COUNT(*) AS N FROM T WHERE DIA BETWEEN :A AND :B");
    q.param("A").set_datetime(*core::parse_iso_datetime("2025-03-12"));
    q.param("B").set_datetime(*core::parse_iso_datetime("2025-03-12 23:59:59"));
    q.open();
    EXPECT_EQ(q.value("N").as_int(), 1);
}

TEST_F(QueryOnSqlite, ErrorsCarryTheDatabaseCodeAndMessage) {
    Query q(connection);
    q.set_sql("SELECT NO_SUCH_COLUMN FROM T");
    try {
        q.open();
        FAIL() << "expected an error";
    } catch (const Error& e) {
        // SQLite's extended result codes keep the primary code in the low byte, so the mask
        // accepts either form.
        EXPECT_EQ(e.code() & 0xff, 1);  // SQLITE_ERROR
        EXPECT_NE(std::string(e.what()).find("NO_SUCH_COLUMN"), std::string::npos);
    }
    // A double-quoted name is a name, never a string.
    q.set_sql("SELECT \"NO SUCH\" FROM T");
    EXPECT_THROW(q.open(), Error);
}

TEST_F(QueryOnSqlite, UnboundParameterIsAnError) {
    Query q(connection);
    q.set_sql("SELECT * FROM T WHERE ID = :ID");
    EXPECT_THROW(q.open(), Error);
    q.param("ID").set_null(FieldType::Float);  // a typed NULL is a value
    // The same query opens after the failed attempt once its parameter is bound. ID = NULL matches
    // no row, hence the immediate end.
    q.open();
    EXPECT_TRUE(q.eof());
}

TEST_F(QueryOnSqlite, ExecuteRunsStatementsForTheirEffect) {
    Query q(connection);
    // Row 2 starts with a NULL name, so reading "dois" back proves that the update ran.
    q.set_sql("UPDATE T SET NOME = :N WHERE ID = 2");
    q.param("N").set_text("dois");
    q.execute();
    q.set_sql("SELECT NOME FROM T WHERE ID = 2");
    q.open();
    EXPECT_EQ(q.value("NOME").as_text(), "dois");
}

}  // namespace
}  // namespace shipmap::db
