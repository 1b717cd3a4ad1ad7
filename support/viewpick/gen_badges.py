#!/usr/bin/env python3
"""Draws the grid's badge bitmaps: animation and interlace, big (for 104-pixel cells)
and small (for the smaller cells).

usage: gen_badges.py OUTDIR
"""
import os
import sys

from PIL import Image, ImageDraw

FACE = (192, 192, 192)


def animation(size):
    img = Image.new("RGB", (size, size), FACE)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, size - 1, size - 1], outline=(0, 0, 0), fill=(255, 255, 224))
    # three film frames
    w = (size - 4) // 3
    for k in range(3):
        x = 2 + k * w
        d.rectangle([x, 3, x + w - 2, size - 4], fill=(40, 110, 200) if k != 1 else (220, 70, 60))
    return img


def interlace(size):
    img = Image.new("RGB", (size, size), FACE)
    d = ImageDraw.Draw(img)
    d.rectangle([0, 0, size - 1, size - 1], outline=(0, 0, 0), fill=(255, 255, 255))
    for y in range(2, size - 2, 2):
        d.line([2, y, size - 3, y], fill=(30, 140, 60))
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    animation(14).save(os.path.join(out, "animation.bmp"))
    interlace(14).save(os.path.join(out, "interlace.bmp"))
    animation(9).save(os.path.join(out, "animationS.bmp"))
    interlace(9).save(os.path.join(out, "interlaceS.bmp"))


if __name__ == "__main__":
    main()
