#!/usr/bin/env python3
"""Usage: exe_expect.py ICONEXPECT NAME SOURCE...
What ImageMagick and icoutils see in the pictures an executable's resources were made
from, in the order of the frames the loader is to make. A SOURCE is a bitmap file, or
cur:FILE:COUNT / ico:FILE:COUNT for the first COUNT images of a cursor or icon file.
Writes NAME.fN.ppm (colours), NAME.fN.pgm (255 opaque, 0 transparent) and NAME.fN.at
("x y", where the frame sits: 32 - hot spot for cursor images, else 0 0); appends
"NAME FRAMES" to manifest.txt."""
import os
import shutil
import subprocess
import sys
import tempfile

iconexpect, name, sources = sys.argv[1], sys.argv[2], sys.argv[3:]
n = 0


def put(src_ppm, src_pgm, at):
    global n
    shutil.copy(src_ppm, f"{name}.f{n}.ppm")
    shutil.copy(src_pgm, f"{name}.f{n}.pgm")
    with open(f"{name}.f{n}.at", "w") as f:
        f.write(f"{at[0]} {at[1]}\n")
    n += 1


with tempfile.TemporaryDirectory() as tmp:
    for s in sources:
        if ":" not in s:
            subprocess.run(["convert", s, "-alpha", "off", "-depth", "8", f"{tmp}/b.ppm"], check=True)
            subprocess.run(["convert", s, "-alpha", "off", "-fill", "white", "-colorize", "100",
                            "-colorspace", "Gray", "-depth", "8", f"{tmp}/b.pgm"], check=True)
            put(f"{tmp}/b.ppm", f"{tmp}/b.pgm", (0, 0))
            continue
        kind, path, count = s.split(":")
        count = int(count)
        subprocess.run([sys.executable, iconexpect, os.path.abspath(path), "x", str(count)], check=True,
                       cwd=tmp)
        for i in range(count):
            at = (0, 0)
            if kind == "cur":
                with open(f"{tmp}/x.f{i}.hot") as f:
                    hx, hy = (int(v) for v in f.read().split())
                at = (32 - hx, 32 - hy)
            put(f"{tmp}/x.f{i}.ppm", f"{tmp}/x.f{i}.pgm", at)
with open("manifest.txt", "a") as f:
    f.write(f"{name} {n}\n")
