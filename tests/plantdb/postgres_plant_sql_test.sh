#!/usr/bin/env bash
# The SQL objects of the PostgreSQL plant (src/plantdb/postgres/security.sql and routines.sql) on a
# real server: a private PostgreSQL 15 (tests/support/private_postgres.sh) gets the plant's tables
# the way the loader makes them (quoted upper-case names as Oracle keeps them, the loader's column
# types), the two files, a login "DEMO" and the application role TELVA_USER.
# Then psql, logged in as DEMO over TCP, shows that the server keeps the role's gate itself:
# nothing of the plant without telva_security.enable_role, the same refusal for a wrong role
# password as for a role not granted, exact routine results once enabled, nothing for another
# session of the same login, and no role password in the server's log.
# Usage: postgres_plant_sql_test.sh (no arguments)
set -uo pipefail
# The psql at the end of a pipeline runs in this shell and leaves $status here.
shopt -s lastpipe
HERE=$(cd "$(dirname "$0")" && pwd)
SQL_DIR=$HERE/../../src/plantdb/postgres
WORK=$(mktemp -d)
PG=$(mktemp -d)
source "$HERE/../support/check.sh"
source "$HERE/../support/private_postgres.sh"
trap 'private_postgres_stop "$PG"; rm -rf "$WORK" "$PG"' EXIT
# A psql session that died makes a write to it fail (and its check with it), not end this script.
trap '' PIPE
# The server's own texts in English, as some checks below read them.
export LC_ALL=C.UTF-8

if ! private_postgres_start "$PG"; then
    echo "FAILED: the private PostgreSQL server did not start (see above)" >&2
    exit 1
fi

DEMO_PW=demo-login-$$-$RANDOM
OUTRO_PW=outro-login-$$-$RANDOM
ROLE_PW=telva-role-$$-$RANDOM
WRONG_PW=not-the-role-password-$$-$RANDOM
OTHER_ROLE_PW=outra-funcao-$$-$RANDOM

# As the server's superuser, over its socket.
super() { private_postgres_psql "$PG" --tuples-only --no-align "$@"; }

# psql as LOGIN with PASSWORD over TCP, its script on standard input; the role passwords are the
# psql variables rolepw, wrongpw and otherpw.
as_login() {  # LOGIN PASSWORD [psql options...]
    local login=$1 password=$2
    shift 2
    PGPASSWORD=$password "$PRIVATE_POSTGRES_BIN/psql" --no-psqlrc --quiet --tuples-only \
        --no-align --pset=null=NULL --set=VERBOSITY=verbose --set=rolepw="$ROLE_PW" \
        --set=wrongpw="$WRONG_PW" --set=otherpw="$OTHER_ROLE_PW" --host=127.0.0.1 \
        --port="$PG_PORT" --username="$login" --dbname="$PG_DATABASE" "$@"
}
# Runs the script on standard input as DEMO; $WORK/out and $WORK/err, status in $status.
as_demo() {
    as_login DEMO "$DEMO_PW" "$@" > "$WORK/out" 2> "$WORK/err"
    status=$?
}
# Takes a coprocess's two descriptors over as OUT and IN: once IN is closed the coprocess reads
# the end of its input.
own_coproc_fds() {  # OUT_VARIABLE IN_VARIABLE COPROC_READ_FD COPROC_WRITE_FD
    local out in
    exec {out}<&"$3" {in}>&"$4"
    eval "exec $3<&- $4>&-"
    printf -v "$1" %s "$out"
    printf -v "$2" %s "$in"
}
# The lines that enable TELVA_USER with its password, their output dropped.
enable_lines() { printf '%s\n' '\o /dev/null' "SELECT telva_security.enable_role('TELVA_USER', :'rolepw');" '\o'; }

# --- The plant, as the loader makes it ------------------------------------------------------------

