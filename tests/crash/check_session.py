#!/usr/bin/env python3
"""Tells what a session folder holds compared with a copy taken before a run: "before" (every
file as it was), "whole" (a complete, valid run: the tray units hold the tray's positions among
them, face down, hint cut, undo history gone, every other file as it was), or "half: WHY".

usage: check_session.py BEFORE AFTER [EXCEPT]
       check_session.py --first-tray-unit FOLDER

With EXCEPT, a unit another program changed after the run: it and its undo history are left
out of the comparison, and the rest of the session must be as before or a whole run.
"""
import os
import struct
import sys

RECORD = 1564
HINT = 1292
FLAGS = (1551, 1553)
LOCATION = 1554


def files(folder):
    result = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as f:
                result[name] = f.read()
    return result


def is_unit(name):
    return name.lower().endswith(".vct") and not name.startswith(".")


def on_tray(record):
    return len(record) == RECORD and struct.unpack_from("<i", record, LOCATION)[0] != 1


def dealt(record, x, y):
    """The record as a deal leaves it at position x, y."""
    out = bytearray(record)
    struct.pack_into("<ii", out, 4, x, y)
    for offset in FLAGS:
        out[offset] = 0
    length = out[HINT]
    text = bytes(out[HINT + 1:HINT + 1 + length])
    cut = (text.split(b"|", 1)[0] + b"|")[:255]
    out[HINT] = len(cut)
    out[HINT + 1:HINT + 1 + len(cut)] = cut
    return bytes(out)


def first_tray_unit(folder):
    """The first unit on the tray, by name."""
    data = files(folder)
    return sorted(n for n, d in data.items() if is_unit(n) and on_tray(d))[0]


def main():
    if sys.argv[1] == "--first-tray-unit":
        print(first_tray_unit(sys.argv[2]))
        return
    before, after = files(sys.argv[1]), files(sys.argv[2])
    all_positions = sorted(struct.unpack_from("<ii", d, 4) for n, d in before.items()
                           if is_unit(n) and on_tray(d))
    excepted = len(sys.argv) > 3
    if excepted:
        # The changed unit and its undo history, and the journal a recovery kept for it.
        left_out = {sys.argv[3].lower(), sys.argv[3][:-4].lower() + ".vcu"}
        def kept(name):
            return name.lower() not in left_out and not name.startswith(".traymixer-journal.")
        before = {n: d for n, d in before.items() if kept(n)}
        after = {n: d for n, d in after.items() if kept(n)}
    if before == after:
        print("before")
        return
    tray = sorted(name for name, data in before.items() if is_unit(name) and on_tray(data))
    undo = {name[:-4].lower() + ".vcu" for name in tray}
    expected_rest = {n: d for n, d in before.items() if n not in tray and n.lower() not in undo}
    rest = {n: d for n, d in after.items() if n not in tray}
    if rest != expected_rest:
        changed = sorted(set(rest.items()) ^ set(expected_rest.items()))
        print("half: other files differ: " + ", ".join(sorted({n for n, _ in changed})))
        return
    positions_before = sorted(struct.unpack_from("<ii", before[n], 4) for n in tray)
    positions_after = []
    for name in tray:
        now = after.get(name)
        if now is None or len(now) != RECORD:
            print(f"half: {name} is gone or not one record")
            return
        x, y = struct.unpack_from("<ii", now, 4)
        if now != dealt(before[name], x, y):
            print(f"half: {name} is not dealt")
            return
        positions_after.append((x, y))
    if excepted:
        # The changed unit holds one of the positions, or none: the others hold the rest.
        rest = list(all_positions)
        for position in positions_after:
            if position not in rest:
                print("half: the tray's positions are not the ones it had")
                return
            rest.remove(position)
    elif sorted(positions_after) != positions_before:
        print("half: the tray's positions are not the ones it had")
        return
    print("whole")


if __name__ == "__main__":
    main()
