#!/usr/bin/env bash
# The module-boundary check: the repository keeps its boundaries, and on small trees made here the
# check passes a clean tree and names each fault planted in a copy of it.
# Usage: module_boundaries_test.sh PATH/TO/check-module-boundaries
set -uo pipefail
CHECK=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
source "$(dirname "$0")/../support/check.sh"

check "the repository keeps its module boundaries" "$CHECK"

# A clean tree: module a (public header in include/, a private one beside its sources, another in
# a plain folder marked with "src/"), a module of its own below it (a/sub), module b with a second
# include folder, a program and a white-box test.
make_tree() {
    local t=$1
    mkdir -p "$t/src/a/include/a" "$t/src/a/plain" "$t/src/a/sub/include/a/sub" \
             "$t/src/b/include-extra/b" "$t/apps/x" "$t/tests"
    touch "$t/src/a/CMakeLists.txt" "$t/src/a/sub/CMakeLists.txt" "$t/src/b/CMakeLists.txt"
    printf '#pragma once\n// Anyone may use this.\n' > "$t/src/a/include/a/open.h"
    printf '#pragma once\n// Private to a: what only a uses.\n' > "$t/src/a/inside.h"
    printf '#pragma once\n// Private to src/a: a plain folder is the module'"'"'s.\n' \
        > "$t/src/a/plain/detail.h"
    printf '#pragma once\n' > "$t/src/a/sub/include/a/sub/nested.h"
    printf '#pragma once\n' > "$t/src/b/include-extra/b/extra.h"
    printf '#include "a/open.h"\n#include "inside.h"\n#include "plain/detail.h"\n' \
        > "$t/src/a/a.cpp"
    printf '#include "../inside.h"\n#include "detail.h"\n' > "$t/src/a/plain/part.cpp"
    printf '#include "a/open.h"\n#include "b/extra.h"\n' > "$t/src/b/b.cpp"
    printf '#include "a/open.h"\n' > "$t/apps/x/main.cpp"
    printf '#include "../src/a/inside.h"\n#include "a/inside.h"\n' > "$t/tests/white_box.cpp"
}

make_tree "$WORK/clean"
out=$("$CHECK" "$WORK/clean")
check "a clean tree passes" test $? -eq 0
check "and the check reports nothing on it" test -z "$out"

# Each case plants one fault in a fresh copy of the clean tree (the command runs in its root): the
# check must fail and print exactly the line given.
cases=(
    "a public header left outside include/
        printf '#pragma once\n// Anyone may use this.\n' > src/a/loose.h
        src/a/loose.h is outside an include folder but not marked private to src/a"
    "a private header put inside include/
        printf '#pragma once\n// Private to a: hidden.\n' > src/a/include/a/hidden.h
        src/a/include/a/hidden.h is in the public folder src/a/include but is marked private to src/a"
    "a private header in a second include folder
        printf '#pragma once\n// Private to src/b: hidden.\n' > src/b/include-extra/b/hidden.h
        src/b/include-extra/b/hidden.h is in the public folder src/b/include-extra but is marked private to src/b"
    "a mark naming the module above the header's own
        printf '#pragma once\n// Private to a: not a/sub.\n' > src/a/sub/own.h
        src/a/sub/own.h is marked private to src/a but belongs to src/a/sub"
    "a mark naming another module
        printf '#pragma once\n// Private to src/b: wrong.\n' > src/a/stray.h
        src/a/stray.h is marked private to src/b but belongs to src/a"
    "a mark naming no module
        printf '#pragma once\n// Private to nowhere: lost.\n' > src/a/lost.h
        src/a/lost.h is private to src/nowhere, which is no module's folder"
    "a public header under another module's path
        mkdir src/a/include/b && printf '#pragma once\n' > src/a/include/b/misplaced.h
        src/a/include/b/misplaced.h would be included as b/misplaced.h, outside a/"
    "another module reaching a private header by a relative path
        printf '#include \"../a/inside.h\"\n' > src/b/b.cpp
        src/b/b.cpp includes src/a/inside.h, which is private to src/a"
    "a program reaching a private header by a relative path
        printf '#include \"../../src/a/inside.h\"\n' > apps/x/main.cpp
        apps/x/main.cpp includes src/a/inside.h, which is private to src/a"
    "a module below the owner's folder reaching its private header
        printf '#include \"../inside.h\"\n' > src/a/sub/sub.cpp
        src/a/sub/sub.cpp includes src/a/inside.h, which is private to src/a"
    "a module above reaching a private header of the module below it
        printf '#pragma once\n// Private to a/sub: mine.\n' > src/a/sub/mine.h &&
        printf '#include \"sub/mine.h\"\n' > src/a/a.cpp
        src/a/a.cpp includes src/a/sub/mine.h, which is private to src/a/sub"
)
n=0
for case in "${cases[@]}"; do
    n=$((n + 1))
    name=$(sed -n 1p <<< "$case")
    plant=$(sed -n '2,$p' <<< "$case" | sed '$d')
    expected=$(sed -n '$s/^ *//p' <<< "$case")
    tree=$WORK/case$n
    make_tree "$tree"
    (cd "$tree" && eval "$plant") || { check "$name: the fault is planted" false; continue; }
    out=$("$CHECK" "$tree")
    check "$name fails" test $? -eq 1
    check "$name is reported as such" test "$out" = "$expected"
done

checks_done
