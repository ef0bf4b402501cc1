# The crash tests' tally of the sessions they recover, sourced: `outcome_of WHERE RESULT WORDS`
# counts check_session.py's RESULT for a session (before or whole, or what is wrong with it,
# which fails the test and is named with WHERE and the recovery's WORDS, a file);
# `outcomes_report` prints the test's verdict from `failed` and ends with it.
declare -A outcome=([before]=0 [whole]=0 [half]=0)
failed=0
outcome_of() { # WHERE RESULT WORDS
    case $2 in
    before | whole) outcome[$2]=$((outcome[$2] + 1)) ;;
    *)
        outcome[half]=$((outcome[half] + 1))
        failed=1
        echo "FAIL: $1: $2 ($(tr -d '\r' <"$3"))"
        ;;
    esac
}
outcomes_report() {
    [ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
    exit "$failed"
}
