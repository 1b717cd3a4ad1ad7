#!/usr/bin/env python3
"""Usage: iconexpect.py FILE NAME LOADCOUNT
What icoutils sees in an icon or cursor file, for the loaders' tests: per image N (from
0, the first LOADCOUNT images) NAME.fN.ppm (the colours, ImageMagick's reading of the
image icotool extracts), NAME.fN.pgm (255 opaque, 0 where the mask shows through) and, for
cursors, NAME.fN.hot ("x y", the hot spot icotool lists). Appends "NAME LOADCOUNT" to
manifest.txt in the current folder."""
import os
import re
import subprocess
import sys
import tempfile

path, name, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
listing = subprocess.run(["icotool", "-l", path], check=True, capture_output=True, text=True).stdout.splitlines()
with tempfile.TemporaryDirectory() as tmp:
    subprocess.run(["icotool", "-x", "-o", tmp, path], check=True, capture_output=True)
    pngs = {}
    for f in os.listdir(tmp):
        m = re.search(r"_(\d+)_\d+x\d+x\d+\.png$", f)
        if m:
            pngs[int(m.group(1)) - 1] = os.path.join(tmp, f)
    for i in range(count):
        png = pngs[i]
        subprocess.run(["convert", png, "-alpha", "off", "-depth", "8", f"{name}.f{i}.ppm"], check=True)
        subprocess.run(["convert", png, "-alpha", "extract", "-threshold", "50%", "-depth", "8",
                        f"{name}.f{i}.pgm"], check=True)
        hx = re.search(r"--hotspot-x=(\d+)", listing[i])
        hy = re.search(r"--hotspot-y=(\d+)", listing[i])
        if hx and hy:
            with open(f"{name}.f{i}.hot", "w") as f:
                f.write(f"{hx.group(1)} {hy.group(1)}\n")
with open("manifest.txt", "a") as f:
    f.write(f"{name} {count}\n")
