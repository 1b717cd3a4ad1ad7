#!/bin/sh
# Usage: make_pcx_fixtures.sh OUTDIR
# PCX files written by netpbm, ImageMagick and by hand where no tool writes the case,
# each with NAME.ppm: the pixels netpbm's decoder sees (ImageMagick's where netpbm cannot
# read the file). manifest.txt lists "NAME 0".
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -seed 5 -size 37x23 plasma: -depth 8 src.ppm
convert src.ppm +dither -colors 200 -depth 8 src256.ppm
convert src.ppm +dither -colors 16 -depth 8 src16.ppm
convert src.ppm -monochrome -depth 8 src2.ppm

ppmtopcx -24bit src.ppm > nb_24.pcx 2>/dev/null
ppmtopcx -8bit src256.ppm > nb_8.pcx 2>/dev/null
ppmtopcx src16.ppm > nb_16planes.pcx 2>/dev/null
ppmtopcx src2.ppm > nb_mono.pcx 2>/dev/null
ppmtopcx -xpos 10 -ypos 20 -24bit src.ppm > nb_placed.pcx 2>/dev/null
convert src.ppm im_24.pcx
convert src256.ppm -type Palette im_8.pcx
convert src2.ppm -monochrome im_mono.pcx
python3 "$here/make_hand_pcxs.py" .

: > manifest.txt
for f in *.pcx; do
    name=${f%.pcx}
    case $name in hand_2bit) continue ;; esac
    # (netpbm reads only run-length packed files)
    if ! { pcxtoppm "$f" | ppmtoppm | pamdepth 255 > "$name.ppm"; } 2>/dev/null; then
        convert "$f" -depth 8 "$name.ppm"
    fi
    echo "$name 0" >> manifest.txt
done
echo "$(wc -l < manifest.txt) PCX fixtures in $out"
