#!/usr/bin/env bash
# The window as a screen reader reads it over AT-SPI: one list, named, each folder's depth in
# its description, the button named and described by the folder it mixes; the hidden list not
# there at all. Runs its own session bus and accessibility bus.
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
report
