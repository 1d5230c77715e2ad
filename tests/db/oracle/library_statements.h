#pragma once
// The statement texts the report module issues, character for character as it stores them
// (filter markers included). Shared by the tests that translate and run them.

namespace shipmap::db::oracle::testing {

// Report statements and lists.
constexpr const char* kQualificationSearch =
    R"sql( SELECT  ID_DESTINO_ABATE  "Código"      ,SIGLA||' - '||DESCRICAO "Descrição"    ,ATIVO                                    FROM TELVA_PEC.DESTINO_ABATE            UNION ALL                              SELECT  0 "Código"                             ,'< Todos >' "Descrição"               ,0 ATIVO                             FROM DUAL                              )sql";

constexpr const char* kPackingListSearch =
    R"sql( select /*PRG #6179*/ sequencial_romaneio "Nro. Romaneio",data "Data Faturamento", data_saida "Data Saída"  FROM telva_ven.romaneio  ORDER BY trunc(data) DESC, sequencial_romaneio DESC)sql";

constexpr const char* kProductionLines = R"sql(select /*PRG#8434*/ *
 from(
select l.id_linha_producao,
       l.codigo_empresa,
       l.descricao descricao,
       decode(l.codigo_empresa, TELVA.PKG_TELVA.Get_Empresa, 1, 2) campo_ordem
from telva_pcp.linha_producao l,
     telva_fis.empresa e
where l.codigo_empresa = e.codigo_empresa
  AND l.Ativa=1
  AND TELVA.PERMISSAO_EMPRESA( e.codigo_empresa) = 1
  AND l.tipo_processo = 'M'
)order by campo_ordem, descricao)sql";

constexpr const char* kFamilies = R"sql(select *
  from(
      select codigo_familia  "Código" ,
             descricao "Descrição",
             ativo
        from telva_pcp.familia
        where referencia_rastreabilidade in (1,2,3)

      union all

      select 0 "Código"  ,
             '<Todas>' descricao,
             0 ativo
       from dual
      )
   order by 1)sql";