# Schemas and tables with the loader's names and types (postgres_schema_statements() in
# src/plantdb/schema.cpp: names quoted in upper case as Oracle keeps them, NUMBER(p) as integer or
# bigint, VARCHAR2(n) as varchar(n) COLLATE "C", DATE as timestamp(0), BLOB as bytea, the loader's keys and
# indexes), owned by telva_owner (made by security.sql): of the plant's tables, those the routines
# read, and the company table.
cat > "$WORK/tables.sql" << 'EOF'
CREATE SCHEMA "TELVA" AUTHORIZATION telva_owner;
CREATE SCHEMA "TELVA_FIS" AUTHORIZATION telva_owner;
CREATE SCHEMA "TELVA_VEN" AUTHORIZATION telva_owner;
CREATE SCHEMA "TELVA_PEC" AUTHORIZATION telva_owner;
REVOKE ALL ON SCHEMA "TELVA", "TELVA_FIS", "TELVA_VEN", "TELVA_PEC" FROM PUBLIC;
CREATE TABLE "TELVA_FIS"."EMPRESA" (
    "CODIGO_EMPRESA" integer, "RAZAO_SOCIAL" varchar(60) COLLATE "C", "SIF" integer,
    "CIDADE" varchar(60) COLLATE "C", "UF" varchar(2) COLLATE "C", "LOGOTIPO" bytea,
    PRIMARY KEY ("CODIGO_EMPRESA"));
CREATE TABLE "TELVA"."USUARIO_EMPRESA" (
    "USUARIO" varchar(30) COLLATE "C", "CODIGO_EMPRESA" integer,
    PRIMARY KEY ("USUARIO", "CODIGO_EMPRESA"));
CREATE TABLE "TELVA_FIS"."NOTA_FISCAL" (
    "ID_NOTA_FISCAL" bigint, "CODIGO_EMPRESA" integer, "NUMERO_NOTA" integer,
    "SERIE" varchar(3) COLLATE "C", "TIPO_NOTA" varchar(1) COLLATE "C",
    "SEQUENCIAL_PEDIDO" bigint, "DATA_EMISSAO" timestamp(0),
    PRIMARY KEY ("ID_NOTA_FISCAL"));
CREATE INDEX "TELVA_FIS.NOTA_FISCAL_IX1" ON "TELVA_FIS"."NOTA_FISCAL"
    ("SEQUENCIAL_PEDIDO", "TIPO_NOTA", "NUMERO_NOTA");
CREATE TABLE "TELVA_PEC"."LOTE_ABATE" (
    "ID_LOTE_ABATE" bigint, "SEQUENCIA" integer, "DATA_ABATE" timestamp(0),
    "ID_LINHA_PRODUCAO" integer, "ID_DESTINO_ABATE" integer,
    PRIMARY KEY ("ID_LOTE_ABATE"));
CREATE INDEX "TELVA_PEC.LOTE_ABATE_IX1" ON "TELVA_PEC"."LOTE_ABATE"
    ("ID_LINHA_PRODUCAO", "DATA_ABATE");
CREATE INDEX "TELVA_PEC.LOTE_ABATE_IX2" ON "TELVA_PEC"."LOTE_ABATE" ("ID_DESTINO_ABATE");
CREATE TABLE "TELVA_PEC"."REGISTRO_ABATE" (
    "ID_REGISTRO_ABATE" bigint, "ID_LOTE_ABATE" bigint, "CODIGO_EMPRESA" integer,
    "SEQUENCIA_ABATE" bigint, "DATA_ABATE" timestamp(0), "ID_DIA" bigint,
    "NUMERO_BRINCO" varchar(20) COLLATE "C", "RASTREADO" varchar(1) COLLATE "C",
    "PROCEDENCIA_FINAL" integer, "ID_ENDERECO_ALMOXARIFADO" bigint,
    PRIMARY KEY ("ID_REGISTRO_ABATE"));
CREATE INDEX "TELVA_PEC.REGISTRO_ABATE_IX1" ON "TELVA_PEC"."REGISTRO_ABATE" ("ID_LOTE_ABATE");
CREATE INDEX "TELVA_PEC.REGISTRO_ABATE_IX2" ON "TELVA_PEC"."REGISTRO_ABATE"
    ("CODIGO_EMPRESA", "DATA_ABATE");
CREATE INDEX "TELVA_PEC.REGISTRO_ABATE_IX3" ON "TELVA_PEC"."REGISTRO_ABATE" ("DATA_ABATE");
CREATE INDEX "TELVA_PEC.REGISTRO_ABATE_IX4" ON "TELVA_PEC"."REGISTRO_ABATE" ("ID_DIA");
CREATE INDEX "TELVA_PEC.REGISTRO_ABATE_IX5" ON "TELVA_PEC"."REGISTRO_ABATE" ("PROCEDENCIA_FINAL");
CREATE INDEX "TELVA_PEC.REGISTRO_ABATE_IX6" ON "TELVA_PEC"."REGISTRO_ABATE"
    ("ID_ENDERECO_ALMOXARIFADO");
