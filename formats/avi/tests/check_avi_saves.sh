#!/bin/sh
# Usage: check_avi_saves.sh FOLDER
# Every NAME.avi that SaveAVI wrote, read by ffprobe (the stream's rate and the positions
# of its packets, as NAME.expect says) and decoded by ffmpeg (each frame's pixels as
# NAME.fN.ppm says).
set -eu
dir=$1
cmp_py=$(cd "$(dirname "$0")/../../tests" && pwd)/ppmcmp.py
n=0
fail=0
for exp in "$dir"/*.expect; do
    [ -e "$exp" ] || break
    n=$((n + 1))
    base=${exp%.expect}
    avi=$base.avi
    name=$(basename "$base")
    want_rate=$(sed -n 's/^rate=//p' "$exp")
    want_pts=$(sed -n 's/^pts=//p' "$exp")
    rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$avi")
    # packets that carry a picture (empty ones only hold a position)
    pts=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts,size -of csv=p=0 "$avi" \
          | awk -F, '$2 > 0 { printf "%s%s", sep, $1; sep = "," }')
    [ "$rate" = "$want_rate" ] || { echo "$name: rate $rate, want $want_rate"; fail=1; }
    [ "$pts" = "$want_pts" ] || { echo "$name: packets at $pts, want $want_pts"; fail=1; }
    rm -f "$base".dec.*.ppm
    ffmpeg -v error -nostdin -y -i "$avi" -fps_mode passthrough -pix_fmt rgb24 -start_number 0 "$base.dec.%d.ppm"
    i=0
    while [ -e "$base.f$i.ppm" ]; do
        shift_bits=0
        case $name in depth16*) shift_bits=3 ;; esac
        if [ ! -e "$base.dec.$i.ppm" ]; then
            echo "$name: ffmpeg gave no frame $i"; fail=1
        elif ! python3 "$cmp_py" "$base.dec.$i.ppm" "$base.f$i.ppm" $shift_bits; then
            echo "$name: ffmpeg sees other pixels in frame $i"; fail=1
        fi
        i=$((i + 1))
    done
done
[ "$n" -gt 0 ] || { echo "no saved videos in $dir"; exit 1; }
[ "$fail" = 0 ] && echo "$n saved videos check out"
exit $fail
