# What the installed shared objects may export, for the install and package tests: source it.

# The entry points include/shipmap.h declares, one a line, sorted.
header_entry_points() {
    sed -n 's/^SHIPMAP_EXPORT .*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' "$1" | LC_ALL=C sort
}

# The symbols a shared object defines for others, one a line, sorted: the global ones (nm's
# upper-case types, and u for unique); a local symbol the linker left in the dynamic table (a
# sanitized build has one) binds nothing.
defined_exports() {
    nm -D --defined-only "$1" | awk '$(NF - 1) ~ /^[A-Zu]$/ { print $NF }' | LC_ALL=C sort
}

# Whether the library exports exactly the entry points of the header.
exports_only_entry_points() {
    local header=$1 library=$2
    [ -n "$(header_entry_points "$header")" ] &&
        diff <(header_entry_points "$header") <(defined_exports "$library") >&2
}

# Whether the plant extension exports SQLite's entry point named after its file and nothing but
# sqlite3_*_init functions.
extension_exports_only_init() {
    local names
    names=$(defined_exports "$1")
    grep -qx sqlite3_shipmapplant_init <<< "$names" && ! grep -vqx 'sqlite3_[a-z]*_init' <<< "$names"
}
