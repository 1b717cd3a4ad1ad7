// fmtRAS: Sun raster files. Reads the old, standard, byte-encoded and RGB-order variants
// at 1, 8, 24 and 32 bits with or without a colour map; writes standard uncompressed
// files at 1, 8 and 24 bits.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtfile.h"
#include "fmtframe.h"
#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

const uint32_t kMagic = 0x59A66A95;
const int kHeaderBytes = 32;

enum { kTypeOld = 0, kTypeStandard = 1, kTypeByteEncoded = 2, kTypeRgb = 3 };
enum { kMapNone = 0, kMapRgbPlanes = 1, kMapRaw = 2 };

// The eight header words.
struct RasHeader {
    uint32_t magic;      // kMagic
    // Both sizes are read as unsigned words and kept in 64 bits, so 0xFFFFFFFF stays 4294967295
    // and fails the range check in LoadRAS instead of turning into -1.
    int64_t width;       // pixels
    int64_t height;      // pixels
    uint32_t depth;      // 1, 8, 24 or 32 bits per pixel
    uint32_t length;     // bytes of pixel data (not relied on)
    uint32_t type;       // kType*
    uint32_t mapType;    // kMap*
    uint32_t mapLength;  // bytes of the colour map
};

void PutU32BE(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// Expands the byte encoding of [in, in + n) into out (capacity bytes); bytes produced.
int32_t RasUnpackBytes(const uint8_t *in, int32_t n, uint8_t *out, int32_t capacity)
{
    int32_t i = 0, o = 0;
    while (o < capacity && i < n) {
        uint8_t b = in[i++];
        // 0x80 is the escape byte. 80 00 stands for one literal 0x80, and 80 n v for n + 1 copies
        // of v, so 80 03 09 gives four 9s. Other bytes stand for themselves. An escape cut off by
        // the end of the input produces nothing.
        if (b != 0x80) {
            out[o++] = b;
            continue;
        }
        if (i >= n)
            break;
        int count = in[i++];
        if (count == 0) {
            out[o++] = 0x80;
            continue;
        }
        if (i >= n)
            break;
        uint8_t v = in[i++];
        // The bound on o cuts a run that would overrun the buffer. Runs may cross row ends,
        // because the output is one continuous block.
        for (int k = 0; k <= count && o < capacity; k++)
            out[o++] = v;
    }
    return o;
}

// Indices past a colour table of `colours` entries become 0.
void RasClampIndices(BMIF *image, int colours)
{
    int bits = image->biBitCount;
    // With a full table no index can be out of range: 256 entries at 8 bits, 2 at 1 bit.
    if (colours >= (1 << bits))
        return;
    int32_t stride = RasStride(image->biWidth, bits);
    uint8_t *rows = RasBmifBits(image);
    for (int32_t y = 0; y < image->biHeight; y++) {
        uint8_t *row = rows + (int64_t)y * stride;
        for (int32_t x = 0; x < image->biWidth; x++) {
            if (bits == 8) {
                if (row[x] >= colours)
                    row[x] = 0;
            } else if (colours < 2) {
                // A 1-bit picture with a single entry can only use index 0, so its set bits are
                // cleared one by one.
                row[x / 8] = (uint8_t)(row[x / 8] & ~(0x80 >> (x % 8)));
            }
        }
    }
}

// The picture of the header with its palette: the file's RGB-plane map when there is
// one, else the default (1 bit white and black, 8 bits grey). Null with the code set.
BMIF *RasNewImage(const RasHeader *h, PixReader *r)
{
    RGBQUAD table[256];
    memset(table, 0, sizeof(table));
    // 32-bit pixels lose their pad byte and are held as 24 bits.
    int bits = h->depth == 32 ? 24 : (int)h->depth;
    int64_t mapEntries = h->mapType != kMapNone ? h->mapLength / 3 : 0;
    int entries = 0;
    if (bits <= 8) {
        int room = 1 << bits;
        if (h->mapType == kMapRgbPlanes && mapEntries > 0) {
            // Only as many entries as the depth can address are kept, but the three planes are
            // still taken at full length. Otherwise green, blue and the pixels behind them would
            // be read from the wrong offsets.
            entries = mapEntries < room ? (int)mapEntries : room;
            const uint8_t *red = PixReaderTake(r, (int32_t)mapEntries);
            const uint8_t *green = PixReaderTake(r, (int32_t)mapEntries);
            const uint8_t *blue = PixReaderTake(r, (int32_t)mapEntries);
            // One test covers the three takes, and it must come before the pointers are used.
            if (r->failed) {
                RasSetErrorAndWarningCode(RasErrReadFailed);
                return nullptr;
            }
            for (int i = 0; i < entries; i++) {
                table[i].rgbRed = red[i];
                table[i].rgbGreen = green[i];
                table[i].rgbBlue = blue[i];
            }
        } else {
            // Without a map a set bit is black and a clear bit white, as every other
            // reader and writer of these files takes it; 8 bits are grey levels.
            entries = room;
            for (int i = 0; i < room; i++) {
                uint8_t v = (uint8_t)(bits == 1 ? (1 - i) * 255 : i);
                table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = v;
            }
        }
    }
    if (mapEntries > 0 && (h->mapType != kMapRgbPlanes || bits > 8))
        PixReaderSkip(r, mapEntries * 3);  // a raw map, or one a deep picture does not use
    if (r->failed || mapEntries > INT32_MAX / 3) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return nullptr;
    }
    // Despite its name this is the size of the whole picture, used below to clear all the pixels.
    // A negative result means the size cannot be handled.
    int32_t rowBytes = PixImageBytes(h->width, h->height, bits);
    if (rowBytes < 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    BMIF *image = bits <= 8 ? RasCreateSameParamBMIF(table, entries, (int)h->width, (int)h->height, bits)
                            : RasCreateClearBMIFStruct(1, 24, (int)h->width, (int)h->height);
    if (!image) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    // Rows that the file does not supply stay at this zero, since RasPutRows stops where the data
    // ends.
    memset(RasBmifBits(image), 0, (size_t)rowBytes);
    return image;
}

// Lays the file's rows (src, avail bytes, top row first) into the image.
void RasPutRows(BMIF *image, const RasHeader *h, const uint8_t *src, int64_t avail)
{
    int bits = image->biBitCount;
    int32_t width = image->biWidth, height = image->biHeight;
    int32_t stride = RasStride(width, bits);
    // File rows are padded to 16 bits. A 24-bit row of 1 pixel takes (24 + 15) / 16 = 2 words, so
    // 4 bytes. Rows of 32-bit pixels are even already. LoadRAS sizes its unpacking buffer by the
    // same rule, so the two must change together.
    int64_t fileRow = h->depth == 32 ? (int64_t)width * 4 : (((int64_t)h->depth * width + 15) / 16) * 2;
    int swap = h->type == kTypeRgb;
    for (int32_t y = 0; y < height; y++) {
        int64_t off = (int64_t)y * fileRow;
        if (off >= avail)
            break;
        int64_t left = avail - off;
        const uint8_t *in = src + off;
        // The image keeps its bottom row first, so file row 0 goes to row height - 1.
        uint8_t *dst = RasBmifBits(image) + (int64_t)(height - 1 - y) * stride;
        if (bits <= 8) {
            // The file's padding is copied too, so stride must be no smaller than fileRow.
            memcpy(dst, in, (size_t)(left < fileRow ? left : fileRow));
            continue;
        }
        int step = h->depth == 32 ? 4 : 3;
        int skip = h->depth == 32 ? 1 : 0;  // the pad byte in front of each 32-bit pixel
        // Only whole pixels are stored: with 2 bytes left of a 24-bit row nothing is written.
        for (int32_t x = 0; x < width && (int64_t)(x + 1) * step <= left; x++) {
            const uint8_t *p = in + (int64_t)x * step + skip;
            uint8_t *o = dst + (int64_t)x * 3;
            // The image holds blue, green, red. The other types store pixels in that order too,
            // and only kTypeRgb has red first and needs the swap.
            o[0] = swap ? p[2] : p[0];
            o[1] = p[1];
            o[2] = swap ? p[0] : p[2];
        }
    }
}

}  // namespace

