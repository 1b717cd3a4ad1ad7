#!/bin/sh
# Usage: make_pix_fixtures.sh OUTDIR
# Pictures made by ImageMagick, coded as PIX files by make_pix_fixtures.py (no installed
# tool writes the format); manifest.txt lists "NAME X Y".
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -seed 3 -size 37x23 plasma: -depth 8 src.ppm
convert src.ppm -colorspace Gray -depth 8 srcgrey.pgm
python3 "$here/make_pix_fixtures.py" .
# the coded files decode back to what they stand for
for f in *.pix; do
    python3 "$here/pixcode.py" decode "$f" "${f%.pix}.check.ppm"
    python3 "$here/../../tests/ppmcmp.py" "${f%.pix}.check.ppm" "${f%.pix}.ppm"
done
echo "$(wc -l < manifest.txt) PIX fixtures in $out"
