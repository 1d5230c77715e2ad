/*
 * Holds one column-to-key pairing with its JSON type, taking texts by value and moving them into
 * the fields.
 */
#include "json_mapping/UDeDadosParaJSON.h"

#include <utility>

namespace shipmap::json_mapping {

TDeDadosParaJSON::TDeDadosParaJSON(std::string ANomeColunaDataSet, std::string ANomeColunaAPI,
                                   TJSONTipoCampo ATipoDoCampoJSon)
    : FNomeColunaDataSet(std::move(ANomeColunaDataSet)),
      FNomeColunaAPI(std::move(ANomeColunaAPI)),
      FTipoDoCampoJSON(ATipoDoCampoJSon) {}

// An entry already in a MappingList keeps its old item text there, because the list stores its own
// copy.
void TDeDadosParaJSON::SetNomeColunaDataSet(std::string Value) {
    FNomeColunaDataSet = std::move(Value);
}

void TDeDadosParaJSON::SetNomeColunaAPI(std::string Value) { FNomeColunaAPI = std::move(Value); }

void TDeDadosParaJSON::SetTipoDoCampoJSON(TJSONTipoCampo Value) { FTipoDoCampoJSON = Value; }

}  // namespace shipmap::json_mapping
