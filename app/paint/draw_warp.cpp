// Four-corner warp (draw_warp.h).
#include "draw_warp.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "draw_bands.h"

namespace {

// A 24-bit picture's rows, addressed from the top.
struct WarpPicture {
    BYTE *bits;    // first stored (bottom) row
    int width;     // pixels
    int height;    // pixels
    size_t stride; // bytes of a row
};

inline size_t Stride24(int width)
{
    return ((size_t)width * 3 + 3) & ~(size_t)3;
}

bool ViewOf(const BMIF *b, WarpPicture *v)
{
    if (!b || b->biBitCount != 24 || b->biWidth <= 0 || b->biHeight <= 0 || b->biCompression != 0)
        return false;
    v->bits = RasBmifBits(b);
    v->width = b->biWidth;
    v->height = b->biHeight;
    v->stride = Stride24(b->biWidth);
    return true;
}

inline BYTE *PixelAt(const WarpPicture &v, int x, int y)
{
    return v.bits + (size_t)(v.height - 1 - y) * v.stride + (size_t)x * 3;
}

inline size_t AlphaIndex(int width, int height, int x, int y)
{
    return (size_t)(height - 1 - y) * (size_t)width + (size_t)x;
}

// Truncation towards minus infinity as the resamplers take pixel positions.
inline int FloorPos(double v)
{
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483647.0 || v != v)
        return INT32_MIN + 1;
    return v >= 0 ? (int)v : (int)(v - 0.999999);
}

// The outputs under construction: packed pictures (image set) or tiled pictures and a
// plane (tiledImage set). Initial contents: image black, mask white, alpha 0.
struct WarpOutput {
    int width;             // pixels
    int height;            // pixels
    BMIF *image;           // packed 24-bit image, or null
    BMIF *mask;            // packed 24-bit mask
    BYTE *alpha;           // packed alpha; null without source alpha
    WarpPicture pi;        // rows of image
    WarpPicture pm;        // rows of mask
    TileImage *tiledImage; // tiled image, or null
    TileImage *tiledMask;  // tiled mask
    Plane *tiledAlpha;     // alpha plane; null without source alpha
};

void FreeOutput(WarpOutput *o)
{
    RasFree(o->image);
    RasFree(o->mask);
    RasFree(o->alpha);
    TileImageFree(o->tiledImage);
    TileImageFree(o->tiledMask);
    PlaneFree(o->tiledAlpha);
    *o = WarpOutput{};
}

bool MakeOutput(WarpOutput *o, int width, int height, bool withAlpha)
{
    *o = WarpOutput{};
    if (width <= 0 || height <= 0 || (int64_t)Stride24(width) * height > INT32_MAX - 64)
        return false;
    o->width = width;
    o->height = height;
    o->image = RasCreateClearBMIFStruct(1, 24, width, height);
    o->mask = RasCreateClearBMIFStruct(1, 24, width, height);
    if (withAlpha)
        o->alpha = (BYTE *)RasMalloc(width * height);
    if (!o->image || !o->mask || (withAlpha && !o->alpha) || !ViewOf(o->image, &o->pi) || !ViewOf(o->mask, &o->pm)) {
        FreeOutput(o);
        return false;
    }
    memset(o->pi.bits, 0, o->pi.stride * (size_t)height);
    memset(o->pm.bits, 255, o->pm.stride * (size_t)height);
    if (o->alpha)
        memset(o->alpha, 0, (size_t)width * height);
    return true;
}

// The same as tiled pictures and a plane, written in place: no packed picture is made
// and copied into tiles afterwards.
bool MakeTiledOutput(WarpOutput *o, int width, int height, bool withAlpha)
{
    *o = WarpOutput{};
    if (width <= 0 || height <= 0)
        return false;
    o->width = width;
    o->height = height;
    o->tiledImage = TileImageCreate(24, width, height, 0, nullptr);
    o->tiledMask = TileImageCreate(24, width, height, 0, nullptr);
    if (withAlpha)
        o->tiledAlpha = PlaneCreateFilled(width, height, 0);
    if (!o->tiledImage || !o->tiledMask || (withAlpha && !o->tiledAlpha)) {
        FreeOutput(o);
        return false;
    }
    for (int i = 0; i < o->tiledImage->tileCount; ++i) {
        const TileImageTile &ti = o->tiledImage->tiles[i], &tm = o->tiledMask->tiles[i];
        memset(ti.bits, 0, Stride24(ti.header->biWidth) * (size_t)ti.header->biHeight);
        memset(tm.bits, 255, Stride24(tm.header->biWidth) * (size_t)tm.header->biHeight);
    }
    return true;
}

// Where an output row's pixels go from a column on: to the end of the row (packed) or of
// the column's tile (tiled).
struct WarpRow {
    BYTE *image; // the column's colour (3 bytes a pixel)
    BYTE *mask;  // its mask pixel (3 bytes a pixel)
    BYTE *alpha; // its alpha byte, or null without alpha
};

void OutputRow(const WarpOutput &o, int c, int r, WarpRow *row)
{
    if (o.image) {
        row->image = PixelAt(o.pi, c, r);
        row->mask = PixelAt(o.pm, c, r);
        row->alpha = o.alpha ? o.alpha + AlphaIndex(o.width, o.height, c, r) : nullptr;
        return;
    }
    int across = (o.width + TILE_SIZE - 1) / TILE_SIZE;
    int index = c / TILE_SIZE + r / TILE_SIZE * across, tc = c % TILE_SIZE, tr = r % TILE_SIZE;
    const TileImageTile &ti = o.tiledImage->tiles[index], &tm = o.tiledMask->tiles[index];
    size_t fromBottom = (size_t)(ti.header->biHeight - 1 - tr);
    row->image = ti.bits + fromBottom * Stride24(ti.header->biWidth) + (size_t)tc * 3;
    row->mask = tm.bits + fromBottom * Stride24(tm.header->biWidth) + (size_t)tc * 3;
    row->alpha = nullptr;
    if (o.tiledAlpha) {
        const PlaneTile &pt = o.tiledAlpha->tiles[index];
        row->alpha = pt.bytes + fromBottom * (size_t)pt.width + tc;
    }
}

