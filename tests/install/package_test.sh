#!/usr/bin/env bash
# The Debian packages `make package` builds, read back with dpkg-deb: each file in the package it
# belongs to and in no other, the dependencies the binaries need and those no binary names, the
# conffile, the symbols and trigger of the library, and the library's exports.
# Usage: package_test.sh FOLDER (holding libshipmap0_*.deb, libshipmap-dev_*.deb, shipmap_*.deb)
set -uo pipefail
DIR=$1
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
source "$HERE/../support/check.sh"
source "$HERE/exports.sh"

packages=(libshipmap0 libshipmap-dev shipmap)
declare -A deb
for p in "${packages[@]}"; do
    deb[$p]=$(ls "$DIR/${p}"_*.deb 2> /dev/null | head -1)
    check "the package $p is built" test -n "${deb[$p]}"
    [ -n "${deb[$p]}" ] || { checks_done; exit; }
    dpkg-deb -c "${deb[$p]}" | awk '{ print $6 }' | sed 's|^\./|/|' > "$WORK/$p.files"
done

# Which package holds what (an extended regular expression of the path).
while read -r owner path; do
    for p in "${packages[@]}"; do
        if [ "$p" = "$owner" ]; then
            check "$p holds $path" grep -Eqx "$path" "$WORK/$p.files"
        else
            check "$p does not hold $path" bash -c "! grep -Eqx '$path' '$WORK/$p.files'"
        fi
    done
done <<'TABLE'
libshipmap0    /usr/lib/[^/]+/libshipmap\.so\.0
libshipmap0    /usr/lib/[^/]+/libshipmap\.so\.0\.[0-9.]+
libshipmap0    /usr/lib/[^/]+/shipmap/shipmap_plant\.so
libshipmap-dev /usr/include/shipmap\.h
libshipmap-dev /usr/lib/[^/]+/libshipmap\.so
libshipmap-dev /usr/lib/[^/]+/pkgconfig/shipmap\.pc
libshipmap-dev /usr/lib/[^/]+/cmake/shipmap/shipmap-(config|config-version|targets)\.cmake
shipmap        /usr/bin/shipmap
shipmap        /usr/bin/shipmap-host
shipmap        /usr/share/man/man1/shipmap\.1\.gz
shipmap        /usr/share/man/man1/shipmap-host\.1\.gz
shipmap        /etc/shipmap/shipmap\.conf
shipmap        /usr/share/doc/shipmap/README
shipmap        /usr/share/doc/shipmap/oracle-odbc\.md(\.gz)?
shipmap        /usr/share/doc/shipmap/examples/.+
TABLE
for p in "${packages[@]}"; do
    check "$p has its copyright file" grep -qx "/usr/share/doc/$p/copyright" "$WORK/$p.files"
done

# Dependencies: what the binaries link, as dpkg-shlibdeps found it, and what none names.
version=$(dpkg-deb -f "${deb[shipmap]}" Version)
while read -r p needs; do
    depends=$(dpkg-deb -f "${deb[$p]}" Depends)
    for n in $needs; do
        check "$p depends on $n" bash -c "printf '%s' '$depends' | tr -d ' ' | tr ',' '\n' | grep -Eq '^$n'"
    done
done <<TABLE
libshipmap0    libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libodbc2 libsqlite3-0 fonts-liberation2 unixodbc-common
libshipmap-dev libshipmap0\\(=$version\\)
shipmap        libshipmap0\\(=$version\\) adduser libqt6core6 libodbc2 libsqlite3-0
TABLE

# The configuration is a conffile whose settings are all commented out.
mkdir -p "$WORK/shipmap" "$WORK/lib"
dpkg-deb -e "${deb[shipmap]}" "$WORK/shipmap/DEBIAN"
dpkg-deb -x "${deb[shipmap]}" "$WORK/shipmap"
check "the configuration is a conffile" grep -qx /etc/shipmap/shipmap.conf "$WORK/shipmap/DEBIAN/conffiles"
conf=$WORK/shipmap/etc/shipmap/shipmap.conf
for key in role_password number_format; do
    check "the configuration names $key, commented out" grep -q "^#$key=" "$conf"
done
check "the configuration sets nothing" bash -c "! grep -v '^#' '$conf' | grep -q '='"
check "the postinst makes the conffile root:shipmap 0640" \
    grep -q 'statoverride.*root shipmap 0640 /etc/shipmap/shipmap.conf' "$WORK/shipmap/DEBIAN/postinst"
check "the installed README names no build folder" \
    bash -c "! grep -Eq '(^|[ /])build(-[a-z]+)?/' '$WORK/shipmap/usr/share/doc/shipmap/README'"

# The library: stripped, its exports exactly the header's entry points, and those in the
# symbols file; ldconfig runs by trigger.
dpkg-deb -e "${deb[libshipmap0]}" "$WORK/lib/DEBIAN"
dpkg-deb -x "${deb[libshipmap0]}" "$WORK/lib"
so=$(find "$WORK/lib" -name 'libshipmap.so.0.*' -type f | head -1)
ext=$(find "$WORK/lib" -name shipmap_plant.so -type f | head -1)
header=$HERE/../../include/shipmap.h
check "the library is stripped" bash -c "! readelf -S '$so' | grep -q '\.debug_info\|\.symtab'"
check "the library exports only the header's entry points" exports_only_entry_points "$header" "$so"
check "the extension exports only its entry points" extension_exports_only_init "$ext"
check "the symbols file lists the header's entry points" \
    diff <(header_entry_points "$header") \
    <(sed -n 's/^ \([A-Za-z_0-9]*\)@Base .*/\1/p' "$WORK/lib/DEBIAN/symbols" | LC_ALL=C sort)
check "ldconfig runs by trigger" grep -q '^activate-noawait ldconfig' "$WORK/lib/DEBIAN/triggers"
check "no maintainer script runs ldconfig" bash -c "! grep -qs ldconfig '$WORK'/lib/DEBIAN/post*"

checks_done