ALTER TABLE "TELVA_FIS"."EMPRESA" OWNER TO telva_owner;
ALTER TABLE "TELVA"."USUARIO_EMPRESA" OWNER TO telva_owner;
ALTER TABLE "TELVA_FIS"."NOTA_FISCAL" OWNER TO telva_owner;
ALTER TABLE "TELVA_PEC"."LOTE_ABATE" OWNER TO telva_owner;
ALTER TABLE "TELVA_PEC"."REGISTRO_ABATE" OWNER TO telva_owner;

INSERT INTO "TELVA_FIS"."EMPRESA" ("CODIGO_EMPRESA", "RAZAO_SOCIAL", "SIF", "CIDADE", "UF") VALUES
    (1, 'Frigorífico Um', 1234, 'Campo Grande', 'MS'),
    (2, 'Frigorífico Dois', 4321, 'Dourados', 'MS');
INSERT INTO "TELVA"."USUARIO_EMPRESA" VALUES ('DEMO', 1), ('OUTRO', 2);
-- Order 100: three outgoing invoices stored out of order (numerically 7 < 15 < 120, as text the
-- other way round) and an incoming one; 101: one; 102: an incoming one only; 103: none.
INSERT INTO "TELVA_FIS"."NOTA_FISCAL" ("ID_NOTA_FISCAL", "CODIGO_EMPRESA", "NUMERO_NOTA", "SERIE",
                                       "TIPO_NOTA", "SEQUENCIAL_PEDIDO", "DATA_EMISSAO") VALUES
    (1, 1, 120, '1', 'S', 100, '2024-03-05 10:00:00'),
    (2, 1, 7, '1', 'S', 100, '2024-03-01 10:00:00'),
    (3, 1, 15, '1', 'S', 100, '2024-03-02 10:00:00'),
    (4, 1, 3, '1', 'E', 100, '2024-02-20 10:00:00'),
    (5, 1, 33, '1', 'S', 101, '2024-03-05 11:00:00'),
    (6, 1, 44, '1', 'E', 102, '2024-03-05 12:00:00');
-- Lines 1 (lots 10 and 11) and 2 (lot 20). Lot 11's own date is another day: a carcass counts on
-- its own slaughter date.
INSERT INTO "TELVA_PEC"."LOTE_ABATE" VALUES
    (10, 1, '2024-03-05 00:00:00', 1, 1),
    (11, 2, '2024-03-06 00:00:00', 1, 1),
    (20, 1, '2024-03-05 00:00:00', 2, 1);
-- On 5 March, line 1 has three traced carcasses (the first and last second of the day among
-- them), one untraced, one unknown; line 2 has one; a carcass of a lot that does not exist counts
-- for no line.
INSERT INTO "TELVA_PEC"."REGISTRO_ABATE" ("ID_REGISTRO_ABATE", "ID_LOTE_ABATE", "CODIGO_EMPRESA",
                                          "SEQUENCIA_ABATE", "DATA_ABATE", "RASTREADO") VALUES
    (1, 10, 1, 1, '2024-03-05 00:00:00', 'S'),
    (2, 11, 1, 2, '2024-03-05 23:59:59', 'S'),
    (3, 10, 1, 3, '2024-03-05 12:00:00', 'S'),
    (4, 10, 1, 4, '2024-03-05 08:00:00', 'N'),
    (5, 10, 1, 5, '2024-03-05 09:00:00', NULL),
    (6, 11, 1, 6, '2024-03-06 00:00:00', 'S'),
    (7, 10, 1, 7, '2024-03-04 23:59:59', 'S'),
    (8, 20, 1, 8, '2024-03-05 10:00:00', 'S'),
    (9, 99, 1, 9, '2024-03-05 10:00:00', 'S');
EOF
# The tables as SQL names; the two that checks below name on their own.
NOTA_FISCAL='"TELVA_FIS"."NOTA_FISCAL"'
REGISTRO_ABATE='"TELVA_PEC"."REGISTRO_ABATE"'
TABLES=('"TELVA_FIS"."EMPRESA"' '"TELVA"."USUARIO_EMPRESA"' "$NOTA_FISCAL"
        '"TELVA_PEC"."LOTE_ABATE"' "$REGISTRO_ABATE")
# The same names as a list of SQL texts: 'a', 'b'.
TABLE_TEXTS=$(printf "'%s', " "${TABLES[@]}")
TABLE_TEXTS=${TABLE_TEXTS%, }

