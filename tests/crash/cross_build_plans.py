#!/usr/bin/env python3
"""The two builds under one fault plan: for the same small session, the same deal (one seed) and
the same plan, the Linux mix_bench and the Windows mix_bench.exe (under Wine) must leave
identical files and tell identical words, at every step.

For every K from 1 to the number of file-service calls a clean run makes (mix_bench counts them;
the two builds must count alike, kind by kind), a run with each of the plans kill:any:K,
fail:any:K, fail:any:K+ and fail:any:K with a full disk or a denied access, then the folder
opened (`mix_bench --cancel`); after a kill, the opening is also tried killed at one of its own calls and then opened again cleanly. After each
invocation the folder's files (every byte, the journal's and what it was set aside as included),
the words told (standard output and error) and the exit status are compared between the builds.
The words are compared as told, but for what names the system: the session's path, which each
system writes its own way, and the system's words for the failures a plan makes (each build tells
its own, learnt from its count). A clean run that mixes nothing, or that the two builds deal
differently, is a failure too.

usage: cross_build_plans.py LINUX_MIX_BENCH WINDOWS_MIX_BENCH MAKE_SAMPLE_SESSION [UNITS]
Run under scripts/with-wine. Prints the cases tried and every difference; ends with
"N passed, N failed".
"""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.realpath(__file__)))
from check_session import files  # noqa: E402
from judge import tray_units  # noqa: E402
from sitting import scratch_folder, verdict  # noqa: E402

SEED = "20211"
ENV = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", TRAYMIXER_SEED=SEED)
ENV.pop("TRAYMIXER_FAULT_PLAN", None)
KILLED = 137  # what each build's kill leaves as its status (a SIGKILL on Linux)


class Build:
    def __init__(self, label, command):
        self.label = label
        self.command = command
        self.words = {}

    def invoke(self, args, plan=None):
        """(status, text) of one invocation, the text its stdout and stderr as told."""
        env = dict(ENV, TRAYMIXER_FAULT_PLAN=plan) if plan else ENV
        try:
            result = subprocess.run(self.command + args, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env=env, timeout=60)
        except subprocess.TimeoutExpired:
            return "hung", ""
        status = KILLED if result.returncode == -9 else result.returncode
        text = (result.stdout + result.stderr).decode("utf-8", "replace").replace("\r", "")
        return status, text

    def counts(self, folder):
        """The calls of each kind a clean run makes, and this build's words for each failure a
        plan can make."""
        status, text = self.invoke([folder], "count")
        m = re.search(r"^file calls:((?: \w+=\d+)+)$", text, re.M)
        if status != 0 or not m:
            raise SystemExit(f"{self.label}: no counts from a clean run ({status}): {text}")
        self.words = dict(re.findall(r"^fault words (\w+): (.+)$", text, re.M))
        if sorted(self.words) != ["denied", "full", "io"]:
            raise SystemExit(f"{self.label}: no words for the failures: {text}")
        return {k: int(n) for k, n in re.findall(r"(\w+)=(\d+)", m.group(1))}, text

    def plain(self, text, folder):
        """The text with what names the system put in place: the session's path as either
        system writes it, this build's words for a failure a plan made."""
        windows = "Z:" + folder.replace("/", "\\")
        for path in (windows, folder):
            text = text.replace(path, "<folder>")
        for name, words in self.words.items():
            text = text.replace(words, f"<{name}>")
        # The counts of a clean run are compared on their own.
        return re.sub(r"^(file calls:|fault words ).*\n?", "", text, flags=re.M)


def case_steps(plan, recovery_plan):
    """The invocations of one case: the run under its plan, then the openings."""
    steps = [("run " + plan, [], plan)]
    if recovery_plan:
        steps.append(("opening " + recovery_plan, ["--cancel"], recovery_plan))
    steps.append(("opening", ["--cancel"], None))
    return steps


def play(build, pristine, folder, steps):
    """What each step of a case told and left: [(status, words, files)]."""
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(pristine, folder, symlinks=True)
    seen = []
    for _label, args, plan in steps:
        status, text = build.invoke(args + [folder], plan)
        seen.append((status, build.plain(text, folder), files(folder)))
    return seen