extern "C" {

void WINAPI LibVerRAS(char *version) { strcpy(version, "1.00.00"); }
void WINAPI LibCopyrightRAS(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextRAS(char *japanese, char *english)
{
    strcpy(japanese, "Sun Ras (ﾗｽ)");
    strcpy(english, "Sun Ras (RAS)");
}
DWORD WINAPI LibBitPerPixelRAS(void) { return 0x800081; }
RasLibraryFlags WINAPI LibTypeRAS(void) { return 0; }

int WINAPI ChkRAS(const char *path)
{
    uint8_t head[4];
    // Looks at the size and the magic alone. Depth, type and sizes are judged by LoadRAS, so a
    // file accepted here can still fail to load.
    if (GetRasFileSize(path) <= kHeaderBytes || !LoadRasFile(path, head, 4))
        return 0;
    PixReader r;
    PixReaderInit(&r, head, 4);
    return PixReadU32BE(&r) == kMagic;
}

int WINAPI LoadRAS(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    // What the cleanup at done frees is declared before the first goto, because C++ forbids
    // jumping over an initialisation into its scope. The braces around src and avail further down
    // serve the same end.
    int ok = 0;
    int32_t size = 0;
    BMIF *image = nullptr;
    uint8_t *unpacked = nullptr;
    uint8_t *bytes = FmtReadWholeFile(path, data->progress, &size);
    if (!bytes)
        return 0;
    PixReader r;
    PixReaderInit(&r, bytes, size);
    RasHeader h;
    h.magic = PixReadU32BE(&r);
    h.width = PixReadU32BE(&r);
    h.height = PixReadU32BE(&r);
    h.depth = PixReadU32BE(&r);
    h.length = PixReadU32BE(&r);
    h.type = PixReadU32BE(&r);
    h.mapType = PixReadU32BE(&r);
    h.mapLength = PixReadU32BE(&r);
    // The reads above are not checked singly. r.failed is tested here, before any header value is
    // used.
    if (size <= kHeaderBytes || r.failed || h.magic != kMagic || h.type > kTypeRgb || h.mapType > kMapRaw ||
        (h.depth != 1 && h.depth != 8 && h.depth != 24 && h.depth != 32) || h.width <= 0 || h.height <= 0 ||
        h.width > INT32_MAX || h.height > INT32_MAX) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        goto done;
    }
    image = RasNewImage(&h, &r);
    if (!image)
        goto done;
    {
        const uint8_t *src = bytes + r.pos;
        int64_t avail = PixReaderLeft(&r);
        if (h.type == kTypeByteEncoded) {
            int64_t fileRow = h.depth == 32 ? h.width * 4 : ((h.depth * h.width + 15) / 16) * 2;
            // The buffer holds exactly the padded rows of the picture. Surplus encoded data is
            // dropped, and when there is too little, avail becomes the number of bytes produced.
            int32_t capacity = PixSizeMulAdd(fileRow, h.height, 0);
            unpacked = capacity > 0 ? (uint8_t *)RasMalloc(capacity) : nullptr;
            if (!unpacked) {
                RasSetErrorAndWarningCode(RasErrNoMemory);
                goto done;
            }
            avail = RasUnpackBytes(src, (int32_t)avail, unpacked, capacity);
            src = unpacked;
        }
        RasPutRows(image, &h, src, avail);
    }
    // Has to follow RasPutRows, since it corrects the indices just stored.
    if (image->biBitCount <= 8)
        RasClampIndices(image, RasGetColorCntFromBMIF(image));
    if (!FmtSetSingleFrame(data, image, 0, 0, image->biWidth, image->biHeight)) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        goto done;
    }
    // The record owns the image from here on. Clearing the pointer keeps the cleanup below from
    // freeing it.
    image = nullptr;
    ok = 1;
done:
    RasFree(image);
    RasFree(unpacked);
    RasFree(bytes);
    return ok;
}

