#!/usr/bin/env python3
"""Writes the drag feedback cursors (32 x 32, two colours and a mask) from the drawings
below: '#' black, 'o' white, '.' transparent. The hot spot is the arrow's tip (0, 0).
Usage: make_cursors.py OUTPUT_FOLDER"""
import os
import struct
import sys

ARROW = [
    "#...........",
    "##..........",
    "#o#.........",
    "#oo#........",
    "#ooo#.......",
    "#oooo#......",
    "#ooooo#.....",
    "#oooooo#....",
    "#ooooooo#...",
    "#oooooooo#..",
    "#ooooo#####.",
    "#oo#oo#.....",
    "#o#.#oo#....",
    "##..#oo#....",
    "#....#oo#...",
    ".....#oo#...",
    "......##....",
]

# a sheet of paper below the arrow: the files being moved
PAPER = [
    "##########..",
    "#oooooooo##.",
    "#oooooooo#o#",
    "#oooooooo###",
    "#oooooooooo#",
    "#oooooooooo#",
    "#oooooooooo#",
    "#oooooooooo#",
    "############",
]

# the copy mark: a plus in a box
PLUS = [
    "#########",
    "#ooooooo#",
    "#ooo#ooo#",
    "#ooo#ooo#",
    "#o#####o#",
    "#ooo#ooo#",
    "#ooo#ooo#",
    "#ooooooo#",
    "#########",
]

# no drop: a ring with a bar across
NO = [
    "....#######....",
    "..##ooooooo##..",
    ".#ooo#####ooo#.",
    "#oo##.....##oo#",
    "#o#.......#ooo#",
    "#o#......#oo#o#",
    "#o#.....#oo#.o#",
    "#o#....#oo#..o#",
    "#o#...#oo#...o#",
    "#o#..#oo#...#o#",
    "#oo##oo#...##o#",
    ".#ooooo#####oo#.",
    "..##ooooooo##..",
    "....#######....",
]


def blank():
    return [["."] * 32 for _ in range(32)]


def paint(canvas, drawing, left, top):
    for y, row in enumerate(drawing):
        for x, c in enumerate(row):
            if c != "." and 0 <= top + y < 32 and 0 <= left + x < 32:
                canvas[top + y][left + x] = c


def cursor_file(canvas):
    # XOR (colour) rows then AND (mask) rows, bottom-up, 4 bytes a row
    xor_rows = []
    and_rows = []
    for y in range(31, -1, -1):
        xb = 0
        ab = 0
        for x in range(32):
            c = canvas[y][x]
            bit = 1 << (31 - x)
            if c == "o":
                xb |= bit
            if c == ".":
                ab |= bit
        xor_rows.append(struct.pack(">I", xb))
        and_rows.append(struct.pack(">I", ab))
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + b"".join(xor_rows) + b"".join(and_rows)
    directory = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 2, 0, 0, 0, len(image), 6 + 16)
    return directory + entry + image


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    move = blank()
    paint(move, ARROW, 0, 0)
    paint(move, PAPER, 12, 18)
    copy = blank()
    paint(copy, ARROW, 0, 0)
    paint(copy, PAPER, 12, 18)
    paint(copy, PLUS, 20, 10)
    none = blank()
    paint(none, ARROW, 0, 0)
    paint(none, NO, 12, 14)
    for name, canvas in (("DragMoveCur", move), ("DragCopyCur", copy), ("DragNoneCur", none)):
        with open(os.path.join(out, name + ".cur"), "wb") as f:
            f.write(cursor_file(canvas))


if __name__ == "__main__":
    main()
