#!/usr/bin/env python3
"""pixcode.py: the PIX format (10-byte big-endian header: width, height, x offset,
y offset, bits per pixel 8 or 24; then runs from the top row: count and a grey value, or
count and blue, green, red; a run never continues into the next row, a longer count is
cut at the row's end, a count of 0 writes nothing).

  pixcode.py decode IN.pix OUT.ppm   the pixels (unwritten ones black) as a binary PPM
"""
import struct
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    ch = 3 if fields[0] == b"P6" else 1
    px = data[pos + 1:pos + 1 + w * h * ch]
    rows = [[tuple(px[(y * w + x) * ch:(y * w + x) * ch + ch]) * (3 // ch) for x in range(w)] for y in range(h)]
    return w, h, rows


def write_ppm(path, w, h, rows):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        for r in rows:
            for p in r:
                f.write(bytes(p))


def header(w, h, x, y, bits):
    return struct.pack(">HHHHH", w, h, x, y, bits)


def runs(row, bits, longest=255):
    """Runs of one row (pixels as (r, g, b) tuples; grey uses r)."""
    out = b""
    i = 0
    while i < len(row):
        n = 1
        while n < longest and i + n < len(row) and row[i + n] == row[i]:
            n += 1
        r, g, b = row[i]
        out += bytes([n, r]) if bits == 8 else bytes([n, b, g, r])
        i += n
    return out


def decode(data):
    w, h, x0, y0, bits = struct.unpack(">HHHHH", data[:10])
    rows = [[(0, 0, 0)] * w for _ in range(h)]
    size = 2 if bits == 8 else 4
    pos = 10
    for y in range(h):
        x = 0
        while x < w and len(data) - pos >= size:
            run = data[pos:pos + size]
            pos += size
            p = (run[1],) * 3 if bits == 8 else (run[3], run[2], run[1])
            for _ in range(run[0]):
                if x >= w:
                    break
                rows[y][x] = p
                x += 1
        if len(data) - pos < size:
            break
    return w, h, rows


if __name__ == "__main__" and sys.argv[1] == "decode":
    w, h, rows = decode(open(sys.argv[2], "rb").read())
    write_ppm(sys.argv[3], w, h, rows)