super --single-transaction --file="$SQL_DIR/security.sql" > "$WORK/setup.out" 2>&1
status=$?
check "security.sql runs on a fresh database ($(cat "$WORK/setup.out"))" test "$status" -eq 0
super --single-transaction --file="$WORK/tables.sql" > "$WORK/setup.out" 2>&1
status=$?
check "the plant's tables are made ($(cat "$WORK/setup.out"))" test "$status" -eq 0
super --single-transaction --file="$SQL_DIR/routines.sql" > "$WORK/setup.out" 2>&1
status=$?
check "routines.sql runs once the tables exist ($(cat "$WORK/setup.out"))" test "$status" -eq 0
for t in "${TABLES[@]}"; do
    super --command="SELECT telva_security.protect_table('$t')" > "$WORK/setup.out" 2>&1
    status=$?
    check "$t is protected ($(cat "$WORK/setup.out"))" test "$status" -eq 0
done
# Both files and the protection again, as a loader run on an existing plant does.
super --single-transaction --file="$SQL_DIR/security.sql" --file="$SQL_DIR/routines.sql" \
    --command="SELECT count(telva_security.protect_table(t)) FROM unnest(ARRAY[$TABLE_TEXTS]::regclass[]) t" \
    > "$WORK/setup.out" 2>&1
status=$?
check "security.sql, routines.sql and the protection run again ($(cat "$WORK/setup.out"))" test "$status" -eq 0

# Logins: DEMO gets the role; OUTRO is a plant user (telva_login) without it.
super --command="CREATE ROLE \"DEMO\" LOGIN PASSWORD '$DEMO_PW'" \
      --command="CREATE ROLE \"OUTRO\" LOGIN PASSWORD '$OUTRO_PW'" \
      --command="GRANT telva_login TO \"OUTRO\"" > "$WORK/setup.out" 2>&1
status=$?
check "the logins are made ($(cat "$WORK/setup.out"))" test "$status" -eq 0
super --set=rolepw="$ROLE_PW" --set=otherpw="$OTHER_ROLE_PW" > "$WORK/setup.out" 2>&1 << 'EOF'
SELECT telva_security.create_role('TELVA_USER', :'rolepw');
SELECT telva_security.grant_role('TELVA_USER', 'DEMO');
SELECT telva_security.create_role('outra_funcao', :'otherpw');
SELECT telva_security.grant_role('OUTRA_FUNCAO', 'demo');
EOF
status=$?
check "the roles are made and granted ($(cat "$WORK/setup.out"))" test "$status" -eq 0
out=$(super --set=rolepw="$ROLE_PW" << 'EOF'
SELECT r.password_hash LIKE '$2a$10$%' AND strpos(r.password_hash, :'rolepw') = 0
       AND pg_has_role('DEMO', 'telva_login', 'MEMBER')
  FROM telva_security.application_role r WHERE r.role_name = 'TELVA_USER';
EOF
)
check "the role's password is kept as a bcrypt hash; DEMO joined telva_login (got: $out)" [ "$out" = t ]

declare -A ROWS
for t in "${TABLES[@]}"; do
    ROWS[$t]=$(super --command="SELECT count(*) FROM $t")
    check "the fixture has rows in $t (got ${ROWS[$t]})" test "${ROWS[$t]:-0}" -gt 0
done

# --- Without the role ------------------------------------------------------------------------------

for t in "${TABLES[@]}"; do
    echo "SELECT count(*) FROM $t;" | as_demo --set=ON_ERROR_STOP=1
    check "without the role DEMO reads no row of $t (got $status: $(cat "$WORK/out" "$WORK/err"))" \
        [ "$status-$(cat "$WORK/out")" = "0-0" ]
done

# Each routine refuses with Oracle's ORA-01031 naming it.
while IFS='|' read -r call name; do
    echo "$call;" | as_demo --set=ON_ERROR_STOP=1
    want="ERROR:  42501: ORA-01031: privilégios insuficientes em $name: a função TELVA_USER não está habilitada nesta sessão"
    check "without the role $name refuses (got $status: $(cat "$WORK/out" "$WORK/err"))" \
        bash -c "[ $status -ne 0 ] && [ ! -s '$WORK/out' ] && grep -qF '$want' '$WORK/err'"
done << 'EOF'
SELECT "TELVA"."SET_NLS_PARAMETERS"()|TELVA.SET_NLS_PARAMETERS
SELECT "TELVA"."PKG_TELVA.SET_EMPRESA"(1)|TELVA.PKG_TELVA.SET_EMPRESA
SELECT "TELVA"."PKG_TELVA.GET_EMPRESA"()|TELVA.PKG_TELVA.GET_EMPRESA
SELECT "TELVA"."PERMISSAO_EMPRESA"(1)|TELVA.PERMISSAO_EMPRESA
SELECT "TELVA_VEN"."NOTAS_PEDIDO"(100)|TELVA_VEN.NOTAS_PEDIDO
SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1, '2024-03-05')|TELVA_PEC.PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO
EOF

