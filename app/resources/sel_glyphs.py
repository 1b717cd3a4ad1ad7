"""Pictograms of the selection commands whose buttons showed letters (24 x 24, drawn on
the design face by gen_bitmaps.py); they read the same in both languages. Also the cursors
of the selection tools, of Rotate and of Gradation (32 x 32, black and white)."""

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


# ---------------------------------------------------------------- cursors
#
# Each selection tool's cursor is a cross whose centre is the hot spot (the pixel a press
# takes), with a mark of what the tool selects below to the right of it. Outlines are
# "marching ants", black and white dashes, so that they show on dark and light pictures;
# filled parts are black with a white edge. What is not drawn stays transparent.

import math  # noqa: E402

WHITE = (255, 255, 255)
HOT = (7, 7)  # the cross's centre


def cross(d, cx=HOT[0], cy=HOT[1], arm=7):
    """A thin black cross with a white edge; its centre pixel is left white."""
    d.rectangle([cx - 1, cy - arm, cx + 1, cy + arm], fill=WHITE)
    d.rectangle([cx - arm, cy - 1, cx + arm, cy + 1], fill=WHITE)
    d.line([(cx, cy - arm), (cx, cy + arm)], fill=INK)
    d.line([(cx - arm, cy), (cx + arm, cy)], fill=INK)
    d.point((cx, cy), fill=WHITE)


def segment(p, q):
    """The pixels of a line from p to q (both included), in order."""
    (x0, y0), (x1, y1) = p, q
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x1 > x0 else -1), (1 if y1 > y0 else -1)
    err, out = dx + dy, []
    while True:
        out.append((x0, y0))
        if (x0, y0) == (x1, y1):
            return out
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def path(points, closed=True):
    """The pixels along a polyline, each once, in drawing order."""
    pts = list(points) + ([points[0]] if closed else [])
    out = []
    for p, q in zip(pts, pts[1:]):
        for px in segment(p, q):
            if px not in out:
                out.append(px)
    return out


