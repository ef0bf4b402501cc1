#!/usr/bin/env bash
# A power cut, not only a kill: a run on a session kept on an ext4 image (a loop device) is
# stopped (strace, SIGSTOP) at each of its sync calls and at each write and deletion between
# them; the image file is copied as the disk holds it then, without what is still only in the
# page cache; the copy is checked with e2fsck, mounted, and the session on it opened with
# `mix_bench --cancel`, which recovers it. Every session must then be exactly as before or hold
# a whole, valid run. Skips where loop devices cannot be set up or mounted (not root, a
# container without them).
# usage: power_cut_test.sh MIX_BENCH MAKE_SAMPLE_SESSION
set -uo pipefail
here=$(dirname "$(realpath "$0")")
mix_bench=$(realpath "$1")
make_sample=$(realpath "$2")
for tool in strace mkfs.ext4 e2fsck losetup mount umount; do
    command -v "$tool" >/dev/null || { echo "SKIPPED: no $tool"; exit 0; }
done
# LeakSanitizer cannot work under ptrace; a sanitizer build says so and fails otherwise.
export ASAN_OPTIONS=detect_leaks=0
. "$here/../support/outcomes.sh"

scratch=$(mktemp -d)
disk=$scratch/disk
copy=$scratch/copy
mkdir "$disk" "$copy"
cleanup() {
    for point in "$disk" "$copy"; do
        mountpoint -q "$point" && umount "$point"
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

# The image: a fresh ext4 file system. Its own journal commits only when the run syncs (commit=
# 600), so that the copy holds what the run's syncs put on the disk, and what the kernel wrote
# back by itself meanwhile, as a disk losing power would.
truncate -s 32M "$scratch/pristine.img"
mkfs.ext4 -q -F "$scratch/pristine.img" || { echo "SKIPPED: mkfs.ext4 failed"; exit 0; }
mount_image() { # IMAGE POINT
    mount -o loop,commit=600 "$1" "$2" 2>/dev/null
}
mount_image "$scratch/pristine.img" "$disk" || { echo "SKIPPED: loop devices cannot be mounted here"; exit 0; }
"$make_sample" "$disk/Battle" 40 0.25 >/dev/null
cp -a "$disk/Battle" "$scratch/before"
umount "$disk"

kinds=(fsync fdatasync syncfs pwrite64 unlink)
# How many calls of each kind a whole run makes, on the image as the tests use it.
cp --sparse=always "$scratch/pristine.img" "$scratch/run.img"
mount_image "$scratch/run.img" "$disk"
strace -f -qq -o "$scratch/calls" -e trace="$(IFS=,; echo "${kinds[*]}")" \
    "$mix_bench" "$disk/Battle" >/dev/null 2>&1
[ "$(python3 "$here/check_session.py" "$scratch/before" "$disk/Battle")" = whole ] ||
    { echo "FAIL: the run without a stop is not whole"; exit 1; }
umount "$disk"

# The run's process, stopped by the signal or gone. Only the stop strace tells of counts: a
# traced process shows the state t at every system call strace looks at, long before the one
# aimed at.
wait_stopped() { # STRACE_PID STRACE_LOG
    local child
    for _ in $(seq 2000); do
        if grep -q "stopped by SIGSTOP" "$2" 2>/dev/null; then
            child=$(pgrep -P "$1" | head -n 1)
            [ -n "$child" ] && { echo "$child"; return 0; }
        fi
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.01
    done
    echo "FAIL: no stop within 20 s" >&2
    return 1
}

outcome[finished]=0
declare -A with_journal=()
for kind in "${kinds[@]}"; do
    calls=$(grep -cE "^[0-9]+ +$kind\(" "$scratch/calls")
    for k in $(seq 1 "$calls"); do
        cp --sparse=always "$scratch/pristine.img" "$scratch/run.img"
        mount_image "$scratch/run.img" "$disk"
        rm -f "$scratch/trace"
        strace -f -qq -o "$scratch/trace" -e trace="$kind" -e inject="$kind:signal=STOP:when=$k" \
            "$mix_bench" "$disk/Battle" >/dev/null 2>&1 &
        tracer=$!
        if run=$(wait_stopped "$tracer" "$scratch/trace"); then
            # The power goes: the disk as it is now.
            cp --sparse=always "$scratch/run.img" "$scratch/cut.img"
            kill -KILL "$run" 2>/dev/null
        else
            outcome[finished]=$((outcome[finished] + 1)) # this call was made on a thread of its own
            cp --sparse=always "$scratch/run.img" "$scratch/cut.img"
        fi
        wait "$tracer" 2>/dev/null
        umount "$disk"
        e2fsck -fy "$scratch/cut.img" >"$scratch/fsck" 2>&1
        fsck_status=$?
        if [ "$fsck_status" -gt 1 ]; then
            failed=1
            echo "FAIL: stopped at $kind #$k: e2fsck exit $fsck_status: $(tail -n 3 "$scratch/fsck")"
            continue
        fi
        mount_image "$scratch/cut.img" "$copy" || { failed=1; echo "FAIL: stopped at $kind #$k: the copy does not mount"; continue; }
        # Where the cut landed, told by the journal's size on the copy: from the deal's sync on,
        # the journal was on the disk whole, so a copy without it was taken too early.
        journal_size=$(stat -c %s "$copy/Battle/.traymixer-journal" 2>/dev/null || echo 0)
        [ "$journal_size" -gt 0 ] && with_journal[$kind]=$((${with_journal[$kind]:-0} + 1))
        if [ "$kind" = syncfs ] && [ "$journal_size" -eq 0 ]; then
            failed=1
            echo "FAIL: stopped at syncfs #$k, yet the copy holds no journal: copied before the stop"
        fi
        "$mix_bench" --cancel "$copy/Battle" >"$scratch/recovered" 2>&1
        result=$(python3 "$here/check_session.py" "$scratch/before" "$copy/Battle")
        outcome_of "stopped at $kind #$k" "$result" "$scratch/recovered"
        if compgen -G "$copy/Battle/.traymixer-journal*" >/dev/null; then
            failed=1
            echo "FAIL: stopped at $kind #$k: a journal is left after recovery: $(ls -a "$copy/Battle" | grep journal)"
        fi
        umount "$copy"
    done
    echo "$kind: $calls calls, the power cut at each; ${with_journal[$kind]:-0} copies held a journal"
done
echo "outcomes: ${outcome[before]} as before, ${outcome[whole]} whole runs, ${outcome[half]} half mixed (${outcome[finished]} calls made on another thread: the run finished first)"
outcomes_report
