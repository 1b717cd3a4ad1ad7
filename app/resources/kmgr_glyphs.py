"""Pictograms of the frame manager's command pad (24 x 24, drawn on the design face by
gen_bitmaps.py). The pad loads them as "<name>UpBmp"; they are not commands of the tool
table, so every one is listed in EXTRA_BITMAPS. The pad's import and automatic-making
buttons show the tool table's own KomaImp and KomaMake pictures (resource names do not
tell case apart). The comment button has one picture per language letter."""

INK = (0, 0, 0)
BLUE = (0, 0, 168)
RED = (200, 0, 0)
GREEN = (0, 128, 0)
DARK = (64, 64, 64)
LIGHT = (232, 232, 232)
YELLOW = (232, 200, 0)
SKY = (90, 160, 220)
GREY = (150, 150, 150)
PAPER = (255, 255, 224)


def cell(d, x0, y0, x1, y1, fill=LIGHT, outline=BLUE):
    d.rectangle([x0, y0, x1, y1], fill=fill, outline=outline)


def row_of_cells(d, fill=LIGHT, outline=BLUE, y0=8, y1=17):
    for x in (1, 9, 17):
        cell(d, x, y0, x + 6, y1, fill, outline)


def cross(d, x0, y0, x1, y1, colour=RED, width=2):
    d.line([(x0, y0), (x1, y1)], fill=colour, width=width)
    d.line([(x1, y0), (x0, y1)], fill=colour, width=width)


def plus(d, x, y, colour=GREEN):
    d.line([(x - 4, y), (x + 4, y)], fill=colour, width=3)
    d.line([(x, y - 4), (x, y + 4)], fill=colour, width=3)


def head(d, x, y, direction, colour):
    pts = {"r": [(x + 3, y), (x - 1, y - 3), (x - 1, y + 3)], "l": [(x - 3, y), (x + 1, y - 3), (x + 1, y + 3)],
           "u": [(x, y - 3), (x - 3, y + 1), (x + 3, y + 1)], "d": [(x, y + 3), (x - 3, y - 1), (x + 3, y - 1)]}
    d.polygon(pts[direction], fill=colour)


def new(d):
    cell(d, 3, 3, 16, 20, (255, 255, 255), DARK)
    plus(d, 17, 17)


def delete_restore(d):
    # a frame put aside (greyed, crossed) and the arrow that brings it back
    cell(d, 2, 2, 13, 13, LIGHT, GREY)
    cross(d, 4, 4, 11, 11)
    cell(d, 11, 11, 21, 21)
    d.arc([6, 10, 16, 20], 90, 270, fill=GREEN, width=2)
    head(d, 12, 10, "r", GREEN)


def remove(d):
    # a frame dropped into the bin
    cell(d, 7, 1, 16, 8)
    d.polygon([(4, 11), (19, 11), (17, 22), (6, 22)], fill=GREY, outline=DARK)
    for x in (9, 12, 15):
        d.line([(x, 13), (x, 20)], fill=DARK)
    head(d, 11, 9, "d", RED)


def select_all(d):
    d.rectangle([0, 5, 23, 19], outline=RED)
    row_of_cells(d, YELLOW)


def reverse(d):
    cell(d, 1, 8, 7, 17, SKY)
    cell(d, 9, 8, 15, 17)
    cell(d, 17, 8, 23, 17, YELLOW)
    d.line([(4, 5), (20, 5)], fill=RED)
    head(d, 20, 5, "r", RED)
    d.line([(4, 20), (20, 20)], fill=GREEN)
    head(d, 3, 20, "l", GREEN)


