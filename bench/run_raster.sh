#!/bin/sh
# Benchmark of the raster core's resize and rotation against ImageMagick and netpbm on
# the same generated 4000 x 3000 picture (not a test; not run by ctest).
#
#   sh bench/run_raster.sh [RUNS]
#
# Cases: thumbnail (smooth resize to 100 pixels wide, as thumbnails are made) against
# `convert -thumbnail 100x` and `pamscale -width 100`; smooth resize to half size against
# `pamscale 0.5` and `convert -resize 50%`; rotation by 90 degrees against `pamflip -ccw`.
#
# Every program reads the picture from a PPM file and writes its result to a PPM file.
# Peers are timed as whole runs (start-up included); ours is timed inside the program
# (read + operation + write; Wine's own start-up, which a Windows machine does not have,
# is left out). Each time is the best of RUNS runs (default 3). Ratio = ours / peer's;
# below 1 means we are faster. The operation alone is shown beside ours for reference.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench_build raster_bench
BIN=$BUILD/bench/raster_bench.exe
WORK=$BUILD/bench/raster.work
mkdir -p "$WORK"
IN=$WORK/in.ppm
bench_plasma "$IN" 4000 3000

bench_wine_start

# ours CASE: "<operation ms> <file-to-file ms>", the best of RUNS runs.
ours() {
    line=$(bench_best_run raster_bench wine "$BIN" "$1" "Z:$IN" "Z:$WORK/ours_$1.ppm" 5)
    echo "$(bench_field "$line" op_ms) $(bench_field "$line" file_ms)"
}

printf '%-22s %-22s %-26s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
# report CASE-LABEL "OURS" PEER-LABEL PEER-MS
report() { bench_report '%-22s %-22s %-26s %9s %7s\n' "$@"; }

o=$(ours thumb)
report "thumbnail to 100 wide" "$o" "convert -thumbnail 100x" \
    "$(best_ms convert "$IN" -thumbnail 100x "$WORK/magick_thumb.ppm")"
report "" "$o" "pamscale -width 100" "$(best_ms sh -c "pamscale -width 100 '$IN' > '$WORK/netpbm_thumb.ppm'")"

o=$(ours half)
report "smooth to half size" "$o" "pamscale 0.5" "$(best_ms sh -c "pamscale 0.5 '$IN' > '$WORK/netpbm_half.ppm'")"
report "" "$o" "convert -resize 50%" "$(best_ms convert "$IN" -resize 50% "$WORK/magick_half.ppm")"

o=$(ours rot90)
report "rotate by 90 degrees" "$o" "pamflip -ccw" "$(best_ms sh -c "pamflip -ccw '$IN' > '$WORK/netpbm_rot90.ppm'")"
if cmp -s "$WORK/ours_rot90.ppm" "$WORK/netpbm_rot90.ppm"; then
    echo "(the rotated pictures are identical)"
else
    echo "note: our rotated picture differs from pamflip's"
fi

bench_worst
