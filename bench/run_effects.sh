#!/bin/sh
# Benchmark of the image effects against ImageMagick on the same generated pictures (not a
# test; not run by ctest).
#
#   sh bench/run_effects.sh [RUNS]
#
# Cases (4000 x 3000 plasma picture):
#   blur     the 3 x 3 box blur against `convert -morphology Convolve` with the nine-ones
#            kernel, normalised;
#   sharpen  the sharpen filter at its start values against the 3 x 3 kernel of the same
#            strength (centre 2, neighbours -1/8);
#   emboss   the emboss at its start values against the 5 x 5 kernel of its relief (1 at
#            the centre, -1 two pixels back on the diagonal) with half the range as bias;
# and outline extraction of a noisy 2000 x 2000 picture (plasma with Gaussian noise),
# threshold 50: its time, and its peak memory (most committed during the operation beyond
# what the process held before it) against the goal of at most 4 times the picture's raw
# size (3 bytes a pixel). Outline extraction has no peer.
#
# Every program reads the picture from a PPM file and writes its result to a PPM file.
# Peers are timed as whole runs (start-up included); ours is timed inside the program
# (read + operation + write; Wine's start-up left out), the operation alone shown beside
# it. Each time is the best of RUNS runs (default 3). Ratio = ours / peer's; below 1 means
# we are faster. The native figures (our 64-bit build under the 64-bit Wine) come first
# and are rated; the 32-bit program's follow for information (not with BENCH_NATIVE_ONLY=1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build fx_bench
bench_native_only || bench_build fx_bench
WORK=$BUILD/bench/effects.work
mkdir -p "$WORK"
BIG=$WORK/in4000.ppm
NOISY=$WORK/noisy2000.ppm
bench_plasma "$BIG" 4000 3000
if [ ! -s "$NOISY" ]; then
    convert -seed 1 -size 2000x2000 plasma:fractal -attenuate 2 +noise Gaussian -depth 8 "$NOISY.tmp.ppm"
    mv "$NOISY.tmp.ppm" "$NOISY"
fi

# ours RUNNER BIN CASE IN: "<operation ms> <file-to-file ms>", the best of RUNS runs (the
# whole line of the best run is kept in ours_CASE.txt).
ours() {
    line=$(bench_best_run fx_bench "$1" "$2" "$3" "Z:$4" "Z:$WORK/ours_$3.ppm" 1)
    echo "$line" > "$WORK/ours_$3.txt"
    echo "$(bench_field "$line" op_ms) $(bench_field "$line" file_ms)"
}

# The peers, timed once for both sections.
p_blur=$(best_ms convert "$BIG" -define convolve:scale='!' -morphology Convolve '3x3: 1,1,1,1,1,1,1,1,1' \
    "$WORK/magick_blur.ppm")
p_sharpen=$(best_ms convert "$BIG" -morphology Convolve \
    '3x3: -0.125,-0.125,-0.125,-0.125,2,-0.125,-0.125,-0.125,-0.125' "$WORK/magick_sharpen.ppm")
p_emboss=$(best_ms convert "$BIG" -define convolve:bias=50% -morphology Convolve \
    '5x5: 0,0,0,0,0, 0,0,0,0,0, 0,0,1,0,0, 0,0,0,0,0, 0,0,0,0,-1' "$WORK/magick_emboss.ppm")

report() { bench_report '%-10s %-22s %-40s %9s %7s\n' "$@"; }
BENCH_WORK_PREFIX="effect 4000x3000: "
table() {  # RUNNER BIN
    printf '%-10s %-22s %-40s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
    report "blur" "$(ours "$1" "$2" blur "$BIG")" "convert -morphology Convolve 3x3 ones" "$p_blur"
    report "sharpen" "$(ours "$1" "$2" sharpen "$BIG")" "convert -morphology Convolve 3x3 sharpen" "$p_sharpen"
    report "emboss" "$(ours "$1" "$2" emboss "$BIG")" "convert -morphology Convolve 5x5 relief" "$p_emboss"
    o=$(ours "$1" "$2" outline "$NOISY")
    line=$(cat "$WORK/ours_outline.txt")
    peak=$(bench_field "$line" peak_kb)
    raw=$(bench_field "$line" raw_kb)
    times=$(awk -v p="$peak" -v r="$raw" 'BEGIN { printf "%.2f", (r > 0 ? p / r : 0) }')
    set -- $o
    printf '%-10s %-22s %s\n' "outline" "$1 / $2" "(no peer)"
    echo "outline peak memory: $peak KB = $times times the raw $raw KB (goal: at most 4)"
    if [ "$BENCH_SECTION" = native ]; then
        bench_table_row "outline extraction (noisy 2000x2000)" "$2" "(no peer)" "" "" "-"
        bench_table_row "outline peak memory / raw size" "$times" "(no peer)" "" "" "at most 4"
    fi
}

bench64_wine_start
bench_section native
table wine64_run "$BUILD64/bench/fx_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BUILD/bench/fx_bench.exe"
fi
bench_worst
