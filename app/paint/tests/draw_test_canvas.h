// A white 24-bit DIB section with a memory DC for the engine's drawing tests, with pixel
// reads that do not go through the engine.
#ifndef SK_DRAW_TEST_CANVAS_H
#define SK_DRAW_TEST_CANVAS_H

#include <windows.h>
#include <string.h>

#include "tiles.h"

struct TestCanvas {
    DibSection *section = nullptr; // the surface
    HDC dc = nullptr;              // memory DC with the section selected
    HGDIOBJ old = nullptr;         // the DC's bitmap before
    int width = 0, height = 0;     // pixels

    TestCanvas(int w, int h) : width(w), height(h)
    {
        section = DibCreateSection(24, w, h, 0, nullptr);
        dc = CreateCompatibleDC(nullptr);
        if (section && dc)
            old = SelectObject(dc, section->bitmap);
        Clear(RGB(255, 255, 255));
    }
    ~TestCanvas()
    {
        if (dc) {
            SelectObject(dc, old);
            DeleteDC(dc);
        }
        DibFreeSection(section);
    }
    bool Ok() const { return section && dc; }
    int Stride() const { return ((width * 24 + 31) / 32) * 4; }
    BYTE *At(int x, int y) const { return section->bits + (size_t)Stride() * (height - 1 - y) + x * 3; }
    void Clear(COLORREF c)
    {
        if (!section)
            return;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                BYTE *p = At(x, y);
                p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
            }
    }
    COLORREF Pixel(int x, int y) const
    {
        GdiFlush();
        const BYTE *p = At(x, y);
        return RGB(p[2], p[1], p[0]);
    }
    // Pixels of that colour.
    int Count(COLORREF c) const
    {
        int n = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                n += Pixel(x, y) == c;
        return n;
    }
    bool SameAs(const TestCanvas &o) const
    {
        GdiFlush();
        for (int y = 0; y < height; y++)
            if (memcmp(At(0, y), o.At(0, y), (size_t)width * 3) != 0)
                return false;
        return true;
    }
};

#endif
