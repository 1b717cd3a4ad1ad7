#!/bin/sh
# Benchmark of zlvVM's transport (message files in the mailboxes) against a plain
# WM_COPYDATA between the same two processes (not a test; not run by ctest).
#
#   sh bench/run_vm.sh [RUNS] [ROUNDS] [SIZE]
#
# vm_bench.exe starts a copy of itself as the server and times ROUNDS (default 1000)
# round trips of a SIZE-byte block (default 4096) each way: first through zlvVM
# (ZlvVMSendMessage, ZlvVMTranslateMessage in the receiver's window procedure), then
# through WM_COPYDATA, each receiver keeping its own copy of the block. Each time is the
# best of RUNS runs (default 3), measured inside the program. Ratio = zlvVM / WM_COPYDATA:
# what the file transport costs over the plain message, paid for every thumbnail.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
ROUNDS=${2:-1000}
SIZE=${3:-4096}
bench_build vm_bench
BIN=$BUILD/bench/vm_bench.exe

bench_wine_start

bestvm=""
bestcd=""
i=0
while [ $i -lt "$RUNS" ]; do
    line=$(wine "$BIN" "$ROUNDS" "$SIZE" | tr -d '\r')
    vm=$(bench_field "$line" vm_ms)
    cd=$(bench_field "$line" copydata_ms)
    if [ -z "$vm" ] || [ -z "$cd" ]; then echo "vm_bench failed: $line" >&2; exit 1; fi
    if [ -z "$bestvm" ] || awk -v a="$vm" -v b="$bestvm" 'BEGIN { exit !(a < b) }'; then bestvm=$vm; fi
    if [ -z "$bestcd" ] || awk -v a="$cd" -v b="$bestcd" 'BEGIN { exit !(a < b) }'; then bestcd=$cd; fi
    i=$((i + 1))
done

bench_rate "$bestvm" "$bestcd"
per() { awk -v t="$1" -v n="$ROUNDS" 'BEGIN { printf "%.1f", t * 1000 / n }'; }
printf '%-34s %10s %14s\n' "transport ($ROUNDS round trips of $SIZE bytes)" "ms" "us per trip"
printf '%-34s %10s %14s\n' "zlvVM message files" "$bestvm" "$(per "$bestvm")"
printf '%-34s %10s %14s\n' "WM_COPYDATA" "$bestcd" "$(per "$bestcd")"
echo "ratio zlvVM / WM_COPYDATA: $ratio"
bench_table_row "zlvVM, $ROUNDS round trips of $SIZE bytes$BENCH_EMULATED_NOTE" "$bestvm" "WM_COPYDATA" "$bestcd" "$ratio" "(shown)"
