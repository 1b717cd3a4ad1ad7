#!/bin/sh
# Usage: check_exports.sh DLL DEF
# The DLL exports exactly the names the .def file lists, each undecorated.
set -eu
dll=$1
def=$2
want=$(sed -n '/^EXPORTS/,$p' "$def" | sed -e 's/;.*//' -e '/^EXPORTS/d' -e 's/^[[:space:]]*//' \
        -e 's/[[:space:]].*//' -e 's/@[0-9]*$//' | grep -v '^$' | sort)
have=$(i686-w64-mingw32-objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
        | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
if [ "$want" != "$have" ]; then
    echo "export table of $dll differs from $def:"
    printf '%s\n' "$want" > /tmp/exports_want.$$
    printf '%s\n' "$have" > /tmp/exports_have.$$
    diff /tmp/exports_want.$$ /tmp/exports_have.$$ || true
    rm -f /tmp/exports_want.$$ /tmp/exports_have.$$
    exit 1
fi
if printf '%s\n' "$have" | grep -q '@'; then
    echo "decorated export in $dll"
    exit 1
fi
echo "$(printf '%s\n' "$have" | wc -l) exports of $(basename "$dll") match"
