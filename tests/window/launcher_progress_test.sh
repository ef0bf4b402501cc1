#!/usr/bin/env bash
# On a session bus of its own, hears the launcher entry's progress as a dock does while the real
# window runs: a run or a recovery of seconds shows it rising to 1 only once its work is done
# (the test marks each file operation on the bus) and then clears it, one ending in an error
# clears it too, and a short one shows nothing.
# usage: launcher_progress_test.sh PROGRESS_TEST DESKTOP_FILE_ID
#        (PROGRESS_TEST: the runs of launcher_progress_qt_test.cpp)
set -euo pipefail
if [ "${1:-}" != --on-bus ]; then
    for tool in dbus-run-session dbus-monitor dbus-send python3; do
        command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
    done
    exec dbus-run-session -- "$0" --on-bus "$@"
fi
shift
runs=$1
desktop_id=$2
here=$(dirname "$(realpath "$0")")
export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
scratch=$(mktemp -d)
dbus-monitor --session "type='signal',interface='com.canonical.Unity.LauncherEntry'" \
    >"$scratch/signals" 2>&1 &
monitor=$!
trap 'kill "$monitor" 2>/dev/null || true; rm -rf "$scratch"' EXIT

mark() { # NAME: a signal of that name in the log, once the monitor has it
    for _ in $(seq 100); do
        dbus-send --session --type=signal /test com.canonical.Unity.LauncherEntry.Update \
            "string:mark:$1"
        grep -q "\"mark:$1\"" "$scratch/signals" && return 0
        sleep 0.1
    done
    echo "the monitor never heard mark $1"
    exit 1
}

mark ready
for run in LongRun LongRunEndingInError LongRecovery ShortRun; do
    "$runs" --gtest_filter="LauncherProgressTest.$run" >"$scratch/$run.log" 2>&1 ||
        { cat "$scratch/$run.log"; exit 1; }
    mark "$run"
done
python3 "$here/launcher_progress_check.py" "$scratch/signals" "application://$desktop_id"
