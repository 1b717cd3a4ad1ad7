#!/usr/bin/env python3
"""Draws the folder tree's 16 x 16 item images and writes them as BMP files with a
resource script naming them (tree_bitmaps.rc) into the folder given.

Every kind has its plain image, a Sel image (the current folder), a Drop image (the
folder under a drag) and a Mask (white = transparent, shared by all images of the kind);
folders and My Documents also have a Drag image, folders an open set as well. Pixels
outside the mask are black, as a masked image list draws them with OR. Plain Python
only (no imaging library): a 16 x 16 canvas with the few shapes the drawings need."""
import os
import sys

import struct

OUT = sys.argv[1] if len(sys.argv) > 1 else "."

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREY = (128, 128, 128)
LIGHT = (192, 192, 192)
YELLOW = (240, 200, 64)
DARKYEL = (160, 120, 16)
BLUE = (40, 80, 200)
CYAN = (64, 176, 224)
GREEN = (48, 160, 64)
RED = (208, 40, 40)


class Canvas:
    """A 16 x 16 RGB picture; px[x, y] reads and writes one pixel."""

    def __init__(self, fill=(0, 0, 0)):
        self.p = [[fill] * 16 for _ in range(16)]
        self.px = self

    def __getitem__(self, xy):
        return self.p[xy[1]][xy[0]]

    def __setitem__(self, xy, c):
        x, y = xy
        if 0 <= x < 16 and 0 <= y < 16:
            self.p[y][x] = c

    def copy(self):
        c = Canvas()
        c.p = [row[:] for row in self.p]
        return c

    def rectangle(self, box, fill=None, outline=None):
        x0, y0, x1, y1 = box
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if outline is not None and edge:
                    self[x, y] = outline
                elif fill is not None:
                    self[x, y] = fill

    def line(self, pts, fill):
        x0, y0, x1, y1 = pts
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self[round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n)] = fill

    def ellipse(self, box, fill=None, outline=None):
        x0, y0, x1, y1 = box
        cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
        rx, ry = (x1 - x0) / 2 + 0.5, (y1 - y0) / 2 + 0.5
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                v = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
                if v <= 1.0:
                    inner = ((x - cx) / (rx - 1)) ** 2 + ((y - cy) / (ry - 1)) ** 2 if rx > 1 and ry > 1 else 2
                    if outline is not None and inner > 1.0:
                        self[x, y] = outline
                    elif fill is not None:
                        self[x, y] = fill

    def polygon(self, pts, fill=None, outline=None):
        if fill is not None:
            for y in range(16):
                for x in range(16):
                    if inside(pts, x + 0.5, y + 0.5):
                        self[x, y] = fill
        if outline is not None:
            for i in range(len(pts)):
                a, b = pts[i], pts[(i + 1) % len(pts)]
                self.line([a[0], a[1], b[0], b[1]], outline)


def inside(pts, x, y):
    hit = False
    for i in range(len(pts)):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % len(pts)]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def write_bmp(path, c, mono=False):
    """Bottom-up 24-bit BMP, or 1-bit with a black-and-white colour table (mono: the
    pixel is set where the canvas holds white)."""
    if mono:
        stride = 4
        rows = b""
        for y in range(15, -1, -1):
            bits = 0
            for x in range(16):
                if c[x, y] == (255, 255, 255):
                    bits |= 1 << (15 - x)
            rows += struct.pack(">H", bits) + b"\0\0"
        table = b"\0\0\0\0\xff\xff\xff\0"
        bpp = 1
    else:
        rows = b""
        for y in range(15, -1, -1):
            for x in range(16):
                r, g, b = c[x, y]
                rows += bytes((b, g, r))
        table = b""
        bpp = 24
    off = 14 + 40 + len(table)
    head = struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, bpp, 0, len(rows), 2835, 2835, 2 if mono else 0, 0)
    with open(path, "wb") as f:
        f.write(head + info + table + rows)


def new():
    return Canvas()


def folder(d, opened=False):
    d.polygon([(1, 3), (6, 3), (7, 5), (14, 5), (14, 14), (1, 14)], fill=YELLOW, outline=DARKYEL)
    if opened:
        d.polygon([(3, 8), (15, 8), (13, 14), (1, 14)], fill=(252, 228, 120), outline=DARKYEL)


def monitor(d, screen=CYAN):
    d.rectangle([1, 1, 14, 11], fill=LIGHT, outline=GREY)
    d.rectangle([3, 3, 12, 9], fill=screen)
    d.rectangle([5, 12, 10, 14], fill=GREY)


def drive(d, light=GREEN):
    d.rectangle([1, 5, 14, 12], fill=LIGHT, outline=GREY)
    d.line([2, 10, 13, 10], fill=GREY)
    d.rectangle([11, 7, 12, 8], fill=light)


def globe(d):
    d.ellipse([1, 1, 14, 14], fill=(80, 140, 230), outline=BLUE)
    d.ellipse([5, 1, 10, 14], outline=WHITE)
    d.line([1, 7, 14, 7], fill=WHITE)


