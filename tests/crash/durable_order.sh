#!/usr/bin/env bash
# Checks, on the real system calls of a run (strace), the order that makes it durable: the
# journal written and synced, with its folder, before the first unit is written; the units
# synced before the journal's commit mark; the mark synced before the first undo history goes;
# the journal removed last.
# usage: durable_order.sh MIX_BENCH MAKE_SAMPLE_SESSION
set -uo pipefail
mix_bench=$1
make_sample=$2
command -v strace >/dev/null || { echo "missing strace"; exit 1; }
# LeakSanitizer cannot work under ptrace; a sanitizer build says so and fails otherwise.
export ASAN_OPTIONS=detect_leaks=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$make_sample" "$scratch/Battle" 40 0.25 >/dev/null

strace -f -qq -y -o "$scratch/calls" -e trace=pwrite64,write,fdatasync,fsync,syncfs,unlink \
    "$mix_bench" "$scratch/Battle" >/dev/null
# One letter per call: J journal written, j journal synced, d folder synced, U unit written,
# S file system synced, V undo history deleted, R journal removed.
sequence=$(sed -nE \
    -e 's/^[0-9]+ +pwrite64\([0-9]+<[^>]*\/\.traymixer-journal>.*/J/p' \
    -e 's/^[0-9]+ +fdatasync\([0-9]+<[^>]*\/\.traymixer-journal>.*/j/p' \
    -e 's/^[0-9]+ +fsync\([0-9]+<[^>]*\/Battle>.*/d/p' \
    -e 's/^[0-9]+ +pwrite64\([0-9]+<[^>]*\.[vV][cC][tT]>.*/U/p' \
    -e 's/^[0-9]+ +syncfs\(.*/S/p' \
    -e 's/^[0-9]+ +unlink\("[^"]*\.[vV][cC][uU]".*/V/p' \
    -e 's/^[0-9]+ +unlink\("\.traymixer-journal".*/R/p' "$scratch/calls" | tr -d '\n')
echo "calls in order: $sequence"
if [[ $sequence =~ ^JjdU+SJjV+dRd$ ]]; then
    echo "1 passed, 0 failed"
else
    echo "FAIL: not journal, units, sync, commit, undo histories, removal"
    echo "0 passed, 1 failed"
    exit 1
fi
