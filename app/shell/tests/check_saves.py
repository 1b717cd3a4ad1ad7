#!/usr/bin/env python3
"""Usage: check_saves.py FOLDER

Checks the pictures the saving tests wrote with independent programs. The test program
leaves FOLDER/manifest.txt, one check a line:

  pixels FILE EXPECTED.ppm MAXDIFF  ImageMagick (and netpbm where it reads the type) see the
                                    pixels of EXPECTED.ppm, each channel within MAXDIFF
  frames FILE N                     ImageMagick counts N frames in FILE
  gif FILE REFERENCE.gif            the animation shows what REFERENCE shows (ImageMagick's
                                    coalesced frames) with the same delays, disposals and
                                    loop (gifsicle --info)
  gifinfo FILE TEXT                 a line of gifsicle --info FILE holds TEXT
  avi FILE N PIXFMT                 ffprobe: N frames stored as PIXFMT
  avipixels FILE N EXPECTED.ppm     frame N of the AVI (ffmpeg) has the pixels of EXPECTED
  ani FILE N EXPECTED.ppm           the cursor animation holds N icons (RIFF chunks), the
                                    first of which ImageMagick reads as EXPECTED
"""
import os
import struct
import subprocess
import sys
import tempfile

folder = sys.argv[1]
failures = []
checked = 0


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def read_pnm(data):
    """Width, height and RGB bytes of a P6 (or P5/P4 through pnmtoppm) picture."""
    if data[:2] != b"P6":
        data = run(["pnmtoppm"], input=data).stdout if data[:2] in (b"P4", b"P5", b"P1", b"P2", b"P3") else data
        if data[:2] != b"P6":
            data = run(["sh", "-c", "pnmtoplainpnm | pnmtopnm"], input=data).stdout
    parts = []
    pos = 2
    while len(parts) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        parts.append(int(data[start:pos]))
    pos += 1
    w, h, maxval = parts
    pixels = data[pos:pos + w * h * 3]
    if maxval != 255:
        pixels = bytes(v * 255 // maxval for v in pixels)
    return w, h, pixels


def im_ppm(spec):
    r = run(["convert", spec, "-auto-orient", "-depth", "8", "ppm:-"])
    return r.stdout if r.returncode == 0 and r.stdout else None


def netpbm_ppm(path):
    ext = os.path.splitext(path)[1].lower()
    tools = {".bmp": "bmptopnm", ".pcx": "pcxtoppm", ".ras": "rasttopnm", ".xbm": "xbmtopbm",
             ".xpm": "xpmtoppm", ".tga": "tgatoppm", ".jpg": "jpegtopnm", ".gif": "giftopnm"}
    if ext == ".ico":
        r = run(["sh", "-c", 'winicontopam "$1" | pamtopnm', "x", path])
    elif ext in tools:
        r = run(["sh", "-c", '%s "$1" | ppmtoppm' % tools[ext], "x", path])
    else:
        return None
    return r.stdout if r.returncode == 0 and r.stdout else b""


def compare(label, got, want_path, maxdiff):
    """maxdiff: the largest channel difference allowed, or "psnrN" for a lossy type (a
    PSNR of at least N dB)."""
    if got is None:
        failures.append("%s: could not be read" % label)
        return
    gw, gh, gp = read_pnm(got)
    ww, wh, wp = read_pnm(open(want_path, "rb").read())
    if (gw, gh) != (ww, wh):
        failures.append("%s: %dx%d, expected %dx%d" % (label, gw, gh, ww, wh))
        return
    if str(maxdiff).startswith("psnr"):
        import math
        mse = sum((a - b) ** 2 for a, b in zip(gp, wp)) / max(len(wp), 1)
        psnr = 99 if mse == 0 else 10 * math.log10(255 * 255 / mse)
        if psnr < float(maxdiff[4:]):
            failures.append("%s: PSNR %.1f dB (at least %s wanted)" % (label, psnr, maxdiff[4:]))
        return
    worst = max((abs(a - b) for a, b in zip(gp, wp)), default=0)
    if worst > maxdiff:
        failures.append("%s: pixels differ by up to %d (allowed %d)" % (label, worst, maxdiff))


def gif_info(path):
    return run(["gifsicle", "--info", path]).stdout.decode("latin-1")


def gif_frames_info(text):
    """Per frame: disposal/delay line and comments, as gifsicle lists them."""
    frames = []
    for line in text.splitlines():
        s = line.strip()
        if s.startswith("+ image #"):
            frames.append([])
        elif frames and (s.startswith("disposal") or s.startswith("delay")):
            frames[-1].append(s)
    return frames


def coalesced(path):
    with tempfile.TemporaryDirectory() as t:
        # (what a disposal leaves empty is transparent; its colour is no part of the picture)
        r = run(["convert", path, "-coalesce", "-background", "#FF00FE", "-alpha", "remove",
                 os.path.join(t, "f%03d.ppm")])
        if r.returncode != 0:
            return None
        return [read_pnm(open(os.path.join(t, n), "rb").read()) for n in sorted(os.listdir(t))]


def riff_chunks(data, wanted):
    found = []

    def walk(pos, end):
        while pos + 8 <= end:
            tag, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
            body = pos + 8
            if tag in (b"RIFF", b"LIST"):
                walk(body + 4, min(body + size, end))
            elif tag == wanted:
                found.append(data[body:body + size])
            pos = body + size + (size & 1)

    walk(0, len(data))
    return found


for line in open(os.path.join(folder, "manifest.txt"), encoding="latin-1"):
    f = line.split(None, 3)
    if not f:
        continue
    kind, path = f[0], os.path.join(folder, f[1])
    checked += 1
    if not os.path.exists(path):
        failures.append("%s: missing" % f[1])
        continue
    if kind == "pixels":
        want, maxdiff = os.path.join(folder, f[2]), f[3].strip()
        maxdiff = maxdiff if maxdiff.startswith("psnr") else int(maxdiff)
        # (an Alias picture has no signature: ImageMagick is told the type)
        prefix = "pix:" if path.lower().endswith(".pix") else ""
        compare(f[1] + " (ImageMagick)", im_ppm(prefix + path + "[0]"), want, maxdiff)
        got = netpbm_ppm(path)
        if got is not None:
            compare(f[1] + " (netpbm)", got if got else None, want, maxdiff)
    elif kind == "frames":
        r = run(["identify", path])
        n = len([l for l in r.stdout.decode("latin-1").splitlines() if l.strip()])
        if n != int(f[2]):
            failures.append("%s: ImageMagick counts %d frames, expected %s" % (f[1], n, f[2]))
    elif kind == "gif":
        ref = os.path.join(folder, f[2])
        a, b = coalesced(path), coalesced(ref)
        if a is None or a != b:
            failures.append("%s: the animation shows other pictures than %s (%s vs %s frames)"
                            % (f[1], f[2], None if a is None else len(a), len(b)))
        ga, gb = gif_info(path), gif_info(ref)
        if gif_frames_info(ga) != gif_frames_info(gb):
            failures.append("%s: delays or disposals differ from %s:\n%s\n%s"
                            % (f[1], f[2], gif_frames_info(ga), gif_frames_info(gb)))
        if ("loop forever" in ga) != ("loop forever" in gb):
            failures.append("%s: loop differs from %s" % (f[1], f[2]))
    elif kind == "gifinfo":
        text = f[2] + (" " + f[3].strip() if len(f) > 3 else "")
        if text not in gif_info(path):
            failures.append("%s: gifsicle --info does not show %r" % (f[1], text))
    elif kind == "avi":
        r = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                 "stream=nb_read_frames,pix_fmt", "-of", "default=nw=1", path])
        out = r.stdout.decode()
        if "nb_read_frames=%s" % f[2] not in out or "pix_fmt=%s" % f[3].strip() not in out:
            failures.append("%s: ffprobe says %r, expected %s frames of %s" % (f[1], out, f[2], f[3].strip()))
    elif kind == "avipixels":
        n, want = int(f[2]), os.path.join(folder, f[3].strip())
        r = run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-vf", "select=eq(n\\,%d)" % n, "-frames:v", "1",
                 "-f", "image2pipe", "-vcodec", "ppm", "-pix_fmt", "rgb24", "-"])
        compare("%s frame %d (ffmpeg)" % (f[1], n), r.stdout or None, want, 0)
    elif kind == "ani":
        data = open(path, "rb").read()
        icons = riff_chunks(data, b"icon")
        if len(icons) != int(f[2]):
            failures.append("%s: %d icons, expected %s" % (f[1], len(icons), f[2]))
        elif icons:
            with tempfile.NamedTemporaryFile(suffix=".cur") as t:
                t.write(icons[0])
                t.flush()
                compare(f[1] + " icon 0 (ImageMagick)", im_ppm("ico:" + t.name + "[0]"),
                        os.path.join(folder, f[3].strip()), 0)
    else:
        failures.append("unknown check " + kind)

for f in failures:
    print(f)
print("%d checks, %d failed" % (checked, len(failures)))
sys.exit(1 if failures or checked == 0 else 0)
