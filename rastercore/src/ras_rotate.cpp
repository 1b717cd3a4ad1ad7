// Rotated copies of a picture and of its alpha plane, and the rotated outline of a
// rectangle.
//
// Every output pixel is mapped back into the source and takes the pixel found there
// (truncating, no filtering), so depth and colour table stay as they are; pixels that
// map outside the source take the background. Quarter turns are exact and run as
// strided copies in cache-sized tiles; other angles compute both source coordinates per
// pixel. Either way the output is made in bands of rows, on several threads for a big
// picture (ras_bands.h).
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "pixhub.h"
#include "pixsize.h"
#include "ras_bands.h"
#include "ras_pixels.h"

namespace {

const double kPi = 3.14159265358979323846;

// Side of the square tiles of the quarter-turn copy, and rows of a band of any rotation.
const int kRasRotateTile = 64;

// Cosine and sine, exact at 0, 90, 180 and 270 degrees.
void RasExactCosSin(double degrees, double *c, double *s)
{
    if (degrees == 0) {
        *c = 1, *s = 0;
    } else if (degrees == 90) {
        *c = 0, *s = 1;
    } else if (degrees == 180) {
        *c = -1, *s = 0;
    } else if (degrees == 270) {
        *c = 0, *s = -1;
    } else {
        *c = cos(degrees * kPi / 180);
        *s = sin(degrees * kPi / 180);
    }
}

// A double truncated toward zero into an int, saturating at the int range (0 for NaN).
int RasTruncInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return 0x7FFFFFFF;
    if (v <= -2147483648.0)
        return (int)0x80000000;
    return (int)v;
}

// The rotated corners (pixel centres) of the rectangle (x0, y0)-(x1, y1) about cx, cy,
// each as X' - 0.5 and Y' - 0.5 before truncation.
void RasRotateCorners(double cx, double cy, double degrees, double x0, double y0, double x1, double y1,
                      double px[4], double py[4])
{
    double c, s;
    RasExactCosSin(degrees, &c, &s);
    const double xs[4] = {x0, x1, x1, x0};
    const double ys[4] = {y0, y0, y1, y1};
    double ox = cx + 0.5, oy = cy + 0.5;
    for (int k = 0; k < 4; k++) {
        double dx = (xs[k] + 0.5) - ox, dy = (ys[k] + 0.5) - oy;
        px[k] = ox + c * dx + s * dy - 0.5;
        py[k] = oy + c * dy - s * dx - 0.5;
    }
}

// Geometry of a rotated w x h picture: inverse coefficients, the box's corner and size.
// False when the box does not fit 32-bit sizes or the angle is not a number.
struct RasRotation {
    double c, m;      // source x = X c + Y m, source y = Y c - X m
    int minx, miny;   // box corner in rotated coordinates
    int width, height;
};

bool RasRotateGeometry(int w, int h, double degrees, RasRotation *r)
{
    if (!isfinite(degrees))
        return false;
    // Turns of 360 or more either way come off, keeping the sign (-370 gives -10).
    if (degrees >= 360 || degrees <= -360) {
        double n = trunc(trunc(degrees) / 360);
        degrees -= 360 * n;
    }
    double px[4], py[4];
    RasRotateCorners(0, 0, degrees, 0, 0, w - 1, h - 1, px, py);
    double lx = px[0], hx = px[0], ly = py[0], hy = py[0];
    for (int k = 1; k < 4; k++) {
        lx = fmin(lx, px[k]), hx = fmax(hx, px[k]);
        ly = fmin(ly, py[k]), hy = fmax(hy, py[k]);
    }
    double minx = trunc(lx), miny = trunc(ly), maxx = trunc(hx), maxy = trunc(hy);
    double nw = maxx - minx + 1, nh = maxy - miny + 1;
    if (minx < -2147483647.0 || miny < -2147483647.0 || nw > 2147483647.0 || nh > 2147483647.0 ||
        maxx > 2147483647.0 || maxy > 2147483647.0) {
        return false;
    }
    double s;
    RasExactCosSin(degrees, &r->c, &s);
    r->m = -s;
    r->minx = (int)minx;
    r->miny = (int)miny;
    r->width = (int)nw;
    r->height = (int)nh;
    return true;
}

