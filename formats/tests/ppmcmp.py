#!/usr/bin/env python3
"""ppmcmp.py A.ppm B.ppm [SHIFT]: exit 0 when both binary PPMs (maxval 255) hold the same
pixels, each channel compared after dropping SHIFT low bits; otherwise prints the first
difference and exits 1."""
import sys


def read(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit(f"{path}: not a P6 file of maxval 255")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]


a, b = read(sys.argv[1]), read(sys.argv[2])
shift = int(sys.argv[3]) if len(sys.argv) > 3 else 0
if a[:2] != b[:2]:
    sys.exit(f"sizes differ: {a[:2]} and {b[:2]}")
for i, (x, y) in enumerate(zip(a[2], b[2])):
    if x >> shift != y >> shift:
        p = i // 3
        sys.exit(f"first difference at x {p % a[0]}, y {p // a[0]}: {x} and {y}")
