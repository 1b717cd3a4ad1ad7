#!/bin/sh
# Usage: check_saved_pictures.sh FOLDER
# Pictures our writers made, checked with netpbm and ImageMagick. For X.bmp the test
# program wrote X.ppm (the pixels it meant); for X.gif one X.fN.ppm per frame N (from 0).
# For X.gif with X.info.want, every line of it appears, in that order, within the lines of
# `gifsicle --info X.gif`. For X.tga with X.alpha.pgm, ImageMagick's alpha channel of
# X.tga equals it. Names holding "_16bit" are compared on 5 bits per channel (the decoders widen 5-bit
# channels each in its own way). Names ending in _1bit.ras are checked with netpbm only.
set -eu
dir=$1
cmp_py=$(cd "$(dirname "$0")" && pwd)/ppmcmp.py
n=0
fail=0
im_opts=  # (Targa files: ImageMagick keeps bottom-up rows as an orientation tag)
check() {  # picture, expected ppm, netpbm decoder output, ImageMagick frame spec
    shift_bits=0
    case $1 in *_16bit*) shift_bits=3 ;; esac
    if ! python3 "$cmp_py" "$3" "$2" $shift_bits; then echo "netpbm sees other pixels in $1 ($2)"; fail=1; fi
    # (ImageMagick reads a 1-bit Sun raster's colour map with the two indices swapped)
    case $1 in *_1bit*.ras) return ;; esac
    # (ImageMagick warns of bytes behind bfSize, our text trailer, and still decodes)
    rm -f "$2.im.ppm"
    convert "$4" $im_opts -depth 8 "$2.im.ppm" 2>/dev/null || true
    if [ ! -s "$2.im.ppm" ]; then
        echo "ImageMagick could not read $4"; fail=1; return
    fi
    if ! python3 "$cmp_py" "$2.im.ppm" "$2" $shift_bits; then echo "ImageMagick sees other pixels in $1 ($2)"; fail=1; fi
}
alpha_check() {  # picture, expected alpha pgm
    rm -f "$2.im.pgm"
    convert "$1" -auto-orient -alpha extract -depth 8 "$2.im.pgm" 2>/dev/null || true
    if ! python3 - "$2.im.pgm" "$2" <<'PY'
import sys
def plane(path):
    d = open(path, "rb").read()
    f = d.split(maxsplit=4)
    return f[1], f[2], f[4][:int(f[1]) * int(f[2])]
a, b = plane(sys.argv[1]), plane(sys.argv[2])
sys.exit(0 if a == b else "alpha differs")
PY
    then echo "ImageMagick sees another alpha channel in $1"; fail=1; fi
}
for pic in "$dir"/*.bmp "$dir"/*.gif "$dir"/*.xbm "$dir"/*.ras "$dir"/*.xpm "$dir"/*.tga "$dir"/*.pcx; do
    [ -e "$pic" ] || continue
    base=${pic%.*}
    case $pic in
    *.bmp)
        n=$((n + 1))
        if ! { bmptopnm "$pic" | ppmtoppm | pamdepth 255 > "$base.netpbm.ppm"; } 2>/dev/null; then
            echo "netpbm could not read $pic"; fail=1; continue
        fi
        check "$pic" "$base.ppm" "$base.netpbm.ppm" "$pic" ;;
    *.xbm|*.ras|*.xpm)
        n=$((n + 1))
        case $pic in
        *.xbm) decode=xbmtopbm ;;
        *.ras) decode=rasttopnm ;;
        *) decode=xpmtoppm ;;
        esac
        if ! { $decode "$pic" | ppmtoppm | pamdepth 255 > "$base.netpbm.ppm"; } 2>/dev/null; then
            echo "netpbm could not read $pic"; fail=1; continue
        fi
        check "$pic" "$base.ppm" "$base.netpbm.ppm" "$pic" ;;
    *.tga)
        n=$((n + 1))
        if ! { tgatoppm "$pic" | ppmtoppm | pamdepth 255 > "$base.netpbm.ppm"; } 2>/dev/null; then
            echo "netpbm could not read $pic"; fail=1; continue
        fi
        im_opts=-auto-orient
        check "$pic" "$base.ppm" "$base.netpbm.ppm" "$pic"
        im_opts=
        if [ -e "$base.alpha.pgm" ]; then alpha_check "$pic" "$base.alpha.pgm"; fi ;;
    *.pcx)
        n=$((n + 1))
        if ! { pcxtoppm "$pic" | ppmtoppm | pamdepth 255 > "$base.netpbm.ppm"; } 2>/dev/null; then
            echo "netpbm could not read $pic"; fail=1; continue
        fi
        check "$pic" "$base.ppm" "$base.netpbm.ppm" "$pic" ;;
    *.gif)
        i=0
        while [ -e "$base.f$i.ppm" ]; do
            n=$((n + 1))
            if ! { giftopnm --image=$((i + 1)) "$pic" | ppmtoppm | pamdepth 255 > "$base.f$i.netpbm.ppm"; } 2>/dev/null; then
                echo "netpbm could not read frame $i of $pic"; fail=1
            else
                check "$pic" "$base.f$i.ppm" "$base.f$i.netpbm.ppm" "$pic[$i]"
            fi
            i=$((i + 1))
        done
        if [ -e "$base.info.want" ]; then
            n=$((n + 1))
            gifsicle --info "$pic" > "$base.info.got" 2>&1 || true
            if ! python3 - "$base.info.want" "$base.info.got" <<'PY'
import sys
want = [l.rstrip("\n") for l in open(sys.argv[1]) if l.strip()]
got = [l.rstrip("\n") for l in open(sys.argv[2])]
at = 0
for w in want:
    while at < len(got) and w not in got[at]:
        at += 1
    if at == len(got):
        sys.exit(f"gifsicle --info does not show: {w}")
    at += 1
PY
            then echo "in $pic (gifsicle --info in $base.info.got)"; fail=1; fi
        fi ;;
    esac
done
if [ "$n" -eq 0 ]; then
    echo "no pictures in $dir (did the test program run?)"
    exit 1
fi
echo "$n pictures checked"
exit $fail
