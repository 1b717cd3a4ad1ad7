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
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench_build quant_bench
BIN=$BUILD/bench/quant_bench.exe
WORK=$BUILD/bench/quant.work
mkdir -p "$WORK"
IN=$WORK/in.ppm
EXACT=$WORK/in256.ppm
bench_plasma "$IN" 2000 1500
if [ ! -s "$EXACT" ]; then
    convert "$IN" +dither -colors 256 -depth 8 "$EXACT.tmp.ppm"
    mv "$EXACT.tmp.ppm" "$EXACT"
fi
echo "pictures: $(identify -format '%wx%h, %k colours' "$IN") / $(identify -format '%wx%h, %k colours' "$EXACT")"

bench_wine_start

# ours CASE IN: "<reduction ms> <file-to-file ms> <path taken>", the best of RUNS runs.
ours() {
    line=$(bench_best_run quant_bench wine "$BIN" "$1" "Z:$2" "Z:$WORK/ours_$1.ppm" 3)
    echo "$(bench_field "$line" op_ms) $(bench_field "$line" file_ms) $(bench_field "$line" path)"
}

# rmse ORIGINAL RESULT: ImageMagick's normalised RMSE.
rmse() {
    compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

printf '%-10s %-9s %-22s %9s %7s %10s %10s\n' "case" "our path" "ours ms (op / file)" "peer ms" "ratio" "our RMSE" "peer RMSE"
# run CASE INPUT
run() {
    o=$(ours "$1" "$2")
    set -- "$1" "$2" $o
    peer=$(best_ms convert "$2" +dither -colors 256 "$WORK/magick_$1.ppm")
    bench_rate "$4" "$peer"
    printf '%-10s %-9s %-22s %9s %7s %10s %10s\n' "$1" "$5" "$3 / $4" "$peer" "$ratio" \
        "$(rmse "$2" "$WORK/ours_$1.ppm")" "$(rmse "$2" "$WORK/magick_$1.ppm")"
}
run quant "$IN"
run exact "$EXACT"
echo "(peer command: convert IN +dither -colors 256 OUT.ppm)"
bench_worst
