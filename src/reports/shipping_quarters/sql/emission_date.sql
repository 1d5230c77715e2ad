select data_emissao_relatorio
  from telva_pec.parametros
  where codigo_empresa = :codigo_empresa
