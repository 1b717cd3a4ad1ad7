# Sourced by the build and test scripts: folders and the Wine session of this build.
# Starts Xvfb on a free display and a persistent wineserver; pix_env_stop ends both.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${PIX_BUILD_DIR:-$ROOT/build}
export WINEPREFIX=$BUILD/wineprefix
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
PIX_XVFB_PID=""
PIX_KEEPER_LOOP=""

# Runs one Wine set-up command of the prefix and waits until Wine's processes of the
# prefix have ended. Both waits are bounded: under the 32-bit emulator a Wine process has
# been seen never to end, which left an unbounded wait hanging the whole test run. When
# the wait runs out, the prefix's processes are stopped and the run goes on.
pix_wine_setup() {
    if ! timeout 600 "$@" >/dev/null 2>&1 </dev/null; then
        echo "note: '$1' did not finish cleanly" >&2
    fi
    if ! timeout 120 wineserver -w; then
        echo "note: Wine's processes of the prefix did not end; stopping them" >&2
        wineserver -k >/dev/null 2>&1 || true
        timeout 30 wineserver -w || true
    fi
}

# Starts an Xvfb of our own on a free display: its number in PIX_XVFB_NUMBER, its process
# in PIX_XVFB_LAST. (several builds may start at once: begin at a number of our own and
# make sure the server that answers is ours)
pix_xvfb_start() {
    n=$((100 + $$ % 400))
    tries=0
    while :; do
        while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
        Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        PIX_XVFB_LAST=$!
        i=0
        while kill -0 "$PIX_XVFB_LAST" 2>/dev/null && ! xdpyinfo -display :$n >/dev/null 2>&1; do
            i=$((i + 1))
            [ $i -gt 100 ] && break
            sleep 0.1
        done
        if kill -0 "$PIX_XVFB_LAST" 2>/dev/null && xdpyinfo -display :$n >/dev/null 2>&1; then
            PIX_XVFB_NUMBER=$n
            return 0
        fi
        kill "$PIX_XVFB_LAST" 2>/dev/null || true
        tries=$((tries + 1))
        if [ $tries -gt 5 ]; then echo "Xvfb did not start" >&2; return 1; fi
        n=$((n + 1))
    done
}

pix_env_start() {
    pix_printer_start
    # Wine programs of an earlier session of this build folder that did not end are
    # ended first: they would share their Wine session, and with it their display, with
    # the programs started now.
    timeout 30 wineserver -k >/dev/null 2>&1 </dev/null || true
    # A display of our own, whatever the caller has (CI has none).
    pix_xvfb_start || return 1
    PIX_XVFB_PID=$PIX_XVFB_LAST
    export DISPLAY=:$PIX_XVFB_NUMBER
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "creating the Wine prefix $WINEPREFIX ($(date +%T))"
        mkdir -p "$BUILD"
        pix_wine_setup wineboot -i
    fi
    if [ ! -f "$WINEPREFIX/.pix-nodebugger" ]; then
        # A program that crashes ends at once instead of waiting for a debugger that no
        # one will ever use (a test would hang until its time-out).
        # (an empty debugger command: with none at all Wine starts its own)
        pix_wine_setup wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
            /v Debugger /d '' /f
        touch "$WINEPREFIX/.pix-nodebugger"
    fi
    wineserver -p >/dev/null 2>&1 </dev/null &
    # Japanese texts: the faces the program asks for (and the ones Wine falls back to
    # for them) are served by the IPA Gothic font the set-up installs.
    if [ ! -f "$WINEPREFIX/pix_fonts.done" ]; then
        for face in "MS UI Gothic" "MS Gothic" "MS PGothic" "MS Mincho" "MS PMincho"; do
            timeout 300 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
                 /d IPAGothic /f >/dev/null 2>&1 </dev/null || true
        done
        touch "$WINEPREFIX/pix_fonts.done"
    fi
    # Start Wine's own services now, with no output attached: started later by a test
    # program, they would inherit its output pipe and keep CTest waiting for it.
    timeout 300 wine cmd /c exit >/dev/null 2>&1 </dev/null || true
    pix_japanese_fonts
}

