#!/usr/bin/env bash
# The command line against a real PostgreSQL server through the PostgreSQL ODBC driver
# ("PostgreSQL Unicode"), over TCP and over the server's Unix socket: a private server started for
# this test (tests/support/private_postgres.sh), with orafce in its database and the sample plant
# loaded by `shipmap sample-db --server`.
# Usage: postgres_cli_test.sh PATH/TO/shipmap
# The ODBC drivers come from the configuration the build writes (ODBCSYSINI, ODBCINI).
set -uo pipefail
SHIPMAP=$1
WORK=$(mktemp -d)
PG=$(mktemp -d)
source "$(dirname "$0")/../support/check.sh"
source "$(dirname "$0")/../support/private_postgres.sh"
trap 'private_postgres_stop "$PG"; rm -rf "$WORK" "$PG"' EXIT
unset SHIPMAP_CONFIG
export SHIPMAP_ROLE_PASSWORD=PGCLIROLE
# The driver's and the server's own texts in English, as the checks below read them.
export LC_ALL=C.UTF-8

if ! private_postgres_start "$PG"; then
    echo "FAILED: the private PostgreSQL server did not start (see above)" >&2
    exit 1
fi

# orafce, over the socket: nvl from the schema oracle through the database's search_path, decode
# (which must always be written oracle.decode) and Oracle's DUAL.
out=$(private_postgres_psql "$PG" --tuples-only --no-align --field-separator=' ' \
      --command="SELECT nvl(NULL::int, 3), oracle.decode(1, 1, 'a', 'b'), dummy FROM dual" 2>&1)
check "orafce answers over the socket (got: $out)" [ "$out" = "3 a X" ]

TCP="Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$PG_PORT;Database=$PG_DATABASE"
SOCKET="Driver=PostgreSQL Unicode;Servername=$PG_SOCKET_DIR;Port=$PG_PORT;Database=$PG_DATABASE"
printf '%s\n' "$PG_PASSWORD" > "$WORK/admin-password"
chmod 600 "$WORK/admin-password"
export SHIPMAP_PASSWORD=pg-cli-demo-$$

# The sample plant loaded into the server as it is written into a file: the same seed, the same
# rows (the summary lines are the same).
SAMPLE=(--days 3 --heads-per-day 8 --seed 5)
LOAD=("$SHIPMAP" sample-db --server "$TCP" --user "$PG_USER" --password-file "$WORK/admin-password"
      "${SAMPLE[@]}")
"$SHIPMAP" sample-db "$WORK/plant.db" "${SAMPLE[@]}" > "$WORK/file-summary.txt"
"${LOAD[@]}" > "$WORK/server-summary.txt" 2> "$WORK/err.txt"
check "sample-db --server loads the plant (said: $(cat "$WORK/err.txt"))" test $? -eq 0
check "the server's plant has the file's rows" cmp -s "$WORK/file-summary.txt" "$WORK/server-summary.txt"
"${LOAD[@]}" > /dev/null 2> "$WORK/err.txt"
check "a second load without --force is refused" test $? -eq 1
check "the refusal says the plant is there" grep -q 'já tem uma fábrica.*--force' "$WORK/err.txt"
"${LOAD[@]}" --force > /dev/null 2> "$WORK/err.txt"
check "--force replaces the plant (said: $(cat "$WORK/err.txt"))" test $? -eq 0
check "the loader's messages hold no password" \
  bash -c "! grep -qF -e '$PG_PASSWORD' -e '$SHIPMAP_PASSWORD' -e '$SHIPMAP_ROLE_PASSWORD' '$WORK/err.txt'"

