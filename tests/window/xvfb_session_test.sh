#!/usr/bin/env bash
# Starts the built TrayMixer under Xvfb as its own process, opens a session folder with the
# keyboard, presses MIX 'EM UP with the mouse, answers the two boxes with Enter as a person
# would, and checks the session's files afterwards.
# Every box must stand centred on the screen, frame included.
# usage: xvfb_session_test.sh [--window-manager] TRAYMIXER MAKE_SAMPLE_SESSION [LAUNCHER...]
# LAUNCHER (wine, for the Windows build) starts both programs; Wine's prefix is the caller's.
# With --window-manager, openbox frames and places the windows as on a desktop.
set -euo pipefail
window_manager=false
if [ "${1:-}" = --window-manager ]; then
    window_manager=true
    shift
fi
traymixer=$(realpath "$1")
make_sample=$(realpath "$2")
launcher=("${@:3}")
# The application's title: the program file's name up to its first ".", every letter after
# the first in lower case: "traymixer" on Linux, "Traymixer" for TrayMixer.exe.
title=$(basename "$traymixer")
title=${title%%.*}
title=${title:0:1}$(printf '%s' "${title:1}" | tr '[:upper:]' '[:lower:]')

here=$(dirname "$(realpath "$0")")
for tool in Xvfb xdotool xprop xwininfo xmessage od cmp python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

. "$here/xvfb_display.sh"
window_log=$scratch/traymixer.log

"${launcher[@]}" "$make_sample" "$scratch/start/Battle" 12 0.5 >/dev/null
cp -a "$scratch/start/Battle" "$scratch/pristine"
# A journal no run of ours wrote, in the folder the program starts in.
printf 'not ours' >"$scratch/start/.traymixer-journal"

if $window_manager; then
    command -v openbox >/dev/null || { echo "missing openbox"; exit 1; }
    openbox >/dev/null 2>&1 &
    pids+=($!)
    # openbox announces itself before it manages windows, and a window mapped in between is
    # never shown: a probe window is mapped until openbox lists it among its clients.
    managing=false
    for _ in $(seq 50); do
        xmessage -name traymixer-probe -timeout 5 probe >/dev/null 2>&1 &
        probe=$!
        for _ in $(seq 10); do
            xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 0x && managing=true && break
            sleep 0.05
        done
        kill "$probe" 2>/dev/null || true
        wait "$probe" 2>/dev/null || true
        $managing && break
    done
    $managing || { echo "openbox manages no window"; exit 1; }
fi

(cd "$scratch/start" && exec "${launcher[@]}" "$traymixer") >"$scratch/traymixer.log" 2>&1 &
pids+=($!)


