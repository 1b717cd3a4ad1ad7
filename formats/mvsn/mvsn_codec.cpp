// Thumbnail codings. zlib runs on our own allocation functions over the raster core's
// memory blocks (items x size, size rounded up to 8 bytes, zero-filled); the stream is
// the one compress() gives at the default level. JPEG goes through jpgcodec at quality
// 80. The dictionary and pixel-run decoders read thumbnails of older writers.
#include "mvsn_codec.h"

#include <string.h>
#include <zlib.h>

#include "jpgcodec.h"
#include "pixsize.h"

namespace {

// Only size is rounded, not the product: 3 items of 5 bytes take 3 x 8 = 24. The product is formed
// in 64 bits, so it cannot wrap before the check that it fits RasMalloc's int.
voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    uint64_t rounded = ((uint64_t)size + 7) & ~(uint64_t)7;
    uint64_t bytes = rounded * items;
    if (bytes == 0 || bytes > 0x7FFFFFF0u)
        return Z_NULL;
    void *p = RasMalloc((int)bytes);
    if (p)
        memset(p, 0, (size_t)bytes);
    return p;
}

void ZFree(voidpf, voidpf block)
{
    if (block)
        RasFree(block);
}

// The dictionary decoder's tables (process-wide, set up anew for every decode).
const int kEntries = 4096;
// One past the last entry number, so it is never a valid index and still fits the 16-bit links.
const int kNone = 4096;
const int kPhraseMax = 100;

// A tree of phrases. Entries 0 to 255 are the single bytes and the roots; a higher entry is its
// parent's phrase plus one byte. The children of an entry form a doubly linked sibling list
// starting at child. Only entries from 256 up are in the recency list, so a single byte is never
// recycled.
struct Dictionary {
    uint8_t byte[kEntries];
    uint16_t parent[kEntries];
    uint16_t child[kEntries];
    uint16_t prevSibling[kEntries];
    uint16_t nextSibling[kEntries];
    uint16_t newer[kEntries];  // recency list: towards the front
    uint16_t older[kEntries];  // recency list: towards the back
    int front;                 // most recent entry, kNone when empty
    int back;                  // least recent entry
    int next;                  // next free entry number
};

Dictionary g_dict;

// e must be in the list: for an entry outside it both links are kNone, and front and back would be
// cleared as if the list were empty.
void RecencyRemove(Dictionary &d, int e)
{
    int n = d.newer[e], o = d.older[e];
    if (n != kNone)
        d.older[n] = (uint16_t)o;
    else
        d.front = o;
    if (o != kNone)
        d.newer[o] = (uint16_t)n;
    else
        d.back = n;
    d.newer[e] = d.older[e] = kNone;
}

// e must already be out of the list, since its old neighbours are not relinked here.
void RecencyToFront(Dictionary &d, int e)
{
    d.newer[e] = kNone;
    d.older[e] = (uint16_t)d.front;
    if (d.front != kNone)
        d.newer[d.front] = (uint16_t)e;
    else
        d.back = e;
    d.front = e;
}

// e goes directly behind after in the recency list.
void RecencyBehind(Dictionary &d, int e, int after)
{
    int o = d.older[after];
    d.newer[e] = (uint16_t)after;
    d.older[e] = (uint16_t)o;
    d.older[after] = (uint16_t)e;
    if (o != kNone)
        d.newer[o] = (uint16_t)e;
    else
        d.back = e;
}

int FindChild(const Dictionary &d, int e, uint8_t b)
{
    // The count bounds the walk to the table's size, so it ends even if the sibling links formed a
    // ring.
    int guard = 0;
    for (int c = d.child[e]; c != kNone && guard < kEntries; c = d.nextSibling[c], guard++)
        if (d.byte[c] == b)
            return c;
    return kNone;
}