# The same report from the server as from the file, byte for byte, for both views and the filters
# that change the statements (dates or none, family, qualification, packing list), and a run that
# finds nothing is refused alike.
# CASE: the filters
filters=(
  "--from 29/11/2026 --to 01/12/2026"
  "--from 30/11/2026 --to 30/11/2026"
  "--from 29/11/2026 --to 01/12/2026 --family 1"
  "--from 29/11/2026 --to 01/12/2026 --family 3"
  "--from 29/11/2026 --to 01/12/2026 --qualification 1"
  "--from 29/11/2026 --to 01/12/2026 --qualification 2 --family 2"
  "--no-date-filter --packing-list 1"
  "--no-date-filter --packing-list 2 --family 1"
  "--from 29/11/2026 --to 01/12/2026 --packing-list 3"
  "--from 01/01/2020 --to 02/01/2020"
)
compared=0
for line in 1 2; do
  for view in product invoice; do
    for f in "${filters[@]}"; do
      # shellcheck disable=SC2086 # the filters are words
      "$SHIPMAP" report --db "$WORK/plant.db" --user DEMO --company 1 --line $line $f --view $view \
        --print-time "2026-12-02 10:00:00" --text --out "$WORK/file.txt" > /dev/null 2> "$WORK/file-err.txt"
      file_status=$?
      # shellcheck disable=SC2086
      "$SHIPMAP" report --server "$TCP" --user DEMO --company 1 --line $line $f --view $view \
        --print-time "2026-12-02 10:00:00" --text --out "$WORK/server.txt" > /dev/null 2> "$WORK/server-err.txt"
      server_status=$?
      name="line $line, $view, $f"
      check "$name: the same status (file $file_status, server $server_status: $(cat "$WORK/server-err.txt"))" \
        test "$file_status" -eq "$server_status"
      if [ "$file_status" -eq 0 ]; then
        check "$name: the same pages" cmp -s "$WORK/file.txt" "$WORK/server.txt"
        compared=$((compared + 1))
      else
        check "$name: the same refusal" cmp -s "$WORK/file-err.txt" "$WORK/server-err.txt"
      fi
      rm -f "$WORK/file.txt" "$WORK/server.txt"
    done
  done
done
check "most cases print pages (compared $compared)" test "$compared" -ge 20
# The spreadsheet too: typed numbers and dates, the same cells.
for format in csv xlsx; do
  "$SHIPMAP" report --db "$WORK/plant.db" --user DEMO --company 1 --line 1 --from 29/11/2026 \
    --to 01/12/2026 --format $format --out "$WORK/file.$format" > /dev/null 2>&1
  check "$format: written from the file" test -s "$WORK/file.$format"
  "$SHIPMAP" report --server "$SOCKET" --user DEMO --company 1 --line 1 --from 29/11/2026 \
    --to 01/12/2026 --format $format --out "$WORK/server.$format" > /dev/null 2>&1
  check "$format: written from the server" test -s "$WORK/server.$format"
  if [ $format = csv ]; then
    check "csv: the same file from the server as from the file" cmp -s "$WORK/file.csv" "$WORK/server.csv"
  else
    check "xlsx: the same sheet from the server as from the file" \
      bash -c "cmp -s <(unzip -p '$WORK/file.xlsx' xl/worksheets/sheet1.xml) <(unzip -p '$WORK/server.xlsx' xl/worksheets/sheet1.xml)"
  fi
done

# Eight runs at once against the server, each the same as the run alone.
RUN=(--user DEMO --company 1 --line 1 --from 29/11/2026 --to 01/12/2026 --print-time "2026-12-02 10:00:00" --text)
"$SHIPMAP" report --server "$TCP" "${RUN[@]}" --out "$WORK/alone.txt" > /dev/null 2>&1
pids=()
for i in 1 2 3 4 5 6 7 8; do
  "$SHIPMAP" report --server "$TCP" "${RUN[@]}" --out "$WORK/together-$i.txt" > /dev/null 2>&1 &
  pids+=($!)
done
for i in 1 2 3 4 5 6 7 8; do
  wait "${pids[$((i - 1))]}"
  check "run $i of 8 at once: written" test $? -eq 0
  check "run $i of 8 at once: the same as alone" cmp -s "$WORK/alone.txt" "$WORK/together-$i.txt"
done

# The link dropped in the middle of a run, as an administrator's pg_terminate_backend drops it:
# another session holds a table of the report locked, the run's session waits for it and is
# ended there. The run fails as a lost connection, said in Portuguese, and leaves no file; the
# next run connects again and writes the same pages.
locker_sql=(--command='BEGIN' --command='LOCK TABLE "TELVA_FIS"."NOTA_FISCAL" IN ACCESS EXCLUSIVE MODE'
            --command='SELECT pg_sleep(600)')
