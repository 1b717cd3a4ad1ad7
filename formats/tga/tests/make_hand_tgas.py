#!/usr/bin/env python3
"""make_hand_tgas.py OUTDIR: Targa cases no installed tool writes (16- and 15-bit pixels,
top row first, 15-bit colour maps, run-length packets running across row ends)."""
import os
import struct
import sys

out = sys.argv[1]


def header(idlen, maptype, imgtype, mapfirst, maplen, mapbits, w, h, bits, desc, x=0, y=0):
    return struct.pack("<BBBHHBHHHHBB", idlen, maptype, imgtype, mapfirst, maplen, mapbits, x, y, w, h, bits, desc)


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


W, H = 9, 5


def word(x, y):
    return ((x * 3) & 31) << 10 | ((y * 6) & 31) << 5 | ((x + y * 4) & 31)


# 16-bit true colour, top row first; bit 15 set on some pixels (it carries no colour).
px = b"".join(struct.pack("<H", word(x, y) | (0x8000 if (x + y) & 1 else 0)) for y in range(H) for x in range(W))
save("hand_16_top.tga", header(0, 0, 2, 0, 0, 0, W, H, 16, 0x20) + px)
# 15-bit true colour, bottom row first.
save("hand_15.tga", header(0, 0, 2, 0, 0, 0, W, H, 15, 0) + px)

# Colour-mapped with a 15-bit map of 12 entries.
cmap = b"".join(struct.pack("<H", (i * 2) << 10 | (31 - i) << 5 | (i * 5 % 32)) for i in range(12))
idx = bytes((x + 2 * y) % 12 for y in range(H) for x in range(W))
save("hand_map15.tga", header(0, 1, 1, 0, 12, 15, W, H, 8, 0) + cmap + idx)

# 24-bit run-length packed: packets cross every row end (runs of 4 and raw packets of 6).
pixels = [bytes(((x * 29) & 255, (y * 51) & 255, ((x // 4) * 70) & 255)) for y in range(H) for x in range(W)]
body = b""
i = 0
while i < len(pixels):
    if (i // 5) % 2 == 0:
        n = 1
        while n < 4 and i + n < len(pixels) and pixels[i + n] == pixels[i]:
            n += 1
        body += bytes([0x80 | (n - 1)]) + pixels[i]
        i += n
    else:
        n = min(6, len(pixels) - i)
        body += bytes([n - 1]) + b"".join(pixels[i:i + n])
        i += n
save("hand_rle_span.tga", header(0, 0, 10, 0, 0, 0, W, H, 24, 0) + body)
