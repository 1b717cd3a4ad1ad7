// fmtTGA: Targa images (colour-mapped, true-colour and grey, plain or run-length packed).
// A file holding several images back to back loads as one frame per image; saving writes
// every frame as a plain image, again back to back.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmttga.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const int kHeaderSize = 18;

// The 18-byte image header.
struct TgaHeader {
    int idLength;     // bytes of identification text after the header
    int mapType;      // 0 no colour map, 1 colour map
    int imageType;    // 1, 2, 3 plain; 9, 10, 11 run-length packed
    int mapFirst;     // first colour-map entry
    int mapLength;    // colour-map entries stored
    int mapEntryBits; // 15, 16, 24 or 32 with a map
    int x;            // x origin
    int y;            // y origin
    int width;        // pixels
    int height;       // pixels
    int pixelBits;    // 8, 15, 16, 24 or 32
    int descriptor;   // bit 5 top row first, bits 6-7 row interleaving
};

void ReadHeader(PixReader *r, TgaHeader *h)
{
    h->idLength = PixReadU8(r);
    h->mapType = PixReadU8(r);
    h->imageType = PixReadU8(r);
    h->mapFirst = PixReadU16LE(r);
    h->mapLength = PixReadU16LE(r);
    h->mapEntryBits = PixReadU8(r);
    h->x = PixReadU16LE(r);
    h->y = PixReadU16LE(r);
    h->width = PixReadU16LE(r);
    h->height = PixReadU16LE(r);
    h->pixelBits = PixReadU8(r);
    h->descriptor = PixReadU8(r);
}

