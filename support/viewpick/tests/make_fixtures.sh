#!/bin/sh
# Fixtures of the thumbnail server's and the open-picture dialog's tests, made by
# ImageMagick (with what it makes of them as the expected thumbnails) and python3.
set -e
out="$1"
mkdir -p "$out/server" "$out/grid" "$out/slowgrid" "$out/wild"
s="$out/server"
# a 400 x 200 picture: nearest to 100 x 50, smooth as a box filter. Nearest is
# ImageMagick's point filter, which takes the source pixel under the middle of each
# thumbnail pixel, as the raster core does (this ImageMagick's -sample rounds its
# sampling points differently: for 4 to 1 it takes the second of every four pixels,
# the point filter and the raster core the third)
convert -seed 3 -size 400x200 plasma:fractal -type TrueColor "BMP3:$s/wide.bmp"
convert "$s/wide.bmp" -filter point -resize '100x50!' "$s/wide_point.ppm"
convert "$s/wide.bmp" -filter box -resize '100x50!' "$s/wide_box.ppm"
# a 50 x 20 picture is answered as it is
convert -seed 4 -size 50x20 plasma:fractal -type TrueColor "BMP3:$s/small.bmp"
convert "$s/small.bmp" "$s/small.ppm"
# 300 x 100 pixels at 36 x 72 dpi: shown 600 x 100, answered 100 x 17
convert -seed 5 -size 300x100 plasma:fractal -type TrueColor -units PixelsPerInch -density 36x72 "BMP3:$s/res.bmp"
convert "$s/res.bmp" -filter point -resize '100x17!' "$s/res_point.ppm"
# a damaged picture larger than what the dialog makes itself
python3 - "$s/damaged.bmp" <<'PY'
import sys
open(sys.argv[1], "wb").write(b"BM" + b"\xff" * 12 + b"\x28\x00\x00\x00" + b"\xee" * 8000)
PY
# 10 x 10 pixels at about 1 x 1,000,000 dpi: the resolution ratio alone would ask for a
# picture ten million pixels wide
python3 - "$s/wildres.bmp" <<'PY'
import struct, sys
w, h = 10, 10
row = (w * 3 + 3) & ~3
pixels = bytes((x * 20) % 256 for x in range(row * h))
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, row * h, 39, 39370079, 0, 0)
head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(pixels), 0, 0, 54)
open(sys.argv[1], "wb").write(head + info + pixels)
PY
cp "$s/wildres.bmp" "$out/wild/wildres.bmp"
# pictures of the test type whose loader takes seconds (fmtSLOW.DLL)
python3 - "$s" <<'PY'
import sys
d = sys.argv[1]
open(d + "/slow30.slw", "wb").write(b"SLOW30".ljust(6000, b" "))
open(d + "/slow600.slw", "wb").write(b"SLOW600".ljust(6000, b" "))
open(d + "/slowfail.slw", "wb").write(b"SLOWFAIL10".ljust(6000, b" "))
PY
# a shortcut-free folder of pictures for the grid: eight that the server makes, three
# small ones the dialog makes itself, an animation; dates one minute apart
g="$out/grid"
i=1
for n in 01 02 03 04 05 06 07 08; do
  convert -seed "$i" -size 120x90 plasma:fractal -type TrueColor "BMP3:$g/p$n.bmp"
  touch -d "2020-01-01 10:$n:00" "$g/p$n.bmp"
  i=$((i + 1))
done
for n in 1 2 3; do
  convert -size 20x20 "xc:rgb($((n * 60)),80,160)" -type TrueColor "BMP3:$g/s$n.bmp"
  touch -d "2020-01-02 10:0$n:00" "$g/s$n.bmp"
done
convert -delay 10 -size 30x30 xc:orange xc:teal -loop 0 "$g/anim.gif"
touch -d "2019-12-31 10:00:00" "$g/anim.gif"
# a folder where one picture takes five seconds to load
w="$out/slowgrid"
for n in 1 2 3 4; do
  convert -seed "$n" -size 160x120 plasma:fractal -type TrueColor "BMP3:$w/q$n.bmp"
done
python3 - "$w" <<'PY'
import sys
open(sys.argv[1] + "/slow.slw", "wb").write(b"SLOW50".ljust(6000, b" "))
PY