// ---------------------------------------------------------------------------
// Pixel passes
// ---------------------------------------------------------------------------

template <int Bytes>
void RasCopyPixel(BYTE *d, const BYTE *s)
{
    for (int k = 0; k < Bytes; k++)
        d[k] = s[k];
}

// Four 3-byte pixels gathered from in[0], in[step], in[2 step], in[3 step] and stored as
// three 32-bit words: each pixel is read with one 4-byte load (its byte after it is
// dropped), which the caller allows only where that byte lies inside the picture's block.
inline void RasCopyFour24(BYTE *out, const BYTE *in, ptrdiff_t step)
{
    uint32_t p0, p1, p2, p3;
    memcpy(&p0, in, 4);
    memcpy(&p1, in + step, 4);
    memcpy(&p2, in + 2 * step, 4);
    memcpy(&p3, in + 3 * step, 4);
    uint32_t w0 = (p0 & 0xFFFFFFu) | p1 << 24;
    uint32_t w1 = (p1 >> 8 & 0xFFFFu) | p2 << 16;
    uint32_t w2 = (p2 >> 16 & 0xFFu) | p3 << 8;
    memcpy(out, &w0, 4);
    memcpy(out + 4, &w1, 4);
    memcpy(out + 8, &w2, 4);
}

// Quarter turns (c and m whole numbers, every output pixel inside the source), output
// rows i0 to i1 - 1: the source address moves by a fixed step per output column and per
// output row. The copy runs in square tiles, so that the source rows a tile reads stay in
// the cache while its output rows are written; 3-byte pixels go four at a time as whole
// words, except in the one tile that reads the last pixel of the block (a 4-byte load
// there would read past it).
template <int Bytes>
void RasRotateQuarter(const RasPixView *dst, const RasPixView *src, const RasRotation *r, int i0, int i1)
{
    int c = (int)r->c, m = (int)r->m;
    // Source position of output (0, 0) and the steps, as memory offsets.
    int sx0 = r->minx * c + r->miny * m;
    int sy0 = r->miny * c - r->minx * m;
    const BYTE *origin = RasImageRow(src, sy0) + (ptrdiff_t)sx0 * Bytes;
    ptrdiff_t stepX = (ptrdiff_t)c * Bytes + (ptrdiff_t)m * src->stride;   // sx += c, sy -= m
    ptrdiff_t stepY = (ptrdiff_t)m * Bytes - (ptrdiff_t)c * src->stride;   // sx += m, sy += c
    // The output pixel that reads the block's last source pixel (top row, last column).
    const BYTE *last = RasImageRow(src, 0) + (ptrdiff_t)(src->width - 1) * Bytes;
    int lastI = -1, lastJ = -1;
    if (Bytes == 3) {
        const int is[2] = {0, dst->height - 1}, js[2] = {0, dst->width - 1};
        for (int a = 0; a < 2; a++)
            for (int b = 0; b < 2; b++)
                if (origin + (ptrdiff_t)is[a] * stepY + (ptrdiff_t)js[b] * stepX == last) {
                    lastI = is[a];
                    lastJ = js[b];
                }
    }
    const int tile = kRasRotateTile;
    for (int ti = i0; ti < i1; ti += tile) {
        int iend = ti + tile < i1 ? ti + tile : i1;
        for (int tj = 0; tj < dst->width; tj += tile) {
            int jend = tj + tile < dst->width ? tj + tile : dst->width;
            bool words = Bytes == 3 && lastI >= 0 && !(lastI >= ti && lastI < iend && lastJ >= tj && lastJ < jend);
            for (int i = ti; i < iend; i++) {
                BYTE *out = RasImageRow(dst, i) + (size_t)tj * Bytes;
                const BYTE *in = origin + (ptrdiff_t)i * stepY + (ptrdiff_t)tj * stepX;
                int j = tj;
                if (words) {
                    for (; j + 4 <= jend; j += 4, out += 12, in += 4 * stepX)
                        RasCopyFour24(out, in, stepX);
                }
                for (; j < jend; j++, out += Bytes, in += stepX)
                    RasCopyPixel<Bytes>(out, in);
            }
        }
    }
}

