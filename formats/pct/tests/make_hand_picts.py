#!/usr/bin/env python3
"""QuickDraw pictures that no installed tool writes (version 1 pictures, old bit maps,
16-bit and 4-component direct pixels, region-clipped opcodes, patterns, comments and
opcodes the reader must step over), each with NAME.ppm holding the pixels it carries and,
when it has a long comment, NAME.txt with the comment the reader must report.
Also vector.pct: a picture of drawing opcodes only, which must not load.
Usage: make_hand_picts.py OUTDIR"""
import random
import struct
import sys


def be16(v):
    return struct.pack('>H', v & 0xFFFF)


def be32(v):
    return struct.pack('>I', v & 0xFFFFFFFF)


def packbits(data, unit=1):
    """PackBits over units of 1 or 2 bytes."""
    units = [bytes(data[i:i + unit]) for i in range(0, len(data), unit)]
    out = bytearray()
    i = 0
    while i < len(units):
        run = 1
        while i + run < len(units) and units[i + run] == units[i] and run < 128:
            run += 1
        if run >= 2:
            out += bytes([257 - run]) + units[i]
            i += run
            continue
        j = i
        while j < len(units) and j - i < 128 and not (j + 1 < len(units) and units[j + 1] == units[j]):
            j += 1
        if j == i:
            j = i + 1
        out += bytes([j - i - 1]) + b''.join(units[i:j])
        i = j
    return bytes(out)


def packed_rows(rows, row_bytes, unit=1):
    out = bytearray()
    for r in rows:
        p = packbits(r, unit)
        out += (be16(len(p)) if row_bytes > 250 else bytes([len(p)])) + p
    return bytes(out)


def rect(top, left, bottom, right):
    return be16(top) + be16(left) + be16(bottom) + be16(right)


def pixmap_fields(pixel_size, cmp_count, cmp_size, pack_type=0, pixel_type=0):
    return (be16(0) + be16(pack_type) + be32(0) + be32(72 << 16) + be32(72 << 16) + be16(pixel_type) +
            be16(pixel_size) + be16(cmp_count) + be16(cmp_size) + be32(0) + be32(0) + be32(0))


def colour_table(entries, by_position=True):
    """entries: list of (index, (r, g, b))."""
    out = be32(0) + be16(0x8000 if by_position else 0) + be16(len(entries) - 1)
    for index, (r, g, b) in entries:
        out += be16(index) + be16(r * 257) + be16(g * 257) + be16(b * 257)
    return out


def picture(version, w, h, body):
    head = bytes(512) + be16(0) + rect(0, 0, h, w)
    if version == 1:
        return head + b'\x11\x01' + body + b'\xff'
    data = head + b'\x00\x11\x02\xff' + be16(0x0C00) + bytes(24) + body
    if len(data) & 1:
        data += b'\x00'
    return data + be16(0x00FF)


def v2(op, payload, at):
    """Opcode and payload at file position at (pads to even first)."""
    pad = b'\x00' if at & 1 else b''
    return pad + be16(op) + payload


class Body:
    """Version-2 opcode stream that keeps track of the file position for alignment."""

    def __init__(self):
        self.data = bytearray()
        self.base = 512 + 2 + 8 + 4 + 2 + 24

    def op(self, op, payload=b''):
        self.data += v2(op, payload, self.base + len(self.data))
        return self


def write_ppm(path, w, h, rgb):
    with open(path, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h))
        f.write(bytes(rgb))


