SELECT  *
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
               ,BANDA
