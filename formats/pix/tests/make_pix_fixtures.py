#!/usr/bin/env python3
"""make_pix_fixtures.py OUTDIR: PIX files coded from src.ppm and srcgrey.pgm (made by
ImageMagick in OUTDIR), each with NAME.ppm, the pixels it stands for, and a manifest line
"NAME X Y" (the header's offsets)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixcode import header, read_ppm, runs, write_ppm  # noqa: E402

out = sys.argv[1]
manifest = []


def save(name, data, w, h, rows, x=0, y=0):
    open(os.path.join(out, name + ".pix"), "wb").write(data)
    write_ppm(os.path.join(out, name + ".ppm"), w, h, rows)
    manifest.append("%s %d %d" % (name, x, y))


w, h, rgb = read_ppm(os.path.join(out, "src.ppm"))
_, _, grey = read_ppm(os.path.join(out, "srcgrey.pgm"))
# the plasma has few equal neighbours: posterised copies give real runs
post = [[tuple(c & 0xC0 for c in p) for p in r] for r in rgb]
gpost = [[tuple(c & 0xE0 for c in p) for p in r] for r in grey]

save("rgb", header(w, h, 0, 0, 24) + b"".join(runs(r, 24) for r in rgb), w, h, rgb)
save("rgb_runs", header(w, h, 0, 0, 24) + b"".join(runs(r, 24) for r in post), w, h, post)
save("grey", header(w, h, 0, 0, 8) + b"".join(runs(r, 8) for r in grey), w, h, grey)
save("grey_runs", header(w, h, 0, 0, 8) + b"".join(runs(r, 8) for r in gpost), w, h, gpost)
save("placed", header(w, h, 12, 34, 24) + b"".join(runs(r, 24) for r in post), w, h, post, 12, 34)

# Each row's last run counts 255 (cut at the row's end), and a run of count 0 starts
# every row (it writes nothing).
body = b""
for r in post:
    code = runs(r, 24)
    last = len(code) - 4
    body += bytes([0, 1, 2, 3]) + code[:last] + bytes([255]) + code[last + 1:]
save("cut_runs", header(w, h, 0, 0, 24) + body, w, h, post)

# The data ends inside row 5: the rest stays black.
code = b"".join(runs(r, 8) for r in gpost[:5]) + runs(gpost[5][:3], 8, 3)
short = [r if y < 5 else [(0, 0, 0)] * w for y, r in enumerate(gpost)]
short[5] = gpost[5][:3] + [(0, 0, 0)] * (w - 3)
save("short", header(w, h, 0, 0, 8) + code + b"\x07", w, h, short)

open(os.path.join(out, "manifest.txt"), "w").write("\n".join(manifest) + "\n")