def draw_kind(name, opened=False):
    img = new()
    d = img
    if name == "desktop":
        monitor(d, (60, 140, 90))
    elif name == "mycomputer":
        monitor(d)
        d.rectangle([0, 13, 15, 15], fill=LIGHT, outline=GREY)
    elif name == "mydocument":
        folder(d)
        d.rectangle([6, 6, 11, 13], fill=WHITE, outline=GREY)
        d.line([7, 8, 10, 8], fill=BLUE)
        d.line([7, 10, 10, 10], fill=BLUE)
    elif name == "networkcomputer":
        globe(d)
    elif name == "networkall":
        globe(d)
        d.rectangle([9, 9, 15, 15], fill=LIGHT, outline=GREY)
    elif name == "networkname":
        globe(d)
        d.polygon([(8, 15), (15, 8), (15, 15)], fill=GREEN)
    elif name == "workgroup":
        for x in (1, 8):
            d.rectangle([x, 3, x + 6, 8], fill=LIGHT, outline=GREY)
            d.rectangle([x + 1, 4, x + 5, 7], fill=CYAN)
        d.line([4, 11, 11, 11], fill=BLUE)
        d.line([4, 9, 4, 13], fill=BLUE)
        d.line([11, 9, 11, 13], fill=BLUE)
    elif name == "computer":
        monitor(d, (90, 90, 200))
    elif name == "Hdisk":
        drive(d)
    elif name == "netdisk":
        drive(d, CYAN)
        d.line([7, 13, 7, 15], fill=BLUE)
        d.line([3, 15, 12, 15], fill=BLUE)
    elif name == "mdisk":
        d.rectangle([1, 4, 14, 11], fill=GREEN, outline=(20, 90, 30))
        for x in range(3, 14, 3):
            d.line([x, 12, x, 14], fill=(200, 170, 40))
    elif name == "Floppy":
        d.rectangle([2, 1, 13, 14], fill=(60, 60, 70), outline=BLACK)
        d.rectangle([5, 1, 10, 5], fill=LIGHT)
        d.rectangle([4, 9, 11, 14], fill=WHITE)
    elif name == "CD_rom":
        d.ellipse([1, 1, 14, 14], fill=(220, 220, 230), outline=GREY)
        d.ellipse([6, 6, 9, 9], fill=GREY)
    elif name == "dir":
        folder(d, opened)
    return img


def mask_of(img):
    """White where the image is black (transparent), black elsewhere."""
    m = Canvas(WHITE)
    for y in range(16):
        for x in range(16):
            if img[x, y] != BLACK:
                m[x, y] = BLACK
    return m


def variant(img, mask, how):
    out = img.copy()
    px, mp = out, mask
    for y in range(16):
        for x in range(16):
            if mp[x, y] == WHITE:
                continue
            r, g, b = px[x, y]
            if how == "Sel":      # tinted toward the selection colour
                px[x, y] = ((r + 0) // 2, (g + 60) // 2, (b + 255) // 2)
            elif how == "Drag":   # greyed while it is being dragged
                v = (r + g + b) // 3
                px[x, y] = ((v + 255) // 2,) * 3
    if how == "Drop":             # a red frame inside the shape
        d = out
        d.rectangle([0, 0, 15, 15], outline=RED)
        d.rectangle([1, 1, 14, 14], outline=RED)
        for y in range(16):
            for x in range(16):
                if mp[x, y] == WHITE:
                    px[x, y] = BLACK
    return out


KINDS = ["desktop", "mycomputer", "mydocument", "networkcomputer", "networkall", "networkname",
         "workgroup", "computer", "Hdisk", "netdisk", "mdisk", "Floppy", "CD_rom", "dir"]


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = ["// Folder-tree item images, written by make_tree_bitmaps.py."]

    def save(img, name):
        fname = name.upper() + ".bmp"
        write_bmp(os.path.join(OUT, fname), img, name.endswith("Mask"))
        lines.append('%s BITMAP "%s"' % (name.upper(), fname))

    for kind in KINDS:
        base = draw_kind(kind)
        mask = mask_of(base)
        if kind == "dir":
            # the open folder keeps within the closed folder's shape
            opened = draw_kind(kind, True)
            mask = mask_of(base)
            mp, op = mask, opened
            for y in range(16):
                for x in range(16):
                    if mp[x, y] == WHITE:
                        op[x, y] = BLACK
        save(base, kind)
        save(variant(base, mask, "Sel"), kind + "Sel")
        save(variant(base, mask, "Drop"), kind + "Drop")
        if kind in ("dir", "mydocument"):
            save(variant(base, mask, "Drag"), kind + "Drag")
        if kind == "dir":
            save(opened, kind + "OPEN")
            save(variant(opened, mask, "Sel"), kind + "OPENSel")
            save(variant(opened, mask, "Drag"), kind + "OPENDrag")
            save(variant(opened, mask, "Drop"), kind + "OPENDrop")
        save(mask, kind + "Mask")
    with open(os.path.join(OUT, "tree_bitmaps.rc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
