#!/usr/bin/env bash
# The program's command line as a packager tries it: --help and --version print and exit 0,
# with no display to show a window on.
# usage: command_line_test.sh TRAYMIXER VERSION [LAUNCHER...]
set -uo pipefail
traymixer=$1
version=$2
launcher=("${@:3}")
. "$(dirname "$0")/../support/checks.sh"
run() { env -u DISPLAY -u WAYLAND_DISPLAY timeout 60 "${launcher[@]}" "$traymixer" "$@" | tr -d '\r'; }
out=$(run --version)
status=$?
check "--version exits 0" test "$status" -eq 0
check "--version prints the name and version" test "$out" = "TrayMixer $version"
out=$(run --help)
# The command as typed: traymixer on Linux, TrayMixer on Windows.
command=$(basename "$traymixer" .exe)
check "--help prints the usage" test "$(echo "$out" | head -1)" = "Usage: $command [--help | --version]"
report
