// The blur and sharpen pens and the airbrush spray.
#include "draw_filterpen.h"

#include <math.h>
#include <string.h>

#include "fx.h"

namespace {

// Implements two pens that work on a picture held in a DC. The filter pens copy the area under a
// stroke segment, blur or sharpen the copy and put it back only where a mask marks the stroke.
// Longer strokes are split into pairs of points, so a later segment filters pixels that earlier
// ones have already changed. The airbrush walks along each segment, scatters random dots around
// the centres it passes and collects them in one growing list before they are drawn. The generator
// state is shared by all spray calls, so the same seed and the same calls give the same dots.
uint32_t g_randomState = 1;  // the spray's generator (process-wide, single-threaded)

// Width and height of the bitmap selected into the DC; false without one.
bool DcBitmapSize(HDC dc, int *w, int *h)
{
    HGDIOBJ bmp = dc ? GetCurrentObject(dc, OBJ_BITMAP) : nullptr;
    BITMAP info;
    // GetObject returns the bytes it stored, so anything but a full BITMAP counts as no bitmap. *w
    // and *h are then left unset.
    if (!bmp || GetObject(bmp, sizeof(info), &info) != sizeof(info) || info.bmWidth <= 0 || info.bmHeight <= 0)
        return false;
    *w = info.bmWidth;
    *h = abs(info.bmHeight);
    return true;
}

BYTE *SectionPixel(const DibSection *s, int x, int y)
{
    // y counts from the top while the rows are stored bottom-up, each padded to 4 bytes: 5 columns
    // take 16 bytes, and in a block 5 high y = 0 is stored row 4.
    int stride = ((s->header.biWidth * 24 + 31) / 32) * 4;
    return s->bits + (size_t)stride * (s->header.biHeight - 1 - y) + 3 * (size_t)x;
}

}  // namespace

// Paints a black stroke on white. The points are in picture coordinates and are shifted by the
// block's position, which may be -1 at the picture's edge. Pure black and white matter, because
// the mask is later combined bitwise with the picture.
void DrawStrokeMask(HDC dc, int blockWidth, int blockHeight, int count, const POINT *points, int width, int pattern,
                    int lineEnd, int blockX, int blockY)
{
    const COLORREF white = RGB(255, 255, 255);
    DrawRectangle(dc, 0, 0, blockWidth - 1, blockHeight - 1, 1, 0, 2, 0, 0, nullptr, white, white);
    POINT moved[2];
    int n = count > 2 ? 2 : count;
    for (int i = 0; i < n; i++) {
        moved[i].x = points[i].x - blockX;
        moved[i].y = points[i].y - blockY;
    }
    DrawPolyline(dc, n, moved, width, pattern, lineEnd, RGB(0, 0, 0));
}

// Fills the block's one-pixel margin where it lies outside the picture, by repeating the nearest
// inner pixels. Without this the filter would mix pixels that are not part of the picture into the
// edge.
void DrawFilterEdgeFill(DibSection *block, const DrawBox *box, int pictureWidth, int pictureHeight)
{
    // The pixels are touched directly in memory below, so drawing still queued by GDI has to be
    // finished first.
    GdiFlush();
    const int bw = block->header.biWidth, bh = block->header.biHeight;
    // columns over the whole height first, then rows over the whole width: a corner whose
    // two sides both touch ends up with the diagonal inner pixel
    if (box->minX == 0)
        for (int y = 0; y < bh; y++)
            memcpy(SectionPixel(block, 0, y), SectionPixel(block, 1, y), 3);
    if (box->maxX == pictureWidth - 1)
        for (int y = 0; y < bh; y++)
            memcpy(SectionPixel(block, bw - 1, y), SectionPixel(block, bw - 2, y), 3);
    if (box->minY == 0)
        memcpy(SectionPixel(block, 0, 0), SectionPixel(block, 0, 1), (size_t)bw * 3);
    if (box->maxY == pictureHeight - 1)
        memcpy(SectionPixel(block, 0, bh - 1), SectionPixel(block, 0, bh - 2), (size_t)bw * 3);
}

