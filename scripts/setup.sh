#!/bin/sh
# Installs what building, testing and the benchmarks need on a Debian machine (run as
# root), then checks that every outside command they call is there and that ImageMagick
# reads every format the tests hand it. Quick when everything is already there.
set -eu

# Build: cross compilers, CMake, Wine with its 32-bit part (and its 64-bit part, which
# runs the benchmarks' 64-bit build natively), a virtual display.
BUILD_PACKAGES="cmake make mingw-w64 wine wine32:i386 wine64 xvfb xauth x11-utils
libz-mingw-w64-dev googletest"
# Independent tools the tests and benchmarks check our results against.
# (ImageMagick reads metafiles only through its extra codecs.)
TOOL_PACKAGES="imagemagick libmagickcore-6.q16-6-extra netpbm gifsicle giflib-tools
libjpeg-turbo-progs libvips-tools libimage-exiftool-perl icoutils ffmpeg gcab cabextract python3
python3-pil fonts-ipafont-gothic fonts-dejavu-core liblnk-utils xdotool xclip locales
cups printer-driver-cups-pdf libcups2:i386 poppler-utils libxfixes3:i386"
PACKAGES="$BUILD_PACKAGES $TOOL_PACKAGES"

# Every outside command a build step, test or benchmark calls, with the package that
# brings it.
TOOLS="cmake:cmake make:make i686-w64-mingw32-g++-posix:mingw-w64
i686-w64-mingw32-dlltool:mingw-w64 i686-w64-mingw32-windres:mingw-w64
i686-w64-mingw32-objdump:mingw-w64 wine:wine wineserver:wine wineboot:wine
Xvfb:xvfb xdpyinfo:x11-utils
convert:imagemagick identify:imagemagick compare:imagemagick import:imagemagick mogrify:imagemagick
pamflip:netpbm pamdepth:netpbm pamscale:netpbm pamtogif:netpbm pamtotga:netpbm
ppmtoppm:netpbm ppmtobmp:netpbm ppmtoxpm:netpbm ppmtopcx:netpbm ppmtopict:netpbm
pnminvert:netpbm pnmtorast:netpbm pnmtopnm:netpbm bmptopnm:netpbm giftopnm:netpbm
tgatoppm:netpbm rasttopnm:netpbm pcxtoppm:netpbm xpmtoppm:netpbm
gifsicle:gifsicle gifbuild:giflib-tools djpeg:libjpeg-turbo-progs cjpeg:libjpeg-turbo-progs
vips:libvips-tools vipsthumbnail:libvips-tools x86_64-w64-mingw32-g++-posix:mingw-w64
x86_64-w64-mingw32-dlltool:mingw-w64
exiftool:libimage-exiftool-perl icotool:icoutils ffmpeg:ffmpeg
ffprobe:ffmpeg gcab:gcab cabextract:cabextract python3:python3
xdotool:xdotool xclip:xclip winepath:wine lnkinfo:liblnk-utils localedef:libc-bin
pdfinfo:poppler-utils pdftoppm:poppler-utils"

# Formats the tests ask ImageMagick to read, with the package that brings each reader.
MAGICK_READS="BMP:imagemagick GIF:imagemagick JPEG:imagemagick PNG:imagemagick
PNM:imagemagick PPM:imagemagick PGM:imagemagick PBM:imagemagick TGA:imagemagick
PCX:imagemagick XPM:imagemagick XBM:imagemagick SUN:imagemagick PICT:imagemagick
PSD:imagemagick ICO:imagemagick WMF:libmagickcore-6.q16-6-extra PLASMA:imagemagick
GRADIENT:imagemagick XC:imagemagick"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "installing:$missing"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        dpkg --add-architecture i386
    fi
    export DEBIAN_FRONTEND=noninteractive
    # (another build on the machine may be installing at the same moment: wait for it)
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    # shellcheck disable=SC2086
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $PACKAGES >/dev/null
fi

# Wine's 32-bit loader is a 32-bit Linux program. Some kernels run with 32-bit emulation
# switched off ("Exec format error"); there the loader runs under QEMU's user-mode
# emulator, registered for 32-bit x86 programs, with Wine's preloader so that Wine can
# still reserve the addresses it needs.
run32() { /usr/lib/wine/wine --version >/dev/null 2>&1; }
if [ -x /usr/lib/wine/wine ] && ! run32; then
    echo "setup: this kernel does not run 32-bit programs; running them through qemu-i386"
    need=""
    for p in qemu-user-static wine32-preloader:i386; do
        if ! dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
            need="$need $p"
        fi
    done
    if [ -n "$need" ]; then
        export DEBIAN_FRONTEND=noninteractive
        # shellcheck disable=SC2086
        apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $need >/dev/null
    fi
    binfmt=/proc/sys/fs/binfmt_misc
    [ -e $binfmt/register ] || mount -t binfmt_misc binfmt_misc $binfmt
    if [ ! -e $binfmt/qemu-i386 ]; then
        # 32-bit little-endian x86 ELF programs and libraries; F: the emulator is opened
        # now, so it is found from every process and folder.
        printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' \
            > $binfmt/register
    fi
    if ! run32; then
        echo "setup: 32-bit programs still do not run (qemu-user-static, binfmt_misc)" >&2
        exit 1
    fi
