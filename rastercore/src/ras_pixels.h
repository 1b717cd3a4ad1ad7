// Pixel access shared by the resize, rotate and colour-effect passes (inside pixhub only).
#ifndef RAS_PIXELS_H
#define RAS_PIXELS_H

#include <string.h>

#include "pixhub.h"
#include "pixsize.h"

// A picture (or an alpha plane seen as an 8-bit picture) as the pixel passes read it.
struct RasPixView {
    BYTE *bits;      // first memory row (the bottom image row)
    int width;       // pixels per row
    int height;      // rows
    int depth;       // 1, 4, 8, 16, 24 or 32
    int stride;      // bytes from one memory row to the next
};

// True for the depths every pass handles.
static inline bool RasDepthSupported(int depth)
{
    return depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// View of a BMIF's pixels; false when the record is not one the passes can read.
static inline bool RasViewOfBmif(const BMIF *bmif, RasPixView *v)
{
    if (!bmif || bmif->biWidth <= 0 || bmif->biHeight <= 0 || !RasDepthSupported(bmif->biBitCount))
        return false;
    if (PixImageBytes(bmif->biWidth, bmif->biHeight, bmif->biBitCount) < 0)
        return false;
    v->bits = RasBmifBits(bmif);
    v->width = bmif->biWidth;
    v->height = bmif->biHeight;
    v->depth = bmif->biBitCount;
    v->stride = RasStride(bmif->biWidth, bmif->biBitCount);
    return true;
}

// Start of the row shown as image row y (0 = top).
static inline BYTE *RasImageRow(const RasPixView *v, int y)
{
    return v->bits + (size_t)(v->height - 1 - y) * (size_t)v->stride;
}

// The picture's colour table copied into 256 entries, black past its own length.
static inline int RasCopyPalette(const BMIF *bmif, RGBQUAD table[256])
{
    int n = RasGetColorCntFromBMIF(bmif);
    memset(table, 0, 256 * sizeof(RGBQUAD));
    if (n > 0)
        memcpy(table, RasBmifPalette(bmif), n * sizeof(RGBQUAD));
    return n;
}

// Channel rules: 8 bits to 5 (0 stays 0, else (v - 1) div 8) and 5 bits to 8 (0 stays 0, else 8c + 7).
static inline int RasTo5(int v)
{
    return v == 0 ? 0 : (v - 1) >> 3;
}
static inline int RasTo8(int c)
{
    return c == 0 ? 0 : (c << 3) | 7;
}

// Raw value of pixel x of a row (bit, nibble, index, word, or bytes B, G, R [, fourth]).
static inline DWORD RasGetRaw(const BYTE *row, int x, int depth)
{
    switch (depth) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16: return row[2 * x] | (row[2 * x + 1] << 8);
    case 24: return row[3 * x] | (row[3 * x + 1] << 8) | ((DWORD)row[3 * x + 2] << 16);
    default: return row[4 * x] | (row[4 * x + 1] << 8) | ((DWORD)row[4 * x + 2] << 16) | ((DWORD)row[4 * x + 3] << 24);
    }
}

// Stores a raw value; 1- and 4-bit rows must start cleared.
static inline void RasPutRaw(BYTE *row, int x, int depth, DWORD v)
{
    switch (depth) {
    case 1: row[x >> 3] |= (BYTE)((v & 1) << (7 - (x & 7))); break;
    case 4: row[x >> 1] |= (BYTE)((x & 1) ? (v & 0x0F) : ((v & 0x0F) << 4)); break;
    case 8: row[x] = (BYTE)v; break;
    case 16: row[2 * x] = (BYTE)v; row[2 * x + 1] = (BYTE)(v >> 8); break;
    case 24: row[3 * x] = (BYTE)v; row[3 * x + 1] = (BYTE)(v >> 8); row[3 * x + 2] = (BYTE)(v >> 16); break;
    default:
        row[4 * x] = (BYTE)v; row[4 * x + 1] = (BYTE)(v >> 8);
        row[4 * x + 2] = (BYTE)(v >> 16); row[4 * x + 3] = (BYTE)(v >> 24);
        break;
    }
}

// Bytes of a row that carry pixels (the rest up to the stride is padding).
static inline int RasUsedRowBytes(int width, int depth)
{
    return (int)(((int64_t)width * depth + 7) / 8);
}

#endif
