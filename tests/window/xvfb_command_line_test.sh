#!/usr/bin/env bash
# The window whatever the command line says: started through a link of another name and with an
# empty argv[0], TrayMixer keeps its title, its window class and its look; the toolkit's own
# options are not taken (the program refuses them as it refuses any option it does not know).
# usage: xvfb_command_line_test.sh TRAYMIXER
set -euo pipefail
traymixer=$(realpath "$1")
for tool in Xvfb xdotool xprop import compare; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

. "$(dirname "$(realpath "$0")")/xvfb_display.sh"
window_log=$scratch/log
mkdir -p "$scratch/start/Battle" "$scratch/journal"
ln -s "$traymixer" "$scratch/mixer"
# A journal no run of ours wrote: the notice it brings shows the application's title.
printf 'not ours' >"$scratch/journal/.traymixer-journal"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
start() { # FOLDER ARGV0 PROGRAM ARGS...: starts the program in FOLDER as ARGV0
    local folder=$1 argv0=$2
    shift 2
    (cd "$folder" && exec -a "$argv0" "$@") >>"$scratch/log" 2>&1 &
    pids+=($!)
}
stop_last() {
    kill "${pids[-1]}" 2>/dev/null || true
    wait "${pids[-1]}" 2>/dev/null || true
    unset 'pids[-1]'
}
odd_options=(-reverse -style windows -geometry 200x100+0+0 -title Other -name other)
for option in "${odd_options[@]}"; do
    case $option in -*) ;; *) continue ;; esac
    (cd "$scratch/start" && exec -a "" "$scratch/mixer" "$option") >/dev/null 2>&1 &&
        status=0 || status=$?
    [ "$status" = 2 ] || fail "the toolkit's option $option was not refused (status $status)"
done

# The window's picture, plainly started and started the odd way.
for how in plain odd; do
    if [ "$how" = plain ]; then
        start "$scratch/start" "$traymixer" "$traymixer"
    else
        start "$scratch/start" "" "$scratch/mixer"
    fi
    if main=$(find_window "Tavrel Holding Tray Mixer") && wait_for_placement "$main" 30 >/dev/null &&
        wait_for_picture "$main" "$scratch/$how.png" 30; then
        xprop -id "$main" WM_CLASS >"$scratch/$how.class"
    else
        fail "no main window when started $how"
    fi
    stop_last
done
if [ -e "$scratch/plain.png" ] && [ -e "$scratch/odd.png" ]; then
    differing=$(compare -metric AE "$scratch/plain.png" "$scratch/odd.png" null: 2>&1) || true
    [ "$differing" = 0 ] || fail "the odd command line changed $differing pixels of the window"
    [ "$(cat "$scratch/odd.class")" = 'WM_CLASS(STRING) = "traymixer", "Traymixer"' ] ||
        fail "window class: $(cat "$scratch/odd.class")"
fi

# The application's title, in the notice's caption, with an empty argv[0] through the link.
start "$scratch/journal" "" "$scratch/mixer"
find_window "traymixer" >/dev/null || fail "no notice titled traymixer; windows: $(
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
stop_last

if [ "$failures" -ne 0 ]; then
    cat "$scratch/log"
    echo "$failures failed"
    exit 1
fi
echo "4 passed, 0 failed"
