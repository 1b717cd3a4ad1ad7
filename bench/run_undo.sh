#!/bin/sh
# Benchmark of Undo All against ImageMagick (not a test; not run by ctest).
#
#   sh bench/run_undo.sh [RUNS]
#
# Ours: a 1000 x 750 frame with 50 whole-frame records (colour-tone changes, each keeping
# the picture before it), all undone by the undo steps the Undo All command runs (each
# step writes a whole picture back into the frame); timed inside the program, Wine's
# start-up left out. Redo All (each step runs the colour change again) is shown beside it.
# Peer: ImageMagick reading 50 pictures of that size into memory, `convert f*.ppm null:`,
# a floor for putting 50 frames' pixels in place (it has no history to walk, and its
# start-up is in its time). Best of RUNS runs (default 3).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
W=1000
H=750
N=50
bench64_build undo_bench
bench_native_only || bench_build undo_bench
WORK=$BUILD/bench/undo.work
mkdir -p "$WORK"
bench_plasma "$WORK/base.ppm" $W $H
if [ ! -s "$WORK/f49.ppm" ]; then
    echo "making the $N pictures of the peer (once)"
    i=0
    while [ $i -lt $N ]; do
        convert "$WORK/base.ppm" -evaluate add "$((i * 2))%" "$WORK/f$(printf %02d $i).ppm"
        i=$((i + 1))
    done
fi

peer=$(best_ms convert "$WORK"/f*.ppm null:)
# undo RUNNER BIN: Undo All and Redo All with that build, against the peer timed before.
undo() {
    line=$("$1" "$2" $W $H $N "$RUNS" | tr -d '\r')
    ours=$(bench_field "$line" undo_ms)
    if [ "$(bench_field "$line" ok)" != 1 ] || [ -z "$ours" ]; then
        echo "undo_bench failed: $line" >&2
        exit 1
    fi
    printf '%-40s %12s %-28s %9s %7s\n' "case" "ours ms" "peer" "peer ms" "ratio"
    bench_report '%-40s %12s %-28s %9s %7s\n' "Undo All, 50 records of ${W}x${H}" "$ours" \
        "convert 50 PPM null:" "$peer"
    echo "Redo All of the same records (shown, not rated): $(bench_field "$line" redo_ms) ms"
}

bench_each_build undo undo_bench.exe
bench_worst