// Takes e out of its parent's child list; the parent itself changes only when e was the first
// child. The child link of e stays, because DefineChild still needs it to detach what hangs below.
void UnlinkChild(Dictionary &d, int e)
{
    int p = d.parent[e];
    int prev = d.prevSibling[e], next = d.nextSibling[e];
    if (prev != kNone)
        d.nextSibling[prev] = (uint16_t)next;
    else if (p != kNone && d.child[p] == e)
        d.child[p] = (uint16_t)next;
    if (next != kNone)
        d.prevSibling[next] = (uint16_t)prev;
    d.prevSibling[e] = d.nextSibling[e] = kNone;
}

// Defines a child of cur with byte b; the new entry, or kNone when the extension ends.
int DefineChild(Dictionary &d, int cur, uint8_t b)
{
    int e;
    // Numbers 256 to 4095 are handed out in order first; after that the least recently used entry
    // is recycled under its old number.
    if (d.next < kEntries) {
        e = d.next++;
    } else {
        e = d.back;
        // The entry being extended cannot be recycled to become its own child, so the extension
        // stops here.
        if (e == kNone || e == cur)
            return kNone;
        RecencyRemove(d, e);
        UnlinkChild(d, e);
        // (its children, if the order ever left it any, lose their way up: a walk
        // through them stops there)
        for (int c = d.child[e], guard = 0; c != kNone && guard < kEntries; guard++) {
            int n = d.nextSibling[c];
            d.parent[c] = kNone;
            d.prevSibling[c] = d.nextSibling[c] = kNone;
            c = n;
        }
    }
    d.byte[e] = b;
    d.parent[e] = (uint16_t)cur;
    d.child[e] = kNone;
    d.prevSibling[e] = kNone;
    d.nextSibling[e] = d.child[cur];
    if (d.child[cur] != kNone)
        d.prevSibling[d.child[cur]] = (uint16_t)e;
    d.child[cur] = (uint16_t)e;
    // A single byte has no place in the recency list, so its child goes to the front. Any other
    // child goes directly behind its parent, which keeps the longer phrase older than its prefix
    // and so recycled before it.
    if (cur < 256)
        RecencyToFront(d, e);
    else
        RecencyBehind(d, e, cur);
    return e;
}

// Reads bits from the top of each byte down: the first 3 bits of 0xA0 give binary 101, that is 5.
// A read that asks for more bits than are left returns 0 and consumes nothing.
struct BitInput {
    const uint8_t *data;
    int64_t bits;  // bits in the input
    int64_t pos;   // bits consumed
    int Read(int n, uint32_t *v)
    {
        if (pos + n > bits)
            return 0;
        uint32_t r = 0;
        for (int i = 0; i < n; i++, pos++)
            r = (r << 1) | ((data[pos >> 3] >> (7 - (pos & 7))) & 1);
        *v = r;
        return 1;
    }
};

}  // namespace

// Bit 1 of the flags weighs 8 and bit 4 weighs 1, so flags 0x18 (bits 3 and 4) give method 2 + 1 =
// 3. Bit 0 does not take part.
int MvsnMethodFromFlags(uint32_t flags)
{
    return (int)(((flags >> 1) & 1) * 8 + ((flags >> 2) & 1) * 4 + ((flags >> 3) & 1) * 2 + ((flags >> 4) & 1));
}

// The inverse of MvsnMethodFromFlags for methods 0 to 15; bit 0 is left clear for the caller to
// set.
uint32_t MvsnFlagsFromMethod(int method)
{
    return (uint32_t)(((method >> 3) & 1) << 1 | ((method >> 2) & 1) << 2 | ((method >> 1) & 1) << 3 |
                      (method & 1) << 4);
}

