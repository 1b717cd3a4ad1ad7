#!/bin/sh
# Usage: check_effects_dumps.sh FOLDER...
# Runs the checks a test program listed in FOLDER/checks.txt, one a line, against
# independent tools; the files named are in FOLDER:
#   sample W H SRC OUT   ImageMagick's -sample to W x H of SRC gives exactly OUT; each
#                        output pixel takes the source pixel under its centre. (ImageMagick
#                        puts its sampling point a hair before the centre by default, so a
#                        centre exactly on a pixel edge, as in halving, would go to the
#                        lower pixel; the offset define puts it just past the centre.)
#   flip ARG SRC OUT     netpbm's pamflip ARG of SRC gives exactly OUT
#   invert SRC OUT       netpbm's pnminvert of SRC gives exactly OUT
#   invert16 SRC OUT     pnminvert of SRC with each sample then stored in 5 bits
#                        ((v - 1) div 8, 0 for 0) and widened again (8c + 7, 0 for 0) gives OUT
set -eu
fail=0
n=0
plain() { pnmtopnm -plain "$1" 2>/dev/null | tr -s ' \n' '\n\n'; }
for dir in "$@"; do
    list=$dir/checks.txt
    if [ ! -s "$list" ]; then
        echo "no checks in $dir (did the test program run?)"
        fail=1
        continue
    fi
    while read -r kind a b c d; do
        n=$((n + 1))
        case $kind in
        sample)
            convert "$dir/$c" -define sample:offset=50.0001 -sample "${a}x${b}!" "$dir/$d.magick.pnm"
            got=$(compare -metric AE "$dir/$d.magick.pnm" "$dir/$d" null: 2>&1 || true)
            if [ "$got" != "0" ]; then echo "sample $a x $b of $c: $got pixels differ from $d"; fail=1; fi
            ;;
        flip)
            pamflip "$a" "$dir/$b" > "$dir/$c.pamflip.pnm"
            plain "$dir/$c.pamflip.pnm" > "$dir/$c.want.txt"
            plain "$dir/$c" > "$dir/$c.got.txt"
            if ! cmp -s "$dir/$c.want.txt" "$dir/$c.got.txt"; then echo "pamflip $a of $b differs from $c"; fail=1; fi
            ;;
        invert | invert16)
            pnminvert "$dir/$a" > "$dir/$b.pnminvert.pnm"
            plain "$dir/$b.pnminvert.pnm" > "$dir/$b.want.txt"
            if [ "$kind" = invert16 ]; then
                # header lines (magic, size, maxval) stay; samples go through 5 bits and back
                awk 'NR <= 4 { print; next } { v = $1 + 0; c = v == 0 ? 0 : int((v - 1) / 8); print (c == 0 ? 0 : c * 8 + 7) }' \
                    "$dir/$b.want.txt" > "$dir/$b.want16.txt"
                mv "$dir/$b.want16.txt" "$dir/$b.want.txt"
            fi
            plain "$dir/$b" > "$dir/$b.got.txt"
            if ! cmp -s "$dir/$b.want.txt" "$dir/$b.got.txt"; then echo "pnminvert of $a differs from $b"; fail=1; fi
            ;;
        *)
            echo "unknown check: $kind"; fail=1
            ;;
        esac
    done < "$list"
done
echo "$n checks run"
exit $fail