# The printer the printing tests print to: CUPS with its PDF printer, which Wine lists as
# the default printer (its 32-bit printing goes through the 32-bit CUPS library). The
# scheduler is started here when it is not running (a new machine has none) and left
# running for other builds of the machine; quick when both are there already.
pix_printer_start() {
    [ -x /usr/sbin/cupsd ] || return 0
    if ! timeout 20 lpstat -r 2>/dev/null | grep -q 'is running'; then
        timeout 60 /usr/sbin/cupsd </dev/null >/dev/null 2>&1 || echo "note: cupsd did not start" >&2
        i=0
        while ! timeout 20 lpstat -r 2>/dev/null | grep -q 'is running' && [ $i -lt 100 ]; do
            sleep 0.2
            i=$((i + 1))
        done
    fi
    if ! timeout 20 lpstat -p PDF >/dev/null 2>&1; then
        timeout 60 /usr/sbin/lpadmin -p PDF -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd -E \
            </dev/null >/dev/null 2>&1 || echo "note: the PDF printer could not be added" >&2
        timeout 60 /usr/sbin/lpadmin -d PDF </dev/null >/dev/null 2>&1 || true
    fi
}

# One desktop for the whole test session (see testing/deskkeeper.cpp): started once and
# waited for here, so that no test has to start it or see it end between its windows.
# (The test command's alone: the run command may put the program on the user's display.)
# Without it the tests fail: in a run whose keeper was gone, test programs were ended by
# X errors (BadWindow on X_UnmapWindow) in the middle of their windows. So a keeper that
# ends (it has been seen to end while it started) is started again at once, until the
# session is stopped.
pix_keep_desktop() {
    keeper=$BUILD/tests/deskkeeper.exe
    [ -f "$keeper" ] || return 0
    ready=$BUILD/deskkeeper.ready
    rm -f "$ready"
    # (the Windows name made here: winepath is itself a Wine program, slow to start)
    name="Z:$(echo "$ready" | tr / '\\')"
    # (each end of the keeper is written down: test programs started just after one have
    # been ended by X errors, and the test command names them at its end)
    PIX_KEEPER_LOG=$BUILD/deskkeeper.log
    : >"$PIX_KEEPER_LOG"
    (
        while :; do
            wine "$keeper" "$name"
            echo "$(date +%T) the desktop keeper ended (exit code $?)" >>"$PIX_KEEPER_LOG"
            sleep 1
        done
    ) >/dev/null 2>&1 </dev/null &
    PIX_KEEPER_LOOP=$!
    i=0
    while [ ! -f "$ready" ] && [ $i -lt 1200 ]; do
        sleep 0.25
        i=$((i + 1))
    done
    [ -f "$ready" ] || echo "note: the desktop keeper did not start" >&2
}

# The Japanese dialog and message fonts: the prefix has none of the system's Japanese
# faces, so the IPA fonts (fonts-ipafont-gothic) stand in for them. Set once per prefix.
pix_japanese_fonts() {
    if grep -q 'Fonts\\\\Replacements' "$WINEPREFIX/user.reg" 2>/dev/null; then
        return 0
    fi
    reg=$BUILD/japanese_fonts.reg
    printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
        '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' \
        '"ＭＳ Ｐゴシック"="IPAPGothic"' '"ＭＳ ゴシック"="IPAGothic"' \
        '"MS PGothic"="IPAPGothic"' '"MS Gothic"="IPAGothic"' '"MS UI Gothic"="IPAPGothic"' \
        | iconv -f UTF-8 -t UTF-16 > "$reg"
    timeout 300 wine regedit /S "Z:$(echo "$reg" | tr / '\\')" >/dev/null 2>&1 </dev/null || true
}

# The 64-bit prefix of the test with the X clipboard (build/wineprefix64): Wine bridges its
# clipboard and the X clipboard in its desktop process, which dies under the 32-bit
# emulator; in a 64-bit prefix that process is a 64-bit program and runs natively, while
# the test program stays 32-bit. Only Wine's own set-up: no fonts, no printer (the test
# needs neither). Made once per build folder (about half a minute); needs no display, so
# the test command makes it while it builds.
PIX_PREFIX64=$BUILD/wineprefix64
PIX_SERVER64=""
PIX_XVFB64_PID=""

# pix_wine64 COMMAND...: a command with the 64-bit prefix (the test program's own entry
# sets the same variables).
pix_wine64() {
    WINEPREFIX=$PIX_PREFIX64 WINEARCH=win64 "$@"
}

