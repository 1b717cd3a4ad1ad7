#!/bin/sh
# Usage: make_save_fixtures.sh FOLDER
# Pictures the saving tests open (made by ImageMagick), with what ImageMagick makes of
# them: few.bmp (four colours, so every type can hold it unchanged), bw.bmp (two colours,
# for the one-bit types), icon32.bmp (a 32 x 32 cursor picture), anim.gif (three frames with offsets, delays, disposals and
# frame comments) and its frames as the animation shows them (anim.coalesced.N.ppm, flat.coalesced.N.ppm).
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -size 33x17 gradient:yellow-navy -posterize 3 -type truecolor BMP3:few.bmp
convert few.bmp few.ppm
convert -size 30x20 pattern:checkerboard -monochrome -type truecolor BMP3:bw.bmp
convert bw.bmp bw.ppm
convert -size 32x32 gradient:red-blue -posterize 2 -type truecolor BMP3:icon32.bmp
convert -dispose none -delay 20 -size 40x30 xc:red \
        -dispose background -delay 35 -page +5+6 -size 10x8 xc:blue \
        -dispose previous -delay 50 -page +20+10 -size 12x9 xc:lime \
        -set comment "frame words" -loop 0 anim.gif
convert anim.gif -coalesce anim.coalesced.%d.ppm
# the same frames left in place (what a merge into one frame shows is then the same to
# every viewer)
convert -dispose none -delay 20 -size 40x30 xc:red \
        -delay 35 -page +5+6 -size 10x8 xc:blue \
        -delay 50 -page +20+10 -size 12x9 xc:lime -loop 0 flat.gif
convert flat.gif -coalesce flat.coalesced.%d.ppm
