#!/usr/bin/env bash
# Two runs on one session at once: FIRST is slowed down at its syncs (strace) so that it still
# holds the session when SECOND starts. SECOND must stop before it reads anything, saying that
# another run is working on the session, and FIRST must finish a whole run. A program whose
# name ends in .exe is started with Wine, so the two builds can be tried against each other.
# usage: two_runs_test.sh MAKE_SAMPLE_SESSION FIRST_MIX_BENCH SECOND_MIX_BENCH
set -uo pipefail
here=$(dirname "$(realpath "$0")")
make_sample=$1
first=$2
second=$3
command -v strace >/dev/null || { echo "missing strace"; exit 1; }
export ASAN_OPTIONS=detect_leaks=0 # LeakSanitizer cannot work under ptrace
run() { if [[ $1 == *.exe ]]; then wine "$@"; else "$@"; fi; }
# SCRATCH_DIR: where the sessions are made (a mount of another file system), in place of
# TMPDIR, which Wine keeps its server's socket in.
scratch=$(mktemp -d ${SCRATCH_DIR:+-p "$SCRATCH_DIR"})
trap 'rm -rf "$scratch"' EXIT
run "$make_sample" "$scratch/pristine" 20 0.5 >/dev/null
cp -a "$scratch/pristine" "$scratch/Battle"

strace -f -qq -o /dev/null -e trace=fsync,fdatasync,syncfs \
    -e inject=fsync,fdatasync,syncfs:delay_enter=1000000 \
    bash -c "$(declare -f run); run \"\$@\"" run "$first" "$scratch/Battle" >"$scratch/first" 2>&1 &
for _ in $(seq 300); do [ -e "$scratch/Battle/.traymixer-journal" ] && break; sleep 0.05; done
run "$second" "$scratch/Battle" >"$scratch/second" 2>&1
second_status=$?
wait
failed=0
expect() { # DESCRIPTION, then a command that must succeed
    local what=$1
    shift
    "$@" || { echo "FAIL: $what"; failed=1; }
}
expect "the second run fails" test "$second_status" -eq 1
expect "saying another run is working on the session" \
    grep -q "^Another run is working on the session in .*; try again when it has finished\.$" \
    <(tr -d '\r' <"$scratch/second")
expect "the first run finishes" grep -q "^Done shuffling Session Battle\.$" \
    <(tr -d '\r' <"$scratch/first")
expect "with a whole run" test "$(python3 "$here/check_session.py" "$scratch/pristine" "$scratch/Battle")" = whole
echo "$(basename "$first") holding the session, $(basename "$second") refused"
[ "$failed" -eq 0 ] && echo "1 passed, 0 failed" || { cat "$scratch/first" "$scratch/second"; echo "0 passed, 1 failed"; }
exit "$failed"
