#!/bin/sh
# Usage: make_jpeg_fixtures.sh FOLDER
# JPEG files made by independent tools (cjpeg, wrjpgcom, exiftool), the pixels djpeg
# decodes from them, and damaged copies, for the JPEG tests.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
convert -size 67x45 -seed 7 plasma:red-blue -depth 8 src.ppm
cjpeg -quality 85 src.ppm > base.jpg
cjpeg -quality 85 -progressive src.ppm > prog.jpg
cjpeg -quality 90 -grayscale src.ppm > gray.jpg
cjpeg -quality 75 -sample 1x1 src.ppm > full.jpg
cjpeg -quality 95 -sample 1x1 -progressive src.ppm > fullprog.jpg
# every sampling layout, restart intervals, odd sizes, optimised tables, successive
# approximation in both the DC and the AC scans (cjpeg's progressive script)
cjpeg -quality 80 -sample 2x1 src.ppm > h2v1.jpg
cjpeg -quality 80 -sample 1x2 src.ppm > h1v2.jpg
cjpeg -quality 80 -sample 2x1 -progressive src.ppm > h2v1prog.jpg
cjpeg -quality 90 -progressive -grayscale src.ppm > grayprog.jpg
cjpeg -quality 85 -restart 1 src.ppm > restart.jpg
cjpeg -quality 85 -restart 3B -progressive src.ppm > restartprog.jpg
cjpeg -quality 70 -optimize src.ppm > optimized.jpg
convert -size 37x23 -seed 3 plasma:green-yellow -depth 8 odd.ppm
cjpeg -quality 92 odd.ppm > odd420.jpg
cjpeg -quality 92 -progressive -restart 2B odd.ppm > odd420prog.jpg
cjpeg -quality 92 -sample 2x1 odd.ppm > odd422.jpg
convert -size 3x2 -seed 5 plasma: -depth 8 tiny.ppm
cjpeg -quality 95 tiny.ppm > tiny420.jpg
cjpeg -quality 95 -sample 2x1 tiny.ppm > tiny422.jpg
# sharp colour edges, where the widening of half-size chroma shows most
convert -size 64x48 xc:white -fill red -draw 'rectangle 10,10 30,30' -fill blue \
    -draw 'circle 45,30 55,40' -fill lime -draw 'line 0,47 63,0' -depth 8 edges.ppm
cjpeg -quality 95 edges.ppm > edges420.jpg
cjpeg -quality 95 -sample 2x1 edges.ppm > edges422.jpg
cjpeg -quality 95 -sample 1x2 edges.ppm > edges440.jpg
cjpeg -quality 95 -rgb edges.ppm > edgesrgb.jpg
# files our decoder leaves to the system's: arithmetic coding (full-size chroma, so that
# no way of widening it can differ); CMYK (Adobe's inverted samples, which the system
# hands over in its CMYK format, to be converted)
cjpeg -quality 95 -sample 1x1 -arithmetic edges.ppm > arith.jpg
djpeg -pnm arith.jpg > arith.ref.pnm
convert edges.ppm -colorspace CMYK -quality 95 cmyk.jpg
convert cmyk.jpg -colorspace sRGB -depth 8 cmyk.ref.pnm
for f in base prog gray full fullprog h2v1 h1v2 h2v1prog grayprog restart restartprog optimized \
         odd420 odd420prog odd422 tiny420 tiny422 edges420 edges422 edges440 edgesrgb; do
    djpeg -pnm "$f.jpg" > "$f.ref.pnm"
done
# JFIF densities: cjpeg writes the JFIF header first, unit at byte 13, densities after it
python3 - <<'PY'
data = bytearray(open('base.jpg', 'rb').read())
assert data[6:11] == b'JFIF\0'
for name, unit, x, y in (('d0', 0, 1, 1), ('d72', 1, 72, 72), ('d28', 2, 28, 28), ('d300x150', 1, 300, 150)):
    d = bytearray(data)
    d[13] = unit
    d[14:16] = x.to_bytes(2, 'big')
    d[16:18] = y.to_bytes(2, 'big')
    open(name + '.jpg', 'wb').write(d)
# damaged copies
def sof(d):
    i = 2
    while True:
        assert d[i] == 0xFF
        m, n = d[i + 1], int.from_bytes(d[i + 2:i + 4], 'big')
        if m in (0xC0, 0xC2):
            return i
        i += 2 + n
s = sof(data)
big = bytearray(data); big[s + 5:s + 9] = b'\xff\xff\xff\xff'
open('bad_hugesize.jpg', 'wb').write(big)
zero = bytearray(data); zero[s + 5:s + 7] = b'\x00\x00'
open('bad_zeroheight.jpg', 'wb').write(zero)
longseg = bytearray(data); longseg[4:6] = b'\xff\xf0'
open('bad_seglength.jpg', 'wb').write(longseg)
comps = bytearray(data); comps[s + 9] = 9
open('bad_components.jpg', 'wb').write(comps)
open('bad_trunc_half.jpg', 'wb').write(data[:len(data) // 2])
open('bad_trunc_head.jpg', 'wb').write(data[:s + 4])
open('bad_no_eoi.jpg', 'wb').write(data[:-2])
open('bad_two_bytes.jpg', 'wb').write(b'\xff\xd8')
prog = open('prog.jpg', 'rb').read()
open('bad_prog_trunc.jpg', 'wb').write(prog[:len(prog) * 2 // 3])
# bit flips in the scan: may decode to other pixels, must never crash
for k, pos in enumerate((len(data) - 40, len(data) // 2, s + 200)):
    f = bytearray(data); f[pos] ^= 0x10
    open('flip%d.jpg' % k, 'wb').write(f)
PY
wrjpgcom -comment "Hello from wrjpgcom" base.jpg > comment.jpg
wrjpgcom -comment "second line" comment.jpg > comment2.jpg
exiftool -q -Make=Pixtest -Model="Camera 1" -o exif.jpg base.jpg
