#!/usr/bin/env bash
# The build installed into a temporary DESTDIR and used from there, as an administrator would: the
# files in their places, the library's soname, no path into the build tree, the installed
# programs run with the build tree hidden (a private mount namespace; that part is skipped where
# the machine allows none), the library's and the extension's exports, a host built against the
# pkg-config and CMake package files, and, when `make package` has built them, the Debian
# packages' file lists and dependencies (package_test.sh; SHIPMAP_PACKAGE_DIR names their folder,
# by default build-package/ of the source tree).
# Usage: install_test.sh BUILD_DIR SANITIZED(0|1)
set -uo pipefail
BUILD=$(cd "$1" && pwd) SANITIZED=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SHIPMAP_ROLE_PASSWORD=INSTALLROLE SHIPMAP_PASSWORD=install-pw
unset SHIPMAP_CONFIG SHIPMAP_PLANT_EXTENSION SHIPMAP_LIBRARY
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/../support/check.sh"
source "$HERE/exports.sh"

DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr > "$WORK/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
usr=$WORK/root/usr
lib=$(dirname "$(find "$usr" -name libshipmap.so.0 | head -1)")
for f in bin/shipmap bin/shipmap-host include/shipmap.h share/man/man1/shipmap.1 \
         share/man/man1/shipmap-host.1 share/doc/shipmap/oracle-odbc.md; do
  check "installs $f" test -e "$usr/$f"
done
for f in libshipmap.so.0 libshipmap.so shipmap/shipmap_plant.so pkgconfig/shipmap.pc \
         cmake/shipmap/shipmap-config.cmake cmake/shipmap/shipmap-targets.cmake; do
  check "installs <libdir>/$f" test -e "$lib/$f"
done
check "the soname carries the major version" \
  bash -c "readelf -d '$lib/libshipmap.so.0' | grep -q 'SONAME.*\[libshipmap.so.0\]'"
for f in "$usr/bin/shipmap" "$usr/bin/shipmap-host" "$lib/libshipmap.so.0"; do
  check "no run path into the build tree: ${f#$usr/}" bash -c "! readelf -d '$f' | grep -qF '$BUILD'"
done
check "shipmap-host names no library of the build tree" \
  bash -c "! strings -a '$usr/bin/shipmap-host' | grep -F '$BUILD' | grep -q libshipmap"
check "the library exports only the entry points of shipmap.h" \
  exports_only_entry_points "$HERE/../../include/shipmap.h" "$lib/libshipmap.so.0"
check "the plant extension exports only SQLite's entry points" \
  extension_exports_only_init "$lib/shipmap/shipmap_plant.so"
check "the CMake target names the include folder once" \
  grep -qx '  INTERFACE_INCLUDE_DIRECTORIES "${_IMPORT_PREFIX}/include"' "$lib/cmake/shipmap/shipmap-targets.cmake"
check "the installed README names no build folder" \
  bash -c "! grep -Eq '(^|[ /])build(-[a-z]+)?/' '$usr/share/doc/shipmap/README'"
check "the examples folder is installed with its files" \
  bash -c "[ -n \"\$(ls -A '$usr/share/doc/shipmap/examples')\" ]"

# The installed programs, with the build tree out of sight (the SQLite ODBC driver registered
# in a folder of the test's own, since the build's configuration is hidden too).
mkdir -p "$WORK/odbc"
grep -A1 '^\[SQLite3\]' "${ODBCSYSINI:-/etc}/odbcinst.ini" > "$WORK/odbc/odbcinst.ini"
: > "$WORK/odbc/odbc.ini"
cat > "$WORK/use.sh" <<SCRIPT
set -e
export LD_LIBRARY_PATH='$lib' ODBCSYSINI='$WORK/odbc' ODBCINI='$WORK/odbc/odbc.ini'
export XDG_RUNTIME_DIR='$WORK/runtime'
mkdir -m 700 -p '$WORK/runtime'
'$usr/bin/shipmap' sample-db '$WORK/plant.db' --days 1 --heads-per-day 4 > /dev/null
'$usr/bin/shipmap' report --db '$WORK/plant.db' --user DEMO --line 1 --from 30/11/2026 \
  --to 01/12/2026 --text --out '$WORK/db.txt' > /dev/null
'$usr/bin/shipmap' report --server 'Driver=SQLite3;Database=$WORK/plant.db' --user DEMO --line 1 \
  --from 30/11/2026 --to 01/12/2026 --text --out '$WORK/odbc.txt' > /dev/null
'$usr/bin/shipmap-host' --server '$WORK/plant.db' --user DEMO --no-screen > /dev/null
SCRIPT
if unshare -m true 2> /dev/null; then
  unshare -m bash -c "mount -t tmpfs none '$BUILD' && bash '$WORK/use.sh'" 2> "$WORK/use.err"
  check "the installed programs run with the build tree hidden" test $? -eq 0
  check "the installed report through ODBC prints the same pages" cmp -s "$WORK/db.txt" "$WORK/odbc.txt"
else
  echo "no private mount namespace here: the installed programs were not run"
fi
[ -s "$WORK/use.err" ] && cat "$WORK/use.err" >&2

# A host built against the installed package, by pkg-config and by CMake.
cat > "$WORK/host.c" <<'C'
#include <shipmap.h>
int main(void) { return shipmap_last_error_code() == 0 ? 0 : 1; }
C
# Installed under /usr, the .pc file names only system folders, which pkg-config leaves out; the
# staged copy is reached through the sysroot.
flags=$(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs shipmap)
check "pkg-config gives only -lshipmap for /usr (got: $flags)" test "$(echo $flags)" = -lshipmap
flags=$(PKG_CONFIG_SYSROOT_DIR="$WORK/root" PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs shipmap)
check "pkg-config gives the staged folders under its sysroot" \
  bash -c "grep -qF -- '-I$usr/include' <<< '$flags' && grep -qF -- '-L$lib' <<< '$flags'"
extra=()
[ "$SANITIZED" = 1 ] && extra=(-fsanitize=address,undefined)
cc "${extra[@]}" "$WORK/host.c" -o "$WORK/host-pc" $flags 2> "$WORK/cc.err"
check "a host links with pkg-config's flags" test $? -eq 0
mkdir -p "$WORK/cmake-host"
cp "$WORK/host.c" "$WORK/cmake-host/"
cat > "$WORK/cmake-host/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(host C)
find_package(shipmap 0.1 REQUIRED)
add_executable(host host.c)
target_link_libraries(host PRIVATE shipmap::shipmap)
CM
cmake -S "$WORK/cmake-host" -B "$WORK/cmake-host/b" -DCMAKE_PREFIX_PATH="$usr" \
  -DCMAKE_C_FLAGS="${extra[*]}" -DCMAKE_EXE_LINKER_FLAGS="${extra[*]}" > "$WORK/cmake.log" 2>&1 &&
  cmake --build "$WORK/cmake-host/b" >> "$WORK/cmake.log" 2>&1
check "a host links with the CMake package" test $? -eq 0

# The Debian packages, when they are built (make package).
packages=${SHIPMAP_PACKAGE_DIR:-$HERE/../../build-package}
if ls "$packages"/shipmap_*.deb > /dev/null 2>&1; then
  bash "$HERE/package_test.sh" "$packages" > "$WORK/package.log" 2>&1
  check "the Debian packages hold what they should (package_test.sh)" test $? -eq 0
  grep FAILED "$WORK/package.log" >&2
else
  echo "no Debian packages in $packages (make package): their contents were not checked"
fi

checks_done
