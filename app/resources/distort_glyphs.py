"""Pictogram of the distortion tool's button (24 x 24, drawn on the design face by
gen_bitmaps.py): a picture pulled into a slanted quadrilateral by its four corner handles,
one of them being dragged outwards. No letters: it reads the same in both languages.
Also the tool's cursor (32 x 32, black and white)."""

INK = (0, 0, 0)
BLUE = (0, 0, 168)
RED = (200, 0, 0)
SKY = (90, 160, 220)
GREEN = (0, 128, 0)
LIGHT = (232, 232, 232)


def distortion(d):
    quad = [(3, 5), (16, 2), (21, 20), (5, 17)]
    d.polygon(quad, fill=LIGHT, outline=BLUE)
    # the picture inside follows the shape: sky over a green hill
    d.polygon([(4, 6), (15, 3), (18, 11), (5, 12)], fill=SKY)
    d.polygon([(5, 12), (18, 11), (20, 19), (6, 16)], fill=GREEN)
    d.line(quad + [quad[0]], fill=BLUE)
    for x, y in quad[:3] + [quad[3]]:
        d.rectangle([x - 1, y - 1, x + 1, y + 1], fill=INK)
    # the dragged corner: a red handle and the way it went
    d.rectangle([19, 18, 22, 21], fill=RED)
    d.line([(15, 14), (19, 18)], fill=RED)


WHITE = (255, 255, 255)


def distortion_cursor(d):
    """The tool's cursor: a cross whose centre is the hot spot (where a region starts or a
    corner is taken), beside a small slanted quadrilateral with its corner handles."""
    # the cross, black with a white edge so that it shows on dark and light pictures
    d.rectangle([6, 0, 8, 14], fill=WHITE)
    d.rectangle([0, 6, 14, 8], fill=WHITE)
    d.line([(7, 0), (7, 14)], fill=INK)
    d.line([(0, 7), (14, 7)], fill=INK)
    d.point((7, 7), fill=WHITE)
    quad = [(14, 15), (27, 12), (30, 28), (16, 26)]
    d.polygon(quad, fill=WHITE, outline=INK)
    for x, y in quad:
        d.rectangle([x - 1, y - 1, x + 1, y + 1], fill=INK)


GLYPHS = {"Distortion": distortion}
# (hot spot: the centre of the cross)
CURSORS = {"DistortionCur": (distortion_cursor, (7, 7))}
