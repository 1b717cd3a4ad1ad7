"""The trim tool's cursor over the inside of its rectangle, where a press trims (32 x 32,
black and white, drawn by gen_bitmaps.py): an arrow whose tip is the hot spot, with the
crop marks of the tool's button beside it."""

INK = (0, 0, 0)
WHITE = (255, 255, 255)

ARROW = [(0, 0), (0, 15), (4, 11), (7, 18), (10, 17), (7, 10), (12, 10)]


def trim_exec_cursor(d):
    d.polygon(ARROW, fill=WHITE, outline=INK)
    # the crop marks: two corners that overlap, black on a white edge
    for corner in ([(17, 12), (17, 27), (31, 27)], [(13, 16), (27, 16), (27, 31)]):
        d.line(corner, fill=WHITE, width=4)
    d.line([(17, 12), (17, 27), (30, 27)], fill=INK, width=2)
    d.line([(13, 16), (26, 16), (26, 30)], fill=INK, width=2)


GLYPHS = {}
# (hot spot: the arrow's tip)
CURSORS = {"TrimExecCur": (trim_exec_cursor, (0, 0))}
