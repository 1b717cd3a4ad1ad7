#!/usr/bin/env python3
"""Codes the metafile fixtures record by record: little-endian words, each record its size
in words (with the 3 header words), its function number and its parameters."""
import struct
import sys
import os


def rec(function, *params):
    words = [p & 0xFFFF for p in params]
    return struct.pack('<IH', 3 + len(words), function) + struct.pack('<%dH' % len(words), *words)


def raw(function, data):
    if len(data) % 2:
        data += b'\0'
    return struct.pack('<IH', 3 + len(data) // 2, function) + data


def text_words(s):
    b = s.encode('ascii')
    if len(b) % 2:
        b += b'\0'
    return list(struct.unpack('<%dH' % (len(b) // 2), b))


def colour(r, g, b):
    v = r | g << 8 | b << 16
    return [v & 0xFFFF, v >> 16]


def dib24(width, height, rows_top_down):
    """A packed 24-bit picture: header, bottom-up rows of (r, g, b) padded to 4 bytes."""
    stride = (width * 3 + 3) & ~3
    pixels = b''
    for row in reversed(rows_top_down):
        line = b''.join(bytes((b, g, r)) for (r, g, b) in row)
        pixels += line + b'\0' * (stride - len(line))
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + pixels


def metafile(records, objects=4, placeable=None, version=0x0300, end=True):
    body = b''.join(records)
    if end:
        body += rec(0)
    largest = 3
    pos = 0
    while pos < len(body):
        size = struct.unpack_from('<I', body, pos)[0]
        largest = max(largest, size)
        pos += size * 2
    total_words = (18 + len(body)) // 2
    head = struct.pack('<HHHIHIH', 1, 9, version, total_words, objects, largest, 0)
    out = head + body
    if placeable is not None:
        left, top, right, bottom, upi = placeable
        words = struct.unpack('<10H', struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, left, top, right, bottom, upi, 0))
        check = 0
        for w in words:
            check ^= w
        out = struct.pack('<IHhhhhHIH', 0x9AC6CDD7, 0, left, top, right, bottom, upi, 0, check) + out
    return out


RED = colour(255, 0, 0)
GREEN = colour(0, 160, 0)
BLUE = colour(0, 0, 255)


def pen(style, width, c):
    return rec(0x02FA, style, width, 0, *c)


def brush(style, c, hatch=0):
    return rec(0x02FC, style, *c, hatch)


def rectangle(l, t, r, b):
    return rec(0x041B, b, r, t, l)


def font(height, face, width=0, italic=0):
    name = face.encode('ascii') + b'\0'
    name += b'\0' * (32 - len(name))
    params = struct.pack('<hhhhhBBBBBBBB', height, width, 0, 0, 400, italic, 0, 0, 0, 0, 0, 0, 0) + name
    return raw(0x02FB, params)


def fixtures():
    f = {}
    # Pen and brush made current by their create records, a filled rectangle.
    f['shapes.wmf'] = metafile([
        pen(0, 1, RED), brush(0, BLUE),
        rectangle(10, 20, 50, 40),
    ])
    # Placeable at 1440 units per inch, window origin moved, a line from the start point.
    f['placeable.wmf'] = metafile([
        rec(0x020B, 50, 100),           # window origin (100, 50)
        pen(0, 2, GREEN),
        rectangle(100, 50, 140, 90),
        rec(0x0213, 60, 130),           # line to (130, 60) from the start point
    ], placeable=(0, 0, 1440, 1440, 1440))
    # Anisotropic mode, then a large window extent: units change within the file.
    f['mixed.wmf'] = metafile([
        rec(0x0103, 8),
        rec(0x020C, 2000, 2000),        # window extent 2000 x 2000
        rec(0x041F, *RED, 2, 1),        # pixel at (1, 2)
    ])
    # Saved states, deleted and created objects (3 objects declared: 38 slots).
    f['state.wmf'] = metafile([
        pen(0, 1, BLUE),                # slot 0
        brush(0, RED),                  # slot 1
        rec(0x001E),                    # save: red
        brush(0, GREEN),                # slot 2
        rec(0x001E),                    # save: green
        brush(0, BLUE),                 # slot 3
        rec(0x0127, 0xFFFF),            # restore -1: green
        rectangle(0, 0, 10, 10),        # green
        rec(0x0127, 0xFFFF),            # restore -1: red
        rectangle(0, 0, 10, 10),        # red
        rec(0x01F0, 1),                 # delete the current brush (red)
        rectangle(0, 0, 10, 10),        # hollow
        rec(0x0324, 3, 0, 0, 10, 0, 5, 8),  # polygon with the hollow brush
        pen(0, 0, GREEN),               # slot 1 again, current without a select
        rec(0x012D, 2),                 # select the green brush
        rectangle(0, 0, 10, 10),
    ], objects=5)
    # 3 objects declared: a table of 38 slots. 39 brushes are made, the last finds no slot;
    # a select outside the table changes nothing, nor does a restore with nothing saved.
    f['slots.wmf'] = metafile(
        [brush(0, colour(i, 0, 0)) for i in range(1, 40)] +
        [rectangle(0, 0, 10, 10), rec(0x012D, 200), rectangle(0, 0, 10, 10),
         rec(0x012D, 0), rectangle(0, 0, 10, 10),
         rec(0x0127, 0xFFFE), rectangle(0, 0, 10, 10)], objects=3)  # restore with nothing saved: stays
    # Two saves restored at once.
    f['restore2.wmf'] = metafile([
        brush(0, RED), rec(0x001E), brush(0, GREEN), rec(0x001E), brush(0, BLUE),
        rec(0x0127, 0xFFFE),            # restore -2: red
        rectangle(0, 0, 10, 10),
    ])
    # Text records, the current font and colours.
    f['text.wmf'] = metafile([
        font(-20, 'Arial', 8),
        rec(0x0209, *GREEN),
        rec(0x0102, 1),                 # transparent background
        rec(0x012E, 24 | 1 | 256),      # baseline, update position, right-to-left reading
        rec(0x0521, 2, *text_words('Hi'), 40, 30),
        rec(0x0A32, 6, 5, 2, 0, *text_words('Ok')),
        rec(0x0A32, 60, 50, 3, 4, 1, 2, 70, 80, *text_words('Cut')),
    ])
    # Every drawing record of the shape kinds.
    f['drawings.wmf'] = metafile([
        pen(0, 3, RED), brush(0, BLUE),
        rec(0x0214, 5, 5), rec(0x0213, 5, 25),                   # move to (5, 5), line to (25, 5)
        rec(0x0325, 3, 0, 0, 10, 10, 20, 0),                     # polyline
        rec(0x0538, 2, 3, 3, 0, 0, 4, 0, 0, 4, 10, 10, 14, 10, 10, 14),  # two triangles
        rec(0x061C, 6, 8, 40, 30, 10, 0),                        # rounded rectangle (0,10)-(30,40)
        rec(0x0418, 60, 60, 40, 40),                             # ellipse (40,40)-(60,60)
        rec(0x0817, 0, 100, 50, 70, 100, 100, 70, 70),           # arc
        rec(0x0830, 0, 100, 50, 70, 100, 100, 70, 70),           # chord
        rec(0x081A, 0, 100, 50, 70, 100, 100, 70, 70),           # pie
        rec(0x0419, *RED, 45, 50, 0),                            # flood fill at (50, 45) (a spare word)
        rec(0x041F, *GREEN, 7, -50),                             # pixel at (-50, 7)
    ])
    pic = dib24(2, 2, [[(255, 0, 0), (0, 0, 255)], [(0, 160, 0), (255, 255, 255)]])
    # Pictures: stretched, stretched with its usage word, bit-block, and to the device.
    f['pictures.wmf'] = metafile([
        raw(0x0B41, struct.pack('<10h', 0x0020, 0x00CC, 2, 2, 0, 0, 2, 2, 0, 0) + pic),
        raw(0x0F43, struct.pack('<11h', 0x0020, 0x00CC, 0, 2, 2, 0, 0, 4, 4, 10, 10) + pic),
        raw(0x0940, struct.pack('<8h', 0x0020, 0x00CC, 1, 0, 2, 2, 20, 20) + pic),
        raw(0x0D33, struct.pack('<9h', 0, 1, 0, 0, 0, 2, 2, 30, 30) + pic),
        raw(0x0B41, struct.pack('<10h', 0x0020, 0x00CC, 2, 2, 0, 0, 2, 2, 0, 0) + pic[:30]),  # too short
    ])
    # A record claiming more words than the largest, and one running past the end.
    body = metafile([pen(0, 1, RED), rectangle(0, 0, 5, 5),
                     rec(0x0538, 2, 30000, 30000, 0, 0),    # far more points than it holds
                     rec(0x0325, 1000, 1, 1),
                     rec(0x0324, -3, 1, 1, 2, 2, 3, 3)], end=False)
    bad = struct.pack('<IH', 0x7FFFFFF0, 0x041B) + struct.pack('<4H', 1, 2, 3, 4)
    f['damaged_records.wmf'] = body + bad + rec(0x041F, *GREEN, 1, 1)
    # Not metafiles.
    f['version_0200.wmf'] = metafile([rectangle(0, 0, 5, 5)], version=0x0200)
    good = metafile([rectangle(0, 0, 5, 5)])
    f['bad_placeable.wmf'] = struct.pack('<IHhhhhHIH', 0x9AC6CDD7, 0, 0, 0, 10, 10, 1440, 0, 0) + b'\x07' + good[1:]
    return f


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in fixtures().items():
        with open(os.path.join(out, name), 'wb') as fh:
            fh.write(data)


if __name__ == '__main__':
    main()
