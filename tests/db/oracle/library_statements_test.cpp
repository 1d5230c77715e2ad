// Every statement the report module issues translates, prepares against a schema with the
// plant's tables, and returns the rows Oracle would on a small hand-made plant.

#include "library_statements.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sqlite_fixture.h"

namespace shipmap::db::oracle {
namespace {

using testing::kNull;
using testing::MemoryDb;
using testing::Params;
using testing::Value;
using namespace testing;  // statement texts

// The plant's tables with the columns the statements name, typed as on the plant.
constexpr const char* kSchema = R"sql(
CREATE TABLE "TELVA_FIN.CLIENTE" (CODIGO_CLIENTE NUMBER(9), RAZAO_SOCIAL VARCHAR2(100));
CREATE TABLE "TELVA_VEN.PEDIDO" (SEQUENCIAL_PEDIDO NUMBER(9), NUMERO_PEDIDO VARCHAR2(15),
  CODIGO_CLIENTE NUMBER(9), DATA_FATURAMENTO DATE, SEQUENCIAL_ROMANEIO NUMBER(9),
  CODIGO_EMPRESA NUMBER(4));
CREATE TABLE "TELVA_VEN.PRODUTO" (SEQUENCIAL_PRODUTO NUMBER(9), CODIGO_PRODUTO VARCHAR2(10),
  DESCRICAO VARCHAR2(250), CODIGO_MATERIAL NUMBER(9));
CREATE TABLE "TELVA_PCP.FAMILIA_MATERIA_PRIMA" (CODIGO_MATERIAL NUMBER(9), ID_FAMILIA NUMBER(9));
CREATE TABLE "TELVA_PCP.FAMILIA" (ID_FAMILIA NUMBER(9), CODIGO_FAMILIA NUMBER(9),
  DESCRICAO VARCHAR2(60), REFERENCIA_RASTREABILIDADE NUMBER(1), ATIVO NUMBER(1));
CREATE TABLE "TELVA_VEN.ITEM_PEDIDO" (SEQUENCIAL_ITEM_PEDIDO NUMBER(9),
  SEQUENCIAL_PEDIDO NUMBER(9), SEQUENCIAL_PRODUTO NUMBER(9));
CREATE TABLE "TELVA_VEN.ITEM_PEDIDO_LOTE" (ID_ITEM_PEDIDO_LOTE NUMBER(9),
  SEQUENCIAL_ITEM_PEDIDO NUMBER(9), SEQUENCIAL_PRODUTO NUMBER(9), PESO NUMBER(9,3));
CREATE TABLE "TELVA_PCP.LOTE_ENTRADA" (ID_LOTE_ENTRADA NUMBER(9), ID_ITEM_PEDIDO_LOTE NUMBER(9),
  NUMERO_CAIXA NUMBER(9));
CREATE TABLE "TELVA_MAT.CAMARA" (ID_CAMARA NUMBER(9), CODIGO_CAMARA NUMBER(9),
  NUMERO_CAMARA NUMBER(4), DESCRICAO VARCHAR2(80));
CREATE TABLE "TELVA_MAT.ENDERECO_ALMOXARIFADO" (ID_ENDERECO_ALMOXARIFADO NUMBER(9),
  ID_CAMARA NUMBER(9));
CREATE TABLE "TELVA_PEC.DESTINO_ABATE" (ID_DESTINO_ABATE NUMBER(9), SIGLA VARCHAR2(5),
  DESCRICAO VARCHAR2(80), CLASSIFICACAO_RASTREABILIDADE VARCHAR2(1), ATIVO NUMBER(1));
CREATE TABLE "TELVA_PEC.DIA" (ID_DIA NUMBER(9), NUMERO_DIA VARCHAR2(20));
CREATE TABLE "TELVA_PCP.QUARTEIO" (ID_QUARTEIO NUMBER(9), ID_LOTE_ENTRADA NUMBER(9),
  ID_REGISTRO_ABATE NUMBER(9), BANDA NUMBER(1), ORIGEM VARCHAR2(1));
CREATE TABLE "TELVA_PEC.LOTE_ABATE" (ID_LOTE_ABATE NUMBER(9), SEQUENCIA NUMBER(9),
  ID_DESTINO_ABATE NUMBER(9));
CREATE TABLE "TELVA_FIS.EMPRESA" (CODIGO_EMPRESA NUMBER(4), SIF NUMBER(6), CIDADE VARCHAR2(60),
  UF VARCHAR2(2), LOGOTIPO BLOB);
CREATE TABLE "TELVA_PCP.LINHA_PRODUCAO" (ID_LINHA_PRODUCAO NUMBER(9), CODIGO_EMPRESA NUMBER(4),
  DESCRICAO VARCHAR2(60), SIF NUMBER(6), LOCAL_PRODUCAO VARCHAR2(80), ATIVA NUMBER(1),
  TIPO_PROCESSO VARCHAR2(1));
CREATE TABLE "TELVA_PEC.REGISTRO_ABATE" (ID_REGISTRO_ABATE NUMBER(9), SEQUENCIA_ABATE NUMBER(9),
  NUMERO_BRINCO VARCHAR2(20), ID_ENDERECO_ALMOXARIFADO NUMBER(9), PROCEDENCIA_FINAL NUMBER(9),
  ID_DIA NUMBER(9), ID_LOTE_ABATE NUMBER(9), CODIGO_EMPRESA NUMBER(4), DATA_ABATE DATE);
CREATE TABLE "TELVA_VEN.ROMANEIO" (SEQUENCIAL_ROMANEIO NUMBER(9), DATA DATE, DATA_SAIDA DATE);
CREATE TABLE "TELVA_PEC.PARAMETROS" (CODIGO_EMPRESA NUMBER(4), DATA_EMISSAO_RELATORIO NUMBER(1));
)sql";

// One order of company 1 on line 1 with two quarters of two carcasses. Carcass 101 has its DIA
// document and a storage address; carcass 102 has neither, its final destination has no code,
// and a third quarter of it comes from origin 'C' (never listed). In the product view the
// quarters carry products of group 1 (hindquarter) and 3 (forequarter); in the invoice view both
// carry the order item's product, of group 1.
constexpr const char* kPlant = R"sql(
INSERT INTO "TELVA_FIS.EMPRESA" VALUES (1, 1234, 'Cidade', 'UF', NULL);
INSERT INTO "TELVA_FIS.EMPRESA" VALUES (2, 99, 'Outra', 'UF', NULL);
INSERT INTO "TELVA_PCP.LINHA_PRODUCAO" VALUES (1, 1, 'Linha A', NULL, NULL, 1, 'M');
INSERT INTO "TELVA_PCP.LINHA_PRODUCAO" VALUES (2, 2, 'Linha B', 55, 'Local B', 1, 'M');
INSERT INTO "TELVA_PCP.LINHA_PRODUCAO" VALUES (3, 1, 'Linha C', NULL, NULL, 0, 'M');
INSERT INTO "TELVA_PEC.DESTINO_ABATE" VALUES (1, 'EX', 'Exportação', 'A', 1);
INSERT INTO "TELVA_PEC.DESTINO_ABATE" VALUES (2, NULL, 'Mercado', 'B', 0);
INSERT INTO "TELVA_PEC.LOTE_ABATE" VALUES (1, 7, 1);
INSERT INTO "TELVA_PEC.DIA" VALUES (1, 'DIA-1');
INSERT INTO "TELVA_PEC.REGISTRO_ABATE" VALUES (1, 101, 'BR1', 1, 1, 1, 1, 1, '2025-03-12 00:00:00');
INSERT INTO "TELVA_PEC.REGISTRO_ABATE" VALUES (2, 102, 'BR2', NULL, 2, NULL, 1, 1,
  '2025-03-12 00:00:00');
INSERT INTO "TELVA_MAT.ENDERECO_ALMOXARIFADO" VALUES (1, 1);
INSERT INTO "TELVA_MAT.CAMARA" VALUES (1, 11, 3, 'Câmara 3');
INSERT INTO "TELVA_PCP.QUARTEIO" VALUES (1, 1, 1, 1, 'P');
INSERT INTO "TELVA_PCP.QUARTEIO" VALUES (2, 2, 2, 2, 'P');
INSERT INTO "TELVA_PCP.QUARTEIO" VALUES (3, 3, 2, 1, 'C');
INSERT INTO "TELVA_PCP.LOTE_ENTRADA" VALUES (1, 1, 1);
INSERT INTO "TELVA_PCP.LOTE_ENTRADA" VALUES (2, 2, 2);
INSERT INTO "TELVA_PCP.LOTE_ENTRADA" VALUES (3, 2, 3);
INSERT INTO "TELVA_VEN.ITEM_PEDIDO_LOTE" VALUES (1, 1, 1, 100.5);
INSERT INTO "TELVA_VEN.ITEM_PEDIDO_LOTE" VALUES (2, 1, 2, 80.25);
INSERT INTO "TELVA_VEN.ITEM_PEDIDO" VALUES (1, 1, 1);
INSERT INTO "TELVA_VEN.PEDIDO" VALUES (1, 'PED-1', 5, '2025-03-14 00:00:00', 9, 1);
INSERT INTO "TELVA_FIN.CLIENTE" VALUES (5, 'Cliente Cinco');
INSERT INTO "TELVA_VEN.ROMANEIO" VALUES (9, '2025-03-14 00:00:00', '2025-03-15 00:00:00');
INSERT INTO "TELVA_VEN.ROMANEIO" VALUES (8, '2025-03-10 00:00:00', NULL);
INSERT INTO "TELVA_VEN.PRODUTO" VALUES (1, 'P1', 'Traseiro Especial', 1);
INSERT INTO "TELVA_VEN.PRODUTO" VALUES (2, 'P2', 'Dianteiro Simples', 2);
INSERT INTO "TELVA_PCP.FAMILIA_MATERIA_PRIMA" VALUES (1, 1);
INSERT INTO "TELVA_PCP.FAMILIA_MATERIA_PRIMA" VALUES (2, 2);
INSERT INTO "TELVA_PCP.FAMILIA" VALUES (1, 10, 'Traseiros', 1, 1);
INSERT INTO "TELVA_PCP.FAMILIA" VALUES (2, 20, 'Dianteiros', 3, 1);
INSERT INTO "TELVA_PCP.FAMILIA" VALUES (3, 30, 'Miúdos', NULL, 0);
INSERT INTO "TELVA_PEC.PARAMETROS" VALUES (1, 1);
)sql";