int MapEntryBitsValid(int bits)
{
    return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// The header test of the check entry and of every image in a file.
int HeaderAccepted(const TgaHeader *h)
{
    int t = h->imageType;
    if (t != 1 && t != 2 && t != 3 && t != 9 && t != 10 && t != 11)
        return 0;
    if (h->mapType == 0)
        return h->mapFirst == 0 && h->mapLength == 0 && h->mapEntryBits == 0;
    return h->mapType == 1 && MapEntryBitsValid(h->mapEntryBits);
}

int NameEndsInTga(const char *path)
{
    size_t n = path ? strlen(path) : 0;
    if (n < 5)
        return 0;
    const char *e = path + n - 4;
    return e[0] == '.' && (e[1] | 0x20) == 't' && (e[2] | 0x20) == 'g' && (e[3] | 0x20) == 'a';
}

// A 5-bit channel widened to 8 bits the way colour-map entries are.
BYTE Widen5(int v)
{
    return (BYTE)(v * 8 + v / 4);
}

// A new NUL-terminated copy of n bytes (RasMalloc, caller frees); null when out of memory.
char *CopyText(const uint8_t *p, int32_t n)
{
    char *s = (char *)RasMalloc(n + 1);
    if (!s)
        return nullptr;
    memcpy(s, p, (size_t)n);
    s[n] = 0;
    return s;
}

// Reads pixels one after another from plain or run-length packed data; a packet may
// run on across row ends.
struct PixelSource {
    PixReader *r;        // the file's data
    int bytes;           // bytes per stored pixel
    int packed;          // run-length packed
    int left;            // pixels left in the current packet
    int repeat;          // the current packet repeats one value
    const uint8_t *value; // the repeated value
};

// The next stored pixel, or null when the data ends.
const uint8_t *NextPixel(PixelSource *s)
{
    if (!s->packed)
        return PixReaderTake(s->r, s->bytes);
    if (s->left == 0) {
        int head = PixReadU8(s->r);
        if (s->r->failed)
            return nullptr;
        s->left = (head & 0x7F) + 1;
        s->repeat = (head & 0x80) != 0;
        if (s->repeat) {
            s->value = PixReaderTake(s->r, s->bytes);
            if (!s->value)
                return nullptr;
        }
    }
    s->left--;
    return s->repeat ? s->value : PixReaderTake(s->r, s->bytes);
}

// The fewest data bytes that can hold count pixels of the given size.
int64_t LeastDataBytes(int64_t count, int bytes, int packed)
{
    return packed ? (count + 127) / 128 * (1 + bytes) : count * bytes;
}

// Memory row (bottom-up) of the i-th stored row.
int32_t MemoryRow(const TgaHeader *h, int32_t i)
{
    int32_t height = h->height;
    int32_t row = i;
    if (((h->descriptor >> 6) & 3) == 2) {
        // Every second row first, then the rows in between.
        int32_t half = (height + 1) / 2;
        row = i < half ? 2 * i : 2 * (i - half) + 1;
    }
    return (h->descriptor & 0x20) ? height - 1 - row : row;
}

// Pixel indices past the colour table become 0.
void ClampIndices(BMIF *image, int colours)
{
    if (colours >= 256)
        return;
    int32_t stride = RasStride(image->biWidth, 8);
    BYTE *bits = RasBmifBits(image);
    for (int32_t y = 0; y < image->biHeight; y++) {
        BYTE *row = bits + (int64_t)y * stride;
        for (int32_t x = 0; x < image->biWidth; x++)
            if (row[x] >= colours)
                row[x] = 0;
    }
}

// One image from the reader's position into koma (image, alpha, comment, x, y). 1 on
// success; 0 with *error set and nothing left allocated otherwise.
int ReadImage(PixReader *r, RasFileKoma *koma, int *error)
{
    RGBQUAD table[256];
    TgaHeader h;
    BMIF *image = nullptr;
    BYTE *alpha = nullptr;
    char *comment = nullptr;
    int ok = 0;
    *error = RasErrReadFailed;
    memset(table, 0, sizeof(table));
    ReadHeader(r, &h);
    int bits = h.pixelBits == 15 ? 16 : h.pixelBits == 32 ? 24 : h.pixelBits;
    int bytes = (h.pixelBits + 7) / 8;
    int packed = h.imageType >= 9;
    int colours = 0;
    int32_t rowBytes = PixImageBytes(h.width, h.height, bits);
    if (r->failed || !HeaderAccepted(&h) || h.width == 0 || h.height == 0)
        goto done;
    if (h.pixelBits != 8 && h.pixelBits != 15 && h.pixelBits != 16 && h.pixelBits != 24 && h.pixelBits != 32)
        goto done;
    if (h.idLength > 0) {
        const uint8_t *text = PixReaderTake(r, h.idLength);
        if (!text)
            goto done;
        comment = CopyText(text, h.idLength);
        if (!comment) {
            *error = RasErrNoMemory;
            goto done;
        }
    }
    if (h.mapType == 1) {
        int use = h.mapLength <= 256 && bits <= 8;
        for (int i = 0; i < h.mapLength; i++) {
            BYTE b, g, red;
            if (h.mapEntryBits <= 16) {
                int v = PixReadU16LE(r);
                red = Widen5((v >> 10) & 31);
                g = Widen5((v >> 5) & 31);
                b = Widen5(v & 31);
            } else {
                b = PixReadU8(r);
                g = PixReadU8(r);
                red = PixReadU8(r);
                if (h.mapEntryBits == 32)
                    PixReadU8(r);
            }
            if (use) {
                table[i].rgbBlue = b;
                table[i].rgbGreen = g;
                table[i].rgbRed = red;
            }
        }
        if (r->failed)
            goto done;
        if (use)
            colours = h.mapLength;
    } else if ((h.imageType == 3 || h.imageType == 11) && bits == 8) {
        for (int i = 0; i < 256; i++)
            table[i].rgbBlue = table[i].rgbGreen = table[i].rgbRed = (BYTE)i;
        colours = 256;
    }
    // Too little data left for this many pixels: the image would run out anyway, so it
    // fails before a large picture is made for it.
    if (LeastDataBytes((int64_t)h.width * h.height, bytes, packed) > PixReaderLeft(r))
        goto done;
    image = RasCreateSameParamBMIF(table, bits <= 8 ? (colours > 0 ? colours : 256) : 0, h.width, h.height, bits);
    if (!image || rowBytes < 0) {
        *error = RasErrNoMemory;
        goto done;
    }
    memset(RasBmifBits(image), 0, (size_t)rowBytes);
    if (h.pixelBits == 32) {
        alpha = (BYTE *)RasMalloc(PixPlaneBytes(h.width, h.height));
        if (!alpha) {
            *error = RasErrNoMemory;
            goto done;
        }
    }
    {
        PixelSource src = {r, bytes, packed, 0, 0, nullptr};
        int32_t stride = RasStride(h.width, bits);
        BYTE *rows = RasBmifBits(image);
        for (int32_t i = 0; i < h.height; i++) {
            int32_t y = MemoryRow(&h, i);
            BYTE *row = rows + (int64_t)y * stride;
            BYTE *arow = alpha ? alpha + (int64_t)y * h.width : nullptr;
            for (int32_t x = 0; x < h.width; x++) {
                const uint8_t *p = NextPixel(&src);
                if (!p)
                    goto done;
                switch (h.pixelBits) {
                case 8:
                    row[x] = p[0];
                    break;
                case 15:
                case 16:
                    row[2 * x] = p[0];
                    row[2 * x + 1] = (BYTE)(p[1] & 0x7F);
                    break;
                default:
                    memcpy(row + 3 * x, p, 3);
                    if (arow)
                        arow[x] = p[3];
                    break;
                }
            }
        }
    }
    if (bits == 8)
        ClampIndices(image, colours > 0 ? colours : 256);
    koma->x = h.x;
    koma->y = h.y;
    koma->image = image;
    koma->alpha = alpha;
    koma->comment = comment;
    image = nullptr;
    alpha = nullptr;
    comment = nullptr;
    ok = 1;
done:
    RasFree(image);
    RasFree(alpha);
    RasFree(comment);
    return ok;
}

void FreeFrames(RasFileKoma *koma, int count)
{
    for (int i = 0; i < count; i++) {
        RasFree(koma[i].image);
        RasFree(koma[i].alpha);
        RasFree(koma[i].comment);
    }
    RasFree(koma);
}

// A growing output buffer (RasMalloc); failed sticks once memory ran out.
struct OutBuffer {
    uint8_t *data;  // the bytes so far (owned)
    int32_t size;   // bytes used
    int32_t room;   // bytes allocated
    int failed;     // memory ran out
};

int Reserve(OutBuffer *o, int64_t more)
{
    if (o->failed)
        return 0;
    int64_t need = (int64_t)o->size + more;
    if (need <= o->room)
        return 1;
    int64_t room = o->room ? o->room : 1024;
    while (room < need)
        room *= 2;
    int32_t fit = PixSizeFit(room);
    uint8_t *bigger = fit > 0 ? (uint8_t *)RasMalloc(fit) : nullptr;
    if (!bigger) {
        o->failed = 1;
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    memcpy(bigger, o->data, (size_t)o->size);
    RasFree(o->data);
    o->data = bigger;
    o->room = fit;
    return 1;
}

void Put(OutBuffer *o, const void *p, int32_t n)
{
    if (!Reserve(o, n))
        return;
    memcpy(o->data + o->size, p, (size_t)n);
    o->size += n;
}

void Put8(OutBuffer *o, int v)
{
    uint8_t b = (uint8_t)v;
    Put(o, &b, 1);
}

void Put16(OutBuffer *o, int v)
{
    Put8(o, v & 0xFF);
    Put8(o, (v >> 8) & 0xFF);
}

// The transparent colour of a 24-bit frame made into alpha 0 in its plane (a plane of
// 255 is made first when it has none). 0 when memory ran out.
int KeyToAlpha(RasFileKoma *koma)
{
    BMIF *image = koma->image;
    int32_t w = image->biWidth, h = image->biHeight;
    if (!koma->alpha) {
        int32_t n = PixPlaneBytes(w, h);
        koma->alpha = n > 0 ? (BYTE *)RasMalloc(n) : nullptr;
        if (!koma->alpha) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            return 0;
        }
        memset(koma->alpha, 255, (size_t)n);
    }
    int32_t stride = RasStride(w, 24);
    const BYTE *bits = RasBmifBits(image);
    for (int32_t y = 0; y < h; y++) {
        const BYTE *p = bits + (int64_t)y * stride;
        for (int32_t x = 0; x < w; x++, p += 3)
            if (p[0] == koma->keyBlue && p[1] == koma->keyGreen && p[2] == koma->keyRed)
                koma->alpha[(int64_t)y * w + x] = 0;
    }
    return 1;
}

// One frame as a plain image appended to the buffer. 0 when the frame cannot be stored.
int PutImage(OutBuffer *o, RasFileKoma *koma, const char *text)
{
    BMIF *image = koma->image;
    if (!image || image->biWidth <= 0 || image->biHeight <= 0 || image->biWidth > 0xFFFF ||
        image->biHeight > 0xFFFF) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    int bits = image->biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    if (bits == 24 && (koma->flags & RAS_KOMA_KEYVALID) && !KeyToAlpha(koma))
        return 0;
    int32_t w = image->biWidth, h = image->biHeight;
    int mapped = bits <= 8;
    int withAlpha = !mapped && koma->alpha;
    int colours = mapped ? RasGetColorCntFromBMIF(image) : 0;
    int idLength = text ? (int)strnlen(text, 255) : 0;
    int pixelBytes = mapped ? 1 : withAlpha ? 4 : 3;
    int32_t body = PixSizeMulAdd((int64_t)w * h, pixelBytes, kHeaderSize + idLength + 3 * colours);
    if (body < 0 || !Reserve(o, body)) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    Put8(o, idLength);
    Put8(o, mapped ? 1 : 0);
    Put8(o, mapped ? 1 : 2);
    Put16(o, 0);
    Put16(o, colours);
    Put8(o, mapped ? 24 : 0);
    Put16(o, koma->x);
    Put16(o, koma->y);
    Put16(o, w);
    Put16(o, h);
    Put8(o, mapped ? 8 : withAlpha ? 32 : 24);
    Put8(o, 0);
    Put(o, text, idLength);
    const RGBQUAD *table = RasBmifPalette(image);
    for (int i = 0; i < colours; i++) {
        Put8(o, table[i].rgbBlue);
        Put8(o, table[i].rgbGreen);
        Put8(o, table[i].rgbRed);
    }
    int32_t stride = RasStride(w, bits);
    const BYTE *rows = RasBmifBits(image);
    uint8_t *out = o->data + o->size;
    for (int32_t y = 0; y < h; y++) {
        const BYTE *row = rows + (int64_t)y * stride;
        const BYTE *arow = withAlpha ? koma->alpha + (int64_t)y * w : nullptr;
        for (int32_t x = 0; x < w; x++) {
            if (mapped) {
                int per = 8 / bits;
                *out++ = (uint8_t)((row[x / per] >> (8 - bits * (x % per + 1))) & ((1 << bits) - 1));
            } else {
                memcpy(out, row + 3 * x, 3);
                out += 3;
                if (arow)
                    *out++ = arow[x];
            }
        }
    }
    o->size = (int32_t)(out - o->data);
    return !o->failed;
}

}  // namespace

