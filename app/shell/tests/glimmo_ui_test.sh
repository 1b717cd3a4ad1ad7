#!/bin/sh
# Drives the real glimmo.exe under Wine with X input (xdotool) and checks what a person
# would see: the main window, a palette click, a menu opened with the mouse, the language
# switch, the hand-over to a running instance, a second instance, the settings written at
# close and read at the next start. Screenshots land in the work folder.
# usage: glimmo_ui_test.sh OUTDIR TESTDIR
set -u
OUT=$1
TESTS=$2
WORK=$TESTS/glimmo_ui.work
PROBE="wine $TESTS/glimmo_probe.exe"
rm -rf "$WORK"
mkdir -p "$WORK"
# The program runs from a copy of the shipped folder, as from an installed one: what it
# writes beside itself (its log) must not land in the folder the installer package is
# made of.
APP=$WORK/program
cp -R "$OUT" "$APP"
export LANG=ja_JP.UTF-8
fail=0
check() { # check DESCRIPTION COMMAND...
    d=$1; shift
    if "$@"; then echo "ok: $d"; else echo "FAILED: $d"; fail=1; fi
}
probe() { $PROBE "$@" 2>/dev/null | tr -d '\r'; }

appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
ini=$(winepath -u "$appdata\\ZelvarCreation\\Glimmo.ini" 2>/dev/null)
rm -f "$ini" "$APP/Glimmo.log"

convert -size 40x30 xc:red "BMP3:$WORK/a.bmp"
convert -size 40x30 xc:green "BMP3:$WORK/b.bmp"
convert -size 40x30 xc:blue "BMP3:$WORK/c.bmp"
wa=$(winepath -w "$WORK/a.bmp"); wb=$(winepath -w "$WORK/b.bmp"); wc=$(winepath -w "$WORK/c.bmp")

wine "$APP/glimmo.exe" "$wa" >/dev/null 2>&1 &
first=$!
check "main window shows after the splash" sh -c "$PROBE wait GlimmoClass 60000 >/dev/null 2>&1"
# The picture named on the command line is opened once the window shows; a click sent
# while it was still loading was seen to be lost, so wait until it is open.
i=0
while ! grep -q " OpenFile : " "$APP/Glimmo.log" 2>/dev/null && [ $i -lt 120 ]; do
    sleep 0.5
    i=$((i + 1))
done
check "the picture named on the command line opens" grep -q " OpenFile : " "$APP/Glimmo.log"
sleep 1
import -window root "$WORK/english.png"

# a click on the Pen button makes Pen the current command
set -- $(probe button GlimmoClass 20)
xdotool mousemove "$1" "$2" click 1
sleep 1
check "palette click selects Pen" grep -q " SetCommand : Pen" "$APP/Glimmo.log"
set -- $(probe button GlimmoClass 21)
xdotool mousemove "$1" "$2" click 1
sleep 1
check "palette click selects Line" grep -q " SetCommand : Line" "$APP/Glimmo.log"

# the File menu opened with the mouse shows its items
set -- $(probe menubar GlimmoClass 0)
xdotool mousemove "$1" "$2" click 1
sleep 1
import -window root "$WORK/file_menu.png"
size=$(probe popup)
check "File menu opened by the mouse ($size)" test -n "$size"
if [ -n "$size" ]; then
    check "File menu shows its items" test "$(echo "$size" | cut -d' ' -f2)" -gt 250
fi
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5

# the language command through the Environment menu (Alt+E, J)
before=$(probe menutext GlimmoClass 0)
xdotool key alt+e
sleep 0.7
xdotool key j
sleep 1.5
after=$(probe menutext GlimmoClass 0)
import -window root "$WORK/japanese.png"
if [ -n "$before$after" ]; then
    check "menu bar switched language ($before -> $after)" test "$after" = "ファイル(&F)"
fi
check "screen changed with the language" test "$(compare -metric AE "$WORK/english.png" "$WORK/japanese.png" null: 2>&1 | cut -d' ' -f1)" -gt 1000

# a second start with two files hands both over and ends with 0
wine "$APP/glimmo.exe" "$wb" "$wc" >/dev/null 2>&1
code=$?
check "hand-over start exits with 0 (got $code)" test "$code" -eq 0
sleep 1
opened=$(grep " OpenFile : " "$APP/Glimmo.log" | sed 's/.*OpenFile : //' | tr -d '\r' | tr '\n' '|')
check "running instance opened both in order" test "$opened" = "$wb|$wc|"
check "one instance after the hand-over" test "$(probe count GlimmoClass)" -eq 1

probe close GlimmoClass
wait $first
code=$?
check "first instance ended with 0 (got $code)" test "$code" -eq 0

# closing wrote the settings; the next start reads them back
check "settings file written" test -f "$ini"
check "language saved" grep -q "JapaneseSystem=True" "$ini"
check "recent files saved newest first" sh -c "grep FileName '$ini' | head -1 | grep -qi 'c.bmp'"
sed -i 's/^EditX=.*/EditX=120/; s/^EditY=.*/EditY=90/; s/^EditWidth=.*/EditWidth=760/; s/^EditHeight=.*/EditHeight=560/' "$ini"
wine "$APP/glimmo.exe" >/dev/null 2>&1 &
third=$!
check "third start shows" sh -c "$PROBE wait GlimmoClass 60000 >/dev/null 2>&1"
sleep 1
rect=$(probe rect GlimmoClass)
check "window place read back ($rect)" test "$rect" = "120 90 760 560"
text=$(probe menutext GlimmoClass 0)
if [ -n "$text" ]; then
    check "language read back ($text)" test "$text" = "ファイル(&F)"
fi
import -window root "$WORK/restarted.png"
# a second start without files runs a second instance
wine "$APP/glimmo.exe" >/dev/null 2>&1 &
second=$!
n=0
while [ "$(probe count GlimmoClass)" -lt 2 ] && [ $n -lt 60 ]; do sleep 0.5; n=$((n + 1)); done
check "second start without files runs a second instance" test "$(probe count GlimmoClass)" -eq 2
probe close GlimmoClass
wait $second
wait $third

# the paint product, from a copy of the program folder
mkdir -p "$WORK/paint"
cp "$OUT"/*.dll "$OUT"/*.DLL "$WORK/paint/" 2>/dev/null
cp "$TESTS/glimmo_probe.exe" "$WORK/paint/"
wine "$WORK/paint/glimmo_probe.exe" paint >/dev/null 2>&1 &
paint=$!
check "paint product shows" sh -c "$PROBE wait SketcheryClass 60000 >/dev/null 2>&1"
sleep 1
import -window root "$WORK/paint_product.png"
probe close SketcheryClass
wait $paint
rm -rf "$WORK/paint"
exit $fail
