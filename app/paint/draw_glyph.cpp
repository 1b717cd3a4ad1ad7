// The glyph path of the text: a TrueType line drawn glyph by glyph from GetGlyphOutline
// with a rotation matrix, so that turned text comes from an upright font and keeps exact
// glyph shapes. Unscaled text paints each glyph's 1-bit bitmap; a preview scale fills
// the glyph's outline, scaled, as polygons.
#include <windows.h>
#include <math.h>
#include <string.h>

#include "draw_text.h"
#include "pixhub.h"

namespace {

// One glyph as GetGlyphOutline gives it.
struct TextGlyphData {
    GLYPHMETRICS metrics; // black box, glyph origin, cell increments
    BYTE *bitmap;         // GGO_BITMAP rows (RasMalloc), null for a blank glyph or an outline
    DWORD bitmapSize;     // bytes in bitmap
    POINT *points;        // outline polygons (RasMalloc), y downwards, null for none
    int pointCount;       // points in points
    int *counts;          // points per contour (RasMalloc)
    int contourCount;     // contours
};

// A growing array of points or counts: 8 entries first, doubled when full.
struct TextGrowArray {
    void *items;    // RasMalloc block
    int count;      // entries in use
    int capacity;   // entries allocated
};

const double kPi = 3.14159265358979323846;

int TextRound(double v)
{
    return (int)(v >= 0 ? v + 0.5 : v - 0.5);
}

// Room for entry index count (entries of itemSize bytes); false when memory runs out.
bool TextGrow(TextGrowArray *a, size_t itemSize)
{
    if (a->count < a->capacity)
        return true;
    int capacity = a->capacity ? a->capacity * 2 : 8;
    if (capacity <= a->capacity || (size_t)capacity > 0x7FFFFFFF / itemSize)
        return false;
    void *grown = RasMalloc((DWORD)(itemSize * (size_t)capacity));
    if (!grown)
        return false;
    if (a->items)
        memcpy(grown, a->items, itemSize * (size_t)a->count);
    RasFree(a->items);
    a->items = grown;
    a->capacity = capacity;
    return true;
}

bool TextAddPoint(TextGrowArray *points, int x, int y)
{
    if (!TextGrow(points, sizeof(POINT)))
        return false;
    POINT *p = (POINT *)points->items;
    p[points->count].x = x;
    p[points->count].y = y;
    points->count++;
    return true;
}

int32_t TextFixedValue(const POINTFX &p, bool y)
{
    const FIXED &f = y ? p.y : p.x;
    return (int32_t)(((uint32_t)(uint16_t)f.value << 16) | f.fract);
}

// (a + b) / 2 in integer division.
int32_t TextMid(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a + b) / 2);
}

// A quadratic curve's control point and its on-curve end point, rounded.
bool TextAddCurvePoints(TextGrowArray *points, int32_t bx, int32_t by, int32_t ex, int32_t ey)
{
    return TextAddPoint(points, TextFixedRound(bx), TextFixedRound(by)) &&
           TextAddPoint(points, TextFixedRound(ex), TextFixedRound(ey));
}

DWORD TextGetGlyphOutline(HDC dc, UINT code, UINT format, GLYPHMETRICS *metrics, DWORD size, void *buffer,
                          const MAT2 *matrix)
{
    return GetGlyphOutlineA(dc, code, format, metrics, size, buffer, matrix);
}

// GetGlyphOutline of one character with the glyph matrix of the text angle: the size
// first, then the data. A blank glyph (size 0: a space) is a glyph with metrics and
// nothing to paint; only an error from the platform, or data of another size than it
// announced, loses the glyph (0).
int TextGetGlyph(HDC dc, int outline, UINT code, TextGlyphData *g)
{
    memset(g, 0, sizeof *g);
    MAT2 matrix;
    TextGlyphMatrix(&matrix, TextGlyphAngle() / 10.0);
    UINT format = outline ? GGO_NATIVE : GGO_BITMAP;
    DWORD size = TextGetGlyphOutline(dc, code, format, &g->metrics, 0, nullptr, &matrix);
    if (size == GDI_ERROR)
        return 0;
    if (size == 0)
        return 1;
    BYTE *buffer = (BYTE *)RasMalloc(size);
    if (!buffer)
        return 0;
    DWORD got = TextGetGlyphOutline(dc, code, format, &g->metrics, size, buffer, &matrix);
    if (got == GDI_ERROR || got != size) {
        RasFree(buffer);
        return 0;
    }
    if (!outline) {
        g->bitmap = buffer;
        g->bitmapSize = size;
        return 1;
    }
    int ok = TextOutlineToPolygons(buffer, size, &g->points, &g->pointCount, &g->counts, &g->contourCount);
    RasFree(buffer);
    return ok;
}

