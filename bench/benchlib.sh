# Shell helpers shared by the benchmark scripts in this folder (sourced, not run):
#   . "$(dirname "$0")/benchlib.sh"
# It brings in scripts/env.sh and reads RUNS (the runs each time is the best of).

. "$(dirname "$0")/../scripts/env.sh"

# bench_build TARGET...: packages in place, then the build (configured once if need be).
bench_build() {
    sh "$ROOT/scripts/setup.sh"
    if [ -f "$BUILD/CMakeCache.txt" ]; then
        cmake --build "$BUILD" -j "$(nproc)" --target "$@" >/dev/null
    else
        pix_configure_build >/dev/null
    fi
}

# bench_plasma FILE WIDTH HEIGHT: a full-colour test picture as a binary PPM, made once.
bench_plasma() {
    if [ ! -s "$1" ]; then
        echo "making the $2 x $3 test picture (once)"
        convert -seed 1 -size "$2x$3" plasma:fractal -depth 8 "$1.tmp.ppm"
        mv "$1.tmp.ppm" "$1"
    fi
}

# bench_wine_start: Xvfb and wineserver up (stopped when the script ends), the shipped
# DLLs found through WINEPATH.
bench_wine_start() {
    trap pix_env_stop EXIT INT TERM
    pix_env_start
    export WINEPATH="Z:$(echo "$BUILD/out" | tr / '\\')"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# best_ms COMMAND...: best wall time of RUNS runs, in milliseconds.
best_ms() {
    best_ms_after : "$@"
}

# best_ms_after PREP COMMAND...: as best_ms, with the shell command PREP run (untimed)
# before each run.
best_ms_after() {
    prep=$1
    shift
    best=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        eval "$prep"
        t0=$(now_ms)
        "$@" >/dev/null 2>&1
        t=$(($(now_ms) - t0))
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
        i=$((i + 1))
    done
    echo "$best"
}

# bench_field LINE NAME: the value of NAME=... in a benchmark program's output line.
bench_field() {
    echo "$1" | sed -n "s/.*$2=\([0-9a-z.]*\).*/\1/p"
}

# bench_best_run NAME COMMAND...: runs the benchmark program RUNS times and prints the
# output line with the best file_ms (op_ms and file_ms checked; NAME for the message).
bench_best_run() {
    name=$1
    shift
    bestline=""
    bestfile=""
    i=0
    while [ $i -lt "$RUNS" ]; do
        line=$("$@" | tr -d '\r')
        op=$(bench_field "$line" op_ms)
        file=$(bench_field "$line" file_ms)
        if [ -z "$op" ] || [ -z "$file" ]; then echo "$name failed: $line" >&2; exit 1; fi
        if [ -z "$bestfile" ] || awk -v a="$file" -v b="$bestfile" 'BEGIN { exit !(a < b) }'; then
            bestfile=$file
            bestline=$line
        fi
        i=$((i + 1))
    done
    echo "$bestline"
}

# bench_rate OURS PEER: sets ratio (ours / peer's, 0 when the peer took no time) and keeps
# the largest in worst.
worst=0
bench_rate() {
    ratio=$(awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
}

# bench_report FORMAT CASE-LABEL OURS PEER-LABEL PEER-MS: one line of the table; OURS is
# either one time or "<op ms> <file ms>" (shown as "op / file", the file time rated).
bench_report() {
    case $3 in
    *" "*)
        op=${3% *}
        file=${3#* }
        shown="$op / $file"
        ;;
    *)
        file=$3
        shown=$3
        ;;
    esac
    bench_rate "$file" "$5"
    printf "$1" "$2" "$shown" "$4" "$5" "$ratio"
}

bench_worst() {
    echo "worst ratio: $worst (goal: at most 1)"
}

# bench_emulated: true when this machine runs 32-bit programs (and so our code under
# Wine) through the QEMU user-mode emulator, where a native 64-bit peer is not a fair
# yardstick.
bench_emulated() {
    grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null
}

# bench_i386_peers PACKAGE...: unpacks the 32-bit x86 builds of the peer's packages
# (programs and their libraries) into a folder of the build, once, and prints that
# folder. The programs run there through the same emulator as ours; nothing is
# installed on the machine. Needs the package archive (apt-get download).
bench_i386_peers() {
    dir=$BUILD/bench/i386peers
    mkdir -p "$dir/debs" "$dir/root"
    for p in "$@"; do
        [ -f "$dir/.got-$p" ] && continue
        rm -f "$dir"/debs/*.deb
        (cd "$dir/debs" && apt-get download "$p:i386" >/dev/null 2>&1) ||
            { echo "could not download $p:i386" >&2; return 1; }
        for d in "$dir"/debs/*.deb; do dpkg -x "$d" "$dir/root"; done
        touch "$dir/.got-$p"
    done
    echo "$dir/root"
}

# bench_i386_imagemagick: unpacks ImageMagick's 32-bit build (bench_i386_peers) and sets
# IM32 (the folder of its programs, convert-im6.q16 and mogrify-im6.q16) and IM32_ENV
# (the variables it needs, for sh -c: libraries, modules and settings found through
# ImageMagick's own variables). Fails when that build does not run here (a peer that
# does not run would rate us against nothing).
bench_i386_imagemagick() {
    peers=$(bench_i386_peers imagemagick-6.q16 libmagickcore-6.q16-6 libmagickwand-6.q16-6 \
        libfftw3-double3 libgomp1 liblcms2-2 liblqr-1-0) || return 1
    im=$peers/usr/lib/i386-linux-gnu/ImageMagick-6.9.11
    IM32=$peers/usr/bin
    IM32_ENV="LD_LIBRARY_PATH='$peers/usr/lib/i386-linux-gnu' MAGICK_CODER_MODULE_PATH='$im/modules-Q16/coders'"
    IM32_ENV="$IM32_ENV MAGICK_CODER_FILTER_PATH='$im/modules-Q16/filters' MAGICK_CONFIGURE_PATH='$im/config-Q16:/etc/ImageMagick-6'"
    if ! sh -c "$IM32_ENV '$IM32/convert-im6.q16' -version" 2>/dev/null | grep -q i686; then
        echo "the 32-bit ImageMagick does not run here" >&2
        return 1
    fi
}

# bench_i386_thumbnails FOLDER SIZE PATTERN: prints the best time in ms (of RUNS runs) of
# the 32-bit `mogrify -path FOLDER -thumbnail SIZE -format bmp PATTERN` under the emulator
# (after bench_i386_imagemagick); fails when it did not write 1,000 thumbnails.
bench_i386_thumbnails() {
    mkdir -p "$1"
    ms=$(best_ms sh -c "$IM32_ENV '$IM32/mogrify-im6.q16' -path '$1' -thumbnail $2 -format bmp '$3'")
    if [ "$(ls "$1" | grep -c '\.bmp$')" -ne 1000 ]; then
        echo "the 32-bit mogrify did not write the thumbnails" >&2
        return 1
    fi
    echo "$ms"
}
