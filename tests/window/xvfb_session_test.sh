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
    openbox >"$scratch/openbox.log" 2>&1 &
    pids+=($!)
    # openbox announces itself before it manages windows, and a window mapped in between is
    # never shown: a probe window is mapped until openbox lists it among its clients (each
    # probe given a second, however busy the machine).
    managing=false
    for _ in $(seq 30); do
        xmessage -name traymixer-probe -timeout 5 probe >/dev/null 2>&1 &
        probe=$!
        for _ in $(seq 20); do
            xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 0x && managing=true && break
            sleep 0.05
        done
        kill "$probe" 2>/dev/null || true
        wait "$probe" 2>/dev/null || true
        $managing && break
    done
    $managing || { echo "after 30 s: openbox managing a window did not come"; cat "$scratch/openbox.log"; exit 1; }
fi

# Started in the folder, or (under the window manager, as the desktop entry starts it) given it.
if $window_manager; then
    (cd "$scratch" && exec "${launcher[@]}" "$traymixer" start) >"$scratch/traymixer.log" 2>&1 &
else
    (cd "$scratch/start" && exec "${launcher[@]}" "$traymixer") >"$scratch/traymixer.log" 2>&1 &
fi
pids+=($!)


off_centre=()
centres=()
# Wine with no window manager draws a window's frame itself, where the X windows do not show
# it; the Windows build's own test checks its boxes' rectangles there.
measure_boxes=true
if [ ${#launcher[@]} -gt 0 ] && ! $window_manager; then
    measure_boxes=false
fi
centre_of() { # WINDOW: the centre of the window with its frame, from its settled placement
    local x y w h left right top bottom
    read -r x y w h left right top bottom < <(
        wait_for_placement "$1" 10 ${window_manager_frames:+--framed} | tr -d ',') || return 1
    # No extents without a window manager: no frame.
    left=${left:-0} right=${right:-0} top=${top:-0} bottom=${bottom:-0}
    echo "$(((2 * (x - left) + w + left + right) / 2)),$(((2 * (y - top) + h + top + bottom) / 2))"
}
is_centred() { # WINDOW: centred on the 1024x768 screen within 2 px; its centre in $centre
    centre=$(centre_of "$1") || return 1
    local cx=${centre%,*} cy=${centre#*,}
    [ $((cx - 512)) -le 2 ] && [ $((512 - cx)) -le 2 ] && [ $((cy - 384)) -le 2 ] &&
        [ $((384 - cy)) -le 2 ]
}
check_centred() { # WINDOW WHAT: the window's frame centred, once the window manager has placed it
    $measure_boxes || return 0
    local centre=unplaced
    for _ in $(seq 50); do
        is_centred "$1" && break
        sleep 0.1
    done
    centres+=("$centre")
    is_centred "$1" || off_centre+=("$2 centred at $centre after 5 s")
}
fixed_boxes=()
# check_fixed WINDOW WHAT: the box asks for no minimise or maximise as a native dialog does, in
# each hint a window manager may honour: a dialog's window type, its window's transient, a size
# fixed in its normal hints, Motif functions without minimise or maximise (move, close, and
# resize only as its fixed size allows); and the window manager offers no maximise. (openbox
# offers minimise for every window, and draws the maximise button of a fixed one disabled,
# whatever a window asks; so does it with a window of no toolkit that asks for neither.)
check_fixed() {
    $window_manager || return 0 # without one, Wine draws its frames itself
    local actions functions hints
    case $(xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null) in
    *_NET_WM_WINDOW_TYPE_DIALOG*) ;;
    *) fixed_boxes+=("$2 is no dialog: $(xprop -id "$1" _NET_WM_WINDOW_TYPE 2>&1)") ;;
    esac
    xprop -id "$1" WM_TRANSIENT_FOR 2>/dev/null | grep -q 'window id' ||
        fixed_boxes+=("$2 is transient for no window")
    hints=$(xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null)
    local minimum maximum
    minimum=$(sed -n 's/.*minimum size: *//p' <<<"$hints")
    maximum=$(sed -n 's/.*maximum size: *//p' <<<"$hints")
    [ -n "$minimum" ] && [ "$minimum" = "$maximum" ] ||
        fixed_boxes+=("$2 is of no fixed size: minimum '$minimum', maximum '$maximum'")
    actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS 2>/dev/null)
    functions=$(xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null | sed -n 's/.*= *[^,]*, *\([^,]*\),.*/\1/p')
    case $actions in
    *_NET_WM_ACTION_CLOSE*) ;;
    *) fixed_boxes+=("$2: no actions read ($actions)") ;;
    esac
    case $actions in
    *MAXIMIZE*) fixed_boxes+=("$2 offers maximise: $actions") ;;
    esac
    # MWM_FUNC_ALL 0x1, MINIMIZE 0x8, MAXIMIZE 0x10
    if [ -z "$functions" ] || [ $((functions & 0x19)) -ne 0 ]; then
        fixed_boxes+=("$2 asks for minimise or maximise: Motif functions ${functions:-unset}")
    fi
}
# The window manager sets the frame's extents of each window it frames.
window_manager_frames=
$window_manager && window_manager_frames=yes

main=$(find_window "Tavrel Holding Tray Mixer")
# The window shows the program's own icon, as the desktop gets it from the window.
wait_until "the window's icon" 10 sh -c "xprop -id $main -notype 32c _NET_WM_ICON | grep -q ' = '" || true
icon_report=$(xprop -id "$main" -notype 32c _NET_WM_ICON |
    "$here/icon_is_ours.py" "$(dirname "$traymixer")/../window/icons/MAINICON" 2>&1) && icon_ours=true || icon_ours=false
# As soon as the window shows, the start folder is recovered: the journal set aside, a notice.
startup_notice=$(find_window "$title")
check_centred "$startup_notice" "the start-up notice"
check_fixed "$startup_notice" "the start-up notice"
xdotool windowfocus --sync "$startup_notice"
xdotool key Return # "OK"
wait_until "the start-up notice closed" 10 window_gone "$startup_notice" || exit 1
xdotool windowfocus --sync "$main"
wait_until "the keyboard's focus in the window" 10 sh -c "[ \"\$(xdotool getwindowfocus)\" = $main ]" ||
    exit 1
# The directory list has the focus: down from the start folder to its subfolder "Battle". The
# click below comes after these keys in the window's queue, so no wait is needed between.
xdotool key Down Return

eval "$(xdotool getwindowgeometry --shell "$main")"
# The middle of MIX 'EM UP (232,140, 185x85 in the client area).
xdotool mousemove $((X + 232 + 92)) $((Y + 140 + 42)) click 1

confirm=$(find_window "Confirm")
check_centred "$confirm" "the question"
check_fixed "$confirm" "the question"
xdotool windowfocus --sync "$confirm"
xdotool key Return # "&Yes", the default
notice=$(find_window "$title")
check_centred "$notice" "the notice"
xdotool windowfocus --sync "$notice"
xdotool key Return # "OK"
wait_until "the notice closed" 10 window_gone "$notice" || exit 1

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
for box in "${fixed_boxes[@]}"; do fail "$box"; done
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
