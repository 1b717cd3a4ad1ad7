#!/bin/sh
# The colour picker, the fill tool and the text tool end to end on the real program with X
# input (xdotool): a picture opened, a colour picked from it and a region filled with it,
# another colour picked and a text typed into the font dialog and placed with the text
# tool, the picture saved. The saved file, read back by ImageMagick, must equal what the
# drawing engine draws for the same input (ptext_expect.exe), pixel for pixel.
# usage: ptext_ui_test.sh OUTDIR TESTDIR
set -u
OUT=$1
TESTS=$2
WORK=$TESTS/ptext_ui.work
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
# screen position "X Y" of the first pixel of exactly the colour in the shot
find_colour() { convert "$1" txt:- | grep -m1 -i "$2" | sed 's/^\([0-9]*\),\([0-9]*\):.*/\1 \2/'; }
click_button() { set -- $(probe button GlimmoClass "$1"); xdotool mousemove "$1" "$2" click 1; sleep 0.7; }
# clicks frame pixel (x, y) of the picture
click_pixel() { xdotool mousemove $((mx + $1 * scale + scale / 2)) $((my + $2 * scale + scale / 2)) click 1; sleep 0.8; }

appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
ini=$(winepath -u "$appdata\\ZelvarCreation\\Glimmo.ini" 2>/dev/null)
rm -f "$ini"
# the font dialog opens beside the picture, where it was last moved
mkdir -p "$(dirname "$ini")"
printf 'FontOptionX=700\r\nFontOptionY=450\r\n' >"$ini"

# white, a black frame round the fill region, a green and a red block to pick from, and two
# marker pixels (top corners) that show where the picture is on the display
convert -size 80x60 xc:white -fill none -stroke black -draw "rectangle 10,10 69,49" \
    -stroke none -fill "rgb(0,170,60)" -draw "rectangle 2,2 7,7" \
    -fill "rgb(220,0,0)" -draw "rectangle 72,2 77,7" \
    -fill "rgb(255,0,255)" -draw "point 0,0" -fill "rgb(0,255,255)" -draw "point 79,0" "BMP3:$WORK/pic.bmp"
cp "$WORK/pic.bmp" "$WORK/original.bmp"

wine "$APP/glimmo.exe" "$(winepath -w "$WORK/pic.bmp")" >/dev/null 2>&1 &
check "main window shows" sh -c "$PROBE wait GlimmoClass 60000 >/dev/null 2>&1"
i=0
while ! grep -q " OpenFile : " "$APP/Glimmo.log" 2>/dev/null && [ $i -lt 120 ]; do
    sleep 0.5
    i=$((i + 1))
done
sleep 1.5
xdotool mousemove 5 5
import -window root "$WORK/opened.png"
set -- $(find_colour "$WORK/opened.png" "#FF00FF") 0 0
mx=$1; my=$2
set -- $(find_colour "$WORK/opened.png" "#00FFFF") 0 0
scale=$(( ($1 - mx + 1) / 80 ))
[ "$scale" -ge 1 ] || scale=1
check "the picture is on the display (at $mx, $my, scale $scale)" test "$mx" -gt 0

# the green picked and the framed region filled with it
click_button 17
click_pixel 4 4
click_button 16
click_pixel 30 30
# the red picked, a text box put down inside the region and "Hi" typed into the dialog
click_button 17
click_pixel 74 4
click_button 27
sleep 1
import -window root "$WORK/dialog.png"
dlg=$(timeout 10 xdotool search --sync --onlyvisible --name "Set font type|フォントの設定" | head -1)
check "the font dialog opened with the text tool" test -n "$dlg"
click_pixel 20 20
xdotool type --delay 120 "Hi"
sleep 1
import -window root "$WORK/typed.png"
# leaving the tool stamps the text
click_button 20
sleep 0.5
import -window root "$WORK/stamped.png"
click_button 78
sleep 2
probe close GlimmoClass
sleep 2

wine "$TESTS/ptext_expect.exe" "$(winepath -w "$WORK/original.bmp")" "$(winepath -w "$WORK/expected.bmp")" \
    30 30 0,170,60 20 20 220,0,0 Hi >/dev/null 2>&1
check "the engine drew the expected picture" test -s "$WORK/expected.bmp"
convert "$WORK/pic.bmp" "PNG24:$WORK/saved.png"
convert "$WORK/expected.bmp" "PNG24:$WORK/expected.png"
red=$(convert "$WORK/saved.png" -fill black +opaque "rgb(220,0,0)" -fill white -opaque "rgb(220,0,0)" -format "%[fx:round(mean*w*h)]" info:)
green=$(convert "$WORK/saved.png" -fill black +opaque "rgb(0,170,60)" -fill white -opaque "rgb(0,170,60)" -format "%[fx:round(mean*w*h)]" info:)
check "the saved picture holds the fill ($green green pixels) and the text ($red red pixels beyond the block's 36)" \
    sh -c "test $green -gt 1500 && test $red -gt 36"
diff=$(compare -metric AE "$WORK/saved.png" "$WORK/expected.png" null: 2>&1 | cut -d' ' -f1)
check "the saved picture equals the engine's ($diff pixels differ)" test "$diff" = "0"
exit $fail
