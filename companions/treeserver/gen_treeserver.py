#!/usr/bin/env python3
"""Draws the folder-tree server's icon and its version splash bitmap.

usage: gen_treeserver.py OUTDIR
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont


def icon_image(size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = size / 32.0
    # a folder with a small tree of branches on it
    d.rectangle([2 * s, 8 * s, 29 * s, 27 * s], fill=(230, 180, 60, 255))
    d.rectangle([2 * s, 5 * s, 13 * s, 9 * s], fill=(230, 180, 60, 255))
    d.line([9 * s, 12 * s, 9 * s, 24 * s], fill=(70, 50, 20, 255), width=max(1, int(2 * s)))
    for y in (15, 21):
        d.line([9 * s, y * s, 20 * s, y * s], fill=(70, 50, 20, 255), width=max(1, int(2 * s)))
        d.rectangle([20 * s, (y - 2) * s, 25 * s, (y + 2) * s], fill=(40, 90, 170, 255))
    return img


def splash():
    img = Image.new("RGB", (240, 100), (40, 90, 170))
    d = ImageDraw.Draw(img)
    d.rectangle([16, 30, 60, 70], fill=(230, 180, 60))
    d.rectangle([16, 24, 36, 32], fill=(230, 180, 60))
    font = ImageFont.load_default()
    d.text((80, 34), "ZlvTree", fill=(255, 255, 255), font=font)
    d.text((80, 52), "folder-tree server", fill=(220, 230, 255), font=font)
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    icon_image(32).save(os.path.join(out, "zlvtree.ico"), sizes=[(16, 16), (32, 32)])
    splash().save(os.path.join(out, "VersionBmp.bmp"))


if __name__ == "__main__":
    main()
