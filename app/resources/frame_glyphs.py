"""Pictograms of the frame commands' buttons (24 x 24, drawn on the design face by
gen_bitmaps.py). No letters: every button reads the same in both languages. The disposal
button has one picture per method (KomaDMD0 to KomaDMD3) and language letter."""

INK = (0, 0, 0)
BLUE = (0, 0, 168)
RED = (200, 0, 0)
GREEN = (0, 128, 0)
DARK = (64, 64, 64)
LIGHT = (232, 232, 232)
YELLOW = (232, 200, 0)
SKY = (90, 160, 220)
GREY = (150, 150, 150)


def frame(d, x0, y0, x1, y1, fill=LIGHT, outline=BLUE):
    d.rectangle([x0, y0, x1, y1], fill=fill, outline=outline)


def stack(d, back=LIGHT, back_outline=GREY):
    """Earlier frames under the edited one (onion skin)."""
    frame(d, 2, 2, 13, 13, back, back_outline)
    frame(d, 6, 6, 17, 17, back, back_outline)
    frame(d, 10, 10, 21, 21)


def triangle(d, x, left, colour=RED):
    if left:
        d.polygon([(x, 12), (x + 4, 8), (x + 4, 16)], fill=colour)
    else:
        d.polygon([(x + 4, 12), (x, 8), (x, 16)], fill=colour)


def arrow_head(d, x, y, direction, colour):
    dx, dy = {"l": (-1, 0), "r": (1, 0), "u": (0, -1), "d": (0, 1)}[direction]
    tip = (x + 3 * dx, y + 3 * dy)
    side1 = (x - 3 * dy, y - 3 * dx) if dx == 0 else (x, y - 3)
    side2 = (x + 3 * dy, y + 3 * dx) if dx == 0 else (x, y + 3)
    d.polygon([tip, side1, side2], fill=colour)


def filmstrip(d):
    d.rectangle([5, 2, 18, 21], fill=DARK)
    for y in range(3, 21, 3):
        d.point((6, y), fill=LIGHT)
        d.point((17, y), fill=LIGHT)
    for y0 in (4, 11):
        d.rectangle([8, y0, 15, y0 + 5], fill=LIGHT)


def bubble(d, x0, y0, x1, y1, colour=INK):
    d.rounded_rectangle([x0, y0, x1, y1], radius=3, fill=(255, 255, 224), outline=colour)
    d.polygon([(x0 + 3, y1), (x0 + 7, y1), (x0 + 2, y1 + 4)], fill=(255, 255, 224), outline=colour)
    for y in range(y0 + 3, y1 - 1, 3):
        d.line([(x0 + 3, y), (x1 - 3, y)], fill=GREY)


