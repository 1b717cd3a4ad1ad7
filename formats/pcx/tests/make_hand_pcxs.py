#!/usr/bin/env python3
"""make_hand_pcxs.py OUTDIR: PCX cases no installed tool writes: rows stored without
run-length packing, runs that continue into the next plane and row, 0 dpi, bytes per line
longer than the row, and a 2-bit file (a header the check accepts but the loader refuses)."""
import os
import struct
import sys

out = sys.argv[1]


def header(encoding, bits, w, h, planes, bpl, dpi=0, xmin=0, ymin=0, version=5):
    head = struct.pack("<BBBBHHHHHH", 10, version, encoding, bits, xmin, ymin, xmin + w - 1, ymin + h - 1, dpi, dpi)
    head += bytes(48) + b"\0" + bytes([planes]) + struct.pack("<HH", bpl, 1)
    return head + bytes(128 - len(head))


def save(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def palette():
    return b"\x0c" + b"".join(bytes(((i * 7) & 255, (i * 13) & 255, (255 - i) & 255)) for i in range(256))


W, H = 11, 6
idx = [[(x * 3 + y * 17) & 255 for x in range(W)] for y in range(H)]

# 8 bits, rows as they are (encoding 0), bytes per line 12 (one pad byte a row).
rows = b"".join(bytes(r) + b"\xee" for r in idx)
save("hand_plain8.pcx", header(0, 8, W, H, 1, W + 1) + rows + palette())

# 24 bits, 0 dpi, every row one colour per plane: one run covers a plane of one row and
# the start of the next plane (runs continue across planes and rows).
W2, H2 = 7, 4
flat = b""
for y in range(H2):
    for p in range(3):
        flat += bytes([(y * 40 + p * 90) & 255]) * W2
packed = b""
i = 0
while i < len(flat):
    n = 1
    while n < 10 and i + n < len(flat) and flat[i + n] == flat[i]:
        n += 1
    packed += bytes([0xC0 + n, flat[i]]) if (n > 1 or flat[i] >= 0xC0) else bytes([flat[i]])
    i += n
save("hand_24_runs.pcx", header(1, 8, W2, H2, 3, W2) + packed)

# A 2-bit picture (one plane of 2 bits): passes the check, is not loaded.
save("hand_2bit.pcx", header(1, 2, 8, 2, 1, 2) + b"\x1b\xe4" * 2)
