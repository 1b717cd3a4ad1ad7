#!/bin/sh
# Reads the product's installer package with independent tools: the cabinet that the
# trailer locates is listed by cabextract with the names and sizes of the shipped folder's
# files and extracts to the same bytes; the language blocks read back the description.
#
#   sh check_package.sh PACKAGE SHIPPED-FOLDER INSTPACK.PY
set -eu
package=$1
shipped=$2
instpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$package" "$work/product.cab" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
fields = struct.unpack_from('<IIIIIII16s', data, len(data) - 44)
assert fields[7].rstrip(b'\0').lower() == b'instbuild', fields[7]
cab = data[fields[5]:fields[5] + fields[6]]
assert cab[:4] == b'MSCF', 'no cabinet at the offset the trailer gives'
open(sys.argv[2], 'wb').write(cab)
PY

# Names and sizes: cabextract's listing against the folder's.
cabextract -l "$work/product.cab" | awk -F' \\| ' 'NF == 3 && $1 ~ /^ *[0-9]+$/ { gsub(/^ +/, "", $1); print $3 " " $1 }' |
    LC_ALL=C sort > "$work/listed.txt"
(cd "$shipped" && find . -type f ! -name '*.log' -printf '%P %s\n' | LC_ALL=C sort) > "$work/shipped.txt"
if ! cmp -s "$work/listed.txt" "$work/shipped.txt"; then
    echo "cabextract lists other files than the shipped folder holds:" >&2
    diff "$work/listed.txt" "$work/shipped.txt" >&2 || true
    exit 1
fi
# Bytes.
mkdir "$work/x"
cabextract -q -d "$work/x" "$work/product.cab"
diff -r -x '*.log' "$work/x" "$shipped"
# The total of the trailer is the sum of the sizes.
python3 - "$package" "$instpack" "$(dirname "$instpack")/../package/product.txt" <<'PY'
import sys
sys.path.insert(0, sys.argv[2].rsplit('/', 1)[0])
import instpack
data = open(sys.argv[1], 'rb').read()
fields, halves = instpack.read_package(data)
cab = data[fields[5]:fields[5] + fields[6]]
assert fields[4] == sum(m[1] for m in instpack.cab_members(cab)), 'total size'
assert halves == instpack.read_desc(sys.argv[3]), (halves, instpack.read_desc(sys.argv[3]))
PY
echo "package: $(wc -l < "$work/shipped.txt") files, as the shipped folder"
