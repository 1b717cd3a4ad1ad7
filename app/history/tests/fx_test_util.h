// Pictures of the effect tests: the fixtures' binary PPM files, packed 24-bit DIBs made
// and read pixel by pixel (rows from the top), and owners that free them.
#ifndef SK_FX_TEST_UTIL_H
#define SK_FX_TEST_UTIL_H

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fx.h"
#include "testutil.h"

struct RasDeleter {
    void operator()(void *p) const { RasFree(p); }
};
typedef std::unique_ptr<BMIF, RasDeleter> DibPtr;  // a packed DIB freed with RasFree

// Colour as blue, green, red bytes.
struct Bgr {
    BYTE b, g, r;
    bool operator==(const Bgr &o) const { return b == o.b && g == o.g && r == o.r; }
};

inline BYTE *PixelAt(const BMIF *d, int x, int y)
{
    return RasBmifBits(d) + (size_t)(d->biHeight - 1 - y) * RasStride(d->biWidth, 24) + 3 * (size_t)x;
}
inline Bgr GetPx(const BMIF *d, int x, int y)
{
    const BYTE *p = PixelAt(d, x, y);
    return Bgr{p[0], p[1], p[2]};
}
inline void SetPx(BMIF *d, int x, int y, Bgr c)
{
    BYTE *p = PixelAt(d, x, y);
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
}

// A w x h 24-bit picture with every pixel from f(x, y) (padding zeroed).
inline DibPtr MakeDib(int w, int h, const std::function<Bgr(int, int)> &f)
{
    BMIF *d = RasCreateClearBMIFStruct(1, 24, w, h);
    if (d) {
        memset(RasBmifBits(d), 0, (size_t)RasStride(w, 24) * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                SetPx(d, x, y, f(x, y));
    }
    return DibPtr(d);
}
inline DibPtr Uniform(int w, int h, Bgr c)
{
    return MakeDib(w, h, [c](int, int) { return c; });
}
// Deterministic colourful noise.
inline DibPtr Noise(int w, int h, unsigned seed)
{
    return MakeDib(w, h, [seed](int x, int y) {
        unsigned v = (unsigned)(x * 73856093u) ^ (unsigned)(y * 19349663u) ^ (seed * 83492791u);
        v = v * 2654435761u;
        return Bgr{(BYTE)(v >> 8), (BYTE)(v >> 16), (BYTE)(v >> 24)};
    });
}

// Path of a fixture written by make_fx_fixtures.sh.
inline std::string FxFixture(const std::string &name)
{
    return TestWorkPath("fixtures/" + name);
}

// A binary PPM (maxval 255) as a packed 24-bit DIB; null when unreadable.
inline DibPtr ReadPpm(const std::string &path)
{
    TestPnm p;
    if (!TestReadPnm(path, &p) || p.channels != 3)
        return DibPtr();
    return MakeDib(p.width, p.height, [&p](int x, int y) {
        const unsigned char *s = p.At(x, y);
        return Bgr{s[2], s[1], s[0]};
    });
}

// Number of pixels of the rectangle [x0, x1) x [y0, y1) where a and b differ (all pixels
// of a and b when the sizes differ).
inline int CountDiff(const BMIF *a, const BMIF *b, int x0, int y0, int x1, int y1)
{
    if (!a || !b || a->biWidth != b->biWidth || a->biHeight != b->biHeight)
        return -1;
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            n += !(GetPx(a, x, y) == GetPx(b, x, y));
    return n;
}
inline int CountDiffAll(const BMIF *a, const BMIF *b)
{
    return a && b ? CountDiff(a, b, 0, 0, a->biWidth, a->biHeight) : -1;
}

#endif
