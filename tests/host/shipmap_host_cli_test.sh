#!/usr/bin/env bash
# The host program attacked from its command line and environment, on a real sample plant.
# Usage: shipmap_host_cli_test.sh PATH/TO/shipmap-host PATH/TO/libshipmap.so PATH/TO/shipmap
set -uo pipefail
HOST=$1 LIBRARY=$2 SHIPMAP=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SHIPMAP_ROLE_PASSWORD=HOSTCLIROLE SHIPMAP_PASSWORD=host-cli-pw
unset SHIPMAP_CONFIG
source "$(dirname "$0")/../support/check.sh"
"$SHIPMAP" sample-db "$WORK/plant.db" --days 1 --heads-per-day 2 > /dev/null
H=("$HOST" --library "$LIBRARY" --server "$WORK/plant.db")

"${H[@]}" --user DEMO --no-screen > /dev/null 2> "$WORK/err.txt"
check "the right credentials connect" test $? -eq 0

# The same plant through the SQLite ODBC driver, from a connection string.
O=("$HOST" --library "$LIBRARY" --server "Driver=SQLite3;Database=$WORK/plant.db")
"${O[@]}" --user DEMO --no-screen > /dev/null 2> "$WORK/err.txt"
check "an ODBC connection string connects" test $? -eq 0
SHIPMAP_PASSWORD=wrong-odbc-pw "${O[@]}" --user DEMO --no-screen > /dev/null 2> "$WORK/err.txt"
check "a wrong password through ODBC fails" test $? -eq 1
check "a wrong password through ODBC is named, not shown" \
  bash -c "grep -q ORA-01017 '$WORK/err.txt' && ! grep -q wrong-odbc-pw '$WORK/err.txt'"

# A line break in a value would make a setting of its own: refused, however it is spelled.
for user in $'DEMO\r\nPASSWORD=host-cli-pw' $'DEMO\nPASSWORD=host-cli-pw' $'DEMO\rPASSWORD=host-cli-pw'; do
  SHIPMAP_PASSWORD=wrong "${H[@]}" --user "$user" --no-screen > /dev/null 2> "$WORK/err.txt"
  status=$?
  check "a user name with a line break is refused ($(printf %q "$user"))" test $status -eq 2
  check "the refusal says why ($(printf %q "$user"))" grep -q 'quebras de linha' "$WORK/err.txt"
done
SHIPMAP_PASSWORD=$'wrong\nPASSWORD=host-cli-pw' "${H[@]}" --user DEMO --no-screen > /dev/null 2>&1
check "a password with a line break is refused" test $? -eq 2

# A long password is read whole: refused as a wrong password, not as a missing one.
SHIPMAP_PASSWORD=$(printf 'x%.0s' $(seq 1 300)) "${H[@]}" --user DEMO --no-screen > /dev/null 2> "$WORK/err.txt"
check "a 300-byte password is checked" test $? -eq 1
check "a 300-byte password is not 'no password'" bash -c "grep -q ORA-01017 '$WORK/err.txt' && ! grep -q 'sem senha' '$WORK/err.txt'"

# A company is a whole number from 0 to 9999.
for company in abc nan -1 1e309 10000 1.5 ""; do
  "${H[@]}" --user DEMO --company "$company" --no-screen > /dev/null 2>&1
  check "--company '$company' is a usage error" test $? -eq 2
done

# The command line's conventions are those of `shipmap`: --help on standard output, --version,
# "--option=value" as well as "--option value", and a bad value named with what it accepts.
"$HOST" --help > "$WORK/out.txt" 2> "$WORK/err.txt"
check "--help gives status 0" test $? -eq 0
check "--help writes the usage to standard output" grep -q '^uso: shipmap-host --server' "$WORK/out.txt"
check "--help writes nothing to standard error" test ! -s "$WORK/err.txt"
"$HOST" --version > "$WORK/out.txt" 2> "$WORK/err.txt"
check "--version gives status 0" test $? -eq 0
check "--version names the program and the version of shipmap" \
  test "$(cat "$WORK/out.txt")" = "$("$SHIPMAP" --version | sed 's/^shipmap /shipmap-host /')"
"$HOST" --library="$LIBRARY" --server="$WORK/plant.db" --user=DEMO --company=1 --no-screen \
  > /dev/null 2> "$WORK/err.txt"
