select *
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
   order by 1
