#!/usr/bin/env bash
# One number format: the same report prints the same figures whatever locale the process runs
# in (C, C.UTF-8, a Brazilian one, one the machine does not have): Brazilian separators, unless
# the deployment configuration's number_format says otherwise; a wrong number_format is an error
# naming the file and the setting.
# Usage: number_format_test.sh PATH/TO/shipmap LOCALE-FOLDER (where pt_BR.UTF-8 was compiled)
set -uo pipefail
SHIPMAP=$1
LOCALES=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SHIPMAP_ROLE_PASSWORD=NUMBERFORMATROLE
export SHIPMAP_PASSWORD=number-format-password
export SHIPMAP_CONFIG="$WORK/empty.conf"
: > "$SHIPMAP_CONFIG"
source "$(dirname "$0")/../support/check.sh"

"$SHIPMAP" sample-db "$WORK/plant.db" --days 3 --heads-per-day 40 > /dev/null
report() {  # report OUT [ENV...]
    local out=$1; shift
    env "$@" "$SHIPMAP" report --db "$WORK/plant.db" --user DEMO --company 1 --line 1 \
        --from 29/11/2026 --to 01/12/2026 --print-time "2026-12-01 10:00:00" --text --out "$out" \
        > /dev/null 2> "$WORK/err.txt"
}
# A weight of a thousand kilograms or more as the page prints it: "1.055,666" (Brazilian) or
# "1,055.666".
brazilian='"[0-9]{1,3}(\.[0-9]{3})+,[0-9]{3}"'
english='"[0-9]{1,3}(,[0-9]{3})+\.[0-9]{3}"'

first=""
for locale in C C.UTF-8 pt_BR.UTF-8 en_US.UTF-8 de_DE.UTF-8; do
    report "$WORK/$locale.txt" LOCPATH="$LOCALES" LANG="$locale" LC_ALL="$locale"
    check "$locale: the report is written" test $? -eq 0
    check "$locale: weights print with Brazilian separators" grep -qE "$brazilian" "$WORK/$locale.txt"
    check "$locale: no weight prints otherwise" bash -c "! grep -qE '$english' '$WORK/$locale.txt'"
    if [ -z "$first" ]; then
        first=$locale
    else
        check "$locale: the same pages as under $first" cmp -s "$WORK/$first.txt" "$WORK/$locale.txt"
    fi
done

printf 'number_format = 1,234.5\n' > "$WORK/english.conf"
report "$WORK/english.txt" SHIPMAP_CONFIG="$WORK/english.conf" LANG=pt_BR.UTF-8 LOCPATH="$LOCALES"
check "number_format 1,234.5: written" test $? -eq 0
check "number_format 1,234.5: weights print with a decimal point" grep -qE "$english" "$WORK/english.txt"

printf 'number_format=1 234,5\n' > "$WORK/wrong.conf"
report "$WORK/wrong.txt" SHIPMAP_CONFIG="$WORK/wrong.conf"
check "a wrong number_format fails" test $? -eq 1
check "it names the file and the setting" grep -q "number_format de $WORK/wrong.conf" "$WORK/err.txt"
check "nothing is written" test ! -e "$WORK/wrong.txt"

checks_done
