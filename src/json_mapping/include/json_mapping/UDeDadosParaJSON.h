#pragma once
// One entry of a column-to-JSON mapping: which dataset column feeds which JSON key, and the JSON
// value type the key carries.

#include <string>

namespace shipmap::json_mapping {

// JSON value types, in this order (the ordinal values are part of the contract).
enum class TJSONTipoCampo {
    tpString,
    tpNumeric,
    tpInteger,
    tpBoolean,
    tpDate,
    tpDateTime,
    tpMoney,
};

// A plain value: each property is read from its field and written through a setter that only
// stores the value. Not thread-safe; built and read on the thread that loads the library.
class TDeDadosParaJSON {
  public:
    // Stores the three values as given; no validation.
    TDeDadosParaJSON(std::string ANomeColunaDataSet, std::string ANomeColunaAPI,
                     TJSONTipoCampo ATipoDoCampoJSon);

    // The dataset column name; a single blank (" ") where the JSON field has no source column.
    const std::string& NomeColunaDataSet() const { return FNomeColunaDataSet; }
    void SetNomeColunaDataSet(std::string Value);

    // The JSON key.
    const std::string& NomeColunaAPI() const { return FNomeColunaAPI; }
    void SetNomeColunaAPI(std::string Value);

    TJSONTipoCampo TipoDoCampoJSON() const { return FTipoDoCampoJSON; }
    void SetTipoDoCampoJSON(TJSONTipoCampo Value);

  private:
    std::string FNomeColunaDataSet;
    std::string FNomeColunaAPI;
    TJSONTipoCampo FTipoDoCampoJSON;
};

}  // namespace shipmap::json_mapping
