#!/usr/bin/env python3
"""What a crash may leave on the disk, at every point of a run, recovered and judged.

A whole run of mix_bench is recorded with strace (each write and pwrite64 with its offset and
its data, ftruncate, unlink, rename, linkat, the files made by openat with O_CREAT, and fsync,
fdatasync and syncfs). For each point between two recorded calls, the states a file system may
leave after a crash there are built from a copy of the session taken before the run: every
write or folder change that no later sync covers yet may be kept, dropped, torn at a 512-byte sector
boundary (its first sectors kept, or its last ones), or, when it made its file longer, its new
size kept with zeros for its bytes; any mix of those fates (sampled when there are too many).
What a sync covered before the point is on the disk. Each state is written to a folder of its
own and opened with `mix_bench --cancel`, which recovers without mixing; what it prints and
leaves is judged by judge.py, the truth oracle's judge.

usage: crash_states.py MIX_BENCH MAKE_SAMPLE_SESSION [--states N] [--seconds S] [--seed N]
                       [--sessions small|all] [--keep DIR] [--twice P] [--second-states N]
--states N: at most N states per point (default 24); --seconds S: stop exploring after S
seconds (default: no limit); --keep DIR: each state that was contradicted is kept there, to be
opened again by hand (`mix_bench --cancel DIR`); --twice P: of the states that hold a record,
this share has its recovery recorded too and crashed at each of its own points (at most
--second-states N states a point, default 4), then the folder opened again: a recovery cut short
must be done and told again.
Prints the states explored per point kind and per fate, every contradiction, and ends with
"N passed, N failed".
"""
import argparse
import itertools
import os
import random
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from check_session import files  # noqa: E402
from judge import JOURNAL, Judge, Session, tray_units  # noqa: E402
from sitting import print_counts, scratch_folder, verdict  # noqa: E402
import truth_oracle  # noqa: E402

ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
TRACED = ["openat", "close", "write", "pwrite64", "ftruncate", "unlink", "unlinkat", "rename",
          "renameat2", "linkat", "fsync", "fdatasync", "syncfs"]
SECTOR = 512
LINE = re.compile(r"^\d+ +(\w+)\((.*)\) += (.*)$")


def unhex(text):
    """strace -xx: every byte of a string or a path as \\xNN."""
    return bytes.fromhex(text.replace("\\x", ""))


def split_args(text):
    return [a for a in text.split(", ")]


def fd_of(token):
    """'3<\\x2f...>' as (3, b'/...'); AT_FDCWD<...> as ('cwd', path)."""
    m = re.match(r"^(\w+)(?:<(.*?)>)?", token)
    fd = int(m.group(1)) if m.group(1).isdigit() else m.group(1)
    return fd, unhex(m.group(2)) if m.group(2) is not None else None


def string_of(token):
    return unhex(token.strip('"'))