constexpr const char* kMainProduct = R"sql(SELECT *
FROM(
    SELECT  /*PRG#8434*/ P.NUMERO_PEDIDO
           ,P.SEQUENCIAL_PEDIDO
           ,TRIM(TELVA_VEN.NOTAS_PEDIDO(p.sequencial_pedido)) NOTA_SAIDA
           ,DECODE(NVL(F.REFERENCIA_RASTREABILIDADE,0),0, 'Sem Grupo de Família (Traseiro, Dianteiro e Ponta de Agulha)',decode(F.REFERENCIA_RASTREABILIDADE,1,'Traseiro',2,'Ponta de Agulha',3,'Dianteiro')) GRUPO
           ,P.DATA_FATURAMENTO DATA_SAIDA
           ,CL.CODIGO_CLIENTE
           ,CL.CODIGO_CLIENTE||' - '||CL.RAZAO_SOCIAL CLIENTE
           ,CA.NUMERO_CAMARA CAMARA
           ,CA.NUMERO_CAMARA||' - '||CA.DESCRICAO DESCRICAO_CAMARA
           ,CA.CODIGO_CAMARA
           ,PR.CODIGO_PRODUTO
           ,PR.DESCRICAO DESCRICAO_PRODUTO
           ,L.SEQUENCIA LOTE
           ,R.SEQUENCIA_ABATE
           ,DECODE(Q.BANDA,1,'A',2,'B') BANDA
           ,NVL(DIA.NUMERO_DIA, R.NUMERO_BRINCO) NUMERO_DIA
           ,DA.CLASSIFICACAO_RASTREABILIDADE CLASSE
           ,IPL.PESO
           ,NVL(DA.SIGLA,'MI') DESTINO
           ,LP.ID_LINHA_PRODUCAO
           ,TRIM(USER) USUARIO
           ,'Serviço de Inspeção Federal - '||CASE WHEN (NOT (LP.SIF IS NULL)) AND (NOT (LP.LOCAL_PRODUCAO IS NULL)) THEN
                                 LP.SIF||' - '||LP.LOCAL_PRODUCAO
                         ELSE (EMP.SIF||' - '|| NVL(LP.LOCAL_PRODUCAO,(EMP.CIDADE || '-' || EMP.UF))) END SIF
           ,'('||LP.ID_LINHA_PRODUCAO||') '||LP.DESCRICAO LINHA_PRODUCAO
           ,TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO(:ID_LINHA_PRODUCAO, :DATA_ABATE) TOTAL_ABATIDO
           ,:DATA_ABATE P_DATA_ABATE
           ,TRIM(to_char(
                       CASE
                           WHEN (NOT (LP.SIF IS NULL)) AND (NOT (LP.LOCAL_PRODUCAO IS NULL)) THEN
                                LP.SIF
                           ELSE (EMP.SIF)
                       END
                    ,'0000')||TO_CHAR(R.DATA_ABATE,'DDMMYYYY')||'ØØØØ') as rastreabilidade
      FROM  TELVA_FIN.CLIENTE CL
           ,TELVA_VEN.PEDIDO P
           ,TELVA_VEN.PRODUTO PR
           ,TELVA_PCP.FAMILIA_MATERIA_PRIMA FM
           ,TELVA_PCP.FAMILIA F
           ,TELVA_VEN.ITEM_PEDIDO IP
           ,TELVA_VEN.ITEM_PEDIDO_LOTE IPL
           ,TELVA_PCP.LOTE_ENTRADA LO
           ,TELVA_PCP.LOTE_ENTRADA LQ
           ,TELVA_MAT.CAMARA CA
           ,TELVA_MAT.ENDERECO_ALMOXARIFADO EA
           ,TELVA_PEC.DESTINO_ABATE DA
           ,TELVA_PEC.DIA
           ,TELVA_PCP.QUARTEIO Q
           ,TELVA_PEC.LOTE_ABATE L
           ,TELVA_FIS.EMPRESA EMP
           ,TELVA_PCP.LINHA_PRODUCAO LP
           ,TELVA_PEC.REGISTRO_ABATE R
           ,TELVA_VEN.ROMANEIO RO
    WHERE  CL.CODIGO_CLIENTE              = P.CODIGO_CLIENTE
      AND  P.SEQUENCIAL_PEDIDO            = IP.SEQUENCIAL_PEDIDO
      AND  PR.SEQUENCIAL_PRODUTO          = DECODE(:CONFORMENF,0,IPL.SEQUENCIAL_PRODUTO,IP.SEQUENCIAL_PRODUTO)
      AND  PR.CODIGO_MATERIAL             = FM.CODIGO_MATERIAL(+)
      AND  FM.ID_FAMILIA                  = F.ID_FAMILIA(+)
      AND  IP.SEQUENCIAL_ITEM_PEDIDO      = IPL.SEQUENCIAL_ITEM_PEDIDO
      AND  IPL.ID_ITEM_PEDIDO_LOTE        = LO.ID_ITEM_PEDIDO_LOTE
      AND  LQ.ID_LOTE_ENTRADA             = Q.ID_LOTE_ENTRADA
      and  lq.numero_caixa                = lo.numero_caixa
      AND  EA.ID_CAMARA                   = CA.ID_CAMARA(+)
      AND  EA.ID_ENDERECO_ALMOXARIFADO(+) = R.ID_ENDERECO_ALMOXARIFADO
      AND  DA.ID_DESTINO_ABATE            = R.PROCEDENCIA_FINAL
      AND  DIA.ID_DIA(+)                  = R.ID_DIA
      AND  Q.ID_REGISTRO_ABATE            = R.ID_REGISTRO_ABATE
      AND  L.ID_LOTE_ABATE                = R.ID_LOTE_ABATE
      AND  R.CODIGO_EMPRESA               = EMP.CODIGO_EMPRESA
      AND  EMP.CODIGO_EMPRESA             = LP.CODIGO_EMPRESA
      AND  P.SEQUENCIAL_ROMANEIO          = RO.SEQUENCIAL_ROMANEIO(+)
      AND  LP.ID_LINHA_PRODUCAO           = :ID_LINHA_PRODUCAO
      AND  Q.ORIGEM                       <> 'C'
      /*FILTRODATAABATE*/
      AND  DA.ID_DESTINO_ABATE            = DECODE(:ID_DESTINO_ABATE, 0, DA.ID_DESTINO_ABATE, :ID_DESTINO_ABATE)
      AND  (((:REFERENCIA_RASTREABILIDADE = 0) AND (NVL(F.REFERENCIA_RASTREABILIDADE,0) IN (1,2,3)))
       OR  ((:REFERENCIA_RASTREABILIDADE <> 0) AND (NVL(F.REFERENCIA_RASTREABILIDADE,0) = :REFERENCIA_RASTREABILIDADE))
            )
      /*FILTRARROMANEIO*/
      /*FILTRARFAMILIA*/

)
ORDER BY  GRUPO
         ,DATA_SAIDA
         ,NUMERO_PEDIDO
         ,NOTA_SAIDA
         ,CODIGO_CAMARA
         ,CODIGO_PRODUTO
         ,LOTE
         ,SEQUENCIA_ABATE
         ,BANDA)sql";

