#!/usr/bin/env python3
"""Writes the colour-name file the XPM plug-in reads ("RGBdata.h" beside the DLL).

Usage: make_rgbdata.py RGB_TXT OUT

RGB_TXT is the X11 colour list ("R G B name" lines, as Debian's x11-common installs it in
/usr/share/X11/rgb.txt). Names holding blanks are left out (the plug-in's tokens end at a
blank; the list also spells each of them without blanks). When the list is missing, the
small table below is written instead.
"""
import os
import sys

FALLBACK = [
    ("black", 0, 0, 0), ("white", 255, 255, 255), ("red", 255, 0, 0), ("green", 0, 255, 0),
    ("blue", 0, 0, 255), ("yellow", 255, 255, 0), ("cyan", 0, 255, 255), ("magenta", 255, 0, 255),
    ("gray", 190, 190, 190), ("grey", 190, 190, 190), ("orange", 255, 165, 0), ("navy", 0, 0, 128),
]


def read_list(path):
    names = []
    seen = set()
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith("!") or not line.strip():
                continue
            parts = line.split(None, 3)
            if len(parts) != 4:
                continue
            r, g, b, name = parts
            name = name.strip()
            if " " in name or "\t" in name or name.lower() in seen:
                continue
            seen.add(name.lower())
            names.append((name, int(r), int(g), int(b)))
    return names


def main():
    source, out = sys.argv[1], sys.argv[2]
    names = read_list(source) if os.path.exists(source) else FALLBACK
    with open(out, "w", newline="\r\n") as f:
        f.write("/* Colour names for X pixmaps: #define NAME RGB(red, green, blue). */\n")
        for name, r, g, b in names:
            f.write("#define %s RGB(%d, %d, %d)\n" % (name, r, g, b))


main()
