// AVI structure check with the bounded reader: sizes and counts from the headers are
// held against what the file holds, and against what the system's AVI reader builds from
// them. That reader trusts the headers: a stream slot that is not a stream list, an index
// entry naming the stream one past the last, a video that does not start at its first
// frame, a sample size that reaches past the stream's chunks, a frame chunk shorter than
// the picture, a block codec's picture that is not whole blocks, more than fifteen
// palette changes, a name without its end: each of these stops or corrupts the process
// there. So the check follows the reader's own way through the file (the stream lists
// right after the main header, the first movie list after the header list, the index
// after it, or the movie list's chunks when the main header says there is no index) and
// refuses every file on which that way would go wrong.
#include "avicheck.h"

#include <string.h>

#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

// Header lists larger than this are not believed.
const int32_t kMaxHeaderList = 4 * 1024 * 1024;
// Index chunks larger than this are not read whole (16 bytes per frame: 4 million frames).
const int32_t kMaxIndex = 64 * 1024 * 1024;
// Largest picture side of a video stream.
const int32_t kMaxSide = 32768;
// Streams the system's reader holds.
const int kMaxStreams = 8;
// Palette changes the system's reader holds per stream.
const int kMaxPaletteChanges = 15;
// Main header flag: the file has an index (without it the reader walks the movie list).
const uint32_t kHasIndex = 0x10;
// Size of a main header and of a stream header as the reader takes them.
const int32_t kMainHeaderSize = 56;
const int32_t kStreamHeaderSize = 56;

uint32_t Fourcc(const char *s)
{
    return (uint32_t)(uint8_t)s[0] | ((uint32_t)(uint8_t)s[1] << 8) | ((uint32_t)(uint8_t)s[2] << 16) |
           ((uint32_t)(uint8_t)s[3] << 24);
}

// What the check learns of one stream.
struct StreamFacts {
    int video;             // 1 for a "vids" stream
    int rgb;               // 1 for uncompressed video (the reader hands its chunks out as they are)
    uint32_t start;        // first sample number
    uint32_t length;       // samples, as the header says
    uint32_t sampleSize;   // bytes per sample as the reader takes it, 0 = one chunk per sample
    int64_t imageBytes;    // uncompressed video: bytes of one picture
    int32_t frames;        // frame chunks found for the stream (index or movie list)
    int64_t frameBytes;    // their bytes together
    int32_t shortFrames;   // uncompressed video: chunks with data, but less than a picture
    int32_t filledFrames;  // chunks with data
    int32_t paletteChanges; // palette-change chunks
};

struct FileFacts {
    int32_t fileSize;         // bytes in the file
    uint32_t mainFlags;       // flags of the main header
    int streams;              // stream lists found
    StreamFacts s[kMaxStreams];
};

// The stream number in a chunk id, as the system's reader reads it from the first two
// characters (hexadecimal digits, without any check).
int StreamOfChunk(uint32_t id)
{
    int a = (int)(id & 0xFF), b = (int)((id >> 8) & 0xFF);
    int ha = a >= 'A' ? a + 10 - 'A' : a - '0';
    int hb = b >= 'A' ? b + 10 - 'A' : b - '0';
    return (int)(uint16_t)((ha << 4) + hb);
}

// 1 for the codecs that decode in whole 4 x 4 blocks (Cinepak, Microsoft Video 1): the
// system's decoders write every block whole, also past the right edge of a picture whose
// width is not a multiple of 4.
int IsBlockCodec(uint32_t compression)
{
    uint32_t lower = compression | 0x20202020u;  // letters in lower case
    return lower == Fourcc("cvid") || lower == Fourcc("cram") || lower == Fourcc("msvc") ||
           lower == Fourcc("wham");
}

int IsPaletteChange(uint32_t id)
{
    return ((id >> 16) & 0xFF) == 'p' && ((id >> 24) & 0xFF) == 'c';
}

int ReadAt(HANDLE f, int32_t pos, void *buf, int32_t n)
{
    if (SeekRasFile(f, pos, FILE_BEGIN) != pos)
        return 0;
    int done = 0;
    return ReadRasFile(f, buf, n, &done) && done == n;
}

// One frame chunk (from the index or the movie list) counted against its stream when
// count is 1, only checked when 0; 0 when the reader would go wrong on it.
int CountChunk(FileFacts *ff, uint32_t id, uint32_t length, int count)
{
    if (id == Fourcc("rec "))
        return 1;  // a record list: skipped
    int n = StreamOfChunk(id);
    if (n == 0x7F)
        return 1;  // skipped by the reader
    if (n >= ff->streams)
        return 0;  // one past the last stream is taken as a stream that is not there
    StreamFacts *st = &ff->s[n];
    if (!count)
        return 1;
    if (IsPaletteChange(id)) {
        if (!st->video || ++st->paletteChanges > kMaxPaletteChanges)
            return 0;
        return 1;
    }
    st->frames++;
    st->frameBytes += length;
    if (length > 0) {
        st->filledFrames++;
        if (st->rgb && (int64_t)length < st->imageBytes)
            st->shortFrames++;
    }
    return 1;
}