// The stored routines as the plant registers them. SET_EMPRESA stores the company that
// GET_EMPRESA returns.
struct Routines {
    // Starts at 1, the company that owns the plant's order and carcasses.
    long long company = 1;
    int nls_calls = 0;

    // SQLite keeps this as the user data of each function, so the object must stay at the same
    // address while the connection runs statements. The lambdas capture nothing because SQLite
    // takes plain function pointers; they reach the state through sqlite3_user_data. A dotted name
    // is registered as one identifier, so the translated text has to call it as one.
    void register_on(sqlite3* db) {
        // A NULL order gives NULL, any other the same two numbers. The blanks around them are
        // deliberate: the main product rows expect "1001, 1002" without them. SQLITE_STATIC fits
        // because a literal outlives the statement.
        auto notes = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
            if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
            sqlite3_result_text(ctx, " 1001, 1002 ", -1, SQLITE_STATIC);
        };
        // Looks at its second argument alone: NULL gives 0, anything else 42. The rows picked
        // without a slaughter date therefore show 0 in TOTAL_ABATIDO.
        auto total = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
            sqlite3_result_int(ctx, sqlite3_value_type(argv[1]) == SQLITE_NULL ? 0 : 42);
        };
        auto get_company = [](sqlite3_context* ctx, int, sqlite3_value**) {
            sqlite3_result_int64(ctx, static_cast<Routines*>(sqlite3_user_data(ctx))->company);
        };
        // The write to company is the whole effect; the NULL result is there because an SQL
        // function is called as an expression.
        auto set_company = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
            static_cast<Routines*>(sqlite3_user_data(ctx))->company = sqlite3_value_int64(argv[0]);
            sqlite3_result_null(ctx);
        };
        auto set_nls = [](sqlite3_context* ctx, int, sqlite3_value**) {
            ++static_cast<Routines*>(sqlite3_user_data(ctx))->nls_calls;
            sqlite3_result_null(ctx);
        };
        // Grants company 1 and refuses the rest, whatever company is selected at the moment.
        auto permitted = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
            sqlite3_result_int(ctx, sqlite3_value_int(argv[0]) == 1 ? 1 : 0);
        };
        // The number after the name is the argument count. SQLite looks functions up by name and
        // count together, so a call with another count fails when the statement is prepared.
        sqlite3_create_function(db, "TELVA_VEN.NOTAS_PEDIDO", 1, SQLITE_UTF8, this, notes, nullptr,
                                nullptr);
        sqlite3_create_function(db, "TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO", 2,
                                SQLITE_UTF8, this, total, nullptr, nullptr);
        sqlite3_create_function(db, "TELVA.PKG_TELVA.GET_EMPRESA", 0, SQLITE_UTF8, this,
                                get_company, nullptr, nullptr);
        sqlite3_create_function(db, "TELVA.PKG_TELVA.SET_EMPRESA", 1, SQLITE_UTF8, this,
                                set_company, nullptr, nullptr);
        sqlite3_create_function(db, "TELVA.SET_NLS_PARAMETERS", 0, SQLITE_UTF8, this, set_nls,
                                nullptr, nullptr);
        sqlite3_create_function(db, "TELVA.PERMISSAO_EMPRESA", 1, SQLITE_UTF8, this, permitted,
                                nullptr, nullptr);
    }
};

