#!/bin/sh
# An effect run end to end on the real program with X input (xdotool): a two-colour
# picture opened, the colour-tone dialog chosen from the Effect menu with the mouse, its
# red slider moved by 40 with the keyboard, OK; the display then shows the picture that
# ImageMagick makes of the same file (red + 40), and none of the old colours.
# usage: fx_ui_test.sh OUTDIR TESTDIR
set -u
OUT=$1
TESTS=$2
WORK=$TESTS/fx_ui.work
PROBE="wine $TESTS/glimmo_probe.exe"
rm -rf "$WORK"
mkdir -p "$WORK"
APP=$WORK/program
cp -R "$OUT" "$APP"
export LANG=ja_JP.UTF-8
fail=0
check() { # check DESCRIPTION COMMAND...
    d=$1; shift
    if "$@"; then echo "ok: $d"; else echo "FAILED: $d"; fail=1; fi
}
probe() { $PROBE "$@" 2>/dev/null | tr -d '\r'; }
# pixels of the display shot with exactly the colour
count() { convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format "%[fx:round(mean*w*h)]" info:; }

appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
ini=$(winepath -u "$appdata\\ZelvarCreation\\Glimmo.ini" 2>/dev/null)
rm -f "$ini"

# left half one colour, right half another
convert -size 32x48 xc:"rgb(100,50,20)" -size 32x48 xc:"rgb(10,200,90)" +append "BMP3:$WORK/pic.bmp"
convert "$WORK/pic.bmp" -channel R -fx "r+40/255" +channel "PNG24:$WORK/expected.png"
set -- $(convert "$WORK/expected.png" -format "%c" histogram:info: | sed -n 's/.* \(#[0-9A-Fa-f]\{6\}\) .*/\1/p')
want1=$1; want2=$2

wine "$APP/glimmo.exe" "$(winepath -w "$WORK/pic.bmp")" >/dev/null 2>&1 &
app=$!
check "main window shows" sh -c "$PROBE wait GlimmoClass 60000 >/dev/null 2>&1"
i=0
while ! grep -q " OpenFile : " "$APP/Glimmo.log" 2>/dev/null && [ $i -lt 120 ]; do
    sleep 0.5
    i=$((i + 1))
done
sleep 1.5
xdotool mousemove 5 5
import -window root "$WORK/before.png"
before=$(count "$WORK/before.png" "rgb(100,50,20)")
check "the picture is on the display ($before pixels of its left colour)" test "$before" -gt 0

# Effect menu with the mouse (between the File and Environment items the probe finds);
# "Color tone change" is its sixth item
set -- $(probe menubar GlimmoClass 0)
fx=$1; fy=$2
set -- $(probe menubar GlimmoClass 1)
ex=$(( (fx + $1) / 2 ))
xdotool mousemove "$ex" "$fy" click 1
sleep 1
import -window root "$WORK/menu.png"
xdotool key --delay 150 --repeat 6 Down
xdotool key Return
sleep 2
import -window root "$WORK/dialog.png"
dlg=$(timeout 10 xdotool search --sync --onlyvisible --name "Color tone change" | head -1)
check "the colour-tone dialog opened from the menu" test -n "$dlg"
# moved aside so that the picture shows beside it
xdotool windowmove "$dlg" 500 400
sleep 0.7
eval "$(xdotool getwindowgeometry --shell "$dlg")"
# the red bar's right arrow, from the template's layout (210 x 140 dialog units: the bar
# spans 52..162 across, 46..56 down)
xdotool mousemove $((X + 157 * WIDTH / 210)) $((Y + 51 * HEIGHT / 140))
sleep 0.3
xdotool click --repeat 40 --delay 80 1
# (the view paints when the dialog's queue is empty)
sleep 3
import -window root "$WORK/preview.png"
# OK is the default button
xdotool key Return
sleep 2
xdotool mousemove 5 5
sleep 0.5
import -window root "$WORK/after.png"

a1=$(count "$WORK/after.png" "$want1")
a2=$(count "$WORK/after.png" "$want2")
old1=$(count "$WORK/after.png" "rgb(100,50,20)")
p1=$(count "$WORK/preview.png" "$want1")
check "the preview showed the effect before OK ($p1 pixels of $want1)" test "$p1" -gt 0
check "after OK the display shows the expected picture ($a1 of $want1, $a2 of $want2)" \
    sh -c "test $a1 -gt 0 && test $a1 -eq $a2 && test $a1 -eq $before"
check "none of the old left colour is left ($old1)" test "$old1" -eq 0

# the picture was changed, so closing asks whether to save it; the program must not be
# left running (it lay over the windows of the tests after it, and the installer's test
# found it running): if it is still there after the close, it is ended
probe close GlimmoClass
sleep 2
if kill -0 "$app" 2>/dev/null; then
    kill "$app" 2>/dev/null || true
    sleep 2
fi
exit $fail
