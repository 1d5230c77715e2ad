#pragma once
// The eight fixed column-to-JSON mapping lists: records of slaughter lots with their farm and
// producer, of producer invoices and of carcasses. Each list pairs a dataset column name of the
// ERP with a TDeDadosParaJSON entry (JSON key and value type). Nothing in this library reads them;
// they are offered as fixed data.
//
// Lifecycle: the library calls InicializaMapeamento() when it is loaded, before anything else
// runs, and FinalizaMapeamento() when it is unloaded. In between the lists are read-only.
// Everything here runs on the thread that loads and unloads the library; nothing is locked.

#include <string>
#include <string_view>
#include <vector>

#include "json_mapping/UDeDadosParaJSON.h"

namespace shipmap::json_mapping {

// An ordered list of (text, entry) items: unsorted, duplicates allowed, items kept in the order
// they were added. Texts are compared without regard to ASCII case.
//
// The list does not own its entries: destroying or clearing it releases none of them. Whoever
// adds an entry releases it (for the global lists below, LiberaMapeamento does). Copying is
// disabled so that no two lists ever hold the same entries by accident.
class MappingList {
  public:
    struct Item {
        std::string Text;
        TDeDadosParaJSON* Entry;
    };

    MappingList() = default;
    MappingList(const MappingList&) = delete;
    MappingList& operator=(const MappingList&) = delete;

    // Appends an item and returns its index (0-based). `entry` may be null; it is not taken over.
    int Add(std::string text, TDeDadosParaJSON* entry);

    int Count() const { return static_cast<int>(FItems.size()); }

    // Index (0-based) of the first item whose text equals `name` without regard to ASCII case;
    // -1 when there is none.
    int IndexOf(std::string_view name) const;

    // The text and the entry of item `index` (0-based); std::out_of_range outside [0, Count()).
    const std::string& Strings(int index) const;
    TDeDadosParaJSON* Objects(int index) const;

    // Removes every item; releases none of the entries.
    void Clear() { FItems.clear(); }

    std::vector<Item>::const_iterator begin() const { return FItems.begin(); }
    std::vector<Item>::const_iterator end() const { return FItems.end(); }

  private:
    std::vector<Item> FItems;
};

// The eight global list references. Each is null before InicializaMapeamento() and after
// LiberaMapeamento() ran on it; while set, it owns its entries as LiberaMapeamento describes.
extern MappingList* MapeamentoLoteAbate;        // 36 entries
extern MappingList* MapeamentoNotaProdutor;     // 3 entries
extern MappingList* MapeamentoCarcaca;          // 23 entries
extern MappingList* MapeamentoPesoCarcacaLote;  // 5 entries
extern MappingList* MapeamentoPesoCarcaca;      // 4 entries
extern MappingList* MapeamentoCarcacaLote;      // 4 entries
extern MappingList* MapeamentoLoteFornecedor;   // 8 entries
extern MappingList* MapeamentoLadoCarcaca;      // 4 entries

// Module initialisation, called by the library at load before anything else: creates the eight
// lists in the order above, each filled with its entries in their fixed order, the item text
// being the entry's dataset column name. A list whose reference is already set is left as it is,
// so a second call adds nothing. On failure (std::bad_alloc) the list being built is released
// and its reference stays null; lists built before it stay set.
void InicializaMapeamento();

// Releases `lista` with its entries and sets the reference to null; does nothing when it is
// already null. The list must have been created with new and its entries too (as the global
// lists are). Releasing an entry cannot fail, so every entry is released.
void LiberaMapeamento(MappingList*& lista) noexcept;

// Module finalisation, called by the library at unload: LiberaMapeamento on each of the eight
// lists. Afterwards every reference is null and InicializaMapeamento() may build them again.
void FinalizaMapeamento() noexcept;

}  // namespace shipmap::json_mapping
