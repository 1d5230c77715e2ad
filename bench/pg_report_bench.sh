#!/usr/bin/env bash
# The shipping map of the benchmark plant from a PostgreSQL server, against the same plant read
# from a file. A private server (tests/support/private_postgres.sh) in a temporary folder, the
# benchmark plant (`sample-db --days 30 --heads-per-day 1500`) loaded into it and written to a
# file; the run is the product view of line 1 over its 30 slaughter days, to PDF, each command
# timed from outside. Printed:
#   pg_load_seconds              `shipmap sample-db --server` of the benchmark plant
#   pg_report_seconds            `shipmap report --server` (best of 3)
#   embedded_report_seconds      `shipmap report --db` on the same plant (best of 3)
#   pg_over_embedded_ratio       pg_report_seconds / embedded_report_seconds (goal: 1.5 or less)
#   peak_rss_mb_pg_report        the command's peak resident memory on the server (largest of 3)
#   peak_rss_mb_embedded_report  the same from the file (goal: the server's no more than this)
#   pg_refused_logon_wrong_password_seconds, pg_refused_logon_unknown_user_seconds
#                                `shipmap sql` refused by the server (mean of 5): an unknown user
#                                costs what a wrong password does (the server's SCRAM exchange
#                                answers both alike), so the time does not tell who exists
set -euo pipefail
SHIPMAP=@SHIPMAP_EXE@
source "@PROJECT_SOURCE_DIR@/tests/support/private_postgres.sh"
work=$(mktemp -d)
server=$(mktemp -d)  # a folder of its own: run as root, the server's user takes it
trap 'private_postgres_stop "$server" > /dev/null 2>&1; rm -rf "$work" "$server"' EXIT
private_postgres_start "$server" > /dev/null
(umask 077 && printf '%s\n' "$PG_PASSWORD" > "$work/admin-password")
plant="Driver=PostgreSQL Unicode;Servername=$PG_SOCKET_DIR;Port=$PG_PORT;Database=$PG_DATABASE"
export SHIPMAP_PASSWORD=demo SHIPMAP_LOG_DIR="$work/log"
unset SHIPMAP_CONFIG

# Seconds and peak resident memory (KB) of a command, its output dropped.
measure() {
    python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
print(f"{time.monotonic() - start:.3f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")
' "$@"
}

plant_options=(--days 30 --heads-per-day 1500)
read -r load_seconds _ < <(measure "$SHIPMAP" sample-db --server "$plant" --user "$PG_USER" \
    --password-file "$work/admin-password" "${plant_options[@]}")
"$SHIPMAP" sample-db "$work/plant.db" "${plant_options[@]}" > /dev/null

run=(--user DEMO --company 1 --line 1 --from 02/11/2026 --to 01/12/2026 --view product)
best() {  # SERVER-OPTIONS...: prints the best seconds and the largest peak memory of 3 runs
    local best_s="" peak=0 s kb
    for _ in 1 2 3; do
        read -r s kb < <(measure "$SHIPMAP" report "$@" "${run[@]}" --out "$work/map.pdf")
        if [ -z "$best_s" ] || python3 -c "import sys; sys.exit(0 if $s < $best_s else 1)"; then best_s=$s; fi
        [ "$kb" -gt "$peak" ] && peak=$kb
    done
    echo "$best_s $peak"
}
read -r pg_s pg_kb < <(best --server "$plant")
read -r file_s file_kb < <(best --db "$work/plant.db")

# Mean seconds of 5 refused logons of USER.
refused_logon() {  # USER
    python3 -c '
import os, subprocess, sys, time
runs = 5
start = time.monotonic()
for _ in range(runs):
    r = subprocess.run(sys.argv[1:], input=b"SELECT 1 FROM DUAL\n", stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=dict(os.environ, SHIPMAP_PASSWORD="not-the-password"))
    if r.returncode != 1: sys.exit("a logon that should be refused was not: status %d" % r.returncode)
print(f"{(time.monotonic() - start) / runs:.3f}")
' "$SHIPMAP" sql --server "$plant" --user "$1"
}
wrong_password_s=$(refused_logon DEMO)
unknown_user_s=$(refused_logon NINGUEM)

echo "pg_load_seconds $load_seconds"
echo "pg_report_seconds $pg_s"
echo "embedded_report_seconds $file_s"
python3 -c "print(f'pg_over_embedded_ratio {$pg_s / $file_s:.2f}')"
echo "peak_rss_mb_pg_report $((pg_kb / 1024))"
echo "peak_rss_mb_embedded_report $((file_kb / 1024))"
echo "pg_refused_logon_wrong_password_seconds $wrong_password_s"
echo "pg_refused_logon_unknown_user_seconds $unknown_user_s"