// The source with what the resamplers ask of it.
struct WarpSource {
    WarpPicture image;  // colours
    WarpPicture mask;   // red byte 0 = selected
    const BYTE *alpha;  // or null
    bool transparent;   // leave out the background colour
    BYTE background[3]; // blue, green, red
};

// Whether source pixel (x, y) (inside) takes part; *isBackground tells a selected pixel
// of the background colour under the transparent flag.
inline bool Selected(const WarpSource &s, int x, int y, const BYTE **colour, bool *isBackground)
{
    if (PixelAt(s.mask, x, y)[2] != 0)
        return false;
    const BYTE *c = PixelAt(s.image, x, y);
    *colour = c;
    *isBackground = s.transparent && c[0] == s.background[0] && c[1] == s.background[1] && c[2] == s.background[2];
    return true;
}

// Nearest neighbour: pixel i of an output row takes source pixel (x, y).
inline void PutNearest(const WarpSource &s, const WarpRow &row, int i, int x, int y)
{
    const BYTE *colour;
    bool isBackground;
    if (!Selected(s, x, y, &colour, &isBackground))
        return;
    BYTE *d = row.image + (size_t)i * 3;
    BYTE *m = row.mask + (size_t)i * 3;
    if (isBackground) { // written black with a white mask: as the output starts
        d[0] = d[1] = d[2] = 0;
        m[0] = m[1] = m[2] = 255;
        return;
    }
    d[0] = colour[0];
    d[1] = colour[1];
    d[2] = colour[2];
    m[0] = m[1] = m[2] = 0;
    if (row.alpha)
        row.alpha[i] = s.alpha ? s.alpha[AlphaIndex(s.image.width, s.image.height, x, y)] : 255;
}

bool MakeSource(WarpSource *s, const BMIF *image, const BMIF *mask, const BYTE *alpha, int transparent,
                COLORREF background)
{
    if (!ViewOf(image, &s->image) || !ViewOf(mask, &s->mask) || s->mask.width != s->image.width ||
        s->mask.height != s->image.height)
        return false;
    s->alpha = alpha;
    s->transparent = transparent != 0;
    s->background[0] = GetBValue(background);
    s->background[1] = GetGValue(background);
    s->background[2] = GetRValue(background);
    return true;
}

// The host's progress indicator over the output rows.
struct WarpProgress {
    int shown; // the indicator is ours
    int last;  // last position set
};

void ProgressStart(WarpProgress *p)
{
    p->shown = DrawHostProgressBegin(0, 1000);
    p->last = -1;
}

void ProgressRow(WarpProgress *p, int row, int height)
{
    int pos = (int)((int64_t)(row + 1) * 1000 / height);
    if (p->shown && pos != p->last) {
        DrawHostProgressSetPos(pos);
        p->last = pos;
    }
}

void ProgressStop(WarpProgress *p)
{
    if (p->shown)
        DrawHostProgressEnd();
    p->shown = 0;
}

void HandOver(WarpOutput *o, BMIF **outImage, BMIF **outMask, BYTE **outAlpha)
{
    *outImage = o->image;
    *outMask = o->mask;
    if (outAlpha)
        *outAlpha = o->alpha;
    else
        RasFree(o->alpha);
    *o = WarpOutput{};
}

void HandOverTiled(WarpOutput *o, TileImage **outImage, TileImage **outMask, Plane **outAlpha)
{
    *outImage = o->tiledImage;
    *outMask = o->tiledMask;
    if (outAlpha)
        *outAlpha = o->tiledAlpha;
    else
        PlaneFree(o->tiledAlpha);
    *o = WarpOutput{};
}

bool ClearOuts(BMIF **outImage, BMIF **outMask, BYTE **outAlpha)
{
    if (outImage)
        *outImage = nullptr;
    if (outMask)
        *outMask = nullptr;
    if (outAlpha)
        *outAlpha = nullptr;
    return outImage && outMask;
}

// Sine and cosine of an angle in degrees, exact at the quarter turns.
void CosSin(double degrees, double *c, double *s)
{
    *c = DrawCosDeg(degrees);
    *s = DrawSinDeg(degrees);
}

