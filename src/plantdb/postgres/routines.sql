-- The plant's stored routines on PostgreSQL, named as Oracle keeps them: the schema is the
-- owner, a packaged routine's name is "PACKAGE.NAME" (quoted, upper case), as the translated
-- statements call them.
--
--   "TELVA"."SET_NLS_PARAMETERS"()             the session's dates meet text functions as
--                                               DD/MM/YYYY HH24:MI:SS (orafce's nls_date_format,
--                                               which its one-argument to_char of a timestamp
--                                               follows)
--   "TELVA"."PKG_TELVA.SET_EMPRESA"(numeric)   the session's current company; NULL makes it 0
--   "TELVA"."PKG_TELVA.GET_EMPRESA"()          the session's current company, 0 after connecting
--   "TELVA"."PERMISSAO_EMPRESA"(numeric)       1 when a row of "TELVA"."USUARIO_EMPRESA" lets
--                                               the session's user see the company, else 0 (NULL
--                                               gives 0)
--   "TELVA_VEN"."NOTAS_PEDIDO"(numeric)        the order's outgoing invoice numbers (TIPO_NOTA
--                                               'S'), ascending, joined by ', '; NULL when it has
--                                               none
--   "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(numeric, timestamp)
--                                               traced carcasses (RASTREADO 'S') of the line's
--                                               slaughter lots slaughtered on that day, the time
--                                               of day ignored; 0 for an empty day, a NULL line
--                                               or a NULL day
--
-- Procedures return void. The company lives in the setting telva.empresa of the session (a
-- transaction rolled back takes its change back, as SET does).
--
-- Every routine runs as telva_owner with a fixed search path and refuses (ORA-01031, SQLSTATE
-- 42501) in a session that has not enabled TELVA_USER (security.sql, which runs first). Only
-- telva_login may call them. Run as a superuser once the plant's tables exist.
--
-- Keys compared with the plant's integer columns are taken as whole numbers first: a number with
-- a fraction matches nothing, and the column keeps its index.

CREATE OR REPLACE FUNCTION "TELVA"."SET_NLS_PARAMETERS"()
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER PARALLEL UNSAFE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM telva_security.require_role('TELVA.SET_NLS_PARAMETERS');
    PERFORM set_config('orafce.nls_date_format', 'DD/MM/YYYY HH24:MI:SS', false);
END
$$;

CREATE OR REPLACE FUNCTION "TELVA"."PKG_TELVA.SET_EMPRESA"(empresa numeric)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER PARALLEL UNSAFE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM telva_security.require_role('TELVA.PKG_TELVA.SET_EMPRESA');
    PERFORM set_config('telva.empresa', coalesce(trim_scale(empresa), 0)::text, false);
END
$$;

CREATE OR REPLACE FUNCTION "TELVA"."PKG_TELVA.GET_EMPRESA"()
RETURNS numeric
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM telva_security.require_role('TELVA.PKG_TELVA.GET_EMPRESA');
    -- Unset in a new session; empty after RESET ALL or DISCARD ALL.
    RETURN coalesce(nullif(current_setting('telva.empresa', true), ''), '0')::numeric;
END
$$;

CREATE OR REPLACE FUNCTION "TELVA"."PERMISSAO_EMPRESA"(empresa numeric)
RETURNS integer
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    PERFORM telva_security.require_role('TELVA.PERMISSAO_EMPRESA');
    IF empresa IS NULL OR empresa <> trunc(empresa)
       OR empresa NOT BETWEEN -9223372036854775808 AND 9223372036854775807 THEN
        RETURN 0;
    END IF;
    RETURN CASE WHEN EXISTS (SELECT
                               FROM "TELVA"."USUARIO_EMPRESA" u
                              WHERE u."USUARIO" = session_user::text
                                AND u."CODIGO_EMPRESA" = empresa::bigint)
                THEN 1 ELSE 0 END;
END
$$;