class LibraryStatements : public ::testing::Test {
  protected:
    // Tables come before their rows, and the routines before any test prepares a statement, since
    // SQLite resolves function names at that point. GoogleTest builds a new fixture for each test,
    // so a changed company or call count does not reach the next one.
    LibraryStatements() {
        db.exec(kSchema);
        db.exec(kPlant);
        routines.register_on(db.handle());
    }
    MemoryDb db;
    Routines routines;

    // The marker substitution: every occurrence on every line (markers never span lines).
    static std::string substitute(std::string text, const std::string& marker,
                                  const std::string& clause) {
        // The search resumes after the inserted clause, so a clause that itself contains the
        // marker is not expanded again: with marker M and clause xM, "aMb" becomes "axMb" and the
        // search goes on at index 3. The marker must not be empty, as an empty one is found at
        // each position and the loop would not end.
        for (std::size_t at = 0; (at = text.find(marker, at)) != std::string::npos;) {
            text.replace(at, marker.size(), clause);
            at += clause.size();
        }
        return text;
    }

    // The default values mean no filter at all; for the two numbers 0 stands for "not set", so a
    // real key has to be positive.
    struct Filters {
        bool date = false;
        long long packing_list = 0;
        long long family = 0;
    };

    // Builds a report statement as a run does and returns its rows.
    std::vector<std::string> run_report(const char* templ, bool legend, const Filters& f,
                                        long long destination = 0, long long group = 0,
                                        long long line = 1) {
        std::string text = templ;
        // These four are bound whatever the filters are. Zero for the group and for the
        // destination restricts nothing: with both at 0 the plant's two groups and two final
        // destinations come back.
        Params params = {{"ID_LINHA_PRODUCAO", static_cast<double>(line)},
                         {"REFERENCIA_RASTREABILIDADE", group},
                         {"ID_DESTINO_ABATE", static_cast<double>(destination)},
                         {"CONFORMENF", 0.0}};
        // Both ends of the period are the day on which the two carcasses were slaughtered, so this
        // filter keeps all the rows and the expected counts are the same with and without it.
        if (f.date) {
            // The main and legend statements take different date clauses, so the caller's legend
            // flag must agree with the template it passes.
            text = substitute(text, kDateMarker, legend ? kDateClauseLegend : kDateClauseMain);
            params.push_back({"DATA_ABATE_INICIAL", std::string("2025-03-12 00:00:00")});
            params.push_back({"DATA_ABATE_FINAL", std::string("2025-03-12 00:00:00")});
            params.push_back({"DATA_ABATE", std::string("2025-03-12 00:00:00")});
        } else {
            // DATA_ABATE is bound in both branches because the main statement returns it as the
            // P_DATA_ABATE column even when no period is chosen.
            params.push_back({"DATA_ABATE", kNull});
        }
        // Clause and parameter are added together, so the text does not name a value that was left
        // unbound. Without the filter the marker simply stays in the text.
        if (f.packing_list > 0) {
            text = substitute(text, kPackingListMarker, kPackingListClause);
            params.push_back({"SEQUENCIAL_ROMANEIO", static_cast<double>(f.packing_list)});
        }
        if (f.family > 0) {
            text = substitute(text, kFamilyMarker, kFamilyClause);
            params.push_back({"CODIGO_FAMILIA", static_cast<double>(f.family)});
        }
        // Substitution comes first because the clauses are Oracle text too and have to pass
        // through the translator with the rest.
        const Translation t = translate(text);
        EXPECT_EQ(t.kind, StatementKind::Query);
        return db.rows(t.sql, params);
    }

