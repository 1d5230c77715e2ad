#!/usr/bin/env bash
# `shipmap report --format xlsx` short of open files, and killed in the middle of the export: a
# clean Portuguese error and nothing beside --out; what a killed run left in the temporary folder
# goes with the next export.
# Usage: xlsx_resources_test.sh PATH/TO/shipmap SANITIZED(0|1)
set -uo pipefail
SHIPMAP=$1 SANITIZED=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SHIPMAP_ROLE_PASSWORD=XLSXROLE SHIPMAP_PASSWORD=xlsx-pw SHIPMAP_LOG_DIR="$WORK/log"
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR" "$WORK/out"
unset SHIPMAP_CONFIG
source "$(dirname "$0")/../support/check.sh"

"$SHIPMAP" sample-db "$WORK/small.db" > /dev/null
REPORT=(report --user DEMO --company 1 --line 1 --format xlsx)
SMALL=(--db "$WORK/small.db" --from 29/11/2026 --to 01/12/2026)
nothing_beside_out() { [ -z "$(ls -A "$WORK/out")" ]; }
no_spreadsheet_folders() { ! compgen -G "$TMPDIR/shipmap-xlsx-*" > /dev/null; }

# Too low a limit is refused before anything runs, naming the limit and the cause; from 64 on the
# run has what it needs. (With 4 the sanitizers' own runtime has no descriptor left for its
# checks, so that limit is tried on a build without them only.)
limits=(5 6 7 8 9 10 11 12 63)
[ "$SANITIZED" = 1 ] || limits=(4 "${limits[@]}")
# The command starts with its standard streams only, whatever this script inherited.
limited() {  # LIMIT ARGS...: runs shipmap with that many open files at most
  local n=$1 fd
  shift
  (
    for fd in $(ls /proc/$BASHPID/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
    ulimit -n "$n" && exec "$SHIPMAP" "$@"
  )
}
for n in "${limits[@]}"; do
  limited "$n" "${REPORT[@]}" "${SMALL[@]}" --out "$WORK/out/map.xlsx" \
    > "$WORK/stdout.txt" 2> "$WORK/err.txt"
  status=$?
  check "ulimit -n $n: status 1" test $status -eq 1
  check "ulimit -n $n: the cause and the limit are named" \
    grep -qx "shipmap report: arquivos abertos demais (EMFILE): o limite deste processo é $n (ulimit -n) e um relatório precisa de pelo menos 64" "$WORK/err.txt"
  check "ulimit -n $n: nothing else on standard error" test "$(wc -l < "$WORK/err.txt")" -eq 1
  check "ulimit -n $n: nothing beside --out" nothing_beside_out
done
limited 64 "${REPORT[@]}" "${SMALL[@]}" --out "$WORK/out/map.xlsx" > /dev/null 2> "$WORK/err.txt"
check "ulimit -n 64: written" test $? -eq 0
check "ulimit -n 64: standard error quiet" test ! -s "$WORK/err.txt"
check "ulimit -n 64: only the spreadsheet beside --out" test "$(ls -A "$WORK/out")" = map.xlsx
check "ulimit -n 64: nothing left in the temporary folder" no_spreadsheet_folders
rm -f "$WORK/out/map.xlsx"

# A run killed while it writes the spreadsheet: a plant large enough that the writing takes a
# while; the sign that it has begun is the run's own folder in the temporary folder.
"$SHIPMAP" sample-db "$WORK/large.db" --days 8 --heads-per-day 1000 > /dev/null
LARGE=(--db "$WORK/large.db" --from 24/11/2026 --to 01/12/2026)
killed=
for attempt in 1 2 3; do
  "$SHIPMAP" "${REPORT[@]}" "${LARGE[@]}" --out "$WORK/out/map.xlsx" > /dev/null 2>&1 &
  pid=$!
  while kill -0 $pid 2> /dev/null && ! compgen -G "$TMPDIR/shipmap-xlsx-$pid-*" > /dev/null; do
    sleep 0.01
  done
  kill -9 $pid 2> /dev/null
  wait $pid 2> /dev/null
  # 137: killed by the signal; anything else: the run ended first, and it is tried again.
  [ $? -eq 137 ] && killed=$pid && break
  rm -f "$WORK/out/map.xlsx"
done
check "a run was killed while writing its spreadsheet" test -n "$killed"
check "killed: nothing beside --out" nothing_beside_out
check "killed: its folder is left in the temporary folder" \
  compgen -G "$TMPDIR/shipmap-xlsx-$killed-*" > /dev/null

# A run killed while its finished spreadsheet waits to go into a named pipe that no one reads.
mkfifo "$WORK/pipe"
"$SHIPMAP" "${REPORT[@]}" "${SMALL[@]}" --out "$WORK/pipe" > /dev/null 2>&1 &
waiting=$!
# A run that never gives the sign would wait on the pipe for ever: after a minute it is given up.
for ((tries = 0; tries < 6000; tries++)); do
  compgen -G "$TMPDIR/shipmap-xlsx-$waiting-*/planilha.xlsx" > /dev/null && break
  sleep 0.01
done
check "a run's finished spreadsheet waits in its folder" \
  compgen -G "$TMPDIR/shipmap-xlsx-$waiting-*/planilha.xlsx" > /dev/null
kill -9 $waiting 2> /dev/null
wait $waiting 2> /dev/null
check "a run was killed while its spreadsheet waited" test $? -eq 137
rm -f "$WORK/pipe"

# The next export removes what both left, and leaves nothing of its own.
"$SHIPMAP" "${REPORT[@]}" "${SMALL[@]}" --out "$WORK/out/next.xlsx" > /dev/null 2> "$WORK/err.txt"
check "the next run writes its spreadsheet" test $? -eq 0
check "the next run: only its spreadsheet beside --out" test "$(ls -A "$WORK/out")" = next.xlsx
check "the next run: the killed runs' folders are gone" no_spreadsheet_folders

checks_done
