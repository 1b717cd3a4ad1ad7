/*
 * The image part that icon and cursor files share (an information header with doubled
 * height, colour table, colour rows, 1-bit mask rows), as the ICO, CUR and EXE plug-ins
 * read and write it. Header-only and internal: each plug-in compiles its own copy.
 */
#ifndef ICONIMAGE_H
#define ICONIMAGE_H

#include <stdint.h>
#include <string.h>

#include "pixhub.h"
#include "pixreader.h"
#include "pixsize.h"

/* Bytes an image may reach past the data it was given: they read as zero, as if the file
   had been read with spare zero bytes behind it. */
#define ICON_SPARE_BYTES 256

/* Where the parts of one image lie, from its header. */
typedef struct IconImage {
    const uint8_t *base;  /* first byte of the header (not owned); may point into padded */
    uint8_t *padded;      /* zero-padded copy when the image runs past the data (RasMalloc, IconImageFree) */
    int32_t width;        /* pixels */
    int32_t height;       /* pixels: half the header's height */
    int bits;             /* bits per pixel of the colour rows */
    uint32_t used;        /* header colours-used field */
    uint32_t important;   /* header colours-important field */
    int32_t tableAt;      /* offset of the colour table (the header's own size) */
    int32_t tableLen;     /* colour-table entries stored in front of the rows */
    int32_t rowsAt;       /* offset of the colour rows */
    int32_t colourBytes;  /* bytes of the colour rows (32-bit padded) */
    int32_t maskAt;       /* offset of the mask rows */
    int32_t maskBytes;    /* bytes of the mask rows (32-bit padded) */
} IconImage;

/* Reads the header of the image at block (avail bytes readable) and locates its parts.
   maxSide limits width and half height. With byImportant 0 a palette image keeps a full
   table of 2^bits entries. With byImportant 1 (cursors) a colours-important field below
   2^bits gives the table's entries and the rows follow right after them, unless
   entryBytes (the directory's size of the image, 0 when not known) has room for the
   whole image with a full table: such files exist too, and that table is read then.
   1 on success; 0 for a damaged header (error code -62) or an image too large to hold
   (-2), error set. The caller releases img->padded with IconImageFree. */
static inline int IconImageLocate(IconImage *img, const uint8_t *block, int32_t avail, int32_t maxSide,
                                  int byImportant, uint32_t entryBytes)
{
    memset(img, 0, sizeof(*img));
    PixReader r;
    PixReaderInit(&r, block, avail);
    uint32_t headerSize = PixReadU32LE(&r);
    int32_t width = PixReadI32LE(&r), fullHeight = PixReadI32LE(&r);
    PixReadU16LE(&r);
    int bits = PixReadU16LE(&r);
    uint32_t compression = PixReadU32LE(&r);
    PixReaderSkip(&r, 12);
    uint32_t used = PixReadU32LE(&r), important = PixReadU32LE(&r);
    int depthOk = bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    if (r.failed || headerSize < 40 || headerSize > 1024 || compression != 0 || !depthOk || width <= 0 ||
        fullHeight < 2 || width > maxSide || fullHeight / 2 > maxSide) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    int32_t height = fullHeight / 2;
    int32_t tableLen = 0;
    if (bits <= 8)
        tableLen = 1 << bits;  /* icon images keep a full table whatever colours-used says */
    int32_t colourBytes = PixImageBytes(width, height, bits);
    int32_t maskBytes = PixImageBytes(width, height, 1);
    if (byImportant && important > 0 && important < (uint32_t)tableLen && colourBytes >= 0 && maskBytes >= 0) {
        int64_t fullEnd = (int64_t)headerSize + 4 * tableLen + colourBytes + maskBytes;
        if ((int64_t)entryBytes < fullEnd)
            tableLen = (int32_t)important;
    }
    int32_t rowsAt = (int32_t)headerSize + 4 * tableLen;
    int32_t end = (colourBytes < 0 || maskBytes < 0) ? -1 : PixSizeMulAdd(1, colourBytes, (int64_t)rowsAt + maskBytes);
    if (end < 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    if (end > (int64_t)avail + ICON_SPARE_BYTES) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    img->base = block;
    if (end > avail) {
        img->padded = (uint8_t *)RasMalloc(end);
        if (!img->padded) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
            return 0;
        }
        memset(img->padded, 0, (size_t)end);
        memcpy(img->padded, block, (size_t)avail);
        img->base = img->padded;
    }
    img->width = width;
    img->height = height;
    img->bits = bits;
    img->used = used;
    img->important = important;
    img->tableAt = (int32_t)headerSize;
    img->tableLen = tableLen;
    img->rowsAt = rowsAt;
    img->colourBytes = colourBytes;
    img->maskAt = rowsAt + colourBytes;
    img->maskBytes = maskBytes;
    return 1;
}

