// The neighbourhood filters: 3 x 3 blur and sharpen, the shift and the emboss.
#include "fx.h"
#include "fx_internal.h"

#include <string.h>

BMIF *FxCopy24(const BMIF *dib)
{
    if (!dib || dib->biWidth <= 0 || dib->biHeight <= 0)
        return nullptr;
    if (dib->biBitCount == 24) {
        int size = RasGetBMIFSize(dib);
        BMIF *copy = size > 0 ? (BMIF *)RasMalloc(size) : nullptr;
        if (copy)
            memcpy(copy, dib, (size_t)size);
        return copy;
    }
    BYTE key[4] = {0, 0, 0, 0};
    // (another depth always gives a new block)
    return RasConvOneDataBitPerPixel((BMIF *)dib, 0, key, 24);
}

namespace {

// Per row of the picture, the 3 x 3 sums of every byte under the edge rule (a neighbour
// outside counts with the centre's own value): the sum over the clipped window plus
// (9 - pixels inside) times the centre. The callback gets the row (from the top), the
// input row and the sums (3 per pixel).
template <typename RowProc>
bool ForEachRowSums(const BMIF *src, RowProc proc)
{
    const int w = src->biWidth, h = src->biHeight;
    const size_t stride = (size_t)RasStride(w, 24);
    const BYTE *bits = RasBmifBits(src);
    int *vert = (int *)RasMalloc((int)((size_t)w * 3 * sizeof(int)));
    int *sums = (int *)RasMalloc((int)((size_t)w * 3 * sizeof(int)));
    bool ok = vert && sums;
    for (int y = 0; ok && y < h; y++) {
        const BYTE *row = bits + (size_t)(h - 1 - y) * stride;
        const BYTE *up = y > 0 ? row + stride : nullptr;        // rows are bottom-up in memory
        const BYTE *down = y < h - 1 ? row - stride : nullptr;
        const int rows = 1 + (up != nullptr) + (down != nullptr);
        const int n3 = w * 3;
        if (up && down)
            for (int i = 0; i < n3; i++)
                vert[i] = row[i] + up[i] + down[i];
        else if (up || down) {
            const BYTE *o = up ? up : down;
            for (int i = 0; i < n3; i++)
                vert[i] = row[i] + o[i];
        } else
            for (int i = 0; i < n3; i++)
                vert[i] = row[i];
        if (w == 1) {
            for (int c = 0; c < 3; c++)
                sums[c] = vert[c] + (9 - rows) * row[c];
        } else {
            const int edgeMissing = 9 - rows * 2;  // first and last column: two columns inside
            const int midMissing = 9 - rows * 3;
            for (int c = 0; c < 3; c++) {
                sums[c] = vert[c] + vert[3 + c] + edgeMissing * row[c];
                int last = n3 - 3 + c;
                sums[last] = vert[last] + vert[last - 3] + edgeMissing * row[last];
            }
            if (midMissing == 0)
                for (int i = 3; i < n3 - 3; i++)
                    sums[i] = vert[i - 3] + vert[i] + vert[i + 3];
            else
                for (int i = 3; i < n3 - 3; i++)
                    sums[i] = vert[i - 3] + vert[i] + vert[i + 3] + midMissing * row[i];
        }
        proc(y, row, sums);
    }
    RasFree(vert);
    RasFree(sums);
    return ok;
}

inline BYTE Clamp255(int v)
{
    return (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// floor(n / 24) clamped to 0..255, without a division: below 0 is 0, from 256 x 24 on is
// 255, and between, n x 2731 / 65536 is exact (its error stays below 1/24 of a step).
inline BYTE Div24Clamp(int n)
{
    return (unsigned)n < 256u * 24 ? (BYTE)(((unsigned)n * 2731u) >> 16) : n < 0 ? 0 : 255;
}

// floor(n / 6) clamped to 0..255 likewise (n x 10923 / 65536 exact below 256 x 6).
inline BYTE Div6Clamp(int n)
{
    return (unsigned)n < 256u * 6 ? (BYTE)(((unsigned)n * 10923u) >> 16) : n < 0 ? 0 : 255;
}

// The picture as 24 bits: the input itself when it is 24-bit already (nothing to free),
// else a converted copy in *owned (caller frees with RasFree).
inline const BMIF *As24(const BMIF *dib, BMIF **owned)
{
    *owned = nullptr;
    if (!dib || dib->biWidth <= 0 || dib->biHeight <= 0)
        return nullptr;
    if (dib->biBitCount == 24)
        return dib;
    *owned = FxCopy24(dib);
    return *owned;
}

}  // namespace

BMIF *FxBlurImage(const BMIF *dib, int mode)
{
    (void)mode;  // kept by the record only
    BMIF *src = FxCopy24(dib);
    BMIF *out = FxCopy24(src);
    BYTE lut[9 * 255 + 1];
    for (int s = 0; s <= 9 * 255; s++)
        lut[s] = (BYTE)((s + 4) / 9);
    const size_t stride = out ? (size_t)RasStride(out->biWidth, 24) : 0;
    const int h = out ? out->biHeight : 0, n3 = out ? out->biWidth * 3 : 0;
    BYTE *obits = out ? RasBmifBits(out) : nullptr;
    if (out && !ForEachRowSums(src, [&](int y, const BYTE *, const int *sums) {
            BYTE *o = obits + (size_t)(h - 1 - y) * stride;
            for (int i = 0; i < n3; i++)
                o[i] = lut[sums[i]];
        })) {
        RasFree(out);
        out = nullptr;
    }
    RasFree(src);
    return out;
}

BMIF *FxSharpenImage(const BMIF *dib, int force, int strength)
{
    BMIF *converted;
    const BMIF *src = As24(dib, &converted);
    BMIF *out = FxCopy24(src);
    const size_t stride = out ? (size_t)RasStride(out->biWidth, 24) : 0;
    const int h = out ? out->biHeight : 0, w = out ? out->biWidth : 0;
    BYTE *obits = out ? RasBmifBits(out) : nullptr;
    const int s = strength;
    if (out && !ForEachRowSums(src, [&](int y, const BYTE *row, const int *sums) {
            BYTE *o = obits + (size_t)(h - 1 - y) * stride;
            if (force) {
                // I + s (8 I - N) / 8 with N = S - I, halves up: floor((8 I + s (9 I - S) + 4) / 8)
                for (int i = 0; i < w * 3; i++) {
                    int v = 8 * row[i] + s * (9 * row[i] - sums[i]) + 4;
                    o[i] = Clamp255(v >> 3);  // (arithmetic shift: floor)
                }
            } else {
                // one correction s U / 24 for the three channels, U = sum of (8 I - N)
                for (int x = 0; x < w; x++) {
                    const BYTE *p = row + 3 * x;
                    const int *q = sums + 3 * x;
                    int su = s * (9 * (p[0] + p[1] + p[2]) - (q[0] + q[1] + q[2])) + 12;
                    o[3 * x] = Div24Clamp(24 * p[0] + su);
                    o[3 * x + 1] = Div24Clamp(24 * p[1] + su);
                    o[3 * x + 2] = Div24Clamp(24 * p[2] + su);
                }
            }
        })) {
        RasFree(out);
        out = nullptr;
    }
    if (converted)
        RasFree(converted);
    return out;
}

BMIF *FxShiftImage(const BMIF *dib, int dx, int dy)
{
    if (!dib || dib->biBitCount != 24 || dx < -1 || dx > 1 || dy < -1 || dy > 1)
        return nullptr;
    if (!dx && !dy)
        return (BMIF *)dib;
    BMIF *out = FxCopy24(dib);
    if (!out)
        return nullptr;
    const int w = dib->biWidth, h = dib->biHeight;
    const int sx = 2 * dx, sy = 2 * dy;
    const size_t stride = (size_t)RasStride(w, 24);
    BYTE *bits = RasBmifBits(out);
    // Horizontal step in place on each row: H(x) = I(x - sx) where inside, else I(x).
    if (sx != 0 && w > 2) {
        for (int y = 0; y < h; y++) {
            BYTE *row = bits + (size_t)y * stride;
            if (sx > 0)
                memmove(row + 3 * sx, row, (size_t)(w - sx) * 3);
            else
                memmove(row, row - 3 * sx, (size_t)(w + sx) * 3);
        }
    }
    // Vertical step on H: S(y) = H(y - sy), y counted from the top (memory rows bottom-up).
    if (sy != 0 && h > 2) {
        if (sy > 0)  // moving down: top row t takes row t - sy, i.e. memory row m takes m + sy
            memmove(bits, bits + (size_t)sy * stride, (size_t)(h - sy) * stride);
        else
            memmove(bits + (size_t)(-sy) * stride, bits, (size_t)(h + sy) * stride);
    }
    return out;
}

BMIF *FxEmbossImage(const BMIF *dib, int force, int oil, int offset, int right, int down, int depth)
{
    BMIF *converted;
    const BMIF *in = As24(dib, &converted);
    BMIF *s = in ? FxShiftImage(in, right ? 1 : -1, down ? 1 : -1) : nullptr;
    if (s) {
        const int g = (depth & 0xFF) + (oil ? 1 : 0);
        const int off = offset & 0xFF;
        const int w = in->biWidth, h = in->biHeight;
        const size_t stride = (size_t)RasStride(w, 24);
        const BYTE *ib = RasBmifBits(in);
        BYTE *sb = RasBmifBits(s);
        for (int y = 0; y < h; y++) {
            const BYTE *ir = ib + (size_t)y * stride;
            BYTE *sr = sb + (size_t)y * stride;
            for (int x = 0; x < w; x++, ir += 3, sr += 3) {
                if (force) {
                    for (int c = 0; c < 3; c++) {
                        int base = oil ? sr[c] : off;
                        sr[c] = Clamp255(base + (ir[c] - sr[c]) * g);
                    }
                } else {
                    int d = (ir[0] - sr[0]) + (ir[1] - sr[1]) + (ir[2] - sr[2]);
                    // base + D g / 3 to the nearest integer, halves up
                    if (oil)
                        for (int c = 0; c < 3; c++)
                            sr[c] = Div6Clamp(6 * sr[c] + 2 * d * g + 3);
                    else {
                        BYTE v = Div6Clamp(6 * off + 2 * d * g + 3);
                        sr[0] = sr[1] = sr[2] = v;
                    }
                }
            }
        }
    }
    if (converted)
        RasFree(converted);
    return s;
}
