#!/bin/sh
# Usage: make_frames_fixtures.sh FOLDER
# The animations the frame-compaction tests open, made by ImageMagick and gifsicle:
# anim.gif (five whole 48 x 36 frames over a gradient, a box moving and changing colour,
# delays 10 to 50 hundredths, loop count 3) and packed.gif (the same cropped by
# gifsicle -O2, for the expansion back to the canvas).
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -size 48x36 gradient:yellow-navy -posterize 4 base.png
for i in 0 1 2 3 4; do
    x=$((3 + i * 7)); y=$((2 + i * 4))
    convert base.png -fill "rgb($((i * 60)),200,$((250 - i * 50)))" \
            -draw "rectangle $x,$y $((x + 9)),$((y + 7))" "f$i.png"
done
convert -dispose none -delay 10 f0.png -delay 20 f1.png -delay 30 f2.png -delay 40 f3.png \
        -delay 50 f4.png -loop 3 anim.gif
gifsicle -O2 anim.gif -o packed.gif
rm -f base.png f?.png
