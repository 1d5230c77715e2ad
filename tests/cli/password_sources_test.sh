#!/usr/bin/env bash
# Where `shipmap sql`, `shipmap report` and `shipmap-host` take the password from, on a real
# sample plant: --password-file, SHIPMAP_PASSWORD_FILE, the systemd credential shipmap-password
# ($CREDENTIALS_DIRECTORY), SHIPMAP_PASSWORD, in that order; a password file others can read, that
# is no regular file, too large or empty is refused naming it and the cause; the password never
# shows in a message.
# Usage: password_sources_test.sh PATH/TO/shipmap PATH/TO/shipmap-host PATH/TO/libshipmap.so
set -uo pipefail
SHIPMAP=$1 HOST=$2 LIBRARY=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
source "$(dirname "$0")/../support/check.sh"
unset SHIPMAP_CONFIG SHIPMAP_PASSWORD_FILE CREDENTIALS_DIRECTORY
export SHIPMAP_ROLE_PASSWORD=PWSOURCESROLE
SHIPMAP_PASSWORD=pw-right "$SHIPMAP" sample-db "$WORK/plant.db" --days 1 --heads-per-day 2 > /dev/null
echo "SELECT USER FROM DUAL" > "$WORK/q.sql"

# The files, all the run user's own.
f() { # NAME MODE CONTENT (printf format)
  printf "$3" > "$WORK/$1"; chmod "$2" "$WORK/$1"
}
f good 600 'pw-right\n'
f crlf 600 'pw-right\r\nsecond line\n'
f no-line-end 600 'pw-right'
f group-readable 640 'pw-right\n'
f wrong 600 'pw-wrong\n'
f public 644 'pw-right\n'
f empty 600 ''
f first-line-empty 600 '\npw-right\n'
head -c 5000 /dev/zero | tr '\0' x > "$WORK/big"; chmod 600 "$WORK/big"
mkdir "$WORK/folder"
mkfifo -m 600 "$WORK/fifo"
mkdir -m 700 "$WORK/credentials" "$WORK/other-credentials" "$WORK/wrong-credentials"
cp "$WORK/good" "$WORK/credentials/shipmap-password"
cp "$WORK/wrong" "$WORK/wrong-credentials/shipmap-password"
cp "$WORK/good" "$WORK/other-credentials/another-password"

# Each program on the plant, without a terminal (setsid): nothing can be asked.
sql() { setsid -w "$SHIPMAP" sql --db "$WORK/plant.db" --user DEMO "$@" "$WORK/q.sql"; }
report() {
  setsid -w "$SHIPMAP" report --db "$WORK/plant.db" --user DEMO --line 1 --from 01/12/2026 \
    --to 01/12/2026 --out "$WORK/map.pdf" "$@"
}
host() {
  setsid -w "$HOST" --library "$LIBRARY" --server "$WORK/plant.db" --user DEMO --no-screen "$@"
}

# CASE: expected status | what stderr holds ("" for nothing to look for) | environment | options
cases=(
  "0||SHIPMAP_PASSWORD=pw-wrong|--password-file $WORK/good"
  "0||SHIPMAP_PASSWORD=pw-wrong|--password-file=$WORK/good"
  "0|||--password-file $WORK/crlf"
  "0|||--password-file $WORK/no-line-end"
  "0|||--password-file $WORK/group-readable"
  "1|$WORK/public pode ser lido por qualquer usuário|SHIPMAP_PASSWORD=pw-right|--password-file $WORK/public"
  "1|$WORK/folder não é um arquivo comum||--password-file $WORK/folder"
  "1|$WORK/fifo não é um arquivo comum||--password-file $WORK/fifo"
  "1|$WORK/big tem mais de 4096 bytes||--password-file $WORK/big"
  "1|$WORK/empty está vazia||--password-file $WORK/empty"
  "1|$WORK/first-line-empty está vazia||--password-file $WORK/first-line-empty"
  "1|não foi possível ler o arquivo de senha $WORK/missing: No such file||--password-file $WORK/missing"
  "1|nome do usuário/senha inválido||--password-file $WORK/wrong"
  # The order of the sources: each wins over those after it, wrong passwords behind it.
  "0||SHIPMAP_PASSWORD_FILE=$WORK/wrong CREDENTIALS_DIRECTORY=$WORK/wrong-credentials SHIPMAP_PASSWORD=pw-wrong|--password-file $WORK/good"
  "0||SHIPMAP_PASSWORD_FILE=$WORK/good CREDENTIALS_DIRECTORY=$WORK/wrong-credentials SHIPMAP_PASSWORD=pw-wrong|"
  "0||CREDENTIALS_DIRECTORY=$WORK/credentials SHIPMAP_PASSWORD=pw-wrong|"
  "0||CREDENTIALS_DIRECTORY=$WORK/other-credentials SHIPMAP_PASSWORD=pw-right|"
  "1|nome do usuário/senha inválido|SHIPMAP_PASSWORD_FILE=$WORK/wrong SHIPMAP_PASSWORD=pw-right|"
  "1|$WORK/public pode ser lido|SHIPMAP_PASSWORD_FILE=$WORK/public SHIPMAP_PASSWORD=pw-right|"
  "1|nome do usuário/senha inválido|CREDENTIALS_DIRECTORY=$WORK/wrong-credentials SHIPMAP_PASSWORD=pw-right|"
  "1|sem senha: use --password-file||"
)
# The whole table for both programs; `shipmap report` asks as `shipmap sql` does (one function):
# a case of each kind is enough there.
report_cases=("${cases[0]}" "${cases[5]}" "${cases[15]}")
for program in sql host report; do
  if [ "$program" = report ]; then list=("${report_cases[@]}"); else list=("${cases[@]}"); fi
  for c in "${list[@]}"; do
    IFS='|' read -r want says env options <<< "$c"
    # shellcheck disable=SC2086 # the environment and options are words
    (if [ -n "$env" ]; then export $env; fi; $program $options) > "$WORK/out.txt" 2> "$WORK/err.txt"
    status=$?
    check "$program $options [$env]: status $want (was $status: $(cat "$WORK/err.txt"))" \
      test "$status" -eq "$want"
    if [ -n "$says" ]; then
      check "$program $options [$env]: says \"$says\"" grep -qF "$says" "$WORK/err.txt"
    fi
    check "$program $options [$env]: no password shown" \
      bash -c "! grep -q -e pw-right -e pw-wrong '$WORK/err.txt' '$WORK/out.txt'"
  done
done

# An empty --password-file is a usage error.
for program in sql report host; do
  $program --password-file= > /dev/null 2> "$WORK/err.txt"
  check "$program --password-file=: status 2" test $? -eq 2
  check "$program --password-file=: says why" grep -q -- '--password-file precisa do nome de um arquivo' "$WORK/err.txt"
done

checks_done
