#!/bin/sh
# Pictures for skfdlg_test, written by independent tools: JPEG files with Exif data that
# exiftool wrote (big- and little-endian byte order, exact rationals), and a cursor made by
# icotool with its hot spot at 5, 7.
set -eu
out=$1
mkdir -p "$out"
cd "$out"
exif() { # file, byte order (MM or II)
    convert -size 40x30 xc:'#3060a0' "$1"
    exiftool -q -q -overwrite_original -ExifByteOrder#="$2" -Make='Zelvar Test' -Model='Model 7' \
        -ImageDescription='A lake at dawn' -Software='fdlg fixture' -ModifyDate='2026:12:17 10:20:30' \
        -XResolution=300 -YResolution=150 -ResolutionUnit#=2 -ExposureTime=1/250 -FNumber=2.8 \
        -ExposureProgram#=2 -ISO=200 -CompressedBitsPerPixel=4 -ExposureCompensation=-0.7 \
        -MeteringMode#=5 -EXIF:Flash#=16 -FocalLength=35 -WhiteBalance#=1 -SubjectDistance=3.5 \
        -FocalPlaneXResolution=4000 -FocalPlaneYResolution=3000 -FocalPlaneResolutionUnit#=2 \
        -ExifImageWidth=40 -ExifImageHeight=30 -UserComment='hello camera' "$1"
    # the rationals as exiftool wrote them: the test expects exactly these
    exiftool -v3 "$1" | grep -q 'FNumber = 2.8 (14/5)'
    exiftool -v3 "$1" | grep -q 'ExposureCompensation = -0.7 (-7/10)'
    exiftool -v3 "$1" | grep -q 'Flash = 16'
}
exif exif_mm.jpg MM
exif exif_ii.jpg II
exiftool -s3 -ExifByteOrder exif_ii.jpg | grep -q 'Little-endian'
exiftool -s3 -ExifByteOrder exif_mm.jpg | grep -q 'Big-endian'
convert -size 40x30 xc:'#a06030' plain.jpg
convert -size 32x32 xc:'#10a040' -fill '#f0f0f0' -draw 'rectangle 4,4 12,12' -type TrueColor cur.png
icotool -c --cursor --hotspot-x=5 --hotspot-y=7 -o arrow.cur cur.png
icotool -l arrow.cur | grep -q -- '--hotspot-x=5 --hotspot-y=7'
