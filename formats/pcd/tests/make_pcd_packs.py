#!/usr/bin/env python3
"""Photo CD image packs for the loader's tests, built from the Base picture of a pack
ImageMagick wrote (its writer stops after the Base picture):

  pack.pcd      the pack completed with 4Base Huffman tables and residual rows (zero
                padding between tables and rows, rows cut short and rows too long, an
                end row), with pack.ppm (the 4Base picture) and base.ppm (the Base picture)
                computed by the reference model below;
  edges.pcd     Base rows of (Y, C1, C2) = (0, 0, 0), (128, 156, 137), (255, 156, 137);
  badplane.pcd  a residual row of plane code 1 (the load must fail);
  badtable.pcd  a Huffman table whose codes do not form a tree (the load must fail);
  badcode.pcd   a residual code the table does not hold (the load must fail).

IM_YCC is ImageMagick's own reading of the Base planes of IM_PACK (its luminance and
chrominance samples as the three channels of a PPM, chrominance interpolated between
the stored samples): the Base planes read here must agree with it, luminance everywhere
and chrominance at the even rows and columns where a sample is stored.

Usage: make_pcd_packs.py OUTDIR IM_PACK IM_YCC"""
import random
import sys

BASE_OFF, RES_OFF, ROWS_OFF = 0x30000, 0xC2000, 0xC2800
BW, BH = 768, 512
W, H = 1536, 1024