def transparent(d):
    # a checker board shows through the frame where its transparent colour is
    for y in range(2, 22, 4):
        for x in range(2, 22, 4):
            if ((x + y) // 4) % 2:
                d.rectangle([x, y, x + 3, y + 3], fill=GREY)
    d.rectangle([2, 2, 21, 21], outline=BLUE)
    d.ellipse([7, 7, 16, 16], fill=RED)


def interlace(d):
    cell(d, 2, 2, 21, 21, LIGHT, BLUE)
    for y in range(4, 20, 4):
        d.line([(4, y), (19, y)], fill=DARK)
    for y in range(6, 20, 4):
        d.line([(4, y), (19, y)], fill=SKY)


def delay(d):
    d.ellipse([2, 2, 21, 21], fill=(255, 255, 255), outline=DARK)
    d.line([(12, 12), (12, 5)], fill=INK, width=2)
    d.line([(12, 12), (17, 14)], fill=RED, width=2)


def disposal(d):
    cell(d, 2, 2, 15, 15, SKY, DARK)
    d.rectangle([8, 8, 21, 21], fill=LIGHT, outline=DARK)
    d.line([(10, 18), (19, 18)], fill=RED)
    head(d, 19, 18, "r", RED)
    d.line([(17, 10), (17, 16)], fill=RED)


def offset(d):
    d.rectangle([1, 1, 22, 22], outline=GREY)
    cell(d, 9, 9, 20, 20, YELLOW, RED)
    d.line([(3, 5), (9, 5)], fill=BLUE)
    head(d, 9, 5, "r", BLUE)
    d.line([(5, 3), (5, 9)], fill=BLUE)
    head(d, 5, 9, "d", BLUE)


def user_input(d):
    # a mouse that waits for a click
    d.rounded_rectangle([6, 4, 17, 21], radius=5, fill=LIGHT, outline=INK)
    d.line([(6, 11), (17, 11)], fill=INK)
    d.line([(11, 4), (11, 11)], fill=INK)
    d.rectangle([7, 5, 10, 10], fill=RED)


def comment(d):
    cell(d, 9, 10, 22, 22)
    d.rounded_rectangle([1, 1, 15, 11], radius=3, fill=PAPER, outline=BLUE)
    d.polygon([(4, 11), (8, 11), (3, 15)], fill=PAPER, outline=BLUE)
    for y in (4, 7):
        d.line([(4, y), (12, y)], fill=GREY)


def zoom(d):
    cell(d, 1, 9, 8, 16)
    cell(d, 11, 3, 22, 22)
    head(d, 9, 12, "r", RED)
    d.line([(5, 5), (9, 5)], fill=RED)


def to_size(d):
    cell(d, 4, 4, 19, 19)
    d.line([(2, 2), (21, 2)], fill=RED)
    d.line([(2, 0), (2, 4)], fill=RED)
    d.line([(21, 0), (21, 4)], fill=RED)
    d.line([(22, 4), (22, 19)], fill=RED)
    d.line([(20, 4), (23, 4)], fill=RED)
    d.line([(20, 19), (23, 19)], fill=RED)


def colour_tone(d):
    row_of_cells(d)
    d.rectangle([2, 9, 6, 16], fill=RED)
    d.rectangle([10, 9, 14, 16], fill=GREEN)
    d.rectangle([18, 9, 22, 16], fill=BLUE)


def colour_mode(d):
    # many colours to few
    for i, c in enumerate((RED, YELLOW, GREEN, SKY, BLUE, (160, 0, 160))):
        d.rectangle([1 + i * 2, 3, 2 + i * 2, 20], fill=c)
    head(d, 16, 12, "r", INK)
    d.rectangle([18, 3, 22, 11], fill=RED)
    d.rectangle([18, 12, 22, 20], fill=BLUE)


GLYPHS = {
    "komaNew": new,
    "komaDelete": delete_restore,
    "komaFree": remove,
    "komaAllSel": select_all,
    "komaMOrder": reverse,
    "komaTrans": transparent,
    "komaIntl": interlace,
    "komaDelay": delay,
    "komaDispm": disposal,
    "komaOffset": offset,
    "komaUseri": user_input,
    "komaCommente": comment,
    "komaCommentj": comment,
    "komaMag": zoom,
    "komaSize": to_size,
    "komaColor": colour_tone,
    "komaColSub": colour_mode,
}

EXTRA_BITMAPS = list(GLYPHS)
