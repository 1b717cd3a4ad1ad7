#!/bin/sh
# Benchmark of the BMP and GIF plug-ins against netpbm and gifsicle on the same generated
# files (not a test; not run by ctest).
#
#   sh bench/run_formats.sh [RUNS]
#
# Cases: a 200-frame 400 x 400 animated GIF decoded (against `giftopnm --image=all`), encoded
# (against `pamtogif` on the same pixels as one 800 x 40000 picture) and decoded
# and encoded again (against `gifsicle -U`, which decodes every frame and writes it
# anew); an 8000 x 8000 24-bit BMP loaded (against `bmptopnm`) and saved (against
# `ppmtobmp` from the same pixels as PPM).
#
# Peers are timed as whole runs (start-up included, output to a file); ours is timed inside
# the program around the plug-in's entry (file reading or writing included; Wine's own
# start-up is left out). Each time is the best of RUNS runs (default 3). Ratio = ours /
# peer's; below 1 means we are faster. The native figures (our 64-bit build under the
# 64-bit Wine) come first and are rated; the 32-bit program's follow for information (not
# with BENCH_NATIVE_ONLY=1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build format_bench fmtbmp fmtgif
bench_native_only || bench_build format_bench fmtbmp fmtgif
WORK=$BUILD/bench/formats.work
mkdir -p "$WORK"
GIF=$WORK/anim200.gif
if [ ! -s "$GIF" ]; then
    echo "making the 200-frame 400 x 400 GIF (once)"
    rm -rf "$WORK/frames"
    mkdir -p "$WORK/frames"
    convert -seed 4 -size 400x400 plasma:fractal +dither -colors 200 "$WORK/frames/base.gif"
    i=0
    while [ $i -lt 200 ]; do
        convert "$WORK/frames/base.gif" -roll "+$((i * 7))+$((i * 3))" "$WORK/frames/f$(printf %03d $i).gif"
        i=$((i + 1))
    done
    gifsicle --loopcount=forever --delay 4 "$WORK"/frames/f*.gif -o "$GIF.tmp"
    mv "$GIF.tmp" "$GIF"
    rm -rf "$WORK/frames"
fi
STACK=$WORK/anim200_stacked.ppm
if [ ! -s "$STACK" ]; then
    # every frame is a whole 400 x 400 picture: two side by side, the pairs one under
    # another (one 800 x 40000 picture: GIF heights stop at 65535)
    giftopnm --image=all "$GIF" 2>/dev/null | python3 -c '
import sys
data, frames, pos = sys.stdin.buffer.read(), [], 0
while pos < len(data):
    fields = []
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    w, h = int(fields[1]), int(fields[2])
    pos += 1
    frames.append(data[pos:pos + w * h * 3])
    pos += w * h * 3
rows = []
for a, b in zip(frames[0::2], frames[1::2]):
    for r in range(h):
        rows.append(a[r * w * 3:(r + 1) * w * 3] + b[r * w * 3:(r + 1) * w * 3])
sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (2 * w, len(rows)) + b"".join(rows))
' > "$STACK"
fi
BMP=$WORK/big24.bmp
PPM=$WORK/big24.ppm
if [ ! -s "$BMP" ]; then
    echo "making the 8000 x 8000 24-bit BMP (once)"
    convert -size 8000x8000 radial-gradient:yellow-navy -depth 8 "$PPM"
    ppmtobmp -bpp 24 "$PPM" > "$BMP.tmp" 2>/dev/null
    mv "$BMP.tmp" "$BMP"
fi

# ours RUNNER BIN CASE IN OUT: best time in ms of RUNS repeats inside one run.
ours() {
    line=$("$1" "$2" "$3" "Z:$4" "Z:$5" "$RUNS" | tr -d '\r')
    ms=$(bench_field "$line" ms)
    if [ -z "$ms" ]; then echo "format_bench failed: $line" >&2; exit 1; fi
    echo "$ms"
}

report() { bench_report '%-28s %10s %-30s %9s %7s\n' "$@"; }

# The peers, timed once.
p_giftopnm=$(best_ms sh -c "giftopnm --image=all '$GIF' > '$WORK/netpbm_frames.ppm'")
p_pamtogif=$(best_ms sh -c "pamtogif '$STACK' > '$WORK/netpbm_stacked.gif'")
p_gifsicle=$(best_ms gifsicle -U "$GIF" -o "$WORK/gifsicle.gif")
p_bmptopnm=$(best_ms sh -c "bmptopnm '$BMP' > '$WORK/netpbm_big.ppm'")
p_ppmtobmp=$(best_ms sh -c "ppmtobmp -bpp 24 '$PPM' > '$WORK/netpbm_big.bmp'")

# table RUNNER BIN: every case of that build against them.
table() {
    printf '%-28s %10s %-30s %9s %7s\n' "case" "ours ms" "peer" "peer ms" "ratio"
    report "GIF 200 x 400x400 decode" "$(ours "$1" "$2" gifload "$GIF" "$WORK/unused.gif")" "giftopnm --image=all" "$p_giftopnm"
    report "GIF 200 x 400x400 encode" "$(ours "$1" "$2" gifsave "$GIF" "$WORK/ours.gif")" "pamtogif (frames in one)" "$p_pamtogif"
    report "GIF decode + encode" "$(ours "$1" "$2" gifboth "$GIF" "$WORK/ours2.gif")" "gifsicle -U" "$p_gifsicle"
    echo "sizes: ours $(wc -c < "$WORK/ours.gif"), gifsicle $(wc -c < "$WORK/gifsicle.gif"), pamtogif (one picture) $(wc -c < "$WORK/netpbm_stacked.gif") bytes"
    report "BMP 8000x8000x24 load" "$(ours "$1" "$2" bmpload "$BMP" "$WORK/unused.bmp")" "bmptopnm" "$p_bmptopnm"
    report "BMP 8000x8000x24 save" "$(ours "$1" "$2" bmpsave "$BMP" "$WORK/ours_big.bmp")" "ppmtobmp" "$p_ppmtobmp"
    if cmp -s "$WORK/ours_big.bmp" "$BMP"; then echo "(our saved BMP is byte for byte the input)"; fi
}

bench64_wine_start
bench_section native
table wine64_run "$BUILD64/bench/format_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BUILD/bench/format_bench.exe"
fi
bench_worst