def differences(steps, linux, windows):
    out = []
    for (label, _args, _plan), (ls, lw, lf), (ws, ww, wf) in zip(steps, linux, windows):
        if ls == "hung" or ws == "hung":
            out.append(f"{label}: no answer within a minute (linux {ls}, windows {ws})")
        if ls != ws:
            out.append(f"{label}: status {ls} on linux, {ws} on windows")
        if lw != ww:
            out.append(f"{label}: told {lw.strip()!r} on linux, {ww.strip()!r} on windows")
        for name in sorted(set(lf) | set(wf)):
            if lf.get(name) != wf.get(name):
                what = "only on linux" if name not in wf else "only on windows" \
                    if name not in lf else "other bytes"
                out.append(f"{label}: {name}: {what}")
    return out


def main():
    linux = Build("linux", [sys.argv[1]])
    windows = Build("windows", ["wine", sys.argv[2]])
    make_sample = sys.argv[3]
    units = sys.argv[4] if len(sys.argv) > 4 else "8"
    failures = 0
    with scratch_folder() as scratch:
        pristine = os.path.join(scratch, "pristine")
        subprocess.run([make_sample, pristine, units, "0.5"], check=True,
                       stdout=subprocess.DEVNULL)
        # Every tray unit has an undo history, so that deletions are part of every run.
        for unit in tray_units(files(pristine)):
            with open(os.path.join(pristine, unit[:-4] + ".vcu"), "wb") as f:
                f.write(b"undo")
        before = files(pristine)
        counted = {}
        for build in (linux, windows):
            folder = os.path.join(scratch, build.label, "Battle")
            os.makedirs(os.path.dirname(folder))
            shutil.copytree(pristine, folder)
            counted[build.label] = build.counts(folder)[0], files(folder)
        (lcounts, lfiles), (wcounts, wfiles) = counted["linux"], counted["windows"]
        if lcounts != wcounts:
            failures += 1
            print(f"FAIL: a clean run makes other calls: linux {lcounts}, windows {wcounts}")
        if lfiles != wfiles:
            failures += 1
            print("FAIL: a clean run with one seed leaves other files: " +
                  ", ".join(n for n in sorted(set(lfiles) | set(wfiles))
                            if lfiles.get(n) != wfiles.get(n)))
        if all(lfiles.get(u) == before[u] for u in tray_units(before)):
            failures += 1
            print("FAIL: the clean run dealt nothing, so no step of it shows anything")
        calls = lcounts["any"]
        cases = []
        for k in range(1, calls + 1):
            cases.append(case_steps(f"kill:any:{k}", None))
            # An opening killed at one of its own first calls, a different one for each K.
            cases.append(case_steps(f"kill:any:{k}", f"kill:any:{1 + (k - 1) % 24}"))
            cases.append(case_steps(f"fail:any:{k}", None))
            cases.append(case_steps(f"fail:any:{k}+", None))
            # The other refusals, worded by each system its own way.
            cases.append(case_steps(f"fail:any:{k}:{'full' if k % 2 else 'denied'}", None))
        jobs = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            for n, steps in enumerate(cases):
                for build in (linux, windows):
                    folder = os.path.join(scratch, f"{build.label}{n}", "Battle")
                    os.makedirs(os.path.dirname(folder))
                    jobs.append(pool.submit(play, build, pristine, folder, steps))
            results = [job.result() for job in jobs]
        kinds = {"linux": {}, "windows": {}}
        differing = 0
        for n, steps in enumerate(cases):
            lseen, wseen = results[2 * n], results[2 * n + 1]
            for label, seen in (("linux", lseen), ("windows", wseen)):
                outcome = "killed" if seen[0][0] == KILLED else f"status {seen[0][0]}"
                kinds[label][outcome] = kinds[label].get(outcome, 0) + 1
            found = differences(steps, lseen, wseen)
            if found:
                differing += 1
                print(f"FAIL (TRAYMIXER_SEED={SEED}): " + "; ".join(found))
        print(f"{len(cases)} cases over {calls} calls of a clean run of {units} units, "
              f"seed {SEED}: kill:any:K (then the opening too killed), fail:any:K, fail:any:K+, "
              "fail:any:K:full or denied")
        for label in ("linux", "windows"):
            told = ", ".join(f"{v} {k}" for k, v in sorted(kinds[label].items()))
            print(f"  {label} runs: {told}")
        print(f"{len(cases) - differing} cases alike, {differing} differ")
        failures += differing
        return verdict(failures == 0)


if __name__ == "__main__":
    sys.exit(main())
