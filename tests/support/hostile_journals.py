#!/usr/bin/env python3
"""Writes a hostile journal of KIND, SIZE bytes long (by default the largest the reader takes),
to FILE: what a session folder from anyone may hold. With --fuzz, the byte the journal fuzzer
reads first to take the rest as a journal's own bytes comes before it.

  ff        a header whose checksum fails, then 0xFF bytes
  names     a header whose checksum fails, then a 262-byte unit name every 8 bytes, the same
            each time (longer than Linux lets a name be)
  distinct  a header whose checksum fails, then a 10-byte unit name every 12 bytes, each
            another, far more of them than a journal has units
  repeated  a header whose checksum fails, then one whole entry, its checksum holding, over and
            over
  long      a whole journal with a sound header, of the most units a journal has, each named
            with 765 bytes (more than Linux or Windows lets a name be)

usage: hostile_journals.py [--fuzz] KIND FILE [SIZE]
"""
import struct
import sys

HEADER = 24
MAX_UNITS = 65536
MAX_NAME = 765
MAX_DEALT = 12
# The header, the most units each with the longest name and the most dealt bytes, the mark.
MAX_SIZE = HEADER + MAX_UNITS * (2 + MAX_NAME + 4 + 2 + MAX_DEALT * 4 + 4) + 8


def crc_table():
    table = []
    for byte in range(256):
        crc = byte
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
        table.append(crc)
    return table


TABLE = crc_table()


def crc32c(data):
    crc = 0xFFFFFFFF
    for byte in data:
        crc = (crc >> 8) ^ TABLE[(crc ^ byte) & 0xFF]
    return crc ^ 0xFFFFFFFF


def header(count, length, sound):
    fields = b"TrayMixJ" + struct.pack("<III", 3, count, length)
    checksum = crc32c(fields)
    return fields + struct.pack("<I", checksum if sound else checksum ^ 1)


def entry(name, before=0x12345678):
    """A whole entry of one unit that no byte of the deal changed, its checksum holding."""
    body = struct.pack("<H", len(name)) + name + struct.pack("<IBB", before, 0, 0)
    return body + struct.pack("<I", crc32c(body))


def filled(pattern, size):
    return (pattern * (size // len(pattern) + 1))[:size]


def distinct(size):
    letters = b"abcdefghijklmnopqrstuvwxyz0123456789"
    out = bytearray()
    n = 0
    while len(out) < size:
        stem = bytearray()
        k = n
        for _ in range(6):
            stem.append(letters[k % len(letters)])
            k //= len(letters)
        out += struct.pack("<H", 10) + stem + b".vct"
        n += 1
    return bytes(out[:size])


def journal(kind, size):
    body = size - HEADER
    if kind == "ff":
        return header(1, body, False) + b"\xff" * body
    if kind == "names":
        # 262 is 0x0106: where the name ends, 264 bytes on, the next ".vct" ends too.
        return header(1, body, False) + filled(b"\x06\x01aa.vct", body)
    if kind == "distinct":
        return header(1, body, False) + distinct(body)
    if kind == "repeated":
        return header(1, body, False) + filled(entry(b"Tiger_1.vct"), body)
    if kind == "long":
        entries = []
        for n in range(MAX_UNITS):
            stem = b"u%05d" % n
            entries.append(entry(stem + b"x" * (MAX_NAME - len(stem) - 4) + b".vct"))
        entries = b"".join(entries)
        return header(MAX_UNITS, len(entries), True) + entries
    sys.exit(f"no such kind: {kind}")


def main():
    args = sys.argv[1:]
    fuzz = "--fuzz" in args
    args = [arg for arg in args if arg != "--fuzz"]
    if len(args) not in (2, 3):
        sys.exit(__doc__)
    kind, path = args[0], args[1]
    size = int(args[2]) if len(args) == 3 else MAX_SIZE
    with open(path, "wb") as out:
        if fuzz:
            out.write(b"\x01")
        out.write(journal(kind, size))


if __name__ == "__main__":
    main()
