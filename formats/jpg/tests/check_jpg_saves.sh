#!/bin/sh
# Usage: check_jpg_saves.sh FOLDER
# The files SaveJPG wrote, read by djpeg, rdjpgcom, exiftool and ImageMagick. Each name
# says what it must hold: qNN quality NN, NNdpi the density, nodensity unit 0 at 1 x 1,
# texts the five texts, prog a progressive file, exif the carried Exif block.
set -eu
dir=$1
fail=0
n=0
say() { echo "$*"; fail=1; }
for f in "$dir"/*.jpg; do
    [ -e "$f" ] || break
    n=$((n + 1))
    name=$(basename "$f" .jpg)
    djpeg -pnm "$f" > "$f.pnm" 2> "$f.err" || say "djpeg cannot read $f"
    [ -s "$f.err" ] && say "djpeg warns on $f: $(cat "$f.err")"
    q=$(identify -verbose "$f" | sed -n 's/^ *Quality: *//p')
    want=$(printf '%s\n' "$name" | sed -n 's/^q\([0-9]*\)_.*/\1/p')
    case $name in oldmark_*) want=75 ;; esac
    [ "$q" = "$want" ] || say "$name: quality $q, want $want"
    il=$(identify -verbose "$f" | sed -n 's/^ *Interlace: *//p')
    case $name in
    *_prog) [ "$il" = "JPEG" ] || say "$name: not progressive ($il)" ;;
    *) [ "$il" = "None" ] || say "$name: not baseline ($il)" ;;
    esac
    unit=$(exiftool -s3 -JFIF:ResolutionUnit "$f")
    xres=$(exiftool -s3 -JFIF:XResolution "$f")
    yres=$(exiftool -s3 -JFIF:YResolution "$f")
    case $name in
    *_72dpi*) [ "$unit/$xres/$yres" = "inches/72/72" ] || say "$name: density $unit/$xres/$yres" ;;
    *_71dpi*) [ "$unit/$xres/$yres" = "inches/71/71" ] || say "$name: density $unit/$xres/$yres" ;;
    oldmark_*) [ "$unit/$xres/$yres" = "inches/300/150" ] || say "$name: density $unit/$xres/$yres" ;;
    *_nodensity*) [ "$unit/$xres/$yres" = "None/1/1" ] || say "$name: density $unit/$xres/$yres" ;;
    esac
    case $name in
    *_texts*)
        c=$(rdjpgcom "$f")
        for t in "Author: A. Writer" "Title: Plasma" "Copyright: (C) Nobody" "Software: Sketchery" \
                 "Saved by the plug-in"; do
            printf '%s\n' "$c" | grep -qxF "$t" || say "$name: rdjpgcom lacks '$t'"
        done
        [ "$(exiftool -s3 -Comment "$f")" = "Saved by the plug-in" ] || say "$name: exiftool's Comment is '$(exiftool -s3 -Comment "$f")'"
        ;;
    *) [ -z "$(rdjpgcom "$f")" ] || say "$name: unexpected comments" ;;
    esac
    case $name in
    *_exif_*) [ "$(exiftool -s3 -EXIF:Make "$f")" = "Pixtest" ] || say "$name: Exif Make lost" ;;
    esac
done
[ "$n" -gt 0 ] || { echo "no files in $dir"; exit 1; }
[ "$fail" = 0 ] && echo "$n saved files check out"
exit $fail
