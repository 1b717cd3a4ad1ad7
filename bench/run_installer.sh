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
# machine does not have, is left out; the whole run with start-up is shown beside it);
# the peer is `cabextract -q -d FOLDER`, timed as a whole run. Each time is the best of
# RUNS runs (default 3), each run replacing the files of the one before. Both results are
# compared with the source files. Ratio = ours / peer's; below 1 means we are faster.
# Where 32-bit code is emulated, cabextract's 32-bit build is timed under the same emulator too.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
bench_build inst_bench
BIN=$BUILD/bench/inst_bench.exe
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

bench_wine_start
OURS=$WORK/ours
PEER=$WORK/peer
rm -rf "$OURS" "$PEER"
mkdir -p "$OURS" "$PEER"
line=$(bench_best_run inst_bench wine "$BIN" "Z:$CAB" "Z:$OURS" 1)
ours=$(bench_field "$line" op_ms)
whole=$(best_ms wine "$BIN" "Z:$CAB" "Z:$OURS" 1)
peer=$(best_ms cabextract -q -d "$PEER" "$CAB")
diff -r "$SRC" "$OURS" >/dev/null || { echo "our extraction differs from the source files" >&2; exit 1; }
diff -r "$SRC" "$PEER" >/dev/null || { echo "cabextract's extraction differs from the source files" >&2; exit 1; }
printf '%-12s %12s %16s %10s %7s\n' "case" "ours ms" "ours+start ms" "peer ms" "ratio"
bench_rate "$ours" "$peer"
printf '%-12s %12s %16s %10s %7s\n' "extract" "$ours" "$whole" "$peer" "$ratio"
echo "(peer command: cabextract -q -d FOLDER CABINET; both results equal the source files)"
# Where our code runs under the 32-bit emulator, the 32-bit build of cabextract under the
# same emulator is the fair yardstick (the ratio above is then against a native program).
if bench_emulated; then
    peers=$(bench_i386_peers cabextract libmspack0)
    PEER32=$WORK/peer32
    rm -rf "$PEER32"
    mkdir -p "$PEER32"
    peer32=$(best_ms sh -c "LD_LIBRARY_PATH='$peers/usr/lib/i386-linux-gnu' '$peers/usr/bin/cabextract' -q -d '$PEER32' '$CAB'")
    diff -r "$SRC" "$PEER32" >/dev/null || { echo "the 32-bit cabextract's extraction differs" >&2; exit 1; }
    bench_rate "$ours" "$peer32"
    printf '%-12s %12s %16s %10s %7s
' "extract" "$ours" "$whole" "$peer32" "$ratio"
    echo "(32-bit code is emulated here: the peer above is cabextract built for 32-bit x86, run under the same emulator)"
fi
bench_worst
