#!/usr/bin/env bash
# The program's command line as a packager tries it: --help and --version print and exit 0,
# with no display to show a window on; an unknown option, a folder that is not one or two
# folders: one line on standard error and status 2; a folder to start in: the window is made.
# usage: command_line_test.sh TRAYMIXER VERSION [LAUNCHER...]
set -uo pipefail
traymixer=$1
[ -e "$traymixer" ] && traymixer=$(realpath "$traymixer")
version=$2
launcher=("${@:3}")
. "$(dirname "$0")/../support/checks.sh"
run() { env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "${launcher[@]}" "$traymixer" "$@" | tr -d '\r'; }
out=$(run --version)
status=$?
check "--version exits 0" test "$status" -eq 0
check "--version prints the name and version" test "$out" = "TrayMixer $version"
out=$(run --help)
# The command as typed: traymixer on Linux, TrayMixer on Windows, whose own spellings come first.
command=$(basename "$traymixer" .exe)
usage="Usage: $command [--help | --version | DIR]"
[ ${#launcher[@]} -gt 0 ] && usage="Usage: $command [/? | /version | --help | --version | DIR]"
check "--help prints the usage" test "$(echo "$out" | head -1)" = "$usage"
out=$(run --bogus --help)
check "--help is answered beside an unknown option" test "$(echo "$out" | head -1)" = "$usage"

# A command line it cannot start with: one line on standard error and status 2, before any
# display is looked for (the Windows program shows its error box instead: xvfb_start_folder_test).
if [ ${#launcher[@]} -eq 0 ]; then
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    mkdir "$scratch/Battle" "$scratch/Other"
    : >"$scratch/unit.vct"
    cases=( # the arguments | what the line says after "traymixer: "
        "--bogus|Unknown option --bogus (see $command --help)"
        "-x $scratch/Battle|Unknown option -x (see $command --help)"
        "$scratch/unit.vct|Cannot open folder $scratch/unit.vct: Not a directory"
        "$scratch/none|Cannot open folder $scratch/none: No such file or directory"
        "$scratch/Battle $scratch/Other|One folder to start in, not 2"
    )
    for case in "${cases[@]}"; do
        read -ra arguments <<<"${case%%|*}"
        env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "$traymixer" "${arguments[@]}" \
            >"$scratch/out" 2>"$scratch/err"
        status=$?
        check "${case%%|*}: status 2, not $status" test "$status" -eq 2
        check "${case%%|*}: nothing on standard output" test ! -s "$scratch/out"
        check "${case%%|*}: the line '$command: ${case#*|}', not '$(cat "$scratch/err")'" \
            test "$(cat "$scratch/err")" = "$command: ${case#*|}"
    done
    # A folder it can start in, and a name after "--" that looks like an option: past the
    # command line, the window is made, and with no display that is where it stops (status 1).
    mkdir "$scratch/-x"
    for arguments in "$scratch/Battle" "-- -x"; do
        # shellcheck disable=SC2086 # the case's arguments
        (cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 \
            "$traymixer" $arguments >/dev/null 2>"$scratch/err")
        status=$?
        check "$arguments: taken as the folder to start in (status 1 without a display, not $status)" \
            test "$status" -eq 1
        check "$arguments: only the display is missed" grep -q "no display could be opened" "$scratch/err"
    done
fi
report