    // Selected columns of a main statement's rows (no filter), by name.
    std::vector<std::string> pick(const char* templ, const std::vector<std::string>& names) {
        // The template is translated with its markers in place, and the SQLite result is then
        // wrapped as a derived table, so the outer SELECT is never translated.
        const Translation t = translate(templ);
        std::string sql = "SELECT ";
        // Quotes each name and puts a comma before all but the first: GRUPO and BANDA give
        // "GRUPO", "BANDA". The names must match the statement's result columns exactly, because
        // SQLite can read an unknown double-quoted name as a string. Their order is the order of
        // the fields in the returned rows.
        for (std::size_t i = 0; i < names.size(); ++i)
            sql += (i ? ", " : "") + std::string("\"") + names[i] + "\"";
        sql += " FROM (" + t.sql + ")";
        Params params = {{"ID_LINHA_PRODUCAO", 1.0},
                         {"REFERENCIA_RASTREABILIDADE", 0LL},
                         {"ID_DESTINO_ABATE", 0.0},
                         {"CONFORMENF", 0.0},
                         {"DATA_ABATE", kNull}};
        return db.rows(sql, params);
    }
};

// The role statement is left out because it translates to no SQL; SessionStatements covers it.
TEST_F(LibraryStatements, EveryTextTranslatesAndPrepares) {
    const std::vector<std::pair<const char*, const char*>> texts = {
        {"production lines", kProductionLines},
        {"families", kFamilies},
        {"main, product view", kMainProduct},
        {"legend, product view", kLegendProduct},
        {"main, invoice view", kMainInvoice},
        {"legend, invoice view", kLegendInvoice},
        {"emission date", kEmissionDate},
        {"qualification search", kQualificationSearch},
        {"packing-list search", kPackingListSearch},
        {"company logo", kCompanyLogo},
        {"packing-list date", kLookupPackingListDate},
        {"family", kLookupFamily},
        {"qualification", kLookupQualification},
        {"family group", kLookupFamilyGroup},
        {"server clock", kServerClock},
        {"NLS settings", kSetNls},
        {"company", kSetCompany},
    };
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        // Catching the exception here turns it into a failure of this one text, and the loop goes
        // on to report the others as well.
        try {
            const Translation t = translate(text);
            // Preparing already resolves the tables, columns and functions a text names, so
            // nothing has to be bound or run to find a wrong one.
            EXPECT_EQ(db.prepare_error(t.sql), "") << t.sql;
        } catch (const TranslateError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(LibraryStatements, ReportStatementsRunWithEveryFilterCombination) {
    for (const char* templ : {kMainProduct, kLegendProduct, kMainInvoice, kLegendInvoice}) {
        // Compares pointers, not texts, which works because the loop takes its values from these
        // same constants.
        const bool legend = templ == kLegendProduct || templ == kLegendInvoice;
        for (int mask = 0; mask < 8; ++mask) {
            // Bit 0 is the period, bit 1 packing list 9, which holds the plant's one order, and
            // bit 2 family 10. Mask 5 gives {true, 0, 10}: period and family without a packing
            // list.
            Filters f{(mask & 1) != 0, (mask & 2) ? 9 : 0, (mask & 4) ? 10 : 0};
            SCOPED_TRACE(::testing::Message() << "mask " << mask << " legend " << legend);
            std::vector<std::string> rows;
            // Stops the test on an exception, since the row counts below would then be checked
            // against an empty list.
            ASSERT_NO_THROW(rows = run_report(templ, legend, f));
            // The family filter keeps the hindquarter family only; the invoice view has only it.
            const bool product_main = templ == kMainProduct;
            // A legend has one row under each mask, because both quarters fall under the same
            // destination. The family filter can change the sums in that row but not the number of
            // rows.
            if (legend) {
                EXPECT_EQ(rows.size(), 1u);
            } else if (product_main) {
                // Family 10 drops the forequarter, whose product P2 belongs to family 20, and
                // leaves one of the two rows.
                EXPECT_EQ(rows.size(), f.family ? 1u : 2u);
            } else {
                // Both quarters take the order item's product P1, which is in family 10, so the
                // family filter removes neither.
                EXPECT_EQ(rows.size(), 2u);
            }
        }
        // A packing list or a destination that matches nothing.
        EXPECT_TRUE(run_report(templ, legend, Filters{false, 77, 0}).empty());
        // Destination 2 is the final destination of carcass 102 alone, and one of its two quarters
        // has origin C. Two rows from a main statement would mean that the destination was
        // ignored.
        EXPECT_TRUE(run_report(templ, legend, Filters{true, 0, 0}, 2 /* destination */).size() <=
                    1u);
    }
}

TEST_F(LibraryStatements, MainProductViewRowsKeepQuartersWithoutDocumentOrAddress) {
    const auto rows =
        pick(kMainProduct,
             {"GRUPO", "SEQUENCIA_ABATE", "BANDA", "NUMERO_DIA", "CAMARA", "DESCRICAO_CAMARA",
              "DESTINO", "PESO", "NOTA_SAIDA", "CLIENTE", "SIF", "LINHA_PRODUCAO", "TOTAL_ABATIDO",
              "P_DATA_ABATE", "RASTREABILIDADE", "USUARIO"});
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Dianteiro|102|B|BR2|NULL| - |MI|80.25|1001, 1002|5 - Cliente Cinco|"
                        "Serviço de Inspeção Federal - 1234 - Cidade-UF|(1) Linha A|0|NULL|"
                        "123412032025ØØØØ|SHIPMAP",
                        "Traseiro|101|A|DIA-1|3|3 - Câmara 3|EX|100.5|1001, 1002|"
                        "5 - Cliente Cinco|Serviço de Inspeção Federal - 1234 - Cidade-UF|"
                        "(1) Linha A|0|NULL|123412032025ØØØØ|SHIPMAP"}));
}