-- The shipping map calls it for each of its rows. An invoice that the query reads has passed the
-- table's policy, whose test is the role's own (telva_security.role_enabled(), forced on the owner
-- this runs as), so the role is tested again only when the query reads none: a session without the
-- role reads none and is refused, as before the query.
CREATE OR REPLACE FUNCTION "TELVA_VEN"."NOTAS_PEDIDO"(pedido numeric)
RETURNS text
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    notas text;
BEGIN
    IF pedido IS NOT NULL AND pedido = trunc(pedido)
       AND pedido BETWEEN -9223372036854775808 AND 9223372036854775807 THEN
        notas := (SELECT string_agg(n."NUMERO_NOTA"::text, ', ' ORDER BY n."NUMERO_NOTA")
                    FROM "TELVA_FIS"."NOTA_FISCAL" n
                   WHERE n."SEQUENCIAL_PEDIDO" = pedido::bigint
                     AND n."TIPO_NOTA" = 'S');
    END IF;
    IF notas IS NULL THEN
        PERFORM telva_security.require_role('TELVA_VEN.NOTAS_PEDIDO');
    END IF;
    RETURN notas;
END
$$;

CREATE OR REPLACE FUNCTION
    "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(linha numeric, dia timestamp)
RETURNS bigint
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    inicio timestamp := date_trunc('day', dia);
BEGIN
    PERFORM telva_security.require_role('TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO');
    IF dia IS NULL OR linha IS NULL OR linha <> trunc(linha)
       OR linha NOT BETWEEN -9223372036854775808 AND 9223372036854775807 THEN
        RETURN 0;
    END IF;
    RETURN (SELECT count(*)
              FROM "TELVA_PEC"."REGISTRO_ABATE" r
              JOIN "TELVA_PEC"."LOTE_ABATE" l ON l."ID_LOTE_ABATE" = r."ID_LOTE_ABATE"
             WHERE l."ID_LINHA_PRODUCAO" = linha::bigint
               AND r."RASTREADO" = 'S'
               AND r."DATA_ABATE" >= inicio
               AND r."DATA_ABATE" < inicio + interval '1 day');
END
$$;

-- Owners and privileges --------------------------------------------------------------------------

ALTER FUNCTION "TELVA"."SET_NLS_PARAMETERS"() OWNER TO telva_owner;
ALTER FUNCTION "TELVA"."PKG_TELVA.SET_EMPRESA"(numeric) OWNER TO telva_owner;
ALTER FUNCTION "TELVA"."PKG_TELVA.GET_EMPRESA"() OWNER TO telva_owner;
ALTER FUNCTION "TELVA"."PERMISSAO_EMPRESA"(numeric) OWNER TO telva_owner;
ALTER FUNCTION "TELVA_VEN"."NOTAS_PEDIDO"(numeric) OWNER TO telva_owner;
ALTER FUNCTION "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(numeric, timestamp)
    OWNER TO telva_owner;

REVOKE ALL ON FUNCTION
    "TELVA"."SET_NLS_PARAMETERS"(),
    "TELVA"."PKG_TELVA.SET_EMPRESA"(numeric),
    "TELVA"."PKG_TELVA.GET_EMPRESA"(),
    "TELVA"."PERMISSAO_EMPRESA"(numeric),
    "TELVA_VEN"."NOTAS_PEDIDO"(numeric),
    "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(numeric, timestamp)
    FROM PUBLIC;

GRANT EXECUTE ON FUNCTION
    "TELVA"."SET_NLS_PARAMETERS"(),
    "TELVA"."PKG_TELVA.SET_EMPRESA"(numeric),
    "TELVA"."PKG_TELVA.GET_EMPRESA"(),
    "TELVA"."PERMISSAO_EMPRESA"(numeric),
    "TELVA_VEN"."NOTAS_PEDIDO"(numeric),
    "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(numeric, timestamp)
    TO telva_login;

GRANT USAGE ON SCHEMA "TELVA", "TELVA_VEN", "TELVA_PEC" TO telva_login;
