#!/bin/sh
# Benchmark of the palette table's colour extraction (the distinct colours of a picture)
# against ImageMagick's colour count (not a test; not run by ctest).
#
#   sh bench/run_paint_colours.sh [RUNS]
#
# Case: the distinct colours of a 4000 x 3000 photograph-like picture (ImageMagick's
# plasma fractal) read from a PPM file, against `identify -format %k` on the same file.
# The peer is timed as a whole run (start-up included); ours inside the program (reading
# the file + extraction; Wine's start-up left out). Each time is the best of RUNS runs
# (default 3). Ratio = ours / peer's; below 1 means we are faster. Both counts are shown
# and must agree.
# The native figures (our 64-bit build under the 64-bit Wine) come first and are rated;
# the 32-bit program's follow for information (not with BENCH_NATIVE_ONLY=1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build paint_colours_bench
bench_native_only || bench_build paint_colours_bench
WORK=$BUILD/bench/paint_colours.work
mkdir -p "$WORK"
PHOTO=$WORK/photo4000.ppm
bench_plasma "$PHOTO" 4000 3000

peer_count=$(identify -format %k "$PHOTO")
peer=$(best_ms identify -format %k "$PHOTO")

# table RUNNER BIN
table() {
    printf '%-34s %-22s %-26s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
    line=$(bench_best_run paint_colours_bench "$1" "$2" "Z:$PHOTO" 1)
    ours="$(bench_field "$line" op_ms) $(bench_field "$line" file_ms)"
    bench_report '%-34s %-22s %-26s %9s %7s\n' "unique colours, 4000x3000 photo" "$ours" "identify -format %k" "$peer"
    count=$(bench_field "$line" colours)
    if [ "$count" = "$peer_count" ]; then
        echo "(both count $count colours)"
    else
        echo "note: we count $count colours, identify $peer_count"
    fi
}

bench64_wine_start
bench_section native
table wine64_run "$BUILD64/bench/paint_colours_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BUILD/bench/paint_colours_bench.exe"
fi
bench_worst
