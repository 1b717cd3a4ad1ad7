// AVI structure check with the bounded reader: sizes and counts from the headers are
// held against what the file holds.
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

uint32_t Fourcc(const char *s)
{
    return (uint32_t)(uint8_t)s[0] | ((uint32_t)(uint8_t)s[1] << 8) | ((uint32_t)(uint8_t)s[2] << 16) |
           ((uint32_t)(uint8_t)s[3] << 24);
}

int ReadAt(HANDLE f, int32_t pos, void *buf, int32_t n)
{
    if (SeekRasFile(f, pos, FILE_BEGIN) != pos)
        return 0;
    int done = 0;
    return ReadRasFile(f, buf, n, &done) && done == n;
}

// The stream header list (strl): its strh and, for video, its strf.
int CheckStreamList(PixReader *r, int32_t fileSize)
{
    int haveHeader = 0, video = 0, haveFormat = 0;
    while (PixReaderLeft(r) >= 8) {
        uint32_t id = PixReadU32LE(r);
        int32_t size = (int32_t)PixReadU32LE(r);
        if (size < 0 || size > PixReaderLeft(r))
            return 0;
        PixReader c;
        PixReaderInit(&c, r->data + r->pos, size);
        PixReaderSkip(r, size + (size & 1 && size < PixReaderLeft(r) ? 1 : 0));
        if (id == Fourcc("strh")) {
            if (size < 48)
                return 0;
            uint32_t type = PixReadU32LE(&c);
            PixReaderSkip(&c, 16);  // handler, flags, priority, language, initial frames
            uint32_t scale = PixReadU32LE(&c);
            uint32_t rate = PixReadU32LE(&c);
            PixReadU32LE(&c);  // start
            uint32_t length = PixReadU32LE(&c);
            uint32_t buffer = PixReadU32LE(&c);
            PixReadU32LE(&c);  // quality
            uint32_t sampleSize = PixReadU32LE(&c);
            if (c.failed)
                return 0;
            video = type == Fourcc("vids");
            if (video && (scale == 0 || rate == 0))
                return 0;
            // each frame (or buffer of samples) needs at least a chunk header in the file:
            // the reader sizes its frame table from these
            uint32_t chunks = sampleSize == 0 ? length : buffer ? length / buffer : 0;
            if (chunks > (uint32_t)fileSize / 8)
                return 0;
            haveHeader = 1;
        } else if (id == Fourcc("strf") && video) {
            if (size < 40)
                return 0;
            uint32_t hsize = PixReadU32LE(&c);
            int32_t w = PixReadI32LE(&c);
            int32_t h = PixReadI32LE(&c);
            PixReadU16LE(&c);
            int bits = PixReadU16LE(&c);
            PixReaderSkip(&c, 16);
            uint32_t used = PixReadU32LE(&c);
            if (c.failed || hsize < 40 || hsize > (uint32_t)size || w <= 0 || h == 0 ||
                w > kMaxSide || h > kMaxSide || h < -kMaxSide || bits > 32 || used > 256)
                return 0;
            if (PixImageBytes(w, h < 0 ? -h : h, 32) < 0)
                return 0;
            haveFormat = 1;
        }
    }
    return haveHeader && (!video || haveFormat);
}

int CheckHeaderList(const uint8_t *data, int32_t size, int32_t fileSize)
{
    PixReader r;
    PixReaderInit(&r, data, size);
    int streams = 0, main = 0;
    uint32_t declared = 0;
    while (PixReaderLeft(&r) >= 8) {
        uint32_t id = PixReadU32LE(&r);
        int32_t n = (int32_t)PixReadU32LE(&r);
        if (n < 0 || n > PixReaderLeft(&r))
            return 0;
        PixReader c;
        PixReaderInit(&c, r.data + r.pos, n);
        PixReaderSkip(&r, n + (n & 1 && n < PixReaderLeft(&r) ? 1 : 0));
        if (id == Fourcc("avih")) {
            if (n < 56)
                return 0;
            PixReaderSkip(&c, 24);
            declared = PixReadU32LE(&c);  // the reader takes the stream count from here
            main = 1;
        } else if (id == Fourcc("LIST") && n >= 4 && PixReadU32LE(&c) == Fourcc("strl")) {
            PixReader body;
            PixReaderInit(&body, c.data + 4, n - 4);
            if (!CheckStreamList(&body, fileSize))
                return 0;
            ++streams;
        }
    }
    return main && streams > 0 && (uint32_t)streams == declared && !r.failed;
}

int CheckIndex(HANDLE f, int32_t pos, int32_t size, int32_t moviList, int32_t fileSize)
{
    if (size > kMaxIndex)
        return 0;
    if (size < 16)
        return 1;
    uint8_t *buf = (uint8_t *)RasMalloc(size);
    if (!buf)
        return 0;
    int ok = ReadAt(f, pos, buf, size);
    int32_t count = size / 16;
    // offsets count from the movi list's type word, or (in some writers) from the file start
    int64_t base = -1;
    for (int32_t i = 0; ok && i < count; ++i) {
        const uint8_t *e = buf + (size_t)i * 16;
        uint32_t off = (uint32_t)e[8] | ((uint32_t)e[9] << 8) | ((uint32_t)e[10] << 16) | ((uint32_t)e[11] << 24);
        uint32_t len = (uint32_t)e[12] | ((uint32_t)e[13] << 8) | ((uint32_t)e[14] << 16) | ((uint32_t)e[15] << 24);
        if (base < 0)
            base = (int64_t)off < moviList ? moviList : 0;
        if (base + (int64_t)off + 8 + (int64_t)len > fileSize)
            ok = 0;
    }
    RasFree(buf);
    return ok;
}

}  // namespace

int AviCheckFile(const char *path)
{
    HANDLE f = OpenRasFile(path, 0);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 0;
    uint8_t *hdrl = nullptr;
    do {
        int32_t fileSize = GetSizeRasFile(f);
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
        int haveHeaders = 0, moviList = -1, bad = 0;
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
            if (id == Fourcc("LIST") && type == Fourcc("hdrl")) {
                if (size < 4 || (int32_t)size > kMaxHeaderList || haveHeaders) {
                    bad = 1;
                    break;
                }
                hdrl = (uint8_t *)RasMalloc((int32_t)size - 4 > 0 ? (int32_t)size - 4 : 1);
                if (!hdrl || !ReadAt(f, pos + 12, hdrl, (int32_t)size - 4) ||
                    !CheckHeaderList(hdrl, (int32_t)size - 4, fileSize)) {
                    bad = 1;
                    break;
                }
                haveHeaders = 1;
            } else if (id == Fourcc("LIST") && type == Fourcc("movi")) {
                moviList = pos + 8;
            } else if (id == Fourcc("idx1")) {
                if (moviList < 0 || !CheckIndex(f, pos + 8, (int32_t)size, moviList, fileSize)) {
                    bad = 1;
                    break;
                }
            }
            pos += 8 + (int32_t)size + (int32_t)(size & 1);
        }
        ok = !bad && haveHeaders && moviList >= 0;
    } while (0);
    RasFree(hdrl);
    CloseRasFile(f);
    return ok;
}
