#!/usr/bin/env python3
"""Judges what the program tells the player against the files, for as long as it is given.

Each round, on a fresh copy of a session (a plain one; one mixed before whose units the game
gave undo histories again; one whose units have the names Windows gives its devices, nul.vct,
CON.vct, COM1.vct, CONIN$.vct, ordinary units on Linux), one of:
- kill: a run of mix_bench killed by strace at a random call that writes, deletes, renames,
  links, truncates or syncs; then maybe one damage (to the journal: a bit flipped, cut short,
  the commit mark's last byte lost, an older copy from before the commit put back; or to a tray
  unit: a byte changed, a byte longer, removed, a folder in its place); then the folder opened with
  `mix_bench --cancel`, that recovery itself maybe killed or failing (EIO) at one of its writing
  calls;
- run read fault: a run failing (EIO) at one of its stat, open, read or listing calls, once or
  at every such call from one on;
- recovery read fault: a run killed as above, then its recovery failing so at one of its own;
- a recovery racing another opening (one round in ten, strace only): a folder, a link or a FIFO
  where the record goes, an opening held by strace between its look at it and its rename of it
  (or at the rename itself), while a run sets it aside and dies part-way, holds its record
  across that rename, or finishes.
Then the folder is opened again, cleanly. Every line each invocation printed is read against
the table of sentences in judge.py (a line it does not read counts as a failure) and its claims
checked against the files before and after that invocation, with a model of a finished run
written from the unit record's and journal's layouts, not from the program's code. At the end:
no journal at its name, no session half mixed (or its positions duplicated or lost) unless
every unit it leaves was named or counted and its record kept.

With --plan the faults come from inside the program instead: mix_bench is handed a fault plan
(TRAYMIXER_FAULT_PLAN) that ends the process at once, or fails a call with an input/output
error, a full disk or a denied access, at the K-th call of one kind of the file services (or of
any kind), K drawn from the calls a clean run makes, which mix_bench counts; and each deal is
seeded (TRAYMIXER_SEED), so a round is repeated by its plan and seed. Every round then lands in
the run or its recovery, also under Wine, where strace's kills land mostly in Wine's own start-up.
With --launcher PROGRAM (wine), MIX_BENCH and MAKE_SAMPLE_SESSION are started through it; the
session of Windows device names is left out there, since those names are no unit files on
Windows.

usage: truth_oracle.py [--plan] [--launcher PROGRAM]
                       MIX_BENCH MAKE_SAMPLE_SESSION SECONDS [SEED]
Prints the rounds per kind and every contradiction; ends with "N passed, N failed".
"""
import argparse
import functools
import os
import random
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from check_session import files  # noqa: E402
from judge import JOURNAL, MARK, Judge, Session, tray_units  # noqa: E402
from sitting import print_counts, scratch_folder, verdict  # noqa: E402

WRITE_KINDS = ["write", "pwrite64", "unlink", "unlinkat", "rename", "renameat2", "link",
               "linkat", "ftruncate", "fsync", "fdatasync", "syncfs"]
# The calls that look at files: whichever of these the binary makes are aimed at.
READ_KINDS = ["newfstatat", "statx", "fstat", "lstat", "stat", "open", "openat", "read",
              "pread64", "getdents64"]
# The kinds of the file services' calls, as a fault plan names them: those that write, delete,
# rename, truncate or sync, and those that look at files.
PLAN_WRITE_KINDS = ["Lock", "Create", "Delete", "Write", "JournalWrite", "JournalSync",
                    "JournalLink", "JournalRemove", "Rename", "Sync"]
PLAN_READ_KINDS = ["Read", "WholePlainRead", "Stat", "ListFiles", "ListFolder", "EnterDirectory",
                   "Open", "HeldRead", "JournalRead", "Lock"]
PLAN_ERRORS = ["io", "io", "io", "full", "denied"]
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
ENV.pop("TRAYMIXER_FAULT_PLAN", None)
ENV.pop("TRAYMIXER_SEED", None)
DEVICE_NAMES = ["nul.vct", "CON.vct", "COM1.vct", "CONIN$.vct"]


