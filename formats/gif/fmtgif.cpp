// fmtGIF: the identity entries and the reader of GIF87a/GIF89a files (every image one
// frame, with its offset, table, transparency, delay, disposal, loop and texts).
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtgif.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kMaxCodes = 4096;

// Stands in for the global table of a file that has none (R, G, B), repeated to 256.
const uint8_t kDefaultTable[16][3] = {
    {0, 0, 0},       {0, 0, 128},     {0, 128, 0},     {0, 128, 128},   {128, 0, 0},     {128, 0, 128},
    {128, 128, 0},   {200, 200, 200}, {100, 100, 100}, {100, 100, 255}, {100, 255, 100}, {100, 255, 255},
    {255, 100, 100}, {255, 100, 255}, {255, 255, 100}, {255, 255, 255},
};

const char *const kTextPrefixes[4] = {"Author:", "Title:", "Copyright:", "Software:"};

// One comment of the frame-comment block, waiting for its frame.
struct FrameComment {
    int blockNo;  // block number of the image it belongs to
    char *text;   // RasMalloc, or null once handed to a frame
};

// Everything one load keeps between blocks.
struct GifParse {
    RasFileData *data;
    PixReader r;
    RGBQUAD global[256];
    int globalCount;
    int background;
    int capacity;      // entries allocated in data->koma
    int *blockNos;     // block number of each frame's image descriptor (capacity entries)
    // graphic control block for the next image
    int haveControl;
    int controlPacked;
    int controlDelay;
    int controlIndex;
    FrameComment *comments;
    int commentCount;
    int outOfMemory;
};

// Data of the sub-block chain at the reader's position, gathered into one RasMalloc block
// (null when empty or out of memory; *size gets its length). Stops at the end of the file.
uint8_t *GatherSubBlocks(PixReader *r, int32_t *size, int *outOfMemory)
{
    *size = 0;
    int32_t start = r->pos, total = 0;
    while (PixReaderLeft(r) > 0) {
        int n = PixReadU8(r);
        if (n == 0)
            break;
        if (n > PixReaderLeft(r))
            n = PixReaderLeft(r);
        total += n;
        PixReaderSkip(r, n);
    }
    if (total == 0)
        return nullptr;
    uint8_t *buf = (uint8_t *)RasMalloc(total);
    if (!buf) {
        *outOfMemory = 1;
        return nullptr;
    }
    PixReader again;
    PixReaderInit(&again, r->data, r->size);
    PixReaderSeek(&again, start);
    int32_t at = 0;
    while (at < total) {
        int n = PixReadU8(&again);
        if (n > total - at)
            n = total - at;
        PixReaderBytes(&again, buf + at, n);
        at += n;
    }
    *size = total;
    return buf;
}

void SkipSubBlocks(PixReader *r)
{
    while (PixReaderLeft(r) > 0) {
        int n = PixReadU8(r);
        if (n == 0)
            break;
        PixReaderSkip(r, n <= PixReaderLeft(r) ? n : PixReaderLeft(r));
    }
}

void ReadTable(PixReader *r, RGBQUAD *table, int count)
{
    for (int i = 0; i < count; i++) {
        table[i].rgbRed = PixReadU8(r);
        table[i].rgbGreen = PixReadU8(r);
        table[i].rgbBlue = PixReadU8(r);
        table[i].rgbReserved = 0;
    }
}

// A NUL-terminated copy of n bytes (RasMalloc); null when out of memory.
char *CopyText(const uint8_t *p, int32_t n)
{
    char *s = (char *)RasMalloc(n + 1);
    if (!s)
        return nullptr;
    if (n > 0)
        memcpy(s, p, (size_t)n);
    s[n] = 0;
    return s;
}

void ReadComment(GifParse *g)
{
    int32_t size = 0;
    uint8_t *text = GatherSubBlocks(&g->r, &size, &g->outOfMemory);
    const uint8_t *end = text ? (const uint8_t *)memchr(text, 0, (size_t)size) : nullptr;
    int32_t len = end ? (int32_t)(end - text) : size;
    char **fields[4] = {&g->data->author, &g->data->title, &g->data->copyright, &g->data->software};
    for (int i = 0; i < 4; i++) {
        int32_t plen = (int32_t)strlen(kTextPrefixes[i]);
        if (len >= plen && memcmp(text, kTextPrefixes[i], (size_t)plen) == 0) {
            RasFree(*fields[i]);
            *fields[i] = CopyText(text + plen, len - plen);
            RasFree(text);
            return;
        }
    }
    // Any other comment joins the Description, one line feed between two.
    char *old = g->data->description;
    int32_t oldLen = old ? (int32_t)strlen(old) : 0;
    char *joined = (char *)RasMalloc(oldLen + (old ? 1 : 0) + len + 1);
    if (joined) {
        if (old) {
            memcpy(joined, old, (size_t)oldLen);
            joined[oldLen++] = '\n';
        }
        if (len > 0)
            memcpy(joined + oldLen, text, (size_t)len);
        joined[oldLen + len] = 0;
        RasFree(old);
        g->data->description = joined;
    }
    RasFree(text);
}