check "--option=value works for every option with a value" test $? -eq 0
# CASE: the options (after --library and --server) | the one line on standard error
usage_cases=(
  "--user DEMO --company=abc|shipmap-host: --company aceita um código de empresa de 0 a 9999, não \"abc\""
  "--user DEMO --company 10000|shipmap-host: --company aceita um código de empresa de 0 a 9999, não \"10000\""
  "--user DEMO --bogus|shipmap-host: opção desconhecida --bogus"
  "--user DEMO --no-screen=yes|shipmap-host: --no-screen não aceita valor"
  "--user|shipmap-host: --user precisa de um valor"
  "--no-screen|shipmap-host: --server e --user são obrigatórios"
)
for c in "${usage_cases[@]}"; do
  IFS='|' read -r options says <<< "$c"
  # shellcheck disable=SC2086 # the options are words
  "${H[@]}" $options > "$WORK/out.txt" 2> "$WORK/err.txt"
  status=$?
  check "$options: status 2 (was $status)" test $status -eq 2
  check "$options: says \"$says\" (said \"$(cat "$WORK/err.txt")\")" \
    test "$(cat "$WORK/err.txt")" = "$says"
  check "$options: nothing on standard output" test ! -s "$WORK/out.txt"
done

# Qt warns of nothing on a clean run, whatever the runtime folder is: unset (cron), not private,
# another user's (su).
mkdir -m 755 "$WORK/runtime-open"
mkdir -m 700 "$WORK/runtime-other"
runtimes=(unset "$WORK/runtime-open")
if [ "$(id -u)" -eq 0 ] && chown 65534 "$WORK/runtime-other"; then runtimes+=("$WORK/runtime-other"); fi
for runtime in "${runtimes[@]}"; do
  if [ "$runtime" = unset ]; then
    env -u XDG_RUNTIME_DIR "${H[@]}" --user DEMO --no-screen > /dev/null 2> "$WORK/err.txt"
  else
    XDG_RUNTIME_DIR=$runtime "${H[@]}" --user DEMO --no-screen > /dev/null 2> "$WORK/err.txt"
  fi
  check "runtime folder $runtime: the run works" test $? -eq 0
  check "runtime folder $runtime: nothing on standard error (said \"$(cat "$WORK/err.txt")\")" \
    test ! -s "$WORK/err.txt"
done

# A huge server name makes a short message.
big=$(printf 's%.0s' $(seq 1 100000))
"$HOST" --library "$LIBRARY" --server "$big" --user DEMO --no-screen > /dev/null 2> "$WORK/err.txt"
check "a huge server name fails" test $? -eq 1
check "a huge server name makes a short message" test "$(wc -c < "$WORK/err.txt")" -lt 2000
# The name was looked up as a data source before it was refused: the driver manager's caches
# stay loaded when the host unloads the library (else the leak checker reports them).
check "a huge server name makes one line (said \"$(head -c 300 "$WORK/err.txt")\")" \
  test "$(wc -l < "$WORK/err.txt")" -eq 1

# No display, or a platform that cannot start: the library still loads and connects, and the
# screen says why it cannot open instead of ending the process.
for platform in xcb "" nonsense; do
  DISPLAY=:97 QT_QPA_PLATFORM=$platform "${H[@]}" --user DEMO --no-screen > /dev/null 2> "$WORK/err.txt"
  check "QT_QPA_PLATFORM='$platform' with no display: --no-screen works" test $? -eq 0
done
DISPLAY=:97 QT_QPA_PLATFORM=xcb "${H[@]}" --user DEMO > /dev/null 2> "$WORK/err.txt"
check "no display: the screen fails cleanly" test $? -eq 1
check "no display: the screen says why" grep -q 'display' "$WORK/err.txt"

# Without the report's fonts the screen does not open, and says which package to install.
mkdir -p "$WORK/no-fonts"
printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' \
  "$WORK/no-fonts" > "$WORK/no-fonts.conf"
FONTCONFIG_FILE="$WORK/no-fonts.conf" DISPLAY=:97 QT_QPA_PLATFORM=xcb "${H[@]}" --user DEMO > /dev/null 2> "$WORK/err.txt"
check "without the fonts the screen fails" test $? -eq 1
check "without the fonts the screen names the package" grep -q 'fonts-liberation2' "$WORK/err.txt"

checks_done
