#!/bin/sh
# Usage: make_print_fixtures.sh FOLDER
# Pictures the printing tests print, made by ImageMagick, and the page each printed page
# must show (made by ImageMagick too: the animations' frames as it composes them).
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# four coloured quarters: a picture printed at the wrong place, size or turn shows it
convert \( -size 60x40 xc:red xc:lime +append \) \( -size 60x40 xc:blue xc:yellow +append \) -append \
        -depth 8 quarters.ppm
convert quarters.ppm -density 72 -units PixelsPerInch BMP3:quarters72.bmp
convert quarters.ppm -density 150 -units PixelsPerInch BMP3:quarters150.bmp
# three frames that each stay on screen: three pages, as the animation shows them
convert -dispose none -delay 20 -size 60x40 xc:red \
        -delay 20 -page +10+10 -size 20x20 xc:blue \
        -delay 20 -page +30+10 -size 20x20 xc:lime -loop 0 three.gif
convert three.gif -coalesce -depth 8 three_%d.ppm
# the same frames each alone on white (a type that does not animate)
convert -size 60x40 xc:white \( -size 20x20 xc:blue \) -geometry +10+10 -composite -depth 8 alone_1.ppm
convert -size 60x40 xc:white \( -size 20x20 xc:lime \) -geometry +30+10 -composite -depth 8 alone_2.ppm
# no delays: only the last state stays on screen
convert -dispose none -delay 0 -size 60x40 xc:red \
        -page +10+10 -size 20x20 xc:blue \
        -page +30+10 -size 20x20 xc:lime -loop 0 nodelay.gif
convert nodelay.gif -coalesce -depth 8 nodelay_%d.ppm
# restore to previous with no delay: still a page of its own
convert -dispose none -delay 10 -size 60x40 xc:red \
        -dispose previous -delay 0 -page +5+5 -size 20x20 xc:blue \
        -dispose none -delay 10 -page +30+10 -size 20x20 xc:lime -loop 0 dispose3.gif
convert dispose3.gif -coalesce -depth 8 dispose3_%d.ppm
# a wide picture for the preview
convert -size 200x50 gradient:orange-purple -density 72 -units PixelsPerInch BMP3:wide.bmp