void FreeComments(GifParse *g)
{
    for (int i = 0; i < g->commentCount; i++)
        RasFree(g->comments[i].text);
    RasFree(g->comments);
    g->comments = nullptr;
    g->commentCount = 0;
}

// The program's frame-comment block: a count, then per entry a 14-byte head and the text.
void ReadFrameComments(GifParse *g)
{
    int32_t size = 0;
    uint8_t *buf = GatherSubBlocks(&g->r, &size, &g->outOfMemory);
    PixReader c;
    PixReaderInit(&c, buf, size);
    int count = PixReadU16LE(&c);
    FreeComments(g);
    if (count > 0 && !c.failed) {
        g->comments = (FrameComment *)RasMalloc(count * (int)sizeof(FrameComment));
        if (!g->comments)
            g->outOfMemory = 1;
    }
    for (int i = 0; g->comments && i < count; i++) {
        int32_t len = PixReadU16LE(&c);
        PixReadU16LE(&c);  // kind, always 2
        int blockNo = PixReadU16LE(&c);
        PixReaderSkip(&c, 8);
        if (c.failed)
            break;
        int32_t have = len < PixReaderLeft(&c) ? len : PixReaderLeft(&c);
        char *text = CopyText(c.data + c.pos, have);
        PixReaderSkip(&c, have);
        if (text) {
            g->comments[g->commentCount].blockNo = blockNo;
            g->comments[g->commentCount].text = text;
            g->commentCount++;
        }
    }
    RasFree(buf);
}

void ReadApplication(GifParse *g)
{
    int n = PixReadU8(&g->r);
    if (n == 0)
        return;
    uint8_t id[11] = {};
    const uint8_t *p = PixReaderTake(&g->r, n <= PixReaderLeft(&g->r) ? n : PixReaderLeft(&g->r));
    if (p)
        memcpy(id, p, (size_t)(n < 11 ? n : 11));
    if (n >= 11 && memcmp(id, "NETSCAPE2.0", 11) == 0) {
        int len = PixReadU8(&g->r);
        if (len == 3 && PixReaderLeft(&g->r) >= 3 && g->r.data[g->r.pos] == 1) {
            PixReaderSkip(&g->r, 1);
            g->data->flags |= RAS_FILE_LOOP;
            g->data->loopCount = PixReadU16LE(&g->r);
        } else {
            g->data->flags &= ~(DWORD)RAS_FILE_LOOP;
            PixReaderSkip(&g->r, len <= PixReaderLeft(&g->r) ? len : PixReaderLeft(&g->r));
            if (len == 0)
                return;
        }
        SkipSubBlocks(&g->r);
    } else if (n >= 11 && memcmp(id, "GIFCONnb1.0", 11) == 0) {
        ReadFrameComments(g);
    } else {
        SkipSubBlocks(&g->r);
    }
}

// n pixels of a string copied from from (which ends at or before out + here) to out + here;
// eight at a time where the image has room for whole words past them (the bytes written
// past n are overwritten by the strings that follow, or lie past the pixels written).
inline void CopyString(uint8_t *out, int32_t here, const uint8_t *from, int32_t n, int32_t total)
{
    uint8_t *to = out + here;
    if (n <= total - here - 8) {
        for (int32_t k = 0; k < n; k += 8) {
            uint64_t v;
            memcpy(&v, from + k, 8);
            memcpy(to + k, &v, 8);
        }
        return;
    }
    for (int32_t k = 0; k < n; k++)
        to[k] = from[k];
}

