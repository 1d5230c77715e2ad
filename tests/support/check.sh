# The checks of the shell tests: source it, then `check NAME COMMAND...` for every check (the
# command must succeed), and end the script with `checks_done`, which prints the count and gives
# the script's status.
passed=0
failed=0
check() {
    local name=$1; shift
    if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $name" >&2; fi
}
checks_done() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
