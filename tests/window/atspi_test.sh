#!/usr/bin/env bash
# The window as a screen reader reads it over AT-SPI: a frame; one list, named, each folder's
# depth in its description and its one action "Open folder", which opens it; the button named
# and described by the folder it mixes; the hidden list not there at all. Runs its own session
# bus and accessibility bus.
# usage: atspi_test.sh TRAYMIXER
set -uo pipefail
if [ -z "${TRAYMIXER_ATSPI_BUS:-}" ]; then
    for tool in dbus-run-session /usr/libexec/at-spi-bus-launcher /usr/bin/python3; do
        command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "missing python3-pyatspi"; exit 1; }
    TRAYMIXER_ATSPI_BUS=1 exec dbus-run-session -- "$0" "$@" 2> >(grep -v 'dbus-daemon\|SpiRegistry' >&2)
fi
traymixer=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_display.sh"
. "$here/../support/checks.sh"
window_log=$scratch/log
mkdir -p "$scratch/start/Battle" "$scratch/start/Other"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
wait_until "the accessibility bus" 10 /usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)' ||
    exit 1
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
(cd "$scratch/start" && exec "$traymixer") >"$scratch/log" 2>&1 &
pids+=($!)
find_window "Tavrel Holding Tray Mixer" >/dev/null || exit 1
timeout 60 /usr/bin/python3 "$here/atspi_dump.py" Traymixer >"$scratch/tree" || { cat "$scratch/tree"; exit 1; }
cat "$scratch/tree"

tree=$(cat "$scratch/tree")
start=$(cd "$scratch/start" && pwd -P)
check "the window is a frame, named by its caption" \
    grep -qx '  frame "Tavrel Holding Tray Mixer" () showing' <<<"$tree"
check "one list only: the hidden one is not told" test "$(grep -c '^ *list "' <<<"$tree")" = 1
check "the folder list is named" grep -qx '    list "Session folders" () showing' <<<"$tree"
check "the root at level 1" grep -qx '      list item "/" (level 1, open) showing' <<<"$tree"
levels=$(($(tr -cd / <<<"$start" | wc -c) + 1))
check "the start folder at level $levels, the open one" \
    grep -qx "      list item \"start\" (level $levels, the open folder) showing" <<<"$tree"
for folder in Battle Other; do
    check "$folder at level $((levels + 1))" \
        grep -qx "      list item \"$folder\" (level $((levels + 1))) showing" <<<"$tree"
done
check "the button named, described by the folder it mixes" \
    grep -qx "    push button \"MIX 'EM UP\" (Mixes the Holding Tray of the session in $start) showing" <<<"$tree"
# Each folder offers one action, opening it, with the key that does it; nothing is a toggle.
entries=$(grep -c '^      list item "' <<<"$tree")
check "every folder offers Open folder, $entries of them" \
    test "$(grep -cx '        action "Open folder" \[Return\]' <<<"$tree")" = "$entries"
check "each folder offers that action only" \
    test "$(grep -c '^        action ' <<<"$tree")" = "$entries"
check "no Toggle anywhere" test "$(grep -c 'action "Toggle"' <<<"$tree")" = 0

# The action does what it says: Battle opened is the open folder, one level down.
check "Open folder on Battle is done" \
    timeout 60 /usr/bin/python3 "$here/atspi_dump.py" Traymixer --do Battle "Open folder"
opened() {
    timeout 60 /usr/bin/python3 "$here/atspi_dump.py" Traymixer >"$scratch/after" &&
        grep -qx "      list item \"Battle\" (level $((levels + 1)), the open folder) showing" \
            "$scratch/after"
}
check "Battle is then the open folder" wait_until "Battle opened" 20 opened
check "start is then open above it" \
    grep -qx "      list item \"start\" (level $levels, open) showing" "$scratch/after"
[ "$failed" -eq 0 ] || cat "$scratch/after"
report