void DrawFilterSegment(int blur, HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points,
                       int width, int pattern, int lineEnd)
{
    if (!dc || count <= 0 || !points)
        return;
    int n = count > 2 ? 2 : count;
    DrawBox box;
    DrawBoundsOfPoints(n, points, &box.minX, &box.minY, &box.maxX, &box.maxY);
    // Half the pen width, rounded up, so the box covers the stroke on both sides of the points:
    // width 5 grows it by 3.
    int grow = (width + 1) / 2;
    box.minX = box.minX - grow < 0 ? 0 : box.minX - grow;
    box.minY = box.minY - grow < 0 ? 0 : box.minY - grow;
    box.maxX = box.maxX + grow > pictureWidth - 1 ? pictureWidth - 1 : box.maxX + grow;
    box.maxY = box.maxY + grow > pictureHeight - 1 ? pictureHeight - 1 : box.maxY + grow;
    // The stroke lies wholly outside the picture.
    if (box.maxX < box.minX || box.maxY < box.minY)
        return;
    const int bw = box.maxX - box.minX + 1, bh = box.maxY - box.minY + 1;
    // One extra pixel on every side gives the filter real neighbours for the box's outer pixels.
    // Each creation from here depends on the one before, so a non-null maskDc means that both
    // sections and both DCs exist.
    DibSection *pic = DibCreateSection(24, bw + 2, bh + 2, 0, nullptr);
    DibSection *mask = pic ? DibCreateSection(24, bw + 2, bh + 2, 0, nullptr) : nullptr;
    HDC picDc = mask ? CreateCompatibleDC(dc) : nullptr;
    HDC maskDc = picDc ? CreateCompatibleDC(dc) : nullptr;
    HGDIOBJ oldPic = nullptr, oldMask = nullptr;
    BMIF *packed = nullptr, *filtered = nullptr;
    if (maskDc) {
        oldPic = SelectObject(picDc, pic->bitmap);
        oldMask = SelectObject(maskDc, mask->bitmap);
        BitBlt(picDc, 0, 0, bw + 2, bh + 2, dc, box.minX - 1, box.minY - 1, SRCCOPY);
        DrawStrokeMask(maskDc, bw + 2, bh + 2, n, points, width, pattern, lineEnd, box.minX - 1, box.minY - 1);
        DrawFilterEdgeFill(pic, &box, pictureWidth, pictureHeight);
        packed = DibSectionToPacked(pic);
        filtered = !packed ? nullptr : blur ? FxBlurImage(packed, 0) : FxSharpenImage(packed, 0, 1);
    }
    if (filtered) {
        // outside the stroke black, so that OR over the AND-cleared stroke leaves the rest
        GdiFlush();
        const int stride = RasStride(bw + 2, 24);
        BYTE *fb = RasBmifBits(filtered);
        for (int y = 0; y < bh + 2; y++)
            for (int x = 0; x < bw + 2; x++) {
                const BYTE *m = SectionPixel(mask, x, y);
                // The filtered picture is bottom-up too: with bh + 2 rows, y = 0 is stored row bh
                // + 1.
                BYTE *f = fb + (size_t)stride * (bh + 1 - y) + 3 * (size_t)x;
                if (m[0] == 255 && m[1] == 255 && m[2] == 255)
                    f[0] = f[1] = f[2] = 0;
            }
        // pic is still selected into picDc, so overwriting its bits makes picDc the source of the
        // filtered pixels.
        memcpy(pic->bits, fb, (size_t)stride * (bh + 2));
        int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        // AND clears the stroke and keeps the rest, then OR adds the filtered pixels. Under the
        // stroke 200 & 0 | 90 gives 90; outside it 200 & 255 | 0 stays 200. The source starts at
        // (1, 1) to leave out the margin.
        StretchBlt(dc, box.minX, box.minY, bw, bh, maskDc, 1, 1, bw, bh, SRCAND);
        StretchBlt(dc, box.minX, box.minY, bw, bh, picDc, 1, 1, bw, bh, SRCPAINT);
        SetStretchBltMode(dc, oldMode);
        GdiFlush();
    }
    RasFree(filtered);
    RasFree(packed);
    // GDI does not delete a bitmap that is selected into a DC, so the old ones go back before the
    // sections are freed.
    if (maskDc) {
        SelectObject(maskDc, oldMask);
        SelectObject(picDc, oldPic);
    }
    if (maskDc)
        DeleteDC(maskDc);
    if (picDc)
        DeleteDC(picDc);
    DibFreeSection(mask);
    DibFreeSection(pic);
}

