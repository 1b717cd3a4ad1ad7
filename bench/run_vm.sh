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
bench64_build vm_bench
bench_native_only || bench_build vm_bench

# vm RUNNER BIN: both transports with that build, RUNS times.
vm() {
    bestvm=""
    bestcd=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        line=$("$1" "$2" "$ROUNDS" "$SIZE" | tr -d '\r')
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
    bench_native_row "zlvVM, $ROUNDS round trips of $SIZE bytes" "$bestvm" "WM_COPYDATA" "$bestcd" "$ratio" "(shown)"
}

bench_each_build vm vm_bench.exe