TEST_F(LibraryStatements, MainInvoiceViewGroupsAndSumsWeights) {
    const auto rows = pick(kMainInvoice, {"GRUPO", "SEQUENCIA_ABATE", "BANDA", "PESO",
                                          "CODIGO_PRODUTO", "NUMERO_DIA", "DESTINO"});
    // The two quarters differ in carcass and side, so their weights stay apart at 100.5 and 80.25.
    // Carcass 102 moves to Traseiro here because the group follows the order item's product.
    EXPECT_EQ(rows, (std::vector<std::string>{"Traseiro|101|A|100.5|P1|DIA-1|EX",
                                              "Traseiro|102|B|80.25|P1|BR2|MI"}));
}

// The count follows the destination of the slaughter lot, not the final one of the carcass: 102
// ends at destination 2 but is counted under A - Exportação, the destination of lot 1.
TEST_F(LibraryStatements, LegendsCountPerDestinationAndGroup) {
    // QUANTIDADE_TRASEIRO, _DIANTEIRO, _PA, PESO_TRASEIRO, _DIANTEIRO, _PA, PESO_CLASSIFICACAO,
    // QUANTIDADE_CLASSIFICACAO, CLASSIFICACAO_RASTREABILIDADE, DESCRICAO_DESTINO
    EXPECT_EQ(run_report(kLegendProduct, true, {}),
              (std::vector<std::string>{"1|1|0|100.5|80.25|0|180.75|2|A|A - Exportação"}));
    // With both quarters in the hindquarter group its weight is 100.5 + 80.25 = 180.75, equal to
    // the total of the class.
    EXPECT_EQ(run_report(kLegendInvoice, true, {}),
              (std::vector<std::string>{"2|0|0|180.75|0|0|180.75|2|A|A - Exportação"}));
}

