#!/bin/sh
# Benchmark of the raster core's resize and rotation against ImageMagick and netpbm on
# the same generated 4000 x 3000 picture (not a test; not run by ctest).
#
#   sh bench/run_raster.sh [RUNS]
#
# Cases: thumbnail (smooth resize to 100 pixels wide, as thumbnails are made) against
# `vipsthumbnail --size 100x`, `convert -thumbnail 100x` and `pamscale -width 100`; smooth
# resize to half size against `vips resize 0.5`, `pamscale 0.5` and `convert -resize 50%`;
# rotation by 90 degrees against `vips rot d270` and `pamflip -ccw` (made on several threads;
# the 32-bit program run through an emulator makes it on one).
#
# Every program reads the picture from a PPM file and writes its result to a PPM file.
# Peers are timed as whole runs (start-up included); ours is timed inside the program
# (read + operation + write; Wine's own start-up, which a Windows machine does not have,
# is left out). Each time is the best of RUNS runs (default 3). Ratio = ours / peer's;
# below 1 means we are faster. The operation alone is shown beside ours for reference.
# The native figures (our 64-bit build under the 64-bit Wine) come first and are the ones
# rated; the 32-bit program's follow for information (not with BENCH_NATIVE_ONLY=1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
WORK=$BUILD/bench/raster.work
mkdir -p "$WORK"
IN=$WORK/in.ppm
bench64_build raster_bench
bench_native_only || bench_build raster_bench
bench_plasma "$IN" 4000 3000

# ours RUNNER BIN CASE: "<operation ms> <file-to-file ms>", the best of RUNS runs.
ours() {
    line=$(bench_best_run raster_bench "$1" "$2" "$3" "Z:$IN" "Z:$WORK/ours_$3.ppm" 5)
    echo "$(bench_field "$line" op_ms) $(bench_field "$line" file_ms)"
}

# report CASE-LABEL "OURS" PEER-LABEL PEER-MS
report() { bench_report '%-22s %-22s %-26s %9s %7s\n' "$@"; }

# The peers, timed once.
thumb_vips=$(best_ms vipsthumbnail "$IN" --size 100x -o "$WORK/vips_thumb.ppm")
thumb_magick=$(best_ms convert "$IN" -thumbnail 100x "$WORK/magick_thumb.ppm")
thumb_netpbm=$(best_ms sh -c "pamscale -width 100 '$IN' > '$WORK/netpbm_thumb.ppm'")
half_vips=$(best_ms vips resize "$IN" "$WORK/vips_half.ppm" 0.5)
half_netpbm=$(best_ms sh -c "pamscale 0.5 '$IN' > '$WORK/netpbm_half.ppm'")
half_magick=$(best_ms convert "$IN" -resize 50% "$WORK/magick_half.ppm")
rot_vips=$(best_ms vips rot "$IN" "$WORK/vips_rot90.ppm" d270)
rot_netpbm=$(best_ms sh -c "pamflip -ccw '$IN' > '$WORK/netpbm_rot90.ppm'")

# table RUNNER BIN: every case run by that build, against the peers.
table() {
    printf '%-22s %-22s %-26s %9s %7s\n' "case" "ours ms (op / file)" "peer" "peer ms" "ratio"
    o=$(ours "$1" "$2" thumb)
    report "thumbnail to 100 wide" "$o" "vipsthumbnail --size 100x" "$thumb_vips"
    report "" "$o" "convert -thumbnail 100x" "$thumb_magick"
    report "" "$o" "pamscale -width 100" "$thumb_netpbm"
    o=$(ours "$1" "$2" half)
    report "smooth to half size" "$o" "vips resize 0.5" "$half_vips"
    report "" "$o" "pamscale 0.5" "$half_netpbm"
    report "" "$o" "convert -resize 50%" "$half_magick"
    if [ "$BENCH_SECTION" = emulated ] && bench_emulated; then
        # (the 32-bit Wine run through the emulator cannot run threads safely: there the
        # rotation is made on one thread)
        rot=rot90_1
        o=$(ours "$1" "$2" $rot)
        report "rotate 90, one thread" "$o" "vips rot d270" "$rot_vips"
    else
        rot=rot90
        o=$(ours "$1" "$2" $rot)
        report "rotate by 90 degrees" "$o" "vips rot d270" "$rot_vips"
    fi
    report "" "$o" "pamflip -ccw" "$rot_netpbm"
    if cmp -s "$WORK/ours_$rot.ppm" "$WORK/netpbm_rot90.ppm"; then
        echo "(the rotated pictures are identical)"
    else
        echo "note: our rotated picture differs from pamflip's"
    fi
    if [ $rot = rot90 ]; then
        # (the threads must not change a byte: the rotation made on one thread, once)
        "$1" "$2" rot90_1 "Z:$IN" "Z:$WORK/ours_rot90_1.ppm" 1 >/dev/null
        if cmp -s "$WORK/ours_rot90.ppm" "$WORK/ours_rot90_1.ppm"; then
            echo "(the rotation made on one thread is identical)"
        else
            echo "note: the rotation made on one thread differs"
        fi
    fi
}

bench64_wine_start
bench_section native
BENCH_WORK_PREFIX="4000x3000: "
table wine64_run "$BUILD64/bench/raster_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BUILD/bench/raster_bench.exe"
fi
bench_worst
