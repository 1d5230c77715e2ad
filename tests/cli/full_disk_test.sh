#!/usr/bin/env bash
# The command line on a file system that fills up: each command runs in a private mount namespace
# onto a small tmpfs. A full disk is an error naming the cause, with status 1, that leaves nothing
# new under the chosen name and keeps what was there; the next run on a roomy disk succeeds.
# Skipped (status 77) where the machine allows no private mount.
# Usage: full_disk_test.sh PATH/TO/shipmap
set -uo pipefail
SHIPMAP=$1
if [ "${SHIPMAP_IN_NAMESPACE:-}" != 1 ]; then
    for how in "-m" "-rm"; do  # root: a mount namespace; otherwise also a user namespace
        if unshare $how true 2>/dev/null; then
            exec unshare $how env SHIPMAP_IN_NAMESPACE=1 bash "$0" "$@"
        fi
    done
    echo "no private mount namespace on this machine: skipped"
    exit 77
fi
WORK=$(mktemp -d)
SMALL=$WORK/small
mkdir "$SMALL"
trap 'umount "$SMALL" 2>/dev/null; rm -rf "$WORK"' EXIT
if ! mount -t tmpfs -o size=16k tmpfs "$SMALL" 2>/dev/null; then
    echo "no tmpfs mount on this machine: skipped"
    exit 77
fi
export SHIPMAP_ROLE_PASSWORD=FULLDISKROLE
export SHIPMAP_PASSWORD=full-disk-password
unset SHIPMAP_CONFIG
source "$(dirname "$0")/../support/check.sh"

"$SHIPMAP" sample-db "$WORK/plant.db" --days 3 --heads-per-day 40 > /dev/null
report() {
    "$SHIPMAP" report --db "$WORK/plant.db" --user DEMO --company 1 --line 1 --from 29/11/2026 --to 01/12/2026 \
        --print-time "2026-12-01 10:00:00" "$@"
}

for format in pdf text; do
    extra=()
    [ "$format" = text ] && extra=(--text)
    report --out "$SMALL/map.$format" "${extra[@]}" > /dev/null 2> "$WORK/err.txt"
    check "$format: a full disk gives status 1" test $? -eq 1
    check "$format: the message names the cause" grep -q "No space left on device" "$WORK/err.txt"
    check "$format: nothing under the name" test ! -e "$SMALL/map.$format"
    check "$format: no temporary file left" test -z "$(ls -A "$SMALL")"

    echo "the earlier report" > "$SMALL/kept.$format"
    report --out "$SMALL/kept.$format" "${extra[@]}" > /dev/null 2>&1
    check "$format: the earlier file is kept whole" grep -qx "the earlier report" "$SMALL/kept.$format"
    rm -f "$SMALL/kept.$format"

    report --out "$WORK/map.$format" "${extra[@]}" > "$WORK/out.txt" 2>&1
    check "$format: the next run on a roomy disk succeeds" test $? -eq 0
    check "$format: and writes more than the small disk holds" \
        test "$(stat -c %s "$WORK/map.$format")" -gt 16384
done
check "the PDF written is whole" pdfinfo "$WORK/map.pdf" > /dev/null

# sql: rows that do not fit.
echo "SELECT * FROM TELVA_PCP.QUARTEIO" |
    "$SHIPMAP" sql --db "$WORK/plant.db" --user DEMO > "$SMALL/rows.csv" 2> "$WORK/err.txt"
check "sql: a full disk gives status 1" test $? -eq 1
check "sql: the message names the cause" grep -q "No space left on device" "$WORK/err.txt"

checks_done