TEST_F(LibraryStatements, ListsAndLookups) {
    EXPECT_EQ(db.query(kProductionLines), (std::vector<std::string>{"1|1|Linha A|1"}));
    // The <Todas> entry with code 0 is not in the table but comes from the statement, and carries
    // ATIVO 0. The inactive family 30 is absent.
    EXPECT_EQ(db.query(kFamilies),
              (std::vector<std::string>{"0|<Todas>|0", "10|Traseiros|1", "20|Dianteiros|1"}));
    EXPECT_EQ(db.query(kEmissionDate, {{"codigo_empresa", 1.0}}), (std::vector<std::string>{"1"}));
    // The key is bound as text on purpose. A column declared NUMBER has numeric affinity in
    // SQLite, so '9' still equals the stored 9.
    EXPECT_EQ(db.query(kLookupPackingListDate, {{"1", std::string("9")}}),
              (std::vector<std::string>{"2025-03-14 00:00:00"}));
    EXPECT_EQ(db.query(kLookupFamily, {{"1", 20.0}}), (std::vector<std::string>{"Dianteiros"}));
    // An unknown key gives no row at all, unlike the next lookup, where family 30 exists and its
    // group is NULL: one row that holds NULL.
    EXPECT_TRUE(db.query(kLookupQualification, {{"1", 5.0}}).empty());
    EXPECT_EQ(db.query(kLookupFamilyGroup, {{"1", 30.0}}), (std::vector<std::string>{"NULL"}));
    // GET_EMPRESA returns 1 here, so the logo is that of company 1: the row is found and its image
    // is NULL.
    EXPECT_EQ(db.query(kCompanyLogo), (std::vector<std::string>{"NULL"}));
}

