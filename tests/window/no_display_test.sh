#!/usr/bin/env bash
# Started where there is no display to show the window on, the program says so in one line on
# standard error, naming DISPLAY and WAYLAND_DISPLAY, and exits with status 1: no abort, no page
# of the toolkit's advice. ./run, without a display, says so before it installs or builds
# anything, and its hint under xvfb-run gives back the arguments it was given.
# usage: no_display_test.sh TRAYMIXER
set -uo pipefail
traymixer=$1
run=$(dirname "$0")/../../run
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

# ./run in a copy of its own, where the install script and every tool a build or a start would
# call leave a mark and fail: a step that begins shows.
tree=$scratch/tree
mkdir -p "$tree/scripts" "$scratch/tools"
cp "$run" "$tree/run"
for tool in "$tree/scripts/install-deps" "$scratch/tools/cmake" "$scratch/tools/wine" \
    "$scratch/tools/nproc"; do
    printf '#!/bin/sh\necho "%s" >>"%s"\nexit 1\n' "${tool##*/}" "$scratch/steps" >"$tool"
    chmod +x "$tool"
done
run_cases=( # what the environment holds, as env arguments | the arguments | whether a step begins
    "-u DISPLAY -u WAYLAND_DISPLAY||no"
    "-u DISPLAY -u WAYLAND_DISPLAY|--windows|no"
    "-u DISPLAY -u WAYLAND_DISPLAY|sessions/Battle|no"
    "-u DISPLAY -u WAYLAND_DISPLAY|--windows|my sessions/it's here|no"
    "-u WAYLAND_DISPLAY DISPLAY=$free_display|--windows|yes"
    "-u DISPLAY WAYLAND_DISPLAY=traymixer-no-such-display||yes"
)
for row in "${run_cases[@]}"; do
    IFS='|' read -r -a fields <<<"$row"
    environment=${fields[0]}
    begins=${fields[-1]}
    arguments=("${fields[@]:1:${#fields[@]}-2}")
    [ -n "${arguments[0]:-}" ] || arguments=()
    what="./run ${arguments[*]} ($environment)"
    rm -rf "$scratch/steps" "$tree/build"
    start=$SECONDS
    # shellcheck disable=SC2086 # the case's env arguments
    (cd "$tree" && env $environment PATH="$scratch/tools:$PATH" timeout 60 ./run "${arguments[@]}" \
        >"$scratch/out" 2>"$scratch/err")
    status=$?
    if [ "$begins" = yes ]; then
        # With a display, the install is the first step: the stubs see it, or nothing here could.
        check "$what: the install begins" grep -qx install-deps "$scratch/steps"
        continue
    fi
    check "$what: exit status 1, not $status" test "$status" -eq 1
    check "$what: no install or build step begins: $({ tr '\n' ' ' <"$scratch/steps"; } 2>/dev/null)" \
        test ! -e "$scratch/steps"
    check "$what: no build folder" test ! -e "$tree/build"
    check "$what: it answers at once, not in $((SECONDS - start)) s" test $((SECONDS - start)) -le 5
    check "$what: it says there is no display" grep -q "no display" "$scratch/err"
    hint=$(grep "xvfb-run" "$scratch/err")
    check "$what: the hint runs ./run under xvfb-run with a screen: $hint" \
        grep -q "^  xvfb-run -s '-screen 0 1024x768x24' ./run" <<<"$hint"
    # The hint, read as a shell reads it, gives back the very arguments.
    again=()
    eval "again=(${hint#*xvfb-run})"
    check "$what: the hint gives back the arguments: ${again[*]}" \
        test "$(printf '%s\n' "${again[@]}")" = \
        "$(printf '%s\n' -s '-screen 0 1024x768x24' ./run "${arguments[@]}")"
done
report