class Recorder:
    """The recorded calls as operations on the session folder: names point at files (inodes),
    and data operations name the file they went to, as the descriptor found it."""

    def __init__(self, folder, snapshot):
        self.folder = os.fsencode(os.path.realpath(folder))
        self.names = {}
        self.inodes = {}
        for name, data in snapshot.items():
            self.names[name] = len(self.inodes)
            self.inodes[len(self.inodes)] = data
        self.next = len(self.inodes)
        self.fds = {}  # fd: (inode, or "folder", position)
        self.ops = []

    def local(self, path, cwd=None):
        """The name in the session folder that a path is, or None when it is elsewhere."""
        if not path.startswith(b"/"):
            path = (cwd or self.folder) + b"/" + path
        head, tail = os.path.split(os.path.normpath(path))
        if os.path.normpath(path) == self.folder:
            return "."
        return os.fsdecode(tail) if head == self.folder else None

    def line(self, text):
        m = LINE.match(text.rstrip("\n"))
        if not m:
            return
        call, args, result = m.group(1), split_args(m.group(2)), m.group(3)
        if result.startswith("-1") or result.startswith("?"):
            return
        if call == "openat":
            _, cwd = fd_of(args[0])
            name = self.local(string_of(args[1]), cwd)
            fd, _ = fd_of(result)
            if name is None:
                return
            if name == ".":
                self.fds[fd] = ["folder", 0]
                return
            flags = args[2]
            if name not in self.names and "O_CREAT" in flags:
                inode = self.next
                self.next += 1
                self.names[name] = inode
                self.ops.append(("create", name, inode))
            inode = self.names.get(name)
            if inode is None:
                return
            if "O_TRUNC" in flags:
                self.ops.append(("truncate", inode, 0))
            self.fds[fd] = [inode, 0]
        elif call == "close":
            fd, _ = fd_of(args[0])
            self.fds.pop(fd, None)
        elif call in ("write", "pwrite64"):
            fd, _ = fd_of(args[0])
            if call == "write" and fd in (1, 2):
                # The notice or the error reaches the player here: a crash after it has told.
                self.ops.append(("told",))
                return
            held = self.fds.get(fd)
            if held is None or held[0] == "folder":
                return
            data = string_of(args[1])[:int(result.split()[0])]
            offset = int(args[3]) if call == "pwrite64" else held[1]
            if call == "write":
                held[1] += len(data)
            self.ops.append(("write", held[0], offset, data))
        elif call == "ftruncate":
            fd, _ = fd_of(args[0])
            held = self.fds.get(fd)
            if held is not None and held[0] != "folder":
                self.ops.append(("truncate", held[0], int(args[1])))
        elif call in ("unlink", "unlinkat"):
            cwd = fd_of(args[0])[1] if call == "unlinkat" else None
            name = self.local(string_of(args[-2] if call == "unlinkat" else args[0]), cwd)
            if name in self.names:
                self.names.pop(name)
                self.ops.append(("unlink", name))
        elif call in ("rename", "renameat2"):
            if call == "rename":
                old, new = self.local(string_of(args[0])), self.local(string_of(args[1]))
            else:
                old = self.local(string_of(args[1]), fd_of(args[0])[1])
                new = self.local(string_of(args[3]), fd_of(args[2])[1])
            if old in self.names and new is not None:
                self.names[new] = self.names.pop(old)
                self.ops.append(("rename", old, new))
        elif call == "linkat":
            # A second name of one file: both names lead to the same bytes.
            old = self.local(string_of(args[1]), fd_of(args[0])[1])
            new = self.local(string_of(args[3]), fd_of(args[2])[1])
            if old in self.names and new is not None:
                self.names[new] = self.names[old]
                self.ops.append(("link", old, new))
        elif call in ("fsync", "fdatasync"):
            fd, path = fd_of(args[0])
            held = self.fds.get(fd)
            if held is None:
                return
            self.ops.append(("sync folder",) if held[0] == "folder" else
                            ("sync file", held[0]))
        elif call == "syncfs":
            self.ops.append(("sync all",))


