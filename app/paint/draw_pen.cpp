// Line primitives: pen dots, wide polylines with dash patterns and two line ends, single
// segments. Every line-like tool ends here, so the look of all strokes, including how
// dashes follow corners, is decided in this file.
#include "draw_stroke.h"
#include "draw_brush.h"

#include <math.h>
#include <string.h>

// A row holds its step count, then pairs of drawn flag and length; DrawDashSplit multiplies the
// length by a scale taken from the pen width. Each row starts with a drawn step, which the
// splitter relies on when it puts the first point into a piece before walking.
const DrawDashPattern DrawDashTable[5] = {
    {1, {{1, 32768}}},
    {2, {{1, 8}, {0, 8}}},
    {2, {{1, 4}, {0, 4}}},
    {4, {{1, 12}, {0, 8}, {1, 4}, {0, 8}}},
    {6, {{1, 12}, {0, 4}, {1, 4}, {0, 4}, {1, 4}, {0, 4}}},
};

// A dash end to a pixel. floor rather than truncation: a shape is drawn moved by each
// tile's origin, and only a rounding that commutes with whole-pixel moves puts a dash
// end on the same image pixel in every tile (truncation differs below zero).
static int RoundPixel(double v) { return (int)floor(v + 0.5); }

// Makes room for an entry at index count, starting at 64 and doubling. On failure the old block
// and capacity stay as they were, so the caller still owns valid data to free.
static int GrowArray(void **block, int32_t *capacity, int count, size_t entry)
{
    if (count < *capacity)
        return 1;
    int64_t cap = *capacity ? (int64_t)*capacity * 2 : 64;
    // Computed in 64 bits so that the limit is tested before the size is narrowed to int.
    int64_t bytes = cap * (int64_t)entry;
    if (bytes > 0x7FFFFFFF)
        return 0;
    void *n = RasMalloc((int)bytes);
    if (!n)
        return 0;
    if (*block) {
        memcpy(n, *block, entry * (size_t)count);
        RasFree(*block);
    }
    *block = n;
    *capacity = (int32_t)cap;
    return 1;
}

// A point equal to the last one counts as success but is not stored. A dash whose ends round to
// the same pixel therefore stays a single point, which DrawPieces paints as a dot.
int DrawDashAddPoint(DrawPointArray *array, int x, int y)
{
    if (!array)
        return 0;
    if (array->count > 0 && array->points[array->count - 1].x == x && array->points[array->count - 1].y == y)
        return 1;
    if (!GrowArray((void **)&array->points, &array->capacity, array->count, sizeof(POINT)))
        return 0;
    array->points[array->count].x = x;
    array->points[array->count].y = y;
    array->count++;
    return 1;
}

// Growing moves the piece structs to a new block, so a pointer to a piece taken before this call
// must not be used after it.
int DrawDashAddPiece(DrawPointArray **pieces, int *capacity, int *count)
{
    int32_t cap = *capacity;
    if (!GrowArray((void **)pieces, &cap, *count, sizeof(DrawPointArray)))
        return 0;
    *capacity = cap;
    // The new entry needs a null block and zero capacity, or GrowArray would copy from and free a
    // garbage pointer.
    memset(&(*pieces)[*count], 0, sizeof(DrawPointArray));
    (*count)++;
    return 1;
}

// Needs at least one piece to exist. A drawn stretch adds both ends to the last piece; its start
// repeats the previous end and is dropped, so a dash runs on through a corner. A gap opens a new
// piece only if the last one has points, so a gap across several vertices leaves just one empty
// piece.
int DrawDashEmit(int drawn, DrawRealPoint p, DrawRealPoint q, DrawPointArray **pieces, int *capacity, int *count)
{
    DrawPointArray *last = &(*pieces)[*count - 1];
    if (drawn)
        return DrawDashAddPoint(last, RoundPixel(p.x), RoundPixel(p.y)) &&
               DrawDashAddPoint(last, RoundPixel(q.x), RoundPixel(q.y));
    if (last->count > 0)
        return DrawDashAddPiece(pieces, capacity, count);
    return 1;
}

void DrawFreePointArray(DrawPointArray *array)
{
    if (!array)
        return;
    if (array->points)
        RasFree(array->points);
    array->points = nullptr;
    array->count = array->capacity = 0;
}

void DrawFreePieces(DrawPointArray *pieces, int count)
{
    if (!pieces)
        return;
    for (int i = 0; i < count; i++)
        DrawFreePointArray(&pieces[i]);
    RasFree(pieces);
}

