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
# Ratio = ours / notepad's; goal: at most 1.5. The native figures (the 64-bit build and
# the 64-bit notepad under the 64-bit Wine) come first and are rated; the 32-bit program's
# follow for information (not with BENCH_NATIVE_ONLY=1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-5}
bench64_build startup_bench glimmo
bench_native_only || bench_build startup_bench glimmo
export LANG=ja_JP.UTF-8

# startup RUNNER BIN OUT-FOLDER: both programs started by the given Wine.
startup() {
    ours=$("$1" "$2" GlimmoClass "Z:$(echo "$3/glimmo.exe" | tr / '\\')" "$RUNS" | tr -d '\r')
    peer=$("$1" "$2" Notepad "notepad.exe" "$RUNS" | tr -d '\r')
    ratio=$(awk "BEGIN { printf \"%.2f\", $ours / $peer }")
    echo "start-up to the main window: glimmo ${ours} ms, notepad ${peer} ms, ratio $ratio (goal: at most 1.5)"
    bench_native_row "start-up to the main window" "$ours" "Wine's notepad" "$peer" "$ratio" "at most 1.5"
}

bench_each_build startup startup_bench.exe
