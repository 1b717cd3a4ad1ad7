#!/bin/sh
# Benchmark of the pen's painting while a stroke grows (not a test; not run by ctest).
#
#   sh bench/run_paint_pen.sh [RUNS]
#
# paint_bench times the pen's move handler, which puts the stroke's newest piece into
# the preview and paints the view at once, over the last 500 moves of strokes of 1,000,
# 10,000 and 100,000 points, at 100 % and 400 % zoom; each figure is the best of RUNS
# (default 3). Only the newest piece is painted (the rest stays in the view's render
# cache), so the time per move should not depend on the stroke's length:
# "flatness: X" is the time per move at 100,000 points over that at 1,000 (the worse
# zoom); the goal is at most 1.5.
# The native figures (our 64-bit build under the 64-bit Wine) come first; the 32-bit
# program's follow for information (not with BENCH_NATIVE_ONLY=1). There is no peer
# program: nothing outside paints this tool's strokes.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build paint_bench
bench_native_only || bench_build paint_bench
LOG=$BUILD/bench/paint_pen.log
mkdir -p "$BUILD/bench"
# pen RUNNER BIN: the strokes with that build.
pen() {
    "$1" "$2" "$RUNS" 2>/dev/null | tr -d '\r' | tee "$LOG"
    grep -q '^flatness: ' "$LOG"
}

bench_each_build pen paint_bench.exe
