#!/bin/sh
# Usage: make_pct_fixtures.sh OUTDIR
# QuickDraw pictures written by ImageMagick and netpbm, each with NAME.ppm: the pixels
# ImageMagick reads back; and pictures made by hand (make_hand_picts.py) for what no
# tool writes, with the pixels they were made from. ImageMagick's reader takes 0x91 rows
# as packed, shows old bit maps black and stops at text opcodes, so only the hand-made
# pictures outside those cases are read back by it and must agree.
# manifest.txt lists the pictures that must load; vector.pct must not.
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -seed 7 -size 37x23 plasma: -depth 8 src.ppm
convert -seed 9 -size 300x5 plasma: -depth 8 wide.ppm
convert src.ppm +dither -colors 200 -depth 8 src200.ppm
convert wide.ppm +dither -colors 100 -depth 8 wide100.ppm

convert src.ppm PICT:im_rgb.pct
convert wide.ppm PICT:im_wide_rgb.pct
convert src200.ppm -type Palette PICT:im_pal.pct
convert wide100.ppm -type Palette PICT:im_wide_pal.pct
convert src.ppm -monochrome PICT:im_mono.pct
ppmtopict src200.ppm > nb_pal.pct 2>/dev/null
ppmtopict wide100.ppm > nb_wide_pal.pct 2>/dev/null
for f in im_*.pct nb_*.pct; do
    convert "$f" -depth 8 "ppm:${f%.pct}.ppm"
done

python3 "$here/make_hand_picts.py" .
for name in hand_32bit_alpha hand_v2_reserved_low; do
    convert "$name.pct" -depth 8 "ppm:$name.im.ppm"
    if [ "$(compare -metric AE "$name.im.ppm" "$name.ppm" null: 2>&1)" != 0 ]; then
        echo "ImageMagick reads $name.pct differently from what it was made of" >&2
        exit 1
    fi
    rm -f "$name.im.ppm"
done

: > manifest.txt
for f in *.pct; do
    [ "$f" = vector.pct ] || echo "${f%.pct}" >> manifest.txt
done
echo "$(wc -l < manifest.txt) PICT fixtures in $out"
