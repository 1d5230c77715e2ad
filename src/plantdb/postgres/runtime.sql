-- The functions the library's statements call on a PostgreSQL plant where PostgreSQL's own do not
-- have Oracle's meaning. The same rules as the embedded plant's runtime: NULL in gives NULL out,
-- an empty text is NULL (in and out), a number becomes text as Oracle writes it (7, -5, .5, 1.25),
-- a date meeting a text function is the text 'YYYY-MM-DD HH24:MI:SS'. Plain SQL functions that
-- the planner inlines; they read no table, so anyone may call them.

CREATE SCHEMA IF NOT EXISTS shipmap_runtime;
REVOKE ALL ON SCHEMA shipmap_runtime FROM PUBLIC;
GRANT USAGE ON SCHEMA shipmap_runtime TO PUBLIC;

-- A number as Oracle writes it: no trailing zeros, no zero before the point.
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_text(v numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE
    WHEN v IS NULL THEN NULL
    WHEN v = trunc(v) THEN trunc(v)::text
    ELSE regexp_replace(rtrim(v::text, '0'), '^(-?)0\.', '\1.')
  END
$$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_text(v double precision) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT shipmap_runtime.ora_text(v::numeric) $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_text(v bigint) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT v::text $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_text(v integer) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT v::text $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_text(v timestamp) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT to_char(v, 'YYYY-MM-DD HH24:MI:SS') $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_text(v text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(v, '') $$;

CREATE OR REPLACE FUNCTION shipmap_runtime.ora_trim(v text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(btrim(v, ' '), '') $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_ltrim(v text, set text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(ltrim(v, NULLIF(set, '')), '') $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_rtrim(v text, set text DEFAULT ' ') RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(rtrim(v, NULLIF(set, '')), '') $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_upper(v text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(upper(v), '') $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_lower(v text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(lower(v), '') $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_length(v text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(length(v), 0)::numeric $$;

-- SUBSTR: position 0 is 1, a negative position counts from the end, a position past either end
-- or a length under 1 gives NULL.
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_substr(v text, p numeric, n numeric DEFAULT NULL)
RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE
    WHEN v IS NULL OR v = '' OR p IS NULL OR (n IS NOT NULL AND trunc(n) < 1) THEN NULL
    WHEN trunc(p) > length(v) OR trunc(p) < -length(v) THEN NULL
    ELSE NULLIF(substr(v,
                       CASE WHEN trunc(p) = 0 THEN 1
                            WHEN trunc(p) < 0 THEN length(v) + trunc(p)::int + 1
                            ELSE trunc(p)::int END,
                       CASE WHEN n IS NULL THEN length(v)
                            ELSE least(trunc(n), length(v))::int END), '')
  END
$$;

CREATE OR REPLACE FUNCTION shipmap_runtime.ora_to_char(v numeric) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT shipmap_runtime.ora_text(v) $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_to_char(v timestamp) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT shipmap_runtime.ora_text(v) $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_to_char(v text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(v, '') $$;
-- STABLE, as to_char with a model is (its names of months and days follow the session's
-- settings): a SQL function is written into the query that calls it only when it claims no more
-- than its body, else it is called for each row.
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_to_char(v numeric, model text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT NULLIF(to_char(v, model), '') $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_to_char(v timestamp, model text) RETURNS text
LANGUAGE sql STABLE PARALLEL SAFE AS $$ SELECT NULLIF(to_char(v, model), '') $$;

CREATE OR REPLACE FUNCTION shipmap_runtime.ora_to_date(v text, model text) RETURNS timestamp(0)
LANGUAGE sql STABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN v IS NULL OR v = '' THEN NULL ELSE to_timestamp(v, model)::timestamp(0) END
$$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_to_number(v text) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT NULLIF(btrim(v), '')::numeric $$;

CREATE OR REPLACE FUNCTION shipmap_runtime.ora_trunc(v numeric, places numeric DEFAULT 0)
RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT trunc(v, trunc(places)::int) $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_round(v numeric, places numeric DEFAULT 0)
RETURNS numeric LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT round(v, trunc(places)::int) $$;
-- TRUNC of a date: to the day, or to the unit the model names.
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_trunc(v timestamp, model text DEFAULT 'DD')
RETURNS timestamp(0) LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT date_trunc(CASE upper(model)
                      WHEN 'MM' THEN 'month' WHEN 'MON' THEN 'month' WHEN 'MONTH' THEN 'month'
                      WHEN 'YYYY' THEN 'year' WHEN 'YEAR' THEN 'year' WHEN 'YY' THEN 'year'
                      WHEN 'YYY' THEN 'year' WHEN 'Y' THEN 'year' WHEN 'SYYYY' THEN 'year'
                      WHEN 'RR' THEN 'year' WHEN 'RRRR' THEN 'year'
                      WHEN 'HH' THEN 'hour' WHEN 'HH24' THEN 'hour' WHEN 'HH12' THEN 'hour'
                      WHEN 'MI' THEN 'minute'
                      ELSE 'day' END, v)::timestamp(0)
$$;

-- + and - where the statement's text does not show the operands' types.
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_add(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a + b $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_add(a timestamp, b numeric) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT (a + b * interval '1 day')::timestamp(0) $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_add(a numeric, b timestamp) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT (b + a * interval '1 day')::timestamp(0) $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_sub(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT a - b $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_sub(a timestamp, b numeric) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT (a - b * interval '1 day')::timestamp(0) $$;
CREATE OR REPLACE FUNCTION shipmap_runtime.ora_sub(a timestamp, b timestamp) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT (extract(epoch FROM a - b) / 86400)::numeric
$$;
