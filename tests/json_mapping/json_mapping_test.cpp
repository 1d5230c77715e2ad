/*
 * Checks the eight global mapping lists that pair a dataset column name with a JSON key and a
 * field type. InicializaMapeamento fills the lists, LiberaMapeamento releases one and
 * FinalizaMapeamento releases all eight, so the fixture wraps its tests in a release, a load and a
 * final release. Expected() holds the design rows, and ExpectMatchesDesign compares a list with
 * them position by position. The remaining tests cover lookup by name, repeated names, a second
 * load and a rebuild after release, and one test uses a MappingList of its own without the
 * globals.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "json_mapping/UDeDadosParaJSON.h"
#include "json_mapping/UMapeamentoDadosParaJSON.h"

namespace shipmap::json_mapping {
namespace {

// One design row. The column is checked twice, against the string stored in the list and against
// the name stored in the entry, since the two are separate copies of the same fact.
struct Row {
    std::string column;
    std::string key;
    TJSONTipoCampo type;
};

struct ExpectedList {
    const char* name;
    // A reference to the global pointer, not a copy, so a check reads whatever the pointer holds
    // at that moment, including null after a release.
    MappingList*& list;
    std::vector<Row> rows;
};

constexpr auto S = TJSONTipoCampo::tpString;
constexpr auto N = TJSONTipoCampo::tpNumeric;
constexpr auto I = TJSONTipoCampo::tpInteger;
constexpr auto D = TJSONTipoCampo::tpDate;

// The eight lists as the design tables give them, in their load order.
std::vector<ExpectedList> Expected() {
    // Row order matters because the comparison goes by index. A column of one space is a real
    // value here, not an empty string, and it occurs five times in the first list, so a column
    // name is not a unique key.
    return {
        {"MapeamentoLoteAbate",
         MapeamentoLoteAbate,
         {
             {"NUMERO_ORDEM_PRODUCAO", "nr_op", S},
             {"DATA_ABATE", "dt_abate", D},
             {"CNPJ_FRIGORIFICO", "cnpj_emp_destino", S},
             {"PROPRIEDADE_RURAL", "faz_nome", S},
             {"NUMERO_CAR", "faz_num_car", S},
             {"INCRA", "faz_num_incra", S},
             {" ", "faz_num_lar_lau", S},
             {" ", "faz_num_licenca_ambiental", S},
             {" ", "faz_num_licenca_operacao", S},
             {"NIRF", "faz_num_nirf", S},
             {" ", "faz_num_sisbov", S},
             {"PROPRIEDADE_ENDERECO", "faz_endereco", S},
             {"PROPRIEDADE_CIDADE", "faz_cidade", S},
             {"PROPRIEDADE_ESTADO", "faz_estado", S},
             {"PROPRIEDADE_CEP", "faz_cep", S},
             {"ID_LOTE_ECOTRACE", "nr_lote_abate", S},
             {"SEQUENCIA", "nr_escala_abate", S},
             {"SEQUENCIA_INICIAL_LOTE", "nr_seq_abate", S},
             {"CURRAIS", "nr_currais", S},
             {"SIGLA", "mercado", S},
             {"QUANTIDADE", "qtde", I},
             {"ESPECIE", "tipo_animal", S},
             {"GTAS", "gtas", S},
             {"NOME_PRODUTOR", "prod_nome_razaosocial", S},
             {"CNPJ_PROPRIEDADE", "prod_cpf_cnpj", S},
             {"INSCRICAO_PRODUTOR", "prod_num_ie", S},
             {"NUMERO_RG", "prod_rg", S},
             {"RG_ORGAO_EMISSOR", "prod_rg_orgaoemissor", S},
             {"DATA_NASCIMENTO_FORNECEDOR", "prod_dt_nascimento", D},
             {"ENDERECO", "prod_endereco", S},
             {"CIDADE", "prod_cidade", S},
             {"UF", "prod_estado", S},
             {"CEP", "prod_cep", S},
             {"E_MAIL", "prod_email", S},
             {" ", "dt_alteracao_escala", D},
             {"NUMERO_MONITORAMENTO_TAC", "id_monitoramento", S},
         }},
        {"MapeamentoNotaProdutor",
         MapeamentoNotaProdutor,
         {
             {"CHAVE_ACESSO", "chave", S},
             {"NUMERO_NOTA_FISCAL_PRODUTOR", "numero", S},
             {"SERIE", "serie", S},
         }},
        {"MapeamentoCarcaca",
         MapeamentoCarcaca,
         {
             {"id_acabamento", "in_id_acabamento", I},
             {"id_conformacao", "in_id_conformacao", I},
             {"id_contusao", "in_flag_contusao", I},
             {"data_abate", "in_dt_abate", D},
             {"id_destino_abate", "in_id_destino_abate", I},
             {"id_destino_mercado", "in_id_destino_mercado", N},
             {"st_genero_animal", "in_st_genero_animal", S},
             {"st_forn_cpf_cnpj", "in_st_forn_cpf_cnpj", S},
             {"id_escala_abate", "in_nr_escala_abate", I},
             {"id_empresa_abate", "in_id_empresa_abate", S},
             {"st_forn_ie", "in_st_forn_ie", S},
             {"id_status_integracao", "in_id_status_integracao", I},
             {"nr_banda", "in_nr_banda", I},
             {"id_maturidade", "in_id_maturidade", I},
             {"nr_lote_abate", "in_nr_lote_abate", S},
             {"id_raca", "in_id_raca", I},
             {"nr_sequencial", "in_nr_sequencial", I},
             {"nr_sequencial_final", "in_nr_sequencial_final", I},
             {"st_sisbov", "in_st_sisbov", S},
             {"st_chip", "in_st_chip", S},
             {"peso", "in_peso", N},
             {"in_dif", "in_dif", S},
             {"cod_barra_ind", "in_cod_barra_ind", S},
         }},
        {"MapeamentoPesoCarcacaLote",
         MapeamentoPesoCarcacaLote,
         {
             {"DATA_ABATE", "in_dt_abate", D},
             {"SEQUENCIA", "in_nr_sequencial", I},
             {"CARCACA", "in_nr_banda", I},
             {"PESO", "in_peso", N},
             {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", S},
         }},
        {"MapeamentoPesoCarcaca",
         MapeamentoPesoCarcaca,
         {
             {"DATA_ABATE", "in_dt_abate", D},
             {"SEQUENCIA", "in_nr_sequencial", I},
             {"CARCACA", "in_nr_banda", I},
             {"PESO", "in_peso", N},
         }},
        {"MapeamentoCarcacaLote",
         MapeamentoCarcacaLote,
         {
             {"DATA_ABATE", "in_dt_abate", D},
             {"SEQUENCIA", "in_nr_sequencial", I},
             {"CARCACA", "in_nr_banda", I},
             {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", S},
         }},
        {"MapeamentoLoteFornecedor",
         MapeamentoLoteFornecedor,
         {
             {"data_abate", "v_dt_abate", D},
             {"st_forn_cpf_cnpj", "v_forn_cpf_cnpj", S},
             {"st_forn_ie", "v_forn_ie", S},
             {"forn_nfs", "v_forn_nfes", S},
             {"nr_lote_abate", "v_nr_lote_abate", S},
             {"nr_sequencial", "v_nr_sequencial", I},
             {"nr_sequencial_final", "v_nr_sequencial_final", I},
             {"id_escala_abate", "v_nr_escala_abate", I},
         }},
        {"MapeamentoLadoCarcaca",
         MapeamentoLadoCarcaca,
         {
             {"dt_abate", "in_dt_abate", D},
             {"nr_sequencial", "in_nr_sequencial", I},
             {"nr_lote_abate", "in_nr_lote_abate", S},
             {"nr_lado", "in_nr_lado", I},
         }},
    };
}

// Every test starts from freshly loaded lists and leaves them released.
class MappingListsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lists are globals and loading leaves existing ones as they are, so releasing first
        // is what guarantees a fresh load. Without it a list left by earlier code would be tested
        // instead.
        FinalizaMapeamento();
        InicializaMapeamento();
    }
    void TearDown() override { FinalizaMapeamento(); }

    // The entry that a lookup of `name` finds, or null.
    static const TDeDadosParaJSON* Find(const MappingList* list, const std::string& name) {
        // IndexOf reports a miss as -1, which must be caught before Objects is called because a
        // position outside the list makes it throw.
        const int index = list->IndexOf(name);
        return index < 0 ? nullptr : list->Objects(index);
    }
};

// A failed ASSERT here returns from this helper alone, and the calling test carries on. Callers
// that use the list afterwards therefore need their own null check.
void ExpectMatchesDesign(const ExpectedList& expected) {
    SCOPED_TRACE(expected.name);
    ASSERT_NE(expected.list, nullptr);
    // Equal sizes are required before the loop, as the list's count drives the index into rows. A
    // longer list would otherwise read past the end of the vector.
    ASSERT_EQ(expected.list->Count(), static_cast<int>(expected.rows.size()));
    for (int i = 0; i < expected.list->Count(); ++i) {
        // The trace counts rows from one, while the index in the loop counts from zero: a failure
        // at index 6 is shown as row 7.
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const Row& row = expected.rows[static_cast<std::size_t>(i)];
        const TDeDadosParaJSON* entry = expected.list->Objects(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(expected.list->Strings(i), row.column);
        EXPECT_EQ(entry->NomeColunaDataSet(), row.column);
        EXPECT_EQ(entry->NomeColunaAPI(), row.key);
        EXPECT_EQ(entry->TipoDoCampoJSON(), row.type);
    }
}

TEST_F(MappingListsTest, EachListHoldsItsDesignRowsInOrder) {
    int total = 0;
    for (const ExpectedList& expected : Expected()) {
        ExpectMatchesDesign(expected);
        // ExpectMatchesDesign may have returned early on a null list, so the pointer is tested
        // again before it is used.
        if (expected.list != nullptr) total += expected.list->Count();
    }
    // 36 + 3 + 23 + 5 + 4 + 4 + 8 + 4 = 87. The sum is written out as a number so that a row
    // dropped from both the design table above and the loaded list still fails.
    EXPECT_EQ(total, 87);
}

TEST_F(MappingListsTest, EntryCountsPerList) {
    // These counts are stated independently of Expected(), which makes them a second check on the
    // table itself. A new mapping row means changing the table, the count here and the total of
    // 87.
    const struct {
        MappingList*& list;
        int count;
    } cases[] = {
        {MapeamentoLoteAbate, 36},      {MapeamentoNotaProdutor, 3}, {MapeamentoCarcaca, 23},
        {MapeamentoPesoCarcacaLote, 5}, {MapeamentoPesoCarcaca, 4},  {MapeamentoCarcacaLote, 4},
        {MapeamentoLoteFornecedor, 8},  {MapeamentoLadoCarcaca, 4},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.list, nullptr);
        EXPECT_EQ(c.list->Count(), c.count);
    }
}

TEST_F(MappingListsTest, LookupIgnoresCaseAndFindsTheFirstMatch) {
    // The same name can give different keys in different lists: DATA_ABATE is in_dt_abate in one
    // and dt_abate in another. The misses show that the whole name must match, since neither the
    // prefix "DATA" nor "DATA_ABATE " with a trailing blank finds the entry.
    const struct {
        const MappingList* list;
        std::string name;
        std::string key;  // empty: not found
        // Not looked at when key is empty; the rows for misses carry S just to fill the slot.
        TJSONTipoCampo type;
    } cases[] = {
        {MapeamentoPesoCarcaca, "DATA_ABATE", "in_dt_abate", D},
        {MapeamentoLoteAbate, "DATA_ABATE", "dt_abate", D},
        {MapeamentoPesoCarcaca, "data_abate", "in_dt_abate", D},
        {MapeamentoLoteAbate, "Data_Abate", "dt_abate", D},
        {MapeamentoCarcaca, "ID_DESTINO_MERCADO", "in_id_destino_mercado", N},
        {MapeamentoLadoCarcaca, "Nr_Lado", "in_nr_lado", I},
        {MapeamentoLoteAbate, " ", "faz_num_lar_lau", S},
        {MapeamentoLoteAbate, "DATA", "", S},
        {MapeamentoLoteAbate, "DATA_ABATE ", "", S},
        {MapeamentoLoteAbate, "", "", S},
        {MapeamentoNotaProdutor, "DATA_ABATE", "", S},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.name + "'");
        const TDeDadosParaJSON* entry = Find(c.list, c.name);
        if (c.key.empty()) {
            EXPECT_EQ(entry, nullptr);
            EXPECT_EQ(c.list->IndexOf(c.name), -1);
            // A miss ends here, because the ASSERT below would take the expected null for a
            // failure and stop the test.
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->NomeColunaAPI(), c.key);
        EXPECT_EQ(entry->TipoDoCampoJSON(), c.type);
    }
}

TEST_F(MappingListsTest, BlankColumnKeepsEveryEntryInOrder) {
    // Collects the entries whose column is one space by walking the list, since IndexOf can reach
    // just the first of them.
    std::vector<int> indexes;
    std::vector<std::string> keys;
    std::vector<const TDeDadosParaJSON*> entries;
    for (int i = 0; i < MapeamentoLoteAbate->Count(); ++i) {
        if (MapeamentoLoteAbate->Strings(i) != " ") continue;
        indexes.push_back(i);
        keys.push_back(MapeamentoLoteAbate->Objects(i)->NomeColunaAPI());
        entries.push_back(MapeamentoLoteAbate->Objects(i));
    }
    // Zero-based positions. The gap at 9 is NIRF, which has a column of its own, so the blank
    // entries are not one solid block.
    EXPECT_EQ(indexes, (std::vector<int>{6, 7, 8, 10, 34}));
    EXPECT_EQ(keys, (std::vector<std::string>{"faz_num_lar_lau", "faz_num_licenca_ambiental",
                                              "faz_num_licenca_operacao", "faz_num_sisbov",
                                              "dt_alteracao_escala"}));
    // Compares the addresses of neighbours: rows sharing a column name must still be separate
    // entries, not one object that was added again.
    for (std::size_t i = 1; i < entries.size(); ++i) EXPECT_NE(entries[i], entries[i - 1]);
    EXPECT_EQ(MapeamentoLoteAbate->IndexOf(" "), 6);
}

TEST(MappingListTest, AddKeepsDuplicatesInOrderAndLooksUpTheFirst) {
    // The entries live on the stack and are declared before the list, so they are destroyed after
    // it. The list holds bare pointers to them and must not delete them.
    TDeDadosParaJSON a("Col", "a", TJSONTipoCampo::tpString);
    TDeDadosParaJSON b("COL", "b", TJSONTipoCampo::tpMoney);
    MappingList list;
    EXPECT_EQ(list.IndexOf("col"), -1);
    // Add returns the position of the new item, so the first is 0 and the second 1, even though
    // the two names differ in case alone.
    EXPECT_EQ(list.Add("Col", &a), 0);
    EXPECT_EQ(list.Add("COL", &b), 1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf("col"), 0);
    EXPECT_EQ(list.Objects(1), &b);
    // The stored name keeps its own spelling; case is ignored while searching, not folded when
    // adding.
    EXPECT_EQ(list.Strings(1), "COL");
    // With two items the valid positions are 0 and 1. Both accessors throw outside that range,
    // above it as well as below zero.
    EXPECT_THROW(list.Objects(2), std::out_of_range);
    EXPECT_THROW(list.Strings(-1), std::out_of_range);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(b.NomeColunaAPI(), "b");  // entries outlive the list's items
}

TEST_F(MappingListsTest, SecondInitialisationAddsNothing) {
    // The addresses of the list and its first entry are kept so that the test can tell an
    // untouched list from one rebuilt with equal contents.
    const MappingList* before = MapeamentoCarcaca;
    const TDeDadosParaJSON* first = MapeamentoCarcaca->Objects(0);
    InicializaMapeamento();
    EXPECT_EQ(MapeamentoCarcaca, before);
    EXPECT_EQ(MapeamentoCarcaca->Objects(0), first);
    // The count check inside also catches a second load that appended its rows, which the
    // unchanged addresses would not reveal.
    for (const ExpectedList& expected : Expected()) ExpectMatchesDesign(expected);
}

TEST_F(MappingListsTest, ReleaseClearsOnlyThatReferenceAndRebuildRestoresIt) {
    // The global itself is passed by reference, which lets the call set it to null. The similar
    // MapeamentoPesoCarcacaLote is checked below because a release must not reach other lists.
    LiberaMapeamento(MapeamentoPesoCarcaca);
    EXPECT_EQ(MapeamentoPesoCarcaca, nullptr);
    LiberaMapeamento(MapeamentoPesoCarcaca);  // empty reference: nothing to do
    EXPECT_EQ(MapeamentoPesoCarcaca, nullptr);
    ASSERT_NE(MapeamentoPesoCarcacaLote, nullptr);
    EXPECT_EQ(MapeamentoPesoCarcacaLote->Count(), 5);

    // Seven lists still exist at this point and one is null. Loading has to fill the missing one
    // without adding rows to the others, so all eight are compared again.
    InicializaMapeamento();
    for (const ExpectedList& expected : Expected()) ExpectMatchesDesign(expected);

    FinalizaMapeamento();
    for (const ExpectedList& expected : Expected()) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(expected.list, nullptr);
    }
    // A full release must leave the globals ready for another load, not merely for the end of the
    // program.
    InicializaMapeamento();
    for (const ExpectedList& expected : Expected()) ExpectMatchesDesign(expected);
}

}  // namespace
}  // namespace shipmap::json_mapping
