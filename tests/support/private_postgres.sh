#!/usr/bin/env bash
# A PostgreSQL 15 server of the test's own, in a folder of its own: never the machine's clusters
# (no /etc/postgresql, no port 5432, no /var/run/postgresql). It listens on a Unix socket in that
# folder and on a free TCP port of 127.0.0.1, asks every client for a password (scram-sha-256),
# and has the database "plant" with the orafce extension created (and its schema oracle first in
# the database's search_path).
#
# As a program:   private_postgres.sh start DIR | stop DIR | restart DIR | psql DIR [psql arguments...]
# Sourced:        private_postgres_start DIR, private_postgres_stop DIR, private_postgres_restart DIR,
#                 private_postgres_psql DIR [psql arguments...]
#
# DIR is an empty folder of the test's (made when missing); it should be a folder of its own
# (mktemp -d), since run as root the server runs as the system user postgres and DIR becomes
# that user's. After a start, DIR/server.env holds, one KEY=VALUE a line:
#   PG_PORT, PG_SOCKET_DIR (DIR itself), PG_USER (the superuser), PG_PASSWORD (made up for this
#   server), PG_DATABASE (plant)
# and the sourced start also sets them as variables of the calling shell. Sourcing unsets the
# PG* variables that would point libpq (psql, the PostgreSQL ODBC driver) elsewhere.
#
# A server that does not start is an error naming the cause, with the tail of the server's log on
# standard error; start then stops whatever it started. Stop the server before removing DIR,
# also when the test fails (a trap on EXIT).

PRIVATE_POSTGRES_BIN=${PRIVATE_POSTGRES_BIN:-/usr/lib/postgresql/15/bin}

_private_postgres_fail() {
    echo "private_postgres: $*" >&2
    return 1
}

# Runs a command as the server's owner: the system user postgres when we are root (the server
# refuses to run as root), else ourselves; from DIR, which that user can always enter.
_private_postgres_as_owner() {
    local dir=$1
    shift
    if [ "$(id -u)" -eq 0 ]; then
        (cd "$dir" && runuser -u postgres -- "$@")
    else
        (cd "$dir" && "$@")
    fi
}

_private_postgres_log_tail() {  # FILE
    [ -s "$1" ] || return 0
    echo "--- last lines of $1:" >&2
    tail -n 25 "$1" >&2
    echo "---" >&2
}

# A TCP port of 127.0.0.1 that nothing listens on now (the kernel picks it).
_private_postgres_free_port() {
    perl -MIO::Socket::INET -e \
        'print IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Proto => "tcp")->sockport'
}