class Hung(Exception):
    pass


def run(cmd, timeout=60, env=None):
    try:
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=timeout, env=dict(ENV, **(env or {})))
    except subprocess.TimeoutExpired:
        raise Hung(" ".join(cmd))
    return result.stdout.decode("latin-1").replace("\r", "")


def lines_of(out):
    return [t.strip() for t in out.split("\n") if t.strip()]


def count_calls(cmd, kinds, session):
    """Of each kind, the first and last number strace gives a call of it made once the program
    is at work on the session (the loader's calls before are no part of the run)."""
    log = session + ".calls"
    subprocess.run(["strace", "-f", "-qq", "-o", log, "-e", "trace=" + ",".join(
        sorted(set(kinds) | {"openat"}))] + cmd,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV)
    seen = {kind: 0 for kind in kinds}
    first = {}
    started = False
    with open(log) as f:
        for line in f:
            m = re.match(r"^\d+ +(\w+)\(", line)
            if not m:
                continue
            if not started and m.group(1) == "openat" and '"' + session + '"' in line:
                started = True
                first = {kind: seen[kind] + 1 for kind in kinds}
            if m.group(1) in seen:
                seen[m.group(1)] += 1
    os.remove(log)
    if not started:
        return {}
    return {kind: (first[kind], seen[kind]) for kind in kinds if seen[kind] >= first[kind]}


def count_plan_calls(cmd, env=None):
    """Of each kind of the file services' calls, how many a clean invocation makes, as mix_bench
    counts them; every kind is told, so one it cannot tell is a failure, never a zero."""
    try:
        result = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                timeout=60, env=dict(ENV, TRAYMIXER_FAULT_PLAN="count",
                                                     **(env or {})))
    except subprocess.TimeoutExpired:
        raise Hung(" ".join(cmd))
    text = result.stderr.decode("latin-1").replace("\r", "")
    m = re.search(r"^file calls:((?: \w+=\d+)+)$", text, re.M)
    if not m:
        raise SystemExit(f"no counts of the file calls from {' '.join(cmd)}: {text}")
    return {kind: int(n) for kind, n in re.findall(r"(\w+)=(\d+)", m.group(1))}


def under_strace(cmd, kind, when, fault):
    action = "signal=KILL" if fault == "kill" else "error=EIO"
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + kind, "-e",
            f"inject={kind}:{action}:when={when}"] + cmd


def damage(session, rng):
    """One damage, at random; its kind, the unit it hit, and whether no journal name is whole."""
    kind = rng.choice(["none", "none", "none", "journal bit", "journal cut", "mark cut",
                       "older journal", "unit byte", "unit longer", "unit gone", "unit folder"])
    path = os.path.join(session, JOURNAL)
    snapshot = files(session)
    tray = tray_units(snapshot)
    blind = False
    if kind.startswith("journal") or kind in ("mark cut", "older journal"):
        data = snapshot.get(JOURNAL)
        if not data:
            return "none", None, False
        if kind == "journal bit":
            data = bytearray(data)
            at = rng.randrange(len(data))
            data[at] ^= 1 << rng.randrange(8)

        elif kind == "journal cut":
            cut = rng.randrange(len(data))
            data = data[:cut]
            # Beyond what any recovery can know: no unit's name is left whole in it.
            blind = not any(u.encode("latin-1") in data for u in tray)
        elif kind == "mark cut":
            if not data.endswith(MARK):
                return "none", None, False
            data = data[:-1]
        elif kind == "older journal":
            # A copy of it from before the commit, as a backup taken during the run restores it.
            if not data.endswith(MARK):
                return "none", None, False
            data = data[:-len(MARK)]
        with open(path, "wb") as f:
            f.write(bytes(data))
        return kind, None, blind
    if kind == "none" or not tray:
        return "none", None, False
    unit = rng.choice(tray)
    upath = os.path.join(session, unit)
    if kind == "unit byte":
        data = bytearray(snapshot[unit])
        data[rng.choice([4, 8, 100, 1293, 1551])] ^= 0x5A
        with open(upath, "wb") as f:
            f.write(bytes(data))
    elif kind == "unit longer":
        with open(upath, "ab") as f:
            f.write(b"x")
    elif kind == "unit gone":
        os.remove(upath)
    elif kind == "unit folder":
        os.remove(upath)
        os.mkdir(upath)
    return kind, unit, False


