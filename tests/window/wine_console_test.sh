#!/usr/bin/env bash
# TrayMixer.exe typed at cmd.exe's prompt, in a console of its own (a terminal under Wine): the
# usage for /?, -h and --help, and the version, print in that console with status 0; a command
# line it cannot start with prints its line there with status 2; no window either way (a window
# or a box would wait for a person, and the timeout's status would show it).
# usage: wine_console_test.sh TRAYMIXER.EXE VERSION [WINDOW_TEST_EXE]
set -uo pipefail
traymixer=$(realpath "$1")
version=$2
tests=${3:+$(realpath "$3")}
. "$(dirname "$0")/../support/checks.sh"
command -v script >/dev/null || { echo "missing script (util-linux)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# ARGS...: what the console shows of `TrayMixer.exe ARGS` typed at cmd.exe, its terminal's
# controls taken out; the status goes to $scratch/status.
typed() {
    local line="wine cmd /c TrayMixer.exe"
    for argument in "$@"; do line+=" $(printf '%q' "$argument")"; done
    (cd "$(dirname "$traymixer")" && timeout 60 script -qec "$line" /dev/null) >"$scratch/raw" 2>&1
    echo $? >"$scratch/status"
    sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$scratch/raw"
}
usage="Usage: TrayMixer [/? | /version | --help | --version | DIR]"
for asked in "/?" /h /help /HELP "-?" -h --help "--bogus /?"; do
    # shellcheck disable=SC2086 # the case's arguments
    shown=$(typed $asked)
    check "$asked: status 0, not $(cat "$scratch/status")" test "$(cat "$scratch/status")" = 0
    check "$asked: the usage in the console, not '$shown'" grep -qxF "$usage" <<<"$shown"
    check "$asked: and all of it" grep -qF "press MIX 'EM UP." <<<"$shown"
done
for asked in --version /version /Version; do
    shown=$(typed "$asked")
    check "$asked: status 0, not $(cat "$scratch/status")" test "$(cat "$scratch/status")" = 0
    check "$asked: the version in the console, not '$shown'" grep -qxF "TrayMixer $version" <<<"$shown"
done
for case in "--bogus|Unknown option --bogus (see TrayMixer /?)" \
    "A B|One folder to start in, not 2" "Z:\\none\\here|Cannot open folder Z:\\none\\here"; do
    # shellcheck disable=SC2086 # the case's arguments
    shown=$(typed ${case%%|*})
    check "${case%%|*}: status 2, not $(cat "$scratch/status")" test "$(cat "$scratch/status")" = 2
    check "${case%%|*}: 'TrayMixer: ${case#*|}' in the console, not '$shown'" \
        grep -qF "TrayMixer: ${case#*|}" <<<"$shown"
done
# Redirected to NUL, as a batch file quiets a tool: the answer or the error goes there, not to
# the console and not to a box that would wait for a person (the timeout's status would show it).
# LINE: what is typed at cmd.exe, as it stands.
typed_line() {
    (cd "$(dirname "$traymixer")" && timeout 60 script -qec "wine cmd /c '$1'" /dev/null) >"$scratch/raw" 2>&1
    echo $? >"$scratch/status"
    sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$scratch/raw"
}
for case in "TrayMixer.exe /? > NUL|0" "TrayMixer.exe /version > NUL|0" \
    "TrayMixer.exe --bogus 2> NUL|2" "TrayMixer.exe Z:\\none\\here 2> NUL|2"; do
    shown=$(typed_line "${case%|*}")
    check "${case%|*}: status ${case#*|}, not $(cat "$scratch/status")" \
        test "$(cat "$scratch/status")" = "${case#*|}"
    check "${case%|*}: nothing in the console, not '$shown'" \
        test -z "$(grep -e Usage -e TrayMixer <<<"$shown")"
done
# A program with no console and no streams of its own attaches to cmd.exe's console: the window
# tests' program, which leaves its console first (Wine gives a program started there cmd.exe's).
if [ -n "$tests" ]; then
    answer="Answered in cmd.exe's console $(date +%s%N)"
    shown=$(cd "$(dirname "$tests")" && TRAYMIXER_TEST_CONSOLE_ANSWER=$answer timeout 120 \
        script -qec "wine cmd /c $(basename "$tests") --gtest_filter=WindowTest.CommandLineAnswerAttachesToTheConsoleItWasStartedFrom" \
        /dev/null 2>&1 | sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g')
    status=$?
    check "attached: the test passed (status $status)" test "$status" = 0
    # Only the test prints it, so it ran; its own report went with the console it left.
    check "attached: the answer in cmd.exe's console, not '$shown'" grep -qxF "$answer" <<<"$shown"
fi
report
