#!/usr/bin/env python3
"""Draws the launcher's application icon and its splash bitmap.

usage: gen_launcher.py OUTDIR
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont


def icon_image(size):
    img = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = size / 32.0
    d.rounded_rectangle([1 * s, 3 * s, 30 * s, 28 * s], radius=4 * s, fill=(36, 80, 160, 255))
    d.polygon([(4 * s, 25 * s), (12 * s, 12 * s), (18 * s, 20 * s), (22 * s, 15 * s), (28 * s, 25 * s)],
              fill=(90, 190, 110, 255))
    d.ellipse([20 * s, 6 * s, 26 * s, 12 * s], fill=(250, 210, 60, 255))
    return img


def splash():
    img = Image.new("RGB", (320, 160), (36, 80, 160))
    d = ImageDraw.Draw(img)
    d.polygon([(0, 160), (90, 70), (150, 130), (210, 90), (320, 160)], fill=(90, 190, 110))
    d.ellipse([240, 20, 280, 60], fill=(250, 210, 60))
    font = ImageFont.load_default()
    d.text((20, 24), "Glimmora", fill=(255, 255, 255), font=font)
    d.text((20, 40), "picture viewer", fill=(220, 230, 255), font=font)
    return img


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    big = icon_image(32)
    big.save(os.path.join(out, "glimmo.ico"), sizes=[(16, 16), (32, 32)])
    splash().save(os.path.join(out, "VersionBmp.bmp"))


if __name__ == "__main__":
    main()
