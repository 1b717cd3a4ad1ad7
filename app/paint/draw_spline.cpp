// Spline curves: the curve passes through the first point and the midpoints of the
// control polygon, bending towards each inner control point; each piece is approximated
// by circle arcs found by recursive subdivision until the pieces are about a pixel and a
// half, then drawn as one wide, dashed polyline so that it takes every line attribute.
#include "draw_stroke.h"

#include <math.h>
#include <string.h>

// Curve points to pixels; floor keeps the rounding the same under whole-pixel moves
// (tiles draw the curve moved by their origin).
static int RoundPixel(double v) { return (int)floor(v + 0.5); }

static double Distance(DrawRealPoint a, DrawRealPoint b) { return hypot(b.x - a.x, b.y - a.y); }

int DrawSplineAddPoint(DrawRealArray *array, DrawRealPoint point)
{
    if (array->count > 0 && array->points[array->count - 1].x == point.x &&
        array->points[array->count - 1].y == point.y)
        return 1;
    if (array->count >= array->capacity) {
        int64_t cap = array->capacity ? (int64_t)array->capacity * 2 : 64;
        int64_t bytes = cap * (int64_t)sizeof(DrawRealPoint);
        DrawRealPoint *n = bytes <= 0x7FFFFFFF ? (DrawRealPoint *)RasMalloc((int)bytes) : nullptr;
        if (!n)
            return 0;
        if (array->points) {
            memcpy(n, array->points, sizeof(DrawRealPoint) * (size_t)array->count);
            RasFree(array->points);
        }
        array->points = n;
        array->capacity = (int32_t)cap;
    }
    array->points[array->count++] = point;
    return 1;
}

int DrawSplineAddPair(DrawRealArray *array, DrawRealPoint first, DrawRealPoint second)
{
    return DrawSplineAddPoint(array, first) && DrawSplineAddPoint(array, second);
}

void DrawFreeRealArray(DrawRealArray *array)
{
    if (!array)
        return;
    if (array->points)
        RasFree(array->points);
    array->points = nullptr;
    array->count = array->capacity = 0;
}

int DrawSplineTangentPoint(DrawRealPoint a, DrawRealPoint b, DrawRealPoint d, DrawRealPoint *centre,
                           double *radius)
{
    DrawRealPoint normal = {-(b.y - a.y), b.x - a.x};
    DrawRealPoint along = {d.x - b.x, d.y - b.y};
    DrawRealPoint x;
    if (!DrawLineIntersect(a, normal, b, along, &x))
        return 0;
    *centre = x;
    *radius = Distance(x, a);
    return 1;
}

int DrawSplineHalf(DrawRealPoint a, DrawRealPoint b, DrawRealPoint m, DrawRealArray *array, int depth,
                   DrawRealPoint *control, int *recurse)
{
    // the tangents at a (along b - a) and at m (perpendicular to m - b)
    DrawRealPoint da = {b.x - a.x, b.y - a.y};
    DrawRealPoint dm = {-(m.y - b.y), m.x - b.x};
    DrawRealPoint t;
    *recurse = 0;
    if (DrawLineIntersect(a, da, m, dm, &t) && depth < 256 && Distance(t, a) > 1.5 && Distance(t, m) > 1.5 &&
        Distance(a, m) > 1.5) {
        *control = t;
        *recurse = 1;
        return 1;
    }
    return DrawSplineAddPair(array, a, m);
}