// The stream header list (strl): its strh, strf and strn.
int CheckStreamList(PixReader *r, int32_t fileSize, StreamFacts *st)
{
    int haveHeader = 0, haveFormat = 0;
    uint32_t strhSampleSize = 0, blockAlign = 0;
    int audio = 0, haveAudioFormat = 0;
    while (PixReaderLeft(r) >= 8) {
        uint32_t id = PixReadU32LE(r);
        int32_t size = (int32_t)PixReadU32LE(r);
        if (size < 0 || size > PixReaderLeft(r))
            return 0;
        PixReader c;
        PixReaderInit(&c, r->data + r->pos, size);
        PixReaderSkip(r, size + (size & 1 && size < PixReaderLeft(r) ? 1 : 0));
        if (id == Fourcc("strh")) {
            if (size < 48 || haveHeader)
                return 0;
            uint32_t type = PixReadU32LE(&c);
            PixReaderSkip(&c, 16);  // handler, flags, priority, language, initial frames
            uint32_t scale = PixReadU32LE(&c);
            uint32_t rate = PixReadU32LE(&c);
            uint32_t start = PixReadU32LE(&c);
            uint32_t length = PixReadU32LE(&c);
            uint32_t buffer = PixReadU32LE(&c);
            PixReadU32LE(&c);  // quality
            uint32_t sampleSize = PixReadU32LE(&c);
            if (c.failed)
                return 0;
            st->video = type == Fourcc("vids");
            audio = type == Fourcc("auds");
            if (st->video) {
                // a shorter header leaves the frame rectangle unset in the reader
                if (size < kStreamHeaderSize || scale == 0 || rate == 0)
                    return 0;
                int16_t left = (int16_t)PixReadU16LE(&c);
                int16_t top = (int16_t)PixReadU16LE(&c);
                int16_t right = (int16_t)PixReadU16LE(&c);
                int16_t bottom = (int16_t)PixReadU16LE(&c);
                // frames are placed at the rectangle's corner (an empty one is the picture's own)
                if (left < right && top < bottom && (left < 0 || top < 0))
                    return 0;
            }
            // each frame (or buffer of samples) needs at least a chunk header in the file:
            // the reader sizes its frame table from these
            uint32_t chunks = sampleSize == 0 ? length : buffer ? length / buffer : 0;
            if (chunks > (uint32_t)fileSize / 8 || length > (uint32_t)fileSize)
                return 0;
            st->start = start;
            st->length = length;
            strhSampleSize = sampleSize;
            haveHeader = 1;
        } else if (id == Fourcc("strf") && haveHeader && st->video) {
            if (size < 40 || haveFormat)
                return 0;
            uint32_t hsize = PixReadU32LE(&c);
            int32_t w = PixReadI32LE(&c);
            int32_t h = PixReadI32LE(&c);
            PixReadU16LE(&c);
            int bits = PixReadU16LE(&c);
            uint32_t compression = PixReadU32LE(&c);
            PixReaderSkip(&c, 12);
            uint32_t used = PixReadU32LE(&c);
            if (c.failed || hsize < 40 || hsize > (uint32_t)size || w <= 0 || h == 0 ||
                w > kMaxSide || h > kMaxSide || h < -kMaxSide || bits > 32 || used > 256)
                return 0;
            int64_t image = PixImageBytes(w, h < 0 ? -h : h, bits ? bits : 1);
            if (image < 0)
                return 0;
            if (IsBlockCodec(compression) && (w % 4 != 0 || (h < 0 ? -h : h) % 4 != 0))
                return 0;
            if (compression == 0) {
                // uncompressed chunks are handed out in place: the colour table the
                // picture names must lie inside the format, its rows inside the chunk
                uint32_t colours = used ? used : bits <= 8 ? 1u << bits : 0;
                if ((int64_t)40 + 4 * (int64_t)colours > size)
                    return 0;
                st->rgb = 1;
                st->imageBytes = image;
            }
            haveFormat = 1;
        } else if (id == Fourcc("strf") && haveHeader && audio) {
            // the reader takes an audio stream's sample size from its format's block size
            if (size >= 14) {
                PixReaderSkip(&c, 12);
                blockAlign = PixReadU16LE(&c);
                haveAudioFormat = 1;
            }
        } else if (id == Fourcc("strn")) {
            // the reader takes the name up to its zero byte, wherever that is
            if (size == 0 || !memchr(c.data, 0, (size_t)size))
                return 0;
        }
    }
    if (!haveHeader || (st->video && !haveFormat))
        return 0;
    st->sampleSize = audio && haveAudioFormat ? blockAlign : strhSampleSize;
    // one chunk per sample: the reader makes a frame table of the stream's length
    if (st->sampleSize == 0 && st->length > (uint32_t)fileSize / 8)
        return 0;
    return 1;
}