// Walks the line while carrying the current step and the length used of it across vertices, so the
// pattern does not restart at corners. A result of 0 can leave pieces partly built; the caller
// frees them in either case.
int DrawDashSplit(int count, const POINT *points, int width, int pattern, int *pieceCapacity, int *pieceCount,
                  DrawPointArray **pieces)
{
    *pieceCapacity = *pieceCount = 0;
    *pieces = nullptr;
    if (count <= 0 || !points)
        return 1;
    const DrawDashPattern *pat = &DrawDashTable[pattern >= 0 && pattern <= 4 ? pattern : 0];
    // Half the width, rounded up: widths 1 and 2 give 1, width 5 gives 3, so a step of 8 becomes
    // 24 pixels.
    int scale = ((width > 1 ? width : 1) + 1) / 2;
    if (!DrawDashAddPiece(pieces, pieceCapacity, pieceCount) ||
        !DrawDashAddPoint(&(*pieces)[0], points[0].x, points[0].y))
        return 0;
    if (count == 1)
        return 1;
    DrawRealPoint p = {(double)points[0].x, (double)points[0].y};
    int step = 0;
    double used = 0.0; // length of the current step already walked
    int v = 1;
    while (v < count) {
        DrawRealPoint vp = {(double)points[v].x, (double)points[v].y};
        double s = hypot(vp.x - p.x, vp.y - p.y);
        // A repeated vertex, or a cut that fell exactly on one, has no direction and would divide
        // by zero below.
        if (s == 0.0) {
            v++;
            continue;
        }
        double u = used + s;
        double length = (double)pat->step[step].length * scale;
        int drawn = pat->step[step].drawn;
        // The step ends inside this segment, so v stays and the rest is walked again from the cut.
        // With pattern 1 and width 1, a line from (0,0) to (20,0) is cut at 8 and 16: a dash 0 to
        // 8, a gap, then a dash 16 to 20.
        if (u > length) {
            DrawRealPoint q = {p.x + (vp.x - p.x) * (length - used) / s, p.y + (vp.y - p.y) * (length - used) / s};
            if (!DrawDashEmit(drawn, p, q, pieces, pieceCapacity, pieceCount))
                return 0;
            p = q;
            step = (step + 1) % pat->steps;
            used = 0.0;
        } else {
            if (!DrawDashEmit(drawn, p, vp, pieces, pieceCapacity, pieceCount))
                return 0;
            p = vp;
            v++;
            // A step that ends exactly on the vertex is finished here, so the next segment begins
            // with the following step.
            if (u == length) {
                step = (step + 1) % pat->steps;
                used = 0.0;
            } else {
                // A dash of 8 that reaches a corner after 5 keeps 5 here and takes its other 3
                // from the next segment.
                used = u;
            }
        }
    }
    return 1;
}

int DrawPointsHaveRepeats(int count, const POINT *points)
{
    for (int i = 1; i < count; i++)
        if (points[i].x == points[i - 1].x && points[i].y == points[i - 1].y)
            return 1;
    return 0;
}

// Compacts in place by comparing with the last point kept, and returns the new count: A, A, B, B,
// A becomes A, B, A. A return to an earlier point survives because only neighbours are compared.
int DrawPointsDropRepeats(int count, POINT *points)
{
    if (count <= 0 || !points)
        return 0;
    int n = 1;
    for (int i = 1; i < count; i++)
        if (points[i].x != points[n - 1].x || points[i].y != points[n - 1].y)
            points[n++] = points[i];
    return n;
}

// Both limits are inclusive. An even width has its extra pixel to the right and below: width 4 at
// x = 10 covers 9 to 12.
void DrawDotBox(int x, int y, int width, DrawBox *box)
{
    int d = (width - 1) / 2;
    box->minX = x - d;
    box->minY = y - d;
    box->maxX = width + x - d - 1;
    box->maxY = width + y - d - 1;
}

