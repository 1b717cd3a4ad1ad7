#!/bin/sh
# Usage: make_ani_fixtures.sh OUTDIR
# Animated cursors put together by make_ani.py around icons and cursors that icotool
# made. For each NAME.ani: NAME.fN.ppm / NAME.fN.pgm (frame N's colours and mask as
# icoutils sees them in the icon or cursor file it came from) and NAME.meta, one line
# "x y delay" per frame (delay in 1/6000 s) then "title TEXT" and "author TEXT" when
# present. manifest.txt lists "NAME FRAMES"; a count of 0 means the load must fail.
set -eu
out=$1
here=$(cd "$(dirname "$0")" && pwd)
expect=$here/../../ico/tests/iconexpect.py
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -seed 3 -size 32x32 plasma: +dither -colors 12 -alpha set -channel A -fx 'j<4?0:1' +channel s1.png
convert -seed 4 -size 32x32 plasma: +dither -colors 40 -alpha set -channel A -fx 'i<6?0:1' +channel s2.png
convert -seed 5 -size 32x32 plasma: +dither -colors 2 s3.png
convert -seed 6 -size 16x16 plasma: +dither -colors 9 -alpha set -channel A -fx 'i+j<5?0:1' +channel s4.png
icotool -c --cursor -o c1.cur -X 0 -Y 0 -b 4 s1.png
icotool -c --cursor -o c2.cur -X 16 -Y 8 -b 8 s2.png
icotool -c --cursor -o c3.cur -X 31 -Y 31 -b 1 s3.png
icotool -c -o i2.ico -b 4 s4.png -b 8 s2.png
# per-image expectations of the parts, renamed to frames of the animation
frames() {  # NAME, then pairs FILE IMAGES
    name=$1; shift
    n=0
    while [ $# -gt 0 ]; do
        rm -f manifest.txt
        python3 "$expect" "$1" part "$2"
        i=0
        while [ $i -lt "$2" ]; do
            mv part.f$i.ppm "$name.f$n.ppm"; mv part.f$i.pgm "$name.f$n.pgm"
            rm -f part.f$i.hot
            i=$((i + 1)); n=$((n + 1))
        done
        shift 2
    done
    rm -f manifest.txt
}

# a sequence chunk and rates by position: frames come in file order, delay rate x 100
python3 "$here/make_ani.py" seq.ani "{'frames': ['c1.cur', 'c2.cur', 'c3.cur'], 'anih': {'frames': 3, 'steps': 4, 'rate': 7, 'flags': 3}, 'rate': [5, 10, 15, 20], 'seq': [2, 0, 1, 2], 'title': 'Spinner', 'author': 'Somebody', 'order': ['info', 'anih', 'rate', 'seq', 'junk', 'fram']}"
frames seq c1.cur 1 c2.cur 1 c3.cur 1
printf '32 32 500\n16 24 1000\n1 1 1500\ntitle Spinner\nauthor Somebody\n' > seq.meta

# an icon file of two images in one chunk gives two frames at 16, 16; no rate chunk:
# every frame takes the default rate 10
python3 "$here/make_ani.py" icons.ani "{'frames': ['i2.ico', 'c2.cur'], 'anih': {'frames': 2, 'steps': 2, 'rate': 10, 'flags': 1}}"
frames icons i2.ico 2 c2.cur 1
printf '16 16 1000\n16 16 1000\n16 24 0\n' > icons.meta

# rates by position across the images of one icon file: the second image of i2.ico takes
# the second rate
python3 "$here/make_ani.py" iconrates.ani "{'frames': ['i2.ico', 'c3.cur'], 'anih': {'frames': 2, 'steps': 3, 'rate': 10, 'flags': 1}, 'rate': [3, 4, 5]}"
frames iconrates i2.ico 2 c3.cur 1
printf '16 16 300\n16 16 400\n1 1 500\n' > iconrates.meta

# a frame table of one entry: the second "icon" chunk is dropped
python3 "$here/make_ani.py" tablefull.ani "{'frames': ['c2.cur', 'c1.cur'], 'anih': {'frames': 1, 'steps': 1, 'rate': 2, 'flags': 1}, 'author': 'Nobody'}"
frames tablefull c2.cur 1
printf '16 24 200\nauthor Nobody\n' > tablefull.meta

# "icon" chunks that cannot be decoded (not an icon or cursor; a cursor whose one image
# has 24 bits) still take their places in a table of four: c1, the fifth chunk, is
# dropped; rates go by the frames made
printf 'not an icon or cursor' > junk.bin
python3 - c1.cur bad24.cur <<'PY'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
off = struct.unpack_from("<I", d, 18)[0]
d[off + 14] = 24
open(sys.argv[2], "wb").write(d)
PY
python3 "$here/make_ani.py" undecodable.ani "{'frames': ['junk.bin', 'c2.cur', 'bad24.cur', 'c3.cur', 'c1.cur'], 'anih': {'frames': 4, 'steps': 4, 'rate': 2, 'flags': 1}, 'rate': [4, 6, 8, 9]}"
frames undecodable c2.cur 1 c3.cur 1
printf '16 24 400\n1 1 600\n' > undecodable.meta

# frames stored as raw data (flag bit 0 clear) are not read
python3 "$here/make_ani.py" noflag.ani "{'frames': ['c1.cur'], 'anih': {'frames': 1, 'steps': 1, 'rate': 10, 'flags': 2}}"
# a rate chunk before the header is an error
python3 "$here/make_ani.py" rate_first.ani "{'frames': ['c1.cur'], 'anih': {'frames': 1, 'steps': 1, 'rate': 10, 'flags': 1}, 'rate': [4], 'order': ['rate', 'anih', 'fram']}"

cat > manifest.txt <<'LIST'
seq 3
icons 3
iconrates 3
tablefull 1
undecodable 2
noflag 0
rate_first 0
LIST
rm -f s*.png
