#!/bin/sh
# The cursors skfdlg_test saved after setting their hot spots in the position dialog:
# icotool must report the hot spot the dialog showed (hotspot_<x>_<y>.cur).
set -eu
out=$1
found=0
for f in "$out"/hotspot_*.cur; do
    [ -f "$f" ] || continue
    found=1
    name=$(basename "$f" .cur)
    x=$(echo "$name" | cut -d_ -f2)
    y=$(echo "$name" | cut -d_ -f3)
    line=$(icotool -l "$f")
    echo "$f: $line"
    echo "$line" | grep -q -- "--hotspot-x=$x --hotspot-y=$y" || { echo "hot spot is not $x, $y" >&2; exit 1; }
done
[ "$found" = 1 ] || { echo "no saved cursor in $out" >&2; exit 1; }
