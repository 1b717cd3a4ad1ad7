#!/bin/sh
# Benchmark of Copy and Paste of a big selection through the system clipboard (not a
# test; not run by ctest).
#
#   sh bench/run_clip.sh [RUNS]
#
# Ours (clip_bench): a 4000 x 3000 picture opened in an edit view and lifted whole by
# Select All (not timed), then Copy (picture, mask and alpha into the copy-buffer files,
# CF_DIB offered on the clipboard, its bytes read from the picture file only when asked)
# and Paste (read back into a new floating selection, compared with the picture) timed
# inside the program; the first request for CF_DIB is timed apart (not in the ratio: what
# another program asking for the picture causes). Peer (clip_peer_bench): a minimal
# program of ours that puts the same picture on the clipboard as CF_DIB and takes it off
# again, timed inside the program as well. Best of RUNS runs (default 3).
#
# Both run the same way, so that the clipboard underneath is the same: first both as
# 64-bit programs under the 64-bit Wine (rated), then both as 32-bit programs under the
# 32-bit Wine (for information, not with BENCH_NATIVE_ONLY=1; on a machine whose kernel
# runs no 32-bit code both run through the same emulator). Goal: ratio at most 1.5;
# "worst ratio: X".
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
W=4000
H=3000
bench64_build clip_bench clip_peer_bench
bench_native_only || bench_build clip_bench clip_peer_bench
WORK=$BUILD/bench/clip.work
mkdir -p "$WORK"
PIC=$WORK/plasma_${W}x${H}.ppm
bench_plasma "$PIC" $W $H
NAME="Z:$(echo "$PIC" | tr / '\\')"
# clip RUNNER BIN: ours and the peer (clip_peer_bench beside it) of that build.
clip() {
    line=$("$1" "$2" "$NAME" "$RUNS" 2>/dev/null | tr -d '\r')
    ours=$(bench_field "$line" ours_ms)
    if [ "$(bench_field "$line" ok)" != 1 ] || [ -z "$ours" ]; then
        echo "clip_bench failed: $line" >&2
        exit 1
    fi
    pline=$("$1" "$(dirname "$2")/clip_peer_bench.exe" "$NAME" "$RUNS" 2>/dev/null | tr -d '\r')
    peer=$(bench_field "$pline" peer_ms)
    if [ "$(bench_field "$pline" ok)" != 1 ] || [ -z "$peer" ]; then
        echo "clip_peer_bench failed: $pline" >&2
        exit 1
    fi
    bench_rate "$ours" "$peer"
    printf '%-44s %9s %-30s %9s %7s\n' "case" "ours ms" "peer" "peer ms" "ratio"
    printf '%-44s %9s %-30s %9s %7s\n' "Copy + Paste of ${W}x${H}" "$ours" \
        "CF_DIB set + get, minimal" "$peer" "$ratio"
    echo "ours: copy $(bench_field "$line" copy_ms) ms, paste $(bench_field "$line" paste_ms) ms (each its best)"
    echo "ours, not in the ratio: CF_DIB handed to the clipboard when first asked for $(bench_field "$line" render_ms) ms"
    bench_native_row "Copy + Paste of ${W}x${H}" "$ours" "CF_DIB set + get, minimal" "$peer" \
        "$ratio" "at most 1.5"
    bench_native_row "CF_DIB of that copy handed over when first asked for" "$(bench_field "$line" render_ms)" \
        "" "" "" "(shown)"
    echo "worst ratio: $ratio (goal: at most 1.5)"
}

# (the emulated run with the session's desktop: without it programs with windows have been
# ended by X errors)
bench_each_build clip clip_bench.exe keeper