// A single point gives a dot; otherwise each neighbouring pair is one segment, so 4 points make 3.
// Inner points belong to two segments and are filtered twice.
void DrawFilterSegments(int blur, HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points,
                        int width, int pattern, int lineEnd)
{
    if (count == 1)
        DrawFilterSegment(blur, dc, pictureWidth, pictureHeight, 1, points, width, pattern, lineEnd);
    for (int i = 0; i + 1 < count; i++)
        DrawFilterSegment(blur, dc, pictureWidth, pictureHeight, 2, points + i, width, pattern, lineEnd);
}

void DrawFilterStrokeDc(int blur, HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd)
{
    int w, h;
    if (DcBitmapSize(dc, &w, &h))
        DrawFilterSegments(blur, dc, w, h, count, points, width, pattern, lineEnd);
}

void DrawBlurStrokeDc(HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd)
{
    DrawFilterStrokeDc(1, dc, count, points, width, pattern, lineEnd);
}

void DrawSharpStrokeDc(HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd)
{
    DrawFilterStrokeDc(0, dc, count, points, width, pattern, lineEnd);
}

// Only the first point is used, whatever the count.
void DrawBlurDot(HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points, int width,
                 int pattern, int lineEnd)
{
    (void)count;
    DrawFilterSegment(1, dc, pictureWidth, pictureHeight, 1, points, width, pattern, lineEnd);
}

void DrawSharpDot(HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points, int width,
                  int pattern, int lineEnd)
{
    (void)count;
    DrawFilterSegment(0, dc, pictureWidth, pictureHeight, 1, points, width, pattern, lineEnd);
}

// ------------------------------------------------------------------ spray

void DrawRandomSeed(uint32_t seed)
{
    g_randomState = seed;
}

int DrawRandom(void)
{
    // The state wraps at 32 bits, and bits 16 to 30 form the result, 0 to 32767. From state 1 the
    // new state is 2745024 and the result 41.
    g_randomState = g_randomState * 214013u + 2531011u;
    return (int)((g_randomState >> 16) & 0x7FFF);
}

namespace {

// Appends a dot, growing the list to the next power-of-two capacity from 32.
bool AddDot(int *capacity, int *count, POINT **dots, int x, int y)
{
    if (*count >= *capacity || !*dots) {
        int cap = *dots ? *capacity * 2 : 32;
        // Stops the doubling while the byte size still fits an int. On any failure the old list
        // and its count stay valid.
        if (*dots && *capacity > (1 << 26))
            return false;
        POINT *grown = (POINT *)RasMalloc((int)((size_t)cap * sizeof(POINT)));
        if (!grown)
            return false;
        if (*dots) {
            memcpy(grown, *dots, (size_t)*count * sizeof(POINT));
            RasFree(*dots);
        }
        *dots = grown;
        *capacity = cap;
    }
    (*dots)[*count].x = x;
    (*dots)[*count].y = y;
    ++*count;
    return true;
}

// (v + 0.5) truncated toward zero.
int RoundDot(double v)
{
    // 2.5 gives 3, but -1.2 gives 0, because the cast drops the fraction of -0.7.
    return (int)(v + 0.5);
}

}  // namespace

// Scatters (width + 1) / 2 + 1 dots around the centre, 4 for width 5, or one dot at the centre for
// a width of 0 or less. Dots outside the box are skipped and still count as success; 0 means only
// that the list could not grow.
int DrawSprayAround(int boxWidth, int boxHeight, int width, double centreX, double centreY, int *capacity,
                    int *outCount, POINT **dots)
{
    int n = (width + 1) / 2 + 1;
    if (n <= 1) {
        int x = RoundDot(centreX), y = RoundDot(centreY);
        if (x >= 0 && x < boxWidth && y >= 0 && y < boxHeight)
            return AddDot(capacity, outCount, dots, x, y);
        return 1;
    }
    for (int i = 0; i < n; i++) {
        // Both numbers are drawn even for a dot that is then skipped, so clipping does not shift
        // the random sequence.
        int r1 = DrawRandom(), r2 = DrawRandom();
        // The largest random value, 32767, gives about 6.283, a full turn; in the next line it
        // gives half the width. The radius is spread evenly, so dots lie denser near the centre.
        double angle = r2 * 0.00019175345033660654;
        double radius = r1 * 0.000015259254737998596 * width;
        int x = RoundDot(centreX + sin(angle) * radius), y = RoundDot(centreY + cos(angle) * radius);
        if (x >= 0 && x < boxWidth && y >= 0 && y < boxHeight && !AddDot(capacity, outCount, dots, x, y))
            return 0;
    }
    return 1;
}