// Any angle and depth, output rows i0 to i1 - 1: both source coordinates computed per pixel.
void RasRotateGeneral(const RasPixView *dst, const RasPixView *src, const RasRotation *r, DWORD background, int i0,
                      int i1)
{
    int depth = dst->depth;
    double sw = src->width, sh = src->height;
    for (int i = i0; i < i1; i++) {
        BYTE *out = RasImageRow(dst, i);
        if (depth < 8)
            memset(out, 0, RasUsedRowBytes(dst->width, depth));
        double Y = (double)i + r->miny;
        double ym = Y * r->m, yc = Y * r->c;
        for (int j = 0; j < dst->width; j++) {
            double X = (double)j + r->minx;
            double fx = X * r->c + ym;
            double fy = yc - X * r->m;
            DWORD v = background;
            // trunc(f) lies in 0..n-1 exactly when -1 < f < n.
            if (fx > -1.0 && fx < sw && fy > -1.0 && fy < sh)
                v = RasGetRaw(RasImageRow(src, (int)fy), (int)fx, depth);
            RasPutRaw(out, j, depth, v);
        }
    }
}

// Whether the quarter-turn copy applies: whole-number coefficients, a byte-sized depth,
// and the four output corners inside the source (then every pixel is, the map being linear).
bool RasIsQuarter(const RasPixView *dst, const RasPixView *src, const RasRotation *r)
{
    if (dst->depth < 8 || r->c != trunc(r->c) || r->m != trunc(r->m))
        return false;
    const int is[2] = {0, dst->height - 1}, js[2] = {0, dst->width - 1};
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2; b++) {
            double X = (double)js[b] + r->minx, Y = (double)is[a] + r->miny;
            double fx = X * r->c + Y * r->m, fy = Y * r->c - X * r->m;
            if (fx < 0 || fx >= src->width || fy < 0 || fy >= src->height)
                return false;
        }
    return true;
}

// One rotation shared by the bands that make it.
struct RasRotateRun {
    const RasPixView *dst;  // the output
    const RasPixView *src;  // the picture turned
    const RasRotation *r;   // the geometry
    DWORD background;       // raw pixel of uncovered output
    bool quarter;           // whether the quarter-turn copy applies
};

// Band number band: kRasRotateTile output rows (fewer in the last), each written once
// and whole, padding included, so that a fresh block's pages are touched by one writer.
void RasRotateBand(void *context, int band)
{
    const RasRotateRun *run = static_cast<const RasRotateRun *>(context);
    const RasPixView *dst = run->dst;
    int i0 = band * kRasRotateTile;
    int i1 = dst->height - i0 > kRasRotateTile ? i0 + kRasRotateTile : dst->height;
    if (run->quarter) {
        switch (dst->depth) {
        case 8: RasRotateQuarter<1>(dst, run->src, run->r, i0, i1); break;
        case 16: RasRotateQuarter<2>(dst, run->src, run->r, i0, i1); break;
        case 24: RasRotateQuarter<3>(dst, run->src, run->r, i0, i1); break;
        default: RasRotateQuarter<4>(dst, run->src, run->r, i0, i1); break;
        }
    } else {
        RasRotateGeneral(dst, run->src, run->r, run->background, i0, i1);
    }
    int used = RasUsedRowBytes(dst->width, dst->depth);
    for (int i = i0; i < i1; i++)
        memset(RasImageRow(dst, i) + used, 0, dst->stride - used);
}

void RasRotatePixels(const RasPixView *dst, const RasPixView *src, const RasRotation *r, DWORD background)
{
    RasRotateRun run = {dst, src, r, background, RasIsQuarter(dst, src, r)};
    int bands = (int)(((int64_t)dst->height + kRasRotateTile - 1) / kRasRotateTile);
    RasRunBands(bands, (double)dst->width * dst->height, RasRotateBand, &run);
}

