#!/bin/sh
# Usage: make_open_fixtures.sh FOLDER
# Pictures the document tests open, made by ImageMagick and ffmpeg, with what gifsicle
# and ffprobe report of them and each GIF frame's own pixels (frame_N.ppm), and files
# that must not open.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
# four frames: offsets, delays, every disposal, a local palette
convert -dispose none -delay 20 -size 40x30 xc:red \
        -dispose background -delay 35 -page +5+6 -size 10x8 xc:blue \
        -dispose previous -delay 50 -page +20+10 -size 12x9 xc:lime \
        -dispose none -delay 7 -page +1+2 -size 3x3 plasma:fractal -loop 0 anim.gif
gifsicle --info anim.gif > anim.info
convert anim.gif +repage frame_%d.ppm
convert -size 33x17 gradient:yellow-navy BMP3:plain.bmp
convert plain.bmp plain.ppm
ffmpeg -v error -nostdin -y -f lavfi -i "testsrc=size=32x24:rate=25" -frames:v 6 -c:v rawvideo \
       -pix_fmt bgr24 clip.avi
ffprobe -v error -select_streams v:0 -count_frames \
        -show_entries stream=width,height,r_frame_rate,nb_read_frames -of default=nw=1 clip.avi > clip.info
# not a picture; a GIF cut short after its header; a file name that does not exist
printf 'These bytes are not a picture of any kind.\n' > unknown.xyz
head -c 16 anim.gif > damaged.gif
