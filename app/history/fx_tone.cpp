// Colour mappings: the tone curve (table, editor arithmetic and application), the colour
// tone, the colour count, the negative and the colour substitution.
#include "fx.h"
#include "fx_internal.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Maps the colours of a DIB and keeps the state of an editable tone curve. FxToneCurveInit must
// run before the first FxToneCurveEdit, which compares each position with the one stored by the
// previous call. An edit changes the points and brings the 256-entry table in line with them, and
// FxToneCurveImage then applies such a table to a copy of the picture. The picture functions take
// a const DIB and return null on failure.
int RoundHalfUp(double v)
{
    return (int)floor(v + 0.5);
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

BMIF *FxToneCurveImage(const BMIF *dib, const BYTE *table, int red, int green, int blue)
{
    if (!dib || !table || dib->biBitCount != 24)
        return nullptr;
    BMIF *out = FxCopy24(dib);
    if (!out)
        return nullptr;
    const int w = out->biWidth, h = out->biHeight;
    const size_t stride = (size_t)RasStride(w, 24);
    BYTE *bits = RasBmifBits(out);
    // all three channels, or the first flagged of red (byte 2), green (1), blue (0)
    const int all = red && green && blue;
    // Two flags still change a single channel: red and green together alter red alone. With no
    // flag set, blue is altered.
    const int channel = red ? 2 : green ? 1 : 0;
    for (int y = 0; y < h; y++) {
        BYTE *row = bits + (size_t)y * stride;
        if (all)
            for (int i = 0; i < 3 * w; i++)
                row[i] = table[row[i]];
        else
            for (int x = 0; x < w; x++)
                row[3 * x + channel] = table[row[3 * x + channel]];
    }
    return out;
}

// Rewrites the caller's points as well as the table: they come back sorted, with count lowered for
// repeats dropped. With two points or fewer, the table is the identity wherever those points lie,
// and they are left alone.
void FxToneCurveBuildTable(POINT *points, int *count, BYTE *table)
{
    // Entries left of the first point or right of the last keep this identity value.
    for (int i = 0; i < 256; i++)
        table[i] = (BYTE)i;
    int n = *count;
    if (n <= 2)
        return;
    for (int i = 0; i < n - 1; i++)  // exchange sort by x
        for (int j = i + 1; j < n; j++)
            if (points[j].x < points[i].x) {
                POINT t = points[i];
                points[i] = points[j];
                points[j] = t;
            }
    int kept = 1;
    for (int i = 1; i < n; i++)
        if (points[i].x != points[kept - 1].x || points[i].y != points[kept - 1].y)
            points[kept++] = points[i];
    *count = n = kept;
    for (int i = 0; i + 1 < n; i++) {
        int x0 = Clamp(points[i].x, 0, 255), y0 = points[i].y;
        int x1 = Clamp(points[i + 1].x, 0, 255), y1 = points[i + 1].y;
        table[x0] = (BYTE)Clamp(y0, 0, 255);
        // Whole-number division drops the fraction of the offset: from (0, 100) to (4, 90), x = 1
        // gives 100 + -10 / 4 = 98. Points sharing an x never enter this loop, so the divisor is
        // not zero; the later one's y stays in the table.
        for (int x = x0 + 1; x < x1; x++)
            table[x] = (BYTE)Clamp(y0 + (x - x0) * (y1 - y0) / (x1 - x0), 0, 255);
        table[x1] = (BYTE)Clamp(y1, 0, 255);
    }
}

// The curve area has a 5-pixel margin on each side, and y is flipped because window rows grow
// downwards. With a 138 x 138 window, position 69 gives 64 x 255 / 128 = 127.5, rounded to 128, so
// x is 128 and y is 127. A window of 10 pixels or less gives x = 0 and y = 255.
void FxToneCurveFromWindow(int px, int py, int width, int height, int *x, int *y)
{
    int iw = width - 10, ih = height - 10;
    int cx = iw > 0 ? RoundHalfUp((double)(px - 5) * 255 / iw) : 0;
    int cy = ih > 0 ? RoundHalfUp((double)(py - 5) * 255 / ih) : 0;
    *x = Clamp(cx, 0, 255);
    *y = 255 - Clamp(cy, 0, 255);
}

// Thins the points in place, keeping the first and ending on the last. The array needs room for
// two points even when count is lower.
void FxToneCurveSimplify(POINT *points, int *count)
{
    int n = *count;
    if (n < 2) {
        points[0].x = points[0].y = 0;
        points[1].x = points[1].y = 255;
        *count = 2;
        return;
    }
    int kept = 2;
    for (int i = 2; i < n; i++) {
        POINT a = points[kept - 2], b = points[kept - 1], p = points[i];
        double d;
        double ux = p.x - a.x, uy = p.y - a.y, vx = b.x - a.x, vy = b.y - a.y;
        if (ux == 0 && uy == 0)
            d = vx * vx + vy * vy;
        else {
            double cross = ux * vy - uy * vx;
            // Squared distance of b from the line a-p, so the limit 0.7 is about 0.84 units. For
            // (0, 0), (1, 2), (2, 2) it is 4 / 8 = 0.5, and p replaces b.
            d = cross * cross / (ux * ux + uy * uy);
        }
        if (d >= 0.7)
            points[kept++] = p;
        else
            points[kept - 1] = p;
    }
    *count = kept;
}

void FxToneCurveInit(FxToneCurve *curve)
{
    memset(curve, 0, sizeof(*curve));
    for (int i = 0; i < 256; i++)
        curve->table[i] = (BYTE)i;
    curve->points[1].x = curve->points[1].y = 255;
    curve->count = 2;
}

// Takes x and y in 0..255, as FxToneCurveFromWindow delivers them; x indexes the table directly.
// Returns 0 only for a drag that has not moved.
int FxToneCurveEdit(FxToneCurve *curve, int x, int y, int drag)
{
    if (drag && x == curve->lastX && y == curve->lastY)
        return 0;
    int count = curve->count;
    if (curve->penForm) {
        FxToneCurveBuildTable(curve->points, &count, curve->table);
        curve->table[x] = (BYTE)y;
        if (drag && curve->lastX != x) {
            // A fast drag skips columns, so those between are filled along a line: from (10, 20)
            // to (14, 30) the slope is 2.5 and column 11 gets 22.5, rounded to 23.
            int step = x > curve->lastX ? 1 : -1;
            double slope = (double)(y - curve->lastY) / (x - curve->lastX);
            for (int i = curve->lastX + step; i != x; i += step)
                curve->table[i] = (BYTE)Clamp(RoundHalfUp(curve->lastY + (i - curve->lastX) * slope), 0, 255);
        }
        // The whole table becomes the point list, so the next rebuild reproduces the drawn curve.
        for (int i = 0; i < 256; i++) {
            curve->points[i].x = i;
            curve->points[i].y = curve->table[i];
        }
        count = 256;
    } else {
        int moved = 0;
        if (drag) {
            // The dragged point is found by its last coordinates, since sorting in
            // FxToneCurveBuildTable can change its index.
            for (int i = 0; i < count && !moved; i++)
                if (curve->points[i].x == curve->lastX && curve->points[i].y == curve->lastY) {
                    curve->points[i].x = x;
                    curve->points[i].y = y;
                    moved = 1;
                }
        } else {
            // A press grabs a point within 2 units on both axes, but not the first or last; a
            // press near those adds a point.
            for (int i = 1; i <= count - 2 && !moved; i++)
                if (abs(curve->points[i].x - x) <= 2 && abs(curve->points[i].y - y) <= 2) {
                    curve->points[i].x = x;
                    curve->points[i].y = y;
                    moved = 1;
                }
        }
        if (!moved && count < 256) {
            curve->points[count].x = x;
            curve->points[count].y = y;
            count++;
        }
        FxToneCurveBuildTable(curve->points, &count, curve->table);
    }
    curve->count = count;
    curve->lastX = x;
    curve->lastY = y;
    return 1;
}

BMIF *FxColorToneImage(const BMIF *dib, int mono, int red, int green, int blue)
{
    if (!dib)
        return nullptr;
    BMIF *grey = mono ? RasCreateMonoChgBMIF(dib) : nullptr;
    // With mono set, the tone is applied to a grey intermediate; if that cannot be made, the
    // result is null.
    BMIF *out = (!mono || grey) ? RasCreateColorChgBMIF(mono ? grey : dib, red, green, blue) : nullptr;
    RasFree(grey);
    return out;
}

BMIF *FxConvertDibDepth(const BMIF *dib, int bits)
{
    int size = dib ? RasGetBMIFSize(dib) : 0;
    BMIF *copy = size > 0 ? (BMIF *)RasMalloc(size) : nullptr;
    if (!copy)
        return nullptr;
    memcpy(copy, dib, (size_t)size);
    // Zero or negative bits asks for a plain copy.
    if (bits <= 0)
        return copy;
    // The converter works on a file record, so the copy is wrapped as its single frame.
    RasFileData data;
    memset(&data, 0, sizeof(data));
    data.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    if (!data.koma) {
        RasFree(copy);
        return nullptr;
    }
    memset(data.koma, 0, sizeof(RasFileKoma));
    data.komaCount = 1;
    data.mark = RAS_LAYOUT_MARK;
    data.koma[0].image = copy;  // the record owns the copy from here on
    BMIF *out = nullptr;
    if (RasConvDataBitPerPixel(&data, bits)) {
        // The image is read back from the record and detached, so that freeing the record does not
        // free the result. After a failed conversion it stays attached and goes with the record.
        out = data.koma[0].image;
        data.koma[0].image = nullptr;
    }
    RasFileFreeData(&data);
    return out;
}

BMIF *FxColorPutImage(const BMIF *dib, int mode, COLORREF from, COLORREF to)
{
    return dib ? RasCreateColorPutOrInvBMIF(dib, mode ? 1 : 0, from, to) : nullptr;
}
