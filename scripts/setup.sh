#!/bin/sh
# Installs what building and testing need on a Debian machine (run as root).
# Quick when everything is already there.
set -eu
PACKAGES="cmake make mingw-w64 wine wine32:i386 wine64 xvfb xauth x11-utils libz-mingw-w64-dev googletest
imagemagick netpbm gifsicle giflib-tools libjpeg-turbo-progs libimage-exiftool-perl icoutils ffmpeg
gcab cabextract python3 python3-pil fonts-ipafont-gothic"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

echo "installing:$missing"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -y -qq --no-install-recommends $PACKAGES >/dev/null
