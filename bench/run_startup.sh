#!/bin/sh
# Benchmark of the program's start-up against the platform's own notepad, both started
# the same way under the same Wine (not a test; not run by ctest).
#
#   sh bench/run_startup.sh [RUNS]
#
# Time from process creation until the main window is shown: for glimmo.exe that is
# after every format plug-in and shapekit are loaded (the window is created right after
# the raster core's initialisation and shown before the two-second splash, which is left
# out); for notepad its window. Each time is the best of RUNS runs (default 5).
# Ratio = ours / notepad's; goal: at most 1.5.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-5}
bench_build startup_bench glimmo
bench_wine_start
export LANG=ja_JP.UTF-8
BIN=$BUILD/bench/startup_bench.exe
ours=$(wine "$BIN" GlimmoClass "$(winepath -w "$BUILD/out/glimmo.exe")" "$RUNS" | tr -d '\r')
peer=$(wine "$BIN" Notepad "notepad.exe" "$RUNS" | tr -d '\r')
ratio=$(awk "BEGIN { printf \"%.2f\", $ours / $peer }")
echo "start-up to the main window: glimmo ${ours} ms, notepad ${peer} ms, ratio $ratio (goal: at most 1.5)"
bench_table_row "start-up to the main window$BENCH_EMULATED_NOTE" "$ours" "Wine's notepad" "$peer" "$ratio" "at most 1.5"