int WINAPI SaveRAS(const char *path, RasFileData *data)
{
    // Only the first frame is written; further frames are ignored.
    if (!data || data->komaCount < 1 || !data->koma || !data->koma[0].image) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    const BMIF *image = data->koma[0].image;
    int depth = image->biBitCount;
    int32_t width = image->biWidth, height = image->biHeight;
    if ((depth != 1 && depth != 8 && depth != 24) || PixImageBytes(width, height, depth) < 0) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    // At 1 bit a width of 17 uses (17 + 7) / 8 = 3 bytes, and rowBytes rounds that up to 4.
    int64_t used = ((int64_t)depth * width + 7) / 8;  // bytes of a row that hold pixels
    int64_t rowBytes = (used + 1) & ~(int64_t)1;
    int colours = depth <= 8 ? RasGetColorCntFromBMIF(image) : 0;
    int32_t dataBytes = PixSizeMulAdd(rowBytes, height, 0);
    int32_t total = dataBytes < 0 ? -1 : PixSizeMulAdd(colours, 3, (int64_t)dataBytes + kHeaderBytes);
    uint8_t *file = total > 0 ? (uint8_t *)RasMalloc(total) : nullptr;
    if (!file) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    // The pad byte of odd rows is never written later, so it gets its zero here.
    memset(file, 0, (size_t)total);
    PutU32BE(file, kMagic);
    PutU32BE(file + 4, (uint32_t)width);
    PutU32BE(file + 8, (uint32_t)height);
    PutU32BE(file + 12, (uint32_t)depth);
    PutU32BE(file + 16, (uint32_t)dataBytes);
    PutU32BE(file + 20, kTypeStandard);
    PutU32BE(file + 24, depth <= 8 ? kMapRgbPlanes : kMapNone);
    PutU32BE(file + 28, (uint32_t)(colours * 3));
    uint8_t *p = file + kHeaderBytes;
    const RGBQUAD *pal = RasBmifPalette(image);
    // The map is written as three planes: with 2 colours the reds are bytes 0 and 1, the greens 2
    // and 3, the blues 4 and 5.
    for (int i = 0; i < colours; i++) {
        p[i] = pal[i].rgbRed;
        p[colours + i] = pal[i].rgbGreen;
        p[2 * colours + i] = pal[i].rgbBlue;
    }
    p += 3 * colours;
    int32_t stride = RasStride(width, depth);
    // Nonzero only at 1 bit. For width 13 it is 5, and the mask 0xFF << 3 keeps the upper 5 bits
    // of the last used byte.
    int tailBits = (int)(((int64_t)depth * width) % 8);
    for (int32_t y = 0; y < height; y++, p += rowBytes) {
        memcpy(p, RasBmifBits(image) + (int64_t)(height - 1 - y) * stride, (size_t)used);
        if (tailBits)
            p[used - 1] = (uint8_t)(p[used - 1] & (0xFF << (8 - tailBits)));  // padding bits clear
    }
    // The buffer is freed whether or not the write succeeds, and the result of the write is passed
    // on.
    int ok = SaveRasFile(path, file, total);
    RasFree(file);
    return ok;
}

}  // extern "C"