void TextFreeGlyph(TextGlyphData *g)
{
    RasFree(g->bitmap);
    RasFree(g->points);
    RasFree(g->counts);
    memset(g, 0, sizeof *g);
}

int BitAt(const BYTE *row, int x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Paints the union of the glyph's copies at every offset at once.
void TextBlitMaskAtOffsets(HDC dc, int x, int y, int count, const TextOffset *offsets, COLORREF colour,
                           const BMIF *mask)
{
    int minX = offsets[0].x, maxX = minX, minY = offsets[0].y, maxY = minY;
    for (int i = 1; i < count; i++) {
        minX = offsets[i].x < minX ? offsets[i].x : minX;
        maxX = offsets[i].x > maxX ? offsets[i].x : maxX;
        minY = offsets[i].y < minY ? offsets[i].y : minY;
        maxY = offsets[i].y > maxY ? offsets[i].y : maxY;
    }
    int64_t w = (int64_t)mask->biWidth + (maxX - (int64_t)minX), h = (int64_t)mask->biHeight + (maxY - (int64_t)minY);
    if (w > APP_MAX_IMAGE_SIZE * 4 || h > APP_MAX_IMAGE_SIZE * 4)
        return;
    BMIF *all = TextMaskAtOffsets(mask, count, offsets, minX, minY, (int)w, (int)h);
    if (!all)
        return;
    TextBlitMask(dc, x + minX, y + minY, colour, all);
    RasFree(all);
}

}  // namespace