def main():
    out = sys.argv[1]
    rnd = random.Random(11)

    def save(name, data, w, h, rgb, comment=None):
        with open('%s/%s.pct' % (out, name), 'wb') as f:
            f.write(data)
        write_ppm('%s/%s.ppm' % (out, name), w, h, rgb)
        if comment is not None:
            with open('%s/%s.txt' % (out, name), 'wb') as f:
                f.write(comment)

    # Version 2: texts, an odd-length comment replaced by a later one, a long opcode of
    # the 0x8100.. range, a clip region, then a packed 8-bit pixel map.
    w, h = 20, 6
    pal = [(i, (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))) for i in range(6)]
    pix = [[rnd.choice([0, 0, 0, 1, 2, 3, 4, 5]) for _ in range(w)] for _ in range(h)]
    b = Body()
    b.op(0x0001, be16(10) + rect(0, 0, h, w))
    b.op(0x00A1, be16(100) + be16(5) + b'first')
    b.op(0x0028, be16(10) + be16(10) + bytes([5]) + b'hello')
    b.op(0x8200, be32(7) + b'1234567')
    b.op(0x00A1, be16(100) + be16(13) + b'odd comment!!')
    b.op(0x0071, be16(12) + rect(1, 1, 4, 4) + be16(0))  # (a polygon of no points)
    b.op(0x0200, bytes(4))
    b.op(0x0098, be16(0x8000 | w) + rect(0, 0, h, w) + pixmap_fields(8, 1, 8) + colour_table(pal) +
         rect(0, 0, h, w) + rect(0, 0, h, w) + be16(0) + packed_rows([bytes(r) for r in pix], w))
    rgb = [c for r in pix for v in r for c in pal[v][1]]
    save('hand_v2_comment', picture(2, w, h, bytes(b.data)), w, h, rgb, b'odd comment!!')

    # Version 1: a long text and a 1-bit old bit map of 16 x 5 (row bytes 2, unpacked).
    w, h = 16, 5
    rows = [bytes([rnd.randrange(256), rnd.randrange(256)]) for _ in range(h)]
    body = b'\x28' + be16(3) + be16(3) + bytes([3]) + b'abc'
    body += b'\x90' + be16(2) + rect(0, 0, h, w) + rect(0, 0, h, w) + rect(0, 0, h, w) + be16(0)
    body += b''.join(rows)
    rgb = []
    for r in rows:
        for x in range(w):
            bit = (r[x // 8] >> (7 - x % 8)) & 1
            rgb += [0, 0, 0] if bit else [255, 255, 255]
    save('hand_v1_bits', picture(1, w, h, body), w, h, rgb)

    # Version 1: packed old bit map (row bytes 8, bounds not at the origin) after a colour
    # opcode and a region.
    w, h = 64, 4
    rows = [bytes(rnd.choice([0, 0xFF, rnd.randrange(256)]) for _ in range(8)) for _ in range(h)]
    body = b'\x1a' + bytes(6) + b'\x81' + be16(10) + rect(0, 0, 1, 1)
    body += b'\x98' + be16(8) + rect(10, 20, 10 + h, 20 + w) + rect(10, 20, 10 + h, 20 + w)
    body += rect(0, 0, h, w) + be16(0) + packed_rows(rows, 8)
    rgb = []
    for r in rows:
        for x in range(w):
            bit = (r[x // 8] >> (7 - x % 8)) & 1
            rgb += [0, 0, 0] if bit else [255, 255, 255]
    save('hand_v1_packed', picture(1, w, h, body), w, h, rgb)

    # Version 2: patterns (dither and pixel pattern), then 16-bit direct pixels, packed by
    # 2-byte units.
    w, h = 13, 4
    px = [[rnd.choice([0x7C00, 0x03E0, 0x001F, rnd.randrange(0x8000)]) for _ in range(w)] for _ in range(h)]
    b = Body()
    b.op(0x0012, be16(2) + bytes(8) + bytes(5))
    pat_rows = [bytes([1, 2, 3, 4, 5, 6, 7, 8]) for _ in range(8)]
    b.op(0x0013, be16(1) + bytes(8) + be16(0x8008) + rect(0, 0, 8, 8) + pixmap_fields(8, 1, 8) +
         colour_table([(0, (0, 0, 0)), (1, (255, 255, 255))]) + packed_rows(pat_rows, 8))
    rows = [b''.join(be16(v) for v in r) for r in px]
    b.op(0x009A, be32(0xFF) + be16(0x8000 | (w * 2)) + rect(0, 0, h, w) +
         pixmap_fields(16, 3, 5, pack_type=3, pixel_type=16) + rect(0, 0, h, w) + rect(0, 0, h, w) +
         be16(0) + packed_rows(rows, w * 2, unit=2))
    rgb = [c for r in px for v in r for c in (((v >> 10) & 31) * 8, ((v >> 5) & 31) * 8, (v & 31) * 8)]
    save('hand_16bit', picture(2, w, h, bytes(b.data)), w, h, rgb)

    # Version 2: 32-bit direct pixels with 4 component planes (alpha, red, green, blue).
    w, h = 9, 5
    px = [[(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(w)]
          for _ in range(h)]
    rows = [bytes([p[c] for c in range(4) for p in r]) for r in px]
    b = Body()
    b.op(0x009A, be32(0xFF) + be16(0x8000 | (w * 4)) + rect(0, 0, h, w) +
         pixmap_fields(32, 4, 8, pack_type=4, pixel_type=16) + rect(0, 0, h, w) + rect(0, 0, h, w) +
         be16(0) + packed_rows(rows, w * 4))
    rgb = [c for r in px for p in r for c in p[1:]]
    save('hand_32bit_alpha', picture(2, w, h, bytes(b.data)), w, h, rgb)

    # Version 2: region-clipped packed 4-bit pixel map whose table gives indices by value.
    w, h = 22, 3
    pal = {3: (10, 20, 30), 0: (200, 100, 50), 15: (1, 2, 3), 7: (90, 80, 70)}
    pix = [[rnd.choice(list(pal)) for _ in range(w)] for _ in range(h)]
    row_bytes = 12
    rows = []
    for r in pix:
        row = bytearray(row_bytes)
        for x, v in enumerate(r):
            row[x // 2] |= v << (4 if x % 2 == 0 else 0)
        rows.append(bytes(row))
    b = Body()
    b.op(0x0099, be16(0x8000 | row_bytes) + rect(0, 0, h, w) + pixmap_fields(4, 1, 4) +
         colour_table(list(pal.items()), by_position=False) + rect(0, 0, h, w) + rect(0, 0, h, w) + be16(0) +
         be16(12) + rect(0, 0, h, w) + be16(0) + packed_rows(rows, row_bytes))
    rgb = [c for r in pix for v in r for c in pal[v]]
    save('hand_99_region', picture(2, w, h, bytes(b.data)), w, h, rgb)

    # Version 2: unpacked region-clipped 8-bit pixel map (opcode 0x91).
    w, h = 10, 3
    pal = [(i, (i * 20, 255 - i * 20, i * 7)) for i in range(10)]
    pix = [[rnd.randrange(10) for _ in range(w)] for _ in range(h)]
    b = Body()
    b.op(0x0091, be16(0x8000 | w) + rect(0, 0, h, w) + pixmap_fields(8, 1, 8) + colour_table(pal) +
         rect(0, 0, h, w) + rect(0, 0, h, w) + be16(0) + be16(10) + rect(0, 0, h, w) +
         b''.join(bytes(r) for r in pix))
    rgb = [c for r in pix for v in r for c in pal[v][1]]
    save('hand_91_unpacked', picture(2, w, h, bytes(b.data)), w, h, rgb)

    # Version 2: reserved opcodes of 0x0100..0x7FFF with low bytes below 0x80 (twice the
    # high byte of data), then a packed 8-bit pixel map. ImageMagick reads it back.
    w, h = 12, 4
    pal = [(i, (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))) for i in range(4)]
    pix = [[rnd.randrange(4) for _ in range(w)] for _ in range(h)]
    b = Body()
    for op in (0x0100, 0x0207, 0x0C01, 0x7F7F):
        b.op(op, bytes([0x98, 0x00]) * (op >> 8))
    b.op(0x0098, be16(0x8000 | w) + rect(0, 0, h, w) + pixmap_fields(8, 1, 8) + colour_table(pal) +
         rect(0, 0, h, w) + rect(0, 0, h, w) + be16(0) + packed_rows([bytes(r) for r in pix], w))
    rgb = [c for r in pix for v in r for c in pal[v][1]]
    save('hand_v2_reserved_low', picture(2, w, h, bytes(b.data)), w, h, rgb)

    # Only drawing opcodes: nothing to load.
    b = Body()
    b.op(0x0030, rect(1, 1, 5, 5))
    b.op(0x0020, rect(0, 0, 3, 3))
    with open('%s/vector.pct' % out, 'wb') as f:
        f.write(picture(2, 8, 8, bytes(b.data)))


main()
