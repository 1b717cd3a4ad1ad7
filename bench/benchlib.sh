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
PIX_BENCH32_STARTED=""
bench_wine_start() {
    trap bench_stop EXIT INT TERM
    PIX_BENCH32_STARTED=1
    pix_env_start
    export WINEPATH="Z:$(echo "$BUILD/out" | tr / '\\')"
}

# (the 32-bit session is stopped only when this script started it: a script that ran the
# 64-bit build alone must not stop the wineserver of a test run in the same build)
bench_stop() {
    bench64_stop
    if [ -n "$PIX_BENCH32_STARTED" ]; then
        pix_env_stop
    fi
}

# ---- The 64-bit build: our code timed natively ----
# On machines whose kernel runs no 32-bit programs, 32-bit code (ours under Wine and
# the 32-bit peers alike) runs through QEMU, and its figures measure the emulator as much
# as the code. The same sources built for x86-64 (build/bench64, configured by the
# scripts only) run natively under the 64-bit Wine, in a 64-bit prefix of their own:
# those are the headline figures, against the native peers. The 32-bit figures follow
# for information unless BENCH_NATIVE_ONLY=1.
BUILD64=$BUILD/bench64
PIX_BENCH64_SERVER=""

# bench64_build TARGET...: the 64-bit build (configured once) of the given targets.
bench64_build() {
    sh "$ROOT/scripts/setup.sh"
    # (configured again each time, a moment: a target that a change of the sources added
    # is unknown to the build until then)
    cmake -S "$ROOT" -B "$BUILD64" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" >/dev/null
    cmake --build "$BUILD64" -j "$(nproc)" --target "$@" >/dev/null
}

# wine64_run PROGRAM ARG...: runs a program of the 64-bit build under the 64-bit Wine in
# the build's 64-bit prefix (its DLLs found through WINEPATH), on the display of the
# 64-bit session (bench64_wine_start) when it has one.
wine64_run() {
    WINEPREFIX=$BUILD64/wineprefix WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 \
        WINEPATH="Z:$(echo "$BUILD64/out" | tr / '\\')" DISPLAY=${PIX_BENCH64_DISPLAY:-${DISPLAY:-}} \
        /usr/lib/wine/wine64 "$@"
}

# bench64_wine_start [display]: the 64-bit prefix (made once, about half a minute) and a
# wineserver kept running for it while the script runs (stopped when it ends). The
# console benchmark programs need no display; with the word display, the programs that
# time the application's windows, start-up and servers get an Xvfb of their own (also
# stopped at the end).
bench64_wine_start() {
    trap bench_stop EXIT INT TERM
    if [ ! -f "$BUILD64/wineprefix/system.reg" ]; then
        echo "creating the 64-bit Wine prefix $BUILD64/wineprefix ($(date +%T))"
        mkdir -p "$BUILD64"
        WINEPREFIX=$BUILD64/wineprefix WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64 \
            timeout 600 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null ||
            echo "note: the 64-bit prefix's set-up did not finish cleanly" >&2
        WINEPREFIX=$BUILD64/wineprefix timeout 120 wineserver -w || true
    fi
    if [ "${1:-}" = display ]; then
        pix_xvfb_start || exit 1
        PIX_BENCH64_XVFB=$PIX_XVFB_LAST
        PIX_BENCH64_DISPLAY=:$PIX_XVFB_NUMBER
    fi
    WINEPREFIX=$BUILD64/wineprefix wineserver -p >/dev/null 2>&1 </dev/null &
    PIX_BENCH64_SERVER=1
    # (Wine's own services started now, outside any timing)
    wine64_run cmd /c exit >/dev/null 2>&1 </dev/null || true
}
PIX_BENCH64_XVFB=""
PIX_BENCH64_DISPLAY=""

bench64_stop() {
    if [ -n "$PIX_BENCH64_SERVER" ]; then
        WINEPREFIX=$BUILD64/wineprefix wineserver -k >/dev/null 2>&1 || true
        PIX_BENCH64_SERVER=""
    fi
    if [ -n "$PIX_BENCH64_XVFB" ]; then
        kill "$PIX_BENCH64_XVFB" 2>/dev/null || true
        PIX_BENCH64_XVFB=""
    fi
}

# bench_each_build FUNC PROGRAM [keeper]: FUNC RUNNER BIN OUT-FOLDER with the 64-bit
# build's benchmark program PROGRAM (native section, on a display of its own), then,
# unless BENCH_NATIVE_ONLY=1, with the 32-bit build's (emulated section; keeper: the
# session's desktop keeper started first, for programs with windows there).
bench_each_build() {
    bench64_wine_start display
    bench_section native
    "$1" wine64_run "$BUILD64/bench/$2" "$BUILD64/out"
    if bench_native_only; then return 0; fi
    bench_wine_start
    if [ "${3:-}" = keeper ]; then pix_keep_desktop; fi
    bench_section emulated
    "$1" wine "$BUILD/bench/$2" "$BUILD/out"
}

# bench_native_only: true when the caller asked for the native figures alone.
bench_native_only() {
    [ "${BENCH_NATIVE_ONLY:-0}" = 1 ]
}

# bench_section native|emulated: the heading of the figures that follow. The ratios of the
# native section are the ones bench_worst takes; the others are shown for information.
BENCH_SECTION=native
BENCH_NATIVE_SHOWN=0
bench_section() {
    BENCH_SECTION=$1
    if [ "$1" = native ]; then BENCH_NATIVE_SHOWN=1; fi
    echo
    if [ "$1" = native ]; then
        echo "native: our code as a 64-bit program under the 64-bit Wine (its start-up left out), the peers native"
    else
        echo "for information: our code as the 32-bit program that ships, under the 32-bit Wine$(bench_emulated && echo ' (emulated here)')"
    fi
}

# bench_table_row WORK OURS-MS PEER PEER-MS RATIO [GOAL]: one row for the table of
# run_all.sh (appended to the file BENCH_TABLE names, when it names one). bench_report
# adds one for each native line, its work named BENCH_WORK_PREFIX and the case label.
BENCH_WORK=""
bench_table_row() {
    [ -n "${BENCH_TABLE:-}" ] || return 0
    printf '%s|%s|%s|%s|%s|%s\n' "$1" "$2" "$3" "$4" "$5" "${6:-at most 1}" >> "$BENCH_TABLE"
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
    if [ "$BENCH_SECTION" = native ]; then
        worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
    fi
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
    # (a row without a case label is another peer of the case before)
    if [ -n "$2" ]; then BENCH_WORK=$2; fi
    if [ "$BENCH_SECTION" = native ]; then
        bench_table_row "${BENCH_WORK_PREFIX:-}$BENCH_WORK" "$file" "$4" "$5" "$ratio"
    fi
}

bench_worst() {
    if [ "$BENCH_NATIVE_SHOWN" = 1 ]; then
        echo "worst native ratio: $worst (goal: at most 1)"
    else
        echo "worst ratio: $worst (goal: at most 1)"
    fi
}


# bench_emulated: true when this machine runs 32-bit programs (and so our code under
# Wine) through the QEMU user-mode emulator, where a native 64-bit peer is not a fair
# yardstick.
bench_emulated() {
    grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null
}

# bench_native_row WORK OURS PEER PEER-MS RATIO [GOAL]: bench_table_row for the native
# section only (the table holds the native figures; the emulated ones are printed for
# information).
bench_native_row() {
    if [ "$BENCH_SECTION" = native ]; then bench_table_row "$@"; fi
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
