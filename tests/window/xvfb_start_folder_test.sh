#!/usr/bin/env bash
# The folder to start in, as the desktop entry, a terminal or a folder dropped on the program's
# icon gives it: `traymixer DIR` started elsewhere works in DIR (the journal left there is
# recovered as the window shows) and ends at Ctrl+Q; an unknown option or a DIR that is not a
# folder shows no window: one line on standard error, status 2; on Windows, started with no
# console and no streams, the error box instead (and the usage and version in a box).
# usage: xvfb_start_folder_test.sh TRAYMIXER [LAUNCHER...]
set -euo pipefail
traymixer=$(realpath "$1")
launcher=("${@:2}")
title=$(basename "$traymixer")
title=${title%%.*}
title=${title:0:1}$(printf '%s' "${title:1}" | tr '[:upper:]' '[:lower:]')
for tool in Xvfb xdotool import compare; do
    command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done
here=$(dirname "$(realpath "$0")")
. "$here/xvfb_display.sh"
. "$here/../support/checks.sh"
# A sanitizer build's leak check at exit leaves out what the system's D-Bus library keeps.
export LSAN_OPTIONS="suppressions=$here/system_libraries.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
window_log=$scratch/log
mkdir -p "$scratch/elsewhere" "$scratch/Sessions/Battle"
printf 'not ours' >"$scratch/Sessions/Battle/.traymixer-journal"
: >"$scratch/unit.vct"

start() { # ARGS...: the program started in $scratch/elsewhere; its status goes to $scratch/status
    start_in "$scratch/elsewhere" "$@"
}
start_in() { # FOLDER ARGS...: ... started in FOLDER
    rm -f "$scratch/status"
    local folder=$1
    shift
    (cd "$folder" && status=0 &&
        { "${launcher[@]}" "$traymixer" "$@" >"$scratch/out" 2>"$scratch/err" || status=$?; } &&
        echo "$status" >"$scratch/status") &
    pids+=($!)
}
ended() { # SECONDS: waits for the program to end, up to SECONDS
    for _ in $(seq $(($1 * 10))); do [ -s "$scratch/status" ] && return 0; sleep 0.1; done
    return 1
}
# Started with ARGUMENT, the program works in FOLDER: the notice of the journal left there
# answered, the journal is set aside in it (WORKED_IN, a check, says so; NOTICE is the check that
# fails when no notice comes); then Ctrl+Q ends the program.
works_in() { # ARGUMENT FOLDER WORKED_IN NOTICE
    start "$1"
    if notice=$(find_window "$title"); then
        xdotool windowfocus --sync "$notice" key Return
        check "$3" wait_for_file "$2/.traymixer-journal.damaged" 10
    else
        check "$4" false
    fi
    if main=$(find_window "Tavrel Holding Tray Mixer"); then
        wait_until "the notice closed" 10 window_gone "$notice" || true
        xdotool windowfocus --sync "$main" key ctrl+q
        ended 30 || kill "${pids[-1]}" 2>/dev/null || true
    fi
}

# The folder given, relative to where it is started: the notice of the journal recovered there.
start ../Sessions/Battle
if notice=$(find_window "$title"); then
    xdotool windowfocus --sync "$notice" key Return
    check "the folder given is the one worked in: its journal set aside" \
        wait_for_file "$scratch/Sessions/Battle/.traymixer-journal.damaged" 10
    check "and nothing is done where the program was started" \
        test ! -e "$scratch/elsewhere/.traymixer-journal.damaged"
else
    check "a notice of the journal in the folder given" false
fi
# Ctrl+Q closes the window, and the program ends with status 0.
if main=$(find_window "Tavrel Holding Tray Mixer"); then
    wait_until "the notice closed" 10 window_gone "$notice" || true
    xdotool windowfocus --sync "$main" key ctrl+q
    if ended 30; then
        check "Ctrl+Q ends the program with status 0, not $(cat "$scratch/status"): $(tail -5 "$scratch/err")" \
            test "$(cat "$scratch/status")" = 0
    else
        check "Ctrl+Q ends the program within 30 s" false
        kill "${pids[-1]}" 2>/dev/null || true
    fi
fi

