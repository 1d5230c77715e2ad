/*
 * Builds the global mapping lists from constant row tables and releases them again.
 * InicializaMapeamento passes each table to Constroi, which allocates one entry per row, adds it
 * to a new list and sets the global pointer only once the list is complete. LiberaMapeamento
 * undoes this for one list and nulls its pointer, so building and releasing can alternate. The
 * null pointer is the only record that a list is not built, and both directions test it.
 */
#include "json_mapping/UMapeamentoDadosParaJSON.h"

#include <memory>
#include <span>
#include <utility>

#include "core/text.h"

namespace shipmap::json_mapping {

// If growing the vector throws, the list is unchanged and the caller still holds the entry;
// Constroi relies on this.
int MappingList::Add(std::string text, TDeDadosParaJSON* entry) {
    FItems.push_back(Item{std::move(text), entry});
    return Count() - 1;
}

// A linear scan, so the earliest duplicate wins: in MapeamentoLoteAbate, " " gives 6
// (faz_num_lar_lau), and the later blank rows can be reached only by index.
int MappingList::IndexOf(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        if (core::iequals(FItems[static_cast<std::size_t>(i)].Text, name)) return i;
    }
    return -1;
}

const std::string& MappingList::Strings(int index) const {
    // A negative index becomes a huge unsigned value, so passing on a -1 from IndexOf throws
    // instead of reading before the first item.
    return FItems.at(static_cast<std::size_t>(index)).Text;
}

TDeDadosParaJSON* MappingList::Objects(int index) const {
    return FItems.at(static_cast<std::size_t>(index)).Entry;
}

// These pointers are null by constant initialisation, so the test in Constroi already works when
// the library's load runs ahead of ordinary global constructors.
MappingList* MapeamentoLoteAbate = nullptr;
MappingList* MapeamentoNotaProdutor = nullptr;
MappingList* MapeamentoCarcaca = nullptr;
MappingList* MapeamentoPesoCarcacaLote = nullptr;
MappingList* MapeamentoPesoCarcaca = nullptr;
MappingList* MapeamentoCarcacaLote = nullptr;
MappingList* MapeamentoLoteFornecedor = nullptr;
MappingList* MapeamentoLadoCarcaca = nullptr;

