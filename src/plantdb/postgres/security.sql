-- The application role of the PostgreSQL plant.
--
-- On Oracle the plant's tables and routines are granted to the role TELVA_USER, which has a
-- password: a user who logs in reaches them only after `SET ROLE TELVA_USER IDENTIFIED BY ...`,
-- which the program sends after connecting. PostgreSQL roles have no passwords, so the server keeps
-- that gate itself:
--
--   * telva_owner (NOLOGIN) owns the plant's schemas, tables and routines and everything here.
--   * telva_login (NOLOGIN) is the group of the plant's login users: USAGE on the plant's schemas,
--     SELECT on its tables, EXECUTE on its routines and on the functions below meant for clients.
--   * telva_security.application_role holds each application role with a bcrypt hash of its
--     password, telva_security.role_grant which login may enable which role, and
--     telva_security.enabled_session which sessions enabled one. None of them is readable by a
--     login.
--   * telva_security.enable_role(role, password) checks the grant and the password and records
--     the calling session, by its process id and the process's start time (so that a new session
--     that gets the same process id inherits nothing).
--   * telva_security.role_enabled() is true in a session that enabled TELVA_USER. Every plant table
--     has row-level security, forced on its owner as well, with a restrictive policy on it: a
--     session without the role reads no row and writes none. The routines refuse to run too.
--
-- A wrong role password, a role not granted to the login and a role that does not exist all give
-- the same error and cost the same bcrypt computation. No password reaches a message, and a
-- refused call does not write its statement to the server's log (see enable_role).
--
-- Run as a superuser, in the plant's database, before the plant's tables are made (they are owned
-- by telva_owner). Running it again keeps the roles, their grants and the enabled sessions, and
-- brings the functions to this file's version. The loader then calls telva_security.protect_table
-- for each table, telva_security.create_role and telva_security.grant_role.
--
-- Limits (docs/postgresql-role.md): superusers, roles with BYPASSRLS and members of telva_owner
-- pass the gate; the role lasts as long as the server process of the session, through RESET ALL
-- and DISCARD ALL; the statement that enables the role carries its password to the server.

-- Roles ------------------------------------------------------------------------------------------

DO $roles$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'telva_owner') THEN
        CREATE ROLE telva_owner NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'telva_login') THEN
        CREATE ROLE telva_login NOLOGIN;
    END IF;
END
$roles$;

