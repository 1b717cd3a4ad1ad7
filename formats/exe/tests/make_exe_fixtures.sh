#!/bin/sh
# Usage: make_exe_fixtures.sh OUTDIR WINDRES CC
# Executables and DLLs whose resources are bitmaps, cursors and icons made here by
# ImageMagick and icotool, compiled by windres and linked by the cross compiler; damaged
# copies of them (resource lengths past the data, an icon resource too short for its
# image). exe_expect.py writes what ImageMagick and icoutils see in each picture, in the
# order of the frames our loader is to make, and "NAME FRAMES" lines to manifest.txt.
set -eu
out=$1
windres=$2
cc=$3
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# source pictures (alpha only 0 or 255: the mask is all an icon image keeps of it)
convert -seed 7 -size 20x13 plasma: +dither -colors 30 -type Palette BMP3:b8.bmp
convert -seed 8 -size 17x9 plasma: -type TrueColor BMP3:b24.bmp
convert -size 32x32 xc:white -fill black -draw 'rectangle 0,0 15,9' -alpha set -channel A -fx 'i>27?0:1' +channel s1.png
convert -seed 3 -size 32x32 plasma: +dither -colors 12 -alpha set -channel A -fx 'j<4?0:1' +channel s4.png
convert -seed 4 -size 32x32 plasma: +dither -colors 150 -alpha set -channel A -fx 'i+j<9?0:1' +channel s8.png
convert -seed 5 -size 16x16 plasma: +dither -colors 9 -alpha set -channel A -fx 'i>12?0:1' +channel s16.png
convert -seed 6 -size 40x24 plasma: +dither -colors 60 -alpha set -channel A -fx 'i>35?0:1' +channel s32.png
icotool -c -o two.ico -b 8 s8.png -b 4 s16.png
icotool -c -o one.ico -b 4 s4.png
convert s32.png deep.ico   # one image of 32 bits per pixel
icotool -c --cursor -o two.cur -X 31 -Y 31 -b 4 s4.png -X 0 -Y 0 -b 1 s1.png

cat > stub.c <<'SRC'
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE h, DWORD why, LPVOID p) { (void)h; (void)why; (void)p; return TRUE; }
SRC
cat > main.c <<'SRC'
int main(void) { return 0; }
SRC

# pics.dll: two bitmaps, a cursor of two images, an icon of two images and one of 32 bits
# per pixel
cat > pics.rc <<'SRC'
#pragma code_page(65001)
1 BITMAP "b8.bmp"
2 BITMAP "b24.bmp"
1 CURSOR "two.cur"
1 ICON "two.ico"
2 ICON "deep.ico"
SRC
"$windres" -c 65001 -O coff -o pics.o pics.rc
"$cc" -s -shared -o pics.dll stub.c pics.o

# icons.exe: a program whose only pictures are one 32 x 32 icon
printf '#pragma code_page(65001)\n1 ICON "one.ico"\n' > icons.rc
"$windres" -c 65001 -O coff -o icons.o icons.rc
"$cc" -s -o icons.exe main.c icons.o

# many.dll: five bitmaps and three icons (for the first-frame-only load)
{
    printf '#pragma code_page(65001)\n'
    for i in 1 2 3 4 5; do echo "$i BITMAP \"b8.bmp\""; done
    echo '1 ICON "one.ico"'
    echo '2 ICON "two.ico"'
} > many.rc
"$windres" -c 65001 -O coff -o many.o many.rc
"$cc" -s -shared -o many.dll stub.c many.o

ex="python3 $here/exe_expect.py $here/../../ico/tests/iconexpect.py"
$ex pics b8.bmp b24.bmp cur:two.cur:2 ico:two.ico:2 ico:deep.ico:1
$ex icons ico:one.ico:1

# damaged copies: the second icon image's length runs past the end of the file; the first
# bitmap's length wraps the address space; the first icon image's length is shorter than
# the image its header describes. Each stops the enumeration of its type there.
python3 "$here/exe_damage.py" pics.dll pics_icon_long.dll 3 2 file
python3 "$here/exe_damage.py" pics.dll pics_bmp_huge.dll 2 1 0xFFFFFFF0
python3 "$here/exe_damage.py" pics.dll pics_ico_short.dll 3 1 100
$ex pics_icon_long b8.bmp b24.bmp cur:two.cur:2 ico:two.ico:1
$ex pics_bmp_huge cur:two.cur:2 ico:two.ico:2 ico:deep.ico:1
$ex pics_ico_short b8.bmp b24.bmp cur:two.cur:2

rm -f ./*.png ./*.o ./*.c ./*.rc