// Sprays at the first point, then in steps of s towards the second and finally on it. With width 5
// the step is 4, so a line from 0 to 10 has centres 0, 4, 8 and 10.
int DrawSprayCentres(int boxWidth, int boxHeight, int count, const POINT *points, int width, int *capacity,
                     int *outCount, POINT **dots)
{
    if (count <= 0 || !points)
        return 1;
    const double s = (double)((width + 1) / 2 + 1);
    double cx = points[0].x, cy = points[0].y;
    if (!DrawSprayAround(boxWidth, boxHeight, width, cx, cy, capacity, outCount, dots))
        return 0;
    int n = count > 2 ? 2 : count;
    for (int i = 1; i < n; i++) {
        const double px = points[i].x, py = points[i].y;
        for (;;) {
            double dx = px - cx, dy = py - cy, d = sqrt(dx * dx + dy * dy);
            if (d > s) {
                cx += dx * s / d;
                cy += dy * s / d;
            } else {
                cx = px;
                cy = py;
            }
            if (!DrawSprayAround(boxWidth, boxHeight, width, cx, cy, capacity, outCount, dots))
                return 0;
            // d was measured before the move, so the loop ends only after the end point itself has
            // been sprayed.
            if (d <= s)
                break;
        }
    }
    return 1;
}

int DrawSpraySegment(int pictureWidth, int pictureHeight, int count, const POINT *points, int width, int *capacity,
                     int *outCount, POINT **dots)
{
    if (count <= 0 || !points)
        return 1;
    int n = count > 2 ? 2 : count;
    int minX, minY, maxX, maxY;
    DrawBoundsOfPoints(n, points, &minX, &minY, &maxX, &maxY);
    int h = (width + 1) / 2;
    minX = minX - h < 0 ? 0 : minX - h;
    minY = minY - h < 0 ? 0 : minY - h;
    maxX = maxX + h > pictureWidth - 1 ? pictureWidth - 1 : maxX + h;
    maxY = maxY + h > pictureHeight - 1 ? pictureHeight - 1 : maxY + h;
    if (maxX < minX || maxY < minY)
        return 1;
    POINT moved[2];
    for (int i = 0; i < n; i++) {
        moved[i].x = points[i].x - minX;
        moved[i].y = points[i].y - minY;
    }
    // The list may already hold dots of earlier segments in picture coordinates. Only those added
    // from here on are moved back from box coordinates, even when the spraying stopped early.
    int first = *outCount;
    int ok = DrawSprayCentres(maxX - minX + 1, maxY - minY + 1, n, moved, width, capacity, outCount, dots);
    for (int i = first; i < *outCount; i++) {
        (*dots)[i].x += minX;
        (*dots)[i].y += minY;
    }
    return ok;
}

int DrawSprayPoints(int pictureWidth, int pictureHeight, int count, const POINT *points, int width, int *outCount,
                    POINT **outDots)
{
    *outCount = 0;
    *outDots = (POINT *)RasMalloc(32 * (int)sizeof(POINT));
    // The only failure reported. If the list cannot grow later, the dots gathered so far are
    // returned with 1, and the caller frees the list even when it holds none.
    if (!*outDots)
        return 0;
    int capacity = 32;
    if (count == 1)
        DrawSpraySegment(pictureWidth, pictureHeight, 1, points, width, &capacity, outCount, outDots);
    for (int i = 0; i + 1 < count; i++)
        if (!DrawSpraySegment(pictureWidth, pictureHeight, 2, points + i, width, &capacity, outCount, outDots))
            break;
    return 1;
}

void DrawSprayDc(HDC dc, int pictureWidth, int pictureHeight, int count, const POINT *points, int width,
                 COLORREF colour)
{
    int n = 0;
    POINT *dots = nullptr;
    if (!DrawSprayPoints(pictureWidth, pictureHeight, count, points, width, &n, &dots))
        return;
    for (int i = 0; i < n; i++)
        SetPixel(dc, dots[i].x, dots[i].y, colour);
    RasFree(dots);
}
