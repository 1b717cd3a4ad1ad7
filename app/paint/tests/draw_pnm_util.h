// Binary PPM and PGM files of the fill, raster and warp tests' fixtures, read into the
// store's pictures, and small picture helpers shared by those tests.
#ifndef SK_DRAW_PNM_UTIL_H
#define SK_DRAW_PNM_UTIL_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "tiles.h"

// The fixtures' netpbm pictures, read with TestReadPnm (testutil.h).
typedef TestPnm Pnm;

// Path of a fixture written by make_draw_fixtures.py.
inline std::string FixturePath(const std::string &rel)
{
    return TestWorkPath("fixtures/" + rel);
}

inline bool ReadPnm(const std::string &path, Pnm *out)
{
    return TestReadPnm(path, out);
}

// New 24-bit TileImage of a PPM's pixels (caller frees).
inline TileImage *TileFromPnm(const Pnm &p)
{
    TileImage *t = TileImageCreate(24, p.width, p.height, 0, nullptr);
    for (int y = 0; t && y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            BYTE *q = TileImagePixelPtr(t, x, y);
            const unsigned char *s = p.At(x, y);
            q[0] = s[2], q[1] = s[1], q[2] = s[0];
        }
    return t;
}

// New packed 24-bit DIB of a PPM's pixels (caller frees with RasFree).
inline BMIF *BmifFromPnm(const Pnm &p)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, p.width, p.height);
    size_t stride = ((size_t)p.width * 3 + 3) & ~(size_t)3;
    BYTE *bits = RasBmifBits(b);
    memset(bits, 0, stride * p.height);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            BYTE *q = bits + (size_t)(p.height - 1 - y) * stride + (size_t)x * 3;
            const unsigned char *s = p.At(x, y);
            q[0] = s[2], q[1] = s[1], q[2] = s[0];
        }
    return b;
}

// Alpha bytes (rows bottom-up) of a PGM (caller frees with RasFree).
inline BYTE *AlphaFromPgm(const Pnm &p)
{
    BYTE *a = (BYTE *)RasMalloc(p.width * p.height);
    for (int y = 0; y < p.height; ++y)
        memcpy(a + (size_t)(p.height - 1 - y) * p.width, &p.bytes[(size_t)y * p.width], (size_t)p.width);
    return a;
}

// A 24-bit mask DIB of the size, every pixel selected (black).
inline BMIF *SelectedMask(int width, int height)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, width, height);
    memset(RasBmifBits(b), 0, (((size_t)width * 3 + 3) & ~(size_t)3) * height);
    return b;
}

// Pixel (x, y from the top) of a packed 24-bit DIB.
inline const BYTE *DibPixel(const BMIF *b, int x, int y)
{
    size_t stride = ((size_t)b->biWidth * 3 + 3) & ~(size_t)3;
    return RasBmifBits(b) + (size_t)(b->biHeight - 1 - y) * stride + (size_t)x * 3;
}

// Number of pixels where a TileImage differs from a PPM (sizes must agree: else -1).
inline long TileDiffersFromPnm(const TileImage *t, const Pnm &p)
{
    if (!t || t->width != p.width || t->height != p.height || p.channels != 3)
        return -1;
    long n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const BYTE *q = TileImagePixelPtr(t, x, y);
            const unsigned char *s = p.At(x, y);
            n += q[0] != s[2] || q[1] != s[1] || q[2] != s[0];
        }
    return n;
}

// The same for a plane against a PGM.
inline long PlaneDiffersFromPnm(const Plane *t, const Pnm &p)
{
    if (!t || t->width != p.width || t->height != p.height || p.channels != 1)
        return -1;
    long n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            n += *PlanePixelPtr(t, x, y) != *p.At(x, y);
    return n;
}

#endif
