#!/bin/sh
# Usage: make_tile_fixtures.sh OUTDIR
# Bitmap files of 1, 4, 8, 24 and 32 bits at the widths around the tile size, written by
# independent programs (netpbm's ppmtobmp, ImageMagick for 32 bits), each with NAME.ppm:
# the pixels netpbm's decoder (bmptopnm) sees. manifest.txt lists the names.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
: > manifest.txt
for w in 1 255 256 257 513; do
    convert -seed $w -size ${w}x3 plasma: -depth 8 src.ppm
    convert src.ppm +dither -colors 200 -depth 8 src256.ppm
    convert src.ppm +dither -colors 16 -depth 8 src16.ppm
    convert src.ppm -monochrome -depth 8 src2.ppm
    ppmtobmp -bpp 1 src2.ppm > w${w}_1.bmp 2>/dev/null
    ppmtobmp -bpp 4 src16.ppm > w${w}_4.bmp 2>/dev/null
    ppmtobmp -bpp 8 src256.ppm > w${w}_8.bmp 2>/dev/null
    ppmtobmp -bpp 24 src.ppm > w${w}_24.bmp 2>/dev/null
    convert src.ppm -alpha on -channel A -evaluate set 50% +channel -define bmp3:alpha=true BMP3:w${w}_32.bmp
    for b in 1 4 8 24 32; do
        bmptopnm w${w}_$b.bmp 2>/dev/null | ppmtoppm > w${w}_$b.ppm
        echo "w${w}_$b" >> manifest.txt
    done
done
rm -f src*.ppm