def device_session(make_sample, folder):
    """A session whose units carry the names Windows gives its devices: on Linux, ordinary
    units, listed and dealt like any other. Two of them lie on the tray."""
    run([make_sample, folder, "8", "0.5"])
    snap = files(folder)
    tray = tray_units(snap)
    rest = sorted(n for n in snap if n.lower().endswith(".vct") and n not in tray)
    for old, new in zip(tray[:2] + rest[:2], DEVICE_NAMES):
        os.rename(os.path.join(folder, old), os.path.join(folder, new))
        undo = old[:-4] + ".vcu"
        if os.path.exists(os.path.join(folder, undo)):
            os.rename(os.path.join(folder, undo), os.path.join(folder, new[:-4] + ".vcu"))
    # Each tray unit has an undo history, so the deletions are part of every run.
    for unit in tray_units(files(folder)):
        with open(os.path.join(folder, unit[:-4] + ".vcu"), "wb") as f:
            f.write(b"undo")


# What may hold the names a damaged record and its list are set aside under before the folder is
# opened: a file, a second name of an off-tray unit or of a file outside the folder, a link out
# of it, to a file or to none, a folder.
SQUATS = ["none", "none", "none", "list: a file", "list: a unit's second name",
          "list: an outside file's second name", "list: a link to an outside file",
          "list: a link to no file", "list: a folder", "set-aside name: a file",
          "both names: files", "kept name: a file"]
THEIRS = b"the player's own\n"


def squat(session, rng):
    """Puts one squatter at the set-aside names, at random; its kind, and a check, for the end of
    the round, that nothing outside the folder was written or made and every link and folder
    left is still what it was."""
    kind = rng.choice(SQUATS)
    outside = session + ".outside"
    shutil.rmtree(outside, ignore_errors=True)
    os.makedirs(outside)
    diary, made = os.path.join(outside, "diary.txt"), os.path.join(outside, "made.txt")
    with open(diary, "wb") as f:
        f.write(THEIRS)
    aside = os.path.join(session, JOURNAL + ".damaged")
    listing = aside + ".txt"

    def plain(path):
        with open(path, "wb") as f:
            f.write(THEIRS)
    snap = files(session)
    off_tray = sorted(n for n in snap if n.lower().endswith(".vct") and n not in tray_units(snap))
    if kind == "list: a file":
        plain(listing)
    elif kind == "list: a unit's second name" and off_tray:
        os.link(os.path.join(session, rng.choice(off_tray)), listing)
    elif kind == "list: an outside file's second name":
        os.link(diary, listing)
    elif kind == "list: a link to an outside file":
        os.symlink(diary, listing)
    elif kind == "list: a link to no file":
        os.symlink(made, listing)
    elif kind == "list: a folder":
        os.mkdir(listing)
    elif kind == "set-aside name: a file":
        plain(aside)
    elif kind == "both names: files":
        plain(aside)
        plain(listing)
    elif kind == "kept name: a file":
        plain(os.path.join(session, JOURNAL + ".kept"))

    def left_alone():
        problems = []
        with open(diary, "rb") as f:
            if f.read() != THEIRS:
                problems.append("a file outside the folder was written through a name in it")
        if os.path.lexists(made):
            problems.append("a file was made outside the folder through a link in it")
        if kind.startswith("list: a link") and not os.path.islink(listing):
            problems.append(f"the link {os.path.basename(listing)} is gone or replaced")
        if kind == "list: a folder" and not os.path.isdir(listing):
            problems.append(f"the folder {os.path.basename(listing)} is gone or replaced")
        return problems
    return kind, left_alone