def palette_squares(d, x, y):
    for i, c in enumerate((RED, GREEN, BLUE, YELLOW)):
        d.rectangle([x + (i % 2) * 3, y + (i // 2) * 3, x + (i % 2) * 3 + 2, y + (i // 2) * 3 + 2], fill=c)


def loop(d, colour=GREEN):
    d.arc([3, 3, 17, 17], 0, 320, fill=colour, width=2)
    d.polygon([(15, 1), (20, 7), (12, 7)], fill=colour)


def disposal(method):
    def draw(d):
        # the frame just shown (dashed) and what is left on the canvas after it
        d.rectangle([2, 2, 21, 21], fill=SKY, outline=DARK)
        if method == 0:
            # nothing asked: the frame, greyed, no change shown
            d.rectangle([6, 6, 17, 17], fill=LIGHT, outline=GREY)
        elif method == 1:
            # kept in place: the frame solid with a pin
            d.rectangle([6, 6, 17, 17], fill=YELLOW, outline=INK)
            d.ellipse([9, 3, 14, 8], fill=RED)
        elif method == 2:
            # back to the background colour: the frame's area emptied to the canvas colour
            d.rectangle([6, 6, 17, 17], fill=(255, 255, 255), outline=INK)
            for x in range(6, 18, 3):
                d.point((x, 6), fill=INK)
        else:
            # back to what was there before: the area with a turning arrow
            d.rectangle([6, 6, 17, 17], fill=SKY, outline=INK)
            d.arc([8, 8, 16, 16], 60, 330, fill=RED, width=2)
            d.polygon([(14, 6), (18, 10), (13, 11)], fill=RED)
    return draw


GLYPHS = {
    "WithBefore": lambda d: stack(d),
    "ForceBefore": lambda d: (stack(d, (240, 170, 170), RED)),
    "XorBefore": lambda d: (stack(d, INK, INK), d.rectangle([3, 3, 8, 8], fill=YELLOW)),
    "Move": lambda d: (d.line([(12, 3), (12, 20)], fill=BLUE, width=2), d.line([(3, 12), (20, 12)], fill=BLUE, width=2),
                       arrow_head(d, 12, 4, "u", BLUE), arrow_head(d, 12, 19, "d", BLUE),
                       arrow_head(d, 4, 12, "l", BLUE), arrow_head(d, 19, 12, "r", BLUE)),
    "FowkomaA": lambda d: (frame(d, 10, 5, 21, 18), triangle(d, 1, True), triangle(d, 5, True)),
    "BackkomaA": lambda d: (frame(d, 2, 5, 13, 18), triangle(d, 14, False), triangle(d, 18, False)),
    "Allkoma": lambda d: [frame(d, x, y, x + 8, y + 8) for x in (2, 13) for y in (2, 13)],
    "Compact": lambda d: (d.rectangle([2, 2, 21, 21], outline=GREY), frame(d, 9, 9, 14, 14, YELLOW, RED),
                          arrow_head(d, 4, 12, "r", RED), arrow_head(d, 19, 12, "l", RED),
                          arrow_head(d, 12, 4, "d", RED), arrow_head(d, 12, 19, "u", RED)),
    "CellSize": lambda d: (frame(d, 2, 2, 21, 21), frame(d, 9, 9, 14, 14, YELLOW, RED),
                           arrow_head(d, 5, 12, "l", RED), arrow_head(d, 18, 12, "r", RED),
                           arrow_head(d, 12, 5, "u", RED), arrow_head(d, 12, 18, "d", RED)),
    "SameBack": lambda d: (frame(d, 2, 4, 10, 19, SKY), frame(d, 13, 4, 21, 19, SKY),
                           d.rectangle([5, 8, 8, 12], fill=RED)),
    "KomaAdd": lambda d: (frame(d, 2, 4, 15, 19), d.line([(14, 13), (22, 13)], fill=GREEN, width=3),
                          d.line([(18, 9), (18, 17)], fill=GREEN, width=3)),
    "KomaImp": lambda d: (d.polygon([(2, 2), (8, 2), (11, 5), (11, 13), (2, 13)], fill=LIGHT, outline=INK),
                          frame(d, 11, 11, 21, 21), d.line([(7, 15), (13, 15)], fill=GREEN, width=2),
                          arrow_head(d, 14, 15, "r", GREEN)),
    "KomaMake": lambda d: (frame(d, 1, 14, 6, 19), frame(d, 8, 10, 14, 19), frame(d, 16, 5, 22, 19),
                           d.line([(4, 8), (12, 3)], fill=GREEN, width=1), d.point((3, 3), fill=YELLOW)),
    "KomaAttr": lambda d: (frame(d, 2, 2, 21, 21), [d.rectangle([5, y, 8, y + 3], outline=INK) for y in (5, 10, 15)],
                           [d.line([(10, y + 1), (18, y + 1)], fill=DARK) for y in (5, 10, 15)]),
    "KomaCmt": lambda d: bubble(d, 2, 2, 21, 15),
    "KomaCmt2": lambda d: (frame(d, 8, 10, 21, 21), bubble(d, 1, 1, 15, 11, BLUE)),
    "KomaNum": lambda d: (filmstrip(d), d.rectangle([10, 6, 13, 8], fill=RED)),
    "KomaOrder": lambda d: (filmstrip(d), arrow_head(d, 21, 5, "u", RED), arrow_head(d, 21, 18, "d", RED),
                            d.line([(21, 7), (21, 16)], fill=RED)),
    "KomaOff": lambda d: (frame(d, 2, 2, 17, 17), d.line([(17, 10), (22, 10)], fill=RED),
                          d.line([(10, 17), (10, 22)], fill=RED), d.ellipse([14, 14, 20, 20], outline=RED)),
    "KomaConv": lambda d: (frame(d, 6, 6, 17, 17), d.arc([2, 2, 21, 21], 200, 340, fill=GREEN, width=2),
                           d.arc([2, 2, 21, 21], 20, 160, fill=GREEN, width=2), arrow_head(d, 19, 8, "d", GREEN),
                           arrow_head(d, 4, 15, "u", GREEN)),
    "RoopCnt": lambda d: (loop(d), [d.line([(x, 16), (x, 21)], fill=INK) for x in (14, 17, 20)]),
    "LocalPal": lambda d: (frame(d, 1, 4, 11, 19), frame(d, 12, 4, 22, 19), palette_squares(d, 3, 11),
                           palette_squares(d, 14, 11)),
    "GrobalPal": lambda d: (frame(d, 1, 2, 11, 13), frame(d, 12, 2, 22, 13),
                            [d.rectangle([2 + i * 5, 16, 6 + i * 5, 21], fill=c)
                             for i, c in enumerate((RED, GREEN, BLUE, YELLOW))]),
}
for _m in range(4):
    for _lang in ("e", "j"):
        GLYPHS["KomaDMD%d%s" % (_m, _lang)] = disposal(_m)

# the disposal pictures of methods 1 to 3 are not commands of their own: listed here so
# that gen_bitmaps.py writes them beside the command buttons
EXTRA_BITMAPS = ["KomaDMD%d%s" % (m, lang) for m in (1, 2, 3) for lang in ("e", "j")]
