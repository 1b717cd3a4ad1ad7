#!/bin/sh
# Fixtures of the effect tests: small generated pictures as binary PPM and ImageMagick's
# results on them, each the reference for the interior of one of our filters.
#   make_fx_fixtures.sh OUTDIR
set -eu
out=$1
mkdir -p "$out"
cd "$out"
# full-colour noise, and a picture of the eight primaries only (for the substitution)
convert -size 23x17 -seed 5 plasma:fractal -attenuate 4 +noise Gaussian -depth 8 noise.ppm
convert -size 19x13 -seed 7 plasma:fractal -attenuate 4 +noise Gaussian -posterize 2 -depth 8 eight.ppm
# 3 x 3 box blur (the sum over nine, rounded: ImageMagick truncates to 8 bits on output,
# so half an 8-bit step, 0.5 / 255, is added first) and the strongest sharpen (9 I - N)
convert noise.ppm -define convolve:scale='!' -define convolve:bias=0.19607843% -morphology Convolve '3x3: 1,1,1,1,1,1,1,1,1' -depth 8 blur.ppm
convert noise.ppm -morphology Convolve '3x3: -1,-1,-1,-1,9,-1,-1,-1,-1' -depth 8 sharp8.ppm
# emboss per channel as oil painting at depth 1, down-right: 2 I - I(x - 2, y - 2)
convert noise.ppm -morphology Correlate '5x5: -1,0,0,0,0, 0,0,0,0,0, 0,0,2,0,0, 0,0,0,0,0, 0,0,0,0,0' \
    -depth 8 emboss_oil.ppm
convert noise.ppm -negate -depth 8 negate.ppm
convert eight.ppm -fill '#00FF00' -opaque '#FF0000' -depth 8 opaque.ppm
# a 256 x 1 table of its own (a scrambled curve), applied to all channels and to green
python3 - <<'PY'
vals = bytes(((i * 97 + 31) % 256) for i in range(256))
open("table.ppm", "wb").write(b"P6\n256 1\n255\n" + bytes(v for v in vals for _ in range(3)))
PY
convert noise.ppm table.ppm -interpolate Integer -clut -depth 8 clut_all.ppm
convert noise.ppm table.ppm -interpolate Integer -channel G -clut +channel -depth 8 clut_green.ppm
# canvas change: wider and lower, on white
convert noise.ppm -background white -gravity NorthWest -extent 30x12 -depth 8 extent.ppm