# The ways around the gate a login could try.
while IFS='|' read -r what statement error; do
    echo "$statement;" | as_demo --set=ON_ERROR_STOP=1
    check "DEMO cannot $what (got $status: $(cat "$WORK/out" "$WORK/err"))" \
        bash -c "[ $status -ne 0 ] && grep -qF '$error' '$WORK/err'"
done << 'EOF'
read the role hashes|SELECT * FROM telva_security.application_role|permission denied for table application_role
read the enabled sessions|SELECT * FROM telva_security.enabled_session|permission denied for table enabled_session
record its session|INSERT INTO telva_security.enabled_session (pid, backend_start, login_name, role_name) SELECT pid, backend_start, usename, 'TELVA_USER' FROM pg_stat_activity WHERE pid = pg_backend_pid()|permission denied for table enabled_session
grant itself the role|SELECT telva_security.grant_role('TELVA_USER', 'OUTRO')|permission denied for function grant_role
change the role's password|SELECT telva_security.create_role('TELVA_USER', 'x')|permission denied for function create_role
turn the table's row security off|ALTER TABLE "TELVA_FIS"."NOTA_FISCAL" DISABLE ROW LEVEL SECURITY|must be owner of table NOTA_FISCAL
act as the tables' owner|SET ROLE telva_owner|permission denied to set role "telva_owner"
EOF
# COPY goes through row security as well: it copies nothing.
echo "COPY $NOTA_FISCAL TO STDOUT;" | as_demo --set=ON_ERROR_STOP=1
check "COPY of a table gives no row without the role (got $status: $(cat "$WORK/out" "$WORK/err"))" \
    [ "$status-$(cat "$WORK/out")" = "0-" ]

# --- Refusals of enable_role -------------------------------------------------------------------------

# LOGIN|ROLE ARGUMENT|PASSWORD ARGUMENT|NAME IN THE MESSAGE. After a refusal the session still
# reads nothing.
while IFS='|' read -r login role password name; do
    if [ "$login" = DEMO ]; then login_pw=$DEMO_PW; else login_pw=$OUTRO_PW; fi
    printf '%s\n' "SELECT telva_security.enable_role($role, $password);" \
        "SELECT count(*) FROM $NOTA_FISCAL;" |
        as_login "$login" "$login_pw" > "$WORK/out" 2> "$WORK/err"
    what="$login enabling $role with $password"
    check "$what is refused as ORA-01979, SQLSTATE 28P01 (got: $(cat "$WORK/err"))" \
        grep -qxF "ERROR:  28P01: ORA-01979: senha ausente ou inválida para a função '$name'" "$WORK/err"
    check "$what: the session still reads nothing (got: $(cat "$WORK/out"))" [ "$(cat "$WORK/out")" = 0 ]
    check "$what: no password in the message" \
        bash -c "! grep -qF -e '$ROLE_PW' -e '$WRONG_PW' -e '$OTHER_ROLE_PW' '$WORK/err'"
    cp "$WORK/err" "$WORK/refusal-$login-$name-${password//[^a-z]/}.err"
done << 'EOF'
DEMO|'TELVA_USER'|:'wrongpw'|TELVA_USER
DEMO|'TELVA_USER'|''|TELVA_USER
DEMO|'TELVA_USER'|NULL|TELVA_USER
DEMO|'TELVA_USER'|:'otherpw'|TELVA_USER
DEMO|NULL|:'rolepw'|
OUTRO|'TELVA_USER'|:'rolepw'|TELVA_USER
DEMO|'NINGUEM'|:'rolepw'|NINGUEM
EOF
# A wrong password and a role not granted are the same refusal, word for word.
check "a wrong role password and a role not granted give the same message" \
    cmp -s "$WORK/refusal-DEMO-TELVA_USER-wrongpw.err" "$WORK/refusal-OUTRO-TELVA_USER-rolepw.err"

# --- With the role -------------------------------------------------------------------------------------

for t in "${TABLES[@]}"; do
    { enable_lines; echo "SELECT count(*) FROM $t;"; } | as_demo --set=ON_ERROR_STOP=1
    check "with the role DEMO reads the ${ROWS[$t]} rows of $t (got $status: $(cat "$WORK/out" "$WORK/err"))" \
        [ "$status-$(cat "$WORK/out")" = "0-${ROWS[$t]}" ]
