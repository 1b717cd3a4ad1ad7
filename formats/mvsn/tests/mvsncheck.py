#!/usr/bin/env python3
"""Independent reader and writer of thumbnail database files (MV.MVSD), for the tests.

  mvsncheck.py fixtures DIR   writes stores built by hand into DIR: the current layout in
                              every coding (zlib, JPEG by cjpeg, raw, dictionary code,
                              pixel runs), version 2.55, the eight old sequential versions
                              and damaged stores; beside each, the pictures it holds as
                              raw BMIF files (NAME.N.big.bmif / NAME.N.small.bmif)
  mvsncheck.py check DIR      walks every *.MVSD and *.mvsn file under DIR and reports
                              every broken rule of the block layout; thumbnails with a
                              BMIF file beside the store (STORE.PICTURE.big.bmif) must
                              decode to it: zlib ones through Python's zlib byte for byte,
                              JPEG ones through djpeg within a small difference
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

BLOCK = 64


# ---------------------------------------------------------------------------
# Pictures (BMIF: BITMAPINFOHEADER, colour table, bottom-up rows padded to 4)
# ---------------------------------------------------------------------------

def stride(w, bits):
    return ((w * bits + 31) // 32) * 4


def bmif(w, h, bits, seed=1, noisy=False):
    colours = 1 << bits if bits <= 8 else 0
    head = struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, stride(w, bits) * h, 0, 0, 0, 0)
    pal = b''.join(struct.pack('BBBB', (i * 7 + seed) & 255, (i * 3) & 255, (255 - i) & 255, 0)
                   for i in range(colours))
    rows = bytearray()
    x = seed * 2654435761 & 0xffffffff
    for y in range(h):
        row = bytearray(stride(w, bits))
        for i in range(len(row)):
            if noisy:
                x = (x * 1103515245 + 12345) & 0xffffffff
                row[i] = (x >> 16) & 255
            else:
                row[i] = ((i // 3) * 5 + y * 11 + seed * 29) & 255
        rows += row
    return head + pal + bytes(rows)


def bmif_pixels(b):
    """(w, h, rgb rows top-down) of a 24-bit BMIF."""
    _, w, h, _, bits = struct.unpack_from('<IiiHH', b, 0)
    assert bits == 24
    s = stride(w, 24)
    out = []
    for y in range(h):
        row = b[40 + (h - 1 - y) * s: 40 + (h - 1 - y) * s + w * 3]
        rgb = bytearray()
        for x in range(w):
            bb, gg, rr = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            rgb += bytes((rr, gg, bb))
        out.append(bytes(rgb))
    return w, h, out


# ---------------------------------------------------------------------------
# The dictionary code and the pixel-run code (encoders of our own)
# ---------------------------------------------------------------------------

NONE = 4096


class Dictionary:
    def __init__(self):
        self.byte = list(range(256)) + [0] * (4096 - 256)
        self.parent = [NONE] * 4096
        self.children = [dict() for _ in range(4096)]  # byte -> entry
        self.order = []  # recency, most recent first (entries >= 256)
        self.next = 256

    def touch(self, e):
        self.order.remove(e)
        self.order.insert(0, e)

    def define(self, cur, b):
        if self.next < 4096:
            e = self.next
            self.next += 1
        else:
            if not self.order:
                return NONE
            e = self.order[-1]
            if e == cur:
                return NONE
            self.order.pop()
            p = self.parent[e]
            if p != NONE and self.children[p].get(self.byte[e]) == e:
                del self.children[p][self.byte[e]]
            for c in self.children[e].values():
                self.parent[c] = NONE
            self.children[e] = {}
        self.byte[e] = b
        self.parent[e] = cur
        self.children[e] = {}
        self.children[cur][b] = e
        if cur < 256:
            self.order.insert(0, e)
        else:
            self.order.insert(self.order.index(cur) + 1, e)
        return e

    def phrase(self, code):
        out = []
        e = code
        while e >= 256:
            out.append(self.byte[e])
            if self.order[0] != e:
                self.touch(e)
            e = self.parent[e]
        out.append(e)
        return out[::-1]

    def extend(self, prev, prev_len, phrase):
        cur = prev
        for taken, b in enumerate(phrase, 1):
            if prev_len + taken > 100:
                break
            c = self.children[cur].get(b)
            if c is None:
                c = self.define(cur, b)
                if c == NONE:
                    break
            cur = c


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.n = 0

    def put(self, value, width):
        for i in range(width - 1, -1, -1):
            if self.n % 8 == 0:
                self.out.append(0)
            if (value >> i) & 1:
                self.out[-1] |= 0x80 >> (self.n % 8)
            self.n += 1


def dict_encode(data):
    d = Dictionary()
    bits = Bits()
    width, limit = 1, 2
    pos = 0
    prev, prev_len = None, 0
    while pos < len(data):
        if d.next - 256 >= limit:
            limit *= 2
            width += 1
        e = data[pos]
        n = 1
        while pos + n < len(data) and n < 100:
            c = d.children[e].get(data[pos + n])
            if c is None:
                break
            e = c
            n += 1
        if e < 256:
            bits.put(0, 1)
            bits.put(e, 8)
        else:
            bits.put(1, 1)
            bits.put(e - 256, width)
        ph = d.phrase(e)
        assert bytes(ph) == bytes(data[pos:pos + n])
        if prev is not None:
            d.extend(prev, prev_len, ph)
        prev, prev_len = e, len(ph)
        pos += n
    return bytes(bits.out)


def runs_encode(data, unit):
    data = data + b'\0' * ((-len(data)) % unit)
    units = [data[i:i + unit] for i in range(0, len(data), unit)]
    out = bytearray()
    i = 0
    while i < len(units):
        n = 1
        while i + n < len(units) and n < 128 and units[i + n] == units[i]:
            n += 1
        if n >= 2:
            out.append(n - 1)
            out += units[i]
            i += n
            continue
        j = i
        while j < len(units) and j - i < 128 and not (j + 1 < len(units) and units[j + 1] == units[j]):
            j += 1
        if j == i:
            j = i + 1
        out.append(0x80 | (j - i - 1))
        for u in units[i:j]:
            out += u
        i = j
    return bytes(out)


def method_flags(method):
    return ((method >> 3) & 1) << 1 | ((method >> 2) & 1) << 2 | ((method >> 1) & 1) << 3 | (method & 1) << 4


def jpeg_of(b):
    """A JPEG of a 24-bit BMIF, made by cjpeg."""
    w, h, rows = bmif_pixels(b)
    ppm = b'P6\n%d %d\n255\n' % (w, h) + b''.join(rows)
    return subprocess.run(['cjpeg', '-quality', '90'], input=ppm, stdout=subprocess.PIPE, check=True).stdout


# ---------------------------------------------------------------------------
# Writing stores by hand
# ---------------------------------------------------------------------------

class Writer:
    def __init__(self, folder, version=b'2.56'):
        self.data = bytearray(BLOCK)
        self.version = version
        self.folder = folder
        self.records = []  # (name, chain)
        self.big = 0

    def chain(self, payload, ctype, owner=0):
        n = len(payload)
        count = 1 if n <= 48 else 1 + (n - 48 + 55) // 56
        addrs = [len(self.data) + i * BLOCK for i in range(count)]
        done = 0
        for i, a in enumerate(addrs):
            nxt = addrs[i + 1] if i + 1 < count else 0
            if i == 0:
                head = struct.pack('<IIII', nxt, 0, ctype, owner)
            else:
                head = struct.pack('<II', nxt, addrs[i - 1])
            room = BLOCK - len(head)
            part = payload[done:done + room]
            done += len(part)
            self.data += head + part + b'\0' * (room - len(part))
        return addrs[0]

    def thumb(self, raw, method, coded, bits, w, h, bigsize=0):
        dchain = self.chain(coded if coded is not None else raw, 7)
        flags = (1 if bigsize else 0) | (method_flags(method) if coded is not None else 0)
        desc = struct.pack('<8I', flags, bits if coded is not None else 0, len(coded) if coded is not None else 0,
                           len(raw), w, h, bits, dchain)
        at = self.chain(desc, 6)
        struct.pack_into('<I', self.data, dchain + 12, at)
        return at

    def entry(self, name, big=0, small=0, w=640, h=480, code=b'BMP', flags=0, time=1000, size=5000):
        nb = name.encode('cp932')
        rec = struct.pack('<4I4sIIII', time, size, w, h, code.ljust(4, b'\0'), flags, big, small, len(nb)) + nb + b'\0'
        self.records.append((name.lower(), self.chain(rec, 5)))
        if big:
            self.big += 1

    def finish(self, free=(), free_of=None):
        """free: the free list's addresses; free_of(name chain, table chain): the same,
        named after the chains finish writes."""
        fb = self.folder.encode('cp932') + b'\0'
        name_chain = self.chain(fb, 2)
        self.records.sort()
        table = self.chain(b''.join(struct.pack('<I', c) for _, c in self.records), 3) if self.records else 0
        if free_of:
            free = free_of(name_chain, table)
        free_chain = self.chain(b''.join(struct.pack('<I', a) for a in free) + b'\0\0\0\0', 4) if free else 0
        head = b'SKMV' + self.version + struct.pack('<8I', len(self.data), BLOCK, self.big, len(self.records),
                                                  table, free_chain, len(fb) - 1, name_chain)
        self.data[0:40] = head
        return bytes(self.data)


def pad4(b):
    return b + b'\0' * ((-len(b)) % 4)


def old_store(version, entries, folder=b'C:\\pics'):
    out = b'SKMV' + version + struct.pack('<II', len(entries), len(folder)) + pad4(folder)
    for e in entries:
        out += e
    return out


def old_entry(version, name, thumbs, w=640, h=480, code=b'BMP', flags=0):
    """thumbs: list of (raw bmif, coded bytes or None, bits, tw, th, bigsize)."""
    nb = name.encode('cp932')
    v = version
    if v in (b'1.80', b'1.81'):
        raw, coded, bits, tw, th, bs = thumbs[0]
        fixed = struct.pack('<4I4s5I', 1000, 5000, w, h, code.ljust(4, b'\0'), flags | (4 if bs else 0), bits,
                            len(coded) if coded else 0, len(raw), len(nb))
        return fixed + pad4(nb) + pad4(coded if coded else raw)
    if v in (b'2.00', b'2.01'):
        raw, coded, bits, tw, th, bs = thumbs[0]
        fixed = struct.pack('<4I4s8I', 1000, 5000, w, h, code.ljust(4, b'\0'), flags | (4 if bs else 0), 0,
                            len(coded) if coded else 0, len(raw), tw, th, bits, len(nb))
        return fixed + pad4(nb) + pad4(coded if coded else raw)
    fixed = struct.pack('<4I4s2I', 1000, 5000, w, h, code.ljust(4, b'\0'), flags, len(nb))
    out = fixed + pad4(nb)
    for raw, coded, bits, tw, th, bs in thumbs:
        out += struct.pack('<7I', 1 if bs else 0, 0, len(coded) if coded else 0, len(raw), tw, th, bits)
        out += pad4(coded if coded else raw)
    return out


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def make_fixtures(folder):
    os.makedirs(folder, exist_ok=True)
    # every coding of the current layout
    w = Writer('C:\\pics')
    pics = {
        'a.bmp': (bmif(120, 90, 24, 1), 8),
        'b.gif': (bmif(40, 30, 8, 2), 10),
        'c.pcx': (bmif(33, 20, 24, 3), 11),   # pixel runs (any other method)
        'd.tga': (bmif(20, 10, 8, 4), 0),     # raw
        'e.jpg': (bmif(64, 48, 24, 5), 9),
    }
    for name, (raw, method) in sorted(pics.items()):
        _, tw, th, _, bits = struct.unpack_from('<IiiHH', raw, 0)
        if method == 8:
            coded = zlib.compress(raw)
        elif method == 9:
            coded = jpeg_of(raw)
        elif method == 10:
            coded = dict_encode(raw)
            assert len(coded) > 0
        elif method == 11:
            coded = runs_encode(raw, bits // 8)
        else:
            coded = None
        big = tw > 100 or th > 100
        t = w.thumb(raw, method, coded, bits, tw, th, bigsize=big)
        code = {'a.bmp': b'BMP', 'b.gif': b'GIF', 'c.pcx': b'PCX', 'd.tga': b'TGA', 'e.jpg': b'JPG'}[name]
        if big:
            w.entry(name, big=t, code=code)
        else:
            w.entry(name, small=t, code=code)
        write(os.path.join(folder, 'codings.mvsn.%s.%s.bmif' % (name, 'big' if big else 'small')), raw)
    write(os.path.join(folder, 'codings.mvsn'), w.finish())
    # the same store with a damaged free list: a misaligned address, addresses past the
    # end, beside one real free block
    w = Writer('C:\\pics')
    for name, (raw, method) in sorted(pics.items()):
        if method != 8 and method != 0:
            continue
        _, tw, th, _, bits = struct.unpack_from('<IiiHH', raw, 0)
        big = tw > 100 or th > 100
        t = w.thumb(raw, method, zlib.compress(raw) if method == 8 else None, bits, tw, th, bigsize=big)
        if big:
            w.entry(name, big=t)
        else:
            w.entry(name, small=t)
    spare = len(w.data)
    w.data += b'\xab' * BLOCK
    write(os.path.join(folder, 'badfree.mvsn'), w.finish(free=(100, spare, 0x40000000, 0x7fffffc0)))

    # the same two pictures (a.bmp big, d.tga small) in damaged stores that a writer must
    # rewrite without losing what is still whole
    def two_pictures():
        w = Writer('C:\\pics')
        at = {}
        for name, (raw, method) in sorted(pics.items()):
            if method != 8 and method != 0:
                continue
            _, tw, th, _, bits = struct.unpack_from('<IiiHH', raw, 0)
            big = tw > 100 or th > 100
            at[name + '.data'] = len(w.data)
            t = w.thumb(raw, method, zlib.compress(raw) if method == 8 else None, bits, tw, th, bigsize=big)
            at[name + '.record'] = len(w.data)
            if big:
                w.entry(name, big=t)
            else:
                w.entry(name, small=t)
        return w, at

    # free lists that name blocks still in use: the folder name; the first two blocks of
    # an image chain and a record; the entry table (the last block before the free list)
    w, at = two_pictures()
    write(os.path.join(folder, 'free_name.mvsn'), w.finish(free_of=lambda name, table: [name]))
    w, at = two_pictures()
    image = at['a.bmp.data']
    write(os.path.join(folder, 'free_image.mvsn'),
          w.finish(free=sorted([image, image + BLOCK, at['d.tga.record']])))
    w, at = two_pictures()
    write(os.path.join(folder, 'free_table.mvsn'), w.finish(free_of=lambda name, table: [table]))
    # the table word names the folder-name chain
    w, at = two_pictures()
    data = bytearray(w.finish())
    struct.pack_into('<I', data, 24, struct.unpack_from('<I', data, 36)[0])
    write(os.path.join(folder, 'table_is_name.mvsn'), bytes(data))
    # an entry table whose chain leads out of the file: every chain behind it is dead
    w, at = two_pictures()
    data = bytearray(w.finish())
    table = struct.unpack_from('<I', data, 24)[0]
    struct.pack_into('<I', data, table, len(data) + 10 * BLOCK)
    write(os.path.join(folder, 'table_broken.mvsn'), bytes(data))
    # a whole store and 10 bytes more, its length word counting them
    w, at = two_pictures()
    data = bytearray(w.finish()) + b'\0' * 10
    struct.pack_into('<I', data, 8, len(data))
    write(os.path.join(folder, 'odd_length.mvsn'), bytes(data))
    # thumbnails that decode to nothing: a contact sheet of one blank frame
    w = Writer('C:\\pics')
    raw = bmif(20, 20, 24, 3)
    w.entry('x.bmp', small=w.thumb(raw, 8, b'\x78\x9c' + bytes(range(40)), 24, 20, 20))
    w.entry('y.bmp', small=w.thumb(raw, 11, b'\x05\x01', 24, 20, 20))
    write(os.path.join(folder, 'undecodable.mvsn'), w.finish())
    # version 2.55: thumbnails without the display-size bit are made anew (dropped) on a
    # writable store; one with the bit stays
    w = Writer('C:\\pics', b'2.55')
    r1, r2 = bmif(110, 80, 24, 6), bmif(110, 80, 24, 7)
    w.entry('kept.bmp', big=w.thumb(r1, 8, zlib.compress(r1), 24, 110, 80, bigsize=1))
    w.entry('made_anew.bmp', big=w.thumb(r2, 8, zlib.compress(r2), 24, 110, 80, bigsize=0))
    write(os.path.join(folder, 'v255.mvsn'), w.finish())
    # the dictionary code over a picture long enough to fill and reuse the whole table
    noisy = bmif(96, 64, 24, 8, noisy=True)
    w = Writer('C:\\pics')
    w.entry('noisy.bmp', small=w.thumb(noisy, 10, dict_encode(noisy), 24, 96, 64))
    write(os.path.join(folder, 'dict_full.mvsn'), w.finish())
    write(os.path.join(folder, 'dict_full.mvsn.noisy.bmp.small.bmif'), noisy)
    # old sequential versions
    small8 = bmif(30, 20, 8, 9)
    big24 = bmif(120, 80, 24, 10)
    sq = bmif(100, 100, 24, 11)
    for v in (b'1.80', b'1.81', b'2.00', b'2.01', b'2.03', b'2.05', b'2.06', b'2.07'):
        dictionary = v in (b'2.01', b'2.03', b'2.06')

        def code_of(raw, bits):
            return dict_encode(raw) if dictionary else runs_encode(raw, bits // 8)

        name = 'old_%s.mvsn' % v.decode().replace('.', '')
        if v in (b'2.03', b'2.05', b'2.06', b'2.07'):
            entries = [old_entry(v, 'both.bmp', [(big24, code_of(big24, 24), 24, 120, 80, 1),
                                                 (small8, code_of(small8, 8), 8, 30, 20, 0)], flags=0xC),
                       old_entry(v, 'one.gif', [(sq, code_of(sq, 24), 24, 100, 100, 0)], flags=0x8, code=b'GIF')]
            files = [('both.bmp', 'big', big24), ('both.bmp', 'small', small8), ('one.gif', 'small', sq)]
        else:
            entries = [old_entry(v, 'big.bmp', [(big24, code_of(big24, 24), 24, 120, 80, 1)]),
                       old_entry(v, 'square.gif', [(sq, code_of(sq, 24), 24, 100, 100, 0)], code=b'GIF')]
            files = [('big.bmp', 'big', big24), ('square.gif', 'small', sq)]
            if v == b'1.80':
                # a one-letter type code: the type comes from the picture's name
                entries.append(old_entry(v, 'third.gif', [(small8, code_of(small8, 8), 8, 30, 20, 0)], code=b'X'))
                files.append(('third.gif', 'small', small8))
        write(os.path.join(folder, name), old_store(v, entries))
        for pic, slot, raw in files:
            write(os.path.join(folder, '%s.%s.%s.bmif' % (name, pic, slot)), raw)
    # a form C entry with neither thumbnail bit stops the reading there
    v = b'2.05'
    entries = [old_entry(v, 'first.bmp', [(small8, runs_encode(small8, 1), 8, 30, 20, 0)], flags=0x8),
               old_entry(v, 'none.bmp', [(small8, runs_encode(small8, 1), 8, 30, 20, 0)], flags=0x0),
               old_entry(v, 'after.bmp', [(small8, runs_encode(small8, 1), 8, 30, 20, 0)], flags=0x8)]
    write(os.path.join(folder, 'old_stop.mvsn'), old_store(v, entries, b'C:\\abcde'))


# ---------------------------------------------------------------------------
# Checking a store
# ---------------------------------------------------------------------------

class Checker:
    def __init__(self, path):
        self.path = path
        self.data = open(path, 'rb').read()
        self.problems = []
        self.owner = {}  # block -> chain first block

    def bad(self, text):
        self.problems.append(text)

    def u32(self, at):
        return struct.unpack_from('<I', self.data, at)[0]

    def walk(self, first, ctype, what):
        """The chain's data; records every block as used."""
        d = self.data
        if first == 0 or first % BLOCK or first + BLOCK > len(d):
            self.bad('%s: first block %d is not a block of the file' % (what, first))
            return None
        if self.u32(first + 4) != 0:
            self.bad('%s: first block %d has a previous block' % (what, first))
        if self.u32(first + 8) != ctype:
            self.bad('%s: chain %d has type %d, not %d' % (what, first, self.u32(first + 8), ctype))
        out = bytearray()
        cur, prev = first, 0
        seen = 0
        while True:
            if cur in self.owner:
                self.bad('%s: block %d belongs to chains %d and %d' % (what, cur, self.owner[cur], first))
            self.owner[cur] = first
            head = 16 if cur == first else 8
            if cur != first and self.u32(cur + 4) != prev:
                self.bad('%s: block %d does not name block %d before it' % (what, cur, prev))
            out += d[cur + head:cur + BLOCK]
            nxt = self.u32(cur)
            seen += 1
            if nxt == 0:
                return bytes(out)
            if nxt % BLOCK or nxt + BLOCK > len(d) or seen > len(d) // BLOCK:
                self.bad('%s: block %d leads out of the file (%d)' % (what, cur, nxt))
                return None
            prev, cur = cur, nxt

    def exact(self, data, length, what):
        if data is None:
            return
        if len(data) < length:
            self.bad('%s: chain holds %d bytes, needs %d' % (what, len(data), length))
        elif any(data[length:]):
            self.bad('%s: the rest of the last block is not zero' % what)
        elif len(data) - length >= 56:
            self.bad('%s: chain has a block more than its data needs' % what)

    def run(self):
        d = self.data
        if len(d) < BLOCK or d[:4] != b'SKMV':
            self.bad('no header')
            return self.problems, []
        magic, ver, length, block, bigc, count, table, free, namelen, namechain = struct.unpack_from('<4s4s8I', d, 0)
        if ver != b'2.56':
            self.bad('version %r written' % ver)
        if length != len(d) or len(d) % BLOCK or block != BLOCK:
            self.bad('length word %d, file %d, block %d' % (length, len(d), block))
            return self.problems, []
        if any(d[40:64]):
            self.bad('header block not zero after 40 bytes')
        self.owner[0] = 0
        name = self.walk(namechain, 2, 'folder name')
        self.exact(name, namelen + 1, 'folder name')
        if name is not None and (len(name) <= namelen or name[namelen] != 0):
            self.bad('folder name not terminated')
        names = []
        thumbs = []
        big_records = 0
        if count:
            words = self.walk(table, 3, 'entry table')
            self.exact(words, 4 * count, 'entry table')
            recs = struct.unpack_from('<%dI' % count, words, 0) if words and len(words) >= 4 * count else []
        else:
            recs = []
            if table:
                self.bad('a table chain without entries')
        for r in recs:
            rec = self.walk(r, 5, 'record %d' % r)
            if rec is None or len(rec) < 37:
                continue
            t, s, w, h, code, fl, bigd, smalld, nl = struct.unpack_from('<4I4s4I', rec, 0)
            self.exact(rec, 37 + nl, 'record %d' % r)
            nm = rec[36:36 + nl]
            names.append(nm)
            if rec[36 + nl] != 0:
                self.bad('record %d: name not terminated' % r)
            if fl & ~0xF:
                self.bad('record %d: flags %x' % (r, fl))
            if bigd:
                big_records += 1
            for slot, dd in (('big', bigd), ('small', smalld)):
                if not dd:
                    continue
                desc = self.walk(dd, 6, 'descriptor %d' % dd)
                self.exact(desc, 32, 'descriptor %d' % dd)
                if desc is None:
                    continue
                flags, cbits, coded, raw, tw, th, bits, data = struct.unpack_from('<8I', desc, 0)
                if self.u32(data + 12) != dd if data + 16 <= len(d) else True:
                    self.bad('image data %d does not name its descriptor %d' % (data, dd))
                img = self.walk(data, 7, 'image data %d' % data)
                self.exact(img, coded or raw, 'image data %d' % data)
                if img is not None:
                    thumbs.append((nm, slot, flags, coded, raw, bytes(img[:coded or raw]), tw, th, bits))
        lower = [n.lower() for n in names]
        if lower != sorted(lower) or len(set(lower)) != len(lower):
            self.bad('entry table not sorted by name or names twice')
        if bigc != big_records:
            self.bad('big count %d, records with a big thumbnail %d' % (bigc, big_records))
        freelist = []
        if free:
            words = self.walk(free, 4, 'free list')
            if words is not None:
                n = len(words) // 4
                vals = struct.unpack_from('<%dI' % n, words, 0)
                if 0 not in vals:
                    self.bad('free list without its 0')
                else:
                    freelist = list(vals[:vals.index(0)])
                    self.exact(words, 4 * (len(freelist) + 1), 'free list')
        if freelist != sorted(set(freelist)):
            self.bad('free list not ascending or with an address twice')
        for a in freelist:
            if a % BLOCK or a < BLOCK or a + BLOCK > len(d):
                self.bad('free address %d is no block of the file' % a)
            elif a in self.owner:
                self.bad('free block %d belongs to chain %d' % (a, self.owner[a]))
        for a in range(BLOCK, len(d), BLOCK):
            if a not in self.owner and a not in freelist:
                self.bad('block %d is in no chain and not free' % a)
        if len(d) > BLOCK and (len(d) - BLOCK) not in self.owner:
            self.bad('the last block is free')
        return self.problems, thumbs


