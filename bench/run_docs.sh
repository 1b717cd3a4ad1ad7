#!/bin/sh
# Benchmark of opening pictures into documents against ImageMagick (not a test; not run
# by ctest).
#
#   sh bench/run_docs.sh [RUNS]
#
# Cases: a 200-frame 640 x 480 animated GIF opened into a document with every frame
# composited as the animation shows it, against `convert anim.gif -coalesce null:`; a
# 4000 x 3000 JPEG opened into a document and drawn fitted into a 1000 x 1000 window area,
# against `convert big.jpg -resize 1000x1000 null:`. Then the memory figure: the private
# bytes a 4000 x 3000 24-bit picture takes when open and drawn, beyond the program's
# before it, against its raw size (goal: at most 1.5 times).
#
# Peers are timed as whole runs (start-up included); ours inside the program (Wine's own
# start-up and the plug-ins' loading left out). Best of RUNS runs (default 3). The native
# figures (our 64-bit build under the 64-bit Wine) come first and are rated; the 32-bit
# program's follow for information (not with BENCH_NATIVE_ONLY=1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build doc_bench fmtgif fmtjpg
bench_native_only || bench_build doc_bench fmtgif fmtjpg
WORK=$BUILD/bench/docs.work
mkdir -p "$WORK"
GIF=$WORK/anim200_640.gif
if [ ! -s "$GIF" ]; then
    echo "making the 200-frame 640 x 480 GIF (once)"
    rm -rf "$WORK/frames"
    mkdir -p "$WORK/frames"
    convert -seed 7 -size 640x480 plasma:fractal +dither -colors 128 "$WORK/frames/base.gif"
    i=0
    while [ $i -lt 200 ]; do
        convert "$WORK/frames/base.gif" -roll "+$((i * 5))+$((i * 2))" "$WORK/frames/f$(printf %03d $i).gif"
        i=$((i + 1))
    done
    gifsicle --loopcount=forever --delay 4 "$WORK"/frames/f*.gif -o "$GIF.tmp.gif"
    rm -rf "$WORK/frames"
    mv "$GIF.tmp.gif" "$GIF"
fi
JPG=$WORK/big4000.jpg
PPM=$WORK/big4000.ppm
bench_plasma "$PPM" 4000 3000
[ -s "$JPG" ] || cjpeg -quality 85 "$PPM" > "$JPG"

export LANG=ja_JP.UTF-8

# timed RUNNER BIN CASE FILE SHOWN REST-FIELD PEER PEER-MS ROW: one timed case of that
# build against its peer (SHOWN the printed label, ROW the table's, REST-FIELD the time
# after the open).
timed() {
    line=$("$1" "$2" "$3" "Z:$4" "$RUNS" | tr -d '\r')
    ours=$(bench_field "$line" file_ms)
    [ -n "$ours" ] || { echo "doc_bench failed: $line" >&2; exit 1; }
    bench_rate "$ours" "$8"
    printf '%-34s %-26s %-36s %9s %7s\n' "$5" "$ours ($(bench_field "$line" open_ms) + $(bench_field "$line" "$6"))" \
        "$7" "$8" "$ratio"
    bench_native_row "$9" "$ours" "$7" "$8" "$ratio"
}

# cases RUNNER BIN: the three cases with that build (peers timed once, before).
gif_peer=$(best_ms convert "$GIF" -coalesce null:)
jpg_peer=$(best_ms convert "$JPG" -resize 1000x1000 null:)
cases() {
    printf '%-34s %-26s %-36s %9s %7s\n' "case" "ours ms (open + rest)" "peer" "peer ms" "ratio"
    timed "$1" "$2" gif "$GIF" "200 x 640x480 GIF, composited" composite_ms "convert -coalesce null:" "$gif_peer" \
        "200 x 640x480 GIF opened, composited"
    timed "$1" "$2" jpeg "$JPG" "4000x3000 JPEG, fitted to window" draw_ms "convert -resize 1000x1000 null:" \
        "$jpg_peer" "4000x3000 JPEG opened, fitted to window"
    line=$("$1" "$2" memory "Z:$JPG" | tr -d '\r')
    echo "memory: 4000x3000 24-bit picture open and drawn: $(bench_field "$line" private_mb) MB private beyond" \
         "the program's before it, raw $(bench_field "$line" raw_mb) MB, ratio $(bench_field "$line" ratio)" \
         "(goal: at most 1.5)"
    bench_native_row "memory of a 4000x3000 picture open and drawn" "$(bench_field "$line" private_mb) MB" \
        "the raw picture" "$(bench_field "$line" raw_mb) MB" "$(bench_field "$line" ratio)" "at most 1.5"
}

bench_each_build cases doc_bench.exe
bench_worst
