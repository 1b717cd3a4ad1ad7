#!/bin/sh
# Usage: make_xpm_fixtures.sh OUTDIR
# X pixmaps written by netpbm and ImageMagick (colour names, short and long hex values,
# 1 and 2 characters per pixel), each NAME.xpm with NAME.ppm, the pixels its maker reads
# from it (netpbm's xpmtoppm does not take ImageMagick's "static const char"). Names holding "_16bit" have more than 256 colours.
# manifest.txt lists the names.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# source pictures, 8 bits per channel (so that every maker writes the same channel values)
convert -size 12x6 xc:navy -fill red -draw 'rectangle 2,1 5,4' -fill '#F0F8FF' -draw 'point 0,0' \
        -fill 'rgb(255,250,250)' -draw 'point 11,5' -fill 'rgb(1,2,3)' -draw 'point 10,5' -depth 8 names.ppm
convert -seed 5 -size 23x11 plasma: +dither -colors 40 -depth 8 s40.ppm
convert -seed 7 -size 29x13 plasma: +dither -colors 90 -depth 8 s90.ppm
convert -seed 9 -size 40x30 plasma: -depth 8 s_many.ppm

ppmtoxpm names.ppm > pbm_names.xpm 2>/dev/null
ppmtoxpm -hexonly s40.ppm > pbm_hex40.xpm 2>/dev/null
ppmtoxpm -hexonly s90.ppm > pbm_cpp2.xpm 2>/dev/null
ppmtoxpm -hexonly s_many.ppm > pbm_many_16bit.xpm 2>/dev/null
convert names.ppm im_names.xpm
convert s40.ppm im_40.xpm
convert s90.ppm im_90.xpm
convert s_many.ppm im_many.xpm  # (ImageMagick reduces it to fewer than 256 colours)

: > manifest.txt
for f in pbm_*.xpm im_*.xpm; do
    name=${f%.xpm}
    case $f in
    # (netpbm's colour list holds "Navy" twice: xpmtoppm reads back another blue than
    # ppmtoxpm named, so the named file is compared with the picture it was made from)
    pbm_names.xpm) cp names.ppm "$name.ppm" ;;
    pbm_*) xpmtoppm "$f" 2>/dev/null | ppmtoppm | pamdepth 255 > "$name.ppm" ;;
    *) convert "$f" -depth 8 "$name.ppm" ;;
    esac
    echo "$name" >> manifest.txt
done
echo "$(wc -l < manifest.txt) XPM fixtures in $out"
