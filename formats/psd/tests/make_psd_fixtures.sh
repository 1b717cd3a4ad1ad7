#!/bin/sh
# Usage: make_psd_fixtures.sh OUTDIR
# Layered-document files written by ImageMagick, each with NAME.ppm: the merged image
# ImageMagick reads back, or (where its reader refuses its own indexed and layered files
# or blends the alpha channel in) the picture it was given to write.
# manifest.txt lists the names that must load.
# cmyk.psd and rgb16.psd are files this reader must refuse.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -seed 7 -size 37x23 plasma: -depth 8 src.ppm
convert -seed 9 -size 300x5 plasma: -depth 8 wide.ppm
convert src.ppm +dither -colors 200 -depth 8 src200.ppm
convert -size 20x10 xc:red -depth 8 red.ppm

readback() { # NAME: ImageMagick's reading of the merged image
    convert "$1.psd[0]" -alpha off -depth 8 "ppm:$1.ppm"
}
convert src.ppm -compress None rgb_raw.psd && readback rgb_raw
convert src.ppm -compress RLE rgb_rle.psd && readback rgb_rle
convert wide.ppm -compress RLE wide_rle.psd && readback wide_rle
convert src.ppm -colorspace gray -compress None gray_raw.psd && readback gray_raw
convert src.ppm -colorspace gray -compress RLE gray_rle.psd && readback gray_rle
# (ImageMagick reads a merged image with alpha back blended; the colour channels hold
# the picture as given)
convert src.ppm -alpha set -channel A -fx 'i/w' +channel -compress None rgba_raw.psd
cp src.ppm rgba_raw.ppm
convert src.ppm -alpha set -channel A -fx 'j/h' +channel -compress RLE rgba_rle.psd
cp src.ppm rgba_rle.ppm
convert src.ppm -colorspace gray -alpha set -channel A -fx 'i/w' +channel gray_alpha.psd && readback gray_alpha
convert src200.ppm -type Palette -compress None indexed.psd
cp src200.ppm indexed.ppm
# the merged image is the first picture; the red square travels only as a layer
convert src.ppm red.ppm -compress RLE layers_rle.psd
cp src.ppm layers_rle.ppm
convert src.ppm red.ppm -compress None layers_raw.psd
cp src.ppm layers_raw.ppm

convert src.ppm -colorspace cmyk cmyk.psd
convert src.ppm -depth 16 rgb16.psd

: > manifest.txt
for f in *.psd; do
    case $f in cmyk.psd | rgb16.psd) continue ;; esac
    echo "${f%.psd}" >> manifest.txt
done
echo "$(wc -l < manifest.txt) PSD fixtures in $out"
