// The translator's contract beyond rows: statement kinds, SET ROLE, call blocks, error texts,
// result column names and types, and the runtime functions' own behaviour.

#include <gtest/gtest.h>

#include <ctime>

#include "sqlite_fixture.h"

namespace shipmap::db::oracle {
namespace {

using testing::kNull;
using testing::MemoryDb;

TranslateError refusal(const std::string& text) {
    try {
        translate(text);
    } catch (const TranslateError& e) {
        return e;
    }
    // ADD_FAILURE records the failure and goes on; FAIL would not compile here, as it returns
    // without a value.
    ADD_FAILURE() << "not refused: " << text;
    return TranslateError(0, 0, "", "");
}

TEST(TranslateError, NamesLineColumnAndExcerpt) {
    const TranslateError e = refusal("SELECT A.K\n  FROM S.A A\n WHERE A.K = FOO(1)");
    EXPECT_EQ(e.line(), 3);
    EXPECT_EQ(e.column(), 14);
    EXPECT_STREQ(e.what(),
                 "line 3, column 14: unknown or unsupported function FOO "
                 "(near \"FOO(1)\")");
    EXPECT_EQ(e.message(), "unknown or unsupported function FOO");
}

TEST(SetRole, RoleAndPasswordAsWritten) {
    struct Case {
        const char* text;
        const char* role;
        const char* password;
    };
    // An unquoted role is folded to upper case and a quoted one kept. The password keeps its case
    // even without quotes, may begin with a digit, and inside quotes may hold blanks and a
    // semicolon that does not end the statement.
    const Case cases[] = {
        {"SET ROLE TELVA_USER IDENTIFIED BY Abc123", "TELVA_USER", "Abc123"},
        {"  set role telva_user identified by \"p w;x\" ;", "TELVA_USER", "p w;x"},
        {"/* c */ SET ROLE \"MixedRole\" IDENTIFIED BY 9ZZ", "MixedRole", "9ZZ"},
        {"SET ROLE TELVA_USER", "TELVA_USER", ""},
    };
    for (const auto& c : cases) {
        const Translation t = translate(c.text);
        EXPECT_EQ(t.kind, StatementKind::SetRole) << c.text;
        EXPECT_EQ(t.role, c.role) << c.text;
        EXPECT_EQ(t.role_password, c.password) << c.text;
        EXPECT_TRUE(t.sql.empty());
    }
}

TEST(SetRole, PasswordNeverInAnErrorText) {
    // The texts stop the translator at different points: after the password, inside its unclosed
    // quote, at a missing BY, or before the password, where an excerpt of the following text could
    // show it.
    const char* texts[] = {
        "SET ROLE TELVA_USER IDENTIFIED BY SECRETPW trailing",
        "SET ROLE TELVA_USER IDENTIFIED BY \"SECRETPW",
        "SET ROLE TELVA_USER IDENTIFIED SECRETPW",
        "SET ROLE TELVA_USER IDENTIFIED BY SECRETPW; SELECT 1 FROM DUAL",
        // Refused before IDENTIFIED is reached: the excerpt runs on over the password.
        "set role telva_user, dba identified by SECRETPW",
        "SET ROLE ALL IDENTIFIED BY SECRETPW",
        "SET ROLE \"\" IDENTIFIED BY SECRETPW",
        "SET ROLE 1X IDENTIFIED BY \"SECRETPW\"",
        "set role telva_user dba identified by SECRETPW",
        // Statements of other kinds that carry a password.
        "ALTER USER DEMO IDENTIFIED BY SECRETPW",
        "CREATE USER X IDENTIFIED BY 'SECRETPW'",
        "SELECT 1 FROM DUAL IDENTIFIED BY SECRETPW",
        "SELECT 1 FROM DUAL WHERE X = 1 IDENTIFIED /* c */ BY SECRETPW",
        "BEGIN TELVA.X; END; identified by SECRETPW",
        "SELECT @ FROM DUAL identified by SECRETPW",
    };
    for (const char* text : texts) {
        const TranslateError e = refusal(text);
        EXPECT_EQ(std::string(e.what()).find("SECRETPW"), std::string::npos) << e.what();
        EXPECT_EQ(e.line(), 1);
    }
}

TEST(CallBlock, CallsEveryRoutineInOrder) {
    const Translation t = translate(
        "BEGIN\n  TELVA.SET_NLS_PARAMETERS;\n  TELVA.PKG_TELVA.SET_EMPRESA(:empresa);\n"
        "END;");
    EXPECT_EQ(t.kind, StatementKind::Call);
    // The block becomes one SELECT with a call per result column; each dotted name is quoted as
    // one function name, and a routine without arguments gains its parentheses.
    EXPECT_EQ(t.sql,
              "SELECT \"TELVA.SET_NLS_PARAMETERS\"(), \"TELVA.PKG_TELVA.SET_EMPRESA\"(:empresa)");
    EXPECT_TRUE(t.columns.empty());

    MemoryDb db;
    // Static, because a lambda passed as a C function pointer can't capture a local; cleared,
    // because it would keep its text if the test runs again in the same process.
    static std::string calls;
    calls.clear();
    auto first = [](sqlite3_context* ctx, int, sqlite3_value**) {
        calls += "nls;";
        sqlite3_result_null(ctx);
    };
    auto second = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        calls += "company=" + std::to_string(sqlite3_value_int(argv[0])) + ";";
        sqlite3_result_null(ctx);
    };
    // SQLite looks up functions when it prepares, so both must be registered before rows() is
    // called.
    sqlite3_create_function(db.handle(), "TELVA.SET_NLS_PARAMETERS", 0, SQLITE_UTF8, nullptr, first,
                            nullptr, nullptr);
    sqlite3_create_function(db.handle(), "TELVA.PKG_TELVA.SET_EMPRESA", 1, SQLITE_UTF8, nullptr,
                            second, nullptr, nullptr);
    // The double 12.0 is bound to :empresa despite the different case, and sqlite3_value_int reads
    // it as 12.
    db.rows(t.sql, {{"EMPRESA", 12.0}});
    EXPECT_EQ(calls, "nls;company=12;");
}

TEST(CallBlock, RefusesWhatIsNotACall) {
    EXPECT_EQ(refusal("BEGIN x := 1; END;").message(), "PL/SQL assignment is not supported");
    EXPECT_EQ(refusal("BEGIN P(a => 1); END;").message(), "named arguments are not supported");
    EXPECT_EQ(refusal("BEGIN P; ").message(), "END expected");
    EXPECT_EQ(refusal("DECLARE x NUMBER; BEGIN NULL; END;").line(), 1);
}

TEST(ResultColumns, NamesAsOracleReturnsThem) {
    const Translation t = translate(
        "SELECT a.k, a.nome apelido, a.nome \"Apelido\", NVL(a.x, 0), COUNT(*), SYSDATE, :p "
        "FROM s.a a GROUP BY a.k, a.nome, a.x");
    std::vector<std::string> names;
    for (const auto& c : t.columns) names.push_back(c.name);
    // Unquoted aliases are folded to upper case, quoted ones kept. Without an alias the
    // expression's own text names the column, in upper case and without blanks, so NVL(a.x, 0)
    // becomes NVL(A.X,0).
    EXPECT_EQ(names, (std::vector<std::string>{"K", "APELIDO", "Apelido", "NVL(A.X,0)", "COUNT(*)",
                                               "SYSDATE", ":P"}));
    EXPECT_EQ(t.columns[4].declared_type, "NUMBER");
    EXPECT_EQ(t.columns[5].declared_type, "DATE");
    EXPECT_EQ(t.columns[6].parameter, "p");
}

TEST(ResultColumns, TypesFollowTheExpressions) {
    const Translation t = translate(
        "SELECT TO_CHAR(1, '0000'), 'ab' || 'cde', DECODE(1, 1, 'x', 'yyy'), "
        "CASE WHEN 1 = 1 THEN 2 END, TRUNC(SYSDATE), NVL(NULL, 'abc'), SUM(1) OVER () "
        "FROM DUAL");
    std::vector<std::string> types;
    for (const auto& c : t.columns) types.push_back(c.declared_type);
    // Lengths follow from the text alone: '0000' gives four digits and a sign position, 5; 'ab'
    // and 'cde' add up to 5; DECODE takes its longest result, 'yyy', 3.
    EXPECT_EQ(types, (std::vector<std::string>{"VARCHAR2(5)", "VARCHAR2(5)", "VARCHAR2(3)",
                                               "NUMBER", "DATE", "VARCHAR2(3)", "NUMBER"}));
}

// translate is given only the text, so the columns behind the star of S.A can't be named and the
// list stays empty.
TEST(ResultColumns, UnknownWhenAStarCoversAPlainTable) {
    const Translation t = translate("SELECT * FROM S.A");
    EXPECT_TRUE(t.columns.empty());
    EXPECT_EQ(t.sql, "SELECT A.* FROM \"S.A\" AS A");
}

TEST(Parameters, OneSpellingPerName) {
    const Translation t = translate("SELECT 1 FROM DUAL WHERE :Abc = 1 OR :ABC = 2 OR :abc = 3");
    // SQLite tells parameter names apart by case, so the first spelling replaces the later ones
    // and a single binding serves all three.
    EXPECT_EQ(t.sql,
              "SELECT 1 AS \"1\" FROM \"DUAL\" AS DUAL WHERE :Abc = 1 OR :Abc = 2 OR :Abc = 3");
}

TEST(Runtime, SysdateIsLocalTimeInWholeSeconds) {
    MemoryDb db;
    const auto rows = db.query("SELECT SYSDATE \"Data\" FROM DUAL");
    ASSERT_EQ(rows.size(), 1u);
    // YYYY-MM-DD HH:MM:SS is 19 characters, so a fraction of a second would show as extra length.
    ASSERT_EQ(rows[0].size(), 19u) << rows[0];
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M", &local);
    // The same local minute (a minute boundary between the two readings is a rare retry).
    if (rows[0].substr(0, 16) != expected) {
        now = std::time(nullptr);
        localtime_r(&now, &local);
        std::strftime(expected, sizeof expected, "%Y-%m-%d %H:%M", &local);
    }
    EXPECT_EQ(rows[0].substr(0, 16), expected);
}

TEST(Runtime, UserComesFromTheSession) {
    MemoryDb named("OPERADOR");
    EXPECT_EQ(named.query("SELECT USER FROM DUAL"), (std::vector<std::string>{"OPERADOR"}));
    MemoryDb nobody("");
    // An empty user name reads as NULL, as empty text does in Oracle.
    EXPECT_EQ(nobody.query("SELECT USER FROM DUAL"), (std::vector<std::string>{"NULL"}));
}

TEST(Runtime, ErrorsCarryOraclesMessage) {
    MemoryDb db;
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT 1 / 0 FROM DUAL", "ORA-01476"},
        {"SELECT TO_NUMBER('1x') FROM DUAL", "ORA-01722"},
        {"SELECT TO_DATE('2025-13-01', 'YYYY-MM-DD') FROM DUAL", "ORA-01861"},
        {"SELECT TO_CHAR('abc', '0000') FROM DUAL", "ORA-01722"},
        {"SELECT SYSDATE + SYSDATE FROM DUAL", "ORA-00975"},
    };
    for (const auto& [text, code] : cases) {
        try {
            db.query(text);
            ADD_FAILURE() << "no error: " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(code), std::string::npos) << e.what();
        }
    }
}