TEST_F(LibraryStatements, SessionStatements) {
    // A role change has no counterpart in SQLite, so the translation carries the role and its
    // password in fields of their own and leaves the SQL empty. The caller must look at kind
    // before it runs anything.
    const Translation role = translate(kSetRole);
    EXPECT_EQ(role.kind, StatementKind::SetRole);
    EXPECT_EQ(role.role, "TELVA_USER");
    EXPECT_EQ(role.role_password, "S3CR3TPASSW0RDX");
    EXPECT_TRUE(role.sql.empty());

    const Translation nls = translate(kSetNls);
    EXPECT_EQ(nls.kind, StatementKind::Call);
    // A call becomes SQL that has to be run for its effect; translating or preparing it would
    // leave the counter at 0.
    db.rows(nls.sql);
    EXPECT_EQ(routines.nls_calls, 1);

    const Translation company = translate(kSetCompany);
    EXPECT_EQ(company.kind, StatementKind::Call);
    // The Oracle text writes :empresa in lower case, and the value is bound under the upper-case
    // name. It goes in as the double 2.0, which the routine reads back as the integer 2.
    db.rows(company.sql, {{"EMPRESA", 2.0}});
    EXPECT_EQ(routines.company, 2);
    // The production-line list follows the selected company.
    EXPECT_EQ(db.query(kProductionLines), (std::vector<std::string>{"1|1|Linha A|2"}));
}

// The multi-select dialog's statement: the caller's text as a derived table, the search line
// after the WHERE marker, the active condition after the ORDER BY marker.
std::string multi_select(const std::string& sql, const std::string& where,
                         const std::string& active) {
    // The markers are comments, so the active condition still continues the WHERE although it
    // stands after the ORDER BY one. It begins with AND and therefore needs a search line before
    // it; both may be empty. The line break before the closing bracket keeps a line comment at the
    // end of the caller's text from swallowing it.
    return "SELECT T.*  FROM (\n" + sql + "\n) T \n/* Clausula WHERE */\n" + where +
           "\n/* Clausula ORDER BY */\n" + active;
}

// Doubles each quote so that the text stays inside its literal: Contendo with D'OR gives LIKE
// '%D''OR%'.
std::string predicate(const std::string& op, std::string text) {
    std::string quoted;
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    if (op == "Contendo") return "LIKE '%" + quoted + "%' ";
    if (op == "Iniciado") return "LIKE '" + quoted + "%' ";
    if (op == "Finalizado") return "LIKE '%" + quoted + "' ";
    // Any other operator is written as it stands before the quoted text, so > with 0 gives > '0'
    // even for a numeric column.
    return op + " '" + quoted + "' ";
}

TEST_F(LibraryStatements, MultiSelectSearchWrapsTheFamilyAndQualificationTexts) {
    struct Search {
        const char* sql;
        const char* column;
        const char* rule;  // Upper, Lower or "" (as typed)
        const char* op;
        const char* text;
        const char* active;
        // How many rows must come back, counting the statement's own <...> entry where the
        // condition lets it through.
        std::size_t rows;
    };
    // The family cases turn on the added <Todas> entry: "as>" with ATIVO = 0 finds just that one,
    // and code > '0' leaves 10 and 20 without it. EXPORTAÇÃO needs an Upper that knows accented
    // letters, because SQLite's built-in upper changes ASCII alone and would keep the ç and ã of
    // Exportação. Mercado matches its text but is inactive, hence 0 rows.
    const Search searches[] = {
        {kFamilies, "Descrição", "Upper", "Contendo", "TRASEIRO", " AND ATIVO = 1 ", 1},
        {kFamilies, "Descrição", "Lower", "Iniciado", "dian", " AND ATIVO = 1 ", 1},
        {kFamilies, "Descrição", "", "Finalizado", "as>", " AND ATIVO = 0 ", 1},
        {kFamilies, "Código", "", ">", "0", "", 2},
        {kFamilies, "Código", "", "<>", "10", " AND ATIVO = 0 ", 1},
        {kFamilies, "Descrição", "Upper", "Contendo", "D'OR", " AND ATIVO = 1 ", 0},
        {kQualificationSearch, "Descrição", "Upper", "Contendo", "EXPORTAÇÃO", " AND ATIVO = 1 ",
         1},
        {kQualificationSearch, "Descrição", "Upper", "Iniciado", "<", "", 1},
        {kQualificationSearch, "Código", "", "=", "2", " AND ATIVO = 0 ", 1},
        {kQualificationSearch, "Descrição", "Lower", "Contendo", "mercado", " AND ATIVO = 1 ", 0},
    };
    for (const auto& s : searches) {
        const std::string col = std::string("\"") + s.column + "\"";
        // An empty rule leaves the bare quoted column; otherwise the rule is the name of the
        // function around it, as in Upper("Descrição").
        const std::string expr = *s.rule ? std::string(s.rule) + "(" + col + ")" : col;
        const std::string text =
            multi_select(s.sql, "WHERE " + expr + " " + predicate(s.op, s.text), s.active);
        // Puts the full statement into any failure below, since the table row alone does not show
        // what was run.
        SCOPED_TRACE(text);
        std::vector<std::string> rows;
        ASSERT_NO_THROW(rows = db.query(text));
        EXPECT_EQ(rows.size(), s.rows);
    }
    // Without a search line (the base query).
    EXPECT_EQ(db.query(multi_select(kFamilies, "", "")).size(), 3u);
}

