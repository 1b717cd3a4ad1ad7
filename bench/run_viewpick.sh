#!/bin/sh
# Benchmark of the open-picture dialog's thumbnail grid against ImageMagick on a folder
# of 1,000 generated 400 x 300 JPEG pictures (not a test; not run by ctest).
#
#   sh bench/run_viewpick.sh [RUNS [RUNS32]]
#
# Ours: the dialog opened on the folder (no thumbnail store), the grid's thumbnails made
# by the thumbnail server Trovik.exe and the dialog itself; timed inside the program from
# the dialog's start to the visible cells filled and to every cell filled. It also prints
# the longest gap between two messages the dialog's thread took (goal: under 100 ms).
# Peer: `mogrify -thumbnail 104x104` writing one BMP file per picture.
# Each time is the best of RUNS runs (default 3). Ratio = ours / peer's. Where 32-bit
# code is emulated, ImageMagick's 32-bit build is timed under the same emulator too, the
# best of RUNS32 runs (default 1: it takes minutes there).
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
RUNS32=${2:-1}
bench64_build viewpick_bench viewpick trovik fmtjpg fmtbmp
bench_native_only || bench_build viewpick_bench viewpick trovik fmtjpg fmtbmp
WORK=$BUILD/bench/viewpick.work
PICS=$WORK/pics
THUMBS=$WORK/thumbs
mkdir -p "$PICS" "$THUMBS"
if [ "$(ls "$PICS" | grep -c '\.jpg$')" -ne 1000 ]; then
    echo "making 1,000 test pictures (once)"
    python3 - "$PICS" <<'PY'
import os, sys
folder = sys.argv[1]
w, h = 400, 300
base = []
for y in range(2 * h):
    base.append(bytes(v for x in range(2 * w) for v in ((x * 3 + y) & 255, (y * 5 + x // 7) & 255, ((x ^ y) + 7) & 255)))
for n in range(1000):
    # (each picture a different window of one pattern)
    dx, dy = (n * 7) % w, (n * 3) % h
    rows = b"".join(base[y + dy][3 * dx:3 * (dx + w)] for y in range(h))
    with open(os.path.join(folder, "p%04d.ppm" % n), "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + rows)
PY
    (cd "$PICS" && mogrify -format jpg -quality 85 ./*.ppm && rm -f ./*.ppm)
fi
rm -f "$PICS/MV.MVSD"

peer=$(best_ms mogrify -path "$THUMBS" -thumbnail 104x104 -format bmp "$PICS/*.jpg")

# grid RUNNER BIN OUT-FOLDER: the grid of that build (its Trovik.exe), RUNS times (the
# emulated one RUNS32 times), against the peer timed before.
grid() {
    best_vis=""; best_all=""; best_gap=""
    runs=$RUNS
    if [ "$1" = wine ]; then runs=$RUNS32; fi
    i=0
    while [ $i -lt "$runs" ]; do
        rm -f "$PICS/MV.MVSD"
        line=$("$1" "$2" "Z:$(echo "$PICS" | tr / '\\')" "Z:$(echo "$3" | tr / '\\')" | tr -d '\r')
        vis=$(bench_field "$line" visible_ms); all=$(bench_field "$line" all_ms); gap=$(bench_field "$line" gap_ms)
        if [ -z "$all" ] || [ "$all" = 0 ]; then echo "viewpick_bench failed: $line" >&2; exit 1; fi
        echo "run $((i + 1)): $line"
        if [ -z "$best_all" ] || [ "$all" -lt "$best_all" ]; then best_all=$all; fi
        if [ -z "$best_vis" ] || [ "$vis" -lt "$best_vis" ]; then best_vis=$vis; fi
        if [ -z "$best_gap" ] || [ "$gap" -lt "$best_gap" ]; then best_gap=$gap; fi
        i=$((i + 1))
    done
    printf '%-16s %10s %10s %7s\n' "case" "ours ms" "peer ms" "ratio"
    bench_rate "$best_all" "$peer"
    printf '%-16s %10s %10s %7s\n' "all cells" "$best_all" "$peer" "$ratio"
    printf '%-16s %10s\n' "visible cells" "$best_vis"
    echo "longest gap between dispatches in the dialog: $best_gap ms (goal: under 100 ms)"
    bench_native_row "open-picture grid, 1,000 cells" "$best_all" "mogrify -thumbnail 104x104" "$peer" "$ratio"
    bench_native_row "open-picture grid, longest gap" "$best_gap" "" "" "" "under 100 ms"
}

echo "(peer command: mogrify -path THUMBS -thumbnail 104x104 -format bmp PICS/*.jpg)"
bench_each_build grid viewpick_bench.exe
# The same peer built for 32-bit x86, under the emulator that runs ours.
if ! bench_native_only && bench_emulated; then
    bench_i386_imagemagick || exit 1
    RUNS=$RUNS32
    peer32=$(bench_i386_thumbnails "$WORK/thumbs32" 104x104 "$PICS/*.jpg") || exit 1
    echo "32-bit code is emulated here: the same peer as a 32-bit program under the emulator:"
    bench_rate "$best_all" "$peer32"
    printf '%-16s %10s %10s %7s\n' "all cells" "$best_all" "$peer32" "$ratio"
fi
bench_worst
