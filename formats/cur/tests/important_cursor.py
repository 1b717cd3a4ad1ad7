#!/usr/bin/env python3
"""Usage: important_cursor.py IN.cur OUT.cur short|full
Rewrites every palette image of a cursor file so that its colours-important field holds
the number of colours its pixels use (renumbered to the first entries). "short": the
colour table holds just those entries and the rows follow right after it (colours-used
says the same, as writers of such files set it); "full": the table keeps all 2^bits
entries (unused ones zero) and colours-used is 0. Directory sizes and offsets follow."""
import struct
import sys

src, dst, kind = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(src, 'rb').read()
reserved, typ, count = struct.unpack_from('<HHH', data, 0)
entries = [list(struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)) for i in range(count)]
images = []
for e in entries:
    size, off = e[6], e[7]
    img = data[off:off + size]
    hsize, w, h2, planes, bits = struct.unpack_from('<IiiHH', img, 0)
    if bits > 8:
        images.append(img)
        continue
    h = h2 // 2
    full = 1 << bits
    table = [img[hsize + 4 * i:hsize + 4 * i + 4] for i in range(full)]
    stride = (w * bits + 31) // 32 * 4
    rows_at = hsize + 4 * full
    colour = bytearray(img[rows_at:rows_at + stride * h])
    mask = img[rows_at + stride * h:]
    per, m = 8 // bits, (1 << bits) - 1

    def get(x, y):
        return (colour[y * stride + x // per] >> (8 - bits * (x % per + 1))) & m

    used = sorted({get(x, y) for y in range(h) for x in range(w)})
    remap = {v: i for i, v in enumerate(used)}
    out_rows = bytearray(len(colour))
    for y in range(h):
        for x in range(w):
            v = remap[get(x, y)]
            out_rows[y * stride + x // per] |= v << (8 - bits * (x % per + 1))
    n = len(used)
    new_table = [table[v] for v in used]
    if kind == 'full':
        new_table += [bytes(4)] * (full - n)
    head = bytearray(img[:hsize])
    struct.pack_into('<II', head, 32, 0 if kind == 'full' else n, n)
    images.append(bytes(head) + b''.join(new_table) + bytes(out_rows) + mask)
out = bytearray(struct.pack('<HHH', reserved, typ, count))
at = 6 + 16 * count
for e, img in zip(entries, images):
    e[6], e[7] = len(img), at
    out += struct.pack('<BBBBHHII', *e)
    at += len(img)
for img in images:
    out += img
open(dst, 'wb').write(out)
