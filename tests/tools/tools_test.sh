#!/usr/bin/env bash
# The command-line tools as a person uses them: make-sample-session writes a session and will
# not write over one; mix_bench mixes it, reports an error as the error box would, answers
# Cancel when told to and tells what it found in a folder it opens.
# usage: tools_test.sh MAKE_SAMPLE_SESSION MIX_BENCH [LAUNCHER...]
# LAUNCHER (wine, for the Windows build) starts both tools.
set -uo pipefail
launcher=("${@:3}")
make_sample_program=$1
[ -e "$make_sample_program" ] && make_sample_program=$(realpath "$make_sample_program")
mix_bench_program=$2
make_sample() { "${launcher[@]}" "$make_sample_program" "$@"; }
mix_bench() { "${launcher[@]}" "$mix_bench_program" "$@"; }
# What a program says, without the carriage returns of a Windows console.
plain() { tr -d '\r'; }
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
. "$(dirname "$0")/../support/checks.sh"
count() { find "$1" -maxdepth 1 -type f -iname "$2" | wc -l; }
tray_units() { # the unit files of DIR whose location code is not 1
    for unit in "$1"/*.vct "$1"/*.VCT; do
        [ -e "$unit" ] || continue
        [ "$(od -An -t d4 -j 1554 -N 4 "$unit" | tr -d ' ')" != 1 ] && echo "$unit"
    done
}

# --help answers and makes no folder; an option it does not know is refused the same way.
(cd "$scratch" && make_sample --help >"$scratch/help" 2>/dev/null)
status=$?
check "make-sample-session --help answers (status $status)" test "$status" -eq 0
check "make-sample-session --help prints the usage" grep -q "^usage: make-sample-session DIR" "$scratch/help"
(cd "$scratch" && make_sample --bogus >/dev/null 2>&1)
status=$?
check "make-sample-session --bogus is refused (status $status)" test "$status" -eq 2
check "neither makes a folder named like an option" \
    test ! -e "$scratch/--help" -a ! -e "$scratch/--bogus"
rm -f "$scratch/help"

session=$scratch/Battle
make_sample "$session" 40 >/dev/null
check "40 unit files of one record each" \
    test "$(count "$session" '*.vct')" = 40 -a "$(find "$session" -name '*.[vV][cC][tT]' -size 1564c | wc -l)" = 40
check "undo histories beside some" test "$(count "$session" '*.vcu')" -gt 0
check "upper-case extensions too" test "$(count "$session" '*.VCT')" -gt 0
check "some units on the tray, most off it" \
    test "$(tray_units "$session" | wc -l)" -gt 0 -a "$(tray_units "$session" | wc -l)" -lt 20
cp -a "$session" "$scratch/before"
make_sample "$session" 5 >/dev/null 2>"$scratch/err"
check "refuses a folder that holds unit files" test $? -eq 1
check "and leaves it as it was" diff -r "$scratch/before" "$session"
check "says why" grep -q "already holds unit files" "$scratch/err"
make_sample "$scratch/x" 3 2.5 >/dev/null 2>&1
check "refuses a tray share above 1" test $? -eq 2

out=$(mix_bench "$session" 2>"$scratch/err" | plain)
check "mix_bench mixes and prints the notice" test $? -eq 0 -a "$out" = "Done shuffling Session Battle."
all_face_down() {
    for unit in "$@"; do
        for offset in 1551 1553; do
            [ "$(od -An -t u1 -j "$offset" -N 1 "$unit" | tr -d ' ')" = 0 ] || return 1
        done
    done
}
mapfile -t tray < <(tray_units "$session")
check "the tray units are face down" all_face_down "${tray[@]}"

victim=${tray[0]}
chmod a-w "$victim"
cp -a "$session" "$scratch/before2"
mix_bench "$session" >/dev/null 2>"$scratch/err"
check "a read-only tray unit fails the run with exit 1" test $? -eq 1
check "its error is the message and a full stop" \
    test "$(plain <"$scratch/err")" = "Cannot create file $(basename "$victim")."
check "and the session is as it was" diff -r "$scratch/before2" "$session"

chmod u+w "$victim"
cp -a "$session" "$scratch/before3"
out=$(mix_bench --cancel "$session" 2>&1 | plain)
check "mix_bench --cancel answers Cancel: nothing said" test "$out" = ""
check "and nothing changed" diff -r "$scratch/before3" "$session"

# Something at the journal's name that is no journal: opening the folder sets it aside as a damaged
# record and says so.
printf 'not a journal of ours' >"$session/.traymixer-journal"
out=$(mix_bench --cancel "$session" 2>&1 | plain)
check "a damaged journal is set aside with a notice on stdout" test "$out" = \
    "The record of the last run of session Battle (.traymixer-journal) is damaged, so what that run did could not be checked. Nothing was changed; the record was set aside as .traymixer-journal.damaged. No unit name can be read in it."
check "its bytes kept" test "$(cat "$session/.traymixer-journal.damaged")" = "not a journal of ours"
rm "$session/.traymixer-journal.damaged"
check "and the units untouched" diff -r "$scratch/before3" "$session"

# Names that would act on the terminal are printed as what they are, each line one line: a
# folder's name in the notices, a unit's in the error. Windows takes no control character below
# DEL in a name; the marks that turn text around it takes.
# mix_bench.exe takes its folder in the ANSI code page for now, so under Wine the folders' names
# are those that code page spells: DEL. Wine lists a unit's Unix name with ESC and LF as it is,
# and cannot open it.
hostile_folders=($'del\x7f')
hostile_shown=('del<U+007F>')
if [ ${#launcher[@]} -eq 0 ]; then
    hostile_folders+=($'rtl\xe2\x80\xaegpj' $'\xe2\x81\xa6Battle\xc2\x85' $'Sess\e]0;pwned\a\r'
        $'x\nDone shuffling Session fake.' 'Win\Lose')
    hostile_shown+=('rtl<U+202E>gpj' '<U+2066>Battle<U+0085>' 'Sess<U+001B>]0;pwned<U+0007><U+000D>'
        'x<U+000A>Done shuffling Session fake.' 'Win\Lose')
fi
for i in "${!hostile_folders[@]}"; do
    folder=$scratch/${hostile_folders[$i]}
    shown=${hostile_shown[$i]}
    cp -a "$scratch/before3" "$folder"
    mkdir "$folder/.traymixer-journal"
    mix_bench --cancel "$folder" >"$scratch/out" 2>&1
    check "the odd entry's notice names the session $shown as it is shown" test \
        "$(plain <"$scratch/out")" = "Session $shown held a folder, a link or another special file named .traymixer-journal, where TrayMixer keeps the record of a run. Nothing was changed; it was set aside as .traymixer-journal.foreign."
    check "in one line" test "$(wc -l <"$scratch/out")" -eq 1
    mix_bench "$folder" >"$scratch/out" 2>&1
    check "the run's notice names the session $shown as it is shown" \
        test "$(plain <"$scratch/out")" = "Done shuffling Session $shown."
    check "in one line" test "$(wc -l <"$scratch/out")" -eq 1
done
printf 'abc' >"$folder/"$'rtl\xe2\x80\xaegpj.vct'
mix_bench "$folder" >/dev/null 2>"$scratch/err"
check "a unit's name in the error is shown as it is" test "$(plain <"$scratch/err")" = \
    "Unit file rtl<U+202E>gpj.vct is 3 bytes long, not one unit record of 1564 bytes."
rm "$folder/"$'rtl\xe2\x80\xaegpj.vct'
printf 'abc' >"$folder/"$'esc\e[2J\n.vct'
mix_bench "$folder" >"$scratch/out" 2>&1
if [ ${#launcher[@]} -eq 0 ]; then
    told="Unit file esc<U+001B>[2J<U+000A>.vct is 3 bytes long, not one unit record of 1564 bytes."
else
    told="Cannot open file esc<U+001B>[2J<U+000A>.vct."
fi
check "a unit's name with ESC and LF in the error is shown as it is" \
    test "$(plain <"$scratch/out")" = "$told"
check "in one line" test "$(wc -l <"$scratch/out")" -eq 1

# A unit file that is a link to a unit outside the session is never written through.
mkdir "$scratch/outside"
cp "$victim" "$scratch/outside/victim.vct"
cp -a "$scratch/outside" "$scratch/outside-before"
ln -s "$scratch/outside/victim.vct" "$session/link.vct"
out=$(mix_bench "$session" 2>&1 | plain)
check "a linked unit file is left out or refused" \
    test "$out" = "Done shuffling Session Battle." -o "$out" = "Cannot open file link.vct."
check "and what it links to is untouched" diff -r "$scratch/outside-before" "$scratch/outside"

# A FIFO among the unit files never holds a run up: left out of the list, or refused.
rm "$session/link.vct"
mkfifo "$session/pipe.vct"
timeout 60 "${launcher[@]}" "$mix_bench_program" "$session" >/dev/null 2>&1
check "a FIFO named like a unit file does not hang a run" test $? -ne 124
rm "$session/pipe.vct"

report