bool RightAngle(double degrees)
{
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// The bilinear form Q(u, v) = C + A u + B v + D u v of a quad (corners at (-1, -1),
// (1, -1), (1, 1), (-1, 1) in order) and its inverse.
struct Bilinear {
    DrawRealPoint c, a, b, d; // the form's vectors
    double qa;                // u^2 coefficient of the inverse (constant per quad)
};

void MakeBilinear(const DrawRealPoint q[4], Bilinear *f)
{
    f->c = {(q[0].x + q[1].x + q[2].x + q[3].x) / 4, (q[0].y + q[1].y + q[2].y + q[3].y) / 4};
    f->a = {(-q[0].x + q[1].x + q[2].x - q[3].x) / 4, (-q[0].y + q[1].y + q[2].y - q[3].y) / 4};
    f->b = {(-q[0].x - q[1].x + q[2].x + q[3].x) / 4, (-q[0].y - q[1].y + q[2].y + q[3].y) / 4};
    f->d = {(q[0].x - q[1].x + q[2].x - q[3].x) / 4, (q[0].y - q[1].y + q[2].y - q[3].y) / 4};
    f->qa = f->a.x * f->d.y - f->a.y * f->d.x;
}

inline DrawRealPoint BilinearAt(const Bilinear &f, double u, double v)
{
    return {f.c.x + f.a.x * u + f.b.x * v + f.d.x * u * v, f.c.y + f.a.y * u + f.b.y * v + f.d.y * u * v};
}

// v for a found u, from whichever equation has the larger divisor; false when both are 0.
inline bool SolveV(const Bilinear &f, double px, double py, double u, double *v)
{
    double d1 = f.b.x + f.d.x * u, d2 = f.b.y + f.d.y * u;
    if (fabs(d1) >= fabs(d2)) {
        if (d1 == 0)
            return false;
        *v = (px - f.a.x * u) / d1;
    } else {
        *v = (py - f.a.y * u) / d2;
    }
    return true;
}

// (u, v) of point p in the quad's form: of the solutions the one nearest the centre.
// False when there is none.
bool BilinearInverse(const Bilinear &f, DrawRealPoint p, double *u, double *v)
{
    double px = p.x - f.c.x, py = p.y - f.c.y;
    double a = f.qa;
    double b = f.a.x * f.b.y - f.a.y * f.b.x + f.d.x * py - f.d.y * px;
    double c = f.b.x * py - f.b.y * px;
    double roots[2];
    int n = 0;
    if (a == 0) {
        if (b == 0)
            return false;
        roots[n++] = -c / b;
    } else {
        double disc = b * b - 4 * a * c;
        if (disc < 0)
            return false;
        // the two roots of the quadratic, each computed without cancellation
        double q = -0.5 * (b + (b >= 0 ? sqrt(disc) : -sqrt(disc)));
        if (q != 0)
            roots[n++] = c / q;
        roots[n++] = q / a;
    }
    bool found = false;
    double best = 0;
    for (int k = 0; k < n; ++k) {
        double vv;
        if (!SolveV(f, px, py, roots[k], &vv))
            continue;
        double norm = roots[k] * roots[k] + vv * vv;
        if (!found || norm < best) {
            found = true;
            best = norm;
            *u = roots[k];
            *v = vv;
        }
    }
    return found;
}

inline bool InUnit(double u, double v)
{
    return u >= -1 && u <= 1 && v >= -1 && v <= 1;
}

// An output pixel corner mapped into the source.
struct GridPoint {
    DrawRealPoint source; // its place in the source quad's form
    bool solved;          // it has a place in the target quad's form
    bool inside;          // that place lies within the target quad
};

// The corners (c, row) of a row of output pixels, c = 0 .. width.
void GridRow(const Bilinear &ft, const Bilinear &fs, int width, int row, GridPoint *out)
{
    for (int c = 0; c <= width; ++c) {
        double u, v;
        out[c].solved = BilinearInverse(ft, {(double)c, (double)row}, &u, &v);
        out[c].inside = out[c].solved && InUnit(u, v);
        if (out[c].solved)
            out[c].source = BilinearAt(fs, u, v);
    }
}

// ---- Coverage of source pixels by a footprint quad ----
//
// A pixel's coverage is the area of the quad clipped by the pixel's four sides, in the
// order left, right, top, bottom. The clips by the left and right sides depend on the
// pixel's column only, so the resamplers clip a footprint once per column (a strip) and
// each pixel of the column by its top and bottom; the arithmetic is the same either way.

// Signed area of a polygon, summed corner by corner from the first (n >= 1).
double PolygonArea(const DrawRealPoint *p, int n)
{
    double sum = 0;
    for (int i = 0; i + 1 < n; ++i)
        sum += p[i].x * p[i + 1].y - p[i + 1].x * p[i].y;
    sum += p[n - 1].x * p[0].y - p[0].x * p[n - 1].y;
    return sum / 2;
}

// Keeps the part of polygon in (*n corners) where the side value is >= 0, side[i] being
// corner i's signed offset from the clipping line; a crossing is put where an edge
// changes side. Returns the polygon left, *n its count (at most twice as many): in itself
// when no corner is cut off, else out.
const DrawRealPoint *ClipBySide(const DrawRealPoint *in, const double *side, int *n, DrawRealPoint *out)
{
    int count = *n, kept = 0;
    for (int i = 0; i < count; ++i)
        kept += side[i] >= 0;
    if (kept == count)
        return in;
    int m = 0;
    if (kept > 0) {
        for (int i = 0; i < count; ++i) {
            int j = i + 1 < count ? i + 1 : 0;
            double va = side[i], vb = side[j];
            if (va >= 0)
                out[m++] = in[i];
            if ((va >= 0) != (vb >= 0)) {
                double t = va / (va - vb);
                out[m++] = {in[i].x + t * (in[j].x - in[i].x), in[i].y + t * (in[j].y - in[i].y)};
            }
        }
    }
    *n = m;
    return out;
}

enum {
    kStripCorners = 16, // a quad clipped twice: each clip at most doubles the corners
    kCellCorners = 64   // and clipped twice more
};

// The quad clipped to the column x .. x + 1; returns the count of corners in out.
int ClipColumn(const DrawRealPoint quad[4], int x, DrawRealPoint out[kStripCorners])
{
    double x0 = x, x1 = x0 + 1;
    double side[kStripCorners / 2];
    DrawRealPoint mid[kStripCorners / 2];
    for (int k = 0; k < 4; ++k)
        side[k] = quad[k].x - x0;
    int n = 4;
    const DrawRealPoint *p = ClipBySide(quad, side, &n, mid);
    for (int k = 0; k < n; ++k)
        side[k] = -(p[k].x - x1);
    p = ClipBySide(p, side, &n, out);
    if (p != out)
        memcpy(out, p, sizeof(DrawRealPoint) * n);
    return n;
}

// Area of a column's strip (n corners) within the row y .. y + 1.
double CellArea(const DrawRealPoint *strip, int n, int y)
{
    double y0 = y, y1 = y0 + 1;
    double side[kCellCorners / 2];
    DrawRealPoint mid[kCellCorners / 2], cell[kCellCorners];
    for (int k = 0; k < n; ++k)
        side[k] = strip[k].y - y0;
    const DrawRealPoint *p = ClipBySide(strip, side, &n, mid);
    for (int k = 0; k < n; ++k)
        side[k] = -(p[k].y - y1);
    p = ClipBySide(p, side, &n, cell);
    return n < 3 ? 0 : fabs(PolygonArea(p, n));
}

// +1 or -1 for a convex quad turning that way at every corner, 0 for any other.
int ConvexTurn(const DrawRealPoint q[4])
{
    int sign = 0;
    for (int k = 0; k < 4; ++k) {
        const DrawRealPoint &a = q[k], &b = q[(k + 1) % 4], &c = q[(k + 2) % 4];
        double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        if (s == 0 || (sign && s != sign))
            return 0;
        sign = s;
    }
    return sign;
}

// Whether p lies inside the convex quad or on its sides.
inline bool InsideConvex(const DrawRealPoint q[4], int turn, DrawRealPoint p)
{
    for (int k = 0; k < 4; ++k) {
        const DrawRealPoint &a = q[k], &b = q[(k + 1) % 4];
        double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross * turn < 0)
            return false;
    }
    return true;
}