# The faults of a recovery that sets a damaged record aside with its list: the list's making,
# write and sync refused, the folder's sync, the record's second name refused or unknown to the
# folder's file system (FAT), the list's deletion refused; or the recovery killed at any call.
LIST_FAULTS = ["", "", "fail:Create:1", "fail:Write:1:full", "fail:Write:1", "fail:Sync:1",
               "fail:Sync:2", "fail:JournalLink:1", "fail:JournalLink:1:unsupported",
               "fail:JournalLink:1,fail:Delete:1", "fail:JournalLink:1:unsupported,fail:Sync:1",
               "fail:JournalLink:1:unsupported,kill:Rename:1",
               "fail:JournalLink:1:unsupported,fail:Rename:1", "kill:any"]


class Sitting:
    def __init__(self, mix_bench, seed, plan=False):
        self.mix_bench = mix_bench  # the command that starts it, its launcher first
        self.seed = seed
        self.plan = plan
        self.rounds, self.kinds, self.failures = {}, {}, 0

    def count(self, table, label):
        table[label] = table.get(label, 0) + 1

    def round(self, rng, name, pristine, counts, session):
        if counts.get("tray", 0) > 10 and rng.random() < 0.5:
            return self.list_round(rng, name, pristine, counts, session)
        if self.plan:
            return self.plan_round(rng, name, pristine, counts, session)
        mix_bench = self.mix_bench[0]
        shutil.rmtree(session, ignore_errors=True)
        shutil.copytree(pristine, session, symlinks=True)
        if rng.random() < 0.1:
            return self.race_round(rng, name, session)
        before = files(session)
        kind = rng.choice(["kill", "kill", "run read fault", "recovery read fault"])
        what = [name, kind]
        invocations = []  # (lines, before, after, was_run)
        damaged, blind = None, False

        def invoke(cmd, was_run, killed=False):
            start = files(session)
            lines = lines_of(run(cmd))
            invocations.append((lines, start, files(session), was_run, killed))

        def read_fault(cmd, calls):
            rkind = rng.choice(sorted(calls))
            first, last = calls[rkind]
            k = rng.randint(first, last)
            lasting = rng.random() < 0.5
            what.append(f"EIO at {rkind} #{k}{'+' if lasting else ''}")
            self.count(self.kinds, f"{kind}: {rkind}, {'from a call on' if lasting else 'once'}")
            invoke(under_strace(cmd, rkind, f"{k}+" if lasting else str(k), "error"),
                   cmd[1] != "--cancel")

        if kind == "run read fault":
            read_fault([mix_bench, session], counts["run read"])
        else:
            wkind = rng.choice(sorted(counts["run write"]))
            first, last = counts["run write"][wkind]
            k = rng.randint(first, last)
            what.append(f"killed at {wkind} #{k}")
            invoke(under_strace([mix_bench, session], wkind, str(k), "kill"), True, True)
            if kind == "kill":
                label, damaged, blind = damage(session, rng)
                what.append(label)
                self.count(self.kinds, "kill, then " + label)
                fault = rng.choice([None, None, None, "kill", "error"])
                if fault:
                    # A failing write would be the notice's own, to the terminal: only killed there.
                    rkind = rng.choice(["unlink", "rename", "linkat", "ftruncate", "fsync",
                                        "fdatasync", "pwrite64", "syncfs"] +
                                       (["write"] if fault == "kill" else []))
                    rk = rng.randint(1, 3)
                    what.append(f"recovery {fault} at {rkind} #{rk}")
                    self.count(self.kinds, f"kill, recovery {'killed' if fault == 'kill' else 'failing'}")
                    invoke(under_strace([mix_bench, "--cancel", session], rkind, str(rk), fault),
                           False, fault == "kill")
            else:
                calls = count_calls([mix_bench, "--cancel", session + ".look"], READ_KINDS,
                                    session + ".look") if copy_to(session, session + ".look") \
                    else {}
                if calls:
                    read_fault([mix_bench, "--cancel", session], calls)
                else:
                    self.count(self.kinds, f"{kind}: nothing to recover")
        invoke([mix_bench, "--cancel", session], False)
        self.judge(name, kind, what, session, before, invocations, damaged, blind)

    def race_round(self, rng, name, session):
        """A recovery racing another opening: an odd entry (a folder, a link, a FIFO) where the
        record goes; an opening held by strace at a call between its look at the entry and its
        rename of it, or at the rename itself; meanwhile another opening, a run, sets the entry
        aside and dies part-way with its record left, holds its record across the first
        opening's rename, or finishes. The first may set aside only the entry it looked at."""
        mix_bench = self.mix_bench[0]
        kind = "a recovery racing another opening"
        before = files(session)
        journal = os.path.join(session, JOURNAL)
        entry = rng.choice(["folder", "link", "fifo"])
        if entry == "folder":
            os.mkdir(journal)
            with open(os.path.join(journal, "inside"), "wb") as f:
                f.write(b"i")
        elif entry == "link":
            os.symlink("../elsewhere", journal)
        else:
            os.mkfifo(journal)
        # With the first free name taken by an older record, the two openings stamp theirs a
        # second apart; without, they choose the same.
        apart = rng.random() < 0.5
        if apart:
            with open(journal + ".foreign", "wb") as f:
                f.write(b"an older record")
        start = files(session)
        # Where the first is held: a look of FreeName's after its own look, or its rename.
        at = rng.choice(["a look before its rename", "its rename"])
        if at == "its rename":
            held = ["-e", "trace=renameat2", "-e", "inject=renameat2:delay_enter=1500000:when=1"]
        else:
            held = ["-e", "trace=newfstatat", "-e",
                    f"inject=newfstatat:delay_enter=1500000:when={self.look_after(session)}"]
        other = rng.choice(["dies", "holds", "finishes"])
        what = [name, kind, entry, "names apart" if apart else "names alike", "held at " + at,
                "the other run " + other]
        self.count(self.kinds, f"racing: {entry}, held at {at}, the other run {other}")
        first = subprocess.Popen(["strace", "-f", "-qq", "-o", "/dev/null"] + held +
                                 [mix_bench, "--cancel", session], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, env=ENV)
        time.sleep(1.05)
        other_start = files(session)
        if other == "dies":
            cmd = under_strace([mix_bench, session], "pwrite64", str(rng.randint(2, 4)), "kill")
        elif other == "holds":
            cmd = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=pwrite64", "-e",
                   f"inject=pwrite64:delay_enter=1500000:when={rng.randint(1, 3)}",
                   mix_bench, session]
        else:
            cmd = [mix_bench, session]
        other_lines = lines_of(run(cmd))
        other_end = files(session)
        try:
            out, _ = first.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            first.kill()
            first.communicate()
            raise Hung("mix_bench --cancel " + session)
        first_lines = lines_of(out.decode("latin-1").replace("\r", ""))
        first_end = files(session)
        odd_after = {n for n in os.listdir(session)
                     if not os.path.isfile(os.path.join(session, n)) or
                     os.path.islink(os.path.join(session, n))}
        invocations = [
            (other_lines, other_start, other_end, True, other == "dies"),
            # After the other's end, but where the other holds its record across the first's
            # end: from before the other began.
            (first_lines, other_start if other == "holds" else other_end, first_end, False,
             False, odd_after)]
        if other == "holds":
            # Its run ends after the first: the folder once it has.
            time.sleep(2)
        last = lines_of(run([mix_bench, "--cancel", session]))
        invocations.append((last, files(session), files(session), False, False))
        self.judge(name, kind, what, session, before, invocations, None, False)

    def look_after(self, session):
        """Of the first opening's newfstatat calls, the number of the first after its own look
        at the record's name (an open of it by O_PATH): a look FreeName makes."""
        probe = session + ".race"
        shutil.rmtree(probe, ignore_errors=True)
        os.mkdir(probe)
        for n, data in files(session).items():
            with open(os.path.join(probe, n), "wb") as f:
                f.write(data)
        os.mkdir(os.path.join(probe, JOURNAL))  # any odd entry: its calls are the same
        log = probe + ".calls"
        subprocess.run(["strace", "-f", "-qq", "-o", log, "-e", "trace=openat,newfstatat",
                        self.mix_bench[0], "--cancel", probe],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=ENV)
        looked, n = False, 0
        with open(log) as f:
            for line in f:
                if "newfstatat(" in line:
                    n += 1
                    if looked:
                        break
                elif "openat(" in line and '"' + JOURNAL + '"' in line and "O_PATH" in line:
                    looked = True
        os.remove(log)
        shutil.rmtree(probe, ignore_errors=True)
        return n if looked else 1

    def judge(self, name, kind, what, session, before, invocations, damaged, blind,
              left_alone=None):
        """The round's invocations, (lines, before, after, was_run, killed) each, and the folder
        as the last clean opening left it, judged; `left_alone` checks what is outside it."""
        final = files(session)
        model = Session(before, damaged)
        judge = Judge(model, os.path.basename(session))
        problems = []
        for lines, start, end, was_run, killed, *odd_after in invocations:
            problems += judge.invocation(lines, start, end, was_run, killed, *odd_after)
        all_lines = [line for lines, *_ in invocations for line in lines]
        final_problems = judge.final(final, all_lines, invocations[-1][0])
        if blind:
            final_problems = [p for p in final_problems if not p.startswith(("half mixed",
                                                                               "finished, yet"))]
        problems += final_problems + (left_alone() if left_alone else [])
        self.count(self.rounds, kind)
        self.count(self.kinds, "session: " + name)
        if problems:
            self.failures += 1
            print(f"FAIL (seed {self.seed}): {', '.join(what)}: " + "; ".join(problems) +
                  " | told: " + " / ".join(all_lines))
            sys.stdout.flush()

    def invoke_planned(self, invocations, session, deal, cmd, was_run, plan=None):
        """Runs `cmd` with the round's seed for its deal and `plan`, if any, as its fault plan:
        its lines, the folder before and after, and whether the plan killed it, go to
        `invocations`."""
        start = files(session)
        env = {"TRAYMIXER_SEED": str(deal)}
        if plan:
            env["TRAYMIXER_FAULT_PLAN"] = plan
        lines = lines_of(run(cmd, env=env))
        invocations.append((lines, start, files(session), was_run, kills(plan)))

    def plan_round(self, rng, name, pristine, counts, session):
        """A round as round() makes one, its faults a plan handed to mix_bench."""
        shutil.rmtree(session, ignore_errors=True)
        shutil.copytree(pristine, session, symlinks=True)
        before = files(session)
        kind = rng.choice(["kill", "kill", "run read fault", "recovery read fault"])
        deal = rng.randrange(2 ** 32)
        what = [name, kind, f"TRAYMIXER_SEED={deal}"]
        invocations = []
        damaged, blind = None, False
        run_cmd = self.mix_bench + [session]
        open_cmd = self.mix_bench + ["--cancel", session]

        invoke = functools.partial(self.invoke_planned, invocations, session, deal)

        def read_fault(cmd, calls, was_run):
            kinds = sorted(k for k in PLAN_READ_KINDS if calls.get(k, 0) > 0)
            rkind = rng.choice(kinds)
            k = rng.randint(1, calls[rkind])
            lasting = rng.random() < 0.5
            error = rng.choice(PLAN_ERRORS)
            plan = f"fail:{rkind}:{k}{'+' if lasting else ''}:{error}"
            what.append("plan " + plan + (" (the recovery)" if not was_run else ""))
            self.count(self.kinds, f"{kind}: {rkind}, {'from a call on' if lasting else 'once'}")
            self.count(self.kinds, f"failing with: {error}")
            invoke(cmd, was_run, plan)

        if kind == "run read fault":
            read_fault(run_cmd, counts["run"], True)
        else:
            # A kill at one kind of the calls that change something, or at any call at all.
            kinds = sorted(k for k in PLAN_WRITE_KINDS if counts["run"].get(k, 0) > 0) + ["any"]
            wkind = rng.choice(kinds)
            k = rng.randint(1, counts["run"][wkind])
            plan = f"kill:{wkind}:{k}"
            what.append("plan " + plan)
            invoke(run_cmd, True, plan)
            if kind == "kill":
                label, damaged, blind = damage(session, rng)
                what.append(label)
                self.count(self.kinds, "kill, then " + label)
                fault = rng.choice([None, None, None, "kill", "fail"])
                if fault:
                    rkind = rng.choice(["Delete", "JournalWrite", "JournalSync", "Sync", "Write",
                                        "Create", "any", "JournalRemove", "JournalLink",
                                        "Rename"])
                    rk = rng.randint(1, 3)
                    plan = f"{fault}:{rkind}:{rk}" + (f":{rng.choice(PLAN_ERRORS)}"
                                                      if fault == "fail" else "")
                    what.append("recovery plan " + plan)
                    if fault == "fail":
                        self.count(self.kinds, f"failing with: {plan.rsplit(':', 1)[1]}")
                    self.count(self.kinds, "kill, recovery " +
                               ("killed" if fault == "kill" else "failing"))
                    invoke(open_cmd, False, plan)
            else:
                look = session + ".look"
                copy_to(session, look)
                calls = count_plan_calls(self.mix_bench + ["--cancel", look],
                                         {"TRAYMIXER_SEED": str(deal)})
                shutil.rmtree(look, ignore_errors=True)
                read_fault(open_cmd, calls, False)
        invoke(open_cmd, False)
        self.judge(name, kind, what, session, before, invocations, damaged, blind)


    def list_round(self, rng, name, pristine, counts, session):
        """A run of more than ten tray units stopped in its deal once more than ten were dealt,
        its record damaged (a bit flipped past its header), the names it and its list are set
        aside under maybe taken, then opened with a fault in the list's making or in the
        record's set-aside, or killed at any call; then opened again. The run is stopped by a
        plan on both kinds of sitting: strace cannot count the deal's writes apart."""
        shutil.rmtree(session, ignore_errors=True)
        shutil.copytree(pristine, session, symlinks=True)
        before = files(session)
        kind = "set-aside with a list"
        deal = rng.randrange(2 ** 32)
        what = [name, kind, f"TRAYMIXER_SEED={deal}"]
        invocations = []
        open_cmd = self.mix_bench + ["--cancel", session]

        invoke = functools.partial(self.invoke_planned, invocations, session, deal)

        plan = f"kill:Write:{rng.randint(12, counts['tray'] + 1)}"
        what.append("plan " + plan)
        invoke(self.mix_bench + [session], True, plan)
        path = os.path.join(session, JOURNAL)
        if os.path.exists(path):
            with open(path, "r+b") as f:
                data = bytearray(f.read())
                at = rng.randrange(24, len(data))
                data[at] ^= 1 << rng.randrange(8)
                f.seek(0)
                f.write(bytes(data))
            what.append(f"bit flipped at {at}")
        taken, left_alone = squat(session, rng)
        what.append("taken: " + taken)
        self.count(self.kinds, "names taken: " + taken)
        fault = rng.choice(LIST_FAULTS)
        if fault == "kill:any":
            look = session + ".look"
            copy_to(session, look)
            try:
                calls = count_plan_calls(self.mix_bench + ["--cancel", look],
                                         {"TRAYMIXER_SEED": str(deal)})
            except SystemExit as untold:
                # An opening that cannot count its calls: a failure of the round, not of all.
                self.failures += 1
                print(f"FAIL (seed {self.seed}): {', '.join(what)}: {untold}")
                return
            finally:
                shutil.rmtree(look, ignore_errors=True)
            fault = f"kill:any:{rng.randint(1, max(1, sum(calls.values())))}"
        self.count(self.kinds, "list recovery: " + (re.sub(r":\d+$", "", fault)
                                                    if fault.startswith("kill:any") else
                                                    fault or "clean"))
        if fault:
            what.append("recovery plan " + fault)
            invoke(open_cmd, False, fault)
        invoke(open_cmd, False)
        self.judge(name, kind, what, session, before, invocations, None, False, left_alone)


