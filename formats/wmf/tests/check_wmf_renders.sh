#!/bin/sh
# Our renderings of metafiles beside ImageMagick's: the same size and the same colour in
# the middle of the picture (edges are left out: ImageMagick smooths them).
# Usage: check_wmf_renders.sh FIXTURE_DIR RENDERED_DIR
set -e
fix=$1
dir=$2
count=0
for ppm in "$dir"/*.ppm; do
    [ -f "$ppm" ] || { echo "no renderings in $dir"; exit 1; }
    name=$(basename "$ppm" .ppm)
    ours=$(identify -format "%w %h" "$ppm")
    theirs=$(identify -format "%w %h" "$fix/$name.wmf")
    if [ "$ours" != "$theirs" ]; then
        echo "$name: we render $ours, ImageMagick $theirs"; exit 1
    fi
    set -- $ours
    cx=$(($1 / 2)); cy=$(($2 / 2))
    a=$(convert "$ppm" -crop 1x1+$cx+$cy -depth 8 -alpha off txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1)
    b=$(convert "$fix/$name.wmf" -crop 1x1+$cx+$cy -depth 8 -alpha off txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -1)
    if [ "$a" != "$b" ]; then
        echo "$name: middle pixel ours $a, ImageMagick $b"; exit 1
    fi
    count=$((count + 1))
done
echo "$count renderings agree"
