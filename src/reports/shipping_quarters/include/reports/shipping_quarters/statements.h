#pragma once
// The shipping map's statements, exactly as the report stores them (sql/*.sql, built in), and
// the texts the screen hands to the search dialogs and inserts at the filter markers.

namespace shipmap::reports::shipping_quarters {

extern const char* const kSqlLinhaProducao;  // Q_LinhaProducao
extern const char* const kSqlFamilia;        // Q_Familia
extern const char* const kSqlRelatorio;      // Q_Relatorio
extern const char* const kSqlLegenda;        // Q_Legenda
extern const char* const kSqlRelatorioNF;    // Q_RelatorioNF
extern const char* const kSqlLegendaNF;      // Q_LegendaNF
extern const char* const kSqlEmissionDate;   // the plant's emission-date setting

inline constexpr const char* kSqlQualificationSearch =
    " SELECT  ID_DESTINO_ABATE  \"Código\"      ,SIGLA||' - '||DESCRICAO \"Descrição\"    ,ATIVO   "
    "       "
    "                          FROM TELVA_PEC.DESTINO_ABATE            UNION ALL                   "
    "   "
    "        SELECT  0 \"Código\"                             ,'< Todos >' \"Descrição\"           "
    "    ,0 "
    "ATIVO                             FROM DUAL                              ";
inline constexpr const char* kSqlPackingListSearch =
    " select /*PRG #6179*/ sequencial_romaneio \"Nro. Romaneio\",data \"Data Faturamento\", "
    "data_saida "
    "\"Data Saída\"  FROM telva_ven.romaneio  ORDER BY trunc(data) DESC, sequencial_romaneio DESC";

inline constexpr const char* kMarkerDate = "/*FILTRODATAABATE*/";
inline constexpr const char* kMarkerPackingList = "/*FILTRARROMANEIO*/";
inline constexpr const char* kMarkerFamily = "/*FILTRARFAMILIA*/";
inline constexpr const char* kClauseDateMain =
    "AND R.DATA_ABATE BETWEEN :DATA_ABATE_INICIAL AND :DATA_ABATE_FINAL";
inline constexpr const char* kClauseDateLegend =
    "AND R.DATA_ABATE BETWEEN :DATA_ABATE_INICIAL AND :DATA_ABATE_FINAL ";
inline constexpr const char* kClausePackingList =
    "AND  P.SEQUENCIAL_ROMANEIO   = :SEQUENCIAL_ROMANEIO";
inline constexpr const char* kClauseFamily = " AND F.CODIGO_FAMILIA = :CODIGO_FAMILIA ";

}  // namespace shipmap::reports::shipping_quarters