def ants(d, pixels, dash=2):
    """Marching ants along a pixel path: dashes of black and white."""
    for i, px in enumerate(pixels):
        d.point(px, fill=INK if (i // dash) % 2 == 0 else WHITE)


def oval(cx, cy, rx, ry, steps=96):
    pts = []
    for i in range(steps):
        a = 2 * math.pi * i / steps
        p = (int(round(cx + rx * math.cos(a))), int(round(cy + ry * math.sin(a))))
        if not pts or pts[-1] != p:
            pts.append(p)
    return pts


def smooth_loop(points, steps=8):
    """A closed Catmull-Rom curve through the points, as integer pixels."""
    n, pts = len(points), []
    for i in range(n):
        p0, p1, p2, p3 = (points[(i + k) % n] for k in (-1, 0, 1, 2))
        for s in range(steps):
            t = s / steps
            x = 0.5 * (2 * p1[0] + (-p0[0] + p2[0]) * t + (2 * p0[0] - 5 * p1[0] + 4 * p2[0] - p3[0]) * t * t
                       + (-p0[0] + 3 * p1[0] - 3 * p2[0] + p3[0]) * t ** 3)
            y = 0.5 * (2 * p1[1] + (-p0[1] + p2[1]) * t + (2 * p0[1] - 5 * p1[1] + 4 * p2[1] - p3[1]) * t * t
                       + (-p0[1] + 3 * p1[1] - 3 * p2[1] + p3[1]) * t ** 3)
            q = (int(round(x)), int(round(y)))
            if not pts or pts[-1] != q:
                pts.append(q)
    return pts


def rect_cursor(d):
    cross(d)
    ants(d, path([(14, 15), (30, 15), (30, 28), (14, 28)]))


def oval_cursor(d):
    cross(d)
    ants(d, path(oval(22, 22, 8, 6)))


def lasso_cursor(d):
    """Drag polygon select: a freehand loop."""
    cross(d)
    ants(d, path(smooth_loop([(15, 18), (19, 14), (24, 17), (29, 15), (30, 22), (25, 23), (26, 29),
                              (19, 30), (17, 25), (13, 24)])))


def point_polygon_cursor(d):
    """Point-polygon select: a polygon of straight sides whose clicked corners show."""
    cross(d)
    corners = [(15, 16), (27, 14), (29, 25), (21, 22), (17, 29)]
    ants(d, path(corners))
    for x, y in corners:
        d.rectangle([x - 2, y - 2, x + 2, y + 2], outline=WHITE)
        d.rectangle([x - 1, y - 1, x + 1, y + 1], fill=INK)


def picture_cursor(d):
    """Picture select: a patch of one colour with the outline that encloses it."""
    cross(d)
    loop = smooth_loop([(14, 18), (22, 14), (30, 17), (30, 27), (21, 30), (14, 27)])
    ants(d, path(loop))
    patch = smooth_loop([(18, 20), (22, 18), (26, 19), (26, 25), (21, 26), (18, 24)])
    d.polygon(patch, fill=INK, outline=WHITE)


def arc_arrow(d, centre, r, start, end, size=4):
    """A two-pixel black arc with a white edge round centre, radius r, from angle start
    clockwise to end (degrees from 3 o'clock, y downwards), with an arrowhead at its end
    pointing the way it turns."""
    cx, cy = centre
    a = math.radians(end)
    ex, ey = cx + r * math.cos(a), cy + r * math.sin(a)
    tx, ty = -math.sin(a), math.cos(a)  # the way the arc goes on
    nx, ny = math.cos(a), math.sin(a)  # away from the centre
    head = [(ex + (size + 1) * tx, ey + (size + 1) * ty), (ex + size * nx - tx, ey + size * ny - ty),
            (ex - size * nx - tx, ey - size * ny - ty)]
    box = [cx - r - 1, cy - r - 1, cx + r, cy + r]
    d.arc([box[0] - 1, box[1] - 1, box[2] + 1, box[3] + 1], start, end, fill=WHITE, width=4)
    d.polygon(grow(head, 1.6), fill=WHITE)
    d.arc(box, start, end, fill=INK, width=2)
    d.polygon([(round(x), round(y)) for x, y in head], fill=INK)


def grow(poly, by):
    """The polygon with every corner pushed by pixels away from its centre."""
    cx = sum(x for x, _ in poly) / len(poly)
    cy = sum(y for _, y in poly) / len(poly)
    out = []
    for x, y in poly:
        dx, dy = x - cx, y - cy
        n = math.hypot(dx, dy) or 1
        out.append((round(x + by * dx / n), round(y + by * dy / n)))
    return out


def rotate_cursor(d):
    """Rotate: the cross is where the pivot goes; a turning arrow beside it."""
    cross(d)
    arc_arrow(d, (23, 22), 7, 200, 100, 3)


def rotate_drag_cursor(d):
    """Rotate while dragging: two arrows turning round the pointer."""
    cross(d, 15, 15, 3)
    arc_arrow(d, (15, 15), 11, 190, 330, 3)
    arc_arrow(d, (15, 15), 11, 10, 150, 3)


BAYER = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def gradation_cursor(d):
    """Gradation: a ramp from white to black, dithered, in a black frame."""
    cross(d)
    x0, y0, x1, y1 = 13, 17, 30, 28
    d.rectangle([x0 - 1, y0 - 1, x1 + 1, y1 + 1], fill=WHITE)
    d.rectangle([x0, y0, x1, y1], outline=INK)
    for y in range(y0 + 1, y1):
        for x in range(x0 + 1, x1):
            level = (x - x0) * 17 // (x1 - x0)  # 0 (white) to 16 (black)
            if BAYER[y % 4][x % 4] < level:
                d.point((x, y), fill=INK)


# (hot spot: the centre of the cross)
CURSORS = {
    "SelRectCur": (rect_cursor, HOT),
    "SelCircCur": (oval_cursor, HOT),
    "SelPolyCur": (lasso_cursor, HOT),
    "SelPoly2Cur": (point_polygon_cursor, HOT),
    "SelPicCur": (picture_cursor, HOT),
    "RotateCur": (rotate_cursor, HOT),
    "Rotate2Cur": (rotate_drag_cursor, (15, 15)),
    "GradatCur": (gradation_cursor, HOT),
}
