"""Pictograms of the attribute bar's frame toggles (24 x 24, drawn on the design face by
gen_bitmaps.py), the same in both languages: interlace as a picture built up in every other
line, transparency as a chequer showing through a cut-out picture."""

INK = (0, 0, 0)
BLUE = (0, 0, 255)
CYAN = (0, 200, 200)
RED = (200, 0, 0)
LIGHT = (232, 232, 232)
GREY = (150, 150, 150)
WHITE_ISH = (250, 250, 250)


def interlace(d):
    d.rectangle([3, 3, 20, 20], fill=LIGHT, outline=INK)
    # the lines of the first passes drawn, the rest still missing
    for y in range(5, 20, 4):
        d.line([(5, y), (18, y)], fill=BLUE, width=1)
    for y in range(7, 20, 8):
        d.line([(5, y), (18, y)], fill=CYAN, width=1)


def transparent(d):
    for i in range(4):
        for j in range(4):
            colour = GREY if (i + j) % 2 else WHITE_ISH
            d.rectangle([3 + i * 4, 3 + j * 4, 6 + i * 4, 6 + j * 4], fill=colour)
    d.rectangle([3, 3, 18, 18], outline=INK)
    # the picture in front, with a hole where the transparent colour was
    d.polygon([(10, 10), (21, 10), (21, 21), (10, 21)], fill=RED, outline=INK)
    d.rectangle([13, 13, 18, 18], fill=LIGHT, outline=INK)


GLYPHS = {
    "INTERLACE": interlace,
    "TRANSP": transparent,
}
