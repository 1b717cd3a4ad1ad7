"""Pictograms of the selection commands whose buttons showed letters (24 x 24, drawn on
the design face by gen_bitmaps.py); they read the same in both languages."""

INK = (0, 0, 0)
RED = (200, 0, 0)
SKY = (90, 160, 220)
YELLOW = (232, 200, 0)
LIGHT = (232, 232, 232)


def marching(d, x0, y0, x1, y1):
    """A dotted selection outline."""
    for x in range(x0, x1 + 1):
        if (x - x0) % 2 == 0:
            d.point((x, y0), fill=INK)
            d.point((x, y1), fill=INK)
    for y in range(y0, y1 + 1):
        if (y - y0) % 2 == 0:
            d.point((x0, y), fill=INK)
            d.point((x1, y), fill=INK)


def select_all(d):
    """The whole picture inside the selection outline, handles at the corners."""
    d.rectangle([4, 4, 19, 19], fill=SKY)
    d.ellipse([9, 8, 15, 14], fill=YELLOW)
    marching(d, 2, 2, 21, 21)
    for x, y in ((2, 2), (20, 2), (2, 20), (20, 20)):
        d.rectangle([x, y, x + 1, y + 1], fill=INK)


def smart_zoom(d):
    """A selection shrunk smoothly: the large outline, an arrow into the small picture
    shaded from dark to light."""
    marching(d, 2, 2, 20, 20)
    for i in range(9):
        v = 40 + i * 22
        d.line([(11 + i, 11), (11 + i, 19)], fill=(v, v, 255))
    d.rectangle([11, 11, 19, 19], outline=INK)
    d.line([(4, 4), (9, 9)], fill=RED, width=2)
    d.polygon([(11, 11), (11, 6), (6, 11)], fill=RED)


GLYPHS = {
    "SelAll": select_all,
    "SelSZ": smart_zoom,
}