void DrawDot(HDC dc, int x, int y, int width, int pattern, int round, COLORREF colour)
{
    (void)pattern;
    if (!dc)
        return;
    if (width <= 1) {
        SetPixelV(dc, x, y, colour);
        return;
    }
    DrawBox b;
    DrawDotBox(x, y, width, &b);
    if (!round) {
        // FillRect leaves out the right and bottom edges, hence the added 1 on the inclusive box.
        RECT r = {b.minX, b.minY, b.maxX + 1, b.maxY + 1};
        HBRUSH brush = CreateSolidBrush(colour);
        if (brush) {
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        return;
    }
    HGDIOBJ oldPen;
    HPEN pen = PenSelectNew(dc, PS_SOLID, 1, colour, &oldPen);
    PenBrushSel sel;
    PenSelectSolidBrush(dc, colour, &sel);
    Ellipse(dc, b.minX, b.minY, b.maxX, b.maxY);
    PenRestoreBrush(dc, &sel);
    PenRestore(dc, pen, oldPen);
}

// Fills the band between the squares around the two ends, then paints the end dots over it.
void DrawSquareSegment(HDC dc, int x0, int y0, int x1, int y1, int width, int lineEnd, COLORREF colour)
{
    if (!dc)
        return;
    POINT a = {x0, y0}, b = {x1, y1};
    // Puts the left end in a, so slanted lines need just two cases; the dots at the end still use
    // the caller's order.
    if (!(x0 < x1)) {
        a.x = x1, a.y = y1;
        b.x = x0, b.y = y0;
    }
    DrawBox sa, sb;
    DrawDotBox(a.x, a.y, width, &sa);
    DrawDotBox(b.x, b.y, width, &sb);
    POINT q[5];
    if (a.x != b.x && a.y != b.y) {
        // A line rising to the right is bounded by the top-left and bottom-right corners of the
        // squares, a falling one by the other two. For width 3 from (0,10) to (10,0) the band is
        // (1,11), (-1,9), (9,-1), (11,1).
        if (a.y >= b.y) {
            q[0] = {sa.maxX, sa.maxY}, q[1] = {sa.minX, sa.minY}, q[2] = {sb.minX, sb.minY}, q[3] = {sb.maxX, sb.maxY};
        } else {
            q[0] = {sa.minX, sa.maxY}, q[1] = {sa.maxX, sa.minY}, q[2] = {sb.maxX, sb.minY}, q[3] = {sb.minX, sb.maxY};
        }
    } else if (a.y == b.y) {
        q[0] = {sa.maxX, sa.minY}, q[1] = {sb.minX, sa.minY}, q[2] = {sb.minX, sa.maxY}, q[3] = {sa.maxX, sa.maxY};
    } else {
        // The band runs from the upper square's bottom edge to the lower square's top edge; the
        // end dots supply the rest.
        int r = a.y >= b.y ? sb.maxY : sa.maxY;
        int u = a.y >= b.y ? sa.minY : sb.minY;
        q[0] = {sa.minX, r}, q[1] = {sa.maxX, r}, q[2] = {sa.maxX, u}, q[3] = {sa.minX, u};
    }
    q[4] = q[0];
    HGDIOBJ oldPen;
    HPEN pen = PenSelectNew(dc, PS_SOLID, 1, colour, &oldPen);
    PenBrushSel sel;
    PenSelectSolidBrush(dc, colour, &sel);
    Polygon(dc, q, 5);
    PenRestoreBrush(dc, &sel);
    PenRestore(dc, pen, oldPen);
    DrawDot(dc, x0, y0, width, 0, lineEnd == 1, colour);
    DrawDot(dc, x1, y1, width, 0, lineEnd == 1, colour);
}

void DrawPieces(HDC dc, int pieceCount, const DrawPointArray *pieces, int width, int pattern, int lineEnd,
                COLORREF colour)
{
    if (!dc || !pieces)
        return;
    if (width < 1)
        width = 1;
    for (int i = 0; i < pieceCount; i++) {
        const DrawPointArray *p = &pieces[i];
        // A line that ends in a gap leaves an empty last piece.
        if (p->count <= 0)
            continue;
        if (p->count == 1) {
            DrawDot(dc, p->points[0].x, p->points[0].y, width, pattern, lineEnd, colour);
        } else if (lineEnd == 1) {
            HGDIOBJ oldPen;
            HPEN pen = PenSelectNew(dc, PS_SOLID, width, colour, &oldPen);
            Polyline(dc, p->points, p->count);
            PenRestore(dc, pen, oldPen);
            const POINT &f = p->points[0], &l = p->points[p->count - 1];
            // Polyline with a one-pixel pen does not paint its last point, so the dot supplies it.
            // A closed piece ends on its start, which is already painted.
            if (l.x != f.x || l.y != f.y)
                DrawDot(dc, l.x, l.y, width, pattern, 1, colour);
        } else {
            // Consecutive segments share a vertex and both put a dot there, which fills the
            // corner.
            for (int k = 0; k + 1 < p->count; k++)
                DrawSquareSegment(dc, p->points[k].x, p->points[k].y, p->points[k + 1].x, p->points[k + 1].y, width,
                                  lineEnd, colour);
        }
    }
}

void DrawPolyline(HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd, COLORREF colour)
{
    if (!dc || count <= 0 || !points)
        return;
    POINT *copy = nullptr;
    // The caller's array is const, so repeats are dropped in a copy. If all points coincide, one
    // is left and DrawPieces paints a dot.
    if (DrawPointsHaveRepeats(count, points)) {
        copy = (POINT *)RasMalloc(count * (int)sizeof(POINT));
        if (!copy)
            return;
        memcpy(copy, points, sizeof(POINT) * (size_t)count);
        count = DrawPointsDropRepeats(count, copy);
        points = copy;
    }
    if (width < 1)
        width = 1;
    if (pattern >= 1 && pattern <= 4) {
        int cap = 0, n = 0;
        DrawPointArray *pieces = nullptr;
        // If splitting fails nothing is painted, but the pieces built so far are still freed
        // below.
        if (DrawDashSplit(count, points, width, pattern, &cap, &n, &pieces))
            DrawPieces(dc, n, pieces, width, pattern, lineEnd, colour);
        DrawFreePieces(pieces, n);
    } else {
        // Borrows the points as one solid piece; it must not go to DrawFreePieces, which would
        // free memory it does not own.
        DrawPointArray one = {(POINT *)points, count, count};
        DrawPieces(dc, 1, &one, width, pattern, lineEnd, colour);
    }
    if (copy)
        RasFree(copy);
}

void DrawSegment(HDC dc, int x0, int y0, int x1, int y1, int width, int pattern, int lineEnd, COLORREF colour)
{
    POINT p[2] = {{x0, y0}, {x1, y1}};
    DrawPolyline(dc, (x0 == x1 && y0 == y1) ? 1 : 2, p, width, pattern, lineEnd, colour);
}
