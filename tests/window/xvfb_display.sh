# For the Xvfb tests, sourced: a scratch folder and the processes started (in `pids`), both
# gone at exit; a 1024x768 screen of their own as DISPLAY, which the Qt program is to use
# whatever platform the caller's environment names; find_window, and waits for what a test
# checks (wait_until, wait_for_file, wait_for_placement), never for a fixed time.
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
[ -s "$scratch/display" ] || { echo "after 10 s: Xvfb named no display" >&2; exit 1; }
export DISPLAY=":$(cat "$scratch/display")"
# Answering, before any program is started on it.
for _ in $(seq 100); do xprop -root _NET_SUPPORTED >/dev/null 2>&1 && break; sleep 0.1; done
xprop -root >/dev/null 2>&1 || { echo "after 10 s: the X server on $DISPLAY did not answer" >&2; exit 1; }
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

# wait_until WHAT SECONDS COMMAND...: runs COMMAND every tenth of a second until it succeeds,
# up to SECONDS; when it never does, says on standard error that WHAT did not come.
wait_until() {
    local what=$1 seconds=$2
    shift 2
    local tries=$((seconds * 10))
    for _ in $(seq "$tries"); do
        "$@" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "after ${seconds} s: $what did not come" >&2
    return 1
}

# wait_for_file PATH SECONDS: until the file is there.
wait_for_file() {
    wait_until "the file $1" "$2" test -e "$1"
}

# The geometry and frame extents of a window, one line, as a window manager leaves them.
placement() {
    xwininfo -id "$1" | sed -n 's/.*Absolute upper-left \([XY]\): *//p; s/^ *\(Width\|Height\): *//p' |
        tr '\n' ' '
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p'
}

# wait_for_placement WINDOW SECONDS [--framed]: until the window is mapped, its frame's extents
# set by the window manager (with --framed) and its geometry and extents the same on two reads
# a tenth of a second apart; then prints that placement.
wait_for_placement() {
    local window=$1 seconds=$2 framed=${3:-}
    local tries=$((seconds * 10)) previous= now
    for _ in $(seq "$tries"); do
        if xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' &&
            { [ -z "$framed" ] || xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; }; then
            now=$(placement "$window")
            if [ "$now" = "$previous" ]; then
                echo "$now"
                return 0
            fi
            previous=$now
        fi
        sleep 0.1
    done
    echo "after ${seconds} s: window $window mapped${framed:+, framed} and still (last read: ${previous:-none})" \
        "did not come" >&2
    return 1
}

# window_gone WINDOW: the window is no longer shown (closed, or never mapped again).
window_gone() {
    ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# wait_for_picture WINDOW FILE SECONDS: until the window is painted (more than two colours in it)
# and two pictures of it taken one after the other are the same; FILE is the last.
wait_for_picture() {
    local window=$1 file=$2 seconds=$3
    local tries=$((seconds * 10))
    rm -f "$file.previous"
    for _ in $(seq "$tries"); do
        if import -window "$window" "$file" 2>/dev/null &&
            [ "$(convert "$file" -format %k info: 2>/dev/null || echo 0)" -gt 2 ]; then
            if [ -e "$file.previous" ] && compare -metric AE "$file" "$file.previous" null: >/dev/null 2>&1; then
                rm -f "$file.previous"
                return 0
            fi
            cp "$file" "$file.previous"
        fi
        sleep 0.1
    done
    echo "after ${seconds} s: a painted picture of window $window, the same twice, did not come" >&2
    return 1
}