int DrawSplineSubdivide(DrawRealPoint a, DrawRealPoint b, DrawRealPoint c, DrawRealArray *array, int *depth)
{
    int ok = 1;
    (*depth)++;
    double bisector = (DrawVectorAngleReal(b, a) + DrawVectorAngleReal(b, c)) / 2.0;
    if (bisector >= 360.0)
        bisector -= 360.0;
    DrawRealPoint d = {b.x + 100.0 * DrawCosDeg(bisector), b.y - 100.0 * DrawSinDeg(bisector)};
    DrawRealPoint x1, x2;
    double r1 = 0.0, r2 = 0.0;
    int has1 = DrawSplineTangentPoint(a, b, d, &x1, &r1);
    int has2 = DrawSplineTangentPoint(c, b, d, &x2, &r2);
    // Collinear points have normals parallel to the bisector, but the bisector's sine and
    // cosine are inexact at most angles: the normals then meet far away, the arc point
    // lands on b itself and the halves bend in a random direction. Their exact test
    // keeps such a piece straight.
    double cross = (a.x - b.x) * (c.y - b.y) - (a.y - b.y) * (c.x - b.x);
    if (cross == 0.0)
        has1 = has2 = 0;
    if (has1 && has2 && r1 > 1.5 && r2 > 1.5) {
        DrawRealPoint x = r1 <= r2 ? x1 : x2;
        double r = r1 <= r2 ? r1 : r2;
        double xb = Distance(x, b);
        DrawRealPoint m = b;
        if (xb > 0.0)
            m = {x.x + (b.x - x.x) * r / xb, x.y + (b.y - x.y) * r / xb};
        if (Distance(a, c) >= 2.0) {
            DrawRealPoint t;
            int recurse = 0;
            ok = DrawSplineHalf(a, b, m, array, *depth, &t, &recurse);
            if (ok && recurse)
                ok = DrawSplineSubdivide(a, t, m, array, depth);
            // the other half is built from c towards m, then appended backwards
            DrawRealArray other = {nullptr, 0, 0};
            if (ok)
                ok = DrawSplineHalf(c, b, m, &other, *depth, &t, &recurse);
            if (ok && recurse)
                ok = DrawSplineSubdivide(c, t, m, &other, depth);
            for (int i = other.count - 1; ok && i >= 0; i--)
                ok = DrawSplineAddPoint(array, other.points[i]);
            DrawFreeRealArray(&other);
        } else {
            ok = DrawSplineAddPoint(array, a) && DrawSplineAddPoint(array, b) && DrawSplineAddPoint(array, c);
        }
    } else {
        ok = DrawSplineAddPair(array, a, c);
    }
    (*depth)--;
    return ok;
}

int DrawSplineCurve(int count, const POINT *points, int straightTail, int wholeCurve, DrawPointArray *out,
                    POINT *tailStart)
{
    out->points = nullptr;
    out->count = out->capacity = 0;
    if (count < 3 || !points)
        return 1;
    DrawRealArray curve = {nullptr, 0, 0};
    DrawRealPoint a = {(double)points[0].x, (double)points[0].y};
    int depth = 0, ok = 1;
    for (int i = 0; ok && i <= count - 3; i++) {
        DrawRealPoint b = {(double)points[i + 1].x, (double)points[i + 1].y};
        // the next edge's midpoint, half a pixel towards the lower right
        DrawRealPoint c = {(points[i + 1].x + points[i + 2].x + 1) * 0.5, (points[i + 1].y + points[i + 2].y + 1) * 0.5};
        int last = i == count - 3;
        if (last && !straightTail)
            c = {(double)points[count - 1].x, (double)points[count - 1].y};
        if (wholeCurve || last)
            ok = DrawSplineSubdivide(a, b, c, &curve, &depth);
        a = c;
    }
    for (int i = 0; ok && i < curve.count; i++)
        ok = DrawDashAddPoint(out, RoundPixel(curve.points[i].x), RoundPixel(curve.points[i].y));
    DrawFreeRealArray(&curve);
    if (!ok) {
        DrawFreePointArray(out);
        return 0;
    }
    if (tailStart) {
        tailStart->x = RoundPixel(a.x);
        tailStart->y = RoundPixel(a.y);
    }
    return 1;
}

void DrawSpline(HDC dc, int count, const POINT *points, int width, int pattern, int lineEnd, COLORREF colour,
                int straightTail, int wholeCurve)
{
    if (!dc || count <= 0 || !points)
        return;
    if (count <= 2) {
        DrawSegment(dc, points[0].x, points[0].y, points[count - 1].x, points[count - 1].y, width, pattern, lineEnd,
                    colour);
        return;
    }
    DrawPointArray curve;
    POINT tail;
    if (!DrawSplineCurve(count, points, straightTail, wholeCurve, &curve, &tail))
        return;
    if (curve.count > 0)
        DrawPolyline(dc, curve.count, curve.points, width, pattern, lineEnd, colour);
    DrawFreePointArray(&curve);
    if (straightTail)
        DrawSegment(dc, tail.x, tail.y, points[count - 1].x, points[count - 1].y, width, pattern, lineEnd, colour);
}
