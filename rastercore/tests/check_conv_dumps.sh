#!/bin/sh
# Usage: check_conv_dumps.sh FOLDER
# Pairs X_src.bmp / X_dst.bmp written by the conversion tests: ImageMagick must see the
# same pixels in both. In FOLDER/exact (exact depth reductions) the reduced picture must
# also have as many colours as the name says (c256 = 256 colours); FOLDER/cmap holds
# colour-map rebuilds.
set -eu
dir=$1
n=0
fail=0
for src in "$dir"/exact/*_src.bmp "$dir"/cmap/*_src.bmp; do
    [ -e "$src" ] || continue
    dst=${src%_src.bmp}_dst.bmp
    name=$(basename "${src%_src.bmp}")
    n=$((n + 1))
    case "$src" in
    */exact/*)
        want=${name#c}
        got=$(identify -format %k "$dst")
        if [ "$got" != "$want" ]; then
            echo "$dst: ImageMagick counts $got colours, expected $want"; fail=1
        fi
        ;;
    esac
    ae=$(compare -metric AE "$src" "$dst" null: 2>&1 || true)
    if [ "$ae" != "0" ]; then
        echo "$dst: ImageMagick sees $ae pixels differ from $src"; fail=1
    fi
done
if [ "$n" -eq 0 ]; then
    echo "no pictures in $dir (did the test program run?)"
    exit 1
fi
echo "$n conversions checked"
exit $fail