// Whether every corner of the quad lies in the pixel (x, y), sides included.
inline bool QuadInPixel(const DrawRealPoint quad[4], int x, int y)
{
    double x0 = x, y0 = y, x1 = x0 + 1, y1 = y0 + 1;
    for (int k = 0; k < 4; ++k)
        if (!(quad[k].x >= x0 && quad[k].x <= x1 && quad[k].y >= y0 && quad[k].y <= y1))
            return false;
    return true;
}

// Whether the pixel (x, y) lies within the quad: its four corners inside (a convex quad
// by its sides, any other by its bilinear parameters, form being the quad's).
bool PixelInQuad(const DrawRealPoint quad[4], int turn, const Bilinear &form, int x, int y)
{
    double x0 = x, y0 = y, x1 = x0 + 1, y1 = y0 + 1;
    const DrawRealPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int k = 0; k < 4; ++k) {
        double u, v;
        if (turn ? !InsideConvex(quad, turn, corners[k])
                 : !(BilinearInverse(form, corners[k], &u, &v) && InUnit(u, v)))
            return false;
    }
    return true;
}

// WarpCoverage with the quad's turn known (ConvexTurn).
double CoverageOf(const DrawRealPoint quad[4], int turn, int x, int y)
{
    if (QuadInPixel(quad, x, y))
        return fabs(PolygonArea(quad, 4));
    Bilinear form;
    if (!turn)
        MakeBilinear(quad, &form);
    if (PixelInQuad(quad, turn, form, x, y))
        return 1;
    DrawRealPoint strip[kStripCorners];
    int n = ClipColumn(quad, x, strip);
    return CellArea(strip, n, y);
}

// A footprint quad prepared for the weights of its candidate pixels. For a convex quad
// each candidate is first placed against the quad's sides by a cheap test: a pixel that
// lies beyond a side by far more than the rounding of any clip has no area in the quad
// (its clips would leave no corner), and a pixel with a corner beyond a side cannot pass
// the covered test; only the others are clipped or tested exactly.
struct Footprint {
    const DrawRealPoint *quad; // its four corners
    int turn;                  // ConvexTurn of the quad
    bool small;                // bounding box at most 1 x 1: may lie within one pixel
    Bilinear form;             // bilinear form (for the covered test of a quad not convex)
    double ex[4], ey[4];       // sides quad[k + 1] - quad[k], times turn
    double hi[4], lo[4];       // most and least a pixel's corners add to its first corner's test
    double guard[4];           // a side test's margin, far above its rounding
};

void MakeFootprint(const DrawRealPoint quad[4], double width, double height, Footprint *f)
{
    f->quad = quad;
    f->turn = ConvexTurn(quad);
    f->small = width <= 1 && height <= 1;
    if (!f->turn) {
        MakeBilinear(quad, &f->form);
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const DrawRealPoint &a = quad[k], &b = quad[(k + 1) % 4];
        double ex = (b.x - a.x) * f->turn, ey = (b.y - a.y) * f->turn;
        f->ex[k] = ex;
        f->ey[k] = ey;
        // the test of corner (x + i, y + j) is the first corner's plus j ex - i ey
        f->hi[k] = (ex > 0 ? ex : 0) + (ey < 0 ? -ey : 0);
        f->lo[k] = (ex < 0 ? ex : 0) + (ey > 0 ? -ey : 0);
        f->guard[k] = 1e-6 * (fabs(ex) + fabs(ey));
    }
}

// Weight of candidate pixel (x, y): its coverage (CoverageOf), with the strip of its
// column from ClipColumn in strip / *count (made here when *count is negative).
double FootprintWeight(const Footprint &f, int x, int y, DrawRealPoint *strip, int *count)
{
    if (f.small && QuadInPixel(f.quad, x, y))
        return fabs(PolygonArea(f.quad, 4));
    bool maybeCovered = true;
    if (f.turn) {
        double px = x, py = y;
        for (int k = 0; k < 4; ++k) {
            double c = f.ex[k] * (py - f.quad[k].y) - f.ey[k] * (px - f.quad[k].x);
            if (c + f.hi[k] < -f.guard[k])
                return 0;
            if (c + f.lo[k] < -f.guard[k])
                maybeCovered = false;
        }
    }
    if (maybeCovered && PixelInQuad(f.quad, f.turn, f.form, x, y))
        return 1;
    if (*count < 0)
        *count = ClipColumn(f.quad, x, strip);
    return CellArea(strip, *count, y);
}