private_postgres_start() {
    local dir=${1:-}
    [ -n "$dir" ] || { _private_postgres_fail "start: no folder given"; return 1; }
    if ! mkdir -p "$dir" || ! dir=$(cd "$dir" && pwd); then
        _private_postgres_fail "cannot make $dir"
        return 1
    fi
    # The folder goes into the server's command line and the socket's path: keep it plain.
    case $dir in *[!A-Za-z0-9/._-]*)
        _private_postgres_fail "the folder $dir has characters other than letters, digits and / . _ -"
        return 1 ;;
    esac
    [ -z "$(ls -A "$dir")" ] || { _private_postgres_fail "the folder $dir is not empty"; return 1; }
    local tool
    for tool in initdb pg_ctl postgres psql pg_config; do
        [ -x "$PRIVATE_POSTGRES_BIN/$tool" ] ||
            { _private_postgres_fail "$PRIVATE_POSTGRES_BIN/$tool is missing (Debian package postgresql-15)"; return 1; }
    done
    [ -f "$("$PRIVATE_POSTGRES_BIN/pg_config" --sharedir)/extension/orafce.control" ] ||
        { _private_postgres_fail "the orafce extension is missing (Debian package postgresql-15-orafce)"; return 1; }
    # A socket's path has room for 107 bytes: DIR/.s.PGSQL.NNNNN must fit.
    [ $((${#dir} + 15)) -le 107 ] ||
        { _private_postgres_fail "the folder $dir is too long a path for a socket (set TMPDIR to a shorter one)"; return 1; }
    if [ "$(id -u)" -eq 0 ]; then
        id postgres > /dev/null 2>&1 ||
            { _private_postgres_fail "there is no system user postgres (Debian package postgresql-common)"; return 1; }
        if ! chown postgres: "$dir" || ! chmod 700 "$dir"; then
            _private_postgres_fail "cannot give $dir to postgres"
            return 1
        fi
        runuser -u postgres -- test -w "$dir" ||
            { _private_postgres_fail "the user postgres cannot reach $dir (a folder above it is closed to others: set TMPDIR)"; return 1; }
    fi

    local user=postgres database=plant password
    password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
    (umask 077 && printf '%s\n' "$password" > "$dir/pwfile") || { _private_postgres_fail "cannot write $dir/pwfile"; return 1; }
    [ "$(id -u)" -ne 0 ] || chown postgres: "$dir/pwfile"
    # No fsync anywhere: the server lives as long as one test program.
    if ! _private_postgres_as_owner "$dir" "$PRIVATE_POSTGRES_BIN/initdb" --pgdata="$dir/data" \
        --username="$user" --pwfile="$dir/pwfile" --auth=scram-sha-256 --encoding=UTF8 \
        --locale=C --no-sync > "$dir/initdb.log" 2>&1; then
        _private_postgres_fail "initdb failed in $dir/data"
        _private_postgres_log_tail "$dir/initdb.log"
        rm -f "$dir/pwfile"
        return 1
    fi
    rm -f "$dir/pwfile"

    # The free port may be taken between the look and the server's bind: then another one.
    local port started=0
    for _ in 1 2 3; do
        port=$(_private_postgres_free_port) || { _private_postgres_fail "no free TCP port on 127.0.0.1"; return 1; }
        if _private_postgres_as_owner "$dir" "$PRIVATE_POSTGRES_BIN/pg_ctl" start --wait --timeout=60 \
            --pgdata="$dir/data" --log="$dir/server.log" --silent \
            -o "-k $dir -p $port -h 127.0.0.1 -c fsync=off -c full_page_writes=off -c max_connections=20" \
            > "$dir/pg_ctl.log" 2>&1; then
            started=1
            break
        fi
        grep -q 'could not bind' "$dir/server.log" 2> /dev/null || break
    done
    if [ "$started" -ne 1 ]; then
        _private_postgres_fail "the server did not start (pg_ctl: $(tr '\n' ' ' < "$dir/pg_ctl.log"))"
        _private_postgres_log_tail "$dir/server.log"
        private_postgres_stop "$dir" 2> /dev/null
        return 1
    fi

    (umask 077 && printf 'PG_PORT=%s\nPG_SOCKET_DIR=%s\nPG_USER=%s\nPG_PASSWORD=%s\nPG_DATABASE=%s\n' \
        "$port" "$dir" "$user" "$password" "$database" > "$dir/server.env")
    # orafce keeps most of Oracle's functions in the schema oracle, some of them beside
    # PostgreSQL's own of the same name: the plant's sessions look there first.
    if ! private_postgres_psql "$dir" --dbname=postgres --command="CREATE DATABASE $database" > /dev/null ||
       ! private_postgres_psql "$dir" --command="CREATE EXTENSION orafce" \
            --command="ALTER DATABASE $database SET search_path TO oracle, \"\$user\", public, pg_catalog" > /dev/null; then
        _private_postgres_fail "the database $database with orafce could not be made"
        _private_postgres_log_tail "$dir/server.log"
        private_postgres_stop "$dir"
        return 1
    fi
    # shellcheck disable=SC2034  # for the shell that sourced this file
    PG_PORT=$port PG_SOCKET_DIR=$dir PG_USER=$user PG_PASSWORD=$password PG_DATABASE=$database
}

# Stops the server of DIR if it runs (fast: open sessions are ended).
private_postgres_stop() {
    local dir=${1:-}
    [ -n "$dir" ] || { _private_postgres_fail "stop: no folder given"; return 1; }
    [ -f "$dir/data/postmaster.pid" ] || return 0
    if ! _private_postgres_as_owner "$dir" "$PRIVATE_POSTGRES_BIN/pg_ctl" stop --pgdata="$dir/data" \
        --mode=fast --wait --timeout=60 --silent; then
        _private_postgres_fail "the server in $dir/data did not stop"
        _private_postgres_log_tail "$dir/server.log"
        return 1
    fi
}

# Stops the server of DIR (fast: open sessions are ended) and starts it again, on the same port,
# socket and settings.
private_postgres_restart() {
    local dir=${1:-}
    [ -n "$dir" ] || { _private_postgres_fail "restart: no folder given"; return 1; }
    [ -f "$dir/data/postmaster.pid" ] || { _private_postgres_fail "no server runs in $dir"; return 1; }
    if ! _private_postgres_as_owner "$dir" "$PRIVATE_POSTGRES_BIN/pg_ctl" restart --pgdata="$dir/data" \
        --log="$dir/server.log" --mode=fast --wait --timeout=60 --silent > "$dir/pg_ctl.log" 2>&1; then
        _private_postgres_fail "the server in $dir/data did not start again (pg_ctl: $(tr '\n' ' ' < "$dir/pg_ctl.log"))"
        _private_postgres_log_tail "$dir/server.log"
        return 1
    fi
}

# psql on the server of DIR over its socket, as its superuser, in its database (another one with
# --dbname); no ~/.psqlrc, stops at the first error.
private_postgres_psql() {
    local dir=${1:-}
    shift
    [ -f "$dir/server.env" ] || { _private_postgres_fail "no server was started in $dir"; return 1; }
    local port user password database
    port=$(sed -n 's/^PG_PORT=//p' "$dir/server.env")
    user=$(sed -n 's/^PG_USER=//p' "$dir/server.env")
    password=$(sed -n 's/^PG_PASSWORD=//p' "$dir/server.env")
    database=$(sed -n 's/^PG_DATABASE=//p' "$dir/server.env")
    PGPASSWORD=$password "$PRIVATE_POSTGRES_BIN/psql" --no-psqlrc --quiet --set=ON_ERROR_STOP=1 \
        --host="$dir" --port="$port" --username="$user" --dbname="$database" "$@"
}

# Whatever of the environment would send libpq to another server or change how it connects.
unset PGHOST PGHOSTADDR PGPORT PGUSER PGPASSWORD PGPASSFILE PGDATABASE PGSERVICE PGSERVICEFILE \
    PGSYSCONFDIR PGOPTIONS PGSSLMODE PGREQUIRESSL PGCONNECT_TIMEOUT PGTARGETSESSIONATTRS PGDATA

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    case ${1:-} in
        start) private_postgres_start "${2:-}" ;;
        stop) private_postgres_stop "${2:-}" ;;
        restart) private_postgres_restart "${2:-}" ;;
        psql) dir=${2:-}; shift 2; private_postgres_psql "$dir" "$@" ;;
        *) echo "usage: $0 start DIR | stop DIR | restart DIR | psql DIR [psql arguments...]" >&2; exit 2 ;;
    esac
fi
