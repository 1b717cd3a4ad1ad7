#!/bin/sh
# Benchmark of the installer's extraction against cabextract on the same cabinet (not a
# test; not run by ctest).
#
#   sh bench/run_installer.sh [RUNS]
#
# The cabinet: about 50 MB of generated files in sub-folders (program-like binaries that
# compress moderately, text, and incompressible data), made once by gcab -z (MSZIP).
# Ours extracts it through the installer's routine (the platform's cabinet library under
# Wine) into a folder, timed inside the program (Wine's own start-up, which a Windows
# machine does not have, is left out; the whole run with start-up is shown beside it):
# first natively (the routine built for x86-64, under the 64-bit Wine: the rated figures),
# then, unless BENCH_NATIVE_ONLY=1, as the 32-bit installer that ships, for information;
# the peer is `cabextract -q -d FOLDER`, timed as a whole run. Two cases, the same for
# both: into an empty folder (emptied before each run, untimed), and over the files of
# the run before. Each time is the best of RUNS runs (default 3; ours the best of 3 in
# each of RUNS runs). Both results are compared with the source files. Ratio = ours /
# peer's; below 1 means we are faster.
# Where 32-bit code is emulated, cabextract's 32-bit build is timed under the same emulator too.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench64_build inst_bench
bench_native_only || bench_build inst_bench
BIN=$BUILD/bench/inst_bench.exe
BIN64=$BUILD64/bench/inst_bench.exe
WORK=$BUILD/bench/installer.work
SRC=$WORK/src
CAB=$WORK/bench.cab
mkdir -p "$WORK"
if [ ! -s "$CAB" ]; then
    echo "making the 50 MB cabinet (once)"
    rm -rf "$SRC"
    python3 - "$SRC" <<'PY'
import os, random, sys
root = sys.argv[1]
rnd = random.Random(50)
words = [bytes(rnd.choice(b'abcdefghijklmnopqrstuvwxyz') for _ in range(rnd.randint(2, 9)))
         for _ in range(800)]