// Coverage-weighted sums of the source pixels under a footprint quad.
struct WarpSums {
    double b, g, r, a; // weighted channels
    double total;      // summed weights (source pixel areas)
};

// The lesser and greater of two values as fmin and fmax take them (a NaN is passed over).
inline double Least(double a, double b)
{
    return b < a || a != a ? b : a;
}

inline double Greatest(double a, double b)
{
    return b > a || a != a ? b : a;
}

enum {
    kCachedStrips = 8,  // columns of a footprint whose strips are kept
    kBandRows = 16,     // output rows made together
    kBlockColumns = 64  // output columns of a block of a band
};
static_assert(TILE_SIZE % kBlockColumns == 0, "a block lies within one tile");

void SumFootprint(const WarpSource &s, const DrawRealPoint quad[4], WarpSums *sums)
{
    *sums = WarpSums{};
    double lx = quad[0].x, hx = quad[0].x, ly = quad[0].y, hy = quad[0].y;
    for (int k = 1; k < 4; ++k) {
        lx = Least(lx, quad[k].x), hx = Greatest(hx, quad[k].x);
        ly = Least(ly, quad[k].y), hy = Greatest(hy, quad[k].y);
    }
    int x0 = FloorPos(lx), y0 = FloorPos(ly);
    int x1 = FloorPos(hx + 0.999999), y1 = FloorPos(hy + 0.999999);
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > s.image.width - 1)
        x1 = s.image.width - 1;
    if (y1 > s.image.height - 1)
        y1 = s.image.height - 1;
    // A column right of the quad's greatest x has no corner in it at its first clip; a row
    // below its greatest y none at the clip by its top, as the crossings the column's
    // clips make stay within rounding of the corners' y.
    while (x1 >= x0 && x1 > hx)
        --x1;
    while (y1 >= y0 && y1 > hy + 1e-9 * (1 + fabs(hy)))
        --y1;
    if (x0 > x1 || y0 > y1)
        return;
    Footprint f;
    MakeFootprint(quad, hx - lx, hy - ly, &f);
    DrawRealPoint strips[kCachedStrips][kStripCorners], spare[kStripCorners];
    int counts[kCachedStrips];
    for (int i = 0; i < kCachedStrips; ++i)
        counts[i] = -1;
    double b = 0, g = 0, r = 0, a = 0, total = 0;
    for (int y = y0; y <= y1; ++y) {
        const BYTE *maskRow = PixelAt(s.mask, 0, y), *imageRow = PixelAt(s.image, 0, y);
        const BYTE *alphaRow = s.alpha ? s.alpha + AlphaIndex(s.image.width, s.image.height, 0, y) : nullptr;
        for (int x = x0; x <= x1; ++x) {
            if (maskRow[x * 3 + 2] != 0)
                continue;
            const BYTE *colour = imageRow + x * 3;
            if (s.transparent && colour[0] == s.background[0] && colour[1] == s.background[1] &&
                colour[2] == s.background[2])
                continue;
            int column = x - x0, spareCount = -1;
            double w = column < kCachedStrips ? FootprintWeight(f, x, y, strips[column], &counts[column])
                                              : FootprintWeight(f, x, y, spare, &spareCount);
            if (w <= 0)
                continue;
            b += w * colour[0];
            g += w * colour[1];
            r += w * colour[2];
            a += w * (alphaRow ? alphaRow[x] : 255);
            total += w;
        }
    }
    *sums = WarpSums{b, g, r, a, total};
}