pix_prefix64_make() {
    [ -f "$PIX_PREFIX64/.pix-ready" ] && return 0
    # (a set-up cut short earlier leaves a prefix that Wine would only half update)
    pix_wine64 timeout 30 wineserver -k >/dev/null 2>&1 </dev/null || true
    rm -rf "$PIX_PREFIX64"
    mkdir -p "$BUILD"
    echo "creating the 64-bit Wine prefix $PIX_PREFIX64 ($(date +%T))"
    # (unset DISPLAY: a display the caller left set may be gone, and the set-up needs none)
    if ! pix_wine64 env -u DISPLAY WINELOADER=/usr/lib/wine/wine64 \
            timeout 600 /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 </dev/null; then
        echo "note: the 64-bit prefix's set-up did not finish cleanly" >&2
    fi
    # A crashing program ends at once instead of waiting for a debugger (an empty
    # debugger command; with none at all Wine starts its own); the 32-bit programs read
    # the key under Wow6432Node. (64-bit regedit: native, quick)
    reg=$BUILD/wineprefix64_debugger.reg
    key='Microsoft\Windows NT\CurrentVersion\AeDebug'
    printf '%s\r\n' 'REGEDIT4' '' "[HKEY_LOCAL_MACHINE\Software\\$key]" '"Debugger"=""' '' \
        "[HKEY_LOCAL_MACHINE\Software\Wow6432Node\\$key]" '"Debugger"=""' '' >"$reg"
    pix_wine64 env -u DISPLAY timeout 120 /usr/lib/wine/wine64 regedit /S \
        "Z:$(echo "$reg" | tr / '\\')" >/dev/null 2>&1 </dev/null || true
    if ! pix_wine64 timeout 120 wineserver -w; then
        echo "note: Wine's processes of the 64-bit prefix did not end; stopping them" >&2
        pix_wine64 wineserver -k >/dev/null 2>&1 || true
    fi
    if [ -f "$PIX_PREFIX64/system.reg" ]; then
        touch "$PIX_PREFIX64/.pix-ready"
    else
        echo "note: the 64-bit prefix was not made" >&2
    fi
}

# The 64-bit prefix's own wineserver and display for the session, and Wine's services
# started with no output attached (a test program starting them would leave them holding
# CTest's pipe). The prefix gets a virtual display of its own (PIX_DISPLAY64, which its
# test's entry uses): on the 32-bit session's display that session's desktop process,
# dying and started again under the emulator, would also serve the X clipboard there.
# pix_env_stop ends the server and the display.
pix_env64_start() {
    pix_prefix64_make
    pix_xvfb_start || return 1
    PIX_XVFB64_PID=$PIX_XVFB_LAST
    export PIX_DISPLAY64=:$PIX_XVFB_NUMBER
    pix_wine64 timeout 30 wineserver -k >/dev/null 2>&1 </dev/null || true
    pix_wine64 wineserver -p >/dev/null 2>&1 </dev/null &
    PIX_SERVER64=1
    DISPLAY=$PIX_DISPLAY64 pix_wine64 timeout 300 /usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 </dev/null || true
}

pix_env_stop() {
    # (the keeper's loop first: it would start the keeper, and with it a new session, again)
    if [ -n "$PIX_KEEPER_LOOP" ]; then
        kill "$PIX_KEEPER_LOOP" 2>/dev/null || true
        PIX_KEEPER_LOOP=""
    fi
    if [ -n "$PIX_SERVER64" ]; then
        pix_wine64 wineserver -k >/dev/null 2>&1 || true
        PIX_SERVER64=""
    fi
    if [ -n "$PIX_XVFB64_PID" ]; then
        kill "$PIX_XVFB64_PID" 2>/dev/null || true
        PIX_XVFB64_PID=""
    fi
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$PIX_XVFB_PID" ]; then
        kill "$PIX_XVFB_PID" 2>/dev/null || true
        wait "$PIX_XVFB_PID" 2>/dev/null || true
    fi
}

pix_configure_build() {
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
          >/dev/null
    cmake --build "$BUILD" -j "$(nproc)"
}

# The benchmarks' 64-bit build (build/bench64: the libraries the benchmarks time and the
# benchmark programs, no tests), configured once and compiled.
pix_configure_build64() {
    if [ ! -f "$BUILD/bench64/CMakeCache.txt" ]; then
        cmake -S "$ROOT" -B "$BUILD/bench64" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" \
              >/dev/null
    fi
    cmake --build "$BUILD/bench64" -j "$(nproc)"
}
