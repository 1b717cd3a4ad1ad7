#!/bin/sh
# Usage: check_saved_pix.sh FOLDER
# PIX files our writer made, decoded by pixcode.py: each X.pix holds the pixels of the
# X.ppm the test program wrote beside it.
set -eu
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
n=0
fail=0
for pic in "$dir"/*.pix; do
    [ -e "$pic" ] || continue
    n=$((n + 1))
    base=${pic%.pix}
    python3 "$here/pixcode.py" decode "$pic" "$base.decoded.ppm"
    if ! python3 "$here/../../tests/ppmcmp.py" "$base.decoded.ppm" "$base.ppm"; then
        echo "other pixels in $pic"; fail=1
    fi
done
if [ "$n" -eq 0 ]; then
    echo "no pictures in $dir (did the test program run?)"
    exit 1
fi
echo "$n pictures checked"
exit $fail
