#!/bin/sh
# Usage: make_pcd_fixtures.sh OUTDIR
# Photo CD image packs: ImageMagick writes the Base picture, make_pcd_packs.py completes
# the pack with 4Base residuals and computes the pictures a load must give (after
# checking its reading of the Base planes against ImageMagick's).
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -seed 3 -size 768x512 plasma: -depth 8 src.ppm
convert src.ppm im.pcd
# ImageMagick's samples as they are: the channels taken as RGB, not converted
convert im.pcd -set colorspace sRGB -depth 8 ppm:im_ycc.ppm
python3 "$here/make_pcd_packs.py" . im.pcd im_ycc.ppm
rm -f src.ppm im_ycc.ppm
echo "Photo CD fixtures in $out"