// LZW codes of one image into out (total bytes); returns the pixels written.
// Every string in the table has appeared in out before (an entry is the previous code's
// string and the first pixel of the next one, written side by side): the table keeps where
// that was and how long it is, and a code copies its pixels from there, front to back.
int32_t LzwDecode(const uint8_t *src, int32_t srcSize, int minSize, int tableSize, uint8_t *out, int32_t total)
{
    if (minSize < 1 || minSize > 11 || !src)
        return 0;
    static int32_t where[kMaxCodes];  // entries: where the string's pixels were written
    static uint16_t length[kMaxCodes];
    const int clear = 1 << minSize, end = clear + 1, mask = tableSize - 1;
    for (int i = 0; i < clear; i++)
        length[i] = 1;
    int width = minSize + 1, next = clear + 2, old = -1;
    int32_t oldAt = 0;  // where the previous code's pixels begin
    uint32_t bits = 0;
    int bitCount = 0;
    int32_t at = 0, written = 0;
    while (written < total) {
        while (bitCount < width && at < srcSize) {
            bits |= (uint32_t)src[at++] << bitCount;
            bitCount += 8;
        }
        if (bitCount < width)
            break;  // the data ends: as an end code
        int code = (int)(bits & ((1u << width) - 1));
        bits >>= width;
        bitCount -= width;
        if (code == clear) {
            width = minSize + 1;
            next = clear + 2;
            old = -1;
            continue;
        }
        if (code == end)
            break;
        if (old < 0) {
            oldAt = written;
            out[written++] = (uint8_t)(code & mask);
            old = code & mask;
            continue;
        }
        const int32_t here = written, room = total - written;
        int len;
        if (code < next) {
            len = length[code];
            if (code < clear) {
                out[here] = (uint8_t)(code & mask);
            } else {
                // (the pixels copied end at or before here: no overlap)
                CopyString(out, here, out + where[code], len < room ? len : room, total);
            }
        } else if (code == next) {
            // the previous string and its own first pixel; the part past the image is dropped
            len = length[old] + 1;
            CopyString(out, here, out + oldAt, len - 1 < room ? len - 1 : room, total);
            if (len - 1 < room)
                out[here + len - 1] = out[here];
        } else {
            break;  // a code past the table
        }
        written += len < room ? len : room;
        // A full table takes no more entries, but the codes go on at 12 bits until the
        // encoder sends a clear code: that wait is allowed, and encoders make use of it.
        if (next < kMaxCodes) {
            where[next] = oldAt;
            length[next] = (uint16_t)(length[old] + 1);
            next++;
            if (next == (1 << width) && width < 12)
                width++;
        }
        old = code;
        oldAt = here;
    }
    return written;
}

// Image row of the n-th row in decoding order.
int RowOf(int n, int height, int interlaced)
{
    if (!interlaced)
        return n;
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; pass++) {
        int rows = height > start[pass] ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
        if (n < rows)
            return start[pass] + n * step[pass];
        n -= rows;
    }
    return 0;
}

int GrowFrames(GifParse *g)
{
    RasFileData *d = g->data;
    if (d->komaCount < g->capacity)
        return 1;
    int cap = g->capacity ? g->capacity * 2 : 4;
    RasFileKoma *koma = (RasFileKoma *)RasMalloc(cap * (int)sizeof(RasFileKoma));
    int *nos = (int *)RasMalloc(cap * (int)sizeof(int));
    if (!koma || !nos) {
        RasFree(koma);
        RasFree(nos);
        return 0;
    }
    memset(koma, 0, (size_t)cap * sizeof(RasFileKoma));
    memset(nos, 0, (size_t)cap * sizeof(int));
    if (d->komaCount) {
        memcpy(koma, d->koma, (size_t)d->komaCount * sizeof(RasFileKoma));
        memcpy(nos, g->blockNos, (size_t)d->komaCount * sizeof(int));
    }
    RasFree(d->koma);
    RasFree(g->blockNos);
    d->koma = koma;
    g->blockNos = nos;
    g->capacity = cap;
    return 1;
}

