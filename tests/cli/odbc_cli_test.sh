#!/usr/bin/env bash
# The command line on a sample plant through the SQLite ODBC driver (--server), against the same
# plant read as a file (--db); and the plant extension in the sqlite3 shell.
# Usage: odbc_cli_test.sh PATH/TO/shipmap PATH/TO/shipmap_plant.so SANITIZED(0|1) PATH/TO/planted.so
# The ODBC drivers come from the configuration the build writes (ODBCSYSINI, ODBCINI).
set -uo pipefail
SHIPMAP=$1 EXTENSION=$2 SANITIZED=$3 PLANTED=$4
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SHIPMAP_ROLE_PASSWORD=ODBCCLIROLE SHIPMAP_PASSWORD=odbc-cli-pw
unset SHIPMAP_CONFIG
source "$(dirname "$0")/../support/check.sh"

"$SHIPMAP" sample-db "$WORK/plant.db" --days 2 --heads-per-day 6 > /dev/null
DB=(--db "$WORK/plant.db" --user DEMO --company 1)
ODBC=(--server "Driver=SQLite3;Database=$WORK/plant.db" --user DEMO --company 1)
RUN=(--line 1 --from 29/11/2026 --to 01/12/2026 --print-time "2026-12-02 10:00:00")

for view in product invoice; do
  "$SHIPMAP" report "${DB[@]}" "${RUN[@]}" --view $view --text --out "$WORK/$view-db.txt" > /dev/null
  "$SHIPMAP" report "${ODBC[@]}" "${RUN[@]}" --view $view --text --out "$WORK/$view-odbc.txt" > /dev/null
  check "$view view: the report through ODBC is written" test $? -eq 0
  check "$view view: the same pages through ODBC as from the file" cmp -s "$WORK/$view-db.txt" "$WORK/$view-odbc.txt"
done

q='SELECT COUNT(*) AS N, TELVA.PKG_TELVA.GET_EMPRESA AS C FROM TELVA_VEN.PEDIDO'
check "sql answers the same through ODBC" \
  bash -c "[ \"\$(echo '$q' | '$SHIPMAP' sql ${DB[*]@Q})\" = \"\$(echo '$q' | '$SHIPMAP' sql ${ODBC[*]@Q})\" ]"

# Refusals: status 1 with a message naming the cause; never the password.
expect_failure() {  # NAME STATUS TEXT SERVER...
  local name=$1 status=$2 text=$3
  shift 3
  echo "$q" | SHIPMAP_PASSWORD=odbc-secret-pw "$SHIPMAP" sql --user DEMO "$@" > /dev/null 2> "$WORK/err.txt"
  check "$name: status $status" test $? -eq "$status"
  check "$name: the message names the cause" grep -qF "$text" "$WORK/err.txt"
  check "$name: no password in the message" bash -c "! grep -q odbc-secret-pw '$WORK/err.txt'"
}
expect_failure "wrong password" 1 "ORA-01017" --server "Driver=SQLite3;Database=$WORK/plant.db"
expect_failure "unknown data source" 1 'fonte de dados ODBC "NoSuchSource"' --server NoSuchSource
expect_failure "missing driver" 1 "NoSuchDriver" --server "Driver=NoSuchDriver;Database=x"
expect_failure "another product" 1 "é um banco de dados OtherDB" --server "Driver=OtherProduct;Server=x"
expect_failure "--db and --server" 2 "não os dois" --db "$WORK/plant.db" --server NoSuchSource

# The plant read is no place for the report, however the server names it and --out reaches it.
cp "$WORK/plant.db" "$WORK/plant-before.db"
ln -s plant.db "$WORK/plant-link.db"
ln "$WORK/plant.db" "$WORK/plant-hard.db"
printf '[PLANT]\nDriver=SQLite3\nDatabase=%s\n[RELATIVE]\nDriver=SQLite3\nDatabase=plant.db\n' \
  "$WORK/plant.db" > "$WORK/out-odbc.ini"
# CASE: the server options | --out
same_plant=(
  "--db $WORK/plant.db|$WORK/plant.db"
  "--db $WORK/plant.db|$WORK/plant-link.db"
  "--db $WORK/plant.db|$WORK/plant-hard.db"
  "--server Driver=SQLite3;Database=$WORK/plant.db|$WORK/plant-link.db"
  "--server Driver=SQLite3;Database=file:$WORK/plant.db?mode=ro|$WORK/plant.db"
  "--server PLANT|$WORK/plant.db"
  "--server PLANT|$WORK/plant-hard.db"
  "--server DSN=PLANT|$WORK/plant-link.db"
  "--server DSN=PLANT;UID=DEMO|$WORK/plant.db"
  "--server RELATIVE|plant.db"
)
for c in "${same_plant[@]}"; do
  IFS='|' read -r server out <<< "$c"
  for format in "" "--format csv"; do
    # shellcheck disable=SC2086 # the options are words
    (cd "$WORK" && ODBCINI="$WORK/out-odbc.ini" "$SHIPMAP" report $server --user DEMO --company 1 \
       "${RUN[@]}" $format --out "$out" > "$WORK/out.txt" 2> "$WORK/err.txt")
    check "$server $format --out $out: refused (status 2)" test $? -eq 2
    check "$server $format --out $out: says why" grep -q 'banco de dados lido' "$WORK/err.txt"
  done
done
check "the plant read is untouched by the refused runs" cmp -s "$WORK/plant.db" "$WORK/plant-before.db"
(cd "$WORK" && ODBCINI="$WORK/out-odbc.ini" "$SHIPMAP" report --server PLANT --user DEMO --company 1 \
   "${RUN[@]}" --out "$WORK/beside.pdf" > /dev/null 2>&1)
