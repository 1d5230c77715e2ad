#pragma once
// The statement texts the report module issues: the report's own, built from its sql/ files, and
// those of the session and the helper routines. Shared by the tests that translate and run them.

#include "reports/shipping_quarters/statements.h"

namespace shipmap::db::oracle::testing {

namespace sq = shipmap::reports::shipping_quarters;

// Report statements and lists.
inline const char* const kQualificationSearch = sq::kSqlQualificationSearch;

inline const char* const kPackingListSearch = sq::kSqlPackingListSearch;

inline const char* const kProductionLines = sq::kSqlLinhaProducao;

inline const char* const kFamilies = sq::kSqlFamilia;

inline const char* const kMainProduct = sq::kSqlRelatorio;

inline const char* const kLegendProduct = sq::kSqlLegenda;

inline const char* const kMainInvoice = sq::kSqlRelatorioNF;

inline const char* const kLegendInvoice = sq::kSqlLegendaNF;

inline const char* const kEmissionDate = sq::kSqlEmissionDate;

// Session statements, run after every connect.
constexpr const char* kSetRole = "SET ROLE TELVA_USER IDENTIFIED BY S3CR3TPASSW0RDX";
constexpr const char* kSetNls = "BEGIN TELVA.SET_NLS_PARAMETERS; END;";
constexpr const char* kSetCompany = "BEGIN TELVA.PKG_TELVA.SET_EMPRESA(:empresa); END;";

// Helper routines: company logo (two lines), single-value lookups, server clock.
constexpr const char* kCompanyLogo =
    "SELECT LOGOTIPO FROM TELVA_FIS.EMPRESA\n WHERE CODIGO_EMPRESA = TELVA.PKG_TELVA.GET_EMPRESA";
constexpr const char* kLookupPackingListDate =
    "SELECT Data FROM TELVA_VEN.Romaneio WHERE Sequencial_romaneio = :1";
constexpr const char* kLookupFamily =
    "SELECT DESCRICAO FROM TELVA_PCP.FAMILIA WHERE CODIGO_FAMILIA = :1";
constexpr const char* kLookupQualification =
    "SELECT DESCRICAO FROM TELVA_PEC.DESTINO_ABATE WHERE ID_DESTINO_ABATE = :1";
constexpr const char* kLookupFamilyGroup =
    "SELECT referencia_rastreabilidade FROM telva_pcp.familia WHERE codigo_familia = :1";
constexpr const char* kServerClock = "SELECT SYSDATE \"Data\" FROM DUAL";

// Filter clauses put in place of the markers.
inline const char* const kDateMarker = sq::kMarkerDate;
inline const char* const kDateClauseMain = sq::kClauseDateMain;
inline const char* const kDateClauseLegend = sq::kClauseDateLegend;
inline const char* const kPackingListMarker = sq::kMarkerPackingList;
inline const char* const kPackingListClause = sq::kClausePackingList;
inline const char* const kFamilyMarker = sq::kMarkerFamily;
inline const char* const kFamilyClause = sq::kClauseFamily;

}  // namespace shipmap::db::oracle::testing
