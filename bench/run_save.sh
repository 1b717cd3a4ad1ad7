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
bench64_build save_bench fmtgif
bench_native_only || bench_build save_bench fmtgif
WORK=$BUILD/bench/save.work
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
    # a strip of the background scrolls sideways
    shift = (i * 7) % w
    for y in range(400, 440):
        line = base[y * row:(y + 1) * row]
        f[y * row:(y + 1) * row] = line[shift * 3:] + line[:shift * 3]
    # a box moves and changes colour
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

export LANG=ja_JP.UTF-8

OURS_OUT=$WORK/ours.gif
PEER_OUT=$WORK/gifsicle.gif
peer=$(best_ms gifsicle -O2 "$GIF" -o "$PEER_OUT")
peer_bytes=$(stat -c %s "$PEER_OUT")
# save RUNNER BIN: the save with that build, against the peer timed before.
save() {
    rm -f "$OURS_OUT"
    line=$("$1" "$2" gif "Z:$GIF" "Z:$OURS_OUT" "$RUNS" | tr -d '\r')
    ours=$(bench_field "$line" file_ms)
    [ -n "$ours" ] || { echo "save_bench failed: $line" >&2; exit 1; }
    bench_rate "$ours" "$peer"
    ours_bytes=$(stat -c %s "$OURS_OUT")
    size_ratio=$(awk -v a="$ours_bytes" -v b="$peer_bytes" 'BEGIN { printf "%.2f", a / b }')
    printf '%-40s %9s %-22s %9s %7s\n' "case" "ours ms" "peer" "peer ms" "ratio"
    printf '%-40s %9s %-22s %9s %7s\n' "200 x 640x480 GIF saved, compacted" "$ours" "gifsicle -O2" "$peer" "$ratio"
    echo "size: ours $ours_bytes bytes, gifsicle -O2 $peer_bytes bytes, ratio $size_ratio (goal: at most 1.1)"
    bench_native_row "200 x 640x480 GIF saved, compacted" "$ours" "gifsicle -O2" "$peer" "$ratio"
    # both show the same animation
    if [ "$(gifsicle --info "$OURS_OUT" | grep -c '+ image')" -ne 200 ]; then
        echo "our file does not hold 200 frames" >&2
        exit 1
    fi
}

bench_each_build save save_bench.exe
# Where our code runs under the 32-bit emulator, the 32-bit gifsicle under that emulator is
# timed too (against the emulated save just made).
if ! bench_native_only && bench_emulated; then
    peers=$(bench_i386_peers gifsicle)
    peer32=$(best_ms "$peers/usr/bin/gifsicle" -O2 "$GIF" -o "$WORK/gifsicle32.gif")
    bench_rate "$ours" "$peer32"
    printf '%-40s %9s %-22s %9s %7s\n' "200 x 640x480 GIF saved, compacted" "$ours" "gifsicle -O2 (i386)" "$peer32" "$ratio"
fi
bench_worst