-- enable_role and role_enabled run as telva_owner and need the start time of the calling session's
-- process, which PostgreSQL shows only to the session's own user and to pg_read_all_stats.
GRANT pg_read_all_stats TO telva_owner;
-- enable_role lowers log_min_error_statement while it runs (PostgreSQL 15's parameter privileges).
GRANT SET ON PARAMETER log_min_error_statement TO telva_owner;

-- Schema and tables ------------------------------------------------------------------------------

CREATE SCHEMA IF NOT EXISTS telva_security AUTHORIZATION telva_owner;
ALTER SCHEMA telva_security OWNER TO telva_owner;
REVOKE ALL ON SCHEMA telva_security FROM PUBLIC;
-- USAGE lets a login call the functions granted to it; the tables stay closed.
GRANT USAGE ON SCHEMA telva_security TO telva_login;

-- bcrypt through pgcrypto, wherever the database already has it; else in public.
CREATE EXTENSION IF NOT EXISTS pgcrypto WITH SCHEMA public;

CREATE TABLE IF NOT EXISTS telva_security.application_role (
    role_name     varchar(30) PRIMARY KEY CHECK (role_name = upper(role_name) AND role_name <> ''),
    password_hash text NOT NULL
);

CREATE TABLE IF NOT EXISTS telva_security.role_grant (
    role_name  varchar(30) NOT NULL
               REFERENCES telva_security.application_role ON DELETE CASCADE,
    login_name name NOT NULL,
    PRIMARY KEY (role_name, login_name)
);

-- One row per session that enabled a role: the server process and its start time identify the
-- session; rows of sessions that ended are removed by the next enable_role.
CREATE TABLE IF NOT EXISTS telva_security.enabled_session (
    pid           integer NOT NULL,
    backend_start timestamptz NOT NULL,
    login_name    name NOT NULL,
    role_name     varchar(30) NOT NULL,
    enabled_at    timestamptz NOT NULL DEFAULT pg_catalog.now(),
    PRIMARY KEY (pid, backend_start)
);

ALTER TABLE telva_security.application_role OWNER TO telva_owner;
ALTER TABLE telva_security.role_grant OWNER TO telva_owner;
ALTER TABLE telva_security.enabled_session OWNER TO telva_owner;
REVOKE ALL ON telva_security.application_role, telva_security.role_grant,
    telva_security.enabled_session FROM PUBLIC;

-- Password hashes --------------------------------------------------------------------------------

-- The two uses of pgcrypto, written with the schema pgcrypto lives in, so that no function below
-- resolves crypt() through a search path.
DO $hashing$
DECLARE
    crypto_schema name;
BEGIN
    SELECT n.nspname INTO STRICT crypto_schema
      FROM pg_catalog.pg_extension e
      JOIN pg_catalog.pg_namespace n ON n.oid = e.extnamespace
     WHERE e.extname = 'pgcrypto';

    -- bcrypt at cost 10: about a tenth of a second per check on a current processor.
    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION telva_security.password_hash(password text)
        RETURNS text
        LANGUAGE sql VOLATILE STRICT PARALLEL SAFE
        SET search_path = pg_catalog, pg_temp
        AS 'SELECT %1$I.crypt(password, %1$I.gen_salt(''bf'', 10))'
    $f$, crypto_schema);

    EXECUTE format($f$
        CREATE OR REPLACE FUNCTION telva_security.password_matches(password text, hash text)
        RETURNS boolean
        LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
        SET search_path = pg_catalog, pg_temp
        AS 'SELECT %1$I.crypt(password, hash) = hash'
    $f$, crypto_schema);
END
$hashing$;

ALTER FUNCTION telva_security.password_hash(text) OWNER TO telva_owner;
ALTER FUNCTION telva_security.password_matches(text, text) OWNER TO telva_owner;
REVOKE ALL ON FUNCTION telva_security.password_hash(text) FROM PUBLIC;
REVOKE ALL ON FUNCTION telva_security.password_matches(text, text) FROM PUBLIC;

-- The session ------------------------------------------------------------------------------------

-- True when this session enabled TELVA_USER. STABLE: a query evaluates it once when written as
-- (SELECT telva_security.role_enabled()). PARALLEL RESTRICTED: a parallel worker has a process of
-- its own, so only the leader may answer for the session.
--
-- The tables' policy calls it once in every query on a plant table, and so once in every query a
-- routine runs: once per row for a routine that a statement calls for each of its rows. PL/pgSQL,
-- not SQL: SECURITY DEFINER keeps a SQL function from being inlined, and such a function is parsed
-- and planned again whenever a query that calls it starts, where PL/pgSQL keeps the function and
-- its plan for the whole session. The session's row is found through the table's key: a
-- sequential scan, which the planner prefers on so small a table, asks the system for the table's
-- size every time it starts.
CREATE OR REPLACE FUNCTION telva_security.role_enabled()
RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
SET enable_seqscan = off
AS $$
BEGIN
    RETURN EXISTS (
        SELECT
          FROM telva_security.enabled_session e
         WHERE e.pid = pg_backend_pid()
           AND e.backend_start = (SELECT a.backend_start
                                    FROM pg_stat_get_activity(pg_backend_pid()) a)
           AND e.login_name = session_user
           AND e.role_name = 'TELVA_USER');
END
$$;

