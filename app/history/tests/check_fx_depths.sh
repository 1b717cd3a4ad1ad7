#!/bin/sh
# After skfx_test: ImageMagick's count of the colours of each picture the colour-count test
# wrote (depthN.bmp, N bits a pixel) must lie between 2 and 2^N.
#   check_fx_depths.sh DIR
set -eu
n=0
for f in "$1"/depth*.bmp; do
    bits=$(basename "$f" .bmp | sed 's/depth//')
    k=$(identify -format '%k' "$f")
    max=$((1 << bits))
    echo "$(basename "$f"): $k colours (at most $max)"
    if [ "$k" -lt 2 ] || [ "$k" -gt "$max" ]; then
        echo "wrong colour count in $f" >&2
        exit 1
    fi
    n=$((n + 1))
done
[ "$n" -eq 3 ] || { echo "expected 3 pictures, found $n" >&2; exit 1; }
