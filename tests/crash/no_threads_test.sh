#!/usr/bin/env bash
# A run of 2,000 units works on its one thread: strace sees it start no thread and no process,
# so a fault or a kill aimed at its N-th system call names one point of the run.
# usage: no_threads_test.sh MIX_BENCH MAKE_SAMPLE_SESSION
set -uo pipefail
here=$(dirname "$(realpath "$0")")
mix_bench=$1
make_sample=$2
command -v strace >/dev/null || { echo "missing strace"; exit 1; }
export ASAN_OPTIONS=detect_leaks=0
# shellcheck source=../support/checks.sh
. "$here/../support/checks.sh"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$make_sample" "$scratch/pristine" 2000 0.25 >/dev/null
cp -a "$scratch/pristine" "$scratch/Battle"

strace -f -qq -o "$scratch/calls" -e trace=clone,clone3,fork,vfork \
    "$mix_bench" "$scratch/Battle" >"$scratch/out" 2>&1
check "the run is done" grep -qx "Done shuffling Session Battle." "$scratch/out"
check "the run is whole" test "$(python3 "$here/check_session.py" "$scratch/pristine" \
    "$scratch/Battle")" = whole
started=$(grep -cE '^[0-9]+ +(clone|clone3|fork|vfork)\(' "$scratch/calls")
check "no thread or process started ($started seen)" test "$started" -eq 0
report
