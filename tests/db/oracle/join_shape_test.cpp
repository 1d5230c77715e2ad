// Where the exact shape of the SQLite text matters: the order in which outer joins are emitted.
// An ON clause may name only tables to its left, and a CROSS JOIN would fix the join order for
// the planner, so both are pinned here as text.

#include <gtest/gtest.h>

#include "db/oracle/translate.h"
#include "library_statements.h"

namespace shipmap::db::oracle {
namespace {

// Hands Oracle texts to translate and checks the SQLite text that comes back, without opening a
// database. Small hand-written statements in a table run as one parameterized test and must match
// in full. Two plain tests then take the report statements: one pins the whole join section of the
// main product text, the other looks for join forms that must not appear.
struct Shape {
    // Becomes part of the test's name, so it must be unique in the table and hold just letters and
    // digits.
    const char* name;
    const char* oracle;
    // Compared character for character, so it also fixes upper-cased names, the quoted "S.C1" form
    // of a schema-qualified table and the alias given to each result column.
    const char* sqlite;
};

// Tables without (+) stay in the comma list in their listed order, and the marked ones leave it
// for LEFT JOINs. In WorkedExample D follows C because its ON reads C.DID. Terms without a mark
// stay in WHERE, and when none is left the WHERE goes too, as in TiesFollowFromOrder, where B
// precedes A because FROM lists it first.
const Shape kShapes[] = {
    {"WorkedExample",
     "SELECT A.K FROM A, B, C, D WHERE A.k = B.k AND C.id(+) = A.cid AND C.did = D.id(+) "
     "AND B.x = 1",
     "SELECT A.K AS \"K\" FROM \"A\" AS A, \"B\" AS B LEFT JOIN \"C\" AS C ON C.ID = A.CID "
     "LEFT JOIN \"D\" AS D ON C.DID = D.ID WHERE A.K = B.K AND B.X = 1"},
    {"InnerTablesListedBeforeTheirSource",
     "SELECT 1 FROM S.C3 Z, S.C2 Y, S.C1 X WHERE Y.ID(+) = X.Y_ID AND Z.ID(+) = Y.Z_ID",
     "SELECT 1 AS \"1\" FROM \"S.C1\" AS X LEFT JOIN \"S.C2\" AS Y ON Y.ID = X.Y_ID "
     "LEFT JOIN \"S.C3\" AS Z ON Z.ID = Y.Z_ID"},
    {"TiesFollowFromOrder", "SELECT 1 FROM M, B, A WHERE M.A_ID = A.ID(+) AND M.B_ID = B.ID(+)",
     "SELECT 1 AS \"1\" FROM \"M\" AS M LEFT JOIN \"B\" AS B ON M.B_ID = B.ID "
     "LEFT JOIN \"A\" AS A ON M.A_ID = A.ID"},
    {"SeveralTermsOfOneTableShareItsOn",
     "SELECT 1 FROM A, C WHERE A.CID = C.ID(+) AND C.NOME(+) = 'x' AND C.ATIVO(+) = 1",
     "SELECT 1 AS \"1\" FROM \"A\" AS A LEFT JOIN \"C\" AS C ON A.CID = C.ID AND C.NOME = 'x' "
     "AND C.ATIVO = 1"},
    {"TableWithTwoSourcesComesAfterBoth",
     "SELECT 1 FROM T, A, B WHERE T.A_ID(+) = A.ID AND T.B_ID(+) = B.ID AND A.K = B.K",
     "SELECT 1 AS \"1\" FROM \"A\" AS A, \"B\" AS B LEFT JOIN \"T\" AS T ON T.A_ID = A.ID "
     "AND T.B_ID = B.ID WHERE A.K = B.K"},
    {"UnaliasedTableExposesItsBareName",
     "SELECT DIA.NUMERO_DIA FROM TELVA_PEC.DIA, TELVA_PEC.REGISTRO_ABATE R "
     "WHERE DIA.ID_DIA(+) = R.ID_DIA",
     "SELECT DIA.NUMERO_DIA AS \"NUMERO_DIA\" FROM \"TELVA_PEC.REGISTRO_ABATE\" AS R "
     "LEFT JOIN \"TELVA_PEC.DIA\" AS DIA ON DIA.ID_DIA = R.ID_DIA"},
    {"OuterJoinInsideDerivedTable", "SELECT * FROM (SELECT A.K FROM A, C WHERE A.CID = C.ID(+)) T",
     "SELECT T.K AS \"K\" FROM (SELECT A.K AS \"K\" FROM \"A\" AS A LEFT JOIN \"C\" AS C "
     "ON A.CID = C.ID) AS T"},
};

class JoinShape : public ::testing::TestWithParam<Shape> {};

TEST_P(JoinShape, EmitsLeftJoinsInDependencyOrder) {
    EXPECT_EQ(translate(GetParam().oracle).sql, GetParam().sqlite);
}

INSTANTIATE_TEST_SUITE_P(Oracle, JoinShape, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// CAMARA must follow ENDERECO_ALMOXARIFADO because its ON reads EA.ID_CAMARA, and FAMILIA must
// follow FAMILIA_MATERIA_PRIMA because its ON reads FM.ID_FAMILIA.
TEST(JoinShape, MainProductStatementJoinsOptionalTablesAfterTheirSources) {
    const std::string sql = translate(testing::kMainProduct).sql;
    // Runs from FROM through WHERE without a gap, so an extra, missing or moved join breaks the
    // match, while the select list and the conditions stay free to change.
    const char* from =
        " FROM \"TELVA_FIN.CLIENTE\" AS CL, \"TELVA_VEN.PEDIDO\" AS P, \"TELVA_VEN.PRODUTO\" AS PR,"
        " \"TELVA_VEN.ITEM_PEDIDO\" AS IP, \"TELVA_VEN.ITEM_PEDIDO_LOTE\" AS IPL,"
        " \"TELVA_PCP.LOTE_ENTRADA\" AS LO, \"TELVA_PCP.LOTE_ENTRADA\" AS LQ,"
        " \"TELVA_PEC.DESTINO_ABATE\" AS DA, \"TELVA_PCP.QUARTEIO\" AS Q,"
        " \"TELVA_PEC.LOTE_ABATE\" AS L, \"TELVA_FIS.EMPRESA\" AS EMP,"
        " \"TELVA_PCP.LINHA_PRODUCAO\" AS LP, \"TELVA_PEC.REGISTRO_ABATE\" AS R"
        " LEFT JOIN \"TELVA_PCP.FAMILIA_MATERIA_PRIMA\" AS FM"
        " ON PR.CODIGO_MATERIAL = FM.CODIGO_MATERIAL"
        " LEFT JOIN \"TELVA_PCP.FAMILIA\" AS F ON FM.ID_FAMILIA = F.ID_FAMILIA"
        " LEFT JOIN \"TELVA_MAT.ENDERECO_ALMOXARIFADO\" AS EA"
        " ON EA.ID_ENDERECO_ALMOXARIFADO = R.ID_ENDERECO_ALMOXARIFADO"
        " LEFT JOIN \"TELVA_MAT.CAMARA\" AS CA ON EA.ID_CAMARA = CA.ID_CAMARA"
        " LEFT JOIN \"TELVA_PEC.DIA\" AS DIA ON DIA.ID_DIA = R.ID_DIA"
        " LEFT JOIN \"TELVA_VEN.ROMANEIO\" AS RO ON P.SEQUENCIAL_ROMANEIO = RO.SEQUENCIAL_ROMANEIO"
        " WHERE ";
    EXPECT_NE(sql.find(from), std::string::npos) << sql;
}

TEST(JoinShape, NoLibraryStatementUsesCrossJoin) {
    for (const char* text : {testing::kMainProduct, testing::kLegendProduct, testing::kMainInvoice,
                             testing::kLegendInvoice}) {
        const std::string sql = translate(text).sql;
        EXPECT_EQ(sql.find("CROSS JOIN"), std::string::npos);
        // SQLite has no (+) operator, so a mark left behind would be a syntax error.
        EXPECT_EQ(sql.find("(+)"), std::string::npos);
    }
}

}  // namespace
}  // namespace shipmap::db::oracle
