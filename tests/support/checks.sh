# The test scripts' checks, sourced: `check DESCRIPTION COMMAND...` counts a command that must
# succeed and names one that fails; `report` prints the counts and fails when any check did.
passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then passed=$((passed + 1)); else echo "FAIL: $what"; failed=$((failed + 1)); fi
}
report() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}
