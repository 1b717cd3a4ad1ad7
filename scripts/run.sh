#!/bin/sh
# Builds the deliverables and starts the program (glimmo.exe) under Wine.
# Picture files named after the command are handed to the program. With a display
# (DISPLAY set and reachable) the program runs there until it is closed; without one it
# runs on a virtual display of its own, and a screenshot of the main window is written
# to build/glimmo_screen.png before the program is closed again. Without a display the
# command always ends: a program that has not closed within a bounded time is ended
# together with the other Wine processes of the build's prefix.
set -eu
. "$(dirname "$0")/env.sh"
sh "$ROOT/scripts/setup.sh"
pix_configure_build
user_display=""
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    user_display=$DISPLAY
fi
trap pix_env_stop EXIT INT TERM
pix_env_start
# Japanese texts are Shift-JIS: the program runs with the Japanese code page
export LANG=ja_JP.UTF-8
files=""
count=0
for f in "$@"; do
    if [ -e "$f" ]; then f=$(winepath -w "$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); fi
    files="$files \"$f\""
    count=$((count + 1))
done
if [ -n "$user_display" ]; then
    export DISPLAY=$user_display
    eval wine "\"$BUILD/out/glimmo.exe\"" "$files"
    exit 0
fi

shot=$BUILD/glimmo_screen.png
log=$BUILD/out/Glimmo.log
rm -f "$shot" "$log"
# The probe (a test program) finds the program's windows from outside; it loads the
# program's libraries from the output folder.
probe_exe=$BUILD/tests/glimmo_probe.exe
WINEPATH="Z:$(echo "$BUILD/out" | tr / '\\')"
export WINEPATH
probe() { # probe SECONDS ARGS...: the probe's answer, "" when it failed or took too long
    limit=$1
    shift
    [ -f "$probe_exe" ] || return 0
    timeout "$limit" wine "$probe_exe" "$@" 2>/dev/null </dev/null | tr -d '\r' || true
}
opened() { n=$(grep -c " OpenFile : " "$log" 2>/dev/null || true); echo "${n:-0}"; }
running() { kill -0 "$prog" 2>/dev/null; }
# Waits up to $1 seconds for the program to end; 0 when it did.
wait_end() {
    i=0
    while running && [ $i -lt $(($1 * 4)) ]; do
        sleep 0.25
        i=$((i + 1))
    done
    ! running
}

eval wine "\"$BUILD/out/glimmo.exe\"" "$files" >/dev/null 2>&1 </dev/null &
prog=$!
# The main window is created minimized and restored when the splash has gone: wait for
# the restored window itself (the splash alone is never taken for it).
main=$(probe 150 wait GlimmoClass 120000)
if [ -n "$main" ]; then
    # the pictures named: opened, or a message about one is up (it waits for an answer)
    i=0
    while [ "$(opened)" -lt "$count" ] && [ "$(probe 30 visible '#32770')" = "0" ] && [ $i -lt 60 ] && running; do
        sleep 1
        i=$((i + 1))
    done
    sleep 2 # (the last paint)
    import -window root "$shot"
    echo "No display: the program ran on a virtual display; screenshot of its main window: $shot"
else
    echo "The main window did not appear within 120 seconds" >&2
fi
# Close the program as a user would; a message box left open is answered by closing it.
status=0
if running; then
    probe 30 close GlimmoClass >/dev/null
    if ! wait_end 20; then
        probe 30 close '#32770' >/dev/null
        wait_end 10 || true
    fi
fi
if running; then
    echo "The program did not close within 30 seconds: ending the Wine processes of $WINEPREFIX" >&2
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    wait_end 10 || kill -9 "$prog" 2>/dev/null || true
    status=1
fi
wait "$prog" 2>/dev/null || true
[ -n "$main" ] || status=1
exit $status
