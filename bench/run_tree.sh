#!/bin/sh
# Benchmark of the folder-tree server on a tree of 10,000 folders against find -type d
# on the same tree (not a test; not run by ctest).
#
#   sh bench/run_tree.sh [RUNS] [FOLDERS]
#
# The tree (made once in the build folder) is one folder holding FOLDERS (default 10000)
# empty folders. tree_bench.exe starts ZlvTree.exe, attaches a client and times its first
# batch (the server's start with its tree of the machine), then has the server expand the
# tree's folder and times until every folder of it (listed with the one-level look-ahead
# of each) has reached that client, and then the first batch of a second client, which
# holds the whole tree with those folders. Each time is the best of RUNS runs (default 3).
# The peer lists the same folders: find -type d.
set -eu
. "$(dirname "$0")/benchlib.sh"
RUNS=${1:-3}
FOLDERS=${2:-10000}
bench64_build tree_bench zlvtree
bench_native_only || bench_build tree_bench zlvtree
TREE=$BUILD/bench/tree_$FOLDERS
if [ ! -d "$TREE" ] || [ "$(find "$TREE" -mindepth 1 -maxdepth 1 -type d | wc -l)" -ne "$FOLDERS" ]; then
    echo "making the tree of $FOLDERS folders (once)"
    rm -rf "$TREE"
    mkdir -p "$TREE"
    (cd "$TREE" && seq -f "f%05g" 1 "$FOLDERS" | xargs mkdir)
fi

WTREE="Z:$(echo "$TREE" | tr / '\\')"
peer=$(best_ms find "$TREE" -type d)

# tree RUNNER BIN OUT-FOLDER: the server of that build (its ZlvTree.exe), RUNS times,
# against the peer timed before.
tree() {
    beststart=""
    bestbatch=""
    bestline=""
    bestexpand=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        line=$("$1" "$2" "Z:$(echo "$3" | tr / '\\\\')" "$WTREE" "$FOLDERS" | tr -d '\r')
        s=$(bench_field "$line" start_ms)
        b=$(bench_field "$line" batch_ms)
        e=$(bench_field "$line" expand_ms)
        if [ -z "$s" ] || [ -z "$b" ] || [ -z "$e" ]; then echo "tree_bench failed: $line" >&2; exit 1; fi
        if [ -z "$bestexpand" ] || awk -v a="$e" -v c="$bestexpand" 'BEGIN { exit !(a < c) }'; then bestexpand=$e; fi
        if [ -z "$beststart" ] || awk -v a="$s" -v c="$beststart" 'BEGIN { exit !(a < c) }'; then beststart=$s; fi
        if [ -z "$bestbatch" ] || awk -v a="$b" -v c="$bestbatch" 'BEGIN { exit !(a < c) }'; then bestbatch=$b; bestline=$line; fi
        i=$((i + 1))
    done

    bench_rate "$bestbatch" "$peer"
    echo "$bestline"
    printf '%-52s %10s\n' "server start to the first client's batch (ms)" "$beststart"
    printf '%-52s %10s\n' "expand: $FOLDERS folders listed and sent (ms)" "$bestexpand"
    printf '%-52s %10s\n' "a new client's first batch, $FOLDERS folders (ms)" "$bestbatch"
    printf '%-52s %10s\n' "find -type d on the same tree (ms)" "$peer"
    echo "ratio server batch / find: $ratio"
    bench_native_row "folder-tree server, a client's batch of $FOLDERS folders" "$bestbatch" "find -type d" "$peer" "$ratio" "(shown)"
}

bench_each_build tree tree_bench.exe
