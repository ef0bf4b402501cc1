#!/usr/bin/env bash
# The judges must be able to fail: the crash-state explorer and the truth oracle are run against
# openings that lie (a recovery that only removes the record and says every unit is back, one
# that says nothing, one that says what no table knows, one that recovers truly and then leaves
# a list of names that no notice names) and must count contradictions each time.
# usage: judge_self_test.sh MIX_BENCH MAKE_SAMPLE_SESSION
set -uo pipefail
here=$(dirname "$(realpath "$0")")
mix_bench=$(realpath "$1")
make_sample=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for lie in back silent unknown unlisted; do
    liar=$scratch/liar-$lie
    # The run is the real one; only the opening after a crash lies.
    cat >"$liar" <<LIAR
#!/usr/bin/env bash
if [ "\$1" = --cancel ] && [ $lie = unlisted ]; then
    "$mix_bench" "\$@"
    status=\$?
    echo "Tiger_1.vct" >"\$2/.traymixer-journal.damaged.txt"
    exit \$status
fi
if [ "\$1" = --cancel ]; then
    rm -f "\$2/.traymixer-journal"
    case $lie in
    back) echo "An interrupted mix of session \$(basename "\$2") was undone: every unit is back where it was." ;;
    unknown) echo "All is well with session \$(basename "\$2")." ;;
    esac
    exit 0
fi
exec "$mix_bench" "\$@"
LIAR
    chmod +x "$liar"
    out=$(python3 "$here/crash_states.py" "$liar" "$make_sample" --states 4 --seed 1 2>&1)
    if echo "$out" | grep -q "^0 passed, 1 failed$"; then
        echo "crash states, an opening that lies ($lie): contradicted, as it must be"
    else
        failed=1
        echo "FAIL: crash states passed an opening that lies ($lie): $(echo "$out" | tail -n 2)"
    fi
    # Up to a minute, ended at the first contradiction: a loaded machine runs fewer rounds in
    # a given time, and a lie is not met in every round (a run killed before its record is
    # written leaves nothing to tell).
    out=$(python3 "$here/truth_oracle.py" --stop-at-contradiction "$liar" "$make_sample" 60 1 2>&1)
    if echo "$out" | grep -q "^0 passed, 1 failed$"; then
        echo "truth oracle, an opening that lies ($lie): contradicted, as it must be"
    else
        failed=1
        echo "FAIL: the truth oracle passed an opening that lies ($lie): $(echo "$out" | tail -n 2)"
    fi
done
[ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit "$failed"
