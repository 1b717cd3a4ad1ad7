#!/usr/bin/env python3
"""Usage: pdfcheck.py TOKEN DPI OUT LEFT TOP WIDTH HEIGHT [EXPECTED.ppm ...]

Waits for the PDF printer's file whose name holds TOKEN (the printed document's name),
counts its pages with pdfinfo, renders them with pdftoppm at DPI and writes OUT:

    file NAME
    pages N
    paper WIDTH_MM HEIGHT_MM
    page I diff D ring R bbox LEFT_MM TOP_MM WIDTH_MM HEIGHT_MM

LEFT TOP WIDTH HEIGHT is where the picture should lie on the paper, in millimetres.
D is the largest channel difference between the rendered page and the page's expected
picture (EXPECTED.ppm, one per page, stretched over that rectangle), sampled at the
centres of the picture pixels whose neighbours have their colour; R the darkest channel
value of a ring two pixels outside the rectangle subtracted from 255 (0 = white); bbox the
box of the page's non-white pixels. "missing" or "error ..." when there is no file.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile
import time


def pdf_folder():
    out = os.path.join(os.path.expanduser("~"), "PDF")
    try:
        with open("/etc/cups/cups-pdf.conf") as f:
            for line in f:
                m = re.match(r"\s*Out\s+(\S+)", line)
                if m:
                    out = m.group(1).replace("${HOME}", os.path.expanduser("~"))
    except OSError:
        pass
    return out


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    if fields[0] != b"P6":
        raise ValueError("not a P6 picture: " + path)
    w, h, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    if maxval != 255:
        raise ValueError("not 8-bit: " + path)
    return w, h, data[pos:pos + w * h * 3]


def pixel(img, x, y):
    w, h, px = img
    i = (y * w + x) * 3
    return px[i], px[i + 1], px[i + 2]


def find_pdf(token, wait):
    folder = pdf_folder()
    end = time.time() + wait
    last = None
    while time.time() < end:
        names = [n for n in glob.glob(os.path.join(folder, "*.pdf")) if token in os.path.basename(n)]
        if names:
            name = max(names, key=os.path.getmtime)
            size = os.path.getsize(name)
            info = subprocess.run(["pdfinfo", name], capture_output=True, text=True)
            # (ghostscript may still be writing it: the size must hold still between two looks)
            if info.returncode == 0 and last == (name, size):
                return name, info.stdout
            last = (name, size)
        time.sleep(1)
    return None, None


def main():
    token, dpi, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    left, top, width, height = (float(v) for v in sys.argv[4:8])
    expected = sys.argv[8:]
    lines = []
    name, info = find_pdf(token, int(os.environ.get("PDFCHECK_WAIT", "240")))
    if not name:
        lines.append("missing")
    else:
        lines.append("file " + os.path.basename(name))
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
        lines.append("pages %d" % pages)
        lines.append("paper %.2f %.2f" % (float(size.group(1)) * 25.4 / 72, float(size.group(2)) * 25.4 / 72))
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run(["pdftoppm", "-r", str(dpi), name, os.path.join(tmp, "p")], check=True)
            files = sorted(glob.glob(os.path.join(tmp, "p-*.ppm")), key=lambda p: int(re.search(r"-(\d+)\.ppm$", p).group(1)))
            for i, f in enumerate(files):
                page = read_ppm(f)
                lines.append(check_page(i, page, dpi, left, top, width, height,
                                        read_ppm(expected[i]) if i < len(expected) else None))
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


def check_page(i, page, dpi, left, top, width, height, want):
    pw, ph, _ = page
    mm = dpi / 25.4
    x0, y0, x1, y1 = left * mm, top * mm, (left + width) * mm, (top + height) * mm
    diff = -1
    if want:
        ww, wh, _ = want
        diff = 0
        for iy in range(wh):
            for ix in range(ww):
                c = pixel(want, ix, iy)
                if any(pixel(want, min(max(ix + dx, 0), ww - 1), min(max(iy + dy, 0), wh - 1)) != c
                       for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                    continue
                px = int(x0 + (ix + 0.5) * (x1 - x0) / ww)
                py = int(y0 + (iy + 0.5) * (y1 - y0) / wh)
                if 0 <= px < pw and 0 <= py < ph:
                    got = pixel(page, px, py)
                    diff = max(diff, max(abs(a - b) for a, b in zip(got, c)))
                else:
                    diff = 255
    # a ring two pixels outside the rectangle must be paper white
    ring = 0
    rx0, ry0, rx1, ry1 = int(x0) - 2, int(y0) - 2, int(x1) + 2, int(y1) + 2
    points = [(x, ry0) for x in range(rx0, rx1 + 1)] + [(x, ry1) for x in range(rx0, rx1 + 1)]
    points += [(rx0, y) for y in range(ry0, ry1 + 1)] + [(rx1, y) for y in range(ry0, ry1 + 1)]
    for x, y in points:
        if 0 <= x < pw and 0 <= y < ph:
            ring = max(ring, 255 - min(pixel(page, x, y)))
    # the box of what is not white
    bx0, by0, bx1, by1 = pw, ph, -1, -1
    _, _, px = page
    for y in range(ph):
        row = px[y * pw * 3:(y + 1) * pw * 3]
        if min(row) >= 235:
            continue
        for x in range(pw):
            if min(row[x * 3:x * 3 + 3]) < 235:
                bx0, bx1 = min(bx0, x), max(bx1, x)
                by0, by1 = min(by0, y), max(by1, y)
    if bx1 < 0:
        box = "0 0 0 0"
    else:
        box = "%.2f %.2f %.2f %.2f" % (bx0 / mm, by0 / mm, (bx1 + 1 - bx0) / mm, (by1 + 1 - by0) / mm)
    return "page %d diff %d ring %d bbox %s" % (i, diff, ring, box)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the test reads the reason from the file
        with open(sys.argv[3], "w") as f:
            f.write("error %s\n" % e)
