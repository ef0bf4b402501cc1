#!/usr/bin/env python3
"""Judges the launcher entry's signals dbus-monitor heard during the runs, which a signal
"mark:RUN" ends each: their app URI and properties, the progress rising within 0..1, to 1 for
the run and the recovery that were done (one that failed goes on with its put-back), and only
once their work was done (no "work:" signal, which the test sends at each file operation, comes
between 1 and the progress cleared), and cleared at the end of each long run; nothing at all for
the short."""
import re
import sys

log, uri = sys.argv[1], sys.argv[2]
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


signals = []  # (first string, {property: value}) of each Update
for block in re.split(r"^signal ", open(log).read(), flags=re.M)[1:]:
    if "member=Update" not in block.splitlines()[0]:
        continue
    first = re.search(r'^\s+string "([^"]*)"', block, re.M)
    props = {}
    for name, kind, value in re.findall(
            r'string "([^"]*)"\s+variant\s+(double|boolean|\w+) (\S+)', block):
        props[name] = (kind, value)
    signals.append((first.group(1) if first else None, props, block.splitlines()[0]))

runs = {}
current = []
work = {}  # per run: the signals heard before each file operation's mark
touches = []
for first, props, head in signals:
    if first and first.startswith("mark:"):
        # A mark is sent again until the monitor's log shows it, so a slow log holds it twice
        # or more in a row: the first ends the run.
        if first[5:] not in runs:
            runs[first[5:]] = current
            work[first[5:]] = touches
        current = []
        touches = []
    elif first == "work:":
        touches.append(len(current))
    else:
        current.append((first, props, head))

for run in ("LongRun", "LongRunEndingInError", "LongRecovery", "ShortRun"):
    check(run in runs, f"{run}: never ended")
    heard = runs.get(run, [])
    if run == "ShortRun":
        check(not heard, f"{run}: a short run showed progress: {heard}")
        continue
    check(len(heard) >= 3, f"{run}: {len(heard)} signals heard")
    values = []
    for i, (first, props, head) in enumerate(heard):
        check(first == uri, f"{run}: signal for {first}, not {uri}")
        check("path=/io/github/traymixer/TrayMixer;" in head, f"{run}: {head}")
        kind, value = props.get("progress", (None, None))
        check(kind == "double", f"{run}: progress is {kind} {value}")
        vkind, visible = props.get("progress-visible", (None, None))
        check(vkind == "boolean", f"{run}: progress-visible is {vkind}")
        last = i == len(heard) - 1
        check(visible == ("false" if last else "true"),
              f"{run}: signal {i} of {len(heard)} has progress-visible {visible}")
        if visible == "true" and kind == "double":
            values.append(float(value))
    check(all(0 <= v <= 1 for v in values), f"{run}: progress outside 0..1: {values}")
    check(values == sorted(values), f"{run}: progress went back: {values}")
    check(len(set(values)) >= 2, f"{run}: progress never moved: {values}")
    if run in ("LongRun", "LongRecovery"):
        check(values and values[-1] == 1, f"{run}: progress ended at {values[-1:]}, not 1")
        if values and values[-1] == 1:
            at_one = len(heard) - 2  # the signal that showed 1, the last before the clear
            # Heard after the signal that showed 1, before the one that cleared it.
            late = [t for t in work.get(run, []) if t == at_one + 1]
            check(not late, f"{run}: {len(late)} file operations after the progress reached 1")
        check(work.get(run), f"{run}: no file operation marked")
    print(f"{run}: {len(heard)} signals, progress {values[:1]} .. {values[-1:]}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
