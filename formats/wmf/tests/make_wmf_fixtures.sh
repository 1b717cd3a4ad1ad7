#!/bin/sh
# Writes the metafile fixtures into $1 and has ImageMagick's metafile reader read every
# one meant to be good: the coder and our reader agree on the format, not only with each other.
set -e
here=$(dirname "$0")
out=$1
rm -rf "$out"
mkdir -p "$out"
python3 "$here/make_wmf_fixtures.py" "$out"
for f in shapes placeable mixed state restore2 text drawings pictures; do
    if ! identify "$out/$f.wmf" >/dev/null 2>"$out/$f.identify.txt"; then
        echo "ImageMagick does not read $f.wmf:"; cat "$out/$f.identify.txt"; exit 1
    fi
done
echo fixtures made