// The header list: the main header, then as many stream lists as it names, one right
// after the other (the reader takes the chunks that follow the main header as the
// streams, whatever they are).
int CheckHeaderList(const uint8_t *data, int32_t size, FileFacts *ff)
{
    PixReader r;
    PixReaderInit(&r, data, size);
    int main = 0, streamsDue = 0, streams = 0, others = 0;
    uint32_t declared = 0;
    while (PixReaderLeft(&r) >= 8) {
        uint32_t id = PixReadU32LE(&r);
        int32_t n = (int32_t)PixReadU32LE(&r);
        if (n < 0 || n > PixReaderLeft(&r))
            return 0;
        PixReader c;
        PixReaderInit(&c, r.data + r.pos, n);
        PixReaderSkip(&r, n + (n & 1 && n < PixReaderLeft(&r) ? 1 : 0));
        int isStreamList = id == Fourcc("LIST") && n >= 4 && PixReadU32LE(&c) == Fourcc("strl");
        if (id == Fourcc("avih")) {
            if (n != kMainHeaderSize || main)
                return 0;
            PixReaderSkip(&c, 12);
            ff->mainFlags = PixReadU32LE(&c);
            PixReaderSkip(&c, 8);
            declared = PixReadU32LE(&c);  // the reader takes the stream count from here
            if (declared == 0 || declared > (uint32_t)kMaxStreams)
                return 0;
            main = 1;
            streamsDue = (int)declared;
        } else if (isStreamList) {
            if (!main || streamsDue == 0 || others > 0)
                return 0;  // a stream list outside the slots the main header names
            if (streams >= kMaxStreams)
                return 0;
            PixReader body;
            PixReaderInit(&body, c.data + 4, n - 4);
            if (!CheckStreamList(&body, ff->fileSize, &ff->s[streams]))
                return 0;
            ++streams;
            --streamsDue;
        } else if (main && streamsDue > 0) {
            return 0;  // another chunk in a stream slot
        } else if (main) {
            ++others;
        }
    }
    ff->streams = streams;
    return main && streamsDue == 0 && streams > 0 && (uint32_t)streams == declared && !r.failed;
}

// The index: every entry inside the file and naming a stream that is there.
int CheckIndex(HANDLE f, int32_t pos, int32_t size, int32_t moviList, FileFacts *ff, int count)
{
    if (size > kMaxIndex)
        return 0;
    if (size < 16)
        return 1;
    uint8_t *buf = (uint8_t *)RasMalloc(size);
    if (!buf)
        return 0;
    int ok = ReadAt(f, pos, buf, size);
    int32_t entries = size / 16;
    // offsets count from the movi list's type word, or (in some writers) from the file start
    int64_t base = -1;
    for (int32_t i = 0; ok && i < entries; ++i) {
        PixReader e;
        PixReaderInit(&e, buf + (size_t)i * 16, 16);
        uint32_t id = PixReadU32LE(&e);
        PixReadU32LE(&e);  // flags
        uint32_t off = PixReadU32LE(&e);
        uint32_t len = PixReadU32LE(&e);
        if (base < 0)
            base = (int64_t)off < moviList ? moviList : 0;
        if (base + (int64_t)off + 8 + (int64_t)len > ff->fileSize)
            ok = 0;
        else if (!CountChunk(ff, id, len, count))
            ok = 0;
    }
    RasFree(buf);
    return ok;
}

// The movie list as the reader walks it when there is no index: every chunk is a frame
// of the stream its id names, lists are entered.
int WalkMovieList(HANDLE f, int32_t pos, int32_t end, FileFacts *ff)
{
    while (pos + 8 <= end) {
        uint8_t ch[8];
        if (!ReadAt(f, pos, ch, 8))
            return 0;
        PixReader c;
        PixReaderInit(&c, ch, 8);
        uint32_t id = PixReadU32LE(&c);
        uint32_t size = PixReadU32LE(&c);
        if (id == Fourcc("LIST")) {
            pos += 12;
            continue;
        }
        if ((int64_t)size > end - pos - 8)
            return 0;  // a chunk cut short
        if (!CountChunk(ff, id, size, 1))
            return 0;
        pos += 8 + (int32_t)size + (int32_t)(size & 1);
    }
    return 1;
}