inline BYTE Channel(double sum, double total)
{
    double v = trunc(sum / total + 0.5);
    return (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Pixel i of an output row from the sums of its footprint.
void PutSmooth(const WarpRow &row, int i, const WarpSums &sums)
{
    BYTE *d = row.image + (size_t)i * 3;
    BYTE *m = row.mask + (size_t)i * 3;
    d[0] = Channel(sums.b, sums.total);
    d[1] = Channel(sums.g, sums.total);
    d[2] = Channel(sums.r, sums.total);
    m[0] = m[1] = m[2] = 0;
    if (row.alpha)
        row.alpha[i] = Channel(sums.a, sums.total);
}
}  // namespace

double WarpCoverage(const DrawRealPoint quad[4], int x, int y)
{
    return CoverageOf(quad, ConvexTurn(quad), x, y);
}

int DrawSegmentCross(DrawRealPoint a, DrawRealPoint b, DrawRealPoint c, DrawRealPoint d, DrawRealPoint *out,
                     double *t, double *s)
{
    double rx = b.x - a.x, ry = b.y - a.y, qx = d.x - c.x, qy = d.y - c.y;
    double den = rx * qy - ry * qx;
    if (den == 0)
        return 0;
    double wx = c.x - a.x, wy = c.y - a.y;
    double tt = (wx * qy - wy * qx) / den;
    double ss = (wx * ry - wy * rx) / den;
    if (out)
        *out = {a.x + tt * rx, a.y + tt * ry};
    if (t)
        *t = tt;
    if (s)
        *s = ss;
    return 1;
}

void DrawPointsExtent(const POINT *points, int count, int *leastX, int *leastY, int *greatestX, int *greatestY,
                      int *width, int *height)
{
    int lx = 0, ly = 0, hx = 0, hy = 0, w = 0, h = 0;
    if (points && count > 0) {
        lx = hx = points[0].x;
        ly = hy = points[0].y;
        for (int i = 1; i < count; ++i) {
            if (points[i].x < lx)
                lx = points[i].x;
            if (points[i].x > hx)
                hx = points[i].x;
            if (points[i].y < ly)
                ly = points[i].y;
            if (points[i].y > hy)
                hy = points[i].y;
        }
        int64_t ww = (int64_t)hx - lx + 1, hh = (int64_t)hy - ly + 1;
        w = ww > INT32_MAX ? INT32_MAX : (int)ww;
        h = hh > INT32_MAX ? INT32_MAX : (int)hh;
    }
    if (leastX)
        *leastX = lx;
    if (leastY)
        *leastY = ly;
    if (greatestX)
        *greatestX = hx;
    if (greatestY)
        *greatestY = hy;
    if (width)
        *width = w;
    if (height)
        *height = h;
}

namespace {

// Checks the similarity's arguments and opens the source.
bool SimilaritySource(WarpSource *s, const BMIF *image, const BMIF *mask, const BYTE *alpha, int transparent,
                      COLORREF background, double angle, double tx, double ty, double sx, double sy)
{
    return MakeSource(s, image, mask, alpha, transparent, background) && sx != 0 && sy != 0 && isfinite(sx) &&
           isfinite(sy) && isfinite(tx) && isfinite(ty) && isfinite(angle);
}

// One run of the similarity resampler, shared by the threads that make its bands.
struct SimilarityRun {
    WarpOutput *o;         // the outputs, each band writing its own rows
    const WarpSource *s;   // the source
    int smooth;            // area coverage, else nearest neighbour
    double tx, ty;         // shift of the forward map
    double xu, xv, yu, yv; // the inverse map's linear part
    double threshold;      // least summed coverage of a pixel that is written
    WarpProgress progress; // the host's indicator (moved by the calling thread only)
};

// Band number band of the output: kBandRows rows made in blocks of kBandRows x
// kBlockColumns, so that the source rows a block reads stay at hand however the map
// turns them (a block lies within one output tile).
void SimilarityBand(void *context, int band)
{
    const SimilarityRun &run = *(const SimilarityRun *)context;
    WarpOutput &o = *run.o;
    const WarpSource &s = *run.s;
    int smooth = run.smooth;
    double tx = run.tx, ty = run.ty, xu = run.xu, xv = run.xv, yu = run.yu, yv = run.yv;
    double threshold = run.threshold;
    int outWidth = o.width, outHeight = o.height;
    int top = band * kBandRows;
    int bottom = outHeight - top < kBandRows ? outHeight : top + kBandRows;
    for (int left = 0; left < outWidth; left += kBlockColumns) {
        int right = outWidth - left < kBlockColumns ? outWidth : left + kBlockColumns;
        for (int r = top; r < bottom; ++r) {
            WarpRow row;
            OutputRow(o, left, r, &row);
            for (int col = left; col < right; ++col) {
                if (!smooth) {
                    double u = col + 0.5 - tx, v = r + 0.5 - ty;
                    int x = FloorPos(xu * u + xv * v), y = FloorPos(yu * u + yv * v);
                    if (x >= 0 && y >= 0 && x < s.image.width && y < s.image.height)
                        PutNearest(s, row, col - left, x, y);
                    continue;
                }
                DrawRealPoint quad[4];
                const double off[4][2] = {{0, 0}, {0.999999, 0}, {0.999999, 0.999999}, {0, 0.999999}};
                for (int k = 0; k < 4; ++k) {
                    double u = col + off[k][0] - tx, v = r + off[k][1] - ty;
                    quad[k] = {xu * u + xv * v, yu * u + yv * v};
                }
                WarpSums sums;
                SumFootprint(s, quad, &sums);
                if (sums.total > threshold)
                    PutSmooth(row, col - left, sums);
            }
        }
    }
}

// The indicator follows the bands made (in rows).
void SimilarityDone(void *context, int done, int count)
{
    SimilarityRun *run = (SimilarityRun *)context;
    int rows = done >= count ? run->o->height : done * kBandRows;
    ProgressRow(&run->progress, rows - 1, run->o->height);
}

// The similarity resampler, into outputs made. The bands of rows are independent (each
// output pixel is made from the source alone): a large picture is made on the processors
// there are (draw_bands.h), pixel for pixel as on one.
void SimilarityInto(WarpOutput &o, const WarpSource &s, int smooth, double angle, double tx, double ty, double sx,
                    double sy)
{
    double c, si;
    CosSin(angle, &c, &si);
    if (sx == 1 && sy == 1 && RightAngle(angle))
        smooth = 0;
    SimilarityRun run;
    run.o = &o;
    run.s = &s;
    run.smooth = smooth;
    run.tx = tx;
    run.ty = ty;
    // Inverse of the forward map: x = (c u - s v) / sx, y = (s u + c v) / sy with
    // (u, v) = (x' - tx, y' - ty).
    run.xu = c / sx, run.xv = -si / sx, run.yu = si / sy, run.yv = c / sy;
    // Least summed coverage of a pixel that is written: 0.3 of its footprint's area.
    run.threshold = 0.3 * (0.999999 * 0.999999) / fabs(sx * sy);
    int bands = (o.height + kBandRows - 1) / kBandRows;
    // (a nearest pixel costs a small part of a smooth one)
    double work = (double)o.width * o.height * (smooth ? 1 : 0.05);
    ProgressStart(&run.progress);
    DrawRunBands(bands, work, SimilarityBand, SimilarityDone, &run);
    ProgressStop(&run.progress);
}

}  // namespace

int WarpSimilarity(BMIF **outImage, BMIF **outMask, BYTE **outAlpha, const BMIF *image, const BMIF *mask,
                   const BYTE *alpha, int outWidth, int outHeight, int transparent, COLORREF background, int smooth,
                   double angle, double tx, double ty, double sx, double sy)
{
    if (!ClearOuts(outImage, outMask, outAlpha))
        return 0;
    WarpSource s;
    if (!SimilaritySource(&s, image, mask, alpha, transparent, background, angle, tx, ty, sx, sy))
        return 0;
    WarpOutput o;
    if (!MakeOutput(&o, outWidth, outHeight, alpha != nullptr))
        return 0;
    SimilarityInto(o, s, smooth, angle, tx, ty, sx, sy);
    HandOver(&o, outImage, outMask, outAlpha);
    return 1;
}

int WarpSimilarityTiled(TileImage **outImage, TileImage **outMask, Plane **outAlpha, const BMIF *image,
                        const BMIF *mask, const BYTE *alpha, int outWidth, int outHeight, int transparent,
                        COLORREF background, int smooth, double angle, double tx, double ty, double sx, double sy)
{
    if (outImage)
        *outImage = nullptr;
    if (outMask)
        *outMask = nullptr;
    if (outAlpha)
        *outAlpha = nullptr;
    WarpSource s;
    if (!outImage || !outMask ||
        !SimilaritySource(&s, image, mask, alpha, transparent, background, angle, tx, ty, sx, sy))
        return 0;
    WarpOutput o;
    if (!MakeTiledOutput(&o, outWidth, outHeight, alpha != nullptr))
        return 0;
    SimilarityInto(o, s, smooth, angle, tx, ty, sx, sy);
    HandOverTiled(&o, outImage, outMask, outAlpha);
    return 1;
}

int WarpBilinear(BMIF **outImage, BMIF **outMask, BYTE **outAlpha, const BMIF *image, const BMIF *mask,
                 const BYTE *alpha, int outWidth, int outHeight, const DrawRealPoint target[4],
                 const DrawRealPoint source[4], int transparent, COLORREF background, int smooth)
{
    if (!ClearOuts(outImage, outMask, outAlpha) || !target || !source)
        return 0;
    WarpSource s;
    if (!MakeSource(&s, image, mask, alpha, transparent, background))
        return 0;
    WarpOutput o;
    if (!MakeOutput(&o, outWidth, outHeight, alpha != nullptr))
        return 0;
    Bilinear ft, fs;
    MakeBilinear(target, &ft);
    MakeBilinear(source, &fs);
    // Smooth: the source points of the output pixel corners, one row of corners above and
    // one below the pixels of a row (each corner is shared by four pixels).
    GridPoint *above = nullptr, *below = nullptr;
    if (smooth) {
        above = (GridPoint *)RasMalloc((outWidth + 1) * (int)sizeof(GridPoint) * 2);
        if (!above) {
            FreeOutput(&o);
            return 0;
        }
        below = above + outWidth + 1;
        GridRow(ft, fs, outWidth, 0, above);
    }
    WarpProgress progress;
    ProgressStart(&progress);
    for (int r = 0; r < outHeight; ++r) {
        if (smooth)
            GridRow(ft, fs, outWidth, r + 1, below);
        WarpRow row;
        OutputRow(o, 0, r, &row);
        for (int col = 0; col < outWidth; ++col) {
            if (!smooth) {
                double u, v;
                if (!BilinearInverse(ft, {col + 0.5, r + 0.5}, &u, &v) || !InUnit(u, v))
                    continue;
                DrawRealPoint p = BilinearAt(fs, u, v);
                int x = FloorPos(p.x), y = FloorPos(p.y);
                x = x < 0 ? 0 : x >= s.image.width ? s.image.width - 1 : x;
                y = y < 0 ? 0 : y >= s.image.height ? s.image.height - 1 : y;
                PutNearest(s, row, col, x, y);
                continue;
            }
            const GridPoint *g[4] = {&above[col], &above[col + 1], &below[col + 1], &below[col]};
            if (!g[0]->solved || !g[1]->solved || !g[2]->solved || !g[3]->solved ||
                !(g[0]->inside || g[1]->inside || g[2]->inside || g[3]->inside))
                continue;
            const DrawRealPoint quad[4] = {g[0]->source, g[1]->source, g[2]->source, g[3]->source};
            WarpSums sums;
            SumFootprint(s, quad, &sums);
            if (sums.total > 0)
                PutSmooth(row, col, sums);
        }
        if (smooth) {
            GridPoint *t = above;
            above = below;
            below = t;
        }
        ProgressRow(&progress, r, outHeight);
    }
    RasFree(above < below ? above : below);
    ProgressStop(&progress);
    HandOver(&o, outImage, outMask, outAlpha);
    return 1;
}

namespace {

// Drops corners equal to the one before; the count left.
int DropRepeats(const POINT in[4], POINT out[4])
{
    int n = 0;
    for (int i = 0; i < 4; ++i)
        if (n == 0 || in[i].x != out[n - 1].x || in[i].y != out[n - 1].y)
            out[n++] = in[i];
    return n;
}

// A similarity taking the source corners onto the target corners (integer positions):
// angle, scales and the shift of the pixel-edge forward map.
struct WarpSimilar {
    double angle, sx, sy, tx, ty;
};

bool WarpFindSimilarity(const POINT target[4], const POINT source[4], WarpSimilar *sim)
{
    POINT t[4], s[4];
    int nt = DropRepeats(target, t), ns = DropRepeats(source, s);
    if (nt != ns)
        return false;
    bool same = true;
    for (int i = 0; i < nt; ++i)
        same = same && t[i].x == s[i].x && t[i].y == s[i].y;
    if (same) {
        *sim = WarpSimilar{0, 1, 1, 0, 0};
        return true;
    }
    if (nt < 3)
        return false;
    // Affine map of the first three corners: [t1 - t0, t2 - t0] = L [s1 - s0, s2 - s0].
    double s1x = (double)s[1].x - s[0].x, s1y = (double)s[1].y - s[0].y;
    double s2x = (double)s[2].x - s[0].x, s2y = (double)s[2].y - s[0].y;
    double t1x = (double)t[1].x - t[0].x, t1y = (double)t[1].y - t[0].y;
    double t2x = (double)t[2].x - t[0].x, t2y = (double)t[2].y - t[0].y;
    double det = s1x * s2y - s2x * s1y;
    if (det == 0)
        return false;
    double l11 = (t1x * s2y - t2x * s1y) / det, l12 = (t2x * s1x - t1x * s2x) / det;
    double l21 = (t1y * s2y - t2y * s1y) / det, l22 = (t2y * s1x - t1y * s2x) / det;
    double ox = t[0].x - (l11 * s[0].x + l12 * s[0].y), oy = t[0].y - (l21 * s[0].x + l22 * s[0].y);
    double sx = hypot(l11, l21), sy = hypot(l12, l22);
    if (sx == 0 || sy == 0)
        return false;
    // The second column must be the first turned by a quarter turn, scaled by sy / sx.
    double k = sy / sx;
    if (l12 != -l21 * k || l22 != l11 * k)
        return false;
    if (nt == 4) {
        double fx = l11 * s[3].x + l12 * s[3].y + ox, fy = l21 * s[3].x + l22 * s[3].y + oy;
        if (trunc(fx) != t[3].x || trunc(fy) != t[3].y)
            return false;
    }
    double angle;
    if (l21 == 0)
        angle = l11 > 0 ? 0 : 180;
    else if (l11 == 0)
        angle = l21 < 0 ? 90 : 270;
    else {
        angle = atan2(-l21 / sx, l11 / sx) * 180 / DrawPi();
        if (angle < 0)
            angle += 360;
        if (angle >= 360)
            angle -= 360;
    }
    // Corners stand for pixel centres: the pixel-edge map is shifted by the half pixel
    // the linear part moves.
    sim->angle = angle;
    sim->sx = sx;
    sim->sy = sy;
    sim->tx = ox + 0.5 - (l11 + l12) * 0.5;
    sim->ty = oy + 0.5 - (l21 + l22) * 0.5;
    return true;
}

// Distinct corners of a quad; the first two in *a, *b.
int DistinctCorners(const DrawRealPoint q[4], DrawRealPoint *a, DrawRealPoint *b)
{
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        bool seen = false;
        for (int j = 0; j < i; ++j)
            seen = seen || (q[j].x == q[i].x && q[j].y == q[i].y);
        if (seen)
            continue;
        if (n == 0)
            *a = q[i];
        else if (n == 1)
            *b = q[i];
        ++n;
    }
    return n;
}

// A quad of one or two distinct corners widened to a pixel around them.
void WidenQuad(DrawRealPoint q[4])
{
    DrawRealPoint a{}, b{};
    int n = DistinctCorners(q, &a, &b);
    if (n == 1) {
        q[0] = {a.x - 0.5, a.y - 0.5};
        q[1] = {a.x + 0.5, a.y - 0.5};
        q[2] = {a.x + 0.5, a.y + 0.5};
        q[3] = {a.x - 0.5, a.y + 0.5};
    } else if (n == 2) {
        double len = hypot(b.x - a.x, b.y - a.y);
        double dx = (b.x - a.x) / len * 0.5, dy = (b.y - a.y) / len * 0.5; // half a pixel along
        double nx = -dy, ny = dx;                                          // half a pixel across
        q[0] = {a.x - dx - nx, a.y - dy - ny};
        q[1] = {b.x + dx - nx, b.y + dy - ny};
        q[2] = {b.x + dx + nx, b.y + dy + ny};
        q[3] = {a.x - dx + nx, a.y - dy + ny};
    }
}

}  // namespace

