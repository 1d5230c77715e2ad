#!/usr/bin/env bash
# The module-boundary check: the repository keeps its boundaries, and the check does catch an
# include of another module's private header (on a small tree made here).
# Usage: module_boundaries_test.sh PATH/TO/check-module-boundaries
set -uo pipefail
CHECK=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
source "$(dirname "$0")/../support/check.sh"

check "the repository keeps its module boundaries" "$CHECK"

mkdir -p "$WORK/src/a" "$WORK/src/b" "$WORK/apps/x" "$WORK/tests"
printf '#pragma once\n// Private to a: what only a uses.\n' > "$WORK/src/a/inside.h"
printf '#pragma once\n// Anyone may use this.\n' > "$WORK/src/a/open.h"
printf '#include "a/inside.h"\n' > "$WORK/src/a/a.cpp"
printf '#include "a/open.h"\n' > "$WORK/src/b/b.cpp"
printf '#include "a/inside.h"\n' > "$WORK/tests/white_box.cpp"
check "a tree within its boundaries passes" "$CHECK" "$WORK"

printf '#include "a/inside.h"\n' > "$WORK/src/b/b.cpp"
printf '#include "a/inside.h"\n' > "$WORK/apps/x/main.cpp"
out=$("$CHECK" "$WORK")
check "another module including a private header fails" test $? -eq 1
check "it names the module's file" grep -q '^src/b/b.cpp includes a/inside.h' <<< "$out"
check "it names the program's file" grep -q '^apps/x/main.cpp includes a/inside.h' <<< "$out"
check "tests may include it" bash -c "! grep -q white_box <<< \"\$1\"" _ "$out"

printf '#pragma once\n// Private to nowhere: a mark naming no folder.\n' > "$WORK/src/a/lost.h"
out=$("$CHECK" "$WORK")
check "a mark naming no folder fails" test $? -eq 1
check "it says so" grep -q 'lost.h is private to src/nowhere, which is no folder' <<< "$out"

checks_done