// What the reader can take of each stream's frames: every sample the header promises
// must lie in the chunks, and uncompressed frames must hold whole pictures.
int CheckStreams(const FileFacts *ff)
{
    for (int n = 0; n < ff->streams; ++n) {
        const StreamFacts *st = &ff->s[n];
        if (!st->video)
            continue;
        // the reader numbers the chunks from 0 whatever the start, and a video that does
        // not start at 0 leaves it reading past its frame table
        if (st->start != 0)
            return 0;
        uint32_t length = st->length > (uint32_t)st->frames ? st->length : (uint32_t)st->frames;
        // samples are found by counting bytes through the chunks from the first one
        if (st->sampleSize != 0 && (int64_t)length * st->sampleSize > st->frameBytes)
            return 0;
        if (st->rgb && (st->shortFrames > 0 || (st->frames > 0 && st->filledFrames == 0)))
            return 0;
    }
    return 1;
}

}  // namespace

int AviCheckFile(const char *path)
{
    HANDLE f = OpenRasFile(path, 0);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 0;
    uint8_t *hdrl = nullptr;
    FileFacts *ff = (FileFacts *)RasMalloc(sizeof(FileFacts));
    do {
        if (!ff)
            break;
        memset(ff, 0, sizeof(*ff));
        int32_t fileSize = GetSizeRasFile(f);
        ff->fileSize = fileSize;
        uint8_t head[12];
        if (fileSize < 12 || !ReadAt(f, 0, head, 12))
            break;
        PixReader h;
        PixReaderInit(&h, head, 12);
        uint32_t riff = PixReadU32LE(&h);
        uint32_t riffSize = PixReadU32LE(&h);
        uint32_t form = PixReadU32LE(&h);
        if (riff != Fourcc("RIFF") || form != Fourcc("AVI ") || riffSize < 4 ||
            (int64_t)riffSize + 8 > fileSize)
            break;
        int32_t end = (int32_t)riffSize + 8;
        int32_t pos = 12;
        int haveHeaders = 0, bad = 0, haveIndex = 0;
        int32_t moviList = -1, moviEnd = -1;
        while (!bad && pos + 8 <= end) {
            uint8_t ch[12];
            int32_t want = pos + 12 <= end ? 12 : 8;
            if (!ReadAt(f, pos, ch, want)) {
                bad = 1;
                break;
            }
            PixReader c;
            PixReaderInit(&c, ch, want);
            uint32_t id = PixReadU32LE(&c);
            uint32_t size = PixReadU32LE(&c);
            uint32_t type = want == 12 ? PixReadU32LE(&c) : 0;
            if ((int64_t)size > end - pos - 8) {
                bad = 1;
                break;
            }
            if (id == Fourcc("LIST") && type == Fourcc("hdrl") && !haveHeaders) {
                if (size < 4 || (int32_t)size > kMaxHeaderList) {
                    bad = 1;
                    break;
                }
                hdrl = (uint8_t *)RasMalloc((int32_t)size - 4 > 0 ? (int32_t)size - 4 : 1);
                if (!hdrl || !ReadAt(f, pos + 12, hdrl, (int32_t)size - 4) ||
                    !CheckHeaderList(hdrl, (int32_t)size - 4, ff)) {
                    bad = 1;
                    break;
                }
                haveHeaders = 1;
            } else if (id == Fourcc("LIST") && type == Fourcc("movi") && haveHeaders && moviList < 0) {
                // the reader takes the first movie list after the headers
                moviList = pos + 8;
                moviEnd = pos + 8 + (int32_t)size;
            } else if (id == Fourcc("idx1")) {
                // the reader takes the first index after the movie list (it reads that one
                // also when the main header says there is none); every one must hold
                // entries inside the file that name streams that are there
                int counted = moviList >= 0 && !haveIndex;
                if (moviList < 0 || !CheckIndex(f, pos + 8, (int32_t)size, moviList, ff, counted)) {
                    bad = 1;
                    break;
                }
                haveIndex = haveIndex || size >= 16;
            }
            pos += 8 + (int32_t)size + (int32_t)(size & 1);
        }
        if (bad || !haveHeaders || moviList < 0)
            break;
        if (!(ff->mainFlags & kHasIndex) || !haveIndex) {
            // the frames are then those of the movie list (palette changes of the index
            // stay counted: the reader keeps them); said to have an index but without
            // one, a file has no frames at all
            for (int n = 0; n < ff->streams; ++n) {
                StreamFacts *st = &ff->s[n];
                st->frames = st->filledFrames = st->shortFrames = 0;
                st->frameBytes = 0;
            }
            if (!(ff->mainFlags & kHasIndex) && !WalkMovieList(f, moviList + 4, moviEnd, ff))
                break;
        }
        ok = CheckStreams(ff);
    } while (0);
    RasFree(hdrl);
    RasFree(ff);
    CloseRasFile(f);
    return ok;
}