done

# SETUP|QUERY|RESULT: each case in a session of its own that enabled the role; SETUP's output is
# dropped. NULL is the routine's NULL.
while IFS='|' read -r setup query expected; do
    { enable_lines; printf '\\o /dev/null\n%s;\n\\o\n' "$setup"; echo "$query;"; } |
        as_demo --set=ON_ERROR_STOP=1
    check "${setup:+$setup; }$query gives $expected (got $status: $(cat "$WORK/out" "$WORK/err"))" \
        [ "$status-$(cat "$WORK/out")" = "0-$expected" ]
done << 'EOF'
|SELECT "TELVA"."PKG_TELVA.GET_EMPRESA"()|0
SELECT "TELVA"."PKG_TELVA.SET_EMPRESA"(12)|SELECT "TELVA"."PKG_TELVA.GET_EMPRESA"()|12
SELECT "TELVA"."PKG_TELVA.SET_EMPRESA"(12.50)|SELECT "TELVA"."PKG_TELVA.GET_EMPRESA"()|12.5
SELECT "TELVA"."PKG_TELVA.SET_EMPRESA"(7); SELECT "TELVA"."PKG_TELVA.SET_EMPRESA"(NULL)|SELECT "TELVA"."PKG_TELVA.GET_EMPRESA"()|0
SELECT "TELVA"."PKG_TELVA.SET_EMPRESA"(7); RESET ALL|SELECT "TELVA"."PKG_TELVA.GET_EMPRESA"()|0
BEGIN; SELECT "TELVA"."PKG_TELVA.SET_EMPRESA"(7); ROLLBACK|SELECT "TELVA"."PKG_TELVA.GET_EMPRESA"()|0
|SELECT "TELVA"."PERMISSAO_EMPRESA"(1)|1
|SELECT "TELVA"."PERMISSAO_EMPRESA"(1.0)|1
|SELECT "TELVA"."PERMISSAO_EMPRESA"(2)|0
|SELECT "TELVA"."PERMISSAO_EMPRESA"(3)|0
|SELECT "TELVA"."PERMISSAO_EMPRESA"(NULL)|0
|SELECT "TELVA"."PERMISSAO_EMPRESA"(1.5)|0
|SELECT "TELVA"."PERMISSAO_EMPRESA"(1e30)|0
|SELECT "TELVA_VEN"."NOTAS_PEDIDO"(100)|7, 15, 120
|SELECT "TELVA_VEN"."NOTAS_PEDIDO"(101)|33
|SELECT "TELVA_VEN"."NOTAS_PEDIDO"(102)|NULL
|SELECT "TELVA_VEN"."NOTAS_PEDIDO"(103)|NULL
|SELECT "TELVA_VEN"."NOTAS_PEDIDO"(NULL)|NULL
|SELECT "TELVA_VEN"."NOTAS_PEDIDO"(100.5)|NULL
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1, '2024-03-05')|3
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1, '2024-03-05 14:30:00')|3
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1, DATE '2024-03-05')|3
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1, '2024-03-04')|1
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1, '2024-03-06 23:59:59')|1
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1, '2024-03-07')|0
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(2, '2024-03-05')|1
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(3, '2024-03-05')|0
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(NULL, '2024-03-05')|0
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1, NULL)|0
|SELECT "TELVA_PEC"."PKG_ORDEM_COMPRA_GADO.TOTAL_ABATIDO_RASTREADO"(1.5, '2024-03-05')|0
|SELECT to_char(TIMESTAMP '2024-03-05 07:08:09')|2024-03-05 07:08:09
SELECT "TELVA"."SET_NLS_PARAMETERS"()|SELECT to_char(TIMESTAMP '2024-03-05 07:08:09')|05/03/2024 07:08:09
SELECT "TELVA"."SET_NLS_PARAMETERS"()|SELECT to_char("DATA_ABATE") FROM "TELVA_PEC"."REGISTRO_ABATE" WHERE "ID_REGISTRO_ABATE" = 2|05/03/2024 23:59:59
EOF

