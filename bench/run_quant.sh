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
# The native figures (our 64-bit build under the 64-bit Wine) come first and are rated;
# the 32-bit program's follow for information (not with BENCH_NATIVE_ONLY=1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build quant_bench
bench_native_only || bench_build quant_bench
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

ours() {  # RUNNER BIN CASE IN
    line=$(bench_best_run quant_bench "$1" "$2" "$3" "Z:$4" "Z:$WORK/ours_$3.ppm" 3)
    echo "$(bench_field "$line" op_ms) $(bench_field "$line" file_ms) $(bench_field "$line" path)"
}

rmse() {
    compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'
}

# The peer, timed once per picture.
p_quant=$(best_ms convert "$IN" +dither -colors 256 "$WORK/magick_quant.ppm")
p_exact=$(best_ms convert "$EXACT" +dither -colors 256 "$WORK/magick_exact.ppm")

run() {  # RUNNER BIN CASE IN PEER-MS
    o=$(ours "$1" "$2" "$3" "$4")
    peer=$5
    set -- "$3" "$4" $o
    bench_rate "$4" "$peer"
    printf '%-10s %-9s %-22s %9s %7s %10s %10s\n' "$1" "$5" "$3 / $4" "$peer" "$ratio" \
        "$(rmse "$2" "$WORK/ours_$1.ppm")" "$(rmse "$2" "$WORK/magick_$1.ppm")"
    if [ "$BENCH_SECTION" = native ]; then
        bench_table_row "256 colours, $1 (2000x1500)" "$4" "convert +dither -colors 256" "$peer" "$ratio"
    fi
}
table() {  # RUNNER BIN
    printf '%-10s %-9s %-22s %9s %7s %10s %10s\n' "case" "our path" "ours ms (op / file)" "peer ms" "ratio" "our RMSE" "peer RMSE"
    run "$1" "$2" quant "$IN" "$p_quant"
    run "$1" "$2" exact "$EXACT" "$p_exact"
}

bench64_wine_start
bench_section native
table wine64_run "$BUILD64/bench/quant_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BUILD/bench/quant_bench.exe"
fi
echo "(peer command: convert IN +dither -colors 256 OUT.ppm)"
bench_worst