-- Refuses, as Oracle refuses an object of a role the session has not enabled; `object` is the
-- Oracle name of what was refused (TELVA_VEN.NOTAS_PEDIDO).
CREATE OR REPLACE FUNCTION telva_security.require_role(object text)
RETURNS void
LANGUAGE plpgsql STABLE SECURITY DEFINER PARALLEL RESTRICTED
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF NOT telva_security.role_enabled() THEN
        RAISE EXCEPTION USING
            ERRCODE = 'insufficient_privilege',
            MESSAGE = format('ORA-01031: privilégios insuficientes em %s: a função TELVA_USER '
                             'não está habilitada nesta sessão', object);
    END IF;
END
$$;

-- SET ROLE role IDENTIFIED BY password: enables `role` for this session when it is granted to the
-- session's login and the password is the role's. Enabling a role replaces the one enabled
-- before; a refusal leaves it as it was.
--
-- Every refusal is the same error (ORA-01979, SQLSTATE 28P01) after the same work: the password
-- is checked against the role's hash when the role exists, whether or not it is granted, and
-- against another role's hash (or a stand-in of the same cost) when it does not.
--
-- The statement that calls this function carries the password. While it runs,
-- log_min_error_statement is PANIC, so a refusal writes its message to the server's log but not
-- the statement; PostgreSQL logs an error while the function's settings are still in force.
CREATE OR REPLACE FUNCTION telva_security.enable_role(role text, password text)
RETURNS void
LANGUAGE plpgsql VOLATILE SECURITY DEFINER PARALLEL UNSAFE
SET search_path = pg_catalog, pg_temp
SET log_min_error_statement = panic
AS $$
DECLARE
    wanted   text := upper(btrim(coalesce(role, '')));
    hash     text;
    known    boolean;
    granted  boolean;
    matches  boolean;
    started  timestamptz;
BEGIN
    -- The role's own hash first; any other role's when it does not exist.
    SELECT r.password_hash, r.role_name = wanted
      INTO hash, known
      FROM telva_security.application_role r
     ORDER BY r.role_name = wanted DESC, r.role_name
     LIMIT 1;
    IF NOT FOUND THEN
        hash := '$2a$10$qNCdfWfLm6P8bs7hQqxtHeIZ/IIp0KGuaFbQ13MfvaPLxvx8gv8k2';
        known := false;
    END IF;

    granted := EXISTS (SELECT
                         FROM telva_security.role_grant g
                        WHERE g.role_name = wanted
                          AND g.login_name = session_user);
    matches := coalesce(telva_security.password_matches(coalesce(password, ''), hash), false);

    IF NOT (known AND granted AND matches AND coalesce(password, '') <> '') THEN
        RAISE EXCEPTION USING
            ERRCODE = 'invalid_password',
            MESSAGE = format('ORA-01979: senha ausente ou inválida para a função ''%s''', wanted),
            HINT = 'Confira a senha da função e se ela foi concedida ao usuário.';
    END IF;

    SELECT a.backend_start INTO started FROM pg_stat_get_activity(pg_backend_pid()) a;

    -- Sessions that ended leave their rows behind: remove them.
    DELETE FROM telva_security.enabled_session e
     WHERE NOT EXISTS (SELECT
                         FROM pg_stat_get_activity(NULL) a
                        WHERE a.pid = e.pid
                          AND a.backend_start = e.backend_start);

    INSERT INTO telva_security.enabled_session (pid, backend_start, login_name, role_name)
    VALUES (pg_backend_pid(), started, session_user, wanted)
    ON CONFLICT (pid, backend_start) DO UPDATE
        SET login_name = excluded.login_name,
            role_name = excluded.role_name,
            enabled_at = excluded.enabled_at;
END
$$;

-- Ends this session's role (SET ROLE NONE); for a connection pool's reset query as well.
CREATE OR REPLACE FUNCTION telva_security.disable_role()
RETURNS void
LANGUAGE sql VOLATILE SECURITY DEFINER PARALLEL UNSAFE
SET search_path = pg_catalog, pg_temp
AS $$
    DELETE FROM telva_security.enabled_session
     WHERE pid = pg_backend_pid();
$$;

-- Administration (superusers and members of telva_owner) ----------------------------------------