constexpr const char* kLegendProduct = R"sql(SELECT SUM(T.QUANTIDADE_TRASEIRO) QUANTIDADE_TRASEIRO ,
       SUM(T.QUANTIDADE_DIANTEIRO) QUANTIDADE_DIANTEIRO ,
       SUM(T.QUANTIDADE_PA) QUANTIDADE_PA ,
       SUM(T.PESO_TRASEIRO) PESO_TRASEIRO ,
       SUM(T.PESO_DIANTEIRO) PESO_DIANTEIRO ,
       SUM(T.PESO_PA) PESO_PA ,
       T.PESO_CLASSIFICACAO ,
       T.QUANTIDADE_CLASSIFICACAO ,
       T.CLASSIFICACAO_RASTREABILIDADE ,
       T.DESCRICAO_DESTINO

FROM(
      SELECT DECODE(TMP.REFERENCIA_RASTREABILIDADE ,1, TMP.QUANTIDADE_REFERENCIA,0) QUANTIDADE_TRASEIRO ,
             DECODE(TMP.REFERENCIA_RASTREABILIDADE ,3, TMP.QUANTIDADE_REFERENCIA,0) QUANTIDADE_DIANTEIRO ,
             DECODE(TMP.REFERENCIA_RASTREABILIDADE ,2, TMP.QUANTIDADE_REFERENCIA,0) QUANTIDADE_PA ,
             DECODE(TMP.REFERENCIA_RASTREABILIDADE ,1, TMP.PESO_REFERENCIA,0) PESO_TRASEIRO ,
             DECODE(TMP.REFERENCIA_RASTREABILIDADE ,3, TMP.PESO_REFERENCIA,0) PESO_DIANTEIRO ,
             DECODE(TMP.REFERENCIA_RASTREABILIDADE ,2, TMP.PESO_REFERENCIA,0) PESO_PA ,
             TMP.QUANTIDADE_CLASSIFICACAO ,
             TMP.PESO_CLASSIFICACAO,
             TMP.QUANTIDADE_REFERENCIA ,
             TMP.PESO_REFERENCIA ,
             TMP.CLASSIFICACAO_RASTREABILIDADE,
             TMP.DESCRICAO_DESTINO

        FROM (
              SELECT /*PRG#8434*/  COUNT(R.SEQUENCIA_ABATE) OVER(PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE,DA.DESCRICAO) QUANTIDADE_CLASSIFICACAO,
                                   SUM(IPL.PESO) OVER(PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE,DA.DESCRICAO)  PESO_CLASSIFICACAO,
                                   COUNT(R.SEQUENCIA_ABATE) OVER(PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE,DA.DESCRICAO,F.REFERENCIA_RASTREABILIDADE) QUANTIDADE_REFERENCIA,
                                   SUM(IPL.PESO) OVER(PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE,DA.DESCRICAO , F.REFERENCIA_RASTREABILIDADE)  PESO_REFERENCIA,
                                   DA.CLASSIFICACAO_RASTREABILIDADE,
                                   DA.CLASSIFICACAO_RASTREABILIDADE||' - '||DA.DESCRICAO DESCRICAO_DESTINO ,
                                   F.REFERENCIA_RASTREABILIDADE
              FROM TELVA_PCP.FAMILIA_MATERIA_PRIMA FM
           ,TELVA_PCP.FAMILIA F
           ,TELVA_PEC.DESTINO_ABATE DA
           ,TELVA_PEC.DIA
           ,TELVA_PEC.LOTE_ABATE L
           ,TELVA_PCP.LINHA_PRODUCAO LP
           ,TELVA_PEC.REGISTRO_ABATE R
           ,TELVA_PCP.QUARTEIO Q
           ,TELVA_PCP.LOTE_ENTRADA LO
           ,telva_pcp.lote_entrada lq
           ,TELVA_VEN.PRODUTO PR
           ,TELVA_VEN.ITEM_PEDIDO_LOTE IPL
           ,TELVA_VEN.ITEM_PEDIDO IP
           ,TELVA_VEN.PEDIDO P
    WHERE  PR.SEQUENCIAL_PRODUTO          =  DECODE(:CONFORMENF,0,IPL.SEQUENCIAL_PRODUTO,IP.SEQUENCIAL_PRODUTO)
      AND  PR.CODIGO_MATERIAL             = FM.CODIGO_MATERIAL(+)
      AND  FM.ID_FAMILIA                  = F.ID_FAMILIA(+)
      AND  IPL.ID_ITEM_PEDIDO_LOTE        = LO.ID_ITEM_PEDIDO_LOTE
      AND  Lq.ID_LOTE_ENTRADA             = Q.ID_LOTE_ENTRADA
      and  lq.numero_caixa                = lo.numero_caixa
      AND  DA.ID_DESTINO_ABATE            = L.ID_DESTINO_ABATE
      AND  DIA.ID_DIA(+)                  = R.ID_DIA
      AND  Q.ID_REGISTRO_ABATE            = R.ID_REGISTRO_ABATE
      AND  L.ID_LOTE_ABATE                = R.ID_LOTE_ABATE
      AND  R.CODIGO_EMPRESA               = LP.CODIGO_EMPRESA
      AND  LP.ID_LINHA_PRODUCAO           = :ID_LINHA_PRODUCAO
      AND  Q.ORIGEM                       <> 'C'
      /*FILTRODATAABATE*/
      AND  DA.ID_DESTINO_ABATE            = DECODE(:ID_DESTINO_ABATE, 0, DA.ID_DESTINO_ABATE, :ID_DESTINO_ABATE)
      AND  (((:REFERENCIA_RASTREABILIDADE = 0) AND (NVL(F.REFERENCIA_RASTREABILIDADE,0) IN (1,2,3)))
       OR  ((:REFERENCIA_RASTREABILIDADE <> 0) AND (NVL(F.REFERENCIA_RASTREABILIDADE,0) = :REFERENCIA_RASTREABILIDADE))
            )
      AND  IPL.SEQUENCIAL_ITEM_PEDIDO     = IP.SEQUENCIAL_ITEM_PEDIDO
      AND  IP.SEQUENCIAL_PEDIDO           = P.SEQUENCIAL_PEDIDO
      /*FILTRARROMANEIO*/
      /*FILTRARFAMILIA*/

      ) TMP

      GROUP BY TMP.QUANTIDADE_CLASSIFICACAO,
             TMP.PESO_CLASSIFICACAO ,
             TMP.QUANTIDADE_REFERENCIA ,
             TMP.PESO_REFERENCIA ,
             TMP.CLASSIFICACAO_RASTREABILIDADE,
             TMP.DESCRICAO_DESTINO ,
             TMP.REFERENCIA_RASTREABILIDADE
   ) T
   GROUP BY T.DESCRICAO_DESTINO ,
            T.CLASSIFICACAO_RASTREABILIDADE   ,
            T.PESO_CLASSIFICACAO ,
            T.QUANTIDADE_CLASSIFICACAO

