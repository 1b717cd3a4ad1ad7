#!/usr/bin/env python3
"""Usage: check_saved_icons.py FOLDER
Icon and cursor files our writers made (X.ico, X.cur), checked with icoutils and
ImageMagick. For image N the test program wrote X.fN.ppm (the colours it meant) and
X.fN.pgm (0 where the image is to be transparent, else 255), and for cursors X.fN.hot
("x y"). Every image must list in `icotool -l`, extract with `icotool -x` and read in
ImageMagick with those colours on its opaque pixels, that transparency and that hot spot."""
import glob
import os
import re
import subprocess
import sys
import tempfile


def read_pnm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    magic, w, h = fields[0], int(fields[1]), int(fields[2])
    ch = 3 if magic == b"P6" else 1
    px = data[pos:pos + w * h * ch]
    return w, h, [tuple(px[i * ch:(i + 1) * ch]) if ch == 3 else (px[i],) * 3 for i in range(w * h)]


def compare(label, rgb_path, alpha_path, want_rgb, want_alpha):
    w, h, rgb = read_pnm(rgb_path)
    _, _, alpha = read_pnm(alpha_path)
    ww, wh, wrgb = want_rgb
    _, _, walpha = want_alpha
    if (w, h) != (ww, wh):
        return f"{label}: size {w}x{h}, wanted {ww}x{wh}"
    bad = 0
    for i in range(w * h):
        clear = walpha[i][0] == 0
        if (alpha[i][0] < 128) != clear:
            bad += 1
        elif not clear and rgb[i] != wrgb[i]:
            bad += 1
    return f"{label}: {bad} pixels differ" if bad else None


def main():
    folder = sys.argv[1]
    files = sorted(glob.glob(os.path.join(folder, "*.ico")) + glob.glob(os.path.join(folder, "*.cur")))
    fails, n = [], 0
    for path in files:
        base = path[:-4]
        frames = 0
        while os.path.exists(f"{base}.f{frames}.ppm"):
            frames += 1
        if frames == 0:
            continue
        listing = subprocess.run(["icotool", "-l", path], capture_output=True, text=True).stdout.splitlines()
        if len(listing) != frames:
            fails.append(f"{path}: icotool lists {len(listing)} images, wanted {frames}")
            continue
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(["icotool", "-x", "-o", tmp, path], capture_output=True)
            pngs = {}
            for f in os.listdir(tmp):
                m = re.search(r"_(\d+)_\d+x\d+x\d+\.png$", f)
                if m:
                    pngs[int(m.group(1)) - 1] = os.path.join(tmp, f)
            for i in range(frames):
                n += 1
                want_rgb = read_pnm(f"{base}.f{i}.ppm")
                want_alpha = read_pnm(f"{base}.f{i}.pgm")
                hot = f"{base}.f{i}.hot"
                if os.path.exists(hot):
                    x, y = open(hot).read().split()
                    if f"--hotspot-x={x} --hotspot-y={y}" not in listing[i]:
                        fails.append(f"{path} image {i}: icotool lists '{listing[i]}', wanted hot spot {x},{y}")
                sources = [("icotool", pngs.get(i)), ("ImageMagick", f"{path}[{i}]")]
                for tool, src in sources:
                    if not src:
                        fails.append(f"{path} image {i}: icotool extracted nothing")
                        continue
                    rgb, alpha = os.path.join(tmp, f"{tool}{i}.ppm"), os.path.join(tmp, f"{tool}{i}.pgm")
                    ok = subprocess.run(["convert", src, "-alpha", "off", "-depth", "8", rgb],
                                        capture_output=True).returncode == 0
                    ok = ok and subprocess.run(["convert", src, "-alpha", "extract", "-depth", "8", alpha],
                                               capture_output=True).returncode == 0
                    if not ok:
                        fails.append(f"{path} image {i}: {tool} could not read it")
                        continue
                    err = compare(f"{path} image {i} in {tool}", rgb, alpha, want_rgb, want_alpha)
                    if err:
                        fails.append(err)
    for f in fails:
        print(f)
    if n == 0:
        print(f"no pictures in {folder} (did the test program run?)")
        return 1
    print(f"{n} images checked")
    return 1 if fails else 0


sys.exit(main())