/* IconImageLocate with a full table for every palette image (icons). */
static inline int IconImageOpen(IconImage *img, const uint8_t *block, int32_t avail, int32_t maxSide)
{
    return IconImageLocate(img, block, avail, maxSide, 0, 0);
}

static inline void IconImageFree(IconImage *img)
{
    RasFree(img->padded);
    img->padded = NULL;
}

/* Mask bit of pixel (x, y), y counting memory rows from the bottom. */
static inline int IconMaskBit(const IconImage *img, int32_t x, int32_t y)
{
    const uint8_t *row = img->base + img->maskAt + (int64_t)y * RasStride(img->width, 1);
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

/* The palette-depth colour rows into the 8-bit rows of out (same width and height), one
   byte per pixel; indices at or past colours become 0. */
static inline void IconExpandRows(const IconImage *img, int colours, BMIF *out)
{
    int bits = img->bits, per = 8 / bits, mask = (1 << bits) - 1;
    int32_t srcStride = RasStride(img->width, bits), dstStride = RasStride(img->width, 8);
    const uint8_t *src = img->base + img->rowsAt;
    uint8_t *dst = RasBmifBits(out);
    for (int32_t y = 0; y < img->height; y++) {
        const uint8_t *s = src + (int64_t)y * srcStride;
        uint8_t *d = dst + (int64_t)y * dstStride;
        for (int32_t x = 0; x < img->width; x++) {
            int v = (s[x / per] >> (8 - bits * (x % per + 1))) & mask;
            d[x] = (uint8_t)(v < colours ? v : 0);
        }
    }
}

/* Use count of each index of an 8-bit picture. */
static inline void IconCountIndices(const BMIF *b, DWORD counts[256])
{
    memset(counts, 0, 256 * sizeof(DWORD));
    int32_t stride = RasStride(b->biWidth, 8);
    const uint8_t *rows = RasBmifBits(b);
    for (int32_t y = 0; y < b->biHeight; y++)
        for (int32_t x = 0; x < b->biWidth; x++)
            counts[rows[(int64_t)y * stride + x]]++;
}

static inline int IconSameColour(const RGBQUAD *a, const RGBQUAD *b)
{
    return a->rgbRed == b->rgbRed && a->rgbGreen == b->rgbGreen && a->rgbBlue == b->rgbBlue;
}

/* The colour for a transparent entry: the first of 27 candidates (levels 255, 192, 128;
   red slowest, blue fastest; white first) equal to none of the table entries whose
   taken[i] is set; the first candidate when all are taken. */
static inline RGBQUAD IconPickColour(const RGBQUAD *table, int entries, const int *taken)
{
    static const BYTE kLevels[3] = {255, 192, 128};
    RGBQUAD first = {255, 255, 255, 0};
    for (int r = 0; r < 3; r++)
        for (int g = 0; g < 3; g++)
            for (int b = 0; b < 3; b++) {
                RGBQUAD c = {kLevels[b], kLevels[g], kLevels[r], 0};
                int clash = 0;
                for (int i = 0; i < entries && !clash; i++)
                    clash = taken[i] && IconSameColour(&table[i], &c);
                if (!clash)
                    return c;
            }
    return first;
}

/* Frees an index of a full 256-entry 8-bit picture: the least used index (the first of
   the smallest counts) gives its pixels to the other entry nearest in colour (smallest
   sum of squared differences, the first of equals). Returns the freed index; counts are
   updated. */
static inline int IconFreeLeastUsed(BMIF *b, DWORD counts[256])
{
    int least = 0;
    for (int i = 1; i < 256; i++)
        if (counts[i] < counts[least])
            least = i;
    const RGBQUAD *pal = RasBmifPalette(b);
    int nearest = -1;
    long best = 0;
    for (int i = 0; i < 256; i++) {
        if (i == least)
            continue;
        long dr = pal[i].rgbRed - pal[least].rgbRed, dg = pal[i].rgbGreen - pal[least].rgbGreen,
             db = pal[i].rgbBlue - pal[least].rgbBlue;
        long d = dr * dr + dg * dg + db * db;
        if (nearest < 0 || d < best) {
            nearest = i;
            best = d;
        }
    }
    int32_t stride = RasStride(b->biWidth, 8);
    uint8_t *rows = RasBmifBits(b);
    for (int32_t y = 0; y < b->biHeight; y++)
        for (int32_t x = 0; x < b->biWidth; x++) {
            uint8_t *p = rows + (int64_t)y * stride + x;
            if (*p == least)
                *p = (uint8_t)nearest;
        }
    counts[nearest] += counts[least];
    counts[least] = 0;
    return least;
}

/* Gives every masked pixel of the 8-bit frame image index; 1 when any pixel was masked. */
static inline int IconApplyMask(const IconImage *img, BMIF *b, int index)
{
    int any = 0;
    int32_t stride = RasStride(b->biWidth, 8);
    uint8_t *rows = RasBmifBits(b);
    for (int32_t y = 0; y < img->height; y++)
        for (int32_t x = 0; x < img->width; x++)
            if (IconMaskBit(img, x, y)) {
                rows[(int64_t)y * stride + x] = (uint8_t)index;
                any = 1;
            }
    return any;
}

/* Appends a cleared frame entry to the record's frame array, whose room is capacity
   entries; null when it is full. */
static inline RasFileKoma *IconNextFrame(RasFileData *data, int32_t capacity)
{
    if (data->komaCount >= capacity)
        return NULL;
    RasFileKoma *k = &data->koma[data->komaCount];
    memset(k, 0, sizeof(*k));
    return k;
}

/* Mask rows to be written (zeroed, 1-bit, 32-bit padded, bottom row first) from a plane
   of width x height bytes, rows as the picture's memory rows, nonzero = transparent. */
static inline void IconPackMask(int32_t w, int32_t h, const uint8_t *plane, uint8_t *maskDst)
{
    int32_t maskStride = RasStride(w, 1);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            if (plane[(int64_t)y * w + x])
                maskDst[(int64_t)y * maskStride + (x >> 3)] |= (uint8_t)(0x80 >> (x & 7));
}

/* A free index of an 8-bit picture with entries table entries, for the transparent colour:
   the first unused one, else (a full table) the least used one, merged into its nearest
   colour; -1 when none. counts: the picture's index counts (IconCountIndices). */
static inline int IconFindFreeIndex(BMIF *b, DWORD counts[256], int entries)
{
    int freeIndex = -1;
    for (int i = 0; i < entries && freeIndex < 0; i++)
        if (!counts[i])
            freeIndex = i;
    if (freeIndex < 0 && entries == 256)
        freeIndex = IconFreeLeastUsed(b, counts);
    return freeIndex;
}

/* Appends the decoded picture out (taken over on success) as a new frame of the record
   (frame array room: capacity), masked through index trans (-1: no mask) whose colour
   becomes the frame's transparent colour when any pixel is masked. The new frame, or null
   when the array is full (out stays the caller's). */
static inline RasFileKoma *IconAddFrame(RasFileData *data, int32_t capacity, const IconImage *img, BMIF *out,
                                        int trans)
{
    RasFileKoma *k = IconNextFrame(data, capacity);
    if (!k)
        return NULL;
    if (trans >= 0 && IconApplyMask(img, out, trans)) {
        const RGBQUAD *pal = RasBmifPalette(out);
        k->flags |= RAS_KOMA_KEYVALID;
        k->keyBlue = pal[trans].rgbBlue;
        k->keyGreen = pal[trans].rgbGreen;
        k->keyRed = pal[trans].rgbRed;
    }
    k->flags |= RasDisposePrevious << RAS_KOMA_DISPOSE_SHIFT;
    k->image = out;
    data->komaCount++;
    return k;
}

/* 1 when the file at path is longer than 4 bytes and its first two words pass chkType. */
static inline int IconChkFile(const char *path, int(WINAPI *chkType)(WORD, WORD))
{
    uint8_t head[4];
    if (GetRasFileSize(path) <= 4 || !LoadRasFile(path, head, 4))
        return 0;
    return chkType((WORD)(head[0] | (head[1] << 8)), (WORD)(head[2] | (head[3] << 8)));
}

/* A new frame array of count entries into the record (frame count 0); 0 with error code -2
   when out of memory. */
static inline int IconMakeFrames(RasFileData *data, int32_t count)
{
    int32_t bytes = PixSizeMulAdd(count, sizeof(RasFileKoma), 0);
    data->koma = bytes > 0 ? (RasFileKoma *)RasMalloc(bytes) : NULL;
    data->komaCount = 0;
    if (!data->koma) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    memset(data->koma, 0, (size_t)bytes);
    return 1;
}

/* Drops an empty frame array again; 1 when the record holds frames. */
static inline int IconKeepFrames(RasFileData *data)
{
    if (data->komaCount > 0)
        return 1;
    RasFree(data->koma);
    data->koma = NULL;
    data->komaCount = 0;
    return 0;
}

/* Little-endian stores into a file being built. */
static inline void IconPutU16(uint8_t *p, int v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
static inline void IconPutU32(uint8_t *p, uint32_t v)
{
    IconPutU16(p, (int)(v & 0xFFFF));
    IconPutU16(p + 2, (int)(v >> 16));
}

/* A zeroed file block of total bytes with the directory header filled in (resource type
 * 1 icon, 2 cursor; count entries); its size in *size. Null with -2 when total does not
 * fit or memory runs out. Caller frees with RasFree. */
static inline uint8_t *IconNewFile(int64_t total, int type, int count, int32_t *size)
{
    *size = PixSizeFit(total);
    uint8_t *file = *size > 0 ? (uint8_t *)RasMalloc(*size) : NULL;
    if (!file) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return NULL;
    }
    memset(file, 0, (size_t)*size);
    IconPutU16(file + 2, type);
    IconPutU16(file + 4, count);
    return file;
}

/* Writes the image of picture b at head (zeroed room for the whole image): the
   information header with doubled height, the first tableLen colours of its table and its
   colour rows at bits per pixel, the picture already being at that depth. Gives the
   colour rows; the mask rows follow them and stay zero. colourBytes: bytes of the colour
   rows; *coloursOut (may be null): table entries copied. */
static inline uint8_t *IconWriteImage(uint8_t *head, const BMIF *b, int bits, int tableLen, int32_t colourBytes,
                                      int *coloursOut)
{
    int32_t w = b->biWidth, h = b->biHeight;
    IconPutU32(head, 40);
    IconPutU32(head + 4, (uint32_t)w);
    IconPutU32(head + 8, (uint32_t)(2 * (int64_t)h));
    IconPutU16(head + 12, 1);
    IconPutU16(head + 14, bits);
    IconPutU32(head + 20, (uint32_t)colourBytes);
    RGBQUAD *pal = (RGBQUAD *)(head + 40);
    int colours = RasGetColorCntFromBMIF(b);
    if (colours > tableLen)
        colours = tableLen;
    memcpy(pal, RasBmifPalette(b), (size_t)(4 * colours));
    for (int c = 0; c < colours; c++)
        pal[c].rgbReserved = 0;
    uint8_t *rows = head + 40 + 4 * tableLen;
    memcpy(rows, RasBmifBits(b), (size_t)colourBytes);
    if (coloursOut)
        *coloursOut = colours;
    return rows;
}

/* Reads a whole icon-style file (more than 4 bytes) with ICON_SPARE_BYTES zero bytes
   behind it and hands it to decode. On failure the record is put back as it came and the
   error code is set. */
static inline int IconLoadFile(const char *path, RasFileData *data,
                               int(WINAPI *decode)(RasFileData *, const void *, int))
{
    if (!data)
        return 0;
    const RasFileData entry = *data;  /* put back on failure */
    int32_t size = GetRasFileSize(path);
    if (size <= 0) {
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    if (size <= 4) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    int32_t bufSize = PixSizeMulAdd(1, size, ICON_SPARE_BYTES);
    uint8_t *buf = bufSize > 0 ? (uint8_t *)RasMalloc(bufSize) : NULL;
    if (!buf) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    memset(buf + size, 0, ICON_SPARE_BYTES);
    int ok = LoadRasFile2(path, buf, size, data->progress) && decode(data, buf, size);
    RasFree(buf);
    if (!ok)
        *data = entry;
    return ok;
}

/* Checks the directory header of an icon-style file (size bytes at file) with chkType and
   makes a frame array for its images, r left behind the header. The directory's image
   count; 0 with the error code set. */
static inline int IconOpenDirectory(RasFileData *data, const void *file, int size, int(WINAPI *chkType)(WORD, WORD),
                                    PixReader *r)
{
    if (!data || !file || size < 6) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    PixReaderInit(r, (const uint8_t *)file, size);
    WORD reserved = PixReadU16LE(r), type = PixReadU16LE(r);
    int count = PixReadU16LE(r);
    if (!chkType(reserved, type) || count == 0) {
        RasSetErrorAndWarningCode(RasErrReadFailed);
        return 0;
    }
    if (!IconMakeFrames(data, count))
        return 0;
    return count;
}

#endif /* ICONIMAGE_H */