ORDER BY T.DESCRICAO_DESTINO)sql";

constexpr const char* kMainInvoice = R"sql(SELECT  *
      FROM(
          SELECT  P.NUMERO_PEDIDO
                 ,P.SEQUENCIAL_PEDIDO
                 ,TRIM(TELVA_VEN.NOTAS_PEDIDO(p.sequencial_pedido)) NOTA_SAIDA
                 ,DECODE(NVL(F.REFERENCIA_RASTREABILIDADE,0),0, 'Sem Grupo de Famlia (Traseiro, Dianteiro e Ponta de Agulha)',decode(F.REFERENCIA_RASTREABILIDADE,1,'Traseiro',2,'Ponta de Agulha',3,'Dianteiro')) GRUPO
                 ,P.DATA_FATURAMENTO DATA_SAIDA
                 ,CL.CODIGO_CLIENTE
                 ,CL.CODIGO_CLIENTE||' - '||CL.RAZAO_SOCIAL CLIENTE
                 ,CA.NUMERO_CAMARA CAMARA
                 ,CA.NUMERO_CAMARA||' - '||CA.DESCRICAO DESCRICAO_CAMARA
                 ,CA.CODIGO_CAMARA
                 ,PR.CODIGO_PRODUTO
                 ,PR.DESCRICAO DESCRICAO_PRODUTO
                 ,L.SEQUENCIA LOTE
                 ,R.SEQUENCIA_ABATE
                 ,DECODE(Q.BANDA,1,'A',2,'B') BANDA
                 ,NVL(DIA.NUMERO_DIA, R.NUMERO_BRINCO) NUMERO_DIA
                 ,DA.CLASSIFICACAO_RASTREABILIDADE CLASSE
                 ,SUM(IPL.PESO) PESO
                 ,NVL(DA.SIGLA,'MI') DESTINO
                 ,LP.ID_LINHA_PRODUCAO
                 ,TRIM(USER) USUARIO
                 ,'Serviço de Inspeção Federal - '||CASE WHEN (NOT (LP.SIF IS NULL)) AND (NOT (LP.LOCAL_PRODUCAO IS NULL)) THEN
                                   LP.SIF||' - '||LP.LOCAL_PRODUCAO
                         ELSE (EMP.SIF||' - '|| NVL(LP.LOCAL_PRODUCAO,(EMP.CIDADE || '-' || EMP.UF))) END SIF
                 ,'('||LP.ID_LINHA_PRODUCAO||') '||LP.DESCRICAO LINHA_PRODUCAO
                 ,TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO(:ID_LINHA_PRODUCAO, :DATA_ABATE) TOTAL_ABATIDO
                 ,:DATA_ABATE P_DATA_ABATE
                 ,TRIM(to_char(
                       CASE
                           WHEN (NOT (LP.SIF IS NULL)) AND (NOT (LP.LOCAL_PRODUCAO IS NULL)) THEN
                                LP.SIF
                           ELSE (EMP.SIF)
                       END
                    ,'0000')||TO_CHAR(R.DATA_ABATE,'DDMMYYYY')||'ØØØØ') as rastreabilidade

            FROM  TELVA_FIN.CLIENTE CL
                 ,TELVA_VEN.PEDIDO P
                 ,TELVA_VEN.PRODUTO PR
                 ,TELVA_PCP.FAMILIA_MATERIA_PRIMA FM
                 ,TELVA_PCP.FAMILIA F
                 ,TELVA_VEN.ITEM_PEDIDO IP
                 ,TELVA_VEN.ITEM_PEDIDO_LOTE IPL
                 ,TELVA_PCP.LOTE_ENTRADA LO
                 ,TELVA_PCP.QUARTEIO Q
                 ,TELVA_MAT.CAMARA CA
                 ,TELVA_MAT.ENDERECO_ALMOXARIFADO EA
                 ,TELVA_PEC.REGISTRO_ABATE R
                 ,TELVA_FIS.EMPRESA EMP
                 ,TELVA_VEN.ROMANEIO RO
                 ,TELVA_PEC.LOTE_ABATE L
                 ,TELVA_PCP.LINHA_PRODUCAO LP
                 ,TELVA_PEC.DESTINO_ABATE DA
                 ,TELVA_PEC.DIA
          WHERE  CL.CODIGO_CLIENTE              = P.CODIGO_CLIENTE
            AND  P.SEQUENCIAL_PEDIDO            = IP.SEQUENCIAL_PEDIDO
            AND  IP.SEQUENCIAL_PRODUTO          = PR.SEQUENCIAL_PRODUTO
            AND  PR.CODIGO_MATERIAL             = FM.CODIGO_MATERIAL(+)
            AND  FM.ID_FAMILIA                  = F.ID_FAMILIA(+)
            AND  IP.SEQUENCIAL_ITEM_PEDIDO      = IPL.SEQUENCIAL_ITEM_PEDIDO
            AND  IPL.ID_ITEM_PEDIDO_LOTE        = LO.ID_ITEM_PEDIDO_LOTE
            AND  LO.ID_LOTE_ENTRADA             = Q.ID_LOTE_ENTRADA
            AND  EA.ID_CAMARA                   = CA.ID_CAMARA(+)
            AND  Q.ID_REGISTRO_ABATE            = R.ID_REGISTRO_ABATE
            AND  EA.ID_ENDERECO_ALMOXARIFADO(+) = R.ID_ENDERECO_ALMOXARIFADO
            AND  EMP.CODIGO_EMPRESA             = P.CODIGO_EMPRESA
            AND  P.SEQUENCIAL_ROMANEIO          = RO.SEQUENCIAL_ROMANEIO(+)
            AND  L.ID_LOTE_ABATE                = R.ID_LOTE_ABATE
            AND  LP.ID_LINHA_PRODUCAO           = :ID_LINHA_PRODUCAO
            AND  R.CODIGO_EMPRESA               = EMP.CODIGO_EMPRESA
            AND  DA.ID_DESTINO_ABATE            = R.PROCEDENCIA_FINAL
            AND  DIA.ID_DIA(+)                  = R.ID_DIA
            AND  Q.ORIGEM                       <> 'C'
            /*FILTRODATAABATE*/
            AND  DA.ID_DESTINO_ABATE            = DECODE(:ID_DESTINO_ABATE, 0, DA.ID_DESTINO_ABATE, :ID_DESTINO_ABATE)
            AND  (((:REFERENCIA_RASTREABILIDADE = 0) AND (NVL(F.REFERENCIA_RASTREABILIDADE,0) IN (0,1,2,3)))
                OR  ((:REFERENCIA_RASTREABILIDADE <> 0) AND (NVL(F.REFERENCIA_RASTREABILIDADE,0) = :REFERENCIA_RASTREABILIDADE))
                 )
            /*FILTRARROMANEIO*/
            /*FILTRARFAMILIA*/
       GROUP BY PR.CODIGO_PRODUTO,
                R.SEQUENCIA_ABATE,
                Q.BANDA,
                PR.DESCRICAO,
                P.NUMERO_PEDIDO ,
                P.SEQUENCIAL_PEDIDO,
                CL.CODIGO_CLIENTE,
                CA.CODIGO_CAMARA,
                F.REFERENCIA_RASTREABILIDADE,
                P.DATA_FATURAMENTO,
                CL.RAZAO_SOCIAL ,
                CA.NUMERO_CAMARA,
                CA.DESCRICAO,
                L.SEQUENCIA,
                DIA.NUMERO_DIA,
                R.NUMERO_BRINCO ,
                DA.CLASSIFICACAO_RASTREABILIDADE,
                DA.SIGLA,
                LP.ID_LINHA_PRODUCAO,
                LP.SIF,
                LP.LOCAL_PRODUCAO ,
                EMP.CIDADE,EMP.UF,
                EMP.SIF,
                LP.DESCRICAO,
                R.DATA_ABATE
                )
      ORDER BY  GRUPO
               ,DATA_SAIDA
               ,NUMERO_PEDIDO
               ,NOTA_SAIDA
               ,CODIGO_CAMARA
               ,CODIGO_PRODUTO
               ,LOTE
               ,SEQUENCIA_ABATE
               ,BANDA)sql";

