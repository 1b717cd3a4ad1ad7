#!/bin/sh
# Usage: make_xbm_fixtures.sh OUTDIR
# X bitmaps written by netpbm (X11 and X10 forms) and ImageMagick, each NAME.xbm with
# NAME.ppm, the pixels netpbm's xbmtopbm reads from it. manifest.txt lists the names.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# source pictures: odd widths so that rows end inside a value
convert -size 37x23 xc:white -fill black -draw 'circle 18,11 18,2' -draw 'line 0,0 36,22' \
        -monochrome s1.pbm
convert -seed 4 -size 10x7 plasma: -monochrome s2.pbm
convert -seed 8 -size 17x9 plasma: -monochrome s3.pbm
convert -size 64x3 pattern:checkerboard -monochrome s4.pbm

pbmtoxbm s1.pbm > pbm_x11.xbm
pbmtoxbm -x10 s1.pbm > pbm_x10.xbm
pbmtoxbm -x10 s3.pbm > pbm_x10_17.xbm
pbmtoxbm s2.pbm > pbm_w10.xbm
convert s3.pbm im_17.xbm
convert s4.pbm im_64.xbm

: > manifest.txt
for f in pbm_*.xbm im_*.xbm; do
    name=${f%.xbm}
    xbmtopbm "$f" | ppmtoppm | pamdepth 255 > "$name.ppm"
    echo "$name" >> manifest.txt
done
echo "$(wc -l < manifest.txt) XBM fixtures in $out"