def read_base(data):
    y = [bytearray(W) for _ in range(H)]
    c1 = [bytearray(W // 2) for _ in range(H // 2)]
    c2 = [bytearray(W // 2) for _ in range(H // 2)]
    for k in range(BH // 2):
        s = BASE_OFF + k * 2304
        y[2 * k][:BW] = data[s:s + BW]
        y[2 * k + 1][:BW] = data[s + BW:s + 2 * BW]
        c1[k][:BW // 2] = data[s + 2 * BW:s + 2 * BW + BW // 2]
        c2[k][:BW // 2] = data[s + 2 * BW + BW // 2:s + 3 * BW]
    return y, c1, c2


def double(plane, w, h):
    """The source w x h in the top-left corner doubled to 2w x 2h."""
    src = [bytes(plane[r][:w]) for r in range(h)]
    for r in range(h):
        s = src[r]
        row = plane[2 * r]
        for k in range(w):
            row[2 * k] = s[k]
            row[2 * k + 1] = s[k] if k == w - 1 else (s[k] + s[k + 1] + 1) // 2
    w2 = 2 * w
    for r in range(h - 1):
        a, b, m = plane[2 * r], plane[2 * r + 2], plane[2 * r + 1]
        for c in range(0, w2 - 2, 2):
            m[c] = (a[c] + b[c] + 1) // 2
            m[c + 1] = (a[c] + a[c + 2] + b[c] + b[c + 2] + 2) // 4
        for c in (w2 - 2, w2 - 1):
            m[c] = (a[c] + b[c] + 1) // 2
    plane[2 * h - 1][:] = plane[2 * h - 2]


def tdiv(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def to_ppm(path, y, c1, c2, w, h):
    out = bytearray(b'P6\n%d %d\n255\n' % (w, h))
    for j in range(h):
        ly, l1, l2 = y[j], c1[j // 2], c2[j // 2]
        for x in range(w):
            Y, a, b = 5564 * ly[x], l1[x // 2], l2[x // 2]
            out += bytes((clamp(tdiv(Y + 7461 * b - 1020090, 4096)),
                          clamp(tdiv(Y - 1762 * a - 3798 * b + 797250, 4096)),
                          clamp(tdiv(Y + 9085 * a - 1415137, 4096))))
    with open(path, 'wb') as f:
        f.write(out)


# Huffman tables: (code text, value). No code run of ones gets near the row marker.
LUMA = [('0', 0), ('10', 3), ('110', 253), ('1110', 40)]
CHROMA = [('00', 0), ('01', 5), ('10', 251), ('110', 2)]


def table_bytes(table):
    out = bytearray([len(table) - 1])
    for code, value in table:
        out += bytes([len(code) - 1]) + (int(code, 2) << (16 - len(code))).to_bytes(2, 'big') + bytes([value])
    return bytes(out)


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, text):
        self.bits += [int(c) for c in text]

    def marker(self, plane, row, skip=1):
        self.put('1' * 23 + '0')
        self.put(format(plane, '02b') + format(row, '013b') + str(skip))

    def bytes(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int(''.join(map(str, b[i:i + 8])), 2) for i in range(0, len(b), 8))


def residual_rows(rnd, planes, rows):
    """rows: (plane, number, samples). Encodes random codes, applies them to planes."""
    bits = Bits()
    y, c1, c2 = planes
    for plane, number, samples in rows:
        bits.marker(plane, number)
        table = LUMA if plane == 0 else CHROMA
        target = y[number] if plane == 0 else (c1 if plane == 2 else c2)[number // 2]
        for x in range(samples):
            code, value = rnd.choice(table)
            bits.put(code)
            if x < len(target):
                target[x] = (target[x] + value) % 256
    bits.marker(0, 1024)
    return bits.bytes()


def pack(base_file, tables, rows_bytes):
    data = bytearray(base_file[:RES_OFF].ljust(RES_OFF, b'\0'))
    data += tables
    data = data.ljust(ROWS_OFF, b'\0') + rows_bytes
    return bytes(data.ljust((len(data) + 2047) // 2048 * 2048, b'\0'))


def check_layout(y, c1, c2, im_ycc):
    with open(im_ycc, 'rb') as f:
        head = f.read(15)
        assert head == b'P6\n768 512\n255\n', head
        px = f.read()
    for j in range(BH):
        for x in range(BW):
            p = px[3 * (j * BW + x):3 * (j * BW + x) + 3]
            if p[0] != y[j][x] or (j % 2 == 0 and x % 2 == 0 and (p[1], p[2]) != (c1[j // 2][x // 2], c2[j // 2][x // 2])):
                sys.exit('Base planes differ from ImageMagick\'s reading at %d, %d' % (x, j))


def main():
    out, im_pack, im_ycc = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(im_pack, 'rb') as f:
        base_file = f.read()
    rnd = random.Random(5)
    y, c1, c2 = read_base(base_file)
    check_layout(y, c1, c2, im_ycc)
    to_ppm(out + '/base.ppm', y, c1, c2, BW, BH)
    double(y, BW, BH)
    double(c1, BW // 2, BH // 2)
    double(c2, BW // 2, BH // 2)
    rows = [(0, 10, W), (0, 0, W), (0, 1023, W), (0, 500, 100), (0, 11, W + 20),
            (2, 20, W // 2), (2, 1022, W // 2), (3, 21, W // 2), (3, 0, 300)]
    tables = table_bytes(LUMA) + table_bytes(CHROMA) + table_bytes(CHROMA)
    res = residual_rows(rnd, (y, c1, c2), rows)
    with open(out + '/pack.pcd', 'wb') as f:
        f.write(pack(base_file, tables, res))
    to_ppm(out + '/pack.ppm', y, c1, c2, W, H)

    edges = bytearray(base_file[:BASE_OFF])
    for k in range(BH // 2):
        yv, a, b = (0, 0, 0) if k < 86 else (128, 156, 137) if k < 172 else (255, 156, 137)
        edges += bytes([yv]) * (2 * BW) + bytes([a]) * (BW // 2) + bytes([b]) * (BW // 2)
    with open(out + '/edges.pcd', 'wb') as f:
        f.write(pack(bytes(edges), tables, Bits().bytes()))

    bad = Bits()
    bad.marker(0, 3)
    bad.put('0' * 40)
    bad.marker(1, 4)
    bad.put('0' * 40)
    bad.marker(0, 1024)
    with open(out + '/badplane.pcd', 'wb') as f:
        f.write(pack(base_file, tables, bad.bytes()))
    # '1' and then '10': a code passes through a leaf
    broken = table_bytes([('1', 0), ('10', 1)]) + table_bytes(CHROMA) + table_bytes(CHROMA)
    with open(out + '/badtable.pcd', 'wb') as f:
        f.write(pack(base_file, broken, res))
    code = Bits()
    code.marker(0, 3)
    code.put('0' * 10 + '1111' + '0' * 30)
    code.marker(0, 1024)
    with open(out + '/badcode.pcd', 'wb') as f:
        f.write(pack(base_file, tables, code.bytes()))


main()