namespace {

using enum TJSONTipoCampo;

// One table row. It holds only literals and an enum value, so the tables are constants that need
// no construction before the load; Constroi copies the texts into each entry.
struct Linha {
    const char* ColunaDataSet;  // " " where the JSON field has no source column
    const char* ChaveJSON;
    TJSONTipoCampo Tipo;
};

// Row order becomes item order, so inserting a row shifts the index of every later one. Blank
// columns keep their place and still get a full entry with key and type.
constexpr Linha kMapeamentoLoteAbate[] = {
    {"NUMERO_ORDEM_PRODUCAO", "nr_op", tpString},
    {"DATA_ABATE", "dt_abate", tpDate},
    {"CNPJ_FRIGORIFICO", "cnpj_emp_destino", tpString},
    {"PROPRIEDADE_RURAL", "faz_nome", tpString},
    {"NUMERO_CAR", "faz_num_car", tpString},
    {"INCRA", "faz_num_incra", tpString},
    {" ", "faz_num_lar_lau", tpString},
    {" ", "faz_num_licenca_ambiental", tpString},
    {" ", "faz_num_licenca_operacao", tpString},
    {"NIRF", "faz_num_nirf", tpString},
    {" ", "faz_num_sisbov", tpString},
    {"PROPRIEDADE_ENDERECO", "faz_endereco", tpString},
    {"PROPRIEDADE_CIDADE", "faz_cidade", tpString},
    {"PROPRIEDADE_ESTADO", "faz_estado", tpString},
    {"PROPRIEDADE_CEP", "faz_cep", tpString},
    {"ID_LOTE_ECOTRACE", "nr_lote_abate", tpString},
    {"SEQUENCIA", "nr_escala_abate", tpString},
    {"SEQUENCIA_INICIAL_LOTE", "nr_seq_abate", tpString},
    {"CURRAIS", "nr_currais", tpString},
    {"SIGLA", "mercado", tpString},
    {"QUANTIDADE", "qtde", tpInteger},
    {"ESPECIE", "tipo_animal", tpString},
    {"GTAS", "gtas", tpString},
    {"NOME_PRODUTOR", "prod_nome_razaosocial", tpString},
    {"CNPJ_PROPRIEDADE", "prod_cpf_cnpj", tpString},
    {"INSCRICAO_PRODUTOR", "prod_num_ie", tpString},
    {"NUMERO_RG", "prod_rg", tpString},
    {"RG_ORGAO_EMISSOR", "prod_rg_orgaoemissor", tpString},
    {"DATA_NASCIMENTO_FORNECEDOR", "prod_dt_nascimento", tpDate},
    {"ENDERECO", "prod_endereco", tpString},
    {"CIDADE", "prod_cidade", tpString},
    {"UF", "prod_estado", tpString},
    {"CEP", "prod_cep", tpString},
    {"E_MAIL", "prod_email", tpString},
    {" ", "dt_alteracao_escala", tpDate},
    {"NUMERO_MONITORAMENTO_TAC", "id_monitoramento", tpString},
};

constexpr Linha kMapeamentoNotaProdutor[] = {
    {"CHAVE_ACESSO", "chave", tpString},
    {"NUMERO_NOTA_FISCAL_PRODUTOR", "numero", tpString},
    {"SERIE", "serie", tpString},
};

// Types are set per row and do not follow from the column's prefix: id_raca is tpInteger,
// id_destino_mercado is tpNumeric and id_empresa_abate is tpString.
constexpr Linha kMapeamentoCarcaca[] = {
    {"id_acabamento", "in_id_acabamento", tpInteger},
    {"id_conformacao", "in_id_conformacao", tpInteger},
    {"id_contusao", "in_flag_contusao", tpInteger},
    {"data_abate", "in_dt_abate", tpDate},
    {"id_destino_abate", "in_id_destino_abate", tpInteger},
    {"id_destino_mercado", "in_id_destino_mercado", tpNumeric},
    {"st_genero_animal", "in_st_genero_animal", tpString},
    {"st_forn_cpf_cnpj", "in_st_forn_cpf_cnpj", tpString},
    {"id_escala_abate", "in_nr_escala_abate", tpInteger},
    {"id_empresa_abate", "in_id_empresa_abate", tpString},
    {"st_forn_ie", "in_st_forn_ie", tpString},
    {"id_status_integracao", "in_id_status_integracao", tpInteger},
    {"nr_banda", "in_nr_banda", tpInteger},
    {"id_maturidade", "in_id_maturidade", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"id_raca", "in_id_raca", tpInteger},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "in_nr_sequencial_final", tpInteger},
    {"st_sisbov", "in_st_sisbov", tpString},
    {"st_chip", "in_st_chip", tpString},
    {"peso", "in_peso", tpNumeric},
    {"in_dif", "in_dif", tpString},
    {"cod_barra_ind", "in_cod_barra_ind", tpString},
};

// The same rows as kMapeamentoPesoCarcaca plus the lot number; kMapeamentoCarcacaLote has the lot
// number but no weight.
constexpr Linha kMapeamentoPesoCarcacaLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

constexpr Linha kMapeamentoPesoCarcaca[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"PESO", "in_peso", tpNumeric},
};

constexpr Linha kMapeamentoCarcacaLote[] = {
    {"DATA_ABATE", "in_dt_abate", tpDate},
    {"SEQUENCIA", "in_nr_sequencial", tpInteger},
    {"CARCACA", "in_nr_banda", tpInteger},
    {"ID_LOTE_ECOTRACE", "in_nr_lote_abate", tpString},
};

// The keys here start with "v_" where the carcass tables use "in_", so the same column, such as
// nr_sequencial, has a different key in each list.
constexpr Linha kMapeamentoLoteFornecedor[] = {
    {"data_abate", "v_dt_abate", tpDate},
    {"st_forn_cpf_cnpj", "v_forn_cpf_cnpj", tpString},
    {"st_forn_ie", "v_forn_ie", tpString},
    {"forn_nfs", "v_forn_nfes", tpString},
    {"nr_lote_abate", "v_nr_lote_abate", tpString},
    {"nr_sequencial", "v_nr_sequencial", tpInteger},
    {"nr_sequencial_final", "v_nr_sequencial_final", tpInteger},
    {"id_escala_abate", "v_nr_escala_abate", tpInteger},
};

