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
# The views and tools are window code of the 32-bit application library, which the 64-bit
# benchmark build does not have: this runs the 32-bit program, through the emulator on a
# machine whose kernel runs no 32-bit code (the absolute times then measure the emulator as
# much as our code; the flatness, a ratio of our own times, does not depend on it). There
# is no peer program: nothing outside paints this tool's strokes.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench_build paint_bench
bench_wine_start
echo "pen paint per move${BENCH_EMULATED_NOTE}"
LOG=$BUILD/bench/paint_pen.log
mkdir -p "$BUILD/bench"
wine "$BUILD/bench/paint_bench.exe" "$RUNS" 2>/dev/null | tr -d '\r' | tee "$LOG"
grep -q '^flatness: ' "$LOG"