TEST(Runtime, FormatsAndConversions) {
    MemoryDb db;
    // ROUND works on the decimal value: 2.675 is stored slightly below itself in binary, yet must
    // give 2.68. Halves go away from zero, so -2.5 gives -3. A positive number keeps a blank where
    // the minus would stand, as in ' 0.5'. Text counts characters, not bytes: 'ação' is 4 long
    // though it takes 6 bytes in UTF-8.
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT TO_CHAR(-1234.567, '9,990.00') FROM DUAL", "-1,234.57"},
        {"SELECT TO_CHAR(0.5, '0.0') FROM DUAL", " 0.5"},
        {"SELECT TO_CHAR(-7, 'S000') FROM DUAL", "-007"},
        {"SELECT TO_CHAR(7, '000MI') FROM DUAL", "007 "},
        {"SELECT TO_CHAR(TO_DATE('05/03/2025 14:07', 'DD/MM/YYYY HH24:MI'), "
         "'YYYY-MM-DD HH24:MI:SS') FROM DUAL",
         "2025-03-05 14:07:00"},
        {"SELECT ROUND(2.675, 2) FROM DUAL", "2.68"},
        {"SELECT ROUND(1250, -2) FROM DUAL", "1300"},
        {"SELECT ROUND(-2.5) FROM DUAL", "-3"},
        {"SELECT SUBSTR('ação', 2, 2) FROM DUAL", "çã"},
        {"SELECT SUBSTR('abc', -2) FROM DUAL", "bc"},
        {"SELECT NVL(SUBSTR('abc', 5), 'null') FROM DUAL", "null"},
        {"SELECT LENGTH('ação') FROM DUAL", "4"},
        {"SELECT LTRIM('xxaxx', 'x') || RTRIM('xxaxx', 'x') FROM DUAL", "axxxxa"},
        {"SELECT TRUNC(TO_DATE('2025-03-05 14:07:09', 'YYYY-MM-DD HH24:MI:SS'), 'HH') "
         "FROM DUAL",
         "2025-03-05 14:00:00"},
        {"SELECT 1.5 || '' FROM DUAL", "1.5"},
        {"SELECT 1e20 || '' FROM DUAL", "100000000000000000000"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(db.query(text), (std::vector<std::string>{expected})) << text;
}

TEST(Runtime, LikeMatchesWholeCharacters) {
    MemoryDb db;
    EXPECT_EQ(db.query("SELECT CASE WHEN 'ação' LIKE 'a_ão' THEN 1 ELSE 0 END FROM DUAL"),
              (std::vector<std::string>{"1"}));
    // The first ab is followed by c with text left over, so matching has to go back and try the
    // second ab, where _ takes d.
    EXPECT_EQ(db.query("SELECT CASE WHEN 'abcabd' LIKE '%ab_' THEN 1 ELSE 0 END FROM DUAL"),
              (std::vector<std::string>{"1"}));
    // LIKE on NULL is neither true nor false, so CASE falls to ELSE.
    EXPECT_EQ(db.query("SELECT CASE WHEN :V LIKE 'a%' THEN 1 ELSE 0 END FROM DUAL", {{"V", kNull}}),
              (std::vector<std::string>{"0"}));
}

}  // namespace
}  // namespace shipmap::db::oracle