# A parallel worker is a process of its own: a query that workers run must still see the session's
# role, in the tables and in the routines it calls.
as_demo --set=ON_ERROR_STOP=1 << EOF
$(enable_lines)
SET parallel_setup_cost = 0;
SET parallel_tuple_cost = 0;
SET min_parallel_table_scan_size = 0;
SET force_parallel_mode = on;
SELECT count(*) FROM $REGISTRO_ABATE;
SELECT string_agg("TELVA_VEN"."NOTAS_PEDIDO"("SEQUENCIAL_PEDIDO"), ' / ' ORDER BY "ID_NOTA_FISCAL")
  FROM $NOTA_FISCAL WHERE "TIPO_NOTA" = 'S';
EOF
check "queries run in parallel see the role (got $status: $(cat "$WORK/out" "$WORK/err"))" \
    [ "$status-$(tr '\n' '#' < "$WORK/out")" = "0-${ROWS[$REGISTRO_ABATE]}#7, 15, 120 / 7, 15, 120 / 7, 15, 120 / 33#" ]

# WHAT|STATEMENTS|ROWS OF "TELVA_FIS"."NOTA_FISCAL" READ AFTER THEM (ALL or 0), errors let through.
while IFS='|' read -r what statements expected; do
    [ "$expected" = ALL ] && expected=${ROWS[$NOTA_FISCAL]}
    { printf '\\o /dev/null\n%s\n\\o\n' "$statements"; echo "SELECT count(*) FROM $NOTA_FISCAL;"; } |
        as_demo
    check "$what: reads $expected rows (got: $(cat "$WORK/out" "$WORK/err"))" \
        [ "$(tail -n 1 "$WORK/out")" = "$expected" ]
done << 'EOF'
the role named in lower case|SELECT telva_security.enable_role('telva_user', :'rolepw');|ALL
the role, then a wrong password|SELECT telva_security.enable_role('TELVA_USER', :'rolepw'); SELECT telva_security.enable_role('TELVA_USER', :'wrongpw');|ALL
the role, then no role|SELECT telva_security.enable_role('TELVA_USER', :'rolepw'); SELECT telva_security.disable_role();|0
the role, then another role|SELECT telva_security.enable_role('TELVA_USER', :'rolepw'); SELECT telva_security.enable_role('OUTRA_FUNCAO', :'otherpw');|0
another role only|SELECT telva_security.enable_role('OUTRA_FUNCAO', :'otherpw');|0
the role in a transaction rolled back|BEGIN; SELECT telva_security.enable_role('TELVA_USER', :'rolepw'); ROLLBACK;|0
the role, then DISCARD ALL (the role stays for the session)|SELECT telva_security.enable_role('TELVA_USER', :'rolepw'); DISCARD ALL;|ALL
EOF

# --- Another session of DEMO while one has the role ------------------------------------------------

coproc SESSION_A { PGAPPNAME=session-a as_login DEMO "$DEMO_PW" --set=ON_ERROR_STOP=1 2> "$WORK/a.err"; }
a_pid=$SESSION_A_PID a_out='' a_in=''
own_coproc_fds a_out a_in "${SESSION_A[@]}"
{ enable_lines; echo "SELECT count(*) FROM $NOTA_FISCAL;"; } >&"$a_in"
a_first=
read -r a_first <&"$a_out"
check "session A enabled the role (got: $a_first $(cat "$WORK/a.err"))" \
    [ "$a_first" = "${ROWS[$NOTA_FISCAL]}" ]

for t in "${TABLES[@]}"; do
    echo "SELECT count(*) FROM $t;" | as_demo --set=ON_ERROR_STOP=1
    check "meanwhile another session of DEMO reads no row of $t (got $status: $(cat "$WORK/out" "$WORK/err"))" \
        [ "$status-$(cat "$WORK/out")" = "0-0" ]
done
echo "SELECT telva_security.role_enabled();" | as_demo --set=ON_ERROR_STOP=1
check "meanwhile role_enabled() is false in the other session (got: $(cat "$WORK/out" "$WORK/err"))" \
    [ "$(cat "$WORK/out")" = f ]
echo 'SELECT "TELVA_VEN"."NOTAS_PEDIDO"(100);' | as_demo --set=ON_ERROR_STOP=1
check "meanwhile a routine refuses in the other session (got: $(cat "$WORK/err"))" \
    grep -qF "ORA-01031: privilégios insuficientes em TELVA_VEN.NOTAS_PEDIDO" "$WORK/err"