# Under Wine, a folder on another drive than the one the program starts on (C: for the prefix,
# Z: for the rest of the file system), as a folder dropped on TrayMixer.exe's icon may be.
if [ ${#launcher[@]} -gt 0 ] && [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/drive_c" ]; then
    other_drive=$WINEPREFIX/drive_c/traymixer-start-$$
    mkdir -p "$other_drive"
    printf 'not ours' >"$other_drive/.traymixer-journal"
    works_in "C:\\traymixer-start-$$" "$other_drive" \
        "a folder on another drive is the one worked in" \
        "a notice of the journal in the folder on drive C:"
    rm -rf "$other_drive"

    # A folder named outside any one code page, given as the argument: with the manifest's
    # UTF-8 code page the program receives its name whole and works in it.
    unicode=$scratch/$'\xc5\x81\xc3\xb3d\xc5\xba \xce\xa9mega' # Łódź Ωmega
    mkdir -p "$unicode"
    printf 'not ours' >"$unicode/.traymixer-journal"
    works_in "../$(basename "$unicode")" "$unicode" \
        "a folder named outside the code page, given as the argument, is the one worked in" \
        "a notice of the journal in the folder named outside the code page"

    # Folders whose names Windows takes for devices, as another system makes them: each is the
    # folder of that name, not the device (Wine once entered "nul" and named it in an error).
    for device in nul.session "aux "; do
        mkdir -p "$scratch/$device"
        printf 'not ours' >"$scratch/$device/.traymixer-journal"
        works_in "../$device" "$scratch/$device" \
            "a folder named '$device' is the one worked in" \
            "a notice of the journal in the folder named '$device'"
    done
fi

# The folder given is the session opened, as a person sees it: the window started with it looks
# as the one where it was opened in the list (Label2 names it), not as the one merely started
# in it ("Selected session directory is displayed here..."). The list's last entry is the open
# folder then; Down there changes nothing but shows the keyboard's marks as in the other.
mkdir -p "$scratch/Pictures/Sessions/Battle"
picture() { # NAME FOLDER KEYS [ARGUMENT]: the picture of the window started in FOLDER (with
    # ARGUMENT), once KEYS were pressed in it, is $scratch/NAME.png; then Ctrl+Q ends it
    start_in "$2" ${4:+"$4"}
    if main=$(find_window "Tavrel Holding Tray Mixer"); then
        wait_for_placement "$main" 30 >/dev/null || true
        # shellcheck disable=SC2086 # the keys, one by one
        xdotool windowfocus --sync "$main" key --delay 200 $3
        wait_for_picture "$main" "$scratch/$1.png" 30 ||
            check "$1: a picture of the window" false
        xdotool windowfocus --sync "$main" key ctrl+q
        ended 30 || kill "${pids[-1]}" 2>/dev/null || true
    else
        check "$1: the window shown" false
    fi
}
picture given "$scratch/elsewhere" Down ../Pictures/Sessions/Battle
picture opened "$scratch/Pictures/Sessions" "Down Return"
picture started "$scratch/Pictures/Sessions/Battle" Down
if [ -e "$scratch/given.png" ] && [ -e "$scratch/opened.png" ] && [ -e "$scratch/started.png" ]; then
    differing=$(compare -metric AE "$scratch/given.png" "$scratch/opened.png" null: 2>&1) || true
    check "the folder given looks as the folder opened in the list, not $differing pixels apart" \
        test "$differing" = 0
    differing=$(compare -metric AE "$scratch/given.png" "$scratch/started.png" null: 2>&1) || true
    check "and not as the folder merely started in ($differing pixels apart)" \
        test "$differing" != 0
fi

for arguments in --bogus "$scratch/unit.vct" "$scratch/none"; do
    # From a terminal, or on Windows from a program that gives it its error stream (cmd.exe's
    # redirection): one line there, and no window at all.
    start "$arguments"
    if ended 30; then
        check "$arguments: status 2, not $(cat "$scratch/status")" test "$(cat "$scratch/status")" = 2
        check "$arguments: no main window was made" \
            test -z "$(xdotool search --name '^Tavrel Holding Tray Mixer$' 2>/dev/null)"
        check "$arguments: no box either" test -z "$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null)"
        check "$arguments: one line on standard error: $(cat "$scratch/err")" \
            test "$(tr -d '\r' <"$scratch/err" | wc -l)" = 1
        check "$arguments: the line names the program: $(cat "$scratch/err")" \
            grep -q "^$(basename "$traymixer" .exe): " "$scratch/err"
    else
        check "$arguments: the program ends within 30 s" false
    fi
done
if [ ${#launcher[@]} -gt 0 ]; then
    # Started as Explorer starts it, with no console and no streams (Wine's start): the usage and
    # the version in a box, status 0; an error in the error box, status 2; never the window.
    for case in "/?|0" "--version|0" "--bogus|2" "$scratch/none|2"; do
        arguments=${case%|*}
        rm -f "$scratch/status"
        (cd "$scratch/elsewhere" && status=0 &&
            { "${launcher[@]}" start /wait /unix "$traymixer" "$arguments" >"$scratch/out" \
                2>"$scratch/err" || status=$?; } && echo "$status" >"$scratch/status") &
        pids+=($!)
        if box=$(find_window "$title"); then
            check "$arguments: no main window beside the box" \
                test -z "$(xdotool search --onlyvisible --name '^Tavrel Holding Tray Mixer$' 2>/dev/null)"
            xdotool windowfocus --sync "$box" key Return
        else
            check "$arguments, with no console: a box titled $title" false
        fi
        if ended 30; then
            check "$arguments, with no console: status ${case#*|}, not $(cat "$scratch/status")" \
                test "$(cat "$scratch/status")" = "${case#*|}"
        else
            check "$arguments, with no console: the program ends within 30 s" false
        fi
    done
fi
report