// The raw pixel of the background colour (0x00BBGGRR) at the picture's depth.
DWORD RasBackgroundPixel(const BMIF *bmif, COLORREF colour)
{
    int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    switch (bmif->biBitCount) {
    case 16: return (DWORD)((RasTo5(r) << 10) | (RasTo5(g) << 5) | RasTo5(b));
    case 24:
    case 32: return (DWORD)(b | (g << 8) | (r << 16));
    default: break;
    }
    // Palette pictures: the first entry of that colour; without one, the nearest entry.
    int n = RasGetColorCntFromBMIF(bmif);
    const RGBQUAD *pal = RasBmifPalette(bmif);
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < n && i < (1 << bmif->biBitCount); i++) {
        long dr = pal[i].rgbRed - r, dg = pal[i].rgbGreen - g, db = pal[i].rgbBlue - b;
        long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
            if (d == 0)
                break;
        }
    }
    return (DWORD)best;
}

}  // namespace

extern "C" {

void WINAPI RasRotateVecsCalc(const POINT *centre, double degrees, int x0, int y0, int x1, int y1, int *minx,
                              int *miny, int *maxx, int *maxy, POINT *corners)
{
    double cx = centre ? centre->x : 0, cy = centre ? centre->y : 0;
    double px[4], py[4];
    RasRotateCorners(cx, cy, degrees, x0, y0, x1, y1, px, py);
    double lx = px[0], hx = px[0], ly = py[0], hy = py[0];
    for (int k = 1; k < 4; k++) {
        lx = fmin(lx, px[k]), hx = fmax(hx, px[k]);
        ly = fmin(ly, py[k]), hy = fmax(hy, py[k]);
    }
    if (minx)
        *minx = RasTruncInt(lx);
    if (miny)
        *miny = RasTruncInt(ly);
    if (maxx)
        *maxx = RasTruncInt(hx);
    if (maxy)
        *maxy = RasTruncInt(hy);
    if (corners) {
        for (int k = 0; k < 4; k++) {
            corners[k].x = RasTruncInt(px[k]);
            corners[k].y = RasTruncInt(py[k]);
        }
        corners[4] = corners[0];
    }
}

BMIF *WINAPI RasConvOneDataRotate(const BMIF *bmif, double degrees, COLORREF background)
{
    RasPixView src;
    if (!RasViewOfBmif(bmif, &src))
        return nullptr;
    RasRotation r;
    if (!RasRotateGeometry(src.width, src.height, degrees, &r)) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    BMIF *out = RasCreateSameParamBMIF(RasBmifPalette(bmif), RasGetColorCntFromBMIF(bmif), r.width, r.height,
                                       src.depth);
    if (!out)
        return nullptr;
    RasPixView dst;
    RasViewOfBmif(out, &dst);
    RasRotatePixels(&dst, &src, &r, RasBackgroundPixel(bmif, background));
    return out;
}

int WINAPI RasConvOneDataRotateWithAlpha(BMIF **out, BYTE **alphaOut, const BMIF *bmif, const BYTE *alpha,
                                         double degrees, COLORREF background)
{
    if (out)
        *out = nullptr;
    if (alphaOut)
        *alphaOut = nullptr;
    if (!out || (alpha && !alphaOut))
        return 0;
    BMIF *pic = RasConvOneDataRotate(bmif, degrees, background);
    if (!pic)
        return 0;
    if (!alpha) {
        *out = pic;
        return 1;
    }
    // The plane turns as 8-bit data with the same geometry; uncovered alpha is 0.
    RasRotation r;
    RasRotateGeometry(bmif->biWidth, bmif->biHeight, degrees, &r);
    int32_t bytes = PixPlaneBytes(r.width, r.height);
    BYTE *plane = bytes < 0 ? nullptr : static_cast<BYTE *>(RasMalloc(bytes));
    if (!plane) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        RasFree(pic);
        return 0;
    }
    RasPixView src = {const_cast<BYTE *>(alpha), (int)bmif->biWidth, (int)bmif->biHeight, 8, (int)bmif->biWidth};
    RasPixView dst = {plane, r.width, r.height, 8, r.width};
    RasRotatePixels(&dst, &src, &r, 0);
    *out = pic;
    *alphaOut = plane;
    return 1;
}

}  // extern "C"