int WarpQuad(BMIF **outImage, BMIF **outMask, BYTE **outAlpha, const BMIF *image, const BMIF *mask,
             const BYTE *alpha, const POINT target[4], const POINT source[4], int transparent, COLORREF background,
             int smooth)
{
    if (!ClearOuts(outImage, outMask, outAlpha) || !target || !source)
        return 0;
    int lx, ly, w, h;
    DrawPointsExtent(target, 4, &lx, &ly, nullptr, nullptr, &w, &h);
    POINT t[4];
    for (int i = 0; i < 4; ++i) {
        int64_t x = (int64_t)target[i].x - lx, y = (int64_t)target[i].y - ly;
        if (x > INT32_MAX || y > INT32_MAX)
            return 0;
        t[i] = POINT{(LONG)x, (LONG)y};
    }
    WarpSimilar sim;
    if (WarpFindSimilarity(t, source, &sim)) {
        if (sim.sx == 1 && sim.sy == 1 && RightAngle(sim.angle))
            smooth = 0;
        return WarpSimilarity(outImage, outMask, outAlpha, image, mask, alpha, w, h, transparent, background, smooth,
                              sim.angle, sim.tx, sim.ty, sim.sx, sim.sy);
    }
    DrawRealPoint tq[4], sq[4];
    for (int i = 0; i < 4; ++i) {
        tq[i] = {t[i].x + 0.5, t[i].y + 0.5};
        sq[i] = {source[i].x + 0.5, source[i].y + 0.5};
    }
    WidenQuad(tq);
    WidenQuad(sq);
    return WarpBilinear(outImage, outMask, outAlpha, image, mask, alpha, w, h, tq, sq, transparent, background,
                        smooth);
}