total = 0
n = 0
while total < 50 * 1024 * 1024:
    kind = n % 3
    size = rnd.randint(64 * 1024, 1536 * 1024)
    if kind == 0:    # program-like: repeated records with varying fields
        rec = bytes(rnd.getrandbits(8) for _ in range(64))
        data = b''.join(rec[:48] + rnd.getrandbits(128).to_bytes(16, 'little')
                        for _ in range(size // 64))
    elif kind == 1:  # text
        data = b' '.join(rnd.choice(words) for _ in range(size // 6))[:size]
    else:            # already compressed
        data = rnd.getrandbits(8 * size).to_bytes(size, 'little')
    path = os.path.join(root, 'folder%d' % (n % 7), 'file%03d.bin' % n)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)
    total += len(data)
    n += 1
print('%d files, %d bytes' % (n, total))
PY
    (cd "$SRC" && find . -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 gcab -c -z "$CAB.tmp")
    mv "$CAB.tmp" "$CAB"
fi
echo "cabinet: $(stat -c %s "$CAB") bytes, $(du -sb "$SRC" | cut -f1) bytes in $(find "$SRC" -type f | wc -l) files"

OURS=$WORK/ours
PEER=$WORK/peer
rm -rf "$OURS" "$PEER"
mkdir -p "$OURS" "$PEER"

# fresh_ms FOLDER COMMAND...: best wall time of RUNS runs of COMMAND, FOLDER emptied
# before each run (untimed).
fresh_ms() {
    dir=$1
    shift
    best_ms_after 'find "$dir" -mindepth 1 -delete' "$@"
}

# The peer, timed once in each case: into an empty folder (a first installation; the
# folder emptied before every run, untimed) and over the files of the run before (every
# member replaces a file of the same name).
fresh_peer=$(fresh_ms "$PEER" cabextract -q -d "$PEER" "$CAB")
diff -r "$SRC" "$PEER" >/dev/null || { echo "cabextract's extraction differs from the source files" >&2; exit 1; }
over_peer=$(best_ms cabextract -q -d "$PEER" "$CAB")
diff -r "$SRC" "$PEER" >/dev/null || { echo "cabextract's extraction differs from the source files" >&2; exit 1; }

# row CASE OURS WHOLE PEER [shown]: one line of the table; the ratio counts towards the
# worst unless "shown" (the replacing case is not the same work for both: the installer
# writes each member under a temporary name and renames it over the old file once it is
# complete, so a failed update keeps the old file, where cabextract writes over it in
# place).
row() {
    if [ "${5:-}" = shown ]; then
        ratio=$(awk -v a="$2" -v b="$4" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        ratio="($ratio)"
    else
        bench_rate "$2" "$4"
    fi
    printf '%-22s %10s %16s %10s %7s\n' "$1" "$2" "$3" "$4" "$ratio"
}

# table RUNNER BIN: both cases extracted by that build, against the peer; both results
# compared with the source files.
table() {
    fresh_line=$(bench_best_run inst_bench "$1" "$2" "Z:$CAB" "Z:$OURS" 3 fresh)
    fresh=$(bench_field "$fresh_line" op_ms)
    fresh_whole=$(fresh_ms "$OURS" "$1" "$2" "Z:$CAB" "Z:$OURS" 1 replace)
    diff -r "$SRC" "$OURS" >/dev/null || { echo "our extraction differs from the source files" >&2; exit 1; }
    over_line=$(bench_best_run inst_bench "$1" "$2" "Z:$CAB" "Z:$OURS" 3 replace)
    over=$(bench_field "$over_line" op_ms)
    over_whole=$(best_ms "$1" "$2" "Z:$CAB" "Z:$OURS" 1 replace)
    diff -r "$SRC" "$OURS" >/dev/null || { echo "our extraction differs from the source files" >&2; exit 1; }
    printf '%-22s %10s %16s %10s %7s\n' "case" "ours ms" "ours+start ms" "peer ms" "ratio"
    row "extract, empty folder" "$fresh" "$fresh_whole" "$fresh_peer"
    if [ "$BENCH_SECTION" = native ]; then
        bench_table_row "installer, 50 MB cabinet extracted" "$fresh" "cabextract -q -d" "$fresh_peer" "$ratio"
    fi
    row "extract, replacing" "$over" "$over_whole" "$over_peer" shown
    echo "(peer command: cabextract -q -d FOLDER CABINET; both results equal the source files)"
}

# Natively: the installer's extraction routine built for x86-64 (the platform's 64-bit
# cabinet library behind it), under the 64-bit Wine.
bench64_wine_start
bench_section native
table wine64_run "$BIN64"
if ! bench_native_only; then
    bench_wine_start
    bench_section emulated
    table wine "$BIN"
    # Where our code runs under the 32-bit emulator, the 32-bit build of cabextract under
    # the same emulator is the fair yardstick (the ratios above are then against a native
    # program).
    if bench_emulated; then
        peers=$(bench_i386_peers cabextract libmspack0)
        PEER32=$WORK/peer32
        rm -rf "$PEER32"
        mkdir -p "$PEER32"
        run32="LD_LIBRARY_PATH='$peers/usr/lib/i386-linux-gnu' '$peers/usr/bin/cabextract'"
        fresh32=$(fresh_ms "$PEER32" sh -c "$run32 -q -d '$PEER32' '$CAB'")
        diff -r "$SRC" "$PEER32" >/dev/null || { echo "the 32-bit cabextract's extraction differs" >&2; exit 1; }
        over32=$(best_ms sh -c "$run32 -q -d '$PEER32' '$CAB'")
        diff -r "$SRC" "$PEER32" >/dev/null || { echo "the 32-bit cabextract's extraction differs" >&2; exit 1; }
        start32=$(best_ms sh -c "$run32 --version")
        row "extract, empty folder" "$fresh" "$fresh_whole" "$fresh32"
        row "extract, replacing" "$over" "$over_whole" "$over32" shown
        echo "(32-bit code is emulated here: the peer above is cabextract built for 32-bit x86, run under"
        echo " the same emulator; its start alone, cabextract --version, takes $start32 ms)"
    fi
fi
echo "(ratios in brackets are shown, not rated: replacing, the installer writes each member beside"
echo " the old file and renames it over that one when complete, where cabextract writes over it in place)"
bench_worst
