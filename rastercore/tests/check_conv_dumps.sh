#!/bin/sh
# Usage: check_conv_dumps.sh FOLDER
# FOLDER/exact/X_src.bmp and X_dst.bmp: an exact reduction; ImageMagick must see the same
# pixels in both, and as many colours in the reduced picture as the name's number says
# (c256 = 256 colours).
set -eu
dir=$1
n=0
fail=0
for src in "$dir"/exact/*_src.bmp; do
    [ -e "$src" ] || break
    dst=${src%_src.bmp}_dst.bmp
    name=$(basename "${src%_src.bmp}")
    n=$((n + 1))
    want=${name#c}
    got=$(identify -format %k "$dst")
    if [ "$got" != "$want" ]; then
        echo "$dst: ImageMagick counts $got colours, expected $want"; fail=1
    fi
    ae=$(compare -metric AE "$src" "$dst" null: 2>&1 || true)
    if [ "$ae" != "0" ]; then
        echo "$dst: ImageMagick sees $ae pixels differ from $src"; fail=1
    fi
done
if [ "$n" -eq 0 ]; then
    echo "no pictures in $dir/exact (did the test program run?)"
    exit 1
fi
echo "$n reductions checked"
exit $fail