fi

# Under the emulator Wine's preloader cannot keep the low addresses for Windows programs:
# the emulator reserves the whole span of the preloader's segments, and Debian's
# preloader has a one-page segment (its build-id note) at 0x08048000, far below its code
# at 0x7d400000. The emulator then puts the program's stack below that page, inside the
# area the preloader would reserve, the preloader gives that area up, and every Windows
# program gets about 100 MB of address space (a few MB in one piece): test programs ran
# out of memory after a few dozen windows. A copy of the preloader whose note page sits
# just below its code keeps that span small; it replaces the packaged name through a
# diversion, so the package's own file stays untouched and an upgrade is noticed.
fix_preloader() {
    dir=/usr/lib/wine
    src=$dir/wine-preloader.static
    dst=$dir/wine-preloader
    [ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && [ -f "$src" ] || return 0
    sum=$(sha256sum "$src" | cut -d' ' -f1)
    if [ -f "$dst" ] && [ ! -L "$dst" ] && [ "$(cat "$dst.from" 2>/dev/null)" = "$sum" ]; then
        return 0
    fi
    # (the copy is made first: Wine is never left without a preloader)
    python3 - "$src" "$dst.new" <<'PY' || { rm -f "$dst.new"; return 1; }
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
if data[:5] != b'\x7fELF\x01':
    sys.exit('not a 32-bit ELF file')
phoff, = struct.unpack_from('<I', data, 0x1c)
phentsize, phnum = struct.unpack_from('<HH', data, 0x2a)
heads = [phoff + i * phentsize for i in range(phnum)]
loads = [h for h in heads if struct.unpack_from('<I', data, h)[0] == 1]
top = min(v for v in (struct.unpack_from('<I', data, h + 8)[0] for h in loads) if v >= 0x68000000)
for h in loads:
    ptype, off, vaddr, paddr, filesz, memsz = struct.unpack_from('<6I', data, h)
    if vaddr >= 0x68000000 or off != 0:
        continue
    # the low page, with everything that lies in it (the note), moves below the code
    pages = (memsz + 0xfff) & ~0xfff
    base = (top & ~0xfff) - pages
    for g in heads:
        t, o, v, p = struct.unpack_from('<4I', data, g)
        if t != 0 and vaddr <= v < vaddr + pages:
            struct.pack_into('<II', data, g + 8, v - vaddr + base, p - vaddr + base)
open(sys.argv[2], 'wb').write(data)
PY
    chmod 755 "$dst.new"
    if ! dpkg-divert --list "$dst" | grep -q .; then
        dpkg-divert --quiet --local --rename --divert "$dst.distrib" --add "$dst" || { rm -f "$dst.new"; return 1; }
    fi
    mv -f "$dst.new" "$dst"
    echo "$sum" > "$dst.from"
    echo "setup: Wine's preloader adapted to the emulator ($dst)"
}
fix_preloader || echo "setup: could not adapt Wine's preloader to the emulator" >&2

# A Japanese locale: test programs run with it get the Japanese code page (932) from Wine.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
    localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 || echo "setup: could not make the ja_JP.UTF-8 locale" >&2
fi

# What the packages should have brought: stop here, naming the package, rather than
# letting a test fail later with a tool's own error.
fail=0
for t in $TOOLS; do
    cmd=${t%%:*}
    if ! command -v "$cmd" >/dev/null 2>&1; then
        echo "setup: the command '$cmd' is missing (package ${t#*:})" >&2
        fail=1
    fi
done
if command -v identify >/dev/null 2>&1; then
    formats=$(identify -list format 2>/dev/null | awk '$3 ~ /^r/ { f = $1; sub(/\*$/, "", f); print f }')
    for t in $MAGICK_READS; do
        fmt=${t%%:*}
        if ! printf '%s\n' "$formats" | grep -qx "$fmt"; then
            echo "setup: ImageMagick does not read $fmt (package ${t#*:})" >&2
            fail=1
        fi
    done
fi
if [ $fail -ne 0 ]; then
    echo "setup: install the packages named above (apt-get install), then run again" >&2
    exit 1
fi
