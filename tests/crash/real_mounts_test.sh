#!/usr/bin/env bash
# Sessions on the file systems players keep them on, mounted for real: an exFAT image through
# exfat-fuse on a loop device (no second names, no RENAME_NOREPLACE, names that ignore case) and
# an NTFS image through ntfs-3g (second names, but no RENAME_NOREPLACE either); both FUSE, which
# keep a removed open file as .fuse_hidden... until its last close. On each: a whole run; the
# kill at every writing call (kill_at_every_call.sh), with and without a unit changed after each
# kill; a damaged journal; a record kept for a unit changed after a kill; a folder where the
# journal goes; a removal of the journal refused; two runs at once; a full disk. No
# .fuse_hidden... entry may stay, and no journal at its name after an opening. Skips where FUSE
# or loop devices are not allowed (not root, a container without them). Everything mounted is
# unmounted and every loop device let go however the test ends.
# usage: real_mounts_test.sh MIX_BENCH MAKE_SAMPLE_SESSION [LAUNCHER...]
# With a LAUNCHER (wine), the kills are aimed at the kinds of call the Windows program makes
# itself, as kill_at_every_call.sh does under Wine; KILL_STRIDE and KILL_UNITS are passed on to it.
set -uo pipefail
here=$(dirname "$(realpath "$0")")
mix_bench=$(realpath "$1")
make_sample=$(realpath "$2")
launcher=("${@:3}")
for tool in mkfs.exfat mount.exfat-fuse mkntfs ntfs-3g losetup mountpoint umount strace python3; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool (scripts/install-deps)"; exit 0; }
done
[ -c /dev/fuse ] && [ -w /dev/fuse ] || { echo "SKIPPED: no /dev/fuse this user may open"; exit 0; }
# LeakSanitizer cannot work under ptrace; a sanitizer build says so and fails otherwise.
export ASAN_OPTIONS=detect_leaks=0
. "$here/../support/checks.sh"
journal=.traymixer-journal

