#!/bin/sh
# Usage: make_bmp_fixtures.sh OUTDIR
# Bitmap files written by independent programs (netpbm, ImageMagick) and by hand where no
# tool writes the case, each with NAME.ppm: the pixels netpbm's decoder sees (ImageMagick's
# where netpbm cannot read the file). manifest.txt lists "NAME SHIFT", SHIFT being the bits
# to drop from each channel before comparing (3 for 16-bit files).
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -seed 7 -size 37x23 plasma: -depth 8 src.ppm
convert src.ppm +dither -colors 200 -depth 8 src256.ppm
convert src.ppm +dither -colors 16 -depth 8 src16.ppm
convert src.ppm -monochrome -depth 8 src2.ppm

ppmtobmp -bpp 1 src2.ppm > ppm_1.bmp 2>/dev/null
ppmtobmp -bpp 4 src16.ppm > ppm_4.bmp 2>/dev/null
ppmtobmp -bpp 8 src256.ppm > ppm_8.bmp 2>/dev/null
ppmtobmp -bpp 24 src.ppm > ppm_24.bmp 2>/dev/null
ppmtobmp -os2 -bpp 1 src2.ppm > ppm_os2_1.bmp 2>/dev/null
ppmtobmp -os2 -bpp 4 src16.ppm > ppm_os2_4.bmp 2>/dev/null
ppmtobmp -os2 -bpp 8 src256.ppm > ppm_os2_8.bmp 2>/dev/null
ppmtobmp -os2 -bpp 24 src.ppm > ppm_os2_24.bmp 2>/dev/null
convert src.ppm BMP3:im_bmp3_24.bmp
convert src256.ppm -type Palette -compress None BMP3:im_bmp3_8.bmp
convert src16.ppm -type Palette -compress None BMP3:im_bmp3_16col.bmp
convert src2.ppm -type Palette BMP3:im_bmp3_2col.bmp
convert src256.ppm -type Palette -compress RLE BMP3:im_rle8.bmp
convert src.ppm BMP2:im_bmp2_24.bmp
convert src256.ppm -type Palette BMP2:im_bmp2_8.bmp
python3 "$here/make_hand_bmps.py" .

: > manifest.txt
for f in *.bmp; do
    name=${f%.bmp}
    # (netpbm takes 16-bit bit fields as 5-5-5 whatever the masks say)
    if [ "$name" = hand_565 ] || ! { bmptopnm "$f" | ppmtoppm | pamdepth 255 > "$name.ppm"; } 2>/dev/null; then
        convert "$f" -depth 8 "$name.ppm"
    fi
    case $name in hand_5*) shift=3 ;; *) shift=0 ;; esac
    echo "$name $shift" >> manifest.txt
done
echo "$(wc -l < manifest.txt) bitmap fixtures in $out"