def check_thumbs(path, thumbs):
    problems = []
    checked = 0
    for nm, slot, flags, coded, raw, data, tw, th, bits in thumbs:
        want_path = '%s.%s.%s.bmif' % (path, nm.decode('cp932', 'replace'), slot)
        if not os.path.exists(want_path):
            continue
        want = open(want_path, 'rb').read()
        method = ((flags >> 1) & 1) * 8 + ((flags >> 2) & 1) * 4 + ((flags >> 3) & 1) * 2 + ((flags >> 4) & 1)
        checked += 1
        if coded == 0:
            if data != want:
                problems.append('%s %s: raw thumbnail differs' % (nm, slot))
        elif method == 8:
            try:
                got = zlib.decompress(data)
            except zlib.error as e:
                problems.append('%s %s: zlib: %s' % (nm, slot, e))
                continue
            if got != want:
                problems.append('%s %s: zlib thumbnail differs from the picture put' % (nm, slot))
            if len(got) != raw:
                problems.append('%s %s: raw size %d, inflated %d' % (nm, slot, raw, len(got)))
        elif method == 9:
            with tempfile.NamedTemporaryFile(suffix='.jpg') as f:
                f.write(data)
                f.flush()
                ppm = subprocess.run(['djpeg', '-pnm', f.name], stdout=subprocess.PIPE, check=True).stdout
            parts = ppm.split(b'\n', 3)
            w, h = map(int, parts[1].split())
            if (w, h) != (tw, th):
                problems.append('%s %s: JPEG of %dx%d, descriptor %dx%d' % (nm, slot, w, h, tw, th))
                continue
            pw, ph, rows = bmif_pixels(want) if struct.unpack_from('<H', want, 14)[0] == 24 else (w, h, None)
            if rows is not None:
                pix = parts[3]
                total = sum(abs(pix[i] - b) for i, b in enumerate(b''.join(rows)))
                mean = total / float(len(pix))
                if mean > 6:
                    problems.append('%s %s: JPEG differs from the picture put by %.1f on average' % (nm, slot, mean))
        else:
            problems.append('%s %s: written with method %d' % (nm, slot, method))
    return problems, checked


def check(folder):
    stores = []
    for root, _, files in os.walk(folder):
        for f in files:
            if f.upper().endswith('.MVSD') or f.lower().endswith('.mvsn'):
                stores.append(os.path.join(root, f))
    if not stores:
        print('no stores in %s' % folder)
        return 1
    failed = 0
    for s in sorted(stores):
        problems, thumbs = Checker(s).run()
        more, checked = check_thumbs(s, thumbs)
        problems += more
        if problems:
            failed += 1
            print('%s:' % s)
            for p in problems[:30]:
                print('  ' + p)
        else:
            print('%s: %d bytes, %d thumbnails, %d compared: good' % (s, os.path.getsize(s), len(thumbs), checked))
    return 1 if failed else 0


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('fixtures', 'check'):
        print(__doc__)
        return 2
    if sys.argv[1] == 'fixtures':
        make_fixtures(sys.argv[2])
        return 0
    return check(sys.argv[2])


if __name__ == '__main__':
    sys.exit(main())