extern "C" {

FIXED TextFixed(double value)
{
    int32_t v = (int32_t)(value * 65536.0);
    FIXED f;
    f.fract = (WORD)(v & 0xFFFF);
    f.value = (short)(v >> 16);
    return f;
}

int TextFixedRound(int32_t value)
{
    return (value >> 16) + ((value >> 15) & 1);
}

void TextGlyphMatrix(MAT2 *matrix, double degrees)
{
    double c, s;
    if (degrees == 0)
        c = 1, s = 0;
    else if (degrees == 90)
        c = 0, s = 1;
    else if (degrees == 180)
        c = -1, s = 0;
    else if (degrees == 270)
        c = 0, s = -1;
    else
        c = cos(degrees * kPi / 180), s = sin(degrees * kPi / 180);
    matrix->eM11 = TextFixed(c);
    matrix->eM12 = TextFixed(s);
    matrix->eM21 = TextFixed(-s);
    matrix->eM22 = TextFixed(c);
}

void TextBaselineOffset(int depth, int *x, int *y)
{
    int angle = TextGlyphAngle();
    if (angle == 0) {
        *x = 0, *y = depth;
        return;
    }
    POINT zero = {0, 0};
    RasRotateVecsCalc(&zero, angle / 10.0, 0, depth, 0, depth, x, y, nullptr, nullptr, nullptr);
}

int TextOutlineToPolygons(const BYTE *outline, DWORD size, POINT **points, int *pointCount, int **counts,
                          int *contourCount)
{
    *points = nullptr, *counts = nullptr, *pointCount = 0, *contourCount = 0;
    TextGrowArray pts = {nullptr, 0, 0}, cnt = {nullptr, 0, 0};
    bool ok = outline != nullptr;
    const BYTE *p = outline, *end = outline ? outline + size : nullptr;
    while (ok && (size_t)(end - p) >= sizeof(TTPOLYGONHEADER)) {
        TTPOLYGONHEADER head;
        memcpy(&head, p, sizeof head);
        if (head.cb < sizeof head || head.cb > (size_t)(end - p)) {
            ok = false;
            break;
        }
        const BYTE *c = p + sizeof head, *contourEnd = p + head.cb;
        int first = pts.count;
        while (ok && contourEnd - c >= 4) {
            WORD type, n;
            memcpy(&type, c, 2);
            memcpy(&n, c + 2, 2);
            if ((size_t)(contourEnd - c - 4) < (size_t)n * sizeof(POINTFX)) {
                ok = false;
                break;
            }
            POINTFX fx[2];
            const BYTE *a = c + 4;
            for (int i = 0; ok && i < n; i++) {
                memcpy(&fx[0], a + (size_t)i * sizeof(POINTFX), sizeof(POINTFX));
                if (type == TT_PRIM_QSPLINE && i + 1 < n) {
                    // control point B with the end of its piece: the record's last point
                    // after its second-to-last, else the midpoint of B and the next one
                    memcpy(&fx[1], a + (size_t)(i + 1) * sizeof(POINTFX), sizeof(POINTFX));
                    int32_t bx = TextFixedValue(fx[0], false), by = TextFixedValue(fx[0], true);
                    int32_t nx = TextFixedValue(fx[1], false), ny = TextFixedValue(fx[1], true);
                    if (i + 2 == n)
                        ok = TextAddCurvePoints(&pts, bx, by, nx, ny);
                    else
                        ok = TextAddCurvePoints(&pts, bx, by, TextMid(bx, nx), TextMid(by, ny));
                } else if (type != TT_PRIM_QSPLINE) {
                    ok = TextAddPoint(&pts, TextFixedRound(TextFixedValue(fx[0], false)),
                                      TextFixedRound(TextFixedValue(fx[0], true)));
                }
            }
            c += 4 + (size_t)n * sizeof(POINTFX);
        }
        // closed: the start point's integer part, then the contour's first point again
        if (ok)
            ok = TextAddPoint(&pts, head.pfxStart.x.value, head.pfxStart.y.value);
        if (ok) {
            POINT f = ((POINT *)pts.items)[first];
            ok = TextAddPoint(&pts, f.x, f.y);
        }
        if (ok && (ok = TextGrow(&cnt, sizeof(int))))
            ((int *)cnt.items)[cnt.count++] = pts.count - first;
        p += head.cb;
    }
    if (!ok || cnt.count == 0) {
        RasFree(pts.items);
        RasFree(cnt.items);
        return ok ? 1 : 0;
    }
    POINT *all = (POINT *)pts.items;
    for (int i = 0; i < pts.count; i++)
        all[i].y = -all[i].y; // (glyph space has y upwards)
    *points = all, *pointCount = pts.count;
    *counts = (int *)cnt.items, *contourCount = cnt.count;
    return 1;
}

BMIF *TextGlyphBitmap(const BYTE *rows, int width, int height)
{
    if (!rows || width <= 0 || height <= 0)
        return nullptr;
    BMIF *out = RasCreateClearBMIFStruct(1, 1, width, height);
    if (!out)
        return nullptr;
    RGBQUAD *pal = RasBmifPalette(out);
    memset(pal, 0, 2 * sizeof(RGBQUAD));
    pal[1].rgbRed = pal[1].rgbGreen = pal[1].rgbBlue = 255;
    int stride = RasStride(width, 1);
    BYTE *bits = RasBmifBits(out);
    for (int r = 0; r < height; r++) // (glyph rows come top-down)
        memcpy(bits + (size_t)(height - 1 - r) * stride, rows + (size_t)r * stride, (size_t)stride);
    return out;
}

void TextBlitMask(HDC dc, int x, int y, COLORREF colour, BMIF *mask)
{
    if (!mask)
        return;
    RGBQUAD *pal = RasBmifPalette(mask);
    RGBQUAD white = {255, 255, 255, 0}, black = {0, 0, 0, 0};
    RGBQUAD ink = {GetBValue(colour), GetGValue(colour), GetRValue(colour), 0};
    pal[0] = white, pal[1] = black;
    DrawBmifToDc(dc, mask, x, y, mask->biWidth, mask->biHeight, SRCAND);
    pal[0] = black, pal[1] = ink;
    DrawBmifToDc(dc, mask, x, y, mask->biWidth, mask->biHeight, SRCPAINT);
}

BMIF *TextMaskAtOffsets(const BMIF *mask, int offsetCount, const TextOffset *offsets, int minX, int minY, int width,
                        int height)
{
    if (!mask || width <= 0 || height <= 0)
        return nullptr;
    BMIF *out = RasCreateClearBMIFStruct(1, 1, width, height);
    if (!out)
        return nullptr;
    int mw = mask->biWidth, mh = mask->biHeight;
    int inStride = RasStride(mw, 1), outStride = RasStride(width, 1);
    const BYTE *in = RasBmifBits(mask);
    BYTE *bits = RasBmifBits(out);
    memset(bits, 0, (size_t)outStride * height);
    for (int k = 0; k < offsetCount; k++) {
        int ox = offsets[k].x - minX, oy = offsets[k].y - minY;
        for (int r = 0; r < mh; r++) { // r: row from the top
            int tr = r + oy;
            if (tr < 0 || tr >= height)
                continue;
            const BYTE *src = in + (size_t)(mh - 1 - r) * inStride;
            BYTE *dst = bits + (size_t)(height - 1 - tr) * outStride;
            for (int c = 0; c < mw; c++) {
                int tc = c + ox;
                if (tc >= 0 && tc < width && BitAt(src, c))
                    dst[tc >> 3] |= (BYTE)(0x80 >> (tc & 7));
            }
        }
    }
    return out;
}

void TextGlyph(HDC dc, int x, int y, int bx, int by, int offsetCount, const TextOffset *offsets, unsigned code,
               double xScale, double yScale, COLORREF colour, int *incX, int *incY)
{
    *incX = *incY = 0;
    if (offsetCount <= 0)
        return;
    bool unscaled = xScale == 1.0 && yScale == 1.0;
    TextGlyphData g;
    if (!TextGetGlyph(dc, !unscaled, code, &g))
        return;
    if (code != ' ' && unscaled && g.bitmap) {
        BMIF *mask = TextGlyphBitmap(g.bitmap, (int)g.metrics.gmBlackBoxX, (int)g.metrics.gmBlackBoxY);
        if (mask && (size_t)RasStride(mask->biWidth, 1) * mask->biHeight <= g.bitmapSize) {
            int left = x + bx + g.metrics.gmptGlyphOrigin.x, top = y + by - g.metrics.gmptGlyphOrigin.y;
            if (offsetCount == 1)
                TextBlitMask(dc, left + offsets[0].x, top + offsets[0].y, colour, mask);
            else
                TextBlitMaskAtOffsets(dc, left, top, offsetCount, offsets, colour, mask);
        }
        RasFree(mask);
    } else if (code != ' ' && !unscaled && g.points) {
        int gx = x + TextRound(xScale * bx), gy = y + TextRound(yScale * by);
        // (scaled about the glyph position, then moved there: the same glyph at every
        // position, whatever the sign of the coordinates)
        for (int i = 0; i < g.pointCount; i++) {
            g.points[i].x = gx + TextRound(xScale * g.points[i].x);
            g.points[i].y = gy + TextRound(yScale * g.points[i].y);
        }
        for (int k = 0; k < offsetCount; k++) {
            for (int i = 0; i < g.pointCount; i++)
                g.points[i].x += offsets[k].x, g.points[i].y += offsets[k].y;
            PolyPolygon(dc, g.points, g.counts, g.contourCount);
            for (int i = 0; i < g.pointCount; i++)
                g.points[i].x -= offsets[k].x, g.points[i].y -= offsets[k].y;
        }
    }
    *incX = g.metrics.gmCellIncX;
    *incY = g.metrics.gmCellIncY;
    TextFreeGlyph(&g);
}

void TextGlyphLine(HDC dc, int x, int y, int baselineDepth, int offsetCount, const TextOffset *offsets,
                   const char *text, int length, double xScale, double yScale, COLORREF colour)
{
    if (!dc || !text || offsetCount <= 0)
        return;
    int bx, by;
    TextBaselineOffset(baselineDepth, &bx, &by);
    int64_t sumX = 0, sumY = 0; // cell increments of the characters before
    for (int i = 0; i < length;) {
        unsigned code;
        if (i + 1 < length && TextIsDbcsPair(text + i)) {
            code = (unsigned)(BYTE)text[i] * 256 + (BYTE)text[i + 1];
            i += 2;
        } else {
            code = (BYTE)text[i];
            i++;
        }
        int incX, incY;
        TextGlyph(dc, x + TextRound(xScale * (double)sumX), y + TextRound(yScale * (double)sumY), bx, by,
                  offsetCount, offsets, code, xScale, yScale, colour, &incX, &incY);
        sumX += incX, sumY += incY;
    }
}

}  // extern "C"
