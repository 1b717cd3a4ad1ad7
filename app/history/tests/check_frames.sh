#!/bin/sh
# Usage: check_frames.sh IN OUT
# Checks with ImageMagick and gifsicle the animations the frame-compaction test wrote to
# OUT from the fixtures in IN: compact.gif (Compact of anim.gif) and cellsize.gif (CellSize
# of packed.gif) play the source's frames (every coalesced frame equal), keep its delays
# and loop count, and every frame of cellsize.gif covers the canvas at 0, 0.
set -eu
in=$1
out=$2
fail=0
sums() {
    tmp=$(mktemp -d)
    convert "$1" -coalesce +adjoin -depth 8 "$tmp/f_%03d.rgb"
    (cd "$tmp" && md5sum f_*.rgb)
    rm -rf "$tmp"
}
timing() { gifsicle --info "$1" | grep -oE 'loop count [0-9]+|forever|delay [0-9.]+s|disposal [a-z]+' | grep -v disposal || true; }
for pair in "anim.gif compact.gif" "packed.gif cellsize.gif"; do
    set -- $pair
    [ -s "$out/$2" ] || { echo "$2 was not written"; fail=1; continue; }
    if [ "$(sums "$in/$1")" != "$(sums "$out/$2")" ]; then
        echo "$2 does not show the frames of $1"; fail=1
    fi
    if [ "$(timing "$in/$1")" != "$(timing "$out/$2")" ]; then
        echo "$2: delays or loop count differ from $1:"; timing "$out/$2"; fail=1
    fi
done
if [ -s "$out/compact.gif" ] && ! identify -format "%w %h %W %H %X %Y\n" "$out/compact.gif" | tail -n +2 | grep -qv "^48 36 48 36 +0 +0$"; then
    echo "compact.gif: no frame was cropped"; fail=1
fi
if [ -s "$out/cellsize.gif" ] && identify -format "%w %h %W %H %X %Y\n" "$out/cellsize.gif" | grep -qv "^48 36 48 36 +0 +0$"; then
    echo "cellsize.gif: a frame does not cover the canvas at 0, 0"; fail=1
fi
exit $fail
