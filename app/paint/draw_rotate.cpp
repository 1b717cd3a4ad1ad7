// Rotation with mask and alpha, mirror and gradation of pictures (draw_raster.h).
#include "draw_raster.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "draw_geom.h"
#include "draw_warp.h"

namespace {

// Called before the arguments are checked, so an early return of the caller leaves null in the
// outs and no stale pointers.
void FreeOuts(TileImage **outImage, TileImage **outMask, Plane **outAlpha)
{
    if (outImage) {
        TileImageFree(*outImage);
        *outImage = nullptr;
    }
    if (outMask) {
        TileImageFree(*outMask);
        *outMask = nullptr;
    }
    if (outAlpha) {
        PlaneFree(*outAlpha);
        *outAlpha = nullptr;
    }
}

// The pictures made as TileImages and a plane, all or none; the pictures are freed.
void TakeResults(BMIF *image, BMIF *mask, BYTE *alpha, int width, int height, TileImage **outImage,
                 TileImage **outMask, Plane **outAlpha)
{
    TileImage *ti = image ? TileImageFromDib(image) : nullptr;
    TileImage *tm = mask ? TileImageFromDib(mask) : nullptr;
    Plane *pa = alpha ? PlaneFromBytes(width, height, alpha) : nullptr;
    // A missing alpha is no failure, but an alpha that could not be made into a plane is: then
    // nothing is handed out and whatever was made is freed.
    if (ti && tm && (!alpha || pa)) {
        *outImage = ti;
        *outMask = tm;
        if (outAlpha)
            *outAlpha = pa;
        else
            PlaneFree(pa);
    } else {
        TileImageFree(ti);
        TileImageFree(tm);
        PlaneFree(pa);
    }
    // The packed buffers are freed on success and on failure alike, so the caller must not touch
    // them after the call.
    RasFree(image);
    RasFree(mask);
    RasFree(alpha);
}

bool QuarterTurn(double angle)
{
    // fmod keeps the sign, so -90 becomes 270 after the correction, and 450 becomes 90. The
    // comparison is exact: 90.001 is not a quarter turn.
    double a = fmod(angle, 360);
    if (a < 0)
        a += 360;
    return a == 0 || a == 90 || a == 180 || a == 270;
}

// Rounds to nearest by adding 0.5 before the cut: from 200 to 100 at t = 0.25 is trunc(175.5) =
// 175.
inline BYTE Lerp(int from, int to, double t)
{
    double v = trunc(from + t * (to - from) + 0.5);
    return (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

BMIF *DrawCreateSameBmif(const RGBQUAD *table, int colourCount, int bits, int width, int height)
{
    // With the used-colours field 0 a palette picture's table is as long as its depth
    // allows: make it that long, so that the pixels stay where the header says.
    RGBQUAD full[256];
    if (bits <= 8 && bits > 0) {
        int n = 1 << bits;
        memset(full, 0, sizeof full);
        // A shorter table is filled up with black: 10 colours at 4 bits give 16 entries, the last
        // 6 zero. A longer one is cut at n, which also keeps the copy inside the local array.
        if (table && colourCount > 0)
            memcpy(full, table, sizeof(RGBQUAD) * (colourCount < n ? colourCount : n));
        table = full;
        colourCount = n;
    }
    BMIF *b = RasCreateSameParamBMIF(table, colourCount, width, height, bits);
    if (b) {
        // Cleared only after creation, when the table already has the full length that a 0 in this
        // field stands for.
        b->biClrUsed = 0;
        b->biClrImportant = 0;
    }
    return b;
}

void DrawRotateWithAlpha(const BMIF *image, const BMIF *mask, const BYTE *alpha, TileImage **outImage,
                         TileImage **outMask, Plane **outAlpha, int pivotX, int pivotY, double angle, int copyType,
                         COLORREF background, int smooth)
{
    FreeOuts(outImage, outMask, outAlpha);
    if (!image || !mask || !outImage || !outMask || image->biWidth <= 0 || image->biHeight <= 0 || !isfinite(angle))
        return;
    int w = image->biWidth, h = image->biHeight;
    // Size: the rotated box of the picture's pixel positions.
    POINT pivot = {pivotX, pivotY};
    int left, top, right, bottom;
    RasRotateVecsCalc(&pivot, angle, 0, 0, w - 1, h - 1, &left, &top, &right, &bottom, nullptr);
    // The box edges are inclusive pixel positions, hence the + 1: 0 to 99 are 100 columns.
    int64_t outW = (int64_t)right - left + 1, outH = (int64_t)bottom - top + 1;
    if (outW <= 0 || outH <= 0 || outW > INT32_MAX || outH > INT32_MAX)
        return;
    // The corner pixels' centres turned about the pivot's centre, then moved so that the
    // least of them sits at the centre of output pixel (0, 0).
    DrawRealPoint centre = {pivotX + 0.5, pivotY + 0.5};
    const DrawRealPoint corners[4] = {{0.5, 0.5}, {w - 0.5, 0.5}, {w - 0.5, h - 0.5}, {0.5, h - 0.5}};
    DrawRealPoint turned[4];
    for (int k = 0; k < 4; ++k)
        DrawRotatePoint(centre, angle, corners[k], &turned[k]);
    double lx = turned[0].x, ly = turned[0].y;
    for (int k = 1; k < 4; ++k) {
        lx = fmin(lx, turned[k].x);
        ly = fmin(ly, turned[k].y);
    }
    // Where the centre of source pixel (0, 0) lands in the output. The shift by the least corner
    // takes the pivot's position out of the result.
    double x0 = turned[0].x + 0.5 - lx, y0 = turned[0].y + 0.5 - ly;
    double c = DrawCosDeg(angle), s = DrawSinDeg(angle);
    // Solves x' = x * c + y * s + tx, y' = -x * s + y * c + ty for the point (0.5, 0.5) that must
    // land on (x0, y0). For a 100 x 50 picture turned by 90 degrees, x0 = 0.5 and y0 = 99.5 give
    // tx = 0 and ty = 100, so the top left pixel ends at the bottom left.
    double tx = x0 - 0.5 * c - 0.5 * s, ty = y0 + 0.5 * s - 0.5 * c;
    // At right angles pixel centres fall on pixel centres, so there is nothing to blend.
    if (QuarterTurn(angle))
        smooth = 0;
    // (straight into tiles: packed pictures copied into tiles afterwards would double the
    // memory a large rotation touches)
    WarpSimilarityTiled(outImage, outMask, outAlpha, image, mask, alpha, (int)outW, (int)outH, copyType == 0,
                        background, smooth, angle, tx, ty, 1, 1);
}

// Works on a packed copy and writes it back at the end, so when memory runs out the picture stays
// as it was.
void DrawMirror(TileImage *image, int upsideDown)
{
    BMIF *dib = TileImageToDib(image);
    if (!dib)
        return;
    int w = dib->biWidth, h = dib->biHeight, bytes = dib->biBitCount / 8;
    size_t stride = (((size_t)w * dib->biBitCount + 31) / 32) * 4;
    BYTE *bits = RasBmifBits(dib);
    if (upsideDown) {
        BYTE *tmp = (BYTE *)RasMalloc((int)stride);
        if (!tmp) {
            RasFree(dib);
            return;
        }
        // Half the rows are enough, as each step swaps two: with h = 5, rows 0 and 4, then 1 and
        // 3; the middle row stays.
        for (int r = 0; r < h / 2; ++r) {
            BYTE *a = bits + (size_t)r * stride, *b = bits + (size_t)(h - 1 - r) * stride;
            memcpy(tmp, a, stride);
            memcpy(a, b, stride);
            memcpy(b, tmp, stride);
        }
        RasFree(tmp);
    } else if (bytes > 0) {
        for (int r = 0; r < h; ++r) {
            BYTE *row = bits + (size_t)r * stride;
            for (int c = 0; c < w / 2; ++c) {
                BYTE *a = row + (size_t)c * bytes, *b = row + (size_t)(w - 1 - c) * bytes;
                // Swaps whole pixels and keeps the byte order within each, so the colours do not
                // change.
                for (int k = 0; k < bytes; ++k) {
                    BYTE t = a[k];
                    a[k] = b[k];
                    b[k] = t;
                }
            }
        }
    }
    TileImagePutPackedDib(image, 0, 0, w, h, dib, 0, 0);
    RasFree(dib);
}

void DrawGradation(const BMIF *image, const BMIF *mask, const BYTE *alpha, TileImage **outImage,
                   TileImage **outMask, Plane **outAlpha, int startX, int startY, int endX, int endY,
                   COLORREF startColour, COLORREF endColour)
{
    FreeOuts(outImage, outMask, outAlpha);
    if (!image || !mask || !outImage || !outMask)
        return;
    int w = image->biWidth, h = image->biHeight, d = image->biBitCount;
    // Palette pictures are refused because the blended colours are written straight into the
    // pixels. Equal size and depth let one stride and one offset serve picture and mask.
    if ((d != 16 && d != 24 && d != 32) || w <= 0 || h <= 0 || image->biCompression != 0 ||
        mask->biWidth != w || mask->biHeight != h || mask->biBitCount != d || mask->biCompression != 0)
        return;
    BMIF *ni = DrawCreateSameBmif(RasBmifPalette(image), RasGetColorCntFromBMIF(image), d, w, h);
    BMIF *nm = DrawCreateSameBmif(RasBmifPalette(mask), RasGetColorCntFromBMIF(mask), d, w, h);
    if (!ni || !nm) {
        RasFree(ni);
        RasFree(nm);
        return;
    }
    size_t stride = (((size_t)w * d + 31) / 32) * 4;
    const BYTE *mbits = RasBmifBits(mask);
    BYTE *ib = RasBmifBits(ni), *mb = RasBmifBits(nm);
    // All zero means a black picture with every pixel selected, so the loop writes only gradient
    // colours and the white of unselected mask pixels.
    memset(ib, 0, stride * h);
    memset(mb, 0, stride * h);
    double dx = (double)endX - startX, dy = (double)endY - startY;
    double length2 = dx * dx + dy * dy; // 0: every selected pixel takes the start colour
    const int from[3] = {GetBValue(startColour), GetGValue(startColour), GetRValue(startColour)};
    const int to[3] = {GetBValue(endColour), GetGValue(endColour), GetRValue(endColour)};
    int bytes = d / 8;
    for (int i = 0; i < h; ++i) { // i counted from the top
        const BYTE *m = mbits + (size_t)(h - 1 - i) * stride;
        BYTE *p = ib + (size_t)(h - 1 - i) * stride, *q = mb + (size_t)(h - 1 - i) * stride;
        for (int j = 0; j < w; ++j) {
            const BYTE *mp = m + (size_t)j * bytes;
            // Bit 15 at 16 bits and the fourth byte at 32 bits are left out of the test for black.
            bool selected = d == 16 ? ((mp[0] | mp[1] << 8) & 0x7FFF) == 0 : (mp[0] | mp[1] | mp[2]) == 0;
            BYTE *pp = p + (size_t)j * bytes, *qp = q + (size_t)j * bytes;
            if (!selected) {
                if (d == 16) {
                    qp[0] = 0xFF;
                    qp[1] = 0x7F;
                } else {
                    qp[0] = qp[1] = qp[2] = 255;
                }
                continue;
            }
            // Position along the line from start to end, 0 at the start and 1 at the end. From (0,
            // 0) to (10, 0), pixel (5, 7) gives 50 / 100 = 0.5: pixels on one perpendicular share
            // a colour.
            double t = length2 > 0 ? (dx * (j - startX) + dy * (i - startY)) / length2 : 0;
            BYTE c[3];
            // Before the start and beyond the end the plain end colours continue.
            for (int k = 0; k < 3; ++k)
                c[k] = t <= 0 ? (BYTE)from[k] : t >= 1 ? (BYTE)to[k] : Lerp(from[k], to[k], t);
            if (d == 16) {
                // Keeps the top 5 bits of each channel, red highest: red 200, green 100, blue 50
                // become 25, 12, 6, the word 0x6586, stored as 0x86, 0x65.
                unsigned v = (unsigned)(c[2] >> 3) << 10 | (unsigned)(c[1] >> 3) << 5 | (unsigned)(c[0] >> 3);
                pp[0] = (BYTE)v;
                pp[1] = (BYTE)(v >> 8);
            } else {
                pp[0] = c[0];
                pp[1] = c[1];
                pp[2] = c[2];
            }
        }
    }
    BYTE *a = nullptr;
    if (alpha) {
        a = (BYTE *)RasMalloc(w * h);
        if (a)
            memcpy(a, alpha, (size_t)w * h);
    }
    // Without memory for the alpha nothing is returned; the outs are null since FreeOuts.
    if (alpha && !a) {
        RasFree(ni);
        RasFree(nm);
        return;
    }
    // Ownership of ni, nm and a passes on here, so nothing is left to free.
    TakeResults(ni, nm, a, w, h, outImage, outMask, outAlpha);
}