off_centre=()
centres=()
# Wine with no window manager draws a window's frame itself, where the X windows do not show
# it; the Windows build's own test checks its boxes' rectangles there.
measure_boxes=true
if [ ${#launcher[@]} -gt 0 ] && ! $window_manager; then
    measure_boxes=false
fi
check_centred() { # WINDOW WHAT: the window's frame centred on the 1024x768 screen within 2 px
    $measure_boxes || return 0
    local x y w h left right top bottom
    sleep 0.3 # the window manager's frame and placement
    x=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left X: *//p')
    y=$(xwininfo -id "$1" | sed -n 's/.*Absolute upper-left Y: *//p')
    w=$(xwininfo -id "$1" | sed -n 's/.*Width: *//p')
    h=$(xwininfo -id "$1" | sed -n 's/.*Height: *//p')
    # No extents without a window manager: no frame.
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null |
        sed -n 's/.*= //p' | tr -d ',') || true
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    local cx=$(((2 * (x - left) + w + left + right) / 2))
    local cy=$(((2 * (y - top) + h + top + bottom) / 2))
    centres+=("$cx,$cy")
    if [ $((cx - 512)) -gt 2 ] || [ $((512 - cx)) -gt 2 ] || [ $((cy - 384)) -gt 2 ] ||
        [ $((384 - cy)) -gt 2 ]; then
        off_centre+=("$2 centred at $cx,$cy")
    fi
}

main=$(find_window "Tavrel Holding Tray Mixer")
# The window shows the program's own icon, as the desktop gets it from the window.
sleep 0.5
icon_report=$(xprop -id "$main" -notype 32c _NET_WM_ICON |
    "$here/icon_is_ours.py" "$here/../../window/icons/MAINICON" 2>&1) && icon_ours=true || icon_ours=false
# As soon as the window shows, the start folder is recovered: the journal set aside, a notice.
startup_notice=$(find_window "$title")
check_centred "$startup_notice" "the start-up notice"
xdotool windowfocus --sync "$startup_notice"
xdotool key Return # "OK"
sleep 0.3
xdotool windowfocus --sync "$main"
sleep 0.3
# The directory list has the focus: down from the start folder to its subfolder "Battle".
xdotool key Down Return
sleep 0.5

eval "$(xdotool getwindowgeometry --shell "$main")"
# The middle of MIX 'EM UP (232,140, 185x85 in the client area).
xdotool mousemove $((X + 232 + 92)) $((Y + 140 + 42)) click 1

confirm=$(find_window "Confirm")
check_centred "$confirm" "the question"
xdotool windowfocus --sync "$confirm"
xdotool key Return # "&Yes", the default
notice=$(find_window "$title")
check_centred "$notice" "the notice"
xdotool windowfocus --sync "$notice"
xdotool key Return # "OK"
sleep 0.3

# The files: tray units dealt, face down, undo gone; the others untouched.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
int32() { od -An -t d4 -j "$2" -N 4 "$1" | tr -d ' '; }
byte() { od -An -t u1 -j "$2" -N 1 "$1" | tr -d ' '; }
before_positions=()
after_positions=()
tray=0
for unit in "$scratch/pristine"/*.vct "$scratch/pristine"/*.VCT; do
    [ -e "$unit" ] || continue
    name=$(basename "$unit")
    undo="${name%????}.vcu"
    now="$scratch/start/Battle/$name"
    if [ "$(int32 "$unit" 1554)" = 1 ]; then
        cmp -s "$unit" "$now" || fail "$name is off the tray but changed"
        if [ -e "$scratch/pristine/$undo" ] && [ ! -e "$scratch/start/Battle/$undo" ]; then
            fail "$undo of an off-tray unit is gone"
        fi
    else
        tray=$((tray + 1))
        [ "$(byte "$now" 1551)" = 0 ] && [ "$(byte "$now" 1553)" = 0 ] || fail "$name is not face down"
        [ -e "$scratch/start/Battle/$undo" ] && fail "$undo is still there"
        [ "$(stat -c %s "$now")" = 1564 ] || fail "$name is not one record"
        before_positions+=("$(int32 "$unit" 4),$(int32 "$unit" 8)")
        after_positions+=("$(int32 "$now" 4),$(int32 "$now" 8)")
    fi
done
[ "$tray" -ge 2 ] || fail "the sample session has only $tray Holding Tray units"
$icon_ours || fail "the window's icon is not the program's: $icon_report"
for box in "${off_centre[@]}"; do fail "$box, not 512,384"; done
[ -e "$scratch/start/.traymixer-journal" ] && fail "the journal of another program is still in the start folder"
[ "$(cat "$scratch/start/.traymixer-journal.damaged" 2>/dev/null)" = "not ours" ] ||
    fail "the journal of another program was not set aside whole"
[ "$(printf '%s\n' "${before_positions[@]}" | sort)" = "$(printf '%s\n' "${after_positions[@]}" | sort)" ] ||
    fail "the tray positions are not the ones collected"

if [ "$failures" -ne 0 ]; then
    cat "$scratch/traymixer.log"
    echo "$failures failed"
    exit 1
fi
echo "1 passed, 0 failed: $tray Holding Tray units dealt through the window; boxes centred at ${centres[*]}"
