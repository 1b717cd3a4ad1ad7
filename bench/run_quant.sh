#!/bin/sh
# Benchmark of the raster core's reduction of a picture to 256 colours against
# ImageMagick on the same generated 2000 x 1500 picture (not a test; not run by ctest).
#
#   sh bench/run_quant.sh [RUNS]
#
# Cases:
#   quantiser  a full-colour plasma picture reduced to 8 bits (our colour quantiser,
#              no dithering) against `convert +dither -colors 256`;
#   exact      the same picture first brought to 256 colours by ImageMagick, reduced to
#              8 bits again (our exact colour-list path) against the same command.
#
# Every program reads the picture from a PPM file and writes its result to a PPM file.
# The peer is timed as a whole run (start-up included); ours is timed inside the program
# (read + reduction + write; Wine's own start-up, which a Windows machine does not have,
# is left out), the reduction alone shown beside it. Each time is the best of RUNS runs
# (default 3). Ratio = ours / peer's; below 1 means we are faster. RMSE is ImageMagick's
# normalised root mean square error of each result against the picture it was made from.
set -eu
. "$(dirname "$0")/../scripts/env.sh"
RUNS=${1:-3}
sh "$ROOT/scripts/setup.sh"
if [ -f "$BUILD/CMakeCache.txt" ]; then
    cmake --build "$BUILD" -j "$(nproc)" --target quant_bench >/dev/null
else
    pix_configure_build >/dev/null
fi
BIN=$BUILD/bench/quant_bench.exe
WORK=$BUILD/bench/quant.work
mkdir -p "$WORK"
IN=$WORK/in.ppm
EXACT=$WORK/in256.ppm
if [ ! -s "$IN" ]; then
    echo "making the 2000 x 1500 test picture (once)"
    convert -seed 1 -size 2000x1500 plasma:fractal -depth 8 "$IN.tmp.ppm"
    mv "$IN.tmp.ppm" "$IN"
fi
if [ ! -s "$EXACT" ]; then
    convert "$IN" +dither -colors 256 -depth 8 "$EXACT.tmp.ppm"
    mv "$EXACT.tmp.ppm" "$EXACT"
fi
echo "pictures: $(identify -format '%wx%h, %k colours' "$IN") / $(identify -format '%wx%h, %k colours' "$EXACT")"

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

# ours CASE IN: "<reduction ms> <file-to-file ms> <path taken>", the best of RUNS runs.
ours() {
    bestop=""
    bestfile=""
    path=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        line=$(wine "$BIN" "$1" "Z:$2" "Z:$WORK/ours_$1.ppm" 3 | tr -d '\r')
        op=$(echo "$line" | sed -n 's/.*op_ms=\([0-9.]*\).*/\1/p')
        file=$(echo "$line" | sed -n 's/.*file_ms=\([0-9.]*\).*/\1/p')
        path=$(echo "$line" | sed -n 's/.*path=\([a-z]*\).*/\1/p')
        if [ -z "$op" ] || [ -z "$file" ]; then echo "quant_bench failed: $line" >&2; exit 1; fi
        if [ -z "$bestfile" ] || awk -v a="$file" -v b="$bestfile" 'BEGIN { exit !(a < b) }'; then
            bestfile=$file
            bestop=$op
        fi
        i=$((i + 1))
    done
    echo "$bestop $bestfile $path"
}

# rmse ORIGINAL RESULT: ImageMagick's normalised RMSE.
rmse() {
    compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

worst=0
printf '%-10s %-9s %-22s %9s %7s %10s %10s\n' "case" "our path" "ours ms (op / file)" "peer ms" "ratio" "our RMSE" "peer RMSE"
# run CASE INPUT
run() {
    o=$(ours "$1" "$2")
    set -- "$1" "$2" $o
    peer=$(best_ms convert "$2" +dither -colors 256 "$WORK/magick_$1.ppm")
    ratio=$(awk -v a="$4" -v b="$peer" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-10s %-9s %-22s %9s %7s %10s %10s\n' "$1" "$5" "$3 / $4" "$peer" "$ratio" \
        "$(rmse "$2" "$WORK/ours_$1.ppm")" "$(rmse "$2" "$WORK/magick_$1.ppm")"
    worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
}
run quant "$IN"
run exact "$EXACT"
echo "(peer command: convert IN +dither -colors 256 OUT.ppm)"
echo "worst ratio: $worst (goal: at most 1)"
