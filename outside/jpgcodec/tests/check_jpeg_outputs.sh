#!/bin/sh
# Usage: check_jpeg_outputs.sh FOLDER SOURCE.ppm
# The JPEG files our encoder wrote into FOLDER, read by the independent libjpeg tools,
# exiftool and ImageMagick: pixels close to the source, and the texts, density,
# quality and progressive mode the test asked for.
set -eu
dir=$1
src=$2
fail=0
say() { echo "$*"; fail=1; }

for f in "$dir"/*.jpg; do
    [ -e "$f" ] || { echo "no files in $dir"; exit 1; }
    djpeg -pnm "$f" > "$f.djpeg.pnm" 2> "$f.djpeg.err" || say "djpeg cannot read $f"
    [ -s "$f.djpeg.err" ] && say "djpeg warns on $f: $(cat "$f.djpeg.err")"
    # our own decode of the same file is within 1 of djpeg's in every channel (the
    # peak error is in 16-bit units: one 8-bit step is 257)
    ours=${f%.jpg}.ours.ppm
    if [ -e "$ours" ]; then
        pae=$(compare -metric PAE "$f.djpeg.pnm" "$ours" null: 2>&1 || true)
        awk -v p="$pae" 'BEGIN { exit !(p + 0 <= 257) }' || say "our decode of $f is not within 1 of djpeg's (peak $pae)"
    fi
done

quality() { identify -verbose "$1" | sed -n 's/^ *Quality: *//p'; }
interlace() { identify -verbose "$1" | sed -n 's/^ *Interlace: *//p'; }
exif() { exiftool -s3 "-$2" "$1"; }

for name in base_q85 prog_q85; do
    f=$dir/$name.jpg
    [ "$(quality "$f")" = "85" ] || say "$f: quality $(quality "$f"), want 85"
    # as close to the source as cjpeg gets at the same quality
    psnr=$(compare -metric PSNR "$src" "$f" null: 2>&1 || true)
    cjpeg -quality 85 "$src" > "$f.cjpeg"
    theirs=$(compare -metric PSNR "$src" "jpg:$f.cjpeg" null: 2>&1 || true)
    awk -v p="$psnr" -v t="$theirs" 'BEGIN { exit !(p + 0 > t - 0.5) }' || say "$f: PSNR $psnr, cjpeg's $theirs"
    comments=$(rdjpgcom "$f")
    for want in "Author: A. Writer" "Title: Plasma" "Copyright: (C) Nobody" "Software: Sketchery" \
                "with two lines"; do
        printf '%s\n' "$comments" | grep -qF "$want" || say "$f: rdjpgcom lacks '$want'"
    done
    [ "$(exif "$f" JFIF:ResolutionUnit)" = "inches" ] || say "$f: unit $(exif "$f" JFIF:ResolutionUnit)"
    [ "$(exif "$f" JFIF:XResolution)" = "72" ] || say "$f: x density $(exif "$f" JFIF:XResolution)"
    [ "$(exif "$f" JFIF:YResolution)" = "72" ] || say "$f: y density"
    [ "$(exif "$f" EXIF:Make)" = "Pixtest" ] || say "$f: Exif Make '$(exif "$f" EXIF:Make)'"
    [ "$(exif "$f" EXIF:Model)" = "Camera 1" ] || say "$f: Exif Model"
done
[ "$(interlace "$dir/base_q85.jpg")" = "None" ] || say "base_q85 is not baseline"
[ "$(interlace "$dir/prog_q85.jpg")" = "JPEG" ] || say "prog_q85 is not progressive"
[ "$(interlace "$dir/prog_q100_none.jpg")" = "JPEG" ] || say "prog_q100_none is not progressive"
[ "$(interlace "$dir/odd_prog.jpg")" = "JPEG" ] || say "odd_prog is not progressive"
[ "$(quality "$dir/base_q30_cm.jpg")" = "30" ] || say "base_q30_cm: quality $(quality "$dir/base_q30_cm.jpg")"
[ "$(quality "$dir/prog_q100_none.jpg")" = "100" ] || say "prog_q100_none: quality"
[ "$(quality "$dir/base_q1.jpg")" = "1" ] || say "base_q1: quality $(quality "$dir/base_q1.jpg")"
[ "$(exif "$dir/base_q30_cm.jpg" JFIF:ResolutionUnit)" = "cm" ] || say "base_q30_cm: unit"
[ "$(exif "$dir/base_q30_cm.jpg" JFIF:XResolution)" = "28" ] || say "base_q30_cm: density"
[ "$(exif "$dir/prog_q100_none.jpg" JFIF:ResolutionUnit)" = "None" ] || say "prog_q100_none: unit $(exif "$dir/prog_q100_none.jpg" JFIF:ResolutionUnit)"
[ -z "$(rdjpgcom "$dir/base_q30_cm.jpg")" ] || say "base_q30_cm has comments"
[ "$fail" = 0 ] && echo "encoder outputs check out"
exit $fail
