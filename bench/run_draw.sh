#!/bin/sh
# Benchmark of the drawing engine against ImageMagick on the same generated pictures (not
# a test; not run by ctest).
#
#   sh bench/run_draw.sh [RUNS]
#
# Cases:
#   fill plain  seed fill of a plain 4096 x 4096 picture from its centre against
#               `convert -draw 'color X,Y floodfill'`;
#   fill maze   seed fill of a 4096 x 4096 maze (one corridor winding through every row,
#               walls every fourth row) from its top-left corner, against the same;
#   warp        smooth four-corner warp of a 1000 x 1000 picture onto a general quad
#               against `convert -distort Perspective` (ImageMagick's default smooth
#               resampling) with the same corners;
#   rotate      rotation of a 4000 x 3000 picture by 30 degrees with mask and alpha,
#               smoothed, against `convert -rotate 30`. The engine makes a picture that
#               large on every processor; the same rotation made on one thread (untimed)
#               must give the same pixels.
#
# Every program reads the picture from a PPM file and writes its result to a PPM file.
# Peers are timed as whole runs (start-up included); ours is timed inside the program
# (read + operation + write; Wine's own start-up, which a Windows machine does not have,
# is left out), the operation alone shown beside it. Each time is the best of RUNS runs
# (default 3). Ratio = ours / peer's; below 1 means we are faster. The filled pictures of
# both are compared (they must be identical).
# The native figures (our 64-bit build under the 64-bit Wine) come first and are rated;
# the 32-bit program's follow for information (not with BENCH_NATIVE_ONLY=1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build draw_bench
bench_native_only || bench_build draw_bench
WORK=$BUILD/bench/draw.work
mkdir -p "$WORK"
PLAIN=$WORK/plain.ppm
MAZE=$WORK/maze.ppm
SMALL=$WORK/in1000.ppm
BIG=$WORK/in4000.ppm
if [ ! -s "$PLAIN" ]; then
    convert -size 4096x4096 'xc:rgb(200,200,200)' -depth 8 "$PLAIN.tmp.ppm"
    mv "$PLAIN.tmp.ppm" "$PLAIN"
fi
if [ ! -s "$MAZE" ]; then
    # walls (black) on every fourth row, each with one gap, at the right end and the left
    # end by turns: the corridor runs through the whole picture
    python3 - "$MAZE.tmp.ppm" <<'EOF'
import sys
w = h = 4096
free, wall = b"\xc8\xc8\xc8", b"\x00\x00\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    for y in range(h):
        if y % 4 != 3:
            f.write(free * w)
        elif (y // 4) % 2 == 0:
            f.write(wall * (w - 2) + free * 2)
        else:
            f.write(free * 2 + wall * (w - 2))
EOF
    mv "$MAZE.tmp.ppm" "$MAZE"
fi
bench_plasma "$SMALL" 1000 1000
bench_plasma "$BIG" 4000 3000

# ours RUNNER BIN CASE IN [X Y]: "<operation ms> <file-to-file ms>", the best of RUNS runs.
ours() {
    out=$WORK/ours_$(basename "$4" .ppm)_$3.ppm
    line=$(bench_best_run draw_bench "$1" "$2" "$3" "Z:$4" "Z:$out" 1 ${5:-} ${6:-})
    echo "$(bench_field "$line" op_ms) $(bench_field "$line" file_ms)"
}

# report CASE-LABEL "OURS" PEER-LABEL PEER-MS
report() { bench_report '%-30s %-22s %-30s %9s %7s\n' "$@"; }

# same_fill OURS PEER: says whether the two filled pictures are identical.
same_fill() {
    if cmp -s "$1" "$2"; then
        echo "(the filled pictures are identical)"
    else
        echo "note: our filled picture differs from ImageMagick's"
    fi
}

# The peers, timed once. The warp's corners are those draw_bench.cpp places for a
# 1000 x 1000 picture, as pixel centres for ImageMagick.
fill_plain=$(best_ms convert "$PLAIN" -fill 'rgb(10,20,30)' -draw 'color 2048,2048 floodfill' "$WORK/magick_plain.ppm")
fill_maze=$(best_ms convert "$MAZE" -fill 'rgb(10,20,30)' -draw 'color 0,0 floodfill' "$WORK/magick_maze.ppm")
warp=$(best_ms convert "$SMALL" -distort Perspective \
    '0.5,0.5 30.5,50.5  999.5,0.5 959.5,10.5  999.5,999.5 989.5,979.5  0.5,999.5 20.5,929.5' \
    "$WORK/magick_warp.ppm")
rotate=$(best_ms convert "$BIG" -rotate 30 "$WORK/magick_rotate.ppm")

# one_thread RUNNER BIN: the rotation made on one thread, once, compared with the one made
# on all (the threads must not change a pixel).
one_thread() {
    "$1" "$2" rotate1 "Z:$BIG" "Z:$WORK/ours_in4000_rotate1.ppm" 1 >/dev/null
    if cmp -s "$WORK/ours_in4000_rotate.ppm" "$WORK/ours_in4000_rotate1.ppm"; then
        echo "(the rotation made on one thread is identical)"
    else
        echo "note: the rotation made on one thread differs"
    fi
}

# table RUNNER BIN: every case run by that build, against the peers.
table() {
    printf '%-30s %-22s %-30s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
    o=$(ours "$1" "$2" fill "$PLAIN" 2048 2048)
    report "seed fill, plain 4096x4096" "$o" "convert -draw floodfill" "$fill_plain"
    same_fill "$WORK/ours_plain_fill.ppm" "$WORK/magick_plain.ppm"
    o=$(ours "$1" "$2" fill "$MAZE" 0 0)
    report "seed fill, maze 4096x4096" "$o" "convert -draw floodfill" "$fill_maze"
    same_fill "$WORK/ours_maze_fill.ppm" "$WORK/magick_maze.ppm"
    o=$(ours "$1" "$2" warp "$SMALL")
    report "smooth warp 1000x1000" "$o" "convert -distort Perspective" "$warp"
    if [ "$BENCH_SECTION" = emulated ] && bench_emulated; then
        # (the 32-bit Wine run through the emulator cannot end a thread safely: there the
        # rotation is made on one thread)
        o=$(ours "$1" "$2" rotate1 "$BIG")
        report "smooth rotation, one thread" "$o" "convert -rotate 30" "$rotate"
    else
        o=$(ours "$1" "$2" rotate "$BIG")
        report "smooth rotation 4000x3000" "$o" "convert -rotate 30" "$rotate"
        one_thread "$1" "$2"
    fi
}

bench64_wine_start
bench_section native
table wine64_run "$BUILD64/bench/draw_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BUILD/bench/draw_bench.exe"
fi
bench_worst
