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
# own start-up is left out). A decode makes a new picture (its fresh memory timed, as
# opening a file does); an encode saves a picture that is in memory already (made once
# before the clock, as a document being saved is), reading the PPM into it again in each
# timed run. Each time is the best of RUNS runs (default 3).
# Ratio = ours (with the PPM) / peer's; below 1 means we are faster. The native figures
# (our 64-bit build under the 64-bit Wine, the peers native with their vector code) come
# first and are rated; the 32-bit program's follow for information (not with
# BENCH_NATIVE_ONLY=1), where 32-bit code is emulated also against the peers' 32-bit
# builds under the same emulator.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build jpeg_bench fmtjpg
bench_native_only || bench_build jpeg_bench fmtjpg
WORK=$BUILD/bench/jpeg.work
mkdir -p "$WORK"
IN=$WORK/in.ppm
JPG=$WORK/in_q85.jpg
bench_plasma "$IN" 4000 3000
[ -s "$JPG" ] || cjpeg -quality 85 "$IN" > "$JPG"

ours() {  # RUNNER BIN CASE IN OUT: "<op ms> <file ms>"
    line=$("$1" "$2" "$3" "Z:$4" "Z:$5" "$RUNS" | tr -d '\r')
    op=$(bench_field "$line" op_ms)
    file=$(bench_field "$line" file_ms)
    if [ -z "$op" ] || [ -z "$file" ]; then echo "jpeg_bench failed: $line" >&2; exit 1; fi
    echo "$op $file"
}

report() { bench_report '%-26s %-22s %-22s %9s %7s\n' "$@"; }
header() { printf '%-26s %-22s %-22s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"; }
# The native peers (with their vector code), timed once.
djpeg_ms=$(best_ms sh -c "djpeg -pnm '$JPG' > '$WORK/djpeg_dec.ppm'")
cjpeg_ms=$(best_ms sh -c "cjpeg -quality 85 '$IN' > '$WORK/cjpeg_enc.jpg'")
# table RUNNER BIN: both cases of that build against them.
table() {
    header
    report "decode 4000x3000 q85" "$(ours "$1" "$2" decode "$JPG" "$WORK/ours_dec.ppm")" "djpeg -pnm" "$djpeg_ms"
    report "encode 4000x3000 q85" "$(ours "$1" "$2" encode "$IN" "$WORK/ours_enc.jpg")" "cjpeg -quality 85" "$cjpeg_ms"
    echo "sizes: ours $(stat -c %s "$WORK/ours_enc.jpg") bytes, cjpeg's $(stat -c %s "$WORK/cjpeg_enc.jpg") bytes;" \
         "PSNR against the picture: ours $(compare -metric PSNR "$IN" "$WORK/ours_enc.jpg" null: 2>&1 || true)," \
         "cjpeg's $(compare -metric PSNR "$IN" "$WORK/cjpeg_enc.jpg" null: 2>&1 || true)"
    if cmp -s "$WORK/ours_dec.ppm" "$WORK/djpeg_dec.ppm"; then echo "(the decoded pictures are identical)"; fi
}

bench64_wine_start
bench_section native
BENCH_WORK_PREFIX="JPEG "
table wine64_run "$BUILD64/bench/jpeg_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    BIN=$BUILD/bench/jpeg_bench.exe
    table wine "$BIN"
    # Where our code runs under the 32-bit emulator, the same peers built for 32-bit x86
    # and run under that emulator are timed too.
    if bench_emulated; then
        peers=$(bench_i386_peers libjpeg-turbo-progs libjpeg62-turbo)
        lib="LD_LIBRARY_PATH='$peers/usr/lib/i386-linux-gnu'"
        echo "the same peers as 32-bit programs under the emulator:"
        header
        report "decode 4000x3000 q85" "$(ours wine "$BIN" decode "$JPG" "$WORK/ours_dec.ppm")" "djpeg -pnm (i386)" \
            "$(best_ms sh -c "$lib '$peers/usr/bin/djpeg' -pnm '$JPG' > '$WORK/djpeg32_dec.ppm'")"
        report "encode 4000x3000 q85" "$(ours wine "$BIN" encode "$IN" "$WORK/ours_enc.jpg")" "cjpeg -quality 85 (i386)" \
            "$(best_ms sh -c "$lib '$peers/usr/bin/cjpeg' -quality 85 '$IN' > '$WORK/cjpeg32_enc.jpg'")"
    fi
fi
bench_worst
