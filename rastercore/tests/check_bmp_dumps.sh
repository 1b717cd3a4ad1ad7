#!/bin/sh
# Usage: check_bmp_dumps.sh FOLDER
# Every X.bmp in FOLDER decodes, in netpbm and in ImageMagick, to exactly the pixels of
# X.ppm (written by the test program from its own records).
set -eu
dir=$1
n=0
fail=0
for bmp in "$dir"/*.bmp; do
    [ -e "$bmp" ] || break
    want=${bmp%.bmp}.ppm
    n=$((n + 1))
    if ! bmptopnm "$bmp" 2>/dev/null | pnmtopnm -plain 2>/dev/null | ppmtoppm 2>/dev/null | pnmtopnm -plain > "$bmp.netpbm.txt" 2>/dev/null; then
        echo "netpbm could not read $bmp"; fail=1; continue
    fi
    pnmtopnm -plain "$want" > "$bmp.want.txt"
    if ! cmp -s "$bmp.netpbm.txt" "$bmp.want.txt"; then
        echo "netpbm sees other pixels in $bmp"; fail=1
    fi
    if [ "$(compare -metric AE "$bmp" "$want" null: 2>&1)" != "0" ]; then
        echo "ImageMagick sees other pixels in $bmp: $(compare -metric AE "$bmp" "$want" null: 2>&1)"; fail=1
    fi
done
if [ "$n" -eq 0 ]; then
    echo "no pictures in $dir (did the test program run?)"
    exit 1
fi
echo "$n pictures checked"
exit $fail