scratch=$(mktemp -d)
points=()
loops=()
cleanup() {
    for point in "${points[@]}"; do
        if mountpoint -q "$point"; then
            umount "$point" 2>/dev/null || umount -l "$point"
        fi
    done
    for loop in "${loops[@]}"; do
        losetup -d "$loop" 2>/dev/null
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

mount_exfat() { # POINT
    truncate -s 48M "$scratch/exfat.img"
    mkfs.exfat "$scratch/exfat.img" >/dev/null 2>&1 || { echo "SKIPPED: mkfs.exfat failed"; exit 0; }
    local loop
    loop=$(losetup -f --show "$scratch/exfat.img" 2>/dev/null) ||
        { echo "SKIPPED: loop devices cannot be set up here"; exit 0; }
    loops+=("$loop")
    mkdir -p "$1"
    points+=("$1")
    mount.exfat-fuse "$loop" "$1" >/dev/null 2>&1 ||
        { echo "SKIPPED: FUSE file systems cannot be mounted here"; exit 0; }
}
mount_ntfs() { # POINT
    truncate -s 48M "$scratch/ntfs.img"
    mkntfs -F -Q -q "$scratch/ntfs.img" >/dev/null 2>&1 || { echo "SKIPPED: mkntfs failed"; exit 0; }
    mkdir -p "$1"
    points+=("$1")
    ntfs-3g "$scratch/ntfs.img" "$1" >/dev/null 2>&1 ||
        { echo "SKIPPED: FUSE file systems cannot be mounted here"; exit 0; }
}

run() { # ARGS...: mix_bench with them; its words in $scratch/out, its status in $status
    # The group's redirection also quiets the shell's word of a run a fault plan ended.
    { timeout 120 "${launcher[@]}" "$mix_bench" "$@" >"$scratch/out" 2>&1; } 2>/dev/null
    status=$?
}
fresh() { # DIR UNITS: a session, and its copy as it was in DIR.before
    rm -rf "$1" "$1.before"
    "${launcher[@]}" "$make_sample" "$1" "$2" 0.25 >/dev/null
    cp -R "$1" "$1.before"
}
is() { # SESSION WANTED...: the session compared with its copy from before is one of WANTED
    local result
    result=$(python3 "$here/check_session.py" "$1.before" "$1" 2>&1)
    for wanted in "${@:2}"; do [ "$result" = "$wanted" ] && return 0; done
    echo "    $1: $result"
    return 1
}
no_entry() { # DIR PATTERN: nothing in DIR matches PATTERN
    ! compgen -G "$1/$2" >/dev/null
}
said() { # TEXT [-E]: the last run's words hold TEXT (with -E, a match of that expression)
    grep -q "${2:--F}" -- "$1" "$scratch/out" || { echo "    said: $(tr -d '\r' <"$scratch/out")"; return 1; }
}
flip() { # FILE OFFSET: one byte of FILE inverted, as another program writes
    python3 -c 'import sys; p, at = sys.argv[1], int(sys.argv[2]); b = bytearray(open(p, "rb").read()); b[at] ^= 0xFF; open(p, "wb").write(b)' "$1" "$2"
}

on() { # NAME POINT: every case on the file system mounted at POINT
    local fs=$1 point=$2 s started=$SECONDS
    mkdir -p "$point/tmp"

    s=$point/whole
    fresh "$s" 50
    run "$s"
    check "$fs: a whole run is done ($status)" said "Done shuffling Session whole."
    check "$fs: a whole run" is "$s" whole
    check "$fs: no journal and no hidden entry after a run" no_entry "$s" ".[tf]*"

    # The journal is closed before its name goes: with every close slowed down, no hidden entry
    # ever shows in the folder while the run goes.
    s=$point/closed
    fresh "$s" 12
    strace -f -qq -o /dev/null -e trace=close -e inject=close:delay_enter=50000 \
        "${launcher[@]}" "$mix_bench" "$s" >"$scratch/out" 2>&1 &
    local tracer=$! hidden=
    while kill -0 "$tracer" 2>/dev/null; do
        hidden=$hidden$(cd "$s" && compgen -G ".fuse_hidden*")
        sleep 0.01
    done
    wait "$tracer"
    check "$fs: the run with slow closes is done" said "Done shuffling Session closed."
    check "$fs: ... and no hidden entry showed meanwhile ($hidden)" test -z "$hidden"

    for change in "" bytes; do
        if SCRATCH_DIR=$point/tmp CHANGE=$change KILL_STRIDE=${KILL_STRIDE:-1} \
            "$here/kill_at_every_call.sh" "$mix_bench" "$make_sample" "${launcher[@]}" \
            >"$scratch/kills" 2>&1; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            echo "FAIL: $fs: killed at every call${change:+, a unit changed after each kill}:"
            grep -E "FAIL|outcomes" "$scratch/kills" | head -n 20
        fi
        echo "$fs:${change:+ (CHANGE=$change)} $(grep outcomes "$scratch/kills")"
    done

    # A journal of ours with a byte of its entries changed: set aside, the units it names told,
    # and the session's next run goes through.
    s=$point/damaged
    fresh "$s" 30
    TRAYMIXER_FAULT_PLAN=kill:JournalSync:2 run "$s"
    flip "$s/$journal" 40
    run --cancel "$s"
    check "$fs: a damaged journal is set aside ($status)" said "the record was set aside as $journal.damaged"
    check "$fs: ... under that name" test -f "$s/$journal.damaged"
    check "$fs: ... and is gone from its own" no_entry "$s" "$journal"
    run "$s"
    check "$fs: the next run is done ($status)" said "Done shuffling Session damaged."

    # A unit changed by another program after the kill: named, and the record kept for it.
    s=$point/kept
    fresh "$s" 30
    TRAYMIXER_FAULT_PLAN=kill:JournalSync:2 run "$s"
    flip "$s/$(python3 "$here/check_session.py" --first-tray-unit "$s.before")" 100
    run --cancel "$s"
    check "$fs: a record is kept for a unit changed after a kill ($status)" said "kept as $journal.kept"
    check "$fs: ... under that name" test -f "$s/$journal.kept"
    check "$fs: ... and is gone from its own" no_entry "$s" "$journal"

    # A folder where the journal goes: set aside whole, and the run done.
    s=$point/odd
    fresh "$s" 12
    mkdir "$s/$journal"
    echo kept >"$s/$journal/inside"
    run "$s"
    check "$fs: a folder at the journal's name is set aside ($status)" said "it was set aside as $journal.foreign"
    check "$fs: ... whole" test "$(cat "$s/$journal.foreign/inside" 2>/dev/null)" = kept
    check "$fs: ... and the run is done" said "Done shuffling Session odd."

    # The journal's name cannot be taken away at the end of a run (on FUSE, which keeps a removed
    # open file, by the rename before its close): said after "Done", and the empty record left is
    # dropped by the next opening.
    s=$point/unremoved
    fresh "$s" 12
    TRAYMIXER_FAULT_PLAN=fail:JournalRemove:1+:full,fail:Rename:1+:full run "$s"
    check "$fs: a journal that cannot be removed is named after Done ($status)" \
        said "Done shuffling Session unremoved. The record of the run ($journal"
    check "$fs: ... with the reason" \
        said "could not be removed \((No space left on device|Disk full)" -E
    run --cancel "$s"
    check "$fs: ... the next opening drops it" no_entry "$s" "$journal*"
    check "$fs: ... and the run is whole" is "$s" whole

    if SCRATCH_DIR=$point/tmp "$here/two_runs_test.sh" "$make_sample" "$mix_bench" "$mix_bench" \
        >"$scratch/two" 2>&1; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $fs: two runs at once: $(grep -v passed "$scratch/two" | head -n 5)"
    fi

    # A full disk: the run is refused before it writes a unit or is done; whatever it leaves is
    # named, no hidden entry stays, and once there is room again the next opening leaves no
    # journal.
    s=$point/full
    fresh "$s" 20
    rm -rf "$point/whole" "$point/closed" "$point/damaged" "$point/kept" "$point/odd" "$point/unremoved" \
        "$point/tmp"
    for size in 1M 64k 4k 512; do
        dd if=/dev/zero of="$point/fill-$size" bs="$size" status=none 2>/dev/null
    done
    run "$s"
    check "$fs: a full disk: the session is as before or a whole run ($status)" is "$s" before whole
    if [ -e "$s/$journal" ]; then
        check "$fs: ... the journal left is named" grep -qF "($journal" "$scratch/out"
    fi
    check "$fs: ... no hidden entry stays" no_entry "$s" ".fuse_hidden*"
    rm -f "$point"/fill-*
    run --cancel "$s"
    check "$fs: ... with room again, no journal" no_entry "$s" "$journal"
    check "$fs: ... and the session as before or a whole run" is "$s" before whole
    echo "$fs: $((SECONDS - started)) s"
}

mount_exfat "$scratch/exfat"
mount_ntfs "$scratch/ntfs"
on exfat "$scratch/exfat"
on ntfs "$scratch/ntfs"
report