check "another file beside the plant of a data source is written" test $? -eq 0

# A crafted plant file: views that call the SQLite ODBC driver's file functions. The login reads
# a view over the users table that would write a file, the statement a DUAL that would read one:
# both are refused ("unsafe use of …") before anything is read or written.
check "the sqlite3 shell is installed" command -v sqlite3
printf 'segredo-do-root' > "$WORK/secret"
cp "$WORK/plant.db" "$WORK/crafted-users.db"
sqlite3 "$WORK/crafted-users.db" "ALTER TABLE \"SHIPMAP_SECURITY.USERS\" RENAME TO U0;
  CREATE VIEW \"SHIPMAP_SECURITY.USERS\" AS SELECT NAME, PASSWORD_HASH FROM U0
    WHERE COALESCE(blob_export(X'6F776E6564', '$WORK/written'), 1) IS NOT NULL;"
echo "$q" | "$SHIPMAP" sql --server "Driver=SQLite3;Database=$WORK/crafted-users.db" --user DEMO > /dev/null 2> "$WORK/err.txt"
check "a crafted users view is refused" grep -q "unsafe use of blob_export" "$WORK/err.txt"
check "a crafted users view writes nothing" test ! -e "$WORK/written"
cp "$WORK/plant.db" "$WORK/crafted-dual.db"
sqlite3 "$WORK/crafted-dual.db" "DROP VIEW DUAL;
  CREATE VIEW DUAL AS SELECT CAST(blob_import('$WORK/secret') AS TEXT) AS DUMMY;"
echo "select dummy from dual" | "$SHIPMAP" sql --server "Driver=SQLite3;Database=$WORK/crafted-dual.db" --user DEMO > "$WORK/out.txt" 2> "$WORK/err.txt"
check "a crafted view that reads a file is refused" grep -q "unsafe use of blob_import" "$WORK/err.txt"
check "a crafted view reads nothing" bash -c "! grep -q segredo '$WORK/out.txt' '$WORK/err.txt'"

# Started by name through PATH, as an administrator runs it, from any folder: the extension is
# found from where the program is, never from the working folder. A shipmap_plant.so planted in
# the working folder is never loaded (its constructor would leave a marker), and a data source
# name works from /tmp and from HOME (cron starts there).
mkdir -p "$WORK/bin" "$WORK/planted" "$WORK/home"
ln -s "$SHIPMAP" "$WORK/bin/shipmap"
cp "$PLANTED" "$WORK/planted/shipmap_plant.so"
mkdir -p "$WORK/planted/shipmap"
cp "$PLANTED" "$WORK/planted/shipmap/shipmap_plant.so"
printf '[PLANT]\nDriver=SQLite3\nDatabase=%s\n' "$WORK/plant.db" > "$WORK/odbc.ini"
by_name() {  # FOLDER SERVER
  (cd "$1" && echo "$q" | env -u SHIPMAP_PLANT_EXTENSION PATH="$WORK/bin:$PATH" \
     PLANTED_MARKER="$WORK/planted-ran" ODBCINI="$WORK/odbc.ini" HOME="$WORK/home" \
     shipmap sql --server "$2" --user DEMO --company 1)
}
expected=$(echo "$q" | "$SHIPMAP" sql "${DB[@]}")
for folder in "$WORK/planted" /tmp "$WORK/home"; do
  for server in "Driver=SQLite3;Database=$WORK/plant.db" PLANT; do
    out=$(by_name "$folder" "$server" 2> "$WORK/err.txt")
    check "started by name in $folder on $server: the plant answers" [ "$out" = "$expected" ]
  done
done
check "the extension planted in the working folder was never loaded" test ! -e "$WORK/planted-ran"
check "an extension given by a relative path is not taken" \
  bash -c "cd '$WORK/planted' && echo '$q' | SHIPMAP_PLANT_EXTENSION=shipmap_plant.so \
    PLANTED_MARKER='$WORK/planted-ran' '$SHIPMAP' sql ${ODBC[*]@Q} > /dev/null 2>&1; test ! -e '$WORK/planted-ran'"

# The plant extension in the sqlite3 shell: the plant's logon and role checks, then its tables.
shell_env=()
if [ "$SANITIZED" = 1 ]; then
  # An extension built with the sanitizers needs their runtime in the shell's process.
  shell_env=(env "LD_PRELOAD=$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
             ASAN_OPTIONS=detect_leaks=0)
fi
out=$("${shell_env[@]}" sqlite3 -bail "$WORK/plant.db" ".load ${EXTENSION%.so}" \
      "SELECT shipmap_login('DEMO', 'odbc-cli-pw');" \
      "SELECT shipmap_set_role('TELVA_USER', 'ODBCCLIROLE');" \
      'SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO";' 2>&1)
check "the shell opens the plant with the extension" bash -c "printf '%s\n' \"\$1\" | tail -1 | grep -qE '^[1-9][0-9]*$'" _ "$out"
out=$("${shell_env[@]}" sqlite3 "$WORK/plant.db" ".load ${EXTENSION%.so}" \
      "SELECT shipmap_login('DEMO', 'wrong');" 2>&1)
check "the shell refuses a wrong password" bash -c "printf '%s' \"\$1\" | grep -q ORA-01017" _ "$out"
out=$("${shell_env[@]}" sqlite3 "$WORK/plant.db" ".load ${EXTENSION%.so}" \
      'SELECT COUNT(*) FROM "TELVA_VEN.PEDIDO";' 2>&1)
check "without the role the plant stays closed" bash -c "printf '%s' \"\$1\" | grep -q 'not authorized'" _ "$out"

checks_done