def kills(plan):
    """Whether a fault plan ends the process at one of its steps ("kill:Write:3",
    "fail:JournalLink:1,kill:JournalRemove:1")."""
    return plan is not None and any(step.startswith("kill:") for step in plan.split(","))


def copy_to(session, folder):
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(session, folder, symlinks=True)
    return True


def main():
    parser = argparse.ArgumentParser(description="Judges what the program tells against the "
                                     "files after kills, damage and read faults.")
    parser.add_argument("--plan", action="store_true",
                        help="faults from a plan handed to mix_bench, not from strace")
    parser.add_argument("--launcher", help="the program that starts the two (wine)")
    parser.add_argument("mix_bench")
    parser.add_argument("make_sample")
    parser.add_argument("seconds", type=float)
    parser.add_argument("seed", type=int, nargs="?")
    parser.add_argument("--stop-at-contradiction", action="store_true",
                        help="end the sitting at its first contradiction (for the judge's own "
                        "test: a lie caught early is caught, however loaded the machine)")
    args = parser.parse_args()
    if args.launcher and not args.plan:
        parser.error("--launcher needs --plan: strace cannot aim at a run under Wine")
    launcher = [args.launcher] if args.launcher else []
    mix_bench, make_sample = launcher + [args.mix_bench], launcher + [args.make_sample]
    seconds = args.seconds
    seed = args.seed if args.seed is not None else int(time.time())
    rng = random.Random(seed)
    # The pristine sessions are dealt alike on every sitting of one seed, and on both builds.
    setup_env = {"TRAYMIXER_SEED": str(seed % 2 ** 32)} if args.plan else None
    with scratch_folder() as scratch:
        pristines = {}
        for n, share in ((8, 0.5), (20, 0.3), (30, 0.5)):
            folder = os.path.join(scratch, f"pristine{n}")
            run(make_sample + [folder, str(n), str(share)])
            pristines[f"{n} units"] = folder
        # A session mixed before, whose tray units the game gave undo histories again: a second
        # mix has units that draw their own positions back and change no byte.
        second = os.path.join(scratch, "second")
        shutil.copytree(pristines["8 units"], second, symlinks=True)
        run(mix_bench + [second], env=setup_env)
        for unit in tray_units(files(second)):
            with open(os.path.join(second, unit[:-4] + ".vcu"), "wb") as f:
                f.write(b"undo")
        pristines["mixed before"] = second
        if not launcher:
            devices = os.path.join(scratch, "devices")
            device_session(args.make_sample, devices)
            pristines["device names"] = devices
        session = os.path.join(scratch, "Battle")
        counts = {}
        for name, folder in pristines.items():
            if args.plan or len(tray_units(files(folder))) > 10:
                # A session of more than ten tray units is stopped by plans in its list rounds.
                copy_to(folder, session)
                counts[name] = {"run": count_plan_calls(mix_bench + [session], setup_env),
                                "tray": len(tray_units(files(folder)))}
            if args.plan:
                continue
            copy_to(folder, session)
            counts[name] = dict(counts.get(name, {}), **{"run write": count_calls(
                mix_bench + [session], WRITE_KINDS, session)})
            copy_to(folder, session)
            counts[name]["run read"] = count_calls(mix_bench + [session], READ_KINDS, session)
        sitting = Sitting(mix_bench, seed, args.plan)
        end = time.time() + seconds
        while time.time() < end and not (args.stop_at_contradiction and sitting.failures):
            name = rng.choice(sorted(pristines))
            try:
                sitting.round(rng, name, pristines[name], counts[name], session)
            except Hung as hung:
                sitting.failures += 1
                sitting.count(sitting.rounds, "hung")
                print(f"FAIL (seed {seed}): no answer within a minute from {hung}")
        print_counts(sitting.rounds, "{}: {} rounds")
        print_counts(sitting.kinds, "  {}: {}")
        total = sum(sitting.rounds.values())
        how = "fault plans" + (f" under {args.launcher}" if launcher else "") if args.plan \
            else "strace"
        print(f"{total} rounds in {seconds:.0f} s (seed {seed}, {how}); {sitting.failures} "
              "contradicted")
        # A sitting that judged nothing proves nothing.
        return verdict(sitting.failures == 0 and total > 0)


if __name__ == "__main__":
    sys.exit(main())
