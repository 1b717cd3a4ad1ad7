// fmtGIF's writer: one shared colour table where the colours allow, every frame with its
// offset, transparency, delay, disposal and interlace, the loop block, frame comments in
// the program's own block and the file texts as comment blocks.
#include <string.h>

#include "fmtgif.h"
#include "pixhub.h"
#include "pixsize.h"

namespace {

// Bounded output, gathered in chunks of kChunk bytes and written to the file at the end
// (heap blocks of that size are taken from memory the program freed before, where one
// block for the whole file would be fresh pages touched one by one). A write past size
// bytes in all, or a chunk that cannot be had, sets the flag and is dropped.
const int32_t kChunk = 256 * 1024;

struct GifOut {
    uint8_t **chunks; // the chunks (RasMalloc list of RasMalloc blocks); the last one is being filled
    int count;        // chunks in the list
    int capacity;     // room in the list
    int32_t pos;      // bytes in the last chunk
    int32_t size;     // bound on the whole output
    int32_t written;  // bytes in all chunks
    int overflow;     // 1 once a write was dropped
};

// 1 when the last chunk has room for a byte (a new chunk taken if need be).
int Room(GifOut *o)
{
    if (o->overflow)
        return 0;
    if (o->written >= o->size) {
        o->overflow = 1;
        return 0;
    }
    if (o->count > 0 && o->pos < kChunk)
        return 1;
    if (o->count == o->capacity) {
        int grown = o->capacity ? 2 * o->capacity : 64;
        uint8_t **list = grown < 0x1000000 ? (uint8_t **)RasMalloc(grown * (int)sizeof(uint8_t *)) : nullptr;
        if (!list) {
            o->overflow = 1;
            return 0;
        }
        if (o->count)
            memcpy(list, o->chunks, (size_t)o->count * sizeof(uint8_t *));
        RasFree(o->chunks);
        o->chunks = list;
        o->capacity = grown;
    }
    uint8_t *chunk = (uint8_t *)RasMalloc(kChunk);
    if (!chunk) {
        o->overflow = 1;
        return 0;
    }
    o->chunks[o->count++] = chunk;
    o->pos = 0;
    return 1;
}

void Put(GifOut *o, int v)
{
    if (!Room(o))
        return;
    o->chunks[o->count - 1][o->pos++] = (uint8_t)v;
    o->written++;
}
void Put16(GifOut *o, int v)
{
    Put(o, v & 0xFF);
    Put(o, (v >> 8) & 0xFF);
}
void PutBytes(GifOut *o, const void *src, int32_t n)
{
    if (n > o->size - o->written) {
        o->overflow = 1;
        return;
    }
    const uint8_t *s = (const uint8_t *)src;
    while (n > 0 && Room(o)) {
        int32_t piece = n < kChunk - o->pos ? n : kChunk - o->pos;
        memcpy(o->chunks[o->count - 1] + o->pos, s, (size_t)piece);
        o->pos += piece;
        o->written += piece;
        s += piece;
        n -= piece;
    }
}

void FreeOut(GifOut *o)
{
    for (int i = 0; i < o->count; i++)
        RasFree(o->chunks[i]);
    RasFree(o->chunks);
    o->chunks = nullptr;
    o->count = o->capacity = 0;
}

// The outputs, one after the other, written as the file at path; 1 on success.
int WriteOut(const char *path, const GifOut *const *outs, int n)
{
    HANDLE h = OpenRasFile(path, 1);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 1;
    for (int k = 0; k < n && ok; k++) {
        const GifOut *o = outs[k];
        for (int i = 0; i < o->count && ok; i++) {
            int done = 0;
            ok = WriteRasFile(h, o->chunks[i], i == o->count - 1 ? o->pos : kChunk, &done);
        }
    }
    CloseRasFile(h);
    return ok;
}

// Bytes as data sub-blocks of at most 255 bytes (no terminator).
void PutSubBlocks(GifOut *o, const void *src, int32_t n)
{
    const uint8_t *s = (const uint8_t *)src;
    while (n > 0) {
        int piece = n > 255 ? 255 : n;
        Put(o, piece);
        PutBytes(o, s, piece);
        s += piece;
        n -= piece;
    }
}

inline uint32_t ColourOf(const RGBQUAD &q)
{
    return (uint32_t)q.rgbRed << 16 | (uint32_t)q.rgbGreen << 8 | q.rgbBlue;
}
inline RGBQUAD QuadOf(uint32_t c)
{
    return RGBQUAD{(BYTE)c, (BYTE)(c >> 8), (BYTE)(c >> 16), 0};
}
inline uint32_t KeyOf(const RasFileKoma &k)
{
    return (uint32_t)k.keyRed << 16 | (uint32_t)k.keyGreen << 8 | k.keyBlue;
}

// Colour-table bits for n colours (table size 2^bits).
int BitsFor(int n)
{
    int bits = 1;
    while (bits < 8 && (1 << bits) < n)
        bits++;
    return bits;
}

int Find(const uint32_t *list, int n, uint32_t c)
{
    for (int i = 0; i < n; i++)
        if (list[i] == c)
            return i;
    return -1;
}

// The first colour of the 216-colour cube that the list does not hold; -1 when none.
int64_t FirstFreeColour(const uint32_t *list, int n)
{
    static const int levels[6] = {255, 192, 128, 64, 32, 0};
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++) {
                uint32_t c = (uint32_t)levels[r] << 16 | (uint32_t)levels[g] << 8 | (uint32_t)levels[b];
                if (Find(list, n, c) < 0)
                    return c;
            }
    return -1;
}