// One image (after its 0x2C) into a new frame. 0 only when memory ran out.
int GifDecodeImage(GifParse *g, int blockNo)
{
    PixReader *r = &g->r;
    int left = PixReadU16LE(r), top = PixReadU16LE(r);
    int width = PixReadU16LE(r), height = PixReadU16LE(r);
    int packed = PixReadU8(r);
    RGBQUAD local[256];
    const RGBQUAD *table = g->global;
    int tableCount = g->globalCount;
    if (packed & 0x80) {
        tableCount = 2 << (packed & 7);
        ReadTable(r, local, tableCount);
        table = local;
    }
    int interlaced = (packed & 0x40) != 0;
    int minSize = PixReadU8(r);
    int32_t codeSize = 0;
    int oom = 0;
    uint8_t *codes = GatherSubBlocks(r, &codeSize, &oom);
    int control = g->haveControl, cPacked = g->controlPacked, cDelay = g->controlDelay, cIndex = g->controlIndex;
    g->haveControl = g->controlPacked = g->controlDelay = g->controlIndex = 0;
    if (oom)
        return 0;
    if (width == 0 || height == 0) {  // nothing to show: no frame
        RasFree(codes);
        return 1;
    }
    // (the frame record reserves 1,024 bytes more than its rows; the sizes must fit)
    int32_t total = PixPlaneBytes(width, height);
    int32_t rowBytes = PixImageBytes(width, height, 8);
    if (total < 0 || rowBytes < 0 || PixSizeMulAdd(1, rowBytes, 40 + 1024 + 1024) < 0) {
        RasFree(codes);
        return 0;
    }
    uint8_t *pixels = (uint8_t *)RasMalloc(total);
    BMIF *image = pixels ? RasCreateSameParamBMIF(table, tableCount, width, height, 8) : nullptr;
    int32_t *rowDone = (int32_t *)RasMalloc(height * (int)sizeof(int32_t));
    if (!pixels || !image || !rowDone || !GrowFrames(g)) {
        RasFree(codes);
        RasFree(pixels);
        RasFree(image);
        RasFree(rowDone);
        return 0;
    }
    int32_t written = LzwDecode(codes, codeSize, minSize, tableCount, pixels, total);
    RasFree(codes);

    // Pixels that never came: the background, or for interlaced rows the row above.
    uint8_t background = (uint8_t)(g->background < tableCount ? g->background : 0);
    int32_t stride = RasStride(width, 8);
    uint8_t *bits = RasBmifBits(image);
    for (int y = 0; y < height; y++)
        rowDone[y] = 0;
    for (int n = 0; n < height; n++) {
        int32_t from = (int32_t)n * width;
        int32_t done = written <= from ? 0 : (written - from >= width ? width : written - from);
        int y = RowOf(n, height, interlaced);
        rowDone[y] = done;
        uint8_t *row = bits + (int64_t)(height - 1 - y) * stride;
        memcpy(row, pixels + from, (size_t)done);
        memset(row + width, background, (size_t)(stride - width));
    }
    for (int y = 0; y < height; y++) {
        uint8_t *row = bits + (int64_t)(height - 1 - y) * stride;
        if (rowDone[y] >= width)
            continue;
        if (interlaced && y > 0)
            memcpy(row + rowDone[y], row + stride + rowDone[y], (size_t)(width - rowDone[y]));
        else
            memset(row + rowDone[y], background, (size_t)(width - rowDone[y]));
    }
    RasFree(pixels);
    RasFree(rowDone);

    RasFileData *d = g->data;
    RasFileKoma *k = &d->koma[d->komaCount];
    memset(k, 0, sizeof(*k));
    k->x = left;
    k->y = top;
    k->image = image;
    int transparent = control && (cPacked & 1) && cIndex < tableCount;
    const RGBQUAD key = table[transparent ? cIndex : 0];
    k->keyBlue = key.rgbBlue;
    k->keyGreen = key.rgbGreen;
    k->keyRed = key.rgbRed;
    k->flags = (transparent ? RAS_KOMA_KEYVALID : 0) | ((cPacked & 2) ? RAS_KOMA_USERINPUT : 0) |
               (interlaced ? RAS_KOMA_INTERLACE : 0) | (DWORD)(((cPacked >> 2) & 7) << RAS_KOMA_DISPOSE_SHIFT);
    k->delay = cDelay * 60;
    g->blockNos[d->komaCount] = blockNo;
    d->komaCount++;
    return 1;
}

void ReadControl(GifParse *g)
{
    PixReader *r = &g->r;
    int n = PixReadU8(r);
    uint8_t body[4] = {};
    const uint8_t *p = PixReaderTake(r, n <= PixReaderLeft(r) ? n : PixReaderLeft(r));
    if (p)
        memcpy(body, p, (size_t)(n < 4 ? n : 4));
    g->haveControl = 1;
    g->controlPacked = body[0];
    g->controlDelay = body[1] | (body[2] << 8);
    g->controlIndex = body[3];
    if (n > 0)
        SkipSubBlocks(r);
}