constexpr const char* kLegendInvoice =
    R"sql( SELECT SUM(T.QUANTIDADE_TRASEIRO) QUANTIDADE_TRASEIRO ,
        SUM(T.QUANTIDADE_DIANTEIRO) QUANTIDADE_DIANTEIRO ,
        SUM(T.QUANTIDADE_PA) QUANTIDADE_PA ,
        SUM(T.PESO_TRASEIRO) PESO_TRASEIRO ,
        SUM(T.PESO_DIANTEIRO) PESO_DIANTEIRO ,
        SUM(T.PESO_PA) PESO_PA ,
        T.PESO_CLASSIFICACAO ,
        T.QUANTIDADE_CLASSIFICACAO ,
        T.CLASSIFICACAO_RASTREABILIDADE ,
        T.DESCRICAO_DESTINO
   FROM(SELECT CASE WHEN TMP.REFERENCIA_RASTREABILIDADE IN (0,1) THEN TMP.QUANTIDADE_REFERENCIA ELSE 0 END QUANTIDADE_TRASEIRO ,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,3, TMP.QUANTIDADE_REFERENCIA,0) QUANTIDADE_DIANTEIRO ,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,2, TMP.QUANTIDADE_REFERENCIA,0) QUANTIDADE_PA ,
               CASE WHEN TMP.REFERENCIA_RASTREABILIDADE IN (0,1) THEN TMP.PESO_REFERENCIA ELSE 0 END PESO_TRASEIRO ,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,3, TMP.PESO_REFERENCIA,0) PESO_DIANTEIRO ,
               DECODE(TMP.REFERENCIA_RASTREABILIDADE ,2, TMP.PESO_REFERENCIA,0) PESO_PA ,
               TMP.QUANTIDADE_CLASSIFICACAO ,
               TMP.PESO_CLASSIFICACAO,
               TMP.QUANTIDADE_REFERENCIA ,
               TMP.PESO_REFERENCIA ,
               TMP.CLASSIFICACAO_RASTREABILIDADE,
               TMP.DESCRICAO_DESTINO
           FROM(SELECT COUNT(X.QUANTIDADE_CLASSIFICACAO) OVER(PARTITION BY X.CLASSIFICACAO_RASTREABILIDADE,X.DESCRICAO) QUANTIDADE_CLASSIFICACAO,
                       SUM(X.PESO) OVER(PARTITION BY X.CLASSIFICACAO_RASTREABILIDADE, X.DESCRICAO) PESO_CLASSIFICACAO,
                       COUNT(X.QUANTIDADE_REFERENCIA) OVER(PARTITION BY X.CLASSIFICACAO_RASTREABILIDADE,X.DESCRICAO,NVL(X.REFERENCIA_RASTREABILIDADE, 0)) QUANTIDADE_REFERENCIA,
                       SUM(X.PESO) OVER(PARTITION BY X.CLASSIFICACAO_RASTREABILIDADE, X.DESCRICAO, NVL(X.REFERENCIA_RASTREABILIDADE,0)) PESO_REFERENCIA,
                       X.CLASSIFICACAO_RASTREABILIDADE,
                       X.DESCRICAO_DESTINO,
                       X.REFERENCIA_RASTREABILIDADE
                   FROM(SELECT COUNT(R.SEQUENCIA_ABATE) OVER(PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE,DA.DESCRICAO) QUANTIDADE_CLASSIFICACAO,
                               SUM(IPL.PESO) PESO,
                               COUNT(R.SEQUENCIA_ABATE) OVER(PARTITION BY DA.CLASSIFICACAO_RASTREABILIDADE,DA.DESCRICAO,NVL(F.REFERENCIA_RASTREABILIDADE, 0), PR.CODIGO_PRODUTO, R.SEQUENCIA_ABATE, Q.BANDA) QUANTIDADE_REFERENCIA,
                               DA.CLASSIFICACAO_RASTREABILIDADE,
                               DA.CLASSIFICACAO_RASTREABILIDADE||' - '||DA.DESCRICAO DESCRICAO_DESTINO,
                               NVL(F.REFERENCIA_RASTREABILIDADE, 0) REFERENCIA_RASTREABILIDADE,
                               PR.CODIGO_PRODUTO,
                               R.SEQUENCIA_ABATE,
                               Q.BANDA,
                               DA.DESCRICAO
                       FROM TELVA_PCP.FAMILIA_MATERIA_PRIMA FM
                           ,TELVA_PCP.FAMILIA F
                           ,TELVA_PEC.DESTINO_ABATE DA
                           ,TELVA_PEC.DIA
                           ,TELVA_PEC.LOTE_ABATE L
                           ,TELVA_PCP.LINHA_PRODUCAO LP
                           ,TELVA_PEC.REGISTRO_ABATE R
                           ,TELVA_PCP.QUARTEIO Q
                           ,TELVA_PCP.LOTE_ENTRADA LO
                           ,TELVA_VEN.PRODUTO PR
                           ,TELVA_VEN.ITEM_PEDIDO_LOTE IPL
                           ,TELVA_VEN.ITEM_PEDIDO IP
                           ,TELVA_VEN.PEDIDO P
                    WHERE  PR.SEQUENCIAL_PRODUTO          = IP.SEQUENCIAL_PRODUTO
                      AND  PR.CODIGO_MATERIAL             = FM.CODIGO_MATERIAL(+)
                      AND  FM.ID_FAMILIA                  = F.ID_FAMILIA(+)
                      AND  IPL.ID_ITEM_PEDIDO_LOTE        = LO.ID_ITEM_PEDIDO_LOTE
                      AND  LO.ID_LOTE_ENTRADA             = Q.ID_LOTE_ENTRADA
                      AND  DA.ID_DESTINO_ABATE            = L.ID_DESTINO_ABATE
                      AND  DIA.ID_DIA(+)                  = R.ID_DIA
                      AND  Q.ID_REGISTRO_ABATE            = R.ID_REGISTRO_ABATE
                      AND  L.ID_LOTE_ABATE                = R.ID_LOTE_ABATE
                      AND  R.CODIGO_EMPRESA               = LP.CODIGO_EMPRESA
                      AND  IPL.SEQUENCIAL_ITEM_PEDIDO     = IP.SEQUENCIAL_ITEM_PEDIDO
                      AND  IP.SEQUENCIAL_PEDIDO           = P.SEQUENCIAL_PEDIDO
                      AND  LP.ID_LINHA_PRODUCAO           = :ID_LINHA_PRODUCAO
                      AND  Q.ORIGEM                       <> 'C'
                      /*FILTRODATAABATE*/
                      AND  DA.ID_DESTINO_ABATE            = DECODE(:ID_DESTINO_ABATE, 0, DA.ID_DESTINO_ABATE, :ID_DESTINO_ABATE)
                      AND  (((:REFERENCIA_RASTREABILIDADE = 0) AND (NVL(F.REFERENCIA_RASTREABILIDADE,0) IN (0,1,2,3)))
                           OR  ((:REFERENCIA_RASTREABILIDADE <> 0) AND (NVL(F.REFERENCIA_RASTREABILIDADE,0) = :REFERENCIA_RASTREABILIDADE)
                               )
                            )
                      AND  IPL.SEQUENCIAL_ITEM_PEDIDO     = IP.SEQUENCIAL_ITEM_PEDIDO
                      AND  IP.SEQUENCIAL_PEDIDO           = P.SEQUENCIAL_PEDIDO
                      /*FILTRARROMANEIO*/
                      /*FILTRARFAMILIA*/
                 GROUP BY  DA.CLASSIFICACAO_RASTREABILIDADE, DA.DESCRICAO, F.REFERENCIA_RASTREABILIDADE, PR.CODIGO_PRODUTO, R.SEQUENCIA_ABATE, Q.BANDA, DA.DESCRICAO
                ) X
              ) TMP
             GROUP BY TMP.QUANTIDADE_CLASSIFICACAO,
                     TMP.PESO_CLASSIFICACAO ,
                     TMP.QUANTIDADE_REFERENCIA ,
                     TMP.PESO_REFERENCIA ,
                     TMP.CLASSIFICACAO_RASTREABILIDADE,
                     TMP.DESCRICAO_DESTINO ,
                     TMP.REFERENCIA_RASTREABILIDADE
       ) T
       GROUP BY T.DESCRICAO_DESTINO ,
                T.CLASSIFICACAO_RASTREABILIDADE,
                T.PESO_CLASSIFICACAO,
                T.QUANTIDADE_CLASSIFICACAO
       ORDER BY T.DESCRICAO_DESTINO)sql";

constexpr const char* kEmissionDate = R"sql(select data_emissao_relatorio
  from telva_pec.parametros
  where codigo_empresa = :codigo_empresa)sql";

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
constexpr const char* kDateMarker = "/*FILTRODATAABATE*/";
constexpr const char* kDateClauseMain =
    "AND R.DATA_ABATE BETWEEN :DATA_ABATE_INICIAL AND :DATA_ABATE_FINAL";
constexpr const char* kDateClauseLegend =
    "AND R.DATA_ABATE BETWEEN :DATA_ABATE_INICIAL AND :DATA_ABATE_FINAL ";
constexpr const char* kPackingListMarker = "/*FILTRARROMANEIO*/";
constexpr const char* kPackingListClause = "AND  P.SEQUENCIAL_ROMANEIO   = :SEQUENCIAL_ROMANEIO";
constexpr const char* kFamilyMarker = "/*FILTRARFAMILIA*/";
constexpr const char* kFamilyClause = " AND F.CODIGO_FAMILIA = :CODIGO_FAMILIA ";

}  // namespace shipmap::db::oracle::testing
