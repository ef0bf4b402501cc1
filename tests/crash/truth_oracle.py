#!/usr/bin/env python3
"""Judges what recovery tells the player against the files, for as long as it is given.

Each round: a fresh copy of a session (a plain one, or one mixed before whose units the game
gave undo histories again), a run of mix_bench killed by strace at a random call that writes,
deletes, renames, truncates or syncs; then maybe one damage (to the journal: a bit flipped, cut
short, the commit mark's last byte lost, an older copy from before the commit put back; or to a
tray unit: a byte changed, a byte longer, removed, a folder in its place); then the folder opened
with `mix_bench --cancel`, that recovery itself maybe killed or failing (EIO) at one of its own
calls and the folder opened again. Every notice is read for what it claims and checked against
the files with the model of a finished run in check_session.py (written from the unit record's
layout, not from the recovery's code). Also: no session half mixed with a unit unnamed, no
journal left at its name once a recovery went through.

usage: truth_oracle.py MIX_BENCH MAKE_SAMPLE_SESSION SECONDS [SEED]
Prints the rounds per damage kind and every contradiction; ends with "N passed, N failed".
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from check_session import dealt, files, is_unit, on_tray  # noqa: E402

JOURNAL = ".traymixer-journal"
KINDS = ["write", "pwrite64", "unlink", "unlinkat", "rename", "renameat2", "ftruncate",
         "fsync", "fdatasync", "syncfs"]
MARK = b"Commit!\n"
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")


def run(cmd, timeout=60):
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=timeout, env=ENV)
    return result.stdout.decode("latin-1").replace("\r", "")


def count_calls(mix_bench, session):
    """How many calls of each kind a whole run makes."""
    log = session + ".calls"
    subprocess.run(["strace", "-f", "-qq", "-o", log, "-e", "trace=" + ",".join(KINDS),
                    mix_bench, session], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=ENV)
    counts = {kind: 0 for kind in KINDS}
    with open(log) as f:
        for line in f:
            m = re.match(r"^\d+ +(\w+)\(", line)
            if m and m.group(1) in counts:
                counts[m.group(1)] += 1
    os.remove(log)
    return counts


def under_strace(cmd, kind, k, fault):
    inject = f"{kind}:signal=KILL:when={k}" if fault == "kill" else f"{kind}:error=EIO:when={k}"
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + kind, "-e",
            "inject=" + inject] + cmd


def tray_units(snapshot):
    return sorted(n for n, d in snapshot.items() if is_unit(n) and on_tray(d))


def undo_files_of(unit, snapshot):
    stem = unit[:-4].lower()
    return [n for n in snapshot if n.lower() == stem + ".vcu"]


def named(unit, text):
    return re.search(r"(?<![\w.])" + re.escape(unit) + r"(?![\w])", text) is not None


def more_count(text):
    return sum(int(n) for n in re.findall(r" and (\d+) more", text)) + \
        len(re.findall(r"One unit whose name cannot be read", text)) + \
        sum(int(n) for n in re.findall(r"(\d+) units? whose names cannot be read", text))


class Round:
    def __init__(self, pristine, crashed, damaged_unit, journal_cut_blind):
        self.pristine = pristine      # before the run
        self.crashed = crashed        # after the kill and the damage, before any recovery
        self.damaged_unit = damaged_unit
        self.journal_cut_blind = journal_cut_blind  # the journal kept no unit name whole

    def judge(self, final, notices):
        """The contradictions between the notices and the files."""
        problems = []
        p, d = self.pristine, self.crashed
        tray = [u for u in tray_units(p) if u != self.damaged_unit]
        positions = sorted(struct.unpack_from("<ii", p[u], 4) for u in tray_units(p))

        def state(unit):
            now = final.get(unit)
            if now is None or len(now) != len(p[unit]):
                return "other"
            x, y = struct.unpack_from("<ii", now, 4)
            is_before, is_dealt = now == p[unit], now == dealt(p[unit], x, y) and \
                (x, y) in positions
            return "both" if is_before and is_dealt else "before" if is_before else \
                "dealt" if is_dealt else "other"

        states = {u: state(u) for u in tray}
        text = "\n".join(notices)
        if JOURNAL in final:
            problems.append("the journal is still at its name after the last opening")
        # The files that are not tray units (nor their undo histories) never change.
        for name, data in p.items():
            if is_unit(name) and name in tray_units(p):
                continue
            if name.lower().endswith(".vcu") and any(
                    name in undo_files_of(u, p) for u in tray_units(p)):
                continue
            if name == self.damaged_unit:
                continue
            if final.get(name) != data:
                problems.append(f"{name}, no tray unit, changed")
        half = any(s in ("before",) for s in states.values()) and \
            any(s in ("dealt", "other") for s in states.values())
        if half:
            # Every unit not as it was must be named, or counted in "and N more".
            unnamed = [u for u, s in states.items() if s in ("dealt", "other") and
                       not named(u, text)]
            if len(unnamed) > more_count(text) and not self.journal_cut_blind:
                problems.append("half mixed, unnamed: " + ", ".join(unnamed))
        for notice in notices:
            problems += self.claims(notice, final, states)
        if not notices and not half and not self.journal_cut_blind:
            all_before = all(s in ("before", "both") for s in states.values())
            all_dealt = all(s in ("dealt", "both") for s in states.values())
            if not (all_before or all_dealt):
                problems.append("no notice, yet the tray is neither as before nor dealt")
            if all_dealt and not all_before:
                left = [u for u in tray if undo_files_of(u, final)]
                if left:
                    problems.append("no notice, dealt, yet undo histories left: " +
                                    ", ".join(left))
        return problems

    def claims(self, notice, final, states):
        problems = []
        p, d = self.pristine, self.crashed
        tray = list(states)
        names_in = [u for u in tray_units(p) if named(u, notice)]
        if "did not write" in notice and JOURNAL + ".foreign" not in final:
            problems.append("told foreign: " + notice)
        if "every unit is back where it was" in notice:
            for u in tray:
                if states[u] not in ("before", "both"):
                    problems.append(f"told back, {u} is {states[u]}")
            gone_named = notice.split("gone already")[1] if "gone already" in notice else ""
            for u in tray:
                for undo in undo_files_of(u, p):
                    if undo not in final and not named(u, gone_named):
                        problems.append(f"told back, undo history {undo} gone, unnamed")
        if " was undone, but for " in notice:
            for u in tray:
                if not named(u, notice) and states[u] not in ("before", "both"):
                    problems.append(f"told undone but for others, {u} is {states[u]}")
        if " was finished" in notice or " was not finished" in notice:
            for u in tray:
                if named(u, notice):
                    continue
                if states[u] not in ("dealt", "both"):
                    problems.append(f"told finished, {u} is {states[u]}")
                elif undo_files_of(u, final) and "could not be deleted" not in notice:
                    problems.append(f"told finished, {u} kept its undo history")
            for u in names_in:
                if u in states and states[u] in ("dealt",) and "could not be deleted" not in \
                        notice and "may still" not in notice:
                    problems.append(f"told {u} no longer holds its deal, it does")
        if "Nothing was changed" in notice:
            for name, data in d.items():
                if name.startswith(JOURNAL):
                    continue
                if final.get(name) != data:
                    problems.append(f"told nothing changed, {name} changed")
        if "may still be mixed" in notice or "None of the units it still names" in notice:
            for u in names_in:
                if u in states and states[u] == "before":
                    problems.append(f"told {u} may still be mixed, it holds its bytes from "
                                    "before")
        return problems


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


def main():
    mix_bench, make_sample, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else int(time.time())
    rng = random.Random(seed)
    scratch = tempfile.mkdtemp()
    try:
        pristines = []
        for n, share in ((8, 0.5), (20, 0.3)):
            folder = os.path.join(scratch, f"pristine{n}")
            run([make_sample, folder, str(n), str(share)])
            pristines.append(folder)
        # A session mixed before, whose tray units the game gave undo histories again: a second
        # mix has units that draw their own positions back and change no byte.
        second = os.path.join(scratch, "second")
        shutil.copytree(pristines[0], second, symlinks=True)
        run([mix_bench, second])
        for unit in tray_units(files(second)):
            with open(os.path.join(second, unit[:-4] + ".vcu"), "wb") as f:
                f.write(b"undo")
        pristines.append(second)
        counts = {folder: None for folder in pristines}
        session = os.path.join(scratch, "Battle")
        rounds, faults, failures = {}, {}, 0
        end = time.time() + seconds
        while time.time() < end:
            pristine = rng.choice(pristines)
            if counts[pristine] is None:
                shutil.rmtree(session, ignore_errors=True)
                shutil.copytree(pristine, session, symlinks=True)
                counts[pristine] = count_calls(mix_bench, session)
            calls = counts[pristine]
            kind = rng.choice([k for k in KINDS if calls[k] > 0])
            k = rng.randint(1, calls[kind])
            shutil.rmtree(session, ignore_errors=True)
            shutil.copytree(pristine, session, symlinks=True)
            before = files(session)
            run(under_strace([mix_bench, session], kind, k, "kill"))
            what, unit, blind = damage(session, rng)
            crashed = files(session)
            notices = []
            recovery_fault = rng.choice([None, None, None, "kill", "error"])
            if recovery_fault:
                # A failing write would be the notice's own, to the terminal: only killed there.
                rkind = rng.choice(["unlink", "rename", "ftruncate", "fsync", "fdatasync",
                                    "pwrite64", "syncfs"] +
                                   (["write"] if recovery_fault == "kill" else []))
                out = run(under_strace([mix_bench, "--cancel", session], rkind,
                                       rng.randint(1, 3), recovery_fault))
                notices += [t.strip() for t in out.split("\n") if t.strip()]
                what += f", recovery {recovery_fault} at {rkind}"
            out = run([mix_bench, "--cancel", session])
            notices += [t.strip() for t in out.split("\n") if t.strip()]
            final = files(session)
            problems = Round(before, crashed, unit, blind).judge(final, notices)
            label = what.split(",")[0]
            rounds[label] = rounds.get(label, 0) + 1
            if recovery_fault:
                faults[recovery_fault] = faults.get(recovery_fault, 0) + 1
            if problems:
                failures += 1
                print(f"FAIL (seed {seed}): killed at {kind} #{k}, {what}: " +
                      "; ".join(problems) + " | told: " + " / ".join(notices))
        total = sum(rounds.values())
        for label in sorted(rounds):
            print(f"{label}: {rounds[label]} rounds")
        for fault in sorted(faults):
            print(f"of them, recovery itself {'killed' if fault == 'kill' else 'failing'}: "
                  f"{faults[fault]} rounds")
        print(f"{total} rounds in {seconds:.0f} s (seed {seed}); {failures} contradicted")
        print(f"{1 if failures == 0 else 0} passed, {1 if failures else 0} failed")
        return 1 if failures else 0
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