def record(cmd, folder, log, plan=None):
    """The folder before `cmd`, its calls recorded, and the lines it printed; `plan`, a fault
    plan it is handed."""
    before = files(folder)
    env = dict(ENV, TRAYMIXER_FAULT_PLAN=plan) if plan else ENV
    result = subprocess.run(["strace", "-f", "-qq", "-xx", "-s", "1048576", "-y", "-o", log, "-e",
                             "trace=" + ",".join(TRACED)] + cmd,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    recorder = Recorder(folder, before)
    with open(log) as f:
        for text in f:
            recorder.line(text)
    return before, recorder, truth_oracle.lines_of(
        result.stdout.decode("latin-1").replace("\r", ""))


def fates(op, size_before):
    """What a crash may leave of one operation no sync covers yet."""
    if op[0] != "write":
        return ["kept", "dropped"]
    _, _, offset, data = op
    end = offset + len(data)
    out = ["kept", "dropped"]
    for boundary in range((offset // SECTOR + 1) * SECTOR, end, SECTOR):
        out += [("head", boundary), ("tail", boundary)]
    if end > size_before:
        out.append("zeros")
    return out


def fate_kind(fate):
    return fate if isinstance(fate, str) else "torn"


def build(before, recorder, upto, chosen):
    """The files a crash before operation `upto` leaves, each open operation given its fate."""
    names = {}
    inodes = {}
    for name, data in before.items():
        names[name] = recorder_inode = len(inodes)
        inodes[recorder_inode] = bytearray(data)
    for i, op in enumerate(recorder.ops[:upto]):
        fate = chosen.get(i, "kept")
        if fate == "dropped" or op[0].startswith("sync") or op[0] == "told":
            continue
        if op[0] == "create":
            inodes.setdefault(op[2], bytearray())
            names[op[1]] = op[2]
        elif op[0] == "unlink":
            names.pop(op[1], None)
        elif op[0] == "rename":
            if op[1] in names:
                names[op[2]] = names.pop(op[1])
        elif op[0] == "link":
            if op[1] in names:
                names[op[2]] = names[op[1]]
        elif op[0] == "truncate":
            data = inodes.setdefault(op[1], bytearray())
            del data[op[2]:]
            data.extend(b"\0" * (op[2] - len(data)))
        elif op[0] == "write":
            data = inodes.setdefault(op[1], bytearray())
            offset, written = op[2], op[3]
            start, stop = offset, offset + len(written)
            if fate == "zeros":
                if stop > len(data):
                    data.extend(b"\0" * (stop - len(data)))
                continue
            if isinstance(fate, tuple):
                start, stop = (offset, fate[1]) if fate[0] == "head" else (fate[1], stop)
            if len(data) < start:
                data.extend(b"\0" * (start - len(data)))
            data[start:stop] = written[start - offset:stop - offset]
    return {name: bytes(inodes[inode]) for name, inode in names.items()}


def open_ops(recorder, upto):
    """The operations before `upto` that no sync after them covers, with their file's size
    before each (for the fate of a write that made it longer)."""
    pending = []
    sizes = {}
    for i, op in enumerate(recorder.ops[:upto]):
        kind = op[0]
        if kind == "told":
            continue
        if kind == "sync all":
            pending = []
        elif kind == "sync folder":
            pending = [j for j in pending if recorder.ops[j][0] in ("write", "truncate")]
        elif kind == "sync file":
            pending = [j for j in pending if recorder.ops[j][0] not in ("write", "truncate") or
                       recorder.ops[j][1] != op[1]]
        else:
            pending.append(i)
    # The sizes as the operations in order would leave them, kept.
    size_before = {}
    for i, op in enumerate(recorder.ops[:upto]):
        if op[0] == "write":
            size_before[i] = sizes.get(op[1], len(recorder.inodes.get(op[1], b"")))
            sizes[op[1]] = max(size_before[i], op[2] + len(op[3]))
        elif op[0] == "truncate":
            sizes[op[1]] = op[2]
    return [(j, fates(recorder.ops[j], size_before.get(j, 0))) for j in pending]


def choices(pending, limit, rng):
    """Every mix of fates, or a sample of `limit` of them that has all kept and all dropped."""
    total = 1
    for _, options in pending:
        total *= len(options)
    if total <= limit:
        for combo in itertools.product(*[options for _, options in pending]):
            yield {j: fate for (j, _), fate in zip(pending, combo)}
        return
    yield {j: "kept" for j, _ in pending}
    yield {j: "dropped" for j, _ in pending}
    for _ in range(limit - 2):
        yield {j: rng.choice(options) for j, options in pending}


def point_kind(recorder, upto):
    if upto == len(recorder.ops):
        return "after the last call"
    return "before " + recorder.ops[upto][0]


def describe(recorder, chosen):
    out = []
    for j, fate in sorted(chosen.items()):
        op = recorder.ops[j]
        what = op[0] + (f" {op[1]}" if op[0] in ("create", "unlink") else
                        f" {op[1]}->{op[2]}" if op[0] in ("rename", "link") else
                        f" at {op[2]}, {len(op[3])} bytes" if op[0] == "write" else "")
        out.append(f"#{j} {what}: {fate if isinstance(fate, str) else fate[0] + ' ' + str(fate[1])}")
    return "; ".join(out)


def write_state(folder, state):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in state.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


class Explorer:
    """Builds the states of each point of a recorded run, recovers each and judges it; with
    --twice, the recovery of some of them is recorded too and crashed at each of its points."""

    def __init__(self, args, rng, session, end):
        self.args, self.rng, self.session, self.end = args, rng, session, end
        self.per_point, self.per_fate = {}, {}
        self.explored = self.failures = 0
        self.second = 0  # recoveries recorded and crashed in turn

    def explore(self, label, model, before, recorder, told, limit):
        """`told`: what the player was told before these operations began (a recovery crashed
        in turn has told what it printed before the crash)."""
        judge = Judge(model, "Battle")
        for upto in range(len(recorder.ops) + 1):
            for chosen in choices(open_ops(recorder, upto), limit, self.rng):
                if self.end and time.time() > self.end:
                    return
                where = f"{label}, crash {point_kind(recorder, upto)} #{upto}, " + \
                    (describe(recorder, chosen) or "every call before on the disk")
                state = self.judge_state(judge, before, recorder, upto, chosen, told,
                                         point_kind(recorder, upto), where)
                if self.args.twice and ".traymixer-journal" in state and \
                        self.rng.random() < self.args.twice:
                    self.crash_the_recovery(label, model, state, where)

    def judge_state(self, judge, before, recorder, upto, chosen, told, kind, where):
        """One state a crash at `upto` may leave: written, opened, judged and counted."""
        state = build(before, recorder, upto, chosen)
        write_state(self.session, state)
        lines = truth_oracle.lines_of(
            truth_oracle.run([self.args.mix_bench, "--cancel", self.session]))
        after = files(self.session)
        problems = judge.invocation(lines, state, after, False) + \
            judge.final(after, told + lines, lines)
        self.explored += 1
        self.per_point[kind] = self.per_point.get(kind, 0) + 1
        for fate in chosen.values():
            self.per_fate[fate_kind(fate)] = self.per_fate.get(fate_kind(fate), 0) + 1
        if problems:
            self.fail(where, state, problems, told + lines)
        return state

    def crash_the_recovery(self, label, model, state, where, limit=None, plan=None):
        """The recovery of `state` (handed the fault plan `plan`), recorded and crashed at each
        of its own points, then the folder opened again: a recovery cut short is done and told
        again. What it printed before a point is what the player read."""
        write_state(self.session, state)
        before, recorder, out = record([self.args.mix_bench, "--cancel", self.session],
                                       self.session, self.session + ".log", plan)
        limit = limit or self.args.second_states
        self.second += 1
        judge = Judge(model, "Battle")
        for upto in range(len(recorder.ops) + 1):
            # What the player read before this point of the recovery: its lines once it printed.
            told = out if any(op[0] == "told" for op in recorder.ops[:upto]) else []
            for chosen in choices(open_ops(recorder, upto), limit, self.rng):
                if self.end and time.time() > self.end:
                    return
                self.judge_state(judge, before, recorder, upto, chosen, told,
                                 "in the recovery, " + point_kind(recorder, upto),
                                 f"{label} ({where}), then its recovery: crash #{upto}, " +
                                 (describe(recorder, chosen) or "every call before on the disk"))

    def fail(self, where, state, problems, lines):
        self.failures += 1
        kept = ""
        if self.args.keep:
            folder = os.path.join(self.args.keep, f"state-{self.failures}")
            write_state(folder, state)
            kept = f" (kept as {folder})"
        print(f"FAIL (seed {self.args.seed_used}): {where}{kept}: " + "; ".join(problems) +
              " | told: " + " / ".join(lines))
        sys.stdout.flush()


LISTED = "15 tray units, a damaged record set aside with its list"
# The openings of that record recorded, each crashed at every point: the names free, the list's
# or the record's name taken, the list's write refused, a folder without second names (FAT).
SET_ASIDES = [("names free", {}, None), ("list name taken", {"damaged.txt": b"mine\n"}, None),
              ("set-aside name taken", {"damaged": b"mine\n"}, None),
              ("the list's write refused", {}, "fail:Write:1:full"),
              ("no second names", {}, "fail:JournalLink:1:unsupported"),
              ("no second names, list name taken", {"damaged.txt": b"mine\n"},
               "fail:JournalLink:1:unsupported")]


def explore_set_asides(explorer, args, pristine, session, scratch):
    """A run of fifteen tray units stopped after its twelfth unit write, its last entry's
    checksum hit: a damaged record naming more units than a notice does. Its opening, for each
    of SET_ASIDES, recorded and crashed at every point, each state opened again and judged."""
    truth_oracle.copy_to(pristine, session)
    model = Session(files(session))
    truth_oracle.run([args.mix_bench, session], env={"TRAYMIXER_FAULT_PLAN": "kill:Write:13"})
    state = files(session)
    journal = bytearray(state[JOURNAL])
    journal[-1] ^= 0x01
    state[JOURNAL] = bytes(journal)
    start = time.time()
    for i, (label, taken, plan) in enumerate(SET_ASIDES):
        if args.seconds:
            # The stage's time shared between the cases, each its part.
            explorer.end = start + (explorer.stage_end - start) * (i + 1) / len(SET_ASIDES)
        case = dict(state, **{JOURNAL + "." + name: data for name, data in taken.items()})
        before = explorer.second
        explorer.crash_the_recovery(LISTED, model, case, label, args.states, plan)
        print(f"{LISTED}, {label}: its opening crashed at every point "
              f"({explorer.second - before} recorded)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mix_bench")
    parser.add_argument("make_sample")
    parser.add_argument("--states", type=int, default=24)
    parser.add_argument("--seconds", type=float, default=0)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--sessions", choices=["small", "all"], default="small")
    parser.add_argument("--keep", default=None)
    parser.add_argument("--twice", type=float, default=0)
    parser.add_argument("--second-states", type=int, default=4)
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int(time.time())
    args.seed_used = seed
    rng = random.Random(seed)
    end = time.time() + args.seconds if args.seconds else None
    with scratch_folder() as scratch:
        pristines = {}
        small = os.path.join(scratch, "small")
        truth_oracle.run([args.make_sample, small, "8", "0.5"])
        for unit in tray_units(files(small)):
            with open(os.path.join(small, unit[:-4] + ".vcu"), "wb") as f:
                f.write(b"undo")
        pristines["8 units, undo histories"] = small
        devices = os.path.join(scratch, "devices")
        truth_oracle.device_session(args.make_sample, devices)
        pristines["device names"] = devices
        if args.sessions == "all":
            big = os.path.join(scratch, "big")
            truth_oracle.run([args.make_sample, big, "40", "0.25"])
            pristines["40 units"] = big
            # Mixed before, the game having given its tray units undo histories again: units
            # may draw their own positions back and change no byte.
            second = os.path.join(scratch, "second")
            truth_oracle.copy_to(small, second)
            truth_oracle.run([args.mix_bench, second])
            for unit in tray_units(files(second)):
                with open(os.path.join(second, unit[:-4] + ".vcu"), "wb") as f:
                    f.write(b"undo")
            pristines["mixed before"] = second
        listed = os.path.join(scratch, "listed")
        truth_oracle.run([args.make_sample, listed, "30", "0.5"])
        pristines[LISTED] = listed
        session = os.path.join(scratch, "Battle")
        explorer = Explorer(args, rng, session, end)
        begin = time.time()
        for i, (label, pristine) in enumerate(pristines.items()):
            # The time given shared between the sessions, each its part.
            if args.seconds:
                explorer.end = begin + args.seconds * (i + 1) / len(pristines)
                explorer.stage_end = explorer.end
            truth_oracle.copy_to(pristine, session)
            if label == LISTED:
                explore_set_asides(explorer, args, pristine, session, scratch)
                continue
            before, recorder, _ = record([args.mix_bench, session], session,
                                         os.path.join(scratch, "log"))
            print(f"{label}: {len(recorder.ops)} operations recorded")
            explorer.explore(label, Session(before), before, recorder, [], args.states)
        per_point, per_fate = explorer.per_point, explorer.per_fate
        explored, failures = explorer.explored, explorer.failures
        print_counts(per_point, "crash {}: {} states")
        print_counts(per_fate, "  operations {}: {}")
        if explorer.second:
            print(f"of them, states of {explorer.second} recoveries crashed in turn")
        print(f"{explored} states explored (seed {seed}); {failures} contradicted")
        return verdict(failures == 0)


if __name__ == "__main__":
    sys.exit(main())
