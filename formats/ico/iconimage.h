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
   maxSide limits width and half height. 1 on success; 0 for a damaged header (error
   code -62) or an image too large to hold (-2), error set. The caller releases
   img->padded with IconImageFree. */
static inline int IconImageOpen(IconImage *img, const uint8_t *block, int32_t avail, int32_t maxSide)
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

#endif /* ICONIMAGE_H */
