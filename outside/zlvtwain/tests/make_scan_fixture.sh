#!/bin/sh
# The scanner's picture for the scanning tests: a 24-bit BMP of 97 x 61 pixels at 300
# dots per inch (11811 pixels per metre), written by ImageMagick, and the same pixels as
# a plain PPM for comparing.
set -eu
out=$1
mkdir -p "$out"
convert -size 97x61 -seed 14 plasma:red-blue -units PixelsPerInch -density 300 \
    -type TrueColor BMP3:"$out/scan.bmp"
convert "$out/scan.bmp" -compress none "$out/scan.ppm"
