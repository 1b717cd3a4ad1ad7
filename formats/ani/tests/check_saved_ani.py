#!/usr/bin/env python3
"""Usage: check_saved_ani.py FOLDER
Animated cursors our writer made (X.ani), walked chunk by chunk here. X.want lists what
the file must say, one item a line: "frames N" (anih frame and step counts), "rate R"
(anih default rate), "rates R1 R2 ..." (the rate chunk; "rates none" = no rate chunk),
"title T", "author A" (the INFO texts; "title none" = no INAM). Every "icon" chunk must be
a one-image cursor file that icotool and ImageMagick read with the colours, mask and hot
spot of X.fN.ppm, X.fN.pgm and X.fN.hot (see ../../ico/tests/check_saved_icons.py)."""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))


def chunks(data, pos, end):
    while pos + 8 <= end:
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if pos + 8 + size > end:
            raise ValueError(f"chunk {cid} runs past its parent")
        yield cid, data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)


def check(path, tmp):
    fails = []
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"ACON":
        return [f"{path}: not RIFF ACON"]
    if struct.unpack("<I", data[4:8])[0] != len(data) - 8:
        fails.append(f"{path}: RIFF size is not the file size less 8")
    got = {"rates": "none", "title": "none", "author": "none"}
    icons = []
    for cid, body in chunks(data, 12, len(data)):
        if cid == b"anih":
            f = struct.unpack("<9I", body[:36])
            got["frames"] = f"{f[1]}" if f[1] == f[2] else f"{f[1]}/{f[2]}"
            got["rate"] = str(f[7])
            if f[0] != 36 or f[8] != 1 or len(body) != 36:
                fails.append(f"{path}: anih {f}")
        elif cid == b"rate":
            got["rates"] = " ".join(str(r) for r in struct.unpack(f"<{len(body) // 4}I", body))
        elif cid == b"LIST" and body[:4] == b"INFO":
            for sid, text in chunks(body, 4, len(body)):
                if len(text) % 4:
                    fails.append(f"{path}: {sid} size {len(text)} not a multiple of 4")
                key = {b"INAM": "title", b"IART": "author"}.get(sid)
                if key:
                    got[key] = text.split(b"\0")[0].decode("latin-1")
        elif cid == b"LIST" and body[:4] == b"fram":
            icons += [b for sid, b in chunks(body, 4, len(body)) if sid == b"icon"]
    base = path[:-4]
    for line in open(base + ".want"):
        key, _, value = line.rstrip("\n").partition(" ")
        if got.get(key) != value:
            fails.append(f"{path}: {key} is {got.get(key)!r}, wanted {value!r}")
    name = os.path.basename(base)
    for i, icon in enumerate(icons):
        if not os.path.exists(f"{base}.f{i}.ppm"):
            fails.append(f"{path}: more icon chunks than frames meant")
            break
        if icon[:6] != b"\0\0\2\0\1\0":
            fails.append(f"{path}: icon chunk {i} is not a one-image cursor file")
        open(os.path.join(tmp, f"{name}_{i}.cur"), "wb").write(icon)
        for ext in ("ppm", "pgm", "hot"):
            if os.path.exists(f"{base}.f{i}.{ext}"):
                shutil.copy(f"{base}.f{i}.{ext}", os.path.join(tmp, f"{name}_{i}.f0.{ext}"))
    if os.path.exists(f"{base}.f{len(icons)}.ppm"):
        fails.append(f"{path}: {len(icons)} icon chunks, more frames meant")
    return fails


def main():
    folder = sys.argv[1]
    files = sorted(glob.glob(os.path.join(folder, "*.ani")))
    if not files:
        print(f"no animated cursors in {folder} (did the test program run?)")
        return 1
    fails = []
    with tempfile.TemporaryDirectory() as tmp:
        for path in files:
            fails += check(path, tmp)
        r = subprocess.run([sys.executable, os.path.join(here, "../../ico/tests/check_saved_icons.py"), tmp])
        if r.returncode:
            fails.append("the cursors inside do not read back as meant")
    for f in fails:
        print(f)
    print(f"{len(files)} animated cursors checked")
    return 1 if fails else 0


sys.exit(main())
