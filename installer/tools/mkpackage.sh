#!/bin/sh
# Makes the installer package of a program folder: every file of FOLDER (sub-folders
# kept) into an MSZIP cabinet made by gcab, then the installer program with the cabinet,
# the language blocks of DESCRIPTION and the trailer appended (instpack.py).
#
#   sh mkpackage.sh FOLDER STUB DESCRIPTION PACKAGE
#
# Program logs (*.log) are left out: the programs write them beside themselves, so a run
# from the build's folder leaves one there, and it is nobody's to install.
#
# Nothing is done when neither the folder's files (names, sizes, times) nor the stub,
# the description or the builder changed since PACKAGE was made.
set -eu
folder=$1
stub=$2
desc=$3
package=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$package.work
mkdir -p "$work"

# What the package depends on.
state=$( (cd "$folder" && find . -type f ! -name '*.log' -printf '%P %s %T@\n' | LC_ALL=C sort)
         md5sum "$stub" "$desc" "$here/instpack.py" "$here/mkpackage.sh" | cut -d' ' -f1)
if [ -f "$package" ] && [ -f "$work/state" ] && [ "$(cat "$work/state")" = "$state" ]; then
    exit 0
fi
count=$(cd "$folder" && find . -type f ! -name '*.log' | wc -l)
if [ "$count" -eq 0 ]; then
    echo "mkpackage.sh: $folder holds no files" >&2
    exit 1
fi

rm -f "$work/product.cab" "$work/state"
# (names as the folder holds them, relative, '/' between parts: gcab stores them with '\')
(cd "$folder" && find . -type f ! -name '*.log' -printf '%P\0' | LC_ALL=C sort -z |
    xargs -0 gcab -c -z "$work/product.cab")
# (xargs would have split a list too long for one command: the cabinet must hold all)
members=$(gcab -t "$work/product.cab" | wc -l)
if [ "$members" -ne "$count" ]; then
    echo "mkpackage.sh: the cabinet holds $members of $count files" >&2
    exit 1
fi
python3 "$here/instpack.py" pack --stub "$stub" --cab "$work/product.cab" --desc "$desc" \
    --out "$package"
printf '%s\n' "$state" > "$work/state"
echo "installer package: $package ($count files)"
