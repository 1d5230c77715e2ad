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

mkdir -p "$WORK/src/a/plain" "$WORK/src/a/sub" "$WORK/src/b" "$WORK/apps/x" "$WORK/tests"
touch "$WORK/src/a/CMakeLists.txt" "$WORK/src/a/sub/CMakeLists.txt" "$WORK/src/b/CMakeLists.txt"
printf '#pragma once\n// Private to a: what only a uses.\n' > "$WORK/src/a/inside.h"
printf '#pragma once\n// Anyone may use this.\n' > "$WORK/src/a/open.h"
printf '#include "a/inside.h"\n' > "$WORK/src/a/a.cpp"
printf '#include "a/inside.h"\n' > "$WORK/src/a/plain/part.cpp"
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
check "a plain folder of the module may include it" bash -c "! grep -q plain/part <<< \"\$1\"" _ "$out"

# A folder below the module's that is a module of its own (its own CMakeLists.txt) is another
# module.
printf '#include "a/open.h"\n' > "$WORK/src/b/b.cpp"
printf '#include "a/open.h"\n' > "$WORK/apps/x/main.cpp"
printf '#include "a/inside.h"\n' > "$WORK/src/a/sub/sub.cpp"
out=$("$CHECK" "$WORK")
check "a module below the owner's folder including its private header fails" test $? -eq 1
check "it names the nested module's file" grep -q '^src/a/sub/sub.cpp includes a/inside.h' <<< "$out"
rm "$WORK/src/a/sub/sub.cpp"

printf '#pragma once\n// Private to nowhere: a mark naming no folder.\n' > "$WORK/src/a/lost.h"
out=$("$CHECK" "$WORK")
check "a mark naming no module fails" test $? -eq 1
check "it says so" grep -q "lost.h is private to src/nowhere, which is no module's folder" <<< "$out"

checks_done
