#!/usr/bin/env python3
"""Expected results for the seed fill, raster and warp tests of the drawing engine.

    make_draw_fixtures.py OUTDIR

Writes, into OUTDIR:
  fill/       pictures (PPM), the region each case must find (PGM, 255 = in the region)
              and cases.txt: "name picture x y border tolerance neighbour x0 y0 x1 y1"
              (border -1 = the seed's colour, else a COLORREF in decimal; the box is the
              region's, or x, y, x - 1, y - 1 when there is none). The regions come from
              a breadth-first flood written here from the fill's rules: 4-neighbours; a
              pixel matches a colour when the bytes are equal (tolerance 0) or the summed
              squared byte differences are at most tolerance^2; neighbour mode compares a
              pixel with the neighbour it is reached from; border mode takes every pixel
              that does not match the border colour.
  raster/     a 300 x 270 picture with alpha, its mirror images (convert -flip, -flop),
              quarter turns (pamflip -ccw, -r180, -cw), cyclic shifts (convert -roll) and
              a 3x enlargement of a corner of it (convert -sample 300%).
  warp/       a 128 x 100 picture whose red byte is the column and green byte the row,
              and its perspective warps onto general quads by ImageMagick with point
              sampling (convert -filter point -interpolate nearest-neighbor -distort
              Perspective), as PPM plus coverage PGM; cases.txt: "name x0 y0 x1 y1 x2 y2
              x3 y3 tolerance" with the target corners and the distance in pixels within
              which the tests must find each source position. The tolerance is the
              largest distance, over the quad, between the perspective map and a bilinear
              map of the same corners (the two agree at the corners and along the edges
              and part inside), plus 1.5 pixels for the two samplings' rounding.
"""
import math
import os
import random
import subprocess
import sys


def write_ppm(path, w, h, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(bytes(rgb))


def write_pgm(path, w, h, grey):
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (w, h))
        f.write(bytes(grey))


def read_pnm(path):
    """(width, height, channels, bytes) of a binary PGM or PPM."""
    data = open(path, "rb").read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    channels = {b"P5": 1, b"P6": 3}[fields[0]]
    w, h = int(fields[1]), int(fields[2])
    return w, h, channels, data[pos:pos + w * h * channels]


def run(*args):
    subprocess.run(args, check=True)


def run_to(path, *args):
    with open(path, "wb") as f:
        subprocess.run(args, check=True, stdout=f)


# ---------------------------------------------------------------- seed fill

def flood(w, h, px, sx, sy, border, tol, neighbour):
    """Set of (x, y) of the region, from the rules in the module text."""
    def close(a, b):
        if tol == 0:
            return a == b
        return sum((a[k] - b[k]) ** 2 for k in range(3)) <= tol * tol

    if border >= 0:
        bc = (border & 255, (border >> 8) & 255, (border >> 16) & 255)  # r, g, b
        accept = lambda p, q: not close(p, bc)
    elif tol > 0 and neighbour:
        accept = lambda p, q: close(p, q)
    else:
        seed = px[sy][sx]
        accept = lambda p, q: close(p, seed)
    if not (0 <= sx < w and 0 <= sy < h) or not accept(px[sy][sx], px[sy][sx]):
        return set()
    region = {(sx, sy)}
    todo = [(sx, sy)]
    while todo:
        x, y = todo.pop()
        for nx, ny in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if 0 <= nx < w and 0 <= ny < h and (nx, ny) not in region and accept(px[ny][nx], px[y][x]):
                region.add((nx, ny))
                todo.append((nx, ny))
    return region


