#!/usr/bin/env python3
"""Draws the button bitmaps of sksub ("<command>UpBmp"), the caption-strip bitmaps of the
maximized-view mirror and the tools' cursors ("<name>Cur", from CURSORS of the glyph
modules) and writes the resource script that lists them.

Design colours: white (255) is the highlight, grey 127 the shadow and grey 191 the button
face; the program recolours them to the system's button colours at run time, so the
pictures below use other colours for their ink.

usage: gen_bitmaps.py OUTDIR
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FACE = (191, 191, 191)
INK = (0, 0, 0)
BLUE = (0, 0, 168)
RED = (200, 0, 0)
GREEN = (0, 128, 0)
DARK = (64, 64, 64)
LIGHT = (232, 232, 232)
YELLOW = (232, 200, 0)

# command id -> (name, width); the disposal button has one picture per language
COMMANDS = [
    "Undo", "Redo", "Cut", "Copy", "Paste", "Rotate", "XMirror", "YMirror", "SelAll",
    "SelReverse", "SelPic", "SelPoly", "SelPoly2", "SelRect", "SelCirc", "Eraser", "Fill",
    "Spoid", "AirBrush", "BokashiPen", "Pen", "Line", "Spline", "Ougi", "Rect", "Poly",
    "Circle", "Text", "INTERLACE", "TRANSP", "Spoid2", "Mag", "Size", "Color", "Colsub",
    "Enbos", "Sharp", "Bokashi", "Colinv", "Colput", "MkBtn", "WithBefore", "ForceBefore",
    "Move", "Fowkoma", "Backkoma", "FowkomaA", "BackkomaA", "Allkoma", "Viewtry", "Redraw",
    "RedrawMatch", "Pan", "Zoom", "Compact", "CellSize", "SameBack", "KomaAdd", "KomaImp",
    "KomaMake", "KomaAttr", "KomaCmt", "KomaNum", "KomaOrder", "KomaOff", "KomaConv",
    "XorBefore", "Roop", "RoopCnt", "LocalPal", "GrobalPal", "KomaDelay2", "KomaDMD0j",
    "KomaDMD0e", "KomaCmt2", "AllUndo", "AllRedo", "FNew", "FViewpick", "FSave", "FSaveAs",
    "FClose", "FHrdcpy", "FTwainSet", "FTwainExec", "Angle", "Triming", "SelSZ", "SharpPen",
    "Gradat", "ToneCurve", "OutlineExt", "Distortion", "AlphaFill", "Alpha", "AlphaNum",
    "ALPHALine", "ALPHAOugi", "ALPHARect", "ALPHAPoly", "ALPHACircle", "AlphaBpen",
    "FPrintSet", "FPrintDpi", "FPrintExec", "FPrintPrev",
]
WIDTH = {"AlphaNum": 40, "KomaDelay2": 48}

FONT = ImageFont.load_default()


def label(d, text, w, h, colour=INK):
    box = d.textbbox((0, 0), text, font=FONT)
    tw, th = box[2] - box[0], box[3] - box[1]
    d.text(((w - tw) // 2 - box[0], (h - th) // 2 - box[1]), text, fill=colour, font=FONT)


def page(d, x=6, y=3, w=12, h=17):
    d.polygon([(x, y), (x + w - 4, y), (x + w, y + 4), (x + w, y + h), (x, y + h)], fill=LIGHT, outline=INK)


def arrow(d, left, colour=BLUE):
    if left:
        d.line([(18, 14), (18, 9), (8, 9)], fill=colour, width=2)
        d.polygon([(5, 9), (10, 5), (10, 13)], fill=colour)
    else:
        d.line([(5, 14), (5, 9), (15, 9)], fill=colour, width=2)
        d.polygon([(18, 9), (13, 5), (13, 13)], fill=colour)


def frames(d, colour=BLUE):
    d.rectangle([4, 5, 15, 16], fill=LIGHT, outline=DARK)
    d.rectangle([8, 8, 19, 19], fill=LIGHT, outline=colour)


def pen(d, colour=INK):
    d.line([(5, 19), (17, 7)], fill=colour, width=3)
    d.polygon([(17, 4), (20, 7), (18, 9), (15, 6)], fill=RED)


GLYPHS = {
    "Undo": lambda d: arrow(d, True),
    "Redo": lambda d: arrow(d, False),
    "AllUndo": lambda d: (arrow(d, True), d.line([(4, 18), (19, 18)], fill=BLUE, width=2)),
    "AllRedo": lambda d: (arrow(d, False), d.line([(4, 18), (19, 18)], fill=BLUE, width=2)),
    "Cut": lambda d: (d.ellipse([4, 14, 10, 20], outline=INK), d.ellipse([13, 14, 19, 20], outline=INK),
                      d.line([(8, 14), (15, 4)], fill=INK), d.line([(15, 14), (8, 4)], fill=INK)),
    "Copy": lambda d: (page(d, 4, 3, 10, 13), page(d, 10, 8, 10, 13)),
    "Paste": lambda d: (d.rectangle([5, 5, 16, 20], fill=(160, 110, 40), outline=INK), page(d, 10, 9, 10, 12)),
    "Pen": lambda d: pen(d),
    "SharpPen": lambda d: (pen(d, BLUE), d.line([(4, 4), (8, 4)], fill=INK)),
    "BokashiPen": lambda d: (pen(d, (120, 120, 200)), d.ellipse([3, 15, 9, 21], fill=(170, 170, 230))),
    "AlphaBpen": lambda d: (pen(d, (120, 120, 200)), label(d, "a", 12, 12, RED)),
    "Alpha": lambda d: (pen(d, GREEN), label(d, "a", 12, 12, RED)),
    "Line": lambda d: d.line([(4, 19), (19, 4)], fill=INK, width=2),
    "ALPHALine": lambda d: (d.line([(4, 19), (19, 4)], fill=GREEN, width=2), label(d, "a", 12, 12, RED)),
    "Spline": lambda d: d.line([(3, 18), (7, 8), (11, 6), (14, 14), (17, 16), (21, 5)], fill=INK, width=2),
    "Rect": lambda d: d.rectangle([4, 6, 19, 17], outline=INK, width=2),
    "ALPHARect": lambda d: d.rectangle([4, 6, 19, 17], outline=GREEN, width=2),
    "Circle": lambda d: d.ellipse([3, 5, 20, 18], outline=INK, width=2),
    "ALPHACircle": lambda d: d.ellipse([3, 5, 20, 18], outline=GREEN, width=2),
    "Ougi": lambda d: d.pieslice([2, 4, 22, 24], 200, 330, outline=INK),
    "ALPHAOugi": lambda d: d.pieslice([2, 4, 22, 24], 200, 330, outline=GREEN),
    "Poly": lambda d: d.polygon([(4, 18), (8, 5), (19, 8), (16, 19)], outline=INK),
    "ALPHAPoly": lambda d: d.polygon([(4, 18), (8, 5), (19, 8), (16, 19)], outline=GREEN),
    "Fill": lambda d: (d.polygon([(5, 10), (12, 4), (19, 11), (12, 18)], fill=LIGHT, outline=INK),
                       d.ellipse([15, 15, 20, 20], fill=BLUE)),
    "AlphaFill": lambda d: (d.polygon([(5, 10), (12, 4), (19, 11), (12, 18)], fill=LIGHT, outline=INK),
                            d.ellipse([15, 15, 20, 20], fill=GREEN)),
    "Eraser": lambda d: d.polygon([(4, 15), (13, 6), (20, 12), (11, 20)], fill=(240, 170, 170), outline=INK),
    "Text": lambda d: (d.line([(6, 5), (18, 5)], fill=INK, width=2), d.line([(12, 5), (12, 19)], fill=INK, width=2)),
    "Spoid": lambda d: (d.line([(5, 19), (15, 9)], fill=INK, width=2), d.ellipse([14, 3, 21, 10], fill=RED)),
    "Spoid2": lambda d: (d.line([(5, 19), (15, 9)], fill=INK, width=2), d.ellipse([14, 3, 21, 10], outline=RED)),
    "AirBrush": lambda d: [d.point((x, y), fill=BLUE) for x in range(4, 20, 2) for y in range(4, 20, 2)
                           if (x - 12) ** 2 + (y - 12) ** 2 < 60 and (x * 7 + y * 3) % 5 < 3],
    "SelRect": lambda d: [d.point((x, y), fill=INK) for x in range(4, 20) for y in (5, 18) if x % 2 == 0]
    + [d.point((x, y), fill=INK) for y in range(5, 19) for x in (4, 19) if y % 2 == 0],
    "SelCirc": lambda d: d.ellipse([3, 5, 20, 18], outline=DARK),
    "SelPoly": lambda d: d.line([(4, 18), (7, 5), (19, 8), (15, 19), (4, 18)], fill=DARK),
    "SelPoly2": lambda d: [d.rectangle([x - 1, y - 1, x + 1, y + 1], fill=INK)
                           for x, y in ((4, 18), (7, 5), (19, 8), (15, 19))],
    "SelPic": lambda d: (d.rectangle([4, 5, 19, 18], fill=(90, 160, 220)), d.ellipse([8, 8, 15, 15], fill=YELLOW)),
    "SelAll": lambda d: (d.rectangle([3, 3, 20, 20], outline=INK), label(d, "All", 24, 24)),
    "SelReverse": lambda d: (d.rectangle([3, 3, 20, 20], fill=DARK), d.rectangle([8, 8, 15, 15], fill=LIGHT)),
    "Rotate": lambda d: (d.arc([4, 4, 19, 19], 30, 300, fill=BLUE, width=2), d.polygon([(17, 2), (20, 8), (14, 8)], fill=BLUE)),
    "Angle": lambda d: (d.rectangle([8, 6, 15, 18], outline=INK), d.arc([2, 2, 21, 21], 200, 340, fill=RED, width=2),
                        d.polygon([(21, 10), (17, 7), (22, 5)], fill=RED)),
    "XMirror": lambda d: (d.polygon([(12, 3), (6, 10), (18, 10)], fill=BLUE), d.polygon([(12, 20), (6, 13), (18, 13)], outline=BLUE)),
    "YMirror": lambda d: (d.polygon([(3, 12), (10, 6), (10, 18)], fill=BLUE), d.polygon([(20, 12), (13, 6), (13, 18)], outline=BLUE)),
    "Gradat": lambda d: [d.line([(4 + i, 4), (4 + i, 19)], fill=(i * 15, i * 15, 200)) for i in range(16)],
    # the effects: each shows what it does to a picture
    "Mag": lambda d: (d.rectangle([3, 3, 20, 20], outline=DARK), d.rectangle([3, 3, 9, 9], fill=(90, 160, 220), outline=INK),
                      d.line([(9, 9), (17, 17)], fill=RED, width=2), d.polygon([(19, 19), (19, 13), (13, 19)], fill=RED)),
    "Size": lambda d: (d.rectangle([3, 3, 20, 20], fill=LIGHT, outline=DARK), d.rectangle([3, 3, 12, 12], fill=(90, 160, 220), outline=INK),
                       d.line([(15, 6), (18, 6)], fill=RED), d.line([(6, 15), (6, 18)], fill=RED),
                       d.line([(15, 15), (18, 18)], fill=RED)),
    "ToneCurve": lambda d: (d.rectangle([3, 3, 20, 20], fill=LIGHT, outline=INK),
                            d.line([(4, 19), (8, 17), (11, 12), (13, 8), (16, 5), (19, 4)], fill=RED, width=2)),
    "Colsub": lambda d: [d.rectangle([3 + 6 * i, 3 + 6 * j, 8 + 6 * i, 8 + 6 * j], fill=c)
                         for (i, j), c in zip(((0, 0), (1, 0), (2, 0), (0, 1), (1, 1), (2, 1), (0, 2), (1, 2), (2, 2)),
                                              (RED, YELLOW, GREEN, BLUE, INK, RED, GREEN, LIGHT, BLUE))],
    "Enbos": lambda d: (d.rectangle([3, 3, 20, 20], fill=(150, 150, 150)),
                        d.arc([6, 6, 17, 17], 135, 315, fill=(250, 250, 250), width=2),
                        d.arc([6, 6, 17, 17], 315, 135, fill=(40, 40, 40), width=2)),
    "Sharp": lambda d: (d.polygon([(12, 2), (21, 20), (3, 20)], fill=INK), d.polygon([(12, 9), (16, 17), (8, 17)], fill=LIGHT),
                        d.line([(2, 21), (22, 21)], fill=RED)),
    "Bokashi": lambda d: [d.ellipse([3 + i, 3 + i, 20 - i, 20 - i], fill=(191 - i * 16, 191 - i * 16, 191 + i * 7))
                          for i in range(0, 8)],
    "OutlineExt": lambda d: (d.rectangle([3, 3, 20, 20], fill=LIGHT, outline=DARK),
                             d.polygon([(6, 16), (6, 9), (10, 5), (17, 7), (18, 13), (13, 18)], outline=INK)),
    "Colput": lambda d: (d.rectangle([2, 7, 8, 13], fill=LIGHT, outline=INK), d.line([(9, 10), (14, 10)], fill=INK),
                         d.polygon([(16, 10), (13, 7), (13, 13)], fill=INK), d.rectangle([16, 7, 22, 13], fill=RED, outline=INK),
                         d.rectangle([2, 15, 8, 21], fill=LIGHT, outline=INK), d.rectangle([16, 15, 22, 21], fill=RED, outline=INK)),
    "MkBtn": lambda d: (d.rectangle([3, 5, 20, 18], fill=(150, 180, 220)),
                        d.line([(3, 18), (3, 5), (20, 5)], fill=(250, 250, 250), width=2),
                        d.line([(4, 18), (20, 18), (20, 6)], fill=(40, 40, 40), width=2)),
    "Zoom": lambda d: (d.ellipse([4, 4, 15, 15], outline=BLUE, width=2), d.line([(14, 14), (20, 20)], fill=BLUE, width=3),
                       d.line([(7, 10), (12, 10)], fill=BLUE), d.line([(10, 7), (10, 12)], fill=BLUE)),
    "Pan": lambda d: (d.line([(12, 3), (12, 20)], fill=INK), d.line([(3, 12), (20, 12)], fill=INK),
                      d.ellipse([9, 9, 15, 15], outline=RED)),
    "Redraw": lambda d: label(d, "1:1", 24, 24, BLUE),
    "RedrawMatch": lambda d: (d.rectangle([3, 4, 20, 19], outline=BLUE), label(d, "F", 24, 24, BLUE)),
    "Triming": lambda d: (d.line([(7, 2), (7, 17), (22, 17)], fill=INK, width=2), d.line([(2, 7), (17, 7), (17, 22)], fill=INK, width=2)),
    "FNew": lambda d: page(d),
    "FViewpick": lambda d: (page(d), d.rectangle([8, 10, 15, 16], fill=(90, 160, 220))),
    "FSave": lambda d: (d.rectangle([4, 4, 19, 19], fill=BLUE), d.rectangle([7, 4, 16, 10], fill=LIGHT), d.rectangle([8, 13, 15, 19], fill=DARK)),
    "FSaveAs": lambda d: (d.rectangle([4, 4, 19, 19], fill=BLUE), d.rectangle([7, 4, 16, 10], fill=LIGHT), label(d, "A", 24, 30, YELLOW)),
    "FClose": lambda d: (page(d), d.line([(8, 8), (16, 16)], fill=RED, width=2), d.line([(16, 8), (8, 16)], fill=RED, width=2)),
    "FHrdcpy": lambda d: (d.rectangle([3, 4, 20, 16], fill=DARK), d.rectangle([5, 6, 18, 14], fill=(90, 160, 220)), d.line([(8, 19), (15, 19)], fill=INK, width=2)),
    "FTwainSet": lambda d: (d.rectangle([3, 10, 20, 17], fill=DARK), label(d, "S", 24, 14, YELLOW)),
    "FTwainExec": lambda d: (d.rectangle([3, 10, 20, 17], fill=DARK), d.line([(12, 3), (12, 9)], fill=RED, width=2)),
    "FPrintSet": lambda d: (d.rectangle([3, 9, 20, 17], fill=DARK), label(d, "S", 24, 10, INK)),
    "FPrintDpi": lambda d: (d.rectangle([3, 9, 20, 17], fill=DARK), label(d, "dpi", 24, 10, INK)),
    "FPrintExec": lambda d: (d.rectangle([3, 9, 20, 17], fill=DARK), page(d, 7, 2, 10, 8)),
    "FPrintPrev": lambda d: (page(d), d.ellipse([9, 9, 16, 16], outline=BLUE, width=2)),
    "Fowkoma": lambda d: (frames(d), d.polygon([(2, 12), (7, 8), (7, 16)], fill=RED)),
    "Backkoma": lambda d: (frames(d), d.polygon([(22, 12), (17, 8), (17, 16)], fill=RED)),
    "Viewtry": lambda d: (d.rectangle([3, 5, 20, 18], outline=INK), d.polygon([(9, 8), (16, 12), (9, 16)], fill=GREEN)),
    "Roop": lambda d: (d.arc([4, 5, 19, 18], 0, 330, fill=GREEN, width=2), d.polygon([(17, 3), (21, 9), (14, 9)], fill=GREEN)),
    "Colinv": lambda d: (d.rectangle([3, 3, 11, 20], fill=INK), d.rectangle([12, 3, 20, 20], fill=LIGHT)),
    "Color": lambda d: (d.ellipse([3, 3, 13, 13], fill=RED), d.ellipse([10, 3, 20, 13], fill=GREEN), d.ellipse([6, 10, 16, 20], fill=BLUE)),
}

TEXT = {
    "WithBefore": "Wb",
    "ForceBefore": "Fb", "Move": "Mv", "FowkomaA": "<<", "BackkomaA": ">>", "Allkoma": "All",
    "Compact": "Cp", "CellSize": "Cs", "SameBack": "Sb", "KomaAdd": "+", "KomaImp": "Im",
    "KomaMake": "Mk", "KomaAttr": "At", "KomaCmt": "Cm", "KomaNum": "No", "KomaOrder": "Or",
    "KomaOff": "Of", "KomaConv": "Cv", "XorBefore": "Xb", "RoopCnt": "n", "LocalPal": "LP",
    "GrobalPal": "GP", "KomaDMD0j": "D0", "KomaDMD0e": "D0", "KomaCmt2": "C2",
    "AlphaNum": "",
    "KomaDelay2": "",
}

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The pictograms of each group of commands sit in a module of their own beside this file
# (*_glyphs.py: GLYPHS, a name -> drawing table, and EXTRA_BITMAPS, bitmaps that are not a
# command's own, such as one per state of a button; CURSORS, cursor name -> (drawing on a
# 32 x 32 canvas, hot spot)).
import glob  # noqa: E402
import importlib  # noqa: E402
import struct  # noqa: E402
EXTRA_BITMAPS = []
CURSORS = {}
for _module in sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "*_glyphs.py"))):
    _glyphs = importlib.import_module(os.path.basename(_module)[:-3])
    GLYPHS.update(_glyphs.GLYPHS)
    EXTRA_BITMAPS += getattr(_glyphs, "EXTRA_BITMAPS", [])
    CURSORS.update(getattr(_glyphs, "CURSORS", {}))

# Cursor drawings paint black and white on this colour; what stays of it is transparent.
CURSOR_CLEAR = (255, 0, 255)


def cursor_file(draw, hot):
    """A cursor file of one 32 x 32 two-colour image from a drawing and its hot spot."""
    img = Image.new("RGB", (32, 32), CURSOR_CLEAR)
    draw(ImageDraw.Draw(img))
    colour_rows, mask_rows = [], []
    for y in range(31, -1, -1):  # bottom-up
        c = m = 0
        for x in range(32):
            p = img.getpixel((x, y))
            bit = 1 << (31 - x)
            if p == CURSOR_CLEAR:
                m |= bit
            elif sum(p) > 382:  # light ink is white, the rest black
                c |= bit
        colour_rows.append(struct.pack(">I", c))
        mask_rows.append(struct.pack(">I", m))
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack("<8B", 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + b"".join(colour_rows) + b"".join(mask_rows)
    entry = struct.pack("<4BHHII", 32, 32, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    return struct.pack("<HHH", 0, 2, 1) + entry + image


def button(name):
    w = WIDTH.get(name, 24)
    img = Image.new("RGB", (w, 24), FACE)
    d = ImageDraw.Draw(img)
    if name in GLYPHS:
        GLYPHS[name](d)
    elif TEXT.get(name):
        label(d, TEXT[name], w, 24)
    return img


def caption(kind):
    """The mirror's bitmaps: system-menu icon (14 x 14) and the caption-button strip."""
    if kind == "vesysBMP":
        img = Image.new("RGB", (14, 14), FACE)
        d = ImageDraw.Draw(img)
        d.rectangle([1, 1, 12, 12], fill=LIGHT, outline=BLUE)
        d.rectangle([1, 1, 12, 4], fill=BLUE)
        return img
    img = Image.new("RGB", (50, 14), FACE)
    d = ImageDraw.Draw(img)
    for i, mark in enumerate(("min", "restore", "close")):
        x = i * 16 + (2 if i == 2 else 0)
        pressed = kind == {"veiBMP": "min", "verBMP": "restore", "vecBMP": "close"}.get(kind)
        down = {"veiBMP": 0, "verBMP": 1, "vecBMP": 2}.get(kind) == i
        d.rectangle([x, 0, x + 15, 13], outline=(255, 255, 255) if not down else (127, 127, 127))
        d.line([(x + 15, 0), (x + 15, 13), (x, 13)], fill=(127, 127, 127) if not down else (255, 255, 255))
        o = 1 if down else 0
        if mark == "min":
            d.line([(x + 4 + o, 10 + o), (x + 10 + o, 10 + o)], fill=INK, width=2)
        elif mark == "restore":
            d.rectangle([x + 4 + o, 4 + o, x + 11 + o, 10 + o], outline=INK)
        else:
            d.line([(x + 4 + o, 3 + o), (x + 11 + o, 10 + o)], fill=INK, width=2)
            d.line([(x + 11 + o, 3 + o), (x + 4 + o, 10 + o)], fill=INK, width=2)
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = ["// generated by gen_bitmaps.py: every button and caption bitmap of sksub\n"]
    for name in COMMANDS + EXTRA_BITMAPS:
        path = os.path.join(out, name + "UpBmp.bmp")
        button(name).save(path)
        lines.append('%sUpBmp BITMAP "%s"\n' % (name, path))
    for kind in ("vesysBMP", "veiBMP", "verBMP", "vecBMP", "venBMP"):
        path = os.path.join(out, kind + ".bmp")
        caption(kind).save(path)
        lines.append('%s BITMAP "%s"\n' % (kind, path))
    for name, (draw, hot) in sorted(CURSORS.items()):
        path = os.path.join(out, name + ".cur")
        with open(path, "wb") as f:
            f.write(cursor_file(draw, hot))
        lines.append('%s CURSOR "%s"\n' % (name, path))
    with open(os.path.join(out, "sksub_bitmaps.rc"), "w") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
