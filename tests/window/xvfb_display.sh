# For the Xvfb tests, sourced: a scratch folder and the processes started (in `pids`), both
# gone at exit; a 1024x768 screen of their own as DISPLAY, which the Qt program is to use
# whatever platform the caller's environment names; and find_window.
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
# A packager's build runs the tests with QT_QPA_PLATFORM=offscreen: not for this screen.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# find_window NAME: the id of the shown window whose title is exactly NAME, waiting up to 30 s
# for it. When there is none it says so on standard error, with the file $window_log if set.
window_log=
find_window() {
    for _ in $(seq 300); do
        local id
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "no window named '$1' on $DISPLAY" >&2
    if [ -n "$window_log" ]; then cat "$window_log" >&2; fi
    return 1
}
