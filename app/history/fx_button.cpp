// The button form: a bevelled border band.
#include "fx.h"
#include "fx_internal.h"

namespace {

// Adds v to the three channels of pixel (row r from the top, column c), clamped.
struct Bevel {
    BMIF *dib;     // the picture changed in place
    size_t stride; // bytes per memory row
    void Add(int r, int c, int v) const
    {
        BYTE *p = FxRowTop(dib, stride, r) + 3 * (size_t)c;
        for (int k = 0; k < 3; k++) {
            int n = p[k] + v;
            p[k] = (BYTE)(n < 0 ? 0 : n > 255 ? 255 : n);
        }
    }
    void Span(int r, int c0, int c1, int v) const
    {
        for (int c = c0; c <= c1; c++)
            Add(r, c, v);
    }
};

}  // namespace

void FxButtonStart(int settingDelta, int settingWidth, int *delta, int *width)
{
    *delta = settingDelta >= 1 && settingDelta <= 255 ? settingDelta : 60;
    *width = settingWidth >= 1 && settingWidth <= 1024 ? settingWidth : 10;
}

BMIF *FxButtonImage(const BMIF *dib, int delta, int borderWidth)
{
    if (!dib || dib->biBitCount != 24)
        return nullptr;
    BMIF *out = FxCopy24(dib);
    if (!out)
        return nullptr;
    const int w = out->biWidth, h = out->biHeight, o = delta;
    int d = borderWidth;
    if (d > w / 2)
        d = w / 2;
    if (d > h / 2)
        d = h / 2;
    if (d < 0)
        d = 0;
    const Bevel b = {out, (size_t)RasStride(w, 24)};
    // top face
    for (int r = 0; r < d; r++)
        b.Span(r, r, w - 1 - r, o);
    // left face
    for (int r = 1; r < d; r++)
        b.Span(r, 0, r - 1, o);
    for (int r = d; r <= h - 2; r++) {
        int k = d;
        if (k > h - 1 - r)
            k = h - 1 - r;
        if (k > w)
            k = w;
        b.Span(r, 0, k - 1, o);
    }
    // bottom face
    for (int t = 0; t < d; t++)
        b.Span(h - d + t, d - 1 - t, w - d - 1 + t, -o);
    // right face
    for (int r = 1; r <= h - d - 1; r++) {
        int k = d < r ? d : r;
        b.Span(r, w - k, w - 1, -o);
    }
    for (int t = 0; t < d; t++)
        b.Span(h - d + t, w - d + t, w - 1, -o);
    // top-left corner diagonal and its two sides
    const int o2 = o / 2;
    for (int t = 0; t < d; t++)
        b.Add(t, t, o);
    for (int t = 0; t < d && t + 1 < w; t++)
        b.Add(t, t + 1, o2);
    for (int t = 0; t < d && t + 1 < h; t++)
        b.Add(t + 1, t, o2);
    // bottom-right corner diagonal and its two sides
    for (int t = 0; t < d; t++)
        b.Add(h - 1 - t, w - 1 - t, -o);
    for (int t = 0; t < d && w - 2 - t >= 0; t++)
        b.Add(h - 1 - t, w - 2 - t, -o2);
    for (int t = 0; t < d && h - 2 - t >= 0; t++)
        b.Add(h - 2 - t, w - 1 - t, -o2);
    return out;
}
