#!/usr/bin/env python3
"""Expected results for the trim and distortion tool tests.

    make_trim_fixtures.py OUTDIR

Writes, into OUTDIR:
  src.ppm       a 61 x 47 picture of distinct pixels (red = column * 4, green = row * 5,
                blue a mix), the frame the tools work on;
  crop_*.ppm    its crops by ImageMagick (convert -crop WxH+X+Y +repage), one per line
                of crop.txt: "name x y width height";
  grad.ppm      a 64 x 48 picture whose red byte is the column and green byte the row;
  warp_*.ppm, warp_*_cover.pgm
                its perspective warps onto the quads of warp.txt by ImageMagick with point
                sampling (convert -filter point -distort Perspective) and the pixels each
                covers; warp.txt: "name x0 y0 x1 y1 x2 y2 x3 y3 tolerance", the corners as
                frame positions of the stamped region (the region is the whole picture) and
                the distance within which a stamped pixel's source must lie from
                ImageMagick's: the largest gap between the perspective map and the
                bilinear map of the same corners, plus 1.5 pixels for the samplings.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_draw_fixtures import map_difference, write_ppm  # noqa: E402


def run(*args):
    subprocess.run(args, check=True)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    w, h = 61, 47
    src = os.path.join(out, "src.ppm")
    write_ppm(src, w, h, [v for y in range(h) for x in range(w)
                          for v in ((x * 4) & 255, (y * 5) & 255, (x * 3 + y * 7 + 40) & 255)])
    crops = {"inner": (5, 7, 20, 13), "corner": (40, 30, 21, 17), "column": (60, 0, 1, 47)}
    with open(os.path.join(out, "crop.txt"), "w") as f:
        for name, (x, y, cw, ch) in crops.items():
            run("convert", src, "-crop", "%dx%d+%d+%d" % (cw, ch, x, y), "+repage",
                os.path.join(out, "crop_%s.ppm" % name))
            f.write("%s %d %d %d %d\n" % (name, x, y, cw, ch))

    gw, gh = 64, 48
    grad = os.path.join(out, "grad.ppm")
    write_ppm(grad, gw, gh, [v for y in range(gh) for x in range(gw) for v in (x, y, 128)])
    corners = [(0, 0), (gw - 1, 0), (gw - 1, gh - 1), (0, gh - 1)]
    quads = {
        "keystone": [(4, 2), (60, 6), (63, 47), (0, 40)],
        "pulled": [(0, 0), (63, 0), (55, 38), (0, 47)],
    }
    with open(os.path.join(out, "warp.txt"), "w") as f:
        for name, quad in quads.items():
            lx, ly = min(p[0] for p in quad), min(p[1] for p in quad)
            ow = max(p[0] for p in quad) - lx + 1
            oh = max(p[1] for p in quad) - ly + 1
            rel = [(x - lx, y - ly) for x, y in quad]
            pts = " ".join("%g,%g %g,%g" % (s[0] + 0.5, s[1] + 0.5, t[0] + 0.5, t[1] + 0.5)
                           for s, t in zip(corners, rel))
            png = os.path.join(out, "warp_%s.png" % name)
            run("convert", grad, "-alpha", "set", "-virtual-pixel", "transparent", "-filter", "point",
                "-interpolate", "nearest-neighbor", "-define", "distort:viewport=%dx%d+0+0" % (ow, oh),
                "-distort", "Perspective", pts, png)
            run("convert", png, "-alpha", "off", "-depth", "8", os.path.join(out, "warp_%s.ppm" % name))
            run("convert", png, "-alpha", "extract", "-threshold", "50%", "-depth", "8",
                os.path.join(out, "warp_%s_cover.pgm" % name))
            os.remove(png)
            tol = map_difference([(x + 0.5, y + 0.5) for x, y in corners],
                                 [(x + 0.5, y + 0.5) for x, y in rel], ow, oh) + 1.5
            f.write("%s %s %.2f\n" % (name, " ".join("%d %d" % p for p in quad), tol))


if __name__ == "__main__":
    main()
