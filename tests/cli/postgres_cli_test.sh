#!/usr/bin/env bash
# The command line against a real PostgreSQL server through the PostgreSQL ODBC driver
# ("PostgreSQL Unicode"), over TCP and over the server's Unix socket: a private server started for
# this test (tests/support/private_postgres.sh), with orafce in its database.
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

# The plant's user: an ordinary login, not the server's superuser.
OPERADOR_PW=pg-cli-operador-$$
private_postgres_psql "$PG" --command="CREATE ROLE operador LOGIN PASSWORD '$OPERADOR_PW'"
check "the plant's user is made" test $? -eq 0

TCP="Driver=PostgreSQL Unicode;Servername=127.0.0.1;Port=$PG_PORT;Database=$PG_DATABASE"
SOCKET="Driver=PostgreSQL Unicode;Servername=$PG_SOCKET_DIR;Port=$PG_PORT;Database=$PG_DATABASE"

# What the program says today to a PostgreSQL server that took the login: the product is not one
# it speaks (Oracle or SQLite only). When PostgreSQL becomes a product of the program, this is the
# line to change: the login with the right password then reads the row (3) of the statement.
TAKEN_LOGIN_STATUS=1
TAKEN_LOGIN_SAYS="é um banco de dados PostgreSQL; este programa conecta-se somente a Oracle ou a SQLite."

# Runs `shipmap sql` as USER with PASSWORD on SERVER; the status, standard output and standard
# error are left in $status, $WORK/out.txt and $WORK/err.txt. A connection that hangs is ended
# (status 124) rather than waited for.
run_sql() {  # USER PASSWORD SERVER
    echo "SELECT nvl(CAST(NULL AS INTEGER), 3) AS N FROM dual" |
        SHIPMAP_PASSWORD=$2 timeout 60 "$SHIPMAP" sql --server "$3" --user "$1" \
        > "$WORK/out.txt" 2> "$WORK/err.txt"
    status=$?
}
# NAME USER PASSWORD SERVER STATUS TEXT: the status, TEXT and the data source in the message, and
# the password nowhere in it.
expect() {
    local name=$1 user=$2 password=$3 server=$4 want_status=$5 text=$6
    run_sql "$user" "$password" "$server"
    check "$name: status $want_status (got $status: $(cat "$WORK/err.txt"))" test "$status" -eq "$want_status"
    check "$name: the message names the data source" grep -qF "fonte de dados ODBC \"$server\"" "$WORK/err.txt"
    check "$name: the message says \"$text\"" grep -qF "$text" "$WORK/err.txt"
    check "$name: no password in the output" \
        bash -c "! grep -qF -e '$password' -e '$OPERADOR_PW' -e '$PG_PASSWORD' '$WORK/out.txt' '$WORK/err.txt'"
}

refused_login="Não foi possível conectar à fonte de dados ODBC"
for transport in TCP SOCKET; do
    server=${!transport}
    expect "$transport, the right password" operador "$OPERADOR_PW" "$server" \
        "$TAKEN_LOGIN_STATUS" "$TAKEN_LOGIN_SAYS"
    expect "$transport, a wrong password" operador wrong-pw-$$ "$server" 1 \
        "password authentication failed for user \"operador\""
    # The server answers an unknown user as it answers a wrong password.
    expect "$transport, an unknown user" ninguem "$OPERADOR_PW" "$server" 1 \
        "password authentication failed for user \"ninguem\""
done

# The server stopped: nothing listens on the port, and the socket is gone.
private_postgres_stop "$PG"
check "the server stops" test $? -eq 0
expect "TCP, the server down" operador "$OPERADOR_PW" "$TCP" 1 "$refused_login"
check "TCP, the server down: the cause" grep -qF "Connection refused" "$WORK/err.txt"
expect "SOCKET, the server down" operador "$OPERADOR_PW" "$SOCKET" 1 "$refused_login"
check "SOCKET, the server down: the cause" grep -qF ".s.PGSQL.$PG_PORT\" failed: No such file" "$WORK/err.txt"

checks_done