// The date column is dt_abate here, not data_abate as in kMapeamentoCarcaca, so looking up
// "DATA_ABATE" in this list gives -1.
constexpr Linha kMapeamentoLadoCarcaca[] = {
    {"dt_abate", "in_dt_abate", tpDate},
    {"nr_sequencial", "in_nr_sequencial", tpInteger},
    {"nr_lote_abate", "in_nr_lote_abate", tpString},
    {"nr_lado", "in_nr_lado", tpInteger},
};

// Builds one list completely or not at all: `lista` is assigned only after the last row, so a
// failure part way never leaves it pointing at a partly filled list.
void Constroi(MappingList*& lista, std::span<const Linha> linhas) {
    // Replacing a list that is already set would leak it together with its entries.
    if (lista != nullptr) return;
    auto* nova = new MappingList;
    try {
        for (const Linha& linha : linhas) {
            // The unique_ptr owns the entry until the list has it, so an exception from Add still
            // frees it.
            auto entrada = std::make_unique<TDeDadosParaJSON>(linha.ColunaDataSet, linha.ChaveJSON,
                                                              linha.Tipo);
            // The item text is a copy of the column name, while the entry itself is held by
            // pointer.
            nova->Add(entrada->NomeColunaDataSet(), entrada.get());
            // Must follow Add: released earlier, the entry would leak if Add threw; never
            // released, it would be deleted at the end of this pass and leave a dangling pointer
            // in the list.
            entrada.release();  // now released by LiberaMapeamento
        }
    } catch (...) {
        // Frees the rows added so far along with the list; the entry in progress has already been
        // freed by its unique_ptr.
        LiberaMapeamento(nova);
        throw;
    }
    lista = nova;
}

}  // namespace

// Each list is built independently. If the fourth fails, the first three stay set, and a later
// call skips them and resumes at the fourth.
void InicializaMapeamento() {
    Constroi(MapeamentoLoteAbate, kMapeamentoLoteAbate);
    Constroi(MapeamentoNotaProdutor, kMapeamentoNotaProdutor);
    Constroi(MapeamentoCarcaca, kMapeamentoCarcaca);
    Constroi(MapeamentoPesoCarcacaLote, kMapeamentoPesoCarcacaLote);
    Constroi(MapeamentoPesoCarcaca, kMapeamentoPesoCarcaca);
    Constroi(MapeamentoCarcacaLote, kMapeamentoCarcacaLote);
    Constroi(MapeamentoLoteFornecedor, kMapeamentoLoteFornecedor);
    Constroi(MapeamentoLadoCarcaca, kMapeamentoLadoCarcaca);
}

void LiberaMapeamento(MappingList*& lista) noexcept {
    if (lista == nullptr) return;
    // Entries go before the list, since the list holds the pointers needed to reach them and its
    // destructor does not delete them.
    for (const MappingList::Item& item : *lista) delete item.Entry;
    delete lista;
    // Resetting the caller's pointer makes a second release do nothing and lets Constroi build the
    // list again.
    lista = nullptr;
}

// Also works after a load that failed part way, because lists never built are null and are
// skipped. The order is free: no two lists share an entry.
void FinalizaMapeamento() noexcept {
    LiberaMapeamento(MapeamentoLoteAbate);
    LiberaMapeamento(MapeamentoNotaProdutor);
    LiberaMapeamento(MapeamentoCarcaca);
    LiberaMapeamento(MapeamentoPesoCarcacaLote);
    LiberaMapeamento(MapeamentoPesoCarcaca);
    LiberaMapeamento(MapeamentoCarcacaLote);
    LiberaMapeamento(MapeamentoLoteFornecedor);
    LiberaMapeamento(MapeamentoLadoCarcaca);
}

}  // namespace shipmap::json_mapping
