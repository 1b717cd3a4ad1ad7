// Pictures for the store's tests: packed DIBs of every depth with pseudo-random content,
// and pixel access that does not go through the store.
#ifndef SK_TILE_TEST_UTIL_H
#define SK_TILE_TEST_UTIL_H

#include <windows.h>
#include <stdint.h>
#include <string.h>

#include "pixhub.h"
#include "tiles.h"

// A small deterministic generator (the same pictures on every run).
struct TestRandom {
    uint32_t state;
    explicit TestRandom(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

inline int TestStride(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// New packed DIB of that depth (1, 4, 8, 16, 24, 32) with random pixels, a random colour
// table of `colours` entries for 8 bits and fewer (0 = the full table), zero row padding.
inline BMIF *TestRandomDib(int bits, int width, int height, uint32_t seed, int colours = 0)
{
    int entries = bits <= 8 ? (colours ? colours : 1 << bits) : 0;
    int stride = TestStride(width, bits);
    BMIF *b = (BMIF *)RasMalloc(40 + entries * 4 + stride * height);
    if (!b)
        return nullptr;
    memset(b, 0, 40 + entries * 4 + (size_t)stride * height);
    b->biSize = 40;
    b->biWidth = width;
    b->biHeight = height;
    b->biPlanes = 1;
    b->biBitCount = (WORD)bits;
    b->biSizeImage = stride * height;
    b->biClrUsed = colours;
    TestRandom r(seed);
    BYTE *table = (BYTE *)b + 40;
    for (int i = 0; i < entries * 4; i++)
        table[i] = (i % 4 == 3) ? 0 : (BYTE)r.Next();
    BYTE *rows = table + entries * 4;
    int used = (width * bits + 7) / 8;
    for (int y = 0; y < height; y++)
        for (int i = 0; i < used; i++)
            rows[(size_t)stride * y + i] = (BYTE)r.Next();
    // bits past the last pixel of a row stay 0, so that rows compare byte for byte
    int spare = used * 8 - width * bits;
    if (spare)
        for (int y = 0; y < height; y++)
            rows[(size_t)stride * y + used - 1] &= (BYTE)(0xFF << spare);
    return b;
}

inline BYTE *TestBits(const BMIF *b) { return (BYTE *)b + 40 + RasGetColorCntFromBMIF(b) * 4; }

// Pixel (x, y from the top) of a 24-bit DIB as 0x00RRGGBB.
inline DWORD TestPixel24(const BMIF *b, int x, int y)
{
    const BYTE *p = TestBits(b) + (size_t)TestStride(b->biWidth, 24) * (b->biHeight - 1 - y) + x * 3;
    return (DWORD)p[2] << 16 | (DWORD)p[1] << 8 | p[0];
}

// A 24-bit DIB section selected into a memory DC, filled black; freed with the object.
struct TestCanvas {
    DibSection *section;  // the bitmap and its bits
    HDC dc;               // memory DC the bitmap is selected into
    HGDIOBJ old;          // the DC's bitmap before, put back on destruction
    TestCanvas(int w, int h)
    {
        section = DibCreateSection(24, w, h, 0, nullptr);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, section->bitmap);
    }
    ~TestCanvas()
    {
        SelectObject(dc, old);
        DeleteDC(dc);
        DibFreeSection(section);
    }
    TestCanvas(const TestCanvas &) = delete;
    TestCanvas &operator=(const TestCanvas &) = delete;
    // pixel (x, y from the top) as 0x00RRGGBB
    DWORD At(int x, int y)
    {
        GdiFlush();
        const BYTE *p = section->bits + (size_t)TestStride(section->header.biWidth, 24) *
                                            (section->header.biHeight - 1 - y) + x * 3;
        return (DWORD)p[2] << 16 | (DWORD)p[1] << 8 | p[0];
    }
};

#endif
