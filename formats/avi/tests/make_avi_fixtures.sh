#!/bin/sh
# Usage: make_avi_fixtures.sh FOLDER
# AVI videos made by ffmpeg, the frames ffmpeg decodes from them (NAME.NN.ppm, from 01),
# and damaged copies, for the AVI tests.
set -eu
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -v error -nostdin -y "$@"; }
src="testsrc=size=64x48"
ff -f lavfi -i "$src:rate=25" -frames:v 12 -c:v rawvideo -pix_fmt bgr24 raw25.avi
ff -f lavfi -i "$src:rate=30000/1001" -frames:v 12 -c:v rawvideo -pix_fmt bgr24 raw2997.avi
ff -f lavfi -i "$src:rate=30000/1001" -frames:v 12 -c:v msvideo1 msvc2997.avi
ff -f lavfi -i "$src:rate=25" -frames:v 12 -c:v cinepak cvid25.avi
# ten identical frames, then two different ones
ff -f lavfi -i "color=c=red:size=64x48:rate=25:duration=0.4" -f lavfi -i "$src:rate=25" \
   -filter_complex "[1:v]trim=end_frame=2,setpts=PTS-STARTPTS[b];[0:v][b]concat=n=2:v=1[v]" -map "[v]" \
   -c:v rawvideo -pix_fmt bgr24 still.avi
# an audio stream before the video stream
ff -f lavfi -i "sine=frequency=440:duration=0.2" -f lavfi -i "$src:rate=25:duration=0.2" \
   -map 0:a -map 1:v -c:a pcm_s16le -c:v rawvideo -pix_fmt bgr24 audiofirst.avi
for f in raw25 raw2997 msvc2997 cvid25 still audiofirst; do
    ff -i "$f.avi" -map 0:v -pix_fmt rgb24 "$f.%02d.ppm"
done
ff -f lavfi -i "sine=frequency=440:duration=0.2" notavideo.wav
python3 - <<'PY'
import struct
data = bytearray(open('raw25.avi', 'rb').read())
def find(tag, start=0):
    return data.index(tag, start)
open('bad_trunc_half.avi', 'wb').write(data[:len(data) // 2])
open('bad_trunc_head.avi', 'wb').write(data[:200])
d = bytearray(data); d[4:8] = struct.pack('<I', 0x7FFFFFF0)
open('bad_riffsize.avi', 'wb').write(d)
strh = find(b'strh')
d = bytearray(data); d[strh + 8 + 32:strh + 8 + 36] = struct.pack('<I', 0x7FFFFFFF)  # length
open('bad_length.avi', 'wb').write(d)
d = bytearray(data); d[strh + 8 + 24:strh + 8 + 28] = struct.pack('<I', 0)  # rate
open('bad_rate.avi', 'wb').write(d)
strf = find(b'strf')
d = bytearray(data); d[strf + 8 + 4:strf + 8 + 8] = struct.pack('<i', 1 << 30)  # width
open('bad_width.avi', 'wb').write(d)
d = bytearray(data); d[strh + 4:strh + 8] = struct.pack('<I', 0x00FFFFFF)  # chunk size
open('bad_strhsize.avi', 'wb').write(d)
idx = find(b'idx1')
d = bytearray(data); d[idx + 8 + 16 + 8:idx + 8 + 16 + 12] = struct.pack('<I', 0x7FFF0000)
open('bad_index.avi', 'wb').write(d)
avih = find(b'avih')
d = bytearray(data); d[avih + 8 + 24:avih + 8 + 28] = struct.pack('<I', 2)  # streams
open('bad_streamcount.avi', 'wb').write(d)
# bit flips inside frame data: other pixels, never a crash
for k, pos in enumerate((len(data) // 3, len(data) // 2)):
    d = bytearray(data); d[pos] ^= 0x40
    open('flip%d.avi' % k, 'wb').write(d)
PY