-- Creates the application role `role` (stored in upper case) with `password`, or gives an existing
-- one that password. Sessions that enabled it keep it.
CREATE OR REPLACE FUNCTION telva_security.create_role(role text, password text)
RETURNS void
LANGUAGE plpgsql VOLATILE PARALLEL UNSAFE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    name text := upper(btrim(coalesce(role, '')));
BEGIN
    IF name = '' OR length(name) > 30 THEN
        RAISE EXCEPTION USING
            ERRCODE = 'invalid_parameter_value',
            MESSAGE = 'o nome da função deve ter de 1 a 30 caracteres';
    END IF;
    IF coalesce(password, '') = '' THEN
        RAISE EXCEPTION USING
            ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('a senha da função %s não pode ser vazia', name);
    END IF;
    -- bcrypt reads at most 72 bytes: a longer password would match any that begins like it.
    IF octet_length(password) > 72 THEN
        RAISE EXCEPTION USING
            ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('a senha da função %s tem mais de 72 bytes', name);
    END IF;
    INSERT INTO telva_security.application_role (role_name, password_hash)
    VALUES (name, telva_security.password_hash(password))
    ON CONFLICT (role_name) DO UPDATE SET password_hash = excluded.password_hash;
END
$$;

-- Lets the login `login` enable `role`, and makes the login a member of telva_login. `login` is the
-- PostgreSQL role's name as written ("DEMO"); a name in another case is taken when only its upper
-- case exists, as Oracle folds unquoted names.
CREATE OR REPLACE FUNCTION telva_security.grant_role(role text, login text)
RETURNS void
LANGUAGE plpgsql VOLATILE PARALLEL UNSAFE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    wanted text := upper(btrim(coalesce(role, '')));
    member name;
BEGIN
    IF NOT EXISTS (SELECT FROM telva_security.application_role WHERE role_name = wanted) THEN
        RAISE EXCEPTION USING
            ERRCODE = 'undefined_object',
            MESSAGE = format('ORA-01919: a função ''%s'' não existe', wanted);
    END IF;
    SELECT r.rolname INTO member
      FROM pg_roles r
     WHERE r.rolname IN (login, upper(login))
     ORDER BY r.rolname = login DESC
     LIMIT 1;
    IF member IS NULL THEN
        RAISE EXCEPTION USING
            ERRCODE = 'undefined_object',
            MESSAGE = format('ORA-01917: o usuário ou a função ''%s'' não existe', login);
    END IF;
    IF NOT (SELECT r.rolcanlogin FROM pg_roles r WHERE r.rolname = member) THEN
        RAISE EXCEPTION USING
            ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('%s não é um usuário (a função do PostgreSQL não tem LOGIN)', member);
    END IF;
    INSERT INTO telva_security.role_grant (role_name, login_name)
    VALUES (wanted, member)
    ON CONFLICT DO NOTHING;
    IF NOT pg_has_role(member, 'telva_login', 'MEMBER') THEN
        EXECUTE format('GRANT telva_login TO %I', member);
    END IF;
END
$$;

-- Takes `role` back from `login`; that login's sessions lose it now. The login stays a member of
-- telva_login.
CREATE OR REPLACE FUNCTION telva_security.revoke_role(role text, login text)
RETURNS void
LANGUAGE plpgsql VOLATILE PARALLEL UNSAFE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    wanted text := upper(btrim(coalesce(role, '')));
    member name := login;
BEGIN
    IF NOT EXISTS (SELECT FROM telva_security.role_grant
                    WHERE role_name = wanted AND login_name = member) THEN
        member := upper(login);
    END IF;
    DELETE FROM telva_security.role_grant
     WHERE role_name = wanted AND login_name = member;
    DELETE FROM telva_security.enabled_session
     WHERE role_name = wanted AND login_name = member;
END
$$;

