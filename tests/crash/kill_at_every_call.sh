#!/usr/bin/env bash
# Kills a mixing run (SIGKILL, from strace) at every call of each kind of system call that
# writes, deletes, renames, truncates or syncs, one run per call, and after each opens the
# session again with `mix_bench --cancel` (which recovers what the run left). Every session
# must then be exactly as before or hold a whole, valid run. Prints a line per kind and the
# count of each outcome.
# usage: [KILL_STRIDE=N] [KILL_UNITS=N] [CHANGE=length|bytes|kind] kill_at_every_call.sh
#        MIX_BENCH MAKE_SAMPLE_SESSION [LAUNCHER...]
# KILL_STRIDE=N kills at every N-th call only (the first, the N+1-th, ...), for a short test;
# KILL_UNITS=N runs on a session of N units instead of 40.
# CHANGE: after each kill, another program changes the first tray unit (one byte longer, a byte
# of its own flipped, or a folder in its place) before the session is opened again. That unit
# must then be named by any recovery, and every other file be as before or a whole run.
# With a LAUNCHER (wine), only the calls the Windows program makes itself can be aimed at:
# Wine's server, which deletes and renames for it, is not a child of the run.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
mix_bench=$1
make_sample=$2
launcher=("${@:3}")
command -v strace >/dev/null || { echo "missing strace"; exit 1; }
# LeakSanitizer cannot work under ptrace; a sanitizer build says so and fails otherwise.
export ASAN_OPTIONS=detect_leaks=0
. "$here/../support/outcomes.sh"

# SCRATCH_DIR: where the sessions are made (a mount of another file system), in place of
# TMPDIR, which Wine keeps its server's socket in.
scratch=$(mktemp -d ${SCRATCH_DIR:+-p "$SCRATCH_DIR"})
trap 'rm -rf "$scratch"' EXIT
"${launcher[@]}" "$make_sample" "$scratch/pristine" "${KILL_UNITS:-40}" 0.25 >/dev/null
session=$scratch/Battle
fresh() { rm -rf "$session"; cp -a "$scratch/pristine" "$session"; }

if [ ${#launcher[@]} -eq 0 ]; then
    kinds=(write pwrite64 unlink unlinkat rename renameat2 ftruncate fsync fdatasync syncfs)
else
    kinds=(write pwrite64 ftruncate fsync fdatasync)
fi
change=${CHANGE:-}
changed_unit=$(python3 "$here/check_session.py" --first-tray-unit "$scratch/pristine")
change_unit() {
    local path=$session/$changed_unit
    case $change in
    length) printf 'x' >>"$path" ;;
    bytes) python3 -c 'import sys; p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[100] ^= 0xFF; open(p, "wb").write(b)' "$path" ;;
    kind) rm -f "$path" && mkdir "$path" ;;
    esac
}

fresh
strace -f -qq -o "$scratch/calls" -e trace="$(IFS=,; echo "${kinds[*]}")" \
    "${launcher[@]}" "$mix_bench" "$session" >/dev/null 2>&1
[ "$(python3 "$here/check_session.py" "$scratch/pristine" "$session")" = whole ] ||
    { echo "FAIL: the run without a kill is not whole"; exit 1; }

for kind in "${kinds[@]}"; do
    calls=$(grep -cE "^[0-9]+ +$kind\(" "$scratch/calls")
    for k in $(seq 1 "${KILL_STRIDE:-1}" "$calls"); do
        fresh
        # The group's redirection also quiets the shell's word that the run was killed.
        { strace -f -qq -o /dev/null -e trace="$kind" -e inject="$kind:signal=KILL:when=$k" \
            "${launcher[@]}" "$mix_bench" "$session" >/dev/null 2>&1; } 2>/dev/null
        if [ -n "$change" ]; then
            change_unit
        fi
        "${launcher[@]}" "$mix_bench" --cancel "$session" >"$scratch/recovered" 2>&1
        if [ -n "$change" ]; then
            result=$(python3 "$here/check_session.py" "$scratch/pristine" "$session" "$changed_unit")
            if grep -q "interrupted mix" "$scratch/recovered" &&
                ! grep -qF "$changed_unit" "$scratch/recovered"; then
                result="half: $changed_unit changed but not named"
            fi
        else
            result=$(python3 "$here/check_session.py" "$scratch/pristine" "$session")
        fi
        outcome_of "killed at $kind #$k" "$result" "$scratch/recovered"
        if [ -e "$session/.traymixer-journal" ] || { [ -z "$change" ] &&
            compgen -G "$session/.traymixer-journal.*" >/dev/null; }; then
            failed=1
            echo "FAIL: killed at $kind #$k: the journal is still there after recovery"
        fi
    done
    if [ "${KILL_STRIDE:-1}" -eq 1 ]; then
        echo "$kind: $calls calls, each killed once"
    else
        echo "$kind: $calls calls, one in $KILL_STRIDE killed"
    fi
done
[ -n "$change" ] && echo "after each kill: $changed_unit changed ($change)"
echo "outcomes: ${outcome[before]} as before, ${outcome[whole]} whole runs, ${outcome[half]} half mixed"
outcomes_report