extern "C" {

void WINAPI LibVerTGA(char *version) { strcpy(version, "1.02.00"); }
void WINAPI LibCopyrightTGA(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextTGA(char *japanese, char *english)
{
    strcpy(japanese, "TGA (Targa)");
    strcpy(english, "TGA (Targa)");
}
DWORD WINAPI LibBitPerPixelTGA(void) { return 0x800080; }
RasLibraryFlags WINAPI LibTypeTGA(void)
{
    return RAS_LIB_MULTIKOMA | RAS_LIB_FILEDESCRIPTION | RAS_LIB_KOMACOMMENT | RAS_LIB_USEMOVEOFFSET |
           RAS_LIB_USEALPHADATA;
}

int WINAPI ChkTGA(const char *path)
{
    uint8_t head[kHeaderSize];
    if (!NameEndsInTga(path) || GetRasFileSize(path) <= kHeaderSize || !LoadRasFile(path, head, kHeaderSize))
        return 0;
    PixReader r;
    PixReaderInit(&r, head, kHeaderSize);
    TgaHeader h;
    ReadHeader(&r, &h);
    return HeaderAccepted(&h);
}

int WINAPI LoadTGA(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    uint8_t *file = nullptr;
    RasFileKoma *koma = nullptr;
    int count = 0, room = 0, ok = 0, error = RasErrReadFailed;
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        error = RasErrOpenFailed;
        goto done;
    }
    if (!ChkTGA(path))
        goto done;
    file = (uint8_t *)RasMalloc(size);
    if (!file) {
        error = RasErrNoMemory;
        goto done;
    }
    if (!LoadRasFile2(path, file, size, data->progress)) {
        error = RasGetErrorAndWarningCode() ? RasGetErrorAndWarningCode() : RasErrReadFailed;
        goto done;
    }
    {
        PixReader r;
        PixReaderInit(&r, file, size);
        int firstOnly = (data->flags & RAS_FILE_FIRSTONLY) != 0;
        while (PixReaderLeft(&r) > 0 && !(firstOnly && count >= 2)) {
            if (count == room) {
                int bigger = room ? room * 2 : 4;
                RasFileKoma *grown = (RasFileKoma *)RasMalloc(bigger * (int)sizeof(RasFileKoma));
                if (!grown) {
                    error = RasErrNoMemory;
                    break;
                }
                memset(grown, 0, (size_t)bigger * sizeof(RasFileKoma));
                if (count)
                    memcpy(grown, koma, (size_t)count * sizeof(RasFileKoma));
                RasFree(koma);
                koma = grown;
                room = bigger;
            }
            if (!ReadImage(&r, &koma[count], &error))
                break;
            count++;
        }
    }
    if (count == 0)
        goto done;
    data->komaCount = count;
    data->koma = koma;
    data->width = data->height = 0;
    for (int i = 0; i < count; i++) {
        if (koma[i].image->biWidth > data->width)
            data->width = koma[i].image->biWidth;
        if (koma[i].image->biHeight > data->height)
            data->height = koma[i].image->biHeight;
    }
    if (count == 1) {
        data->description = koma[0].comment;
        koma[0].comment = nullptr;
    }
    koma = nullptr;
    count = 0;
    ok = 1;
done:
    FreeFrames(koma, count);
    RasFree(file);
    if (!ok)
        RasSetErrorAndWarningCode(error);
    return ok;
}

int WINAPI SaveTGA(const char *path, RasFileData *data)
{
    if (!data || data->komaCount < 1 || !data->koma) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    OutBuffer out = {nullptr, 0, 0, 0};
    int ok = 1;
    for (int i = 0; i < data->komaCount && ok; i++) {
        const char *text = data->koma[i].comment;
        // A lone frame without a comment carries the picture's description.
        if (data->komaCount == 1 && !text)
            text = data->description;
        ok = PutImage(&out, &data->koma[i], text);
    }
    if (ok)
        ok = SaveRasFile(path, out.data, out.size);
    RasFree(out.data);
    return ok;
}

}  // extern "C"