-- Closes a plant table to every session that has not enabled TELVA_USER, its owner's included, and
-- opens it for reading to telva_login. The loader calls it for each table it makes; calling it again
-- changes nothing.
--
-- Two policies: a restrictive one with the role's test, and a permissive one that lets every row
-- through. Row-level security lets a row through when some permissive policy and every restrictive
-- one allow it, so a policy added later can narrow what a session sees but never opens the table to
-- a session without the role.
CREATE OR REPLACE FUNCTION telva_security.protect_table(tbl regclass)
RETURNS void
LANGUAGE plpgsql VOLATILE PARALLEL UNSAFE
SET search_path = pg_catalog, pg_temp
SET client_min_messages = warning
AS $$
DECLARE
    kind   "char";
    schema name;
BEGIN
    SELECT c.relkind, n.nspname INTO kind, schema
      FROM pg_class c
      JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE c.oid = tbl;
    IF kind NOT IN ('r', 'p') THEN
        RAISE EXCEPTION USING
            ERRCODE = 'wrong_object_type',
            MESSAGE = format('%s não é uma tabela', tbl);
    END IF;
    IF schema IN ('telva_security', 'pg_catalog', 'information_schema')
       OR schema LIKE 'pg\_toast%' OR schema LIKE 'pg\_temp%' THEN
        RAISE EXCEPTION USING
            ERRCODE = 'invalid_parameter_value',
            MESSAGE = format('%s não é uma tabela da fábrica', tbl);
    END IF;

    EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', tbl);
    EXECUTE format('ALTER TABLE %s FORCE ROW LEVEL SECURITY', tbl);
    EXECUTE format('DROP POLICY IF EXISTS telva_user_required ON %s', tbl);
    EXECUTE format('CREATE POLICY telva_user_required ON %s AS RESTRICTIVE FOR ALL TO PUBLIC'
                   ' USING ((SELECT telva_security.role_enabled()))', tbl);
    EXECUTE format('DROP POLICY IF EXISTS telva_rows ON %s', tbl);
    EXECUTE format('CREATE POLICY telva_rows ON %s AS PERMISSIVE FOR ALL TO PUBLIC'
                   ' USING (true)', tbl);
    EXECUTE format('GRANT USAGE ON SCHEMA %I TO telva_login', schema);
    EXECUTE format('GRANT SELECT ON %s TO telva_login', tbl);
END
$$;

-- Owners and privileges --------------------------------------------------------------------------

ALTER FUNCTION telva_security.role_enabled() OWNER TO telva_owner;
ALTER FUNCTION telva_security.require_role(text) OWNER TO telva_owner;
ALTER FUNCTION telva_security.enable_role(text, text) OWNER TO telva_owner;
ALTER FUNCTION telva_security.disable_role() OWNER TO telva_owner;
ALTER FUNCTION telva_security.create_role(text, text) OWNER TO telva_owner;
ALTER FUNCTION telva_security.grant_role(text, text) OWNER TO telva_owner;
ALTER FUNCTION telva_security.revoke_role(text, text) OWNER TO telva_owner;
ALTER FUNCTION telva_security.protect_table(regclass) OWNER TO telva_owner;

REVOKE ALL ON FUNCTION
    telva_security.role_enabled(),
    telva_security.require_role(text),
    telva_security.enable_role(text, text),
    telva_security.disable_role(),
    telva_security.create_role(text, text),
    telva_security.grant_role(text, text),
    telva_security.revoke_role(text, text),
    telva_security.protect_table(regclass)
    FROM PUBLIC;

GRANT EXECUTE ON FUNCTION
    telva_security.role_enabled(),
    telva_security.enable_role(text, text),
    telva_security.disable_role()
    TO telva_login;

-- Any login of the server may ask for the role: enable_role itself refuses one that was never
-- granted it, with the message and the cost of a wrong password, so a login that is no plant user
-- is told no more than that (not that the function is not its to call).
GRANT USAGE ON SCHEMA telva_security TO PUBLIC;
GRANT EXECUTE ON FUNCTION telva_security.enable_role(text, text) TO PUBLIC;