// Tells whether header, colour table and pixels all lie within rawSize bytes. The size test comes
// first because the header fields may be read only when 40 bytes are there. The limits on the
// sides come before the negation and the size computation, which keeps both in range.
int MvsnBmifFits(const BMIF *b, int32_t rawSize)
{
    if (!b || rawSize < (int32_t)sizeof(BITMAPINFOHEADER) || b->biSize != 40 || b->biWidth <= 0 ||
        b->biWidth > 32000 || b->biHeight == 0 || b->biHeight > 32000 || b->biHeight < -32000)
        return 0;
    int bits = b->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return 0;
    if (b->biClrUsed > 256)
        return 0;
    int32_t height = b->biHeight < 0 ? -b->biHeight : b->biHeight;
    int32_t pixels = PixImageBytes(b->biWidth, height, bits);
    if (pixels < 0)
        return 0;
    int64_t need = 40 + 4LL * RasGetColorCntFromBMIF(b) + pixels;
    return need <= rawSize;
}

// Bytes after rawSize are ignored; the result is a copy that the caller owns.
BMIF *MvsnDecodeRaw(const uint8_t *data, int32_t size, int32_t rawSize)
{
    if (!data || rawSize <= 0 || rawSize > MVSN_RAW_MAX || size < rawSize)
        return nullptr;
    if (!MvsnBmifFits((const BMIF *)data, rawSize))
        return nullptr;
    BMIF *out = (BMIF *)RasMalloc(rawSize);
    if (out)
        memcpy(out, data, rawSize);
    return out;
}

BMIF *MvsnDecodeZlib(const uint8_t *data, int32_t size, int32_t rawSize)
{
    if (!data || size <= 0 || rawSize <= 0 || rawSize > MVSN_RAW_MAX)
        return nullptr;
    uint8_t *out = (uint8_t *)RasMalloc(rawSize + 1024);
    if (!out)
        return nullptr;
    z_stream z;
    memset(&z, 0, sizeof(z));
    // The allocators must be in place before inflateInit, which allocates through them. The
    // cleared structure also tells it that no input is given yet.
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    int ok = inflateInit(&z) == Z_OK;
    if (ok) {
        z.next_in = (Bytef *)data;
        z.avail_in = (uInt)size;
        z.next_out = out;
        z.avail_out = (uInt)rawSize;
        // the stream must end within the raw size: more output, or less, is damage
        ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == (uLong)rawSize;
        inflateEnd(&z);
    }
    // The header is looked at only after the stream has filled exactly rawSize bytes, so no
    // unwritten byte is judged.
    if (!ok || !MvsnBmifFits((const BMIF *)out, rawSize)) {
        RasFree(out);
        return nullptr;
    }
    return (BMIF *)out;
}

