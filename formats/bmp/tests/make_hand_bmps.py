#!/usr/bin/env python3
"""Bitmap files that no installed tool writes: RLE4 (with literal runs and a delta),
RLE8 with a delta, and 16-bit 5-6-5 bit fields. Usage: make_hand_bmps.py OUTDIR"""
import struct
import sys

out = sys.argv[1]
W, H = 29, 11


def pixel(x, y, n):
    return (x * 3 + y * 5 + (x * y) // 7) % n


def palette(n):
    return b"".join(struct.pack("<BBBB", (i * 37) % 256, (i * 91) % 256, (i * 17 + 40) % 256, 0) for i in range(n))


def bmp(bits, compression, table, pixels, extra=b""):
    head = struct.pack("<IiiHHIIiiII", 40, W, H, 1, bits, compression, len(pixels), 2835, 2835,
                       len(table) // 4, 0)
    off = 14 + len(head) + len(extra) + len(table)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + head + extra + table + pixels


def rle4():
    data = bytearray()
    for y in range(H):  # bottom row first
        row = [pixel(x, y, 16) for x in range(W)]
        x = 0
        if y % 3 == 0:  # a literal run of 7 pixels
            lit = row[:7]
            data += bytes([0, 7])
            packed = bytes((lit[i] << 4) | (lit[i + 1] if i + 1 < 7 else 0) for i in range(0, 7, 2))
            data += packed + b"\0" * ((len(packed) + 1) // 2 * 2 - len(packed))
            x = 7
        while x < W:
            if x + 1 < W:
                data += bytes([2, (row[x] << 4) | row[x + 1]])
                x += 2
            else:
                data += bytes([1, row[x] << 4])
                x += 1
        data += b"\0\0"
    data += b"\0\1"
    return bytes(data)


def rle8():
    data = bytearray()
    for y in range(H):
        row = [pixel(x, y, 200) for x in range(W)]
        x = 0
        if y == 4:  # delta over 5 pixels of this row (they stay index 0)
            data += bytes([0, 2, 5, 0])
            x = 5
        if y % 2 == 0:
            lit = row[x:x + 9]
            data += bytes([0, 9]) + bytes(lit) + b"\0"
            x += 9
        while x < W:
            n = 1
            while x + n < W and row[x + n] == row[x] and n < 255:
                n += 1
            data += bytes([n, row[x]])
            x += n
        data += b"\0\0"
    data += b"\0\1"
    return bytes(data)


def rows16(fn):
    stride = (W * 16 + 31) // 32 * 4
    data = bytearray()
    for y in range(H):
        row = b"".join(struct.pack("<H", fn(x, y)) for x in range(W))
        data += row + b"\0" * (stride - len(row))
    return bytes(data)


def write(name, content):
    with open(f"{out}/{name}", "wb") as f:
        f.write(content)


write("hand_rle4.bmp", bmp(4, 2, palette(16), rle4()))
write("hand_rle8_delta.bmp", bmp(8, 1, palette(200), rle8()))
c565 = lambda x, y: ((x * 2 % 32) << 11) | (((x + y * 5) % 64) << 5) | (y * 3 % 32)
write("hand_565.bmp", bmp(16, 3, b"", rows16(c565), struct.pack("<III", 0xF800, 0x07E0, 0x001F)))
c555 = lambda x, y: ((x % 32) << 10) | (((x + y * 3) % 32) << 5) | (y * 2 % 32)
write("hand_555_fields.bmp", bmp(16, 3, b"", rows16(c555), struct.pack("<III", 0x7C00, 0x03E0, 0x001F)))
write("hand_555.bmp", bmp(16, 0, b"", rows16(c555)))
