#!/bin/sh
# Usage: make_gif_fixtures.sh OUTDIR
# GIF files made by ImageMagick, gifsicle and giflib's gifbuild, each with NAME.meta (what
# giflib's dump says the file holds, see gifmeta.py) and per frame N (from 0) NAME.fN.ppm,
# the frame's own pixels as netpbm's giftopnm decodes them, and NAME.fN.pgm, its alpha.
# manifest.txt lists the names.
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# source frames
convert -seed 3 -size 24x16 plasma: +dither -colors 40 s1.gif
convert -size 17x9 gradient:navy-orange +dither -colors 8 s2.gif
convert -seed 9 -size 24x16 plasma: +dither -colors 60 s3.gif
convert -seed 5 -size 24x16 plasma: +dither -colors 20 -fill magenta -draw 'rectangle 3,3 10,8' s4.gif
convert -seed 11 -size 61x37 plasma: +dither -colors 200 s5.gif

# ImageMagick
convert -comment "made by ImageMagick" -delay 20 -loop 5 -dispose Background s1.gif \
        -dispose Previous -page +3+4 s2.gif -dispose None -delay 7 -page +0+0 s3.gif im_anim.gif
convert s5.gif -interlace GIF im_interlace.gif
convert s4.gif -transparent magenta im_transparent.gif
convert s5.gif im_single.gif

# gifsicle
gifsicle --loopcount=forever --comment "Author:Somebody" --comment "first comment" \
    --disposal none --delay 3 s1.gif \
    --disposal asis --delay 150 --position 5,6 --interlace s2.gif \
    --disposal background --delay 0 --transparent '#ff00ff' s4.gif \
    --disposal previous --delay 1 --comment "Title:A title" s3.gif \
    --disposal 5 s2.gif -o gs_disposal.gif 2>/dev/null
gifsicle --loopcount=2 --comment "Copyright:Nobody" --comment "Software:gifsicle" --comment "second" \
    s5.gif --interlace s1.gif -o gs_texts.gif 2>/dev/null
gifsicle --no-loopcount s2.gif s2.gif s1.gif -o gs_noloop.gif 2>/dev/null

# giflib: gifbuild compiles a dump back into a file with giflib's own encoder
gifbuild -d gs_disposal.gif | sed 's/user input flag off/user input flag on/' | gifbuild > gb_userinput.gif
gifbuild -d im_anim.gif | gifbuild > gb_anim.gif
gifbuild -d im_transparent.gif | gifbuild > gb_transparent.gif

: > manifest.txt
for f in im_*.gif gs_*.gif gb_*.gif; do
    name=${f%.gif}
    gifbuild -d "$f" | python3 "$here/gifmeta.py" > "$name.meta"
    frames=$(grep -c '^frame' "$name.meta")
    i=0
    while [ $i -lt "$frames" ]; do
        giftopnm --image=$((i + 1)) --alphaout="$name.f$i.pbm" "$f" 2>/dev/null | ppmtoppm | pamdepth 255 > "$name.f$i.ppm"
        pgmtopgm < "$name.f$i.pbm" | pamdepth 255 > "$name.f$i.pgm"
        i=$((i + 1))
    done
    echo "$name" >> manifest.txt
done
echo "$(wc -l < manifest.txt) GIF fixtures in $out"
