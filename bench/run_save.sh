#!/bin/sh
# Benchmark of saving an animation as GIF with frame compaction against gifsicle -O2 (not
# a test; not run by ctest).
#
#   sh bench/run_save.sh [RUNS]
#
# The animation: 200 frames of 640 x 480, each the whole picture (a 128-colour plasma
# background with a box that moves and changes colour, and a strip of the background
# that scrolls), so that what a frame changes has to be found. Ours: the document opened
# from it (not timed), then the Save command's routine writing it as GIF with compaction
# on (the frames cut to what they change). Peer: `gifsicle -O2` on the same file (whole
# run, start-up included). Printed: both times and their ratio (goal: at most 1), both
# file sizes and their ratio (goal: at most 1.1). Best of RUNS runs (default 3).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench_build save_bench fmtgif
BIN=$BUILD/bench/save_bench.exe
WORK=$BUILD/bench/save.work
mkdir -p "$WORK"
GIF=$WORK/moving200_640.gif
if [ ! -s "$GIF" ]; then
    echo "making the 200-frame 640 x 480 GIF (once)"
    rm -rf "$WORK/frames"
    mkdir -p "$WORK/frames"
    convert -seed 11 -size 640x480 plasma:fractal +dither -colors 128 "$WORK/frames/base.png"
    python3 - "$WORK/frames" <<'PY'
import sys
from PIL import Image, ImageDraw
folder = sys.argv[1]
base = Image.open(folder + "/base.png").convert("RGB")
for i in range(200):
    f = base.copy()
    strip = base.crop((0, 400, 640, 440))
    shift = (i * 7) % 640
    f.paste(strip.crop((shift, 0, 640, 40)), (0, 400))
    f.paste(strip.crop((0, 0, shift, 40)), (640 - shift, 400))
    d = ImageDraw.Draw(f)
    x, y = (i * 3) % 560, (i * 2) % 300
    d.rectangle((x, y, x + 79, y + 59), fill=((i * 5) % 256, 255 - i, (i * 11) % 256))
    f.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE).save(
        "%s/f%03d.gif" % (folder, i))
PY
    gifsicle --no-warnings --loopcount=forever --delay 4 "$WORK"/frames/f*.gif -o "$GIF.tmp.gif"
    rm -rf "$WORK/frames"
    mv "$GIF.tmp.gif" "$GIF"
fi

bench_wine_start
export LANG=ja_JP.UTF-8

OURS_OUT=$WORK/ours.gif
PEER_OUT=$WORK/gifsicle.gif
line=$(wine "$BIN" gif "Z:$GIF" "Z:$OURS_OUT" "$RUNS" | tr -d '\r')
ours=$(bench_field "$line" file_ms)
[ -n "$ours" ] || { echo "save_bench failed: $line" >&2; exit 1; }
peer=$(best_ms gifsicle -O2 "$GIF" -o "$PEER_OUT")
bench_rate "$ours" "$peer"
ours_bytes=$(stat -c %s "$OURS_OUT")
peer_bytes=$(stat -c %s "$PEER_OUT")
size_ratio=$(awk -v a="$ours_bytes" -v b="$peer_bytes" 'BEGIN { printf "%.2f", a / b }')
printf '%-40s %9s %-22s %9s %7s\n' "case" "ours ms" "peer" "peer ms" "ratio"
printf '%-40s %9s %-22s %9s %7s\n' "200 x 640x480 GIF saved, compacted" "$ours" "gifsicle -O2" "$peer" "$ratio"
echo "size: ours $ours_bytes bytes, gifsicle -O2 $peer_bytes bytes, ratio $size_ratio (goal: at most 1.1)"
# both show the same animation
if [ "$(gifsicle --info "$OURS_OUT" | grep -c '+ image')" -ne 200 ]; then
    echo "our file does not hold 200 frames" >&2
    exit 1
fi
echo "time ratio: $ratio (goal: at most 1)"
