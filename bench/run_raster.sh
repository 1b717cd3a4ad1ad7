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
. "$(dirname "$0")/../scripts/env.sh"
RUNS=${1:-3}
sh "$ROOT/scripts/setup.sh"
if [ -f "$BUILD/CMakeCache.txt" ]; then
    cmake --build "$BUILD" -j "$(nproc)" --target raster_bench >/dev/null
else
    pix_configure_build >/dev/null
fi
BIN=$BUILD/bench/raster_bench.exe
WORK=$BUILD/bench/raster.work
mkdir -p "$WORK"
IN=$WORK/in.ppm
if [ ! -s "$IN" ]; then
    echo "making the 4000 x 3000 test picture (once)"
    convert -seed 1 -size 4000x3000 plasma:fractal -depth 8 "$IN.tmp.ppm"
    mv "$IN.tmp.ppm" "$IN"
fi

trap pix_env_stop EXIT INT TERM
pix_env_start
export WINEPATH="Z:$(echo "$BUILD/out" | tr / '\\')"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# best_ms COMMAND...: best wall time of RUNS runs, in milliseconds.
best_ms() {
    best=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        t0=$(now_ms)
        "$@" >/dev/null 2>&1
        t=$(($(now_ms) - t0))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
        i=$((i + 1))
    done
    echo "$best"
}

# ours CASE: "<operation ms> <file-to-file ms>", the best of RUNS runs.
ours() {
    bestop=""
    bestfile=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        line=$(wine "$BIN" "$1" "Z:$IN" "Z:$WORK/ours_$1.ppm" 5 | tr -d '\r')
        op=$(echo "$line" | sed -n 's/.*op_ms=\([0-9.]*\).*/\1/p')
        file=$(echo "$line" | sed -n 's/.*file_ms=\([0-9.]*\).*/\1/p')
        if [ -z "$op" ] || [ -z "$file" ]; then echo "raster_bench failed: $line" >&2; exit 1; fi
        if [ -z "$bestfile" ] || awk -v a="$file" -v b="$bestfile" 'BEGIN { exit !(a < b) }'; then
            bestfile=$file
            bestop=$op
        fi
        i=$((i + 1))
    done
    echo "$bestop $bestfile"
}

worst=0
printf '%-22s %-22s %-26s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
# report CASE-LABEL "OURS" PEER-LABEL PEER-MS
report() {
    op=${2% *}
    file=${2#* }
    ratio=$(awk -v a="$file" -v b="$4" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-22s %-22s %-26s %9s %7s\n' "$1" "$op / $file" "$3" "$4" "$ratio"
    worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
}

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

echo "worst ratio: $worst (goal: at most 1)"
