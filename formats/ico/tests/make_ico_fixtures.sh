#!/bin/sh
# Usage: make_ico_fixtures.sh OUTDIR
# Icon files made by icotool and ImageMagick, with what icoutils sees in each (see
# iconexpect.py); manifest.txt lists "NAME FRAMES" (the images our loader is to make).
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# source pictures (alpha only 0 or 255: the mask is all an icon image keeps of it)
convert -size 16x16 xc:white -fill black -draw 'rectangle 0,0 7,7' -type bilevel s1.png
convert -seed 3 -size 32x32 plasma: +dither -colors 12 -alpha set -channel A -fx 'j<4?0:1' +channel s4.png
convert -seed 4 -size 48x40 plasma: +dither -colors 150 -alpha set -channel A -fx 'i+j<9?0:1' +channel s8.png
convert -seed 5 -size 40x24 plasma: +dither -colors 60 -alpha set -channel A -fx 'i>35?0:1' +channel s32.png
convert -size 256x256 gradient:red-blue big.png
# sixteen colours, every index used, and masked pixels on top
convert -size 16x1 gradient:black-yellow -scale 16x16! +dither -colors 16 \
    -alpha set -channel A -fx 'j==15?0:1' +channel s16.png

icotool -c -o tool_multi.ico -b 1 s1.png -b 4 s4.png -b 8 s8.png
icotool -c -o tool_full16.ico -b 4 s16.png
convert s32.png s4.png im_32.ico
convert s4.png big.png im_pngtail.ico   # the 256 x 256 image is stored as PNG: the walk ends there

python3 "$here/iconexpect.py" tool_multi.ico tool_multi 3
python3 "$here/iconexpect.py" tool_full16.ico tool_full16 1
python3 "$here/iconexpect.py" im_32.ico im_32 2
python3 "$here/iconexpect.py" im_pngtail.ico im_pngtail 1
rm -f s*.png big.png
