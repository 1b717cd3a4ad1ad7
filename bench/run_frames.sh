#!/bin/sh
# Benchmark of the frame commands Compact and CellSize on a 200-frame 640 x 480 animation
# (not a test; not run by ctest).
#
#   sh bench/run_frames.sh [RUNS]
#
# The animation: 200 frames of 640 x 480, each the whole picture (a 128-colour plasma
# background with a box that moves and changes colour, and a strip of the background that
# scrolls). Compact: the file read into frames, our compaction engine over them (the
# command's work but its undo records) and the result written as GIF, against
# `gifsicle -O2` on the same file (which crops its frames likewise). CellSize: gifsicle's
# compacted file read into frames and every frame widened to the canvas, against
# `convert -coalesce` of that file (its result not written; ours is written untimed).
# Ours is timed inside the program (reading, the command, and writing for Compact; Wine's
# start-up left out), the command alone shown beside it; the peers' whole runs. Each time
# is the best of RUNS runs (default 3). Ratio = ours / peer's; below 1 means we are faster.
# The native figures (our 64-bit build under the 64-bit Wine) come first and are rated;
# the 32-bit program's follow for information (not with BENCH_NATIVE_ONLY=1). Every
# result is checked: each frame of the coalesced animation equals the source's, and after
# CellSize every frame covers the canvas at 0, 0.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build frames_bench fmtNONE fmtgif
bench_native_only || bench_build frames_bench fmtNONE fmtgif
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

# the pixels of every coalesced frame, as one digest per frame
frame_sums() {
    convert "$1" -coalesce +adjoin -depth 8 "$WORK/sum_%03d.rgb"
    md5sum "$WORK"/sum_*.rgb | cut -d' ' -f1
    rm -f "$WORK"/sum_*.rgb
}
WANT=$(frame_sums "$GIF")

# ours RUNNER BIN CASE IN: "<command ms> <file-to-file ms>", the best of RUNS runs; the
# result, written to ours_CASE.gif, is checked.
ours() {
    rm -f "$WORK/ours_$3.gif"
    line=$(bench_best_run frames_bench "$1" "$2" "$3" "Z:$4" "Z:$WORK/ours_$3.gif" 1)
    if [ "$(frame_sums "$WORK/ours_$3.gif")" != "$WANT" ]; then
        echo "ours_$3.gif does not show the source's frames" >&2
        exit 1
    fi
    if [ "$3" = cellsize ] &&
        identify -format "%w %h %X %Y\n" "$WORK/ours_$3.gif" | grep -qv "^640 480 +0 +0$"; then
        echo "a frame of ours_cellsize.gif does not cover the canvas at 0, 0" >&2
        exit 1
    fi
    echo "$(bench_field "$line" op_ms) $(bench_field "$line" file_ms)"
}

# The peers, timed once for both sections.
p_compact=$(best_ms gifsicle -O2 "$GIF" -o "$WORK/gifsicle.gif")
p_cellsize=$(best_ms convert "$PACKED" -coalesce null:)

report() { bench_report '%-10s %-22s %-24s %9s %7s\n' "$@"; }
BENCH_WORK_PREFIX="200 x 640x480 GIF: "
table() {  # RUNNER BIN
    printf '%-10s %-22s %-24s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
    o=$(ours "$1" "$2" compact "$GIF")
    report "Compact" "$o" "gifsicle -O2" "$p_compact"
    # Where our 32-bit code runs under the emulator, the 32-bit gifsicle under that
    # emulator is shown beside the native one.
    if [ "$BENCH_SECTION" != native ] && bench_emulated; then
        peers=$(bench_i386_peers gifsicle)
        p32=$(best_ms "$peers/usr/bin/gifsicle" -O2 "$GIF" -o "$WORK/gifsicle32.gif")
        report "" "$o" "gifsicle -O2 (i386)" "$p32"
    fi
    o=$(ours "$1" "$2" cellsize "$PACKED")
    report "CellSize" "$o" "convert -coalesce" "$p_cellsize"
}

bench64_wine_start
bench_section native
table wine64_run "$BUILD64/bench/frames_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BUILD/bench/frames_bench.exe"
fi
bench_worst