BMIF *MvsnDecodeJpeg(const uint8_t *data, int32_t size)
{
    if (!data || size <= 0)
        return nullptr;
    BMIF *image = nullptr;
    if (!DecompJPG(data, size, nullptr, &image, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    return image;
}

// Each run starts with a byte whose low 7 bits are the pixel count less one. With the top bit set
// that many pixels follow; otherwise one pixel follows and is repeated. At unit 3, 0x81 is
// followed by 6 bytes to copy, and 0x04 by 3 bytes that become 5 pixels, 15 bytes. Returns the
// bytes written, or -1 for damage.
int32_t MvsnRunsExpand(int unit, const uint8_t *data, int32_t size, uint8_t *out, int32_t capacity)
{
    int32_t in = 0, done = 0;
    while (in < size) {
        uint8_t h = data[in++];
        int n = (h & 0x7F) + 1;
        int32_t want = n * unit;
        // a run past the output block ends the decoding there
        if (done + want > capacity)
            return done;
        if (h & 0x80) {
            if (size - in < want)
                return -1;  // (input that ends inside a run is damage)
            memcpy(out + done, data + in, want);
            in += want;
        } else {
            if (size - in < unit)
                return -1;
            for (int k = 0; k < n; k++)
                memcpy(out + done + k * unit, data + in, unit);
            in += unit;
        }
        done += want;
    }
    return done;
}

BMIF *MvsnDecodeRuns(int bits, const uint8_t *data, int32_t size, int32_t rawSize)
{
    // Runs count whole-byte pixels, so 1 and 4 bits have no unit here.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    if (!data || size <= 0 || rawSize <= 0 || rawSize > MVSN_RAW_MAX)
        return nullptr;
    // The longest run is 128 x 4 = 512 bytes, so a run that starts below rawSize always fits in
    // the extra 1,024. Only runs beyond the picture can be cut off, and bytes past rawSize do not
    // matter.
    int32_t capacity = rawSize + 1024;
    uint8_t *out = (uint8_t *)RasMalloc(capacity);
    if (!out)
        return nullptr;
    int32_t done = MvsnRunsExpand(bits / 8, data, size, out, capacity);
    if (done < rawSize || !MvsnBmifFits((const BMIF *)out, rawSize)) {
        RasFree(out);
        return nullptr;
    }
    return (BMIF *)out;
}

// Returns the bytes written, which are fewer than rawSize when the input ends early, or -1 for a
// code that cannot be expanded. The caller has to compare the count with rawSize.
int32_t MvsnDictionaryExpand(const uint8_t *data, int32_t size, uint8_t *out, int32_t rawSize)
{
    if (!data || size <= 0 || rawSize <= 0)
        return -1;
    Dictionary &d = g_dict;
    for (int i = 0; i < kEntries; i++) {
        d.byte[i] = (uint8_t)i;
        d.parent[i] = d.child[i] = d.prevSibling[i] = d.nextSibling[i] = kNone;
        d.newer[i] = d.older[i] = kNone;
    }
    d.front = d.back = kNone;
    d.next = 256;
    int width = 1, limit = 2;
    int prevCode = kNone, prevLen = 0;
    BitInput in = {data, (int64_t)size * 8, 0};
    int32_t done = 0;
    uint8_t phrase[kPhraseMax + 1];
    while (done < rawSize && in.pos < in.bits) {
        // width is the bit count of an entry code. Once 2 entries are defined it goes from 1 to 2
        // bits, at 4 to 3 bits, up to 12 bits for the full table. It grows by at most one bit per
        // code, even when the code before defined many entries; looping here would change how the
        // following bits are split.
        if (d.next - 256 >= limit) {
            limit *= 2;
            width++;
        }
        uint32_t flag, value;
        if (!in.Read(1, &flag))
            break;
        int code;
        // A 0 bit announces a plain byte in 8 bits, a 1 bit an entry number less 256 in width
        // bits.
        if (!flag) {
            if (!in.Read(8, &value))
                break;
            code = (int)value;
        } else {
            if (!in.Read(width, &value))
                break;
            code = (int)value + 256;
            // a code that is not defined yet (or past the table) cannot come from a writer
            if (code >= d.next || code >= kEntries)
                return -1;
        }
        // expand: the last byte first, then up to the single byte
        int len = 0;
        int e = code;
        // Each entry on the way up moves to the front, so the shortest prefix ends up in front of
        // the longer ones, the same order that DefineChild keeps. At most 100 bytes are collected
        // here, and the single byte after the loop takes the last place in phrase.
        while (e >= 256) {
            if (len >= kPhraseMax || d.parent[e] == kNone)
                return -1;
            phrase[len++] = d.byte[e];
            if (d.front != e) {
                RecencyRemove(d, e);
                RecencyToFront(d, e);
            }
            e = d.parent[e];
        }
        phrase[len++] = (uint8_t)e;
        for (int i = len - 1; i >= 0 && done < rawSize; i--)
            out[done++] = phrase[i];
        // every prefix of this phrase, appended to the previous one, becomes an entry
        if (prevCode != kNone) {
            // After "ab", the phrase "cd" defines "abc" and then "abcd", each a child of the one
            // before. Extensions that already exist are followed rather than defined again, and
            // none grows beyond kPhraseMax bytes.
            int cur = prevCode;
            for (int i = len - 1, taken = 1; i >= 0 && prevLen + taken <= kPhraseMax; i--, taken++) {
                int c = FindChild(d, cur, phrase[i]);
                if (c == kNone) {
                    c = DefineChild(d, cur, phrase[i]);
                    if (c == kNone)
                        break;
                }
                cur = c;
            }
        }
        prevCode = code;
        prevLen = len;
    }
    return done;
}

BMIF *MvsnDecodeDictionary(const uint8_t *data, int32_t size, int32_t rawSize)
{
    if (!data || size <= 0 || rawSize <= 0 || rawSize > MVSN_RAW_MAX)
        return nullptr;
    uint8_t *out = (uint8_t *)RasMalloc(rawSize + 256);
    if (!out)
        return nullptr;
    // truncated or damaged input is a failure, never a picture with undefined bytes
    int32_t done = MvsnDictionaryExpand(data, size, out, rawSize);
    if (done < rawSize || !MvsnBmifFits((const BMIF *)out, rawSize)) {
        RasFree(out);
        return nullptr;
    }
    return (BMIF *)out;
}

// bits matters only to the pixel-run decoder, which takes every method not named here. JPEG gets
// no raw size, as the decoder allocates the picture itself.
BMIF *MvsnDecode(int method, int bits, const uint8_t *data, int32_t size, int32_t rawSize)
{
    if (!data || size <= 0)
        return nullptr;
    if (method == MvsnMethodZlib)
        return MvsnDecodeZlib(data, size, rawSize);
    if (method == MvsnMethodJpeg)
        return MvsnDecodeJpeg(data, size);
    if (method == MvsnMethodDictionary)
        return MvsnDecodeDictionary(data, size, rawSize);
    return MvsnDecodeRuns(bits, data, size, rawSize);
}

// On success the caller owns the buffer in out and releases it with RasFree; on failure out is
// null and outSize 0.
int MvsnEncodeZlib(const BMIF *image, uint8_t **out, int32_t *outSize)
{
    *out = nullptr;
    *outSize = 0;
    int32_t size = RasGetBMIFSize(image);
    if (size <= 0 || size > 0x7FFFFBFF - 1024)
        return 0;
    uint8_t *buffer = (uint8_t *)RasMalloc(size + 1024);
    if (!buffer)
        return 0;
    z_stream z;
    memset(&z, 0, sizeof(z));
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    int ok = deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK;
    if (ok) {
        z.next_in = (Bytef *)image;
        z.avail_in = (uInt)size;
        z.next_out = buffer;
        z.avail_out = (uInt)size;  // (no gain: stored raw instead)
        // With room for only size bytes, a stream that would outgrow the picture does not reach
        // Z_STREAM_END and fails, and so does one of exactly the same length.
        ok = deflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out < (uLong)size;
        deflateEnd(&z);
    }
    if (!ok) {
        RasFree(buffer);
        return 0;
    }
    *out = buffer;
    *outSize = (int32_t)z.total_out;
    return 1;
}

int MvsnEncodeJpeg(const BMIF *image, uint8_t **out, int32_t *outSize)
{
    *out = nullptr;
    *outSize = 0;
    // The compressor is given 24 bits per pixel whatever the depth of image. The conversion may
    // hand back image itself, which belongs to the caller, hence the comparison before the release
    // below.
    BMIF *deep = RasConvOneDataBitPerPixel((BMIF *)image, 0, nullptr, 24);
    if (!deep)
        return 0;
    void *data = nullptr;
    int size = 0;
    int ok = CompJPG(deep, 80, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 1, 0, 0, nullptr, &data, &size);
    if (deep != image)
        RasFree(deep);
    if (!ok || !data || size <= 0) {
        // A failed compression may still have left a block behind, which is released here because
        // the caller gets none.
        if (data)
            RasFree(data);
        return 0;
    }
    *out = (uint8_t *)data;
    *outSize = size;
    return 1;
}
