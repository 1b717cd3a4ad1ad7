#!/bin/sh
# Usage: make_cur_fixtures.sh OUTDIR
# Cursor files made by icotool, with what icoutils sees in each (see
# ../../ico/tests/iconexpect.py: colours, masks and hot spots); manifest.txt lists
# "NAME FRAMES" (the images our loader is to make).
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
expect=$here/../../ico/tests/iconexpect.py
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -size 16x16 xc:white -fill black -draw 'rectangle 0,0 7,7' -type bilevel s1.png
convert -seed 3 -size 32x32 plasma: +dither -colors 12 -alpha set -channel A -fx 'j<4?0:1' +channel s4.png
convert -seed 4 -size 32x32 plasma: +dither -colors 150 -alpha set -channel A -fx 'i+j<9?0:1' +channel s8.png
convert -seed 6 -size 48x48 plasma: +dither -colors 10 s48.png

icotool -c --cursor -o tool_two.cur -X 31 -Y 31 -b 4 s4.png -X 0 -Y 0 -b 1 s1.png
icotool -c --cursor -o tool_8bit.cur -X 10 -Y 4 -b 8 s8.png
# a 48 x 48 entry ends the directory walk: the image after it is not read
icotool -c --cursor -o tool_big.cur -X 1 -Y 2 -b 1 s1.png -X 5 -Y 5 -b 4 s48.png -X 0 -Y 0 -b 4 s4.png

# the same cursors with the colours-important field set: a table of just those entries
# with the rows right after it, or a full table (the directory's size tells which)
for kind in short full; do
    python3 "$here/important_cursor.py" tool_8bit.cur important_8bit_$kind.cur $kind
    python3 "$here/important_cursor.py" tool_two.cur important_two_$kind.cur $kind
done

python3 "$expect" tool_two.cur tool_two 2
python3 "$expect" tool_8bit.cur tool_8bit 1
python3 "$expect" tool_big.cur tool_big 1
for kind in short full; do
    python3 "$expect" important_8bit_$kind.cur important_8bit_$kind 1 2>/dev/null
    python3 "$expect" important_two_$kind.cur important_two_$kind 2 2>/dev/null
done
rm -f s*.png
