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
# we are faster.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench_build fx_bench
BIN=$BUILD/bench/fx_bench.exe
WORK=$BUILD/bench/effects.work
mkdir -p "$WORK"
BIG=$WORK/in4000.ppm
NOISY=$WORK/noisy2000.ppm
bench_plasma "$BIG" 4000 3000
if [ ! -s "$NOISY" ]; then
    convert -seed 1 -size 2000x2000 plasma:fractal -attenuate 2 +noise Gaussian -depth 8 "$NOISY.tmp.ppm"
    mv "$NOISY.tmp.ppm" "$NOISY"
fi

bench_wine_start

# ours CASE IN: "<operation ms> <file-to-file ms>", the best of RUNS runs (the whole line
# of the best run is kept in $line).
ours() {
    line=$(bench_best_run fx_bench wine "$BIN" "$1" "Z:$2" "Z:$WORK/ours_$1.ppm" 1)
    echo "$line" > "$WORK/ours_$1.txt"
    echo "$(bench_field "$line" op_ms) $(bench_field "$line" file_ms)"
}

printf '%-10s %-22s %-40s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
report() { bench_report '%-10s %-22s %-40s %9s %7s\n' "$@"; }

o=$(ours blur "$BIG")
report "blur" "$o" "convert -morphology Convolve 3x3 ones" \
    "$(best_ms convert "$BIG" -define convolve:scale='!' -morphology Convolve '3x3: 1,1,1,1,1,1,1,1,1' \
        "$WORK/magick_blur.ppm")"

o=$(ours sharpen "$BIG")
report "sharpen" "$o" "convert -morphology Convolve 3x3 sharpen" \
    "$(best_ms convert "$BIG" -morphology Convolve \
        '3x3: -0.125,-0.125,-0.125,-0.125,2,-0.125,-0.125,-0.125,-0.125' "$WORK/magick_sharpen.ppm")"

o=$(ours emboss "$BIG")
report "emboss" "$o" "convert -morphology Convolve 5x5 relief" \
    "$(best_ms convert "$BIG" -define convolve:bias=50% -morphology Convolve \
        '5x5: 0,0,0,0,0, 0,0,0,0,0, 0,0,1,0,0, 0,0,0,0,0, 0,0,0,0,-1' "$WORK/magick_emboss.ppm")"

o=$(ours outline "$NOISY")
line=$(cat "$WORK/ours_outline.txt")
peak=$(bench_field "$line" peak_kb)
raw=$(bench_field "$line" raw_kb)
times=$(awk -v p="$peak" -v r="$raw" 'BEGIN { printf "%.2f", (r > 0 ? p / r : 0) }')
set -- $o
printf '%-10s %-22s %s\n' "outline" "$1 / $2" "(no peer)"
echo "outline peak memory: $peak KB = $times times the raw $raw KB (goal: at most 4)"

bench_worst
