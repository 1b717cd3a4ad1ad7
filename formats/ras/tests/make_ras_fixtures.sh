#!/bin/sh
# Usage: make_ras_fixtures.sh OUTDIR
# Sun rasters written by netpbm and ImageMagick, plain and byte-encoded, each NAME.ras
# with NAME.ppm, the pixels netpbm's rasttopnm reads from it. manifest.txt lists the names.
set -eu
out=$1
cmp=$(cd "$(dirname "$0")/../../tests" && pwd)/ppmcmp.py
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# source pictures: odd widths so that rows carry a pad byte
convert -seed 3 -size 31x17 plasma: s24.ppm
convert -seed 5 -size 23x11 plasma: +dither -colors 40 -type Palette s8.png
convert s8.png s8.ppm
convert -size 37x9 gradient:black-white -colorspace Gray s8g.pgm
convert -size 300x200 xc:'#3366cc' flat.ppm
convert -seed 7 -size 29x9 plasma: -colorspace Gray -threshold 50% -type Bilevel s1.pbm

# (pnmtorast byte-encodes 8-bit pictures only; ImageMagick writes RGB-order 24-bit files)
pnmtorast -standard s24.ppm > pbm_24.ras 2>/dev/null
pnmtorast -standard s8.ppm > pbm_8map.ras 2>/dev/null
pnmtorast -rle s8.ppm > pbm_8map_rle.ras 2>/dev/null
pnmtorast -standard s8g.pgm > pbm_8grey.ras 2>/dev/null
pnmtorast -rle flat.ppm > pbm_flat_rle.ras 2>/dev/null
# (1-bit pictures get no colour map: a set bit is black; ImageMagick cannot read
# the byte-encoded one)
pnmtorast -standard s1.pbm > pbm_1.ras 2>/dev/null
pnmtorast -rle s1.pbm > pbm_1_rle.ras 2>/dev/null
convert s24.ppm im_24.ras
convert s8.png im_8.ras

: > manifest.txt
for f in pbm_*.ras im_*.ras; do
    name=${f%.ras}
    rasttopnm "$f" 2>/dev/null | ppmtoppm | pamdepth 255 > "$name.ppm"
    # the fixtures without a colour map read alike in ImageMagick, so that the pixels
    # we compare against are not one program's own reading
    case $name in pbm_1|pbm_24|pbm_8grey)
        convert "$f" -depth 8 "$name.im.ppm"
        if ! python3 "$cmp" "$name.im.ppm" "$name.ppm" 0; then
            echo "ImageMagick and netpbm read $f differently" >&2
            exit 1
        fi ;;
    esac
    echo "$name" >> manifest.txt
done
echo "$(wc -l < manifest.txt) Sun raster fixtures in $out"