private_postgres_psql "$PG" "${locker_sql[@]}" > /dev/null 2>&1 &
locker=$!
# Waits on the server (up to 60 s) until CONDITION holds in pg_stat_activity or pg_locks.
wait_on_server() {  # CONDITION
    private_postgres_psql "$PG" --command="DO \$\$ BEGIN FOR i IN 1..6000 LOOP
        PERFORM pg_stat_clear_snapshot(); EXIT WHEN $1; PERFORM pg_sleep(0.01); END LOOP; END \$\$"
}
wait_on_server "EXISTS (SELECT FROM pg_locks WHERE mode = 'AccessExclusiveLock' AND granted
                        AND relation = '\"TELVA_FIS\".\"NOTA_FISCAL\"'::regclass)"
"$SHIPMAP" report --server "$TCP" "${RUN[@]}" --out "$WORK/dropped.txt" > /dev/null 2> "$WORK/err.txt" &
run=$!
wait_on_server "EXISTS (SELECT FROM pg_stat_activity WHERE usename = 'DEMO' AND wait_event_type = 'Lock')"
ended=$(private_postgres_psql "$PG" --tuples-only --no-align --command="SELECT count(pg_terminate_backend(pid))
    FROM pg_stat_activity WHERE usename = 'DEMO' AND wait_event_type = 'Lock'")
check "the run's session waited for the locked table and was ended (ended: $ended)" [ "$ended" = 1 ]
wait "$run"
status=$?
private_postgres_psql "$PG" --command="SELECT pg_cancel_backend(pid) FROM pg_stat_activity
    WHERE query = 'SELECT pg_sleep(600)'" > /dev/null
wait "$locker"
check "a dropped link fails the run (status $status: $(cat "$WORK/err.txt"))" test "$status" -eq 1
check "a dropped link is said in Portuguese" \
    grep -qF "shipmap report: A conexão com o banco de dados foi perdida: " "$WORK/err.txt"
check "a dropped link leaves no file" test ! -e "$WORK/dropped.txt"
"$SHIPMAP" report --server "$TCP" "${RUN[@]}" --out "$WORK/after-drop.txt" > /dev/null 2>&1
check "the run after a dropped link writes the same pages" cmp -s "$WORK/alone.txt" "$WORK/after-drop.txt"

# The plant's user, and a login of the server who was never granted the application role.
OPERADOR_PW=pg-cli-operador-$$
private_postgres_psql "$PG" --command="CREATE ROLE operador LOGIN PASSWORD '$OPERADOR_PW'"
check "the server's other login is made" test $? -eq 0

# Runs `shipmap sql` as USER with PASSWORD on SERVER; the status, standard output and standard
# error are left in $status, $WORK/out.txt and $WORK/err.txt. A connection that hangs is ended
# (status 124) rather than waited for.
run_sql() {  # USER PASSWORD SERVER
    echo "SELECT COUNT(*) AS N FROM TELVA_VEN.PEDIDO" |
        SHIPMAP_PASSWORD=$2 timeout 60 "$SHIPMAP" sql --server "$3" --user "$1" \
        > "$WORK/out.txt" 2> "$WORK/err.txt"
    status=$?
}
# NAME USER PASSWORD SERVER STATUS TEXT: the status, TEXT in the message, and no password in it.
expect() {
    local name=$1 user=$2 password=$3 server=$4 want_status=$5 text=$6
    run_sql "$user" "$password" "$server"
    check "$name: status $want_status (got $status: $(cat "$WORK/err.txt"))" test "$status" -eq "$want_status"
    check "$name: the message says \"$text\"" grep -qF "$text" "$WORK/err.txt"
    check "$name: no password in the output" \
        bash -c "! grep -qF -e '$password' -e '$OPERADOR_PW' -e '$PG_PASSWORD' -e '$SHIPMAP_ROLE_PASSWORD' '$WORK/out.txt' '$WORK/err.txt'"
}

orders=$(echo "SELECT COUNT(*) AS N FROM TELVA_VEN.PEDIDO" | "$SHIPMAP" sql --db "$WORK/plant.db" --user DEMO | tail -1)
refused_role="ORA-01979: senha ausente ou inválida para a função 'TELVA_USER'"
for transport in TCP SOCKET; do
    server=${!transport}
    run_sql DEMO "$SHIPMAP_PASSWORD" "$server"
    check "$transport, the plant's user: the statement answers as the file does" \
        test "$(tail -1 "$WORK/out.txt")" = "$orders"
    expect "$transport, a login without the role" operador "$OPERADOR_PW" "$server" 1 "$refused_role"
    expect "$transport, a wrong password" DEMO wrong-pw-$$ "$server" 1 \
        "password authentication failed for user \"DEMO\""
    check "$transport, a wrong password is said as the plant says it" \
        grep -qF ": ORA-01017: nome do usuário/senha inválido; logon negado (o servidor disse: " \
        "$WORK/err.txt"
    # The server answers an unknown user as it answers a wrong password.
    expect "$transport, an unknown user" ninguem "$OPERADOR_PW" "$server" 1 \
        "password authentication failed for user \"ninguem\""
done
SHIPMAP_ROLE_PASSWORD=NOT-THE-ROLE-PW expect "a wrong role password" DEMO "$SHIPMAP_PASSWORD" "$TCP" 1 "$refused_role"

# A locked login (NOLOGIN) and an expired password (VALID UNTIL in the past). The server tells a
# client no more of an expired password than of a wrong one: both are the plant's ORA-01017.
LOCKED_PW=pg-cli-bloqueado-$$ EXPIRED_PW=pg-cli-vencido-$$
private_postgres_psql "$PG" --command="CREATE ROLE bloqueado NOLOGIN PASSWORD '$LOCKED_PW'" \
    --command="CREATE ROLE vencido LOGIN PASSWORD '$EXPIRED_PW' VALID UNTIL '2020-01-01'"
check "the locked and the expired logins are made" test $? -eq 0
expect "a locked login" bloqueado "$LOCKED_PW" "$TCP" 1 \
    ": ORA-28000: a conta está bloqueada (o servidor disse: "
check "a locked login: the server's cause" grep -qF 'role "bloqueado" is not permitted to log in' "$WORK/err.txt"
expect "an expired password" vencido "$EXPIRED_PW" "$TCP" 1 \
    ": ORA-01017: nome do usuário/senha inválido; logon negado (o servidor disse: "

# A user who skips the role step (psql, logged on as the plant's user) reads nothing of the plant.
out=$(PGPASSWORD=$SHIPMAP_PASSWORD /usr/lib/postgresql/15/bin/psql -X -h 127.0.0.1 -p "$PG_PORT" \
      -U DEMO -d "$PG_DATABASE" --tuples-only --no-align \
      --command='SELECT count(*) FROM "TELVA_VEN"."PEDIDO"' 2>&1)
check "the plant's user without the role step reads no row (got: $out)" [ "$out" = 0 ]

refused_login="Não foi possível conectar à fonte de dados ODBC"
# The server stopped: nothing listens on the port, and the socket is gone.
private_postgres_stop "$PG"
check "the server stops" test $? -eq 0
expect "TCP, the server down" DEMO "$SHIPMAP_PASSWORD" "$TCP" 1 "$refused_login"
check "TCP, the server down: the cause" grep -qF "Connection refused" "$WORK/err.txt"
check "TCP, the server down: said in Portuguese" \
    grep -qF "o servidor recusou a conexão (nenhum servidor atende nesse endereço e porta)" \
    "$WORK/err.txt"
expect "SOCKET, the server down" DEMO "$SHIPMAP_PASSWORD" "$SOCKET" 1 "$refused_login"
check "SOCKET, the server down: the cause" grep -qF ".s.PGSQL.$PG_PORT\" failed: No such file" "$WORK/err.txt"
check "SOCKET, the server down: said in Portuguese" \
    grep -qF "nenhum servidor atende nesse endereço (a pasta do soquete não tem o servidor)" \
    "$WORK/err.txt"

checks_done