def fill_fixtures(out):
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(20261217)
    pictures = {}

    def picture(name, w, h, fn):
        px = [[fn(x, y) for x in range(w)] for y in range(h)]
        pictures[name] = (w, h, px)
        write_ppm(os.path.join(out, name + ".ppm"), w, h, [c for row in px for p in row for c in p])

    # two colours at random, the first a little more likely: large regions that reach
    # across the tile edges at 256, and pixels that touch them only diagonally
    two = [(200, 40, 10), (20, 90, 230)]
    picture("two", 300, 270, lambda x, y: two[0] if rnd.random() < 0.62 else two[1])
    # a plain colour with pixels 5 and 6 apart on every channel (75 <= 100 < 108)
    near = [(100, 100, 100)] * 6 + [(105, 105, 105), (106, 106, 106), (94, 94, 94), (95, 95, 95)]
    picture("near", 280, 40, lambda x, y: rnd.choice(near))
    # grey steps of 1 per column
    picture("ramp", 256, 12, lambda x, y: (x, x, x))
    # a smooth field with small random steps, for neighbour mode
    picture("smooth", 270, 260, lambda x, y: tuple(
        max(0, min(255, int(128 + 90 * math.sin(x / (23.0 + 7 * k) + y / (31.0 - 5 * k)) + rnd.randint(-3, 3))))
        for k in range(3)))
    # walls of one colour (pure red, and reds near it) over many colours, for border mode
    def maze(x, y):
        if (x, y) == (16, 20):  # a wall pixel of exactly the border colour
            return (255, 0, 0)
        if (x % 16 == 0 and (y // 16) % 5 != 0) or (y % 16 == 0 and (x // 16) % 7 != 3):
            return rnd.choice([(255, 0, 0), (255, 0, 0), (250, 3, 2)])
        return (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
    picture("maze", 300, 290, maze)
    # a checkerboard: every region is one pixel
    picture("checker", 9, 7, lambda x, y: (0, 0, 0) if (x + y) % 2 else (255, 255, 255))
    picture("one", 1, 1, lambda x, y: (7, 8, 9))
    picture("row", 9, 1, lambda x, y: (0, 0, 0) if x == 4 else (50, 50, 50))
    picture("column", 1, 9, lambda x, y: (0, 0, 0) if y == 2 else (50, 50, 50))

    red = 0x0000FF  # COLORREF of pure red
    cases = [
        ("two_a", "two", 0, 0, -1, 0, 0), ("two_b", "two", 299, 269, -1, 0, 0),
        ("two_c", "two", 255, 100, -1, 0, 0), ("two_d", "two", 256, 3, -1, 0, 0),
        ("two_e", "two", 150, 135, -1, 0, 1),
        ("near_10", "near", 0, 0, -1, 10, 0), ("near_10n", "near", 139, 20, -1, 10, 1),
        ("ramp_3n", "ramp", 40, 5, -1, 3, 1), ("ramp_3", "ramp", 40, 5, -1, 3, 0),
        ("ramp_0", "ramp", 255, 11, -1, 0, 0),
        ("smooth_12n", "smooth", 130, 130, -1, 12, 1), ("smooth_5n", "smooth", 0, 259, -1, 5, 1),
        ("smooth_30", "smooth", 269, 0, -1, 30, 0),
        ("maze_b0", "maze", 8, 8, red, 0, 0), ("maze_b10", "maze", 250, 250, red, 10, 0),
        ("maze_b10n", "maze", 100, 200, red, 10, 1), ("maze_wall", "maze", 16, 20, red, 0, 0),
        ("checker", "checker", 4, 3, -1, 0, 0), ("checker_b", "checker", 0, 0, 0x000000, 0, 0),
        ("one", "one", 0, 0, -1, 0, 0), ("one_b", "one", 0, 0, 0x090807, 0, 0),
        ("row", "row", 8, 0, -1, 0, 0), ("row_b", "row", 0, 0, 0, 0, 0),
        ("column", "column", 0, 8, -1, 0, 0),
    ]
    with open(os.path.join(out, "cases.txt"), "w") as f:
        for name, pic, x, y, border, tol, neighbour in cases:
            w, h, px = pictures[pic]
            region = flood(w, h, px, x, y, border, tol, neighbour)
            grey = bytearray(w * h)
            for (rx, ry) in region:
                grey[ry * w + rx] = 255
            write_pgm(os.path.join(out, name + ".pgm"), w, h, grey)
            if region:
                box = (min(p[0] for p in region), min(p[1] for p in region),
                       max(p[0] for p in region), max(p[1] for p in region))
            else:
                box = (x, y, x - 1, y - 1)
            f.write("%s %s %d %d %d %d %d %d %d %d %d\n" % ((name, pic, x, y, border, tol, neighbour) + box))


# ---------------------------------------------------------------- raster

def raster_fixtures(out):
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(7)
    w, h = 300, 270
    src = os.path.join(out, "src.ppm")
    alpha = os.path.join(out, "alpha.pgm")
    write_ppm(src, w, h, [rnd.randrange(256) for _ in range(w * h * 3)])
    write_pgm(alpha, w, h, [rnd.randrange(256) for _ in range(w * h)])
    for pic, stem in ((src, "src"), (alpha, "alpha")):
        ext = pic[-4:]
        run("convert", pic, "-flip", os.path.join(out, stem + "_flip" + ext))
        run("convert", pic, "-flop", os.path.join(out, stem + "_flop" + ext))
        run_to(os.path.join(out, stem + "_ccw" + ext), "pamflip", "-ccw", pic)
        run_to(os.path.join(out, stem + "_r180" + ext), "pamflip", "-r180", pic)
        run_to(os.path.join(out, stem + "_cw" + ext), "pamflip", "-cw", pic)
        for name, roll in (("r5", "+5+0"), ("l7", "-7+0"), ("d9", "+0+9"), ("u4", "+0-4")):
            run("convert", pic, "-roll", roll, os.path.join(out, stem + "_roll_" + name + ext))
    small = os.path.join(out, "small.ppm")
    run("convert", src, "-crop", "37x23+0+0", "+repage", small)
    run("convert", small, "-sample", "300%", os.path.join(out, "small_x3.ppm"))


# ---------------------------------------------------------------- warp

def bilinear_form(q):
    c = [sum(p[i] for p in q) / 4 for i in (0, 1)]
    a = [(-q[0][i] + q[1][i] + q[2][i] - q[3][i]) / 4 for i in (0, 1)]
    b = [(-q[0][i] - q[1][i] + q[2][i] + q[3][i]) / 4 for i in (0, 1)]
    d = [(q[0][i] - q[1][i] + q[2][i] - q[3][i]) / 4 for i in (0, 1)]
    return c, a, b, d


def bilinear_inverse(f, p):
    c, a, b, d = f
    px, py = p[0] - c[0], p[1] - c[1]
    qa = a[0] * d[1] - a[1] * d[0]
    qb = a[0] * b[1] - a[1] * b[0] + d[0] * py - d[1] * px
    qc = b[0] * py - b[1] * px
    if abs(qa) < 1e-12:
        us = [-qc / qb]
    else:
        disc = qb * qb - 4 * qa * qc
        if disc < 0:
            return None
        us = [(-qb + math.sqrt(disc)) / (2 * qa), (-qb - math.sqrt(disc)) / (2 * qa)]
    best = None
    for u in us:
        d1, d2 = b[0] + d[0] * u, b[1] + d[1] * u
        v = (px - a[0] * u) / d1 if abs(d1) >= abs(d2) else (py - a[1] * u) / d2
        if best is None or u * u + v * v < best[0]:
            best = (u * u + v * v, u, v)
    return best[1], best[2]


def homography(src, dst):
    """Coefficients of the projective map taking dst points to src points."""
    rows = []
    for (x, y), (sx, sy) in zip(dst, src):
        rows.append([x, y, 1, 0, 0, 0, -sx * x, -sx * y, sx])
        rows.append([0, 0, 0, x, y, 1, -sy * x, -sy * y, sy])
    n = 8
    for i in range(n):
        p = max(range(i, n), key=lambda r: abs(rows[r][i]))
        rows[i], rows[p] = rows[p], rows[i]
        for r in range(n):
            if r != i:
                f = rows[r][i] / rows[i][i]
                rows[r] = [rows[r][k] - f * rows[i][k] for k in range(n + 1)]
    return [rows[i][n] / rows[i][i] for i in range(n)]


def map_difference(source, target, w, h):
    """Largest distance between the bilinear and the perspective source points."""
    ft, fs = bilinear_form(target), bilinear_form(source)
    hm = homography(source, target)
    worst = 0.0
    for r in range(h):
        for c in range(w):
            uv = bilinear_inverse(ft, (c + 0.5, r + 0.5))
            if uv is None or abs(uv[0]) > 1 or abs(uv[1]) > 1:
                continue
            u, v = uv
            bx = fs[0][0] + fs[1][0] * u + fs[2][0] * v + fs[3][0] * u * v
            by = fs[0][1] + fs[1][1] * u + fs[2][1] * v + fs[3][1] * u * v
            x, y = c + 0.5, r + 0.5
            den = hm[6] * x + hm[7] * y + 1
            px, py = (hm[0] * x + hm[1] * y + hm[2]) / den, (hm[3] * x + hm[4] * y + hm[5]) / den
            worst = max(worst, math.hypot(bx - px, by - py))
    return worst


def warp_fixtures(out):
    os.makedirs(out, exist_ok=True)
    w, h = 128, 100
    grad = os.path.join(out, "grad.ppm")
    write_ppm(grad, w, h, [v for y in range(h) for x in range(w) for v in (x, y, (x * 7 + y * 13) & 255)])
    corners = [(0, 0), (w - 1, 0), (w - 1, h - 1), (0, h - 1)]
    quads = {
        "mild": [(2, 1), (129, 0), (131, 101), (0, 99)],
        "keystone": [(5, 2), (125, 10), (131, 107), (1, 95)],
        "turned": [(20, 0), (140, 15), (130, 120), (0, 100)],
        "shifted": [(-20, -15), (115, -12), (120, 80), (-17, 87)],
    }
    with open(os.path.join(out, "cases.txt"), "w") as f:
        for name, quad in quads.items():
            lx, ly = min(p[0] for p in quad), min(p[1] for p in quad)
            ow = max(p[0] for p in quad) - lx + 1
            oh = max(p[1] for p in quad) - ly + 1
            rel = [(x - lx, y - ly) for x, y in quad]
            # corners stand for pixel centres on both sides
            pts = " ".join("%g,%g %g,%g" % (s[0] + 0.5, s[1] + 0.5, t[0] + 0.5, t[1] + 0.5)
                           for s, t in zip(corners, rel))
            png = os.path.join(out, name + ".png")
            run("convert", grad, "-alpha", "set", "-virtual-pixel", "transparent", "-filter", "point",
                "-interpolate", "nearest-neighbor", "-define", "distort:viewport=%dx%d+0+0" % (ow, oh),
                "-distort", "Perspective", pts, png)
            run("convert", png, "-alpha", "off", "-depth", "8", os.path.join(out, name + ".ppm"))
            run("convert", png, "-alpha", "extract", "-threshold", "50%", "-depth", "8",
                os.path.join(out, name + "_cover.pgm"))
            os.remove(png)
            src_c = [(x + 0.5, y + 0.5) for x, y in corners]
            dst_c = [(x + 0.5, y + 0.5) for x, y in rel]
            tol = map_difference(src_c, dst_c, ow, oh) + 1.5
            f.write("%s %s %.2f\n" % (name, " ".join("%d %d" % p for p in quad), tol))


def main():
    out = sys.argv[1]
    fill_fixtures(os.path.join(out, "fill"))
    raster_fixtures(os.path.join(out, "raster"))
    warp_fixtures(os.path.join(out, "warp"))


if __name__ == "__main__":
    main()
