#!/bin/sh
# Usage: make_tga_fixtures.sh OUTDIR
# Targa files written by netpbm, ImageMagick and by hand where no tool writes the case,
# each with NAME.ppm: the pixels netpbm's decoder sees; NAME.alpha.pgm the alpha channel
# where the file has one. manifest.txt lists "NAME SHIFT", SHIFT being the bits to drop
# from each channel before comparing (3 for files with 5-bit channels).
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -seed 11 -size 37x23 plasma: -depth 8 src.ppm
convert src.ppm +dither -colors 200 -depth 8 src256.ppm
convert src.ppm -colorspace Gray -depth 8 srcgrey.pgm

pamtotga -rgb -norle src.ppm > nb_rgb.tga
pamtotga -rgb src.ppm > nb_rgb_rle.tga
pamtotga -cmap -norle src256.ppm > nb_cmap.tga
pamtotga -cmap src256.ppm > nb_cmap_rle.tga
pamtotga -cmap16 -norle src256.ppm > nb_cmap16.tga
pamtotga -mono -norle srcgrey.pgm > nb_mono.tga
pamtotga -mono srcgrey.pgm > nb_mono_rle.tga
pamtotga -name hello_tga -rgb -norle src.ppm > nb_named.tga
convert src.ppm -compress None im_rgb.tga
convert src.ppm -compress RLE im_rgb_rle.tga
convert src256.ppm -type Palette -compress None im_pal.tga
convert srcgrey.pgm -type Grayscale -compress RLE im_grey_rle.tga
convert src.ppm \( -size 37x23 gradient: \) -compose CopyOpacity -composite -compress None im_alpha.tga
convert src.ppm \( -size 37x23 gradient: -rotate 90 -resize 37x23! \) -compose CopyOpacity -composite -compress RLE im_alpha_rle.tga
python3 "$here/make_hand_tgas.py" .
# Two images back to back: one file of two frames.
cat nb_rgb.tga nb_cmap.tga > two_images.tga.multi

: > manifest.txt
for f in *.tga; do
    name=${f%.tga}
    tgatoppm "$f" 2>/dev/null | ppmtoppm | pamdepth 255 > "$name.ppm"
    case $name in im_alpha*) tgatoppm --alphaout="$name.alpha.pgm" "$f" > /dev/null 2>&1 ;; esac
    case $name in hand_1[56]*|nb_cmap16*|hand_map15*) shift=3 ;; *) shift=0 ;; esac
    echo "$name $shift" >> manifest.txt
done
mv two_images.tga.multi two_images.tga
echo "$(wc -l < manifest.txt) Targa fixtures in $out"