// Palette entries of a frame's 8-bit picture (indices past the table count as 0).
int PaletteCount(const BMIF *b)
{
    int n = RasGetColorCntFromBMIF(b);
    return n < 1 ? 1 : n;
}

// Which palette entries the frame's pixels use.
void MarkUsed(const BMIF *b, uint8_t used[256])
{
    memset(used, 0, 256);
    int n = PaletteCount(b);
    const uint8_t *bits = RasBmifBits(b);
    int32_t stride = RasStride(b->biWidth, 8);
    for (int32_t y = 0; y < b->biHeight; y++) {
        const uint8_t *row = bits + (int64_t)y * stride;
        for (int32_t x = 0; x < b->biWidth; x++)
            used[row[x] < n ? row[x] : 0] = 1;
    }
}

// More than 255 colours in all: the frames, stacked into one 24-bit picture, are reduced
// together to one palette of 256 and cut out again, transparent pixels in a colour of
// their own. 0 when memory runs out.
int GifJointReduce(RasFileData *d, const uint32_t *list, int count)
{
    int64_t freeColour = FirstFreeColour(list, count);
    uint32_t fill = freeColour < 0 ? 0 : (uint32_t)freeColour;
    int someTransparent = 0;
    int32_t width = d->width, height = 0;
    for (int f = 0; f < d->komaCount; f++) {
        const BMIF *b = d->koma[f].image;
        width = b->biWidth > width ? b->biWidth : width;
        height = PixSizeMulAdd(1, height, b->biHeight);
        if (height < 0)
            break;
        someTransparent |= (d->koma[f].flags & RAS_KOMA_KEYVALID) != 0;
    }
    if (height < 0 || PixImageBytes(width, height, 24) < 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    BMIF *stack = RasCreateClearBMIFStruct(1, 24, width, height);
    if (!stack)
        return 0;
    const int32_t sstride = RasStride(width, 24);
    uint8_t *sbits = RasBmifBits(stack);
    for (int32_t y = 0; y < height; y++) {
        uint8_t *row = sbits + (int64_t)y * sstride;
        for (int32_t x = 0; x < width; x++) {
            row[3 * x] = (uint8_t)fill;
            row[3 * x + 1] = (uint8_t)(fill >> 8);
            row[3 * x + 2] = (uint8_t)(fill >> 16);
        }
    }
    int32_t top = 0;  // image row of the stack where the frame starts
    for (int f = 0; f < d->komaCount; f++) {
        RasFileKoma *k = &d->koma[f];
        BMIF *b = k->image;
        RGBQUAD *pal = RasBmifPalette(b);
        int n = PaletteCount(b);
        if (k->flags & RAS_KOMA_KEYVALID)
            for (int i = 0; i < n; i++)
                if (ColourOf(pal[i]) == KeyOf(*k))
                    pal[i] = QuadOf(fill);
        const int32_t stride = RasStride(b->biWidth, 8);
        for (int32_t y = 0; y < b->biHeight; y++) {
            const uint8_t *src = RasBmifBits(b) + (int64_t)(b->biHeight - 1 - y) * stride;
            uint8_t *dst = sbits + (int64_t)(height - 1 - top - y) * sstride;
            for (int32_t x = 0; x < b->biWidth; x++) {
                const RGBQUAD &q = pal[src[x] < n ? src[x] : 0];
                dst[3 * x] = q.rgbBlue;
                dst[3 * x + 1] = q.rgbGreen;
                dst[3 * x + 2] = q.rgbRed;
            }
        }
        top += b->biHeight;
    }
    BYTE key[4] = {(BYTE)fill, (BYTE)(fill >> 8), (BYTE)(fill >> 16), 0};
    int keyed = someTransparent && freeColour >= 0;
    BMIF *reduced = RasConvOneDataBitPerPixel(stack, keyed, key, 8);
    if (reduced == stack)
        stack = nullptr;
    RasFree(stack);
    if (!reduced)
        return 0;
    const RGBQUAD *shared = RasBmifPalette(reduced);
    int sharedCount = RasGetColorCntFromBMIF(reduced);
    const int32_t rstride = RasStride(width, 8);
    int ok = 1;
    top = 0;
    for (int f = 0; f < d->komaCount && ok; f++) {
        RasFileKoma *k = &d->koma[f];
        BMIF *old = k->image;
        BMIF *img = RasCreateSameParamBMIF(shared, sharedCount, old->biWidth, old->biHeight, 8);
        if (!img) {
            ok = 0;
            break;
        }
        const int32_t stride = RasStride(old->biWidth, 8);
        for (int32_t y = 0; y < old->biHeight; y++)
            memcpy(RasBmifBits(img) + (int64_t)(old->biHeight - 1 - y) * stride,
                   RasBmifBits(reduced) + (int64_t)(height - 1 - top - y) * rstride, (size_t)old->biWidth);
        top += old->biHeight;
        RasFree(old);
        k->image = img;
        if (k->flags & RAS_KOMA_KEYVALID) {
            k->keyBlue = key[0];
            k->keyGreen = key[1];
            k->keyRed = key[2];
        }
    }
    RasFree(reduced);
    return ok;
}

// Rebuilds every frame on one shared palette when fewer than 256 colours are in use.
// 0 when the save cannot go on.
int GifUnifyPalettes(RasFileData *d)
{
    int ok = 0;
    uint32_t *list = (uint32_t *)RasMalloc(256 * d->komaCount * (int)sizeof(uint32_t) + 4);
    if (!list)
        return 0;
    int count = 0, someTransparent = 0;
    if (!RasConvDataBitPerPixel(d, 8))
        goto done;
    for (int f = 0; f < d->komaCount; f++) {
        RasFileKoma *k = &d->koma[f];
        uint8_t used[256];
        MarkUsed(k->image, used);
        const RGBQUAD *pal = RasBmifPalette(k->image);
        int n = PaletteCount(k->image);
        if (k->flags & RAS_KOMA_KEYVALID) {
            int found = 0;
            for (int i = 0; i < n; i++)
                if (ColourOf(pal[i]) == KeyOf(*k)) {
                    used[i] = 0;
                    found = 1;
                }
            if (found)
                someTransparent = 1;
            else
                k->flags &= ~(DWORD)RAS_KOMA_KEYVALID;
        }
        for (int i = 0; i < n; i++)
            if (used[i] && Find(list, count, ColourOf(pal[i])) < 0)
                list[count++] = ColourOf(pal[i]);
    }
    if (count >= 256) {
        // Too many colours for one table: the frames keep their own palettes, or all share
        // one reduced palette.
        ok = (d->flags & RAS_FILE_LOCALPALETTE) ? 1 : GifJointReduce(d, list, count);
        goto done;
    }
    if (someTransparent) {
        int64_t shared = -1;
        for (int f = 0; f < d->komaCount && shared < 0; f++) {
            const RasFileKoma &k = d->koma[f];
            if ((k.flags & RAS_KOMA_KEYVALID) && Find(list, count, KeyOf(k)) < 0)
                shared = KeyOf(k);
        }
        if (shared < 0)
            shared = FirstFreeColour(list, count);
        if (shared < 0) {
            RasSetErrorAndWarningCode(RasErrCannotSave);
            goto done;
        }
        list[count++] = (uint32_t)shared;
    }
    for (int f = 0; f < d->komaCount; f++) {
        RasFileKoma *k = &d->koma[f];
        BMIF *old = k->image;
        int transparent = (k->flags & RAS_KOMA_KEYVALID) != 0;
        int entries = (transparent || !someTransparent) ? count : count - 1;
        RGBQUAD table[256];
        for (int i = 0; i < entries; i++)
            table[i] = QuadOf(list[i]);
        BMIF *img = RasCreateSameParamBMIF(table, entries, old->biWidth, old->biHeight, 8);
        if (!img)
            goto done;
        const RGBQUAD *pal = RasBmifPalette(old);
        int n = PaletteCount(old);
        uint8_t map[256];
        for (int i = 0; i < n; i++) {
            int at = Find(list, entries, ColourOf(pal[i]));
            if (transparent && ColourOf(pal[i]) == KeyOf(*k))
                at = count - 1;  // the frame's transparent colour becomes the shared one
            map[i] = (uint8_t)(at < 0 ? 0 : at);
        }
        for (int i = n; i < 256; i++)
            map[i] = map[0];
        int32_t stride = RasStride(old->biWidth, 8);
        const uint8_t *src = RasBmifBits(old);
        uint8_t *dst = RasBmifBits(img);
        for (int64_t i = 0; i < (int64_t)stride * old->biHeight; i++)
            dst[i] = map[src[i]];
        RasFree(old);
        k->image = img;
        uint32_t key = transparent ? list[count - 1] : 0;
        k->keyRed = (BYTE)(key >> 16);
        k->keyGreen = (BYTE)(key >> 8);
        k->keyBlue = (BYTE)key;
    }
    ok = 1;
done:
    RasFree(list);
    return ok;
}

// ---- LZW encoder: the GIF variable-length scheme with a hashed string table ----
// The string table: open addressing over a power-of-two table kept at most a quarter
// full (4,093 strings at most), so that a look-up rarely takes a second probe. Each slot
// holds key << 12 | code, key = (character << 12) + prefix (20 bits); all ones = empty
// (no string has it: codes stop at 4,094).
const int kSlotBits = 14;
const uint32_t kSlotMask = (1u << kSlotBits) - 1;
const uint32_t kEmptySlot = 0xFFFFFFFFu;

struct LzwState {
    GifOut *out;
    uint32_t slots[1 << kSlotBits]; // key << 12 | code, or kEmptySlot
    int startWidth, width, clear, end, next;
    uint32_t bits;
    int bitCount;
    uint8_t packet[255];
    int packetLen;
    int prefix;                // code of the string read so far; -1 before the first pixel
};

void FlushPacket(LzwState *s)
{
    if (s->packetLen == 0)
        return;
    Put(s->out, s->packetLen);
    PutBytes(s->out, s->packet, s->packetLen);
    s->packetLen = 0;
}

void SendCode(LzwState *s, int code)
{
    s->bits |= (uint32_t)code << s->bitCount;
    s->bitCount += s->width;
    while (s->bitCount >= 8) {
        s->packet[s->packetLen++] = (uint8_t)s->bits;
        if (s->packetLen == 254)
            FlushPacket(s);
        s->bits >>= 8;
        s->bitCount -= 8;
    }
}

void ClearTable(LzwState *s)
{
    memset(s->slots, 0xFF, sizeof s->slots);
}

// The slot a key's search starts at.
inline uint32_t SlotOf(uint32_t key)
{
    return (key * 2654435761u) >> (32 - kSlotBits);
}

void LzwBegin(LzwState *s, GifOut *out, int minSize)
{
    s->out = out;
    s->startWidth = s->width = minSize + 1;
    s->clear = 1 << minSize;
    s->end = s->clear + 1;
    s->next = s->clear + 2;
    s->bits = 0;
    s->bitCount = 0;
    s->packetLen = 0;
    s->prefix = -1;
    ClearTable(s);
    SendCode(s, s->clear);
}

// Sends a code and widens the codes once the next free code needs another bit.
void SendAndWiden(LzwState *s, int code)
{
    SendCode(s, code);
    if (s->next > (1 << s->width) - 1 && s->width < 12)
        s->width++;
}

// Encodes n more pixels, each taken through map.
void GifLzwEncode(LzwState *s, const uint8_t *pixels, int32_t n, const uint8_t map[256])
{
    int32_t i = 0;
    if (s->prefix < 0 && n > 0)
        s->prefix = map[pixels[i++]];
    int prefix = s->prefix;
    for (; i < n; i++) {
        int c = map[pixels[i]];
        uint32_t key = ((uint32_t)c << 12) + (uint32_t)prefix;
        uint32_t slot = SlotOf(key), v;
        while ((v = s->slots[slot]) != kEmptySlot && (v >> 12) != key)
            slot = (slot + 1) & kSlotMask;
        if (v != kEmptySlot) {
            prefix = (int)(v & 0xFFF);
            continue;
        }
        SendAndWiden(s, prefix);
        if (s->next < 4095) {
            s->slots[slot] = key << 12 | (uint32_t)s->next++;
        } else {
            ClearTable(s);
            SendCode(s, s->clear);
            s->next = s->clear + 2;
            s->width = s->startWidth;
        }
        prefix = c;
    }
    s->prefix = prefix;
}

// The last prefix, the end code and the bits and sub-block still held.
void LzwFinish(LzwState *s)
{
    if (s->prefix >= 0)
        SendAndWiden(s, s->prefix);
    SendCode(s, s->end);
    if (s->bitCount > 0) {
        s->packet[s->packetLen++] = (uint8_t)s->bits;
        if (s->packetLen == 254)
            FlushPacket(s);
    }
    FlushPacket(s);
}

// A palette without repeats (first appearance kept), and each old index's new place.
int Distinct(const BMIF *b, uint32_t *colours, uint8_t map[256])
{
    const RGBQUAD *pal = RasBmifPalette(b);
    int n = PaletteCount(b), count = 0;
    for (int i = 0; i < n; i++) {
        int at = Find(colours, count, ColourOf(pal[i]));
        if (at < 0) {
            at = count;
            colours[count++] = ColourOf(pal[i]);
        }
        map[i] = (uint8_t)at;
    }
    for (int i = n; i < 256; i++)
        map[i] = map[0];
    return count;
}

void PutTable(GifOut *o, const uint32_t *colours, int count, int bits)
{
    for (int i = 0; i < (1 << bits); i++) {
        uint32_t c = i < count ? colours[i] : 0;
        Put(o, (int)(c >> 16) & 0xFF);
        Put(o, (int)(c >> 8) & 0xFF);
        Put(o, (int)c & 0xFF);
    }
}

// 1 when the frame is written with a graphic control block before its image.
int HasControl(const RasFileKoma *k)
{
    int disposal = (int)((k->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT);
    return (k->flags & RAS_KOMA_KEYVALID) || (k->flags & RAS_KOMA_USERINPUT) || disposal != 0 || k->delay != 0;
}

// One frame's blocks, encoded with the string table lzw (the caller's, one per thread).
void GifWriteFrame(GifOut *o, const RasFileKoma *k, const uint32_t *global, int globalCount, int globalBits,
                   LzwState *lzw)
{
    const BMIF *b = k->image;
    uint32_t colours[256];
    uint8_t map[256];
    int count = Distinct(b, colours, map);
    int useGlobal = count <= globalCount && memcmp(colours, global, (size_t)count * 4) == 0;
    const uint32_t *table = useGlobal ? global : colours;
    int tableCount = useGlobal ? globalCount : count;
    int bits = useGlobal ? globalBits : BitsFor(count);
    int transparent = (k->flags & RAS_KOMA_KEYVALID) != 0;
    int disposal = (int)((k->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT);
    if (HasControl(k)) {
        int at = Find(table, tableCount, KeyOf(*k));
        int64_t delay = k->delay < 0 ? 0 : (int64_t)k->delay * 100 / 6000;
        Put(o, 0x21);
        Put(o, 0xF9);
        Put(o, 4);
        Put(o, (transparent ? 1 : 0) | ((k->flags & RAS_KOMA_USERINPUT) ? 2 : 0) | ((disposal & 7) << 2));
        Put16(o, delay > 0xFFFF ? 0xFFFF : (int)delay);
        Put(o, at < 0 ? 0 : at);
        Put(o, 0);
    }
    int interlaced = (k->flags & RAS_KOMA_INTERLACE) != 0;
    Put(o, 0x2C);
    Put16(o, k->x);
    Put16(o, k->y);
    Put16(o, b->biWidth);
    Put16(o, b->biHeight);
    Put(o, (useGlobal ? 0 : 0x80 | (bits - 1)) | (interlaced ? 0x40 : 0));
    if (!useGlobal)
        PutTable(o, colours, count, bits);
    int minSize = bits < 2 ? 2 : bits;
    Put(o, minSize);

    const int32_t height = b->biHeight, stride = RasStride(b->biWidth, 8);
    const uint8_t *rows = RasBmifBits(b);
    LzwBegin(lzw, o, minSize);
    // Rows from the top; interlaced in the four passes.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < (interlaced ? 4 : 1); p++) {
        int first = interlaced ? start[p] : 0, by = interlaced ? step[p] : 1;
        for (int32_t y = first; y < height; y += by)
            GifLzwEncode(lzw, rows + (int64_t)(height - 1 - y) * stride, b->biWidth, map);
    }
    LzwFinish(lzw);
    Put(o, 0);
}

// The frames' blocks made on two threads (each frame into an output of its own, taken in
// turn from a shared counter), the file then written from the outputs in frame order: the
// same bytes as one thread makes. Encoding is most of a save's work.
struct FramesJob {
    const RasFileData *d;     // the record (8-bit frames), only read
    const uint32_t *global;   // the file's colour table
    int globalCount;          // its colours
    int globalBits;           // its size as table bits
    GifOut *outs;             // komaCount outputs, bounds set; filled by the job
    volatile LONG next;       // the next frame to take
};

DWORD WINAPI EncodeFrames(void *param)
{
    FramesJob *job = (FramesJob *)param;
    LzwState *lzw = (LzwState *)RasMalloc((int)sizeof(LzwState));
    for (;;) {
        LONG f = InterlockedIncrement(&job->next) - 1;
        if (f >= job->d->komaCount)
            break;
        if (!lzw) {
            job->outs[f].overflow = 1;  // (no table: the save fails as out of memory)
            continue;
        }
        GifWriteFrame(&job->outs[f], &job->d->koma[f], job->global, job->globalCount, job->globalBits, lzw);
    }
    RasFree(lzw);
    return 0;
}

// 1 when the frames are worth a second thread (a million pixels or more, as the raster
// core's own passes) and the process may use one (RasSetBandThreads).
int SecondThread(const RasFileData *d)
{
    int64_t pixels = 0;
    for (int f = 0; f < d->komaCount; f++)
        pixels += (int64_t)d->koma[f].image->biWidth * d->koma[f].image->biHeight;
    return d->komaCount > 1 && pixels >= 1000000 && RasGetBandThreads() > 1;
}

}  // namespace

extern "C" int WINAPI SaveGIF(const char *path, RasFileData *d)
{
    if (!d || d->komaCount < 1 || !d->koma || !d->koma[0].image || d->koma[0].image->biBitCount != 8) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    for (int f = 0; f < d->komaCount; f++) {
        const BMIF *b = d->koma[f].image;
        if (!b || b->biWidth <= 0 || b->biHeight <= 0 || b->biWidth > 0xFFFF || b->biHeight > 0xFFFF) {
            RasSetErrorAndWarningCode(RasErrCannotSave);
            return 0;
        }
    }
    if (!GifUnifyPalettes(d))
        return 0;

    char *texts[5] = {d->author, d->title, d->copyright, d->software, d->description};
    static const char *const prefixes[5] = {"Author:", "Title:", "Copyright:", "Software:", ""};
    int64_t textLen = 0, commentLen = 0, pixels = 0;
    int comments = 0, anyText = 0, anyTransparent = 0;
    for (int i = 0; i < 5; i++) {
        if (texts[i]) {
            textLen += (int64_t)strlen(texts[i]);
            anyText |= texts[i][0] != 0;
        }
    }
    for (int f = 0; f < d->komaCount; f++) {
        const RasFileKoma &k = d->koma[f];
        pixels += (int64_t)k.image->biWidth * k.image->biHeight;
        if (k.comment) {
            comments++;
            commentLen += (int64_t)strlen(k.comment);
        }
        anyTransparent |= (k.flags & RAS_KOMA_KEYVALID) != 0;
    }
    // Room for the whole file: twice the pixels and generous room for every block.
    int64_t t = 256 * ((textLen + 254) / 255) + 3 + commentLen;
    int32_t size = PixSizeFit(2 * (pixels + (t + 16 * (int64_t)comments + 2048) * d->komaCount));
    GifOut o = {nullptr, 0, 0, 0, size, 0, 0};
    if (size <= 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    int loop = (d->flags & RAS_FILE_LOOP) != 0;
    int is89 = anyTransparent || loop || anyText || comments > 0 || d->komaCount > 1;
    PutBytes(&o, is89 ? "GIF89a" : "GIF87a", 6);

    uint32_t global[256];
    uint8_t unusedMap[256];
    int globalCount = Distinct(d->koma[0].image, global, unusedMap);
    int globalBits = BitsFor(globalCount);
    Put16(&o, d->width);
    Put16(&o, d->height);
    Put(&o, 0xF0 | (globalBits - 1));
    Put(&o, 0);
    Put(&o, 0);
    PutTable(&o, global, globalCount, globalBits);

    int blockNo = 0;
    if (loop) {
        Put(&o, 0x21);
        Put(&o, 0xFF);
        Put(&o, 11);
        PutBytes(&o, "NETSCAPE2.0", 11);
        Put(&o, 3);
        Put(&o, 1);
        Put16(&o, d->loopCount < 0 || d->loopCount > 0xFFFF ? 0xFFFF : d->loopCount);
        Put(&o, 0);
        blockNo++;
    }
    int *imageBlocks = (int *)RasMalloc(d->komaCount * (int)sizeof(int));
    GifOut *frames = (GifOut *)RasMalloc(d->komaCount * (int)sizeof(GifOut));
    GifOut tail = {nullptr, 0, 0, 0, size, 0, 0};  // the blocks after the frames
    if (!imageBlocks || !frames) {
        RasFree(imageBlocks);
        RasFree(frames);
        FreeOut(&o);
        return 0;
    }
    for (int f = 0; f < d->komaCount; f++) {
        const RasFileKoma &k = d->koma[f];
        blockNo += HasControl(&k);
        imageBlocks[f] = ++blockNo;
        // (each frame's bound: twice its pixels, its colour table and its few blocks)
        int32_t bound = PixSizeFit(2 * ((int64_t)k.image->biWidth * k.image->biHeight + 2048));
        frames[f] = GifOut{nullptr, 0, 0, 0, bound, 0, 0};
    }
    {
        FramesJob job = {d, global, globalCount, globalBits, frames, 0};
        HANDLE helper = SecondThread(d) ? CreateThread(nullptr, 0, EncodeFrames, &job, 0, nullptr) : nullptr;
        EncodeFrames(&job);
        if (helper) {
            WaitForSingleObject(helper, INFINITE);
            CloseHandle(helper);
        }
    }

    if (comments > 0) {
        Put(&tail, 0x21);
        Put(&tail, 0xFF);
        Put(&tail, 11);
        PutBytes(&tail, "GIFCONnb1.0", 11);
        Put(&tail, 2);
        Put16(&tail, comments);
        for (int f = 0; f < d->komaCount; f++) {
            const char *c = d->koma[f].comment;
            if (!c)
                continue;
            int32_t len = (int32_t)strlen(c) + 1;
            Put(&tail, 14);
            Put16(&tail, len);
            Put16(&tail, 2);
            Put16(&tail, imageBlocks[f]);
            for (int i = 0; i < 8; i++)
                Put(&tail, 0);
            PutSubBlocks(&tail, c, len);
        }
        Put(&tail, 0);
    }
    RasFree(imageBlocks);
    if (anyText) {
        for (int i = 0; i < 5; i++) {
            if (!texts[i])
                continue;
            int32_t plen = (int32_t)strlen(prefixes[i]), tlen = (int32_t)strlen(texts[i]) + 1;
            char *joined = (char *)RasMalloc(plen + tlen);
            if (!joined) {
                tail.overflow = 1;
                break;
            }
            memcpy(joined, prefixes[i], (size_t)plen);
            memcpy(joined + plen, texts[i], (size_t)tlen);
            Put(&tail, 0x21);
            Put(&tail, 0xFE);
            PutSubBlocks(&tail, joined, plen + tlen);
            Put(&tail, 0);
            RasFree(joined);
        }
    }
    Put(&tail, 0x3B);
    int ok = 0, overflow = o.overflow || tail.overflow;
    const GifOut **parts = (const GifOut **)RasMalloc((d->komaCount + 2) * (int)sizeof(GifOut *));
    for (int f = 0; f < d->komaCount; f++)
        overflow |= frames[f].overflow;
    if (overflow || !parts) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
    } else {
        parts[0] = &o;
        for (int f = 0; f < d->komaCount; f++)
            parts[1 + f] = &frames[f];
        parts[1 + d->komaCount] = &tail;
        ok = WriteOut(path, parts, d->komaCount + 2);
    }
    RasFree(parts);
    for (int f = 0; f < d->komaCount; f++)
        FreeOut(&frames[f]);
    RasFree(frames);
    FreeOut(&tail);
    FreeOut(&o);
    return ok ? 1 : 0;
}
