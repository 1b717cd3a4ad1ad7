#!/bin/sh
# Runs every benchmark of this folder and prints one table: work, ours, peer, ratio, goal
# (not a test; not run by ctest).
#
#   sh bench/run_all.sh [RUNS]
#
# Every benchmark gives its native figures only: our code built for x86-64 (build/bench64:
# the libraries, the application and its companion programs, the installer's extraction
# routine) under the 64-bit Wine, Wine's start-up left out where the benchmark program
# times inside itself, against the native peers' whole runs (the start-up against Wine's
# 64-bit notepad, the clipboard against a minimal program of the same build). Each
# script's own output goes to build/bench/all.log; a script that fails is named and the
# others still run. Figures are only worth keeping from a quiet machine.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$BUILD/bench"
LOG=$BUILD/bench/all.log
TABLE=$BUILD/bench/all.table
: > "$LOG"
: > "$TABLE"
failed=""
started=$(date +%s)
for script in raster formats quant jpeg mvsn draw effects undo frames paint clip startup docs save viewpick tree vm installer; do
    [ -f "$HERE/run_$script.sh" ] || continue
    echo "running run_$script.sh ($(date +%T))" >&2
    echo "=== run_$script.sh" >> "$LOG"
    if ! BENCH_NATIVE_ONLY=1 BENCH_TABLE=$TABLE sh "$HERE/run_$script.sh" "$RUNS" >> "$LOG" 2>&1; then
        failed="$failed run_$script.sh"
    fi
done

echo "benchmarks of $(date +%F), $(nproc) processors, load average at the end$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /'), $(( $(date +%s) - started )) s in all"
awk -F'|' '
    function cell(s, w) { return sprintf("%-" w "s", s) }
    { work[NR] = $1; ours[NR] = $2; peer[NR] = $3; peerms[NR] = $4; ratio[NR] = $5; goal[NR] = $6 }
    END {
        printf "| %s | %s | %s | %s | %s | %s |\n", "work", "ours ms", "peer", "peer ms", "ratio", "goal"
        printf "| --- | ---: | --- | ---: | ---: | --- |\n"
        for (i = 1; i <= NR; i++)
            printf "| %s | %s | %s | %s | %s | %s |\n", work[i], ours[i], peer[i], peerms[i], ratio[i], goal[i]
    }' "$TABLE"
worst=$(awk -F'|' '$6 == "at most 1" { if ($5 + 0 > w) w = $5 + 0 } END { printf "%.2f", w }' "$TABLE")
echo "worst native ratio: $worst (goal: at most 1); every script's output in $LOG"
if [ -n "$failed" ]; then
    echo "failed:$failed (see $LOG)" >&2
    exit 1
fi
