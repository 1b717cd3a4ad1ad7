#!/bin/sh
# Builds the deliverables and starts the program (glimmo.exe) under Wine.
# Picture files named after the command are handed to the program. With a display
# (DISPLAY set and reachable) the program runs there until it is closed; without one it
# runs on a virtual display of its own, and a screenshot of the main window is written
# to build/glimmo_screen.png before the program is closed again.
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
for f in "$@"; do
    if [ -e "$f" ]; then f=$(winepath -w "$(cd "$(dirname "$f")" && pwd)/$(basename "$f")"); fi
    files="$files \"$f\""
done
if [ -n "$user_display" ]; then
    export DISPLAY=$user_display
    eval wine "\"$BUILD/out/glimmo.exe\"" "$files"
    exit 0
fi
shot=$BUILD/glimmo_screen.png
eval wine "\"$BUILD/out/glimmo.exe\"" "$files" >/dev/null 2>&1 &
prog=$!
if timeout 60 xdotool search --sync --onlyvisible --name '^Glimmora$' >/dev/null 2>&1; then
    # the main window shows minimized behind the splash first: wait until it is restored
    if [ -x "$BUILD/tests/glimmo_probe.exe" ]; then
        wine "$BUILD/tests/glimmo_probe.exe" wait GlimmoClass 60000 >/dev/null 2>&1 || true
    fi
    sleep 3
    import -window root "$shot"
    echo "No display: the program ran on a virtual display; screenshot of its main window: $shot"
else
    echo "The main window did not appear within 60 seconds" >&2
fi
if [ -x "$BUILD/tests/glimmo_probe.exe" ]; then
    wine "$BUILD/tests/glimmo_probe.exe" close GlimmoClass >/dev/null 2>&1 || true
fi
wait $prog || true
