#!/usr/bin/env python3
"""Reads a window's _NET_WM_ICON as `xprop -notype 32c _NET_WM_ICON` prints it (stdin) and
tells whether its images are the program's own icon: each one of a size the program ships
must be close to that PNG, pixel for pixel. Exit 0 when they are, 1 when not.

usage: xprop -id ID -notype 32c _NET_WM_ICON | icon_is_ours.py MAINICON_FOLDER
"""
import importlib.machinery
import importlib.util
import pathlib
import sys

here = pathlib.Path(__file__).resolve().parent
loader = importlib.machinery.SourceFileLoader("make_ico", str(here.parent.parent / "scripts" / "make-ico"))
spec = importlib.util.spec_from_loader("make_ico", loader)
make_ico = importlib.util.module_from_spec(spec)
loader.exec_module(make_ico)

text = sys.stdin.read()
values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()] if "=" in text else []
folder = pathlib.Path(sys.argv[1])
compared = 0
pos = 0
while pos + 2 <= len(values):
    width, height = values[pos], values[pos + 1]
    pixels = values[pos + 2:pos + 2 + width * height]
    pos += 2 + width * height
    if len(pixels) < width * height:
        break  # xprop stops printing a long property part-way
    png = folder / f"traymixer-{width}.png"
    if width != height or not png.exists():
        continue
    _, _, rows = make_ico.read_png(png.read_bytes())
    difference = 0
    counted = 0
    for y in range(height):
        for x in range(width):
            r, g, b, a = rows[y][4 * x:4 * x + 4]
            if a < 128:
                continue
            argb = pixels[y * width + x]
            shown = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255)
            difference += sum(abs(s - o) for s, o in zip(shown, (r, g, b)))
            counted += 1
    mean = difference / max(counted, 1) / 3
    print(f"{width}x{height}: mean difference {mean:.1f} a channel from {png.name}")
    if mean > 24:
        sys.exit(1)
    compared += 1
if compared == 0:
    print("no icon of a size the program ships")
    sys.exit(1)