void AttachComments(GifParse *g)
{
    RasFileData *d = g->data;
    int from = 0;
    for (int i = 0; i < g->commentCount; i++) {
        for (int f = from; f < d->komaCount; f++) {
            if (g->blockNos[f] == g->comments[i].blockNo) {
                RasFree(d->koma[f].comment);
                d->koma[f].comment = g->comments[i].text;
                g->comments[i].text = nullptr;
                from = f + 1;
                break;
            }
        }
    }
    FreeComments(g);
}

void Parse(GifParse *g)
{
    PixReader *r = &g->r;
    RasFileData *d = g->data;
    PixReaderSkip(r, 6);
    d->width = PixReadU16LE(r);
    d->height = PixReadU16LE(r);
    int packed = PixReadU8(r);
    g->background = PixReadU8(r);
    PixReadU8(r);  // aspect
    g->globalCount = 2 << (packed & 7);
    if (packed & 0x80) {
        ReadTable(r, g->global, g->globalCount);
    } else {
        for (int i = 0; i < 256; i++)
            g->global[i] = RGBQUAD{kDefaultTable[i & 15][2], kDefaultTable[i & 15][1], kDefaultTable[i & 15][0], 0};
    }
    int blockNo = 0;
    while (!r->failed && PixReaderLeft(r) > 0) {
        if ((d->flags & RAS_FILE_FIRSTONLY) && d->komaCount >= 2)
            break;
        int intro = PixReadU8(r);
        if (intro != 0x21 && intro != 0x2C)
            break;
        blockNo++;
        if (intro == 0x2C) {
            if (!GifDecodeImage(g, blockNo)) {
                g->outOfMemory = 1;
                break;
            }
            continue;
        }
        int label = PixReadU8(r);
        if (label == 0x52) {
            int n = PixReadU8(r);
            PixReaderSkip(r, n <= PixReaderLeft(r) ? n : PixReaderLeft(r));
        } else if (label == 0xF9) {
            ReadControl(g);
        } else if (label == 0xFE) {
            ReadComment(g);
        } else if (label == 0xFF) {
            ReadApplication(g);
        } else {
            SkipSubBlocks(r);
        }
        if (g->outOfMemory)
            break;
    }
    AttachComments(g);
}

int HasSignature(const uint8_t *p)
{
    return memcmp(p, "GIF87a", 6) == 0 || memcmp(p, "GIF89a", 6) == 0;
}

}  // namespace

extern "C" {

void WINAPI LibVerGIF(char *version) { strcpy(version, "2.08.01"); }
void WINAPI LibCopyrightGIF(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextGIF(char *japanese, char *english)
{
    strcpy(japanese, "GIF (ｼﾞﾌ)");
    strcpy(english, "GIF");
}
DWORD WINAPI LibBitPerPixelGIF(void) { return 0x80; }
RasLibraryFlags WINAPI LibTypeGIF(void) { return 0x31FFFF; }
int WINAPI LibDelayOneSecGIF(void) { return 100; }

int WINAPI ChkGIF(const char *path)
{
    uint8_t sig[6];
    if (GetRasFileSize(path) <= 6 || !LoadRasFile(path, sig, 6))
        return 0;
    return HasSignature(sig);
}

int WINAPI ChkUseLzwGIF(const char *path) { return ChkGIF(path); }

int WINAPI LoadGIF(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    const RasFileData entry = *data;  // put back on failure
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    int32_t bufSize = PixSizeMulAdd(1, size, 256);
    uint8_t *buf = bufSize > 0 ? (uint8_t *)RasMalloc(bufSize) : nullptr;
    if (!buf)
        return 0;
    memset(buf + size, 0, 256);
    if (!LoadRasFile2(path, buf, size, data->progress)) {
        RasFree(buf);
        return 0;
    }
    if (size <= 6 || !HasSignature(buf)) {
        RasFree(buf);
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    static GifParse g;
    memset(&g, 0, sizeof(g));
    g.data = data;
    PixReaderInit(&g.r, buf, size);
    Parse(&g);
    RasFree(buf);
    RasFree(g.blockNos);
    if (data->komaCount > 0)
        return 1;
    if (g.outOfMemory)
        RasSetErrorAndWarningCode(RasErrNoMemory);
    else
        RasSetErrorAndWarningCode(RasErrReadFailed);
    RasFree(data->koma);
    char **texts[5] = {&data->author, &data->title, &data->copyright, &data->software, &data->description};
    for (char **t : texts)
        RasFree(*t);
    *data = entry;
    return 0;
}

}  // extern "C"