# A session that ended leaves its row; the next enable_role removes it and keeps the live ones.
super --command="INSERT INTO telva_security.enabled_session (pid, backend_start, login_name, role_name)
                 VALUES (-1, now(), 'DEMO', 'TELVA_USER')"
{ enable_lines; echo "SELECT 1;"; } | as_demo --set=ON_ERROR_STOP=1
out=$(super --command="SELECT count(*) FILTER (WHERE e.pid = -1) || ' ' ||
                              count(*) FILTER (WHERE a.application_name = 'session-a')
                         FROM telva_security.enabled_session e
                         LEFT JOIN pg_stat_activity a USING (pid, backend_start)")
check "enable_role removes the row of an ended session and keeps session A's (got: $out)" [ "$out" = "0 1" ]

echo "SELECT count(*) FROM $NOTA_FISCAL;" >&"$a_in"
a_second=
read -r a_second <&"$a_out"
check "session A still reads its rows (got: $a_second)" [ "$a_second" = "${ROWS[$NOTA_FISCAL]}" ]
exec {a_in}>&-
wait "$a_pid"
a_status=$?
check "session A ends cleanly (got $a_status: $(cat "$WORK/a.err"))" \
    bash -c "[ $a_status -eq 0 ] && [ ! -s '$WORK/a.err' ]"
exec {a_out}<&-

# A new session that gets the process id of one that had the role inherits nothing: its row
# differs by the process's start time only, which alone keeps it closed.
cat > "$WORK/as_superuser.sh" << EOF
#!/usr/bin/env bash
source "$HERE/../support/private_postgres.sh"
private_postgres_psql "$PG" "\$@"
EOF
PGAPPNAME=pid-reused as_demo --set=ON_ERROR_STOP=1 << EOF
\\! bash $WORK/as_superuser.sh --command="INSERT INTO telva_security.enabled_session (pid, backend_start, login_name, role_name) SELECT pid, backend_start - interval '1 second', usename, 'TELVA_USER' FROM pg_stat_activity WHERE application_name = 'pid-reused'"
SELECT count(*) FROM $NOTA_FISCAL;
\\! bash $WORK/as_superuser.sh --command="UPDATE telva_security.enabled_session e SET backend_start = a.backend_start FROM pg_stat_activity a WHERE a.application_name = 'pid-reused' AND e.pid = a.pid"
SELECT count(*) FROM $NOTA_FISCAL;
EOF
check "a row of an earlier session with the same process id opens nothing; with this session's start it would (got $status: $(tr '\n' ' ' < "$WORK/out") $(cat "$WORK/err"))" \
    [ "$status-$(tr '\n' ' ' < "$WORK/out")" = "0-0 ${ROWS[$NOTA_FISCAL]} " ]

# A revoked role is gone from the login's sessions at once.
coproc SESSION_R { as_login DEMO "$DEMO_PW" --set=ON_ERROR_STOP=1 2> "$WORK/r.err"; }
r_pid=$SESSION_R_PID r_out='' r_in=''
own_coproc_fds r_out r_in "${SESSION_R[@]}"
{ enable_lines; echo "SELECT count(*) FROM $NOTA_FISCAL;"; } >&"$r_in"
r_first=
read -r r_first <&"$r_out"
super --command="SELECT telva_security.revoke_role('TELVA_USER', 'DEMO')" > /dev/null
echo "SELECT count(*) FROM $NOTA_FISCAL;" >&"$r_in"
r_second=
read -r r_second <&"$r_out"
exec {r_in}>&-
wait "$r_pid"
exec {r_out}<&-
check "revoke_role closes the plant to a session that had the role (got: $r_first then $r_second)" \
    [ "$r_first-$r_second" = "${ROWS[$NOTA_FISCAL]}-0" ]
{ enable_lines; echo "SELECT 1;"; } | as_demo
check "after revoke_role the right password is refused (got: $(cat "$WORK/err"))" \
    grep -qF "ORA-01979: senha ausente ou inválida para a função 'TELVA_USER'" "$WORK/err"

# --- The server's log --------------------------------------------------------------------------------

# The server logs a failed statement's text at its default settings: a statement that fails with a
# marker shows it. The refused enable_role calls above left their messages, not their statements.
echo "SELECT 'log-marker-$$'::integer;" | as_demo
check "the server's log holds the statements that fail" grep -qE "STATEMENT: +SELECT 'log-marker-$$'" "$PG/server.log"
check "the server's log holds the role refusals" grep -qF "ORA-01979: senha ausente ou inválida" "$PG/server.log"
check "the wrong role password is nowhere in the server's log" bash -c "! grep -qF '$WRONG_PW' '$PG/server.log'"
check "the role password is nowhere in the server's log" bash -c "! grep -qF '$ROLE_PW' '$PG/server.log'"

checks_done
