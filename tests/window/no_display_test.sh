#!/usr/bin/env bash
# Started where there is no display to show the window on, the program says so in one line on
# standard error, naming DISPLAY and WAYLAND_DISPLAY, and exits with status 1: no abort, no page
# of the toolkit's advice.
# usage: no_display_test.sh TRAYMIXER
set -uo pipefail
traymixer=$1
. "$(dirname "$0")/../support/checks.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A display number no X server here answers on.
free_display=:4097
while [ -e "/tmp/.X11-unix/X${free_display#:}" ]; do free_display=":$((${free_display#:} + 1))"; done

cases=( # what the environment holds, as env arguments
    "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
    "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=$free_display"
    "-u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY=traymixer-no-such-display"
    "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb"
)
for environment in "${cases[@]}"; do
    # shellcheck disable=SC2086 # the case's env arguments
    (cd "$scratch" && env $environment timeout 60 "$traymixer" >"$scratch/out" 2>"$scratch/err")
    status=$?
    check "$environment: exit status 1, not $status" test "$status" -eq 1
    check "$environment: nothing on standard output" test ! -s "$scratch/out"
    check "$environment: one line on standard error, not $(wc -l <"$scratch/err")" \
        test "$(wc -l <"$scratch/err")" -eq 1
    line=$(head -1 "$scratch/err")
    check "$environment: it says no display could be opened: $line" \
        grep -q "^traymixer: no display could be opened" <<<"$line"
    check "$environment: it names DISPLAY and WAYLAND_DISPLAY" \
        grep -q "DISPLAY.*WAYLAND_DISPLAY" <<<"$line"
done
report