// The dialog's text gives its derived table no alias, and the translator has to accept that. In an
// ascending sort Oracle puts NULL last where SQLite puts it first, so packing list 8, without a
// departure date, shows whether the order is carried over.
TEST_F(LibraryStatements, SinglePickSearchWrapsThePackingListText) {
    auto wrap = [](const std::string& where, const std::string& order) {
        std::string out = std::string("SELECT * FROM (\n") + kPackingListSearch +
                          "\n)\n/* Clausula WHERE */\n" + where + "\n/* Clausula ORDER BY */";
        // Without a sort the text ends at the marker, and the order of the rows comes from the
        // inner statement.
        if (!order.empty()) out += "\n" + order;
        return out;
    };
    // The caller's own order: newest packing list first.
    EXPECT_EQ(db.query(wrap("", "")),
              (std::vector<std::string>{"9|2025-03-14 00:00:00|2025-03-15 00:00:00",
                                        "8|2025-03-10 00:00:00|NULL"}));
    // Sorting by a quoted column name; a NULL sorts last.
    EXPECT_EQ(db.query(wrap("", "ORDER BY \"Data Saída\"")),
              (std::vector<std::string>{"9|2025-03-14 00:00:00|2025-03-15 00:00:00",
                                        "8|2025-03-10 00:00:00|NULL"}));
    // Upper and LIKE treat the number as text here, so '%8%' finds packing list 8 and not 9.
    EXPECT_EQ(db.query(wrap("WHERE Upper(\"Nro. Romaneio\") LIKE '%8%' ", "")).size(), 1u);
    // Here the quoted '9' has to be compared as a number: 9 passes, 8 does not.
    EXPECT_EQ(
        db.query(wrap("WHERE \"Nro. Romaneio\" >= '9' ", "ORDER BY \"Nro. Romaneio\"")).size(), 1u);
}

TEST_F(LibraryStatements, ResultColumnsCarryNamesAndTypes) {
    const Translation main = translate(kMainProduct);
    // Stops the test on a wrong count, because the indexes below reach up to 25 and would run past
    // the end of a shorter list.
    ASSERT_EQ(main.columns.size(), 26u);
    EXPECT_EQ(main.columns[0].name, "NUMERO_PEDIDO");
    EXPECT_EQ(main.columns[3].name, "GRUPO");
    EXPECT_EQ(main.columns[3].declared_type, "VARCHAR2(60)");
    EXPECT_EQ(main.columns[24].name, "P_DATA_ABATE");
    // This column only hands back a bound value, so the translation records which parameter it
    // comes from.
    EXPECT_EQ(main.columns[24].parameter, "DATA_ABATE");
    EXPECT_EQ(main.columns[25].name, "RASTREABILIDADE");
    EXPECT_EQ(main.columns[25].declared_type, "VARCHAR2(17)");
    // A column read straight from a table keeps its declared type through the derived table.
    EXPECT_EQ(db.decltypes(main.sql)[17], "NUMBER(9,3)");

    const Translation families = translate(kFamilies);
    ASSERT_EQ(families.columns.size(), 3u);
    // Quoted aliases keep their accents and mixed case, which the search dialogs rely on when they
    // name these columns.
    EXPECT_EQ(families.columns[0].name, "Código");
    EXPECT_EQ(families.columns[0].declared_type, "NUMBER");
    EXPECT_EQ(families.columns[1].name, "Descrição");
    EXPECT_EQ(families.columns[2].name, "ATIVO");

    const Translation legend = translate(kLegendInvoice);
    ASSERT_EQ(legend.columns.size(), 10u);
    EXPECT_EQ(legend.columns[0].declared_type, "NUMBER");

    const Translation clock = translate(kServerClock);
    ASSERT_EQ(clock.columns.size(), 1u);
    EXPECT_EQ(clock.columns[0].name, "Data");
    // SYSDATE comes from no table, so its DATE type has to be supplied by the translation.
    EXPECT_EQ(clock.columns[0].declared_type, "DATE");
}

}  // namespace
}  // namespace shipmap::db::oracle
