#!/usr/bin/env bash
# What the Windows program does under Wine with an odd entry where the session's journal goes,
# made on the Unix side as another program would: a folder is set aside and the run is done; a
# link and a FIFO cannot be set aside through Wine, which opens a link's target and renames no
# FIFO, so the run stops with the notice that says what to do; a dangling link, which Wine shows
# as no entry at all, stops it with the error that the journal cannot be made. Nothing moves,
# changes or waits, and nothing is made where a link points.
# usage: odd_journal_entry_test.sh MIX_BENCH MAKE_SAMPLE_SESSION LAUNCHER...
set -uo pipefail
mix_bench=$(realpath "$1")
make_sample=$(realpath "$2")
launcher=("${@:3}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$(dirname "$0")/../support/checks.sh"
journal=.traymixer-journal

fresh() { # NAME: a session folder of 12 units, half on the tray
    rm -rf "${scratch:?}/$1"
    "${launcher[@]}" "$make_sample" "$scratch/$1" 12 0.5 >/dev/null
}
state() { # DIR: every entry's name, kind and link, every file's bytes
    (cd "$1" && find . -printf '%p %y %l\n' | sort && find . -type f -exec md5sum {} + | sort)
}
run() { # NAME: one run, answered Yes, at most 60 s; its output in NAME.out, status in NAME.status
    (cd "$scratch" && timeout 60 "${launcher[@]}" "$mix_bench" "$1") >"$scratch/$1.out" 2>&1
    echo $? >"$scratch/$1.status"
}

fresh folder
mkdir "$scratch/folder/$journal"
echo kept >"$scratch/folder/$journal/inside"
run folder
check "a folder: the run is done" grep -q "^Done shuffling Session folder\." "$scratch/folder.out"
check "a folder: set aside whole" \
    test "$(cat "$scratch/folder/$journal.foreign/inside" 2>/dev/null)" = kept

echo "outside the session" >"$scratch/target"
for kind in link dangling fifo; do
    fresh "$kind"
    case $kind in
    link) ln -s ../target "$scratch/$kind/$journal" ;;
    dangling) ln -s nowhere "$scratch/$kind/$journal" ;;
    fifo) mkfifo "$scratch/$kind/$journal" ;;
    esac
    before=$(state "$scratch/$kind")
    run "$kind"
    check "a $kind: the run ends ($(cat "$scratch/$kind.status"))" \
        test "$(cat "$scratch/$kind.status")" != 124
    if [ "$kind" = dangling ]; then
        # Wine tells no such entry from none; the journal cannot be made there.
        check "a $kind: the error names the journal" \
            grep -qF "record of the run ($journal)" "$scratch/$kind.out"
        check "a $kind: with the system's reason" test "$(grep -cF "General failure" "$scratch/$kind.out")" = 0
    else
        check "a $kind: the notice says it could not be set aside and what to do" \
            grep -q "could not be set aside (.*)\. Remove it or give it another name" \
            "$scratch/$kind.out"
    fi
    check "a $kind: nothing in the session changed" test "$(state "$scratch/$kind")" = "$before"
done
check "the link's target stayed where it was, as it was" \
    test "$(cat "$scratch/target")" = "outside the session"
check "nothing was made beside the target" test "$(ls "$scratch" | grep -c '^target')" = 1
[ "$failed" -eq 0 ] || cat "$scratch"/*.out
grep -h "" "$scratch"/dangling.out "$scratch"/link.out "$scratch"/fifo.out
report
