#!/bin/sh
# Benchmark of the frame commands Compact and CellSize on a 200-frame 640 x 480 animation
# (not a test; not run by ctest).
#
#   sh bench/run_frames.sh [RUNS]
#
# The animation: 200 frames of 640 x 480, each the whole picture (a 128-colour plasma
# background with a box that moves and changes colour, and a strip of the background that
# scrolls). Compact: our command on the document opened from it against `gifsicle -O2`
# on the same file (which crops its frames likewise). CellSize: our command on the
# document opened from gifsicle's compacted file against `convert -coalesce` of that file
# (which widens every frame to the canvas; its result not written). Ours is the command's
# routine alone (opening and saving not timed); the peers' whole runs, reading included. Printed: times, ratios and the worst ratio
# (goal: at most 1). Best of RUNS runs (default 3). Both results are saved and checked:
# every frame of the coalesced animation equals the source's, and after CellSize every
# frame covers the canvas at 0, 0.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench_build frames_bench fmtgif
BIN=$BUILD/bench/frames_bench.exe
WORK=$BUILD/bench/frames.work
mkdir -p "$WORK"
GIF=$WORK/moving200_640.gif
if [ ! -s "$GIF" ]; then
    echo "making the 200-frame 640 x 480 GIF (once)"
    rm -rf "$WORK/frames"
    mkdir -p "$WORK/frames"
    convert -seed 11 -size 640x480 plasma:fractal +dither -colors 128 "$WORK/frames/base.gif"
    convert "$WORK/frames/base.gif" -depth 8 "$WORK/frames/base.ppm"
    python3 - "$WORK/frames" <<'PY'
import sys
folder = sys.argv[1]
data = open(folder + "/base.ppm", "rb").read()
head = data.split(b"\n", 3)
w, h = map(int, head[1].split())
base = head[3][: w * h * 3]
row = w * 3
for i in range(200):
    f = bytearray(base)
    shift = (i * 7) % w
    for y in range(400, 440):
        line = base[y * row:(y + 1) * row]
        f[y * row:(y + 1) * row] = line[shift * 3:] + line[:shift * 3]
    x0, y0 = (i * 3) % 560, (i * 2) % 300
    colour = bytes(((i * 5) % 256, 255 - i, (i * 11) % 256))
    for y in range(y0, y0 + 60):
        f[y * row + x0 * 3:y * row + (x0 + 80) * 3] = colour * 80
    with open("%s/f%03d.ppm" % (folder, i), "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(f))
PY
    ls "$WORK"/frames/f*.ppm | xargs -P "$(nproc)" -I{} sh -c 'convert "{}" +dither -colors 255 "{}.gif" && rm "{}"'
    gifsicle --no-warnings --loopcount=forever --delay 4 "$WORK"/frames/f*.ppm.gif -o "$GIF.tmp.gif"
    rm -rf "$WORK/frames"
    mv "$GIF.tmp.gif" "$GIF"
fi
PACKED=$WORK/packed200_640.gif
[ -s "$PACKED" ] || gifsicle -O2 "$GIF" -o "$PACKED"

bench_wine_start
export LANG=ja_JP.UTF-8

# the pixels of every coalesced frame, as one digest per frame
frame_sums() {
    convert "$1" -coalesce +adjoin -depth 8 "$WORK/sum_%03d.rgb"
    md5sum "$WORK"/sum_*.rgb | cut -d' ' -f1
    rm -f "$WORK"/sum_*.rgb
}

printf '%-40s %9s %-22s %9s %7s\n' "case" "ours ms" "peer" "peer ms" "ratio"
line=$(wine "$BIN" compact "Z:$GIF" "Z:$WORK/ours_compact.gif" "$RUNS" | tr -d '\r')
ours=$(bench_field "$line" file_ms)
[ -n "$ours" ] || { echo "frames_bench compact failed: $line" >&2; exit 1; }
peer=$(best_ms gifsicle -O2 "$GIF" -o "$WORK/gifsicle.gif")
bench_rate "$ours" "$peer"
printf '%-40s %9s %-22s %9s %7s\n' "Compact, 200 x 640x480" "$ours" "gifsicle -O2" "$peer" "$ratio"
# Where our code runs under the 32-bit emulator, the 32-bit gifsicle under that emulator
# gives the fair time (the ratio above is then against a native program).
if bench_emulated; then
    peers=$(bench_i386_peers gifsicle)
    peer32=$(best_ms "$peers/usr/bin/gifsicle" -O2 "$GIF" -o "$WORK/gifsicle32.gif")
    bench_rate "$ours" "$peer32"
    printf '%-40s %9s %-22s %9s %7s\n' "Compact, 200 x 640x480" "$ours" "gifsicle -O2 (i386)" "$peer32" "$ratio"
fi

line=$(wine "$BIN" cellsize "Z:$PACKED" "Z:$WORK/ours_cellsize.gif" "$RUNS" | tr -d '\r')
ours=$(bench_field "$line" file_ms)
[ -n "$ours" ] || { echo "frames_bench cellsize failed: $line" >&2; exit 1; }
peer=$(best_ms convert "$PACKED" -coalesce null:)
bench_rate "$ours" "$peer"
printf '%-40s %9s %-22s %9s %7s\n' "CellSize, 200 x 640x480" "$ours" "convert -coalesce" "$peer" "$ratio"

# the results show the same animation as the source, and CellSize gave whole frames
want=$(frame_sums "$GIF")
for f in ours_compact ours_cellsize; do
    if [ "$(frame_sums "$WORK/$f.gif")" != "$want" ]; then
        echo "$f.gif does not show the source's frames" >&2
        exit 1
    fi
done
if identify -format "%w %h %X %Y\n" "$WORK/ours_cellsize.gif" | grep -qv "^640 480 +0 +0$"; then
    echo "a frame of ours_cellsize.gif does not cover the canvas at 0, 0" >&2
    exit 1
fi
bench_worst
