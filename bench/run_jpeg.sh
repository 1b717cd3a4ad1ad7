#!/bin/sh
# Benchmark of the JPG plug-in against libjpeg's djpeg and cjpeg on the same generated
# 4000 x 3000 picture (not a test; not run by ctest).
#
#   sh bench/run_jpeg.sh [RUNS]
#
# Cases: decode of a quality-85 JPEG (made by cjpeg) to a PPM file against
# `djpeg -pnm`; encode of the PPM at quality 85 (baseline) against `cjpeg -quality 85`.
# Peers are timed as whole runs (start-up included, output to a file); ours is timed
# inside the program around the plug-in's entry and with the PPM written or read (Wine's
# own start-up is left out). Each time is the best of RUNS runs (default 3).
# Ratio = ours (with the PPM) / peer's; below 1 means we are faster.
set -eu
. "$(dirname "$0")/../scripts/env.sh"
RUNS=${1:-3}
sh "$ROOT/scripts/setup.sh"
if [ -f "$BUILD/CMakeCache.txt" ]; then
    cmake --build "$BUILD" -j "$(nproc)" --target jpeg_bench fmtjpg >/dev/null
else
    pix_configure_build >/dev/null
fi
BIN=$BUILD/bench/jpeg_bench.exe
WORK=$BUILD/bench/jpeg.work
mkdir -p "$WORK"
IN=$WORK/in.ppm
JPG=$WORK/in_q85.jpg
if [ ! -s "$IN" ]; then
    echo "making the 4000 x 3000 test picture (once)"
    convert -seed 1 -size 4000x3000 plasma:fractal -depth 8 "$IN.tmp.ppm"
    mv "$IN.tmp.ppm" "$IN"
fi
[ -s "$JPG" ] || cjpeg -quality 85 "$IN" > "$JPG"

trap pix_env_stop EXIT INT TERM
pix_env_start
export WINEPATH="Z:$(echo "$BUILD/out" | tr / '\\')"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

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

ours() {  # CASE IN OUT: "<op ms> <file ms>"
    line=$(wine "$BIN" "$1" "Z:$2" "Z:$3" "$RUNS" | tr -d '\r')
    op=$(echo "$line" | sed -n 's/.*op_ms=\([0-9.]*\).*/\1/p')
    file=$(echo "$line" | sed -n 's/.*file_ms=\([0-9.]*\).*/\1/p')
    if [ -z "$op" ] || [ -z "$file" ]; then echo "jpeg_bench failed: $line" >&2; exit 1; fi
    echo "$op $file"
}

worst=0
printf '%-26s %-22s %-22s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
report() {
    op=${2% *}
    file=${2#* }
    ratio=$(awk -v a="$file" -v b="$4" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    printf '%-26s %-22s %-22s %9s %7s\n' "$1" "$op / $file" "$3" "$4" "$ratio"
    worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
}

report "decode 4000x3000 q85" "$(ours decode "$JPG" "$WORK/ours_dec.ppm")" "djpeg -pnm" \
    "$(best_ms sh -c "djpeg -pnm '$JPG' > '$WORK/djpeg_dec.ppm'")"
report "encode 4000x3000 q85" "$(ours encode "$IN" "$WORK/ours_enc.jpg")" "cjpeg -quality 85" \
    "$(best_ms sh -c "cjpeg -quality 85 '$IN' > '$WORK/cjpeg_enc.jpg'")"
echo "sizes: ours $(stat -c %s "$WORK/ours_enc.jpg") bytes, cjpeg's $(stat -c %s "$WORK/cjpeg_enc.jpg") bytes;" \
     "PSNR against the picture: ours $(compare -metric PSNR "$IN" "$WORK/ours_enc.jpg" null: 2>&1 || true)," \
     "cjpeg's $(compare -metric PSNR "$IN" "$WORK/cjpeg_enc.jpg" null: 2>&1 || true)"
echo "worst ratio: $worst (goal: at most 1)"
