#!/usr/bin/env python3
"""Draws the installer's icon (a blue box with a yellow arrow going into it) and writes
it as an ICO file with 32 x 32 and 16 x 16 images, 32 bits with an AND mask.

    python3 make_icon.py OUT.ico
"""
import struct
import sys


def pixel(x, y, n):
    """Colour (r, g, b, a) of one pixel of the n x n picture, drawn on a 32-unit grid."""
    u = x * 32.0 / n + 16.0 / n
    v = y * 32.0 / n + 16.0 / n
    # the box: lower part, with a darker rim
    if 4 <= u < 28 and 14 <= v < 30:
        if u < 6 or u >= 26 or v < 16 or v >= 28:
            return (20, 40, 140, 255)
        return (60, 100, 230, 255)
    # the arrow: a shaft and a head pointing down into the box
    if 13 <= u < 19 and 2 <= v < 12:
        return (250, 210, 40, 255)
    if 8 <= v < 16 and abs(u - 16) <= (16 - v) * 1.0 + 0.5 and v >= 10:
        return (250, 210, 40, 255)
    return (0, 0, 0, 0)


def image(n):
    """BITMAPINFOHEADER, bottom-up BGRA rows and the AND mask of one n x n image."""
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''
    mask = b''
    mask_stride = ((n + 31) // 32) * 4
    for y in range(n - 1, -1, -1):
        bits = 0
        row = b''
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            row += bytes((b, g, r, a))
            if a == 0:
                bits |= 1 << (mask_stride * 8 - 1 - x)
        rows += row
        mask += bits.to_bytes(mask_stride, 'big')
    return header + rows + mask


def main():
    sizes = (32, 16)
    images = [image(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
