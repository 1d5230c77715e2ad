#pragma once
// Every statement text the library issues, by a name of its own: the report's four with each
// combination of their filter clauses, the lists, the lookups, the session's calls. The
// translation of each for every target is kept in golden/NAME.TARGET.

#include <string>
#include <utility>
#include <vector>

#include "library_statements.h"

namespace shipmap::db::oracle::testing {

inline std::string with_clause(std::string text, const std::string& marker,
                               const std::string& clause) {
    if (const auto at = text.find(marker); at != std::string::npos)
        text.replace(at, marker.size(), clause);
    return text;
}

inline std::vector<std::pair<std::string, std::string>> golden_statements() {
    std::vector<std::pair<std::string, std::string>> out = {
        {"qualification_search", kQualificationSearch},
        {"packing_list_search", kPackingListSearch},
        {"production_lines", kProductionLines},
        {"families", kFamilies},
        {"emission_date", kEmissionDate},
        {"set_nls", kSetNls},
        {"set_company", kSetCompany},
        {"company_logo", kCompanyLogo},
        {"lookup_packing_list_date", kLookupPackingListDate},
        {"lookup_family", kLookupFamily},
        {"lookup_qualification", kLookupQualification},
        {"lookup_family_group", kLookupFamilyGroup},
        {"server_clock", kServerClock},
    };
    const std::pair<const char*, const char*> reports[] = {
        {"main_product", kMainProduct},
        {"legend_product", kLegendProduct},
        {"main_invoice", kMainInvoice},
        {"legend_invoice", kLegendInvoice},
    };
    for (const auto& [name, text] : reports) {
        const bool legend = std::string(name).starts_with("legend");
        // Each of the three clauses in or out: eight texts per statement.
        for (int mask = 0; mask < 8; ++mask) {
            std::string t = text, suffix;
            if (mask & 1) {
                t = with_clause(t, kDateMarker, legend ? kDateClauseLegend : kDateClauseMain);
                suffix += "_dates";
            }
            if (mask & 2) {
                t = with_clause(t, kPackingListMarker, kPackingListClause);
                suffix += "_packing_list";
            }
            if (mask & 4) {
                t = with_clause(t, kFamilyMarker, kFamilyClause);
                suffix += "_family";
            }
            out.emplace_back(std::string(name) + suffix, t);
        }
    }
    return out;
}

}  // namespace shipmap::db::oracle::testing
