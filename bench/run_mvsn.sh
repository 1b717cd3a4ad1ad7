#!/bin/sh
# Benchmark of the thumbnail store against ImageMagick on a folder of 1,000 generated
# 320 x 240 pictures (not a test; not run by ctest).
#
#   sh bench/run_mvsn.sh [RUNS [RUNS32]]
#
# Cases:
#   make  ours: every picture loaded, scaled to fit 120 x 120, recorded in the folder's
#         store and the store file written (MV.MVSD, zlib-coded thumbnails); peers:
#         `vipsthumbnail -s 120x120` and `mogrify -thumbnail 120x120`, each writing one
#         BMP file per picture into a folder;
#   read  ours: every thumbnail read back and decoded from the store file; peer:
#         `convert THUMBS/*.bmp null:` reading the thumbnail files back.
#
# Ours is timed inside the program (Wine's start-up left out), the peer as a whole run.
# Each time is the best of RUNS runs (default 3). Ratio = ours / peer's; below 1 means
# we are faster. The native figures (our 64-bit build under the 64-bit Wine) come first
# and are rated; the 32-bit program's follow for information (not with
# BENCH_NATIVE_ONLY=1). Where 32-bit code is emulated, ImageMagick's 32-bit build is timed under
# the same emulator too (unpacked into the build folder, nothing installed); its making
# takes minutes there, so it is timed RUNS32 times (default 1).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
RUNS32=${2:-1}
bench64_build mvsn_bench fmtmvsn fmtbmp
bench_native_only || bench_build mvsn_bench fmtmvsn fmtbmp
WORK=$BUILD/bench/mvsn.work
PICS=$WORK/pics
THUMBS=$WORK/thumbs
mkdir -p "$PICS" "$THUMBS"
if [ "$(ls "$PICS" | grep -c '\.bmp$')" -ne 1000 ]; then
    echo "making 1,000 test pictures (once)"
    python3 - "$PICS" <<'PY'
import os, struct, sys
folder = sys.argv[1]
w, h = 320, 240
stride = (w * 3 + 3) & ~3
base = []
for y in range(2 * h):
    row = bytearray(stride)
    for x in range(w):
        row[3 * x] = (x * 3 + y) & 255
        row[3 * x + 1] = (y * 5) & 255
        row[3 * x + 2] = ((x ^ y) + 7) & 255
    base.append(bytes(row))
for n in range(1000):
    # (each picture a different window of one pattern)
    rows = b''.join(base[(y + n) % (2 * h)] for y in range(h))
    head = struct.pack('<2sIHHI', b'BM', 54 + len(rows), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(os.path.join(folder, 'p%04d.bmp' % n), 'wb') as f:
        f.write(head + info + rows)
PY
fi

# The peers, timed once.
mkdir -p "$WORK/vthumbs"
peer_vips=$(best_ms sh -c "vipsthumbnail -s 120x120 -o '$WORK/vthumbs/%s.bmp' '$PICS'/*.bmp")
peer_make=$(best_ms mogrify -path "$THUMBS" -thumbnail 120x120 -format bmp "$PICS/*.bmp")
peer_read=$(best_ms convert "$THUMBS/*.bmp" null:)

# table RUNNER BIN: making and reading the store with that build, against the peers.
table() {
    line=$(bench_best_run mvsn_bench "$1" "$2" "Z:$(echo "$PICS" | tr / '\\')")
    make_ms=$(bench_field "$line" file_ms)
    read_ms=$(bench_field "$line" op_ms)
    echo "store: $(bench_field "$line" count) thumbnails, $(bench_field "$line" bytes) bytes;" \
         "making: loading $(bench_field "$line" load_ms) ms, scaling $(bench_field "$line" scale_ms) ms," \
         "recording $(bench_field "$line" put_ms) ms, writing the store $(bench_field "$line" close_ms) ms"
    printf '%-6s %10s %-26s %10s %7s\n' "case" "ours ms" "peer" "peer ms" "ratio"
    report "make" "$make_ms" "vipsthumbnail -s 120x120" "$peer_vips"
    report "" "$make_ms" "mogrify -thumbnail 120x120" "$peer_make"
    report "read" "$read_ms" "convert THUMBS/*.bmp null:" "$peer_read"
}
report() { bench_report '%-6s %10s %-26s %10s %7s\n' "$@"; }

bench64_wine_start
bench_section native
BENCH_WORK_PREFIX="thumbnail store of 1,000 pictures, "
table wine64_run "$BUILD64/bench/mvsn_bench.exe"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BUILD/bench/mvsn_bench.exe"
    if bench_emulated; then
        bench_i386_imagemagick || exit 1
        THUMBS32=$WORK/thumbs32
        RUNS=$RUNS32
        peer32_make=$(bench_i386_thumbnails "$THUMBS32" 120x120 "$PICS/*.bmp") || exit 1
        peer32_read=$(best_ms sh -c "$IM32_ENV '$IM32/convert-im6.q16' '$THUMBS32/*.bmp' null:")
        echo "the same peer as a 32-bit program under the emulator:"
        report "make" "$make_ms" "mogrify (i386)" "$peer32_make"
        report "read" "$read_ms" "convert (i386)" "$peer32_read"
    fi
fi
bench_worst
