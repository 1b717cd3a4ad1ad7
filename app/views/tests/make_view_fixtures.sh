#!/bin/sh
# Fixtures of the views' tests, made by ImageMagick: an animated GIF with offsets, a
# transparent colour and the disposal methods none, background and previous, and its
# frames as ImageMagick coalesces them, transparent areas in the views' background
# colour (0x408080 as a COLORREF: red 0x80, green 0x80, blue 0x40).
set -e
out="$1"
mkdir -p "$out"
convert -delay 10 -dispose none -size 40x30 xc:red \
  \( -dispose background -size 20x10 xc:blue -repage +5+5 \) \
  \( -dispose previous -size 12x12 xc:none -fill lime -draw 'rectangle 2,2 9,9' -repage +14+8 \) \
  \( -dispose none -size 8x8 xc:yellow -repage +30+20 \) -loop 0 "$out/anim.gif"
convert "$out/anim.gif" -coalesce -background '#808040' -alpha remove "$out/coal_%d.ppm"
# a 24-bit picture of many colours and what -sample makes of it at 200 %
convert -seed 7 -size 120x90 plasma:fractal -type TrueColor "BMP3:$out/pic.bmp"
convert "$out/pic.bmp" -sample 200% "$out/pic200.ppm"
