#!/usr/bin/env python3
"""Usage: exe_damage.py IN OUT TYPE NUMBER SIZE
Copies a 32-bit executable, setting the length in the resource directory of the NUMBER-th
(from 1, in directory order) resource of TYPE to SIZE ("file" = the file's length)."""
import struct
import sys

src, dst, rtype, number, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
b = bytearray(open(src, "rb").read())
pe = struct.unpack_from("<I", b, 0x3C)[0]
assert b[pe:pe + 4] == b"PE\0\0"
nsec, = struct.unpack_from("<H", b, pe + 6)
optsize, = struct.unpack_from("<H", b, pe + 20)
opt = pe + 24
res_rva, = struct.unpack_from("<I", b, opt + 96 + 2 * 8)
sections = []
for i in range(nsec):
    s = opt + optsize + 40 * i
    vsize, va, rawsize, raw = struct.unpack_from("<IIII", b, s + 8)
    sections.append((va, max(vsize, rawsize), raw))


def off(rva):
    for va, size_, raw in sections:
        if va <= rva < va + size_:
            return rva - va + raw
    raise SystemExit("rva outside the sections")


root = off(res_rva)


def entries(d):
    named, ids = struct.unpack_from("<HH", b, d + 12)
    for i in range(named + ids):
        ident, target = struct.unpack_from("<II", b, d + 16 + 8 * i)
        yield ident, target


def leaves(d):
    for _, target in entries(d):
        if target & 0x80000000:
            yield from leaves(root + (target & 0x7FFFFFFF))
        else:
            yield root + target


for ident, target in entries(root):
    if ident == rtype:
        data = list(leaves(root + (target & 0x7FFFFFFF)))[number - 1]
        value = len(b) if size == "file" else int(size, 0)
        struct.pack_into("<I", b, data + 4, value)
        break
else:
    raise SystemExit("no such resource type")
open(dst, "wb").write(b)
