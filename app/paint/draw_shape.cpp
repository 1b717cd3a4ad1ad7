// Closed shapes: rectangles, ellipses (outline points generated here, quadrant by
// quadrant, so that they take any dash pattern and any brush), fans and polygons. All
// reduce to one point list that DrawPolygonShape outlines and fills.
#include "draw_stroke.h"
#include "draw_brush.h"

#include <math.h>
#include <string.h>

// (v + 0.5) truncated toward zero: the ellipse moves its box so that this never meets a
// negative value.
static int Round(double v) { return (int)(v + 0.5); }

// One operand is widened to double before each subtraction, so widely separated coordinates cannot
// overflow an int.
static double Distance(POINT a, POINT b) { return hypot((double)b.x - a.x, (double)b.y - a.y); }

// Fill types 1 and 2 lay the fill down first, and type 1 then draws its outline on top with a
// fixed width of 1. For those types the width matters only in the one-pixel test; just the plain
// outline is drawn with it.
void DrawPolygonShape(HDC dc, int count, const POINT *points, int width, int pattern, int fillType,
                      int brushType, int hatchKind, const BMIF *picture, COLORREF lineColour,
                      COLORREF fillColour)
{
    if (!dc || count < 1 || !points)
        return;
    int w = width > 1 ? width : 1;
    int onePoint = 1;
    // Stays 1 when the points all coincide, which includes a list of one point.
    for (int i = 1; i < count && onePoint; i++)
        onePoint = points[i].x == points[0].x && points[i].y == points[0].y;
    // A 1-pixel shape collapsed to one point has no length or area to stroke or fill, so its pixel
    // is set directly. With a larger width it goes on to the normal drawing below.
    if (w == 1 && onePoint) {
        SetPixelV(dc, points[0].x, points[0].y, fillType == 2 ? fillColour : lineColour);
        return;
    }
    if (fillType == 1 || fillType == 2) {
        HGDIOBJ oldPen;
        // Fill-only with a hatched or picture brush takes a null pen, so no solid line frames the
        // pattern. Otherwise the border is stroked in the fill colour, and with fill type 1 the
        // gaps of a dashed outline show that colour.
        HPEN pen = PenSelectNew(dc, (fillType == 2 && brushType != 0) ? PS_NULL : PS_SOLID, 1, fillColour, &oldPen);
        PenFillPolygon(dc, count, points, brushType, hatchKind, picture, lineColour, fillColour);
        PenRestore(dc, pen, oldPen);
        if (fillType == 1)
            DrawPolyline(dc, count, points, 1, pattern, 1, lineColour);
        return;
    }
    DrawPolyline(dc, count, points, w, pattern, 1, lineColour);
}

void DrawRectangle(HDC dc, int x0, int y0, int x1, int y1, int width, int pattern, int fillType, int brushType,
                   int hatchKind, const BMIF *picture, COLORREF lineColour, COLORREF fillColour)
{
    POINT p[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    // A flat rectangle loses its doubled corners: with x0 == x1 the five points become (x0,y0),
    // (x0,y1), (x0,y0). When both sides are zero one point is left, which DrawPolygonShape can set
    // as a single pixel.
    int n = DrawPointsDropRepeats(5, p);
    DrawPolygonShape(dc, n, p, width, pattern, fillType, brushType, hatchKind, picture, lineColour, fillColour);
}

void DrawEllipse(HDC dc, int x0, int y0, int x1, int y1, int width, int pattern, int fillType, int brushType,
                 int hatchKind, const BMIF *picture, COLORREF lineColour, COLORREF fillColour)
{
    // The corners are put in order so that the size test below sees differences that are not
    // negative.
    if (x0 > x1) {
        int t = x0;
        x0 = x1, x1 = t;
    }
    if (y0 > y1) {
        int t = y0;
        y0 = y1, y1 = t;
    }
    // A box at most two pixels wide or high has no room for a curve and is drawn as a rectangle.
    if (x1 - x0 < 2 || y1 - y0 < 2) {
        DrawRectangle(dc, x0, y0, x1, y1, width, pattern, fillType, brushType, hatchKind, picture, lineColour,
                      fillColour);
        return;
    }
    DrawPointArray outline = {nullptr, 0, 0};
    if (DrawEllipsePoints(x0, y0, x1, y1, &outline))
        DrawPolygonShape(dc, outline.count, outline.points, width > 1 ? width : 1, pattern, fillType, brushType,
                         hatchKind, picture, lineColour, fillColour);
    DrawFreePointArray(&outline);
}

// Moves the box to coordinates of zero or more, builds the outline there and moves the new points
// back, because Round truncates toward zero. For x from -5 to 3, dx is 5, the box becomes 0 to 8,
// and a point at 8 returns to 3. Entries before first keep their place; new ones are moved back
// even after a failure.
int DrawEllipsePoints(int x0, int y0, int x1, int y1, DrawPointArray *array)
{
    int minX = x0 < x1 ? x0 : x1, minY = y0 < y1 ? y0 : y1;
    int dx = minX < 0 ? -minX : 0, dy = minY < 0 ? -minY : 0;
    int first = array->count;
    int ok = DrawEllipseBoxPoints(x0 + dx, y0 + dy, x1 + dx, y1 + dy, array);
    for (int i = first; i < array->count; i++)
        array->points[i].x -= dx, array->points[i].y -= dy;
    return ok;
}

int DrawEllipseBoxPoints(int x0, int y0, int x1, int y1, DrawPointArray *array)
{
    // The centre may fall between pixels: x from 0 to 9 gives centre 4.5 and half axis 4.5.
    DrawRealPoint centre = {((double)x0 + x1) * 0.5, ((double)y0 + y1) * 0.5};
    return DrawEllipseCentrePoints(centre, fabs((double)x1 - x0) * 0.5, fabs((double)y1 - y0) * 0.5, array);
}

int DrawEllipseCentrePoints(DrawRealPoint centre, double a, double b, DrawPointArray *array)
{
    a = fabs(a), b = fabs(b);
    int first = array->count;
    for (int q = 0; q < 4; q++)
        if (!DrawEllipseQuadrant(centre, a, b, q * 90.0, q * 90.0 + 90.0, array))
            return 0;
    // The closing point is this ellipse's own first point, not entry 0, since the array may have
    // held points before the call.
    if (array->count > first)
        return DrawDashAddPoint(array, array->points[first].x, array->points[first].y);
    return 1;
}

// Works on a circle whose radius R is the longer half axis, steps along that axis and shrinks the
// other coordinate by k. Where the curve is steep, one step can skip several pixels across, so the
// gap back to the array's last point is filled by stepping the other way. That last point may
// belong to the previous quadrant, which is how quadrants join, so they must be appended in order.
int DrawEllipseQuadrant(DrawRealPoint centre, double a, double b, double start, double end,
                        DrawPointArray *array)
{
    const double cx = centre.x, cy = centre.y;
    const double R = a > b ? a : b, R2 = R * R;
    // Ends a zero-sized ellipse here, before k would divide by R.
    if (!(R > 0.0))
        return DrawDashAddPoint(array, Round(cx), Round(cy));
    // The step grows with size to limit the number of points: R = 100 gives 1, R = 500 gives 2.
    int w = (int)(R * 0.005);
    if (w < 1)
        w = 1;
    // Sums for mirroring about the centre. Rounding each side separately would be lopsided: with
    // cx = 4.5 and offset 2, 6.5 rounds to 7 and 2.5 to 3, while MX = 9 gives 9 - 7 = 2, the true
    // mirror of 7.
    const int MX = (int)(2.0 * cx + 0.5), MY = (int)(2.0 * cy + 0.5);
    int quadrant;
    if (start >= 0.0 && start < 90.0)
        quadrant = 0;
    else if (start >= 90.0 && start < 180.0)
        quadrant = 1;
    else if (start >= 180.0 && start < 270.0)
        quadrant = 2;
    else if (start >= 270.0 && start < 360.0)
        quadrant = 3;
    else
        return 1;
    // A range that crosses into the next quadrant appends nothing yet still answers 1, so callers
    // must cut at multiples of 90 degrees, as DrawArcPoints does.
    if (end > (quadrant + 1) * 90.0)
        return 1;
    // S and E lie on the circle, not the ellipse. Only their coordinate along the longer axis is
    // used, and there the two curves agree.
    const DrawRealPoint S = {cx + R * DrawCosDeg(start), cy - R * DrawSinDeg(start)};
    const DrawRealPoint E = {cx + R * DrawCosDeg(end), cy - R * DrawSinDeg(end)};
    if (a >= b) {
        // x is stepped; y from the height of the circle scaled by k
        const double k = b / R;
        const int down = quadrant <= 1; // x runs right to left in the upper half
        const int xs = Round(S.x), xe = Round(E.x);
        // Gap rows are sampled half a pixel nearer the centre: downwards in the upper half,
        // upwards in the lower.
        const double o = down ? 0.5 : -0.5;
        for (int x = xs; down ? x >= xe : x <= xe; x += down ? -w : w) {
            // Rounding can put x just outside the circle: cx = 5 and R = 4.5 start at x = 10,
            // where 20.25 - 25 is negative. fmax turns that into height 0 instead of a NaN.
            double h = sqrt(fmax(0.0, R2 - (x - cx) * (x - cx)));
            // With centre (10, 5), a = 10 and b = 5, k is 0.5; at x = 16 the circle's height 8
            // becomes 4, so y is 9 in the lower half and MY - 9 = 1 in the upper.
            int y = down ? MY - Round(cy + h * k) : Round(cy + h * k);
            if (array->count > 0) {
                int ly = array->points[array->count - 1].y;
                // quadrants 0 and 3 climb towards smaller y from the last point, 1 and 2 descend
                int climbing = quadrant == 0 || quadrant == 3;
                // With w = 1, a last y of 10 and a new y of 6, rows 9, 8 and 7 are filled in.
                if (climbing && ly - w >= y + w) {
                    for (int yy = ly - w; yy >= y + w; yy -= w) {
                        double t = yy + o - cy;
                        // The ellipse equation solved for x: dividing t by k takes the row back to
                        // the circle.
                        int gx = Round(cx + sqrt(fmax(0.0, R2 - t * t / (k * k))));
                        if (!DrawDashAddPoint(array, quadrant == 0 || quadrant == 3 ? gx : MX - gx, yy))
                            return 0;
                    }
                } else if (!climbing && y - w >= ly + w) {
                    for (int yy = ly + w; yy <= y - w; yy += w) {
                        double t = yy + o - cy;
                        int gx = Round(cx + sqrt(fmax(0.0, R2 - t * t / (k * k))));
                        if (!DrawDashAddPoint(array, MX - gx, yy))
                            return 0;
                    }
                }
            }
            if (!DrawDashAddPoint(array, x, y))
                return 0;
        }
        return 1;
    }
    // y is stepped; x from the width of the circle scaled by k
    const double k = a / R;
    const int up = quadrant == 0 || quadrant == 3; // y runs upwards on the right half
    const int ys = Round(S.y), ye = Round(E.y);
    for (int y = ys; up ? y >= ye : y <= ye; y += up ? -w : w) {
        double h = sqrt(fmax(0.0, R2 - (y - cy) * (y - cy)));
        int right = quadrant == 0 || quadrant == 3;
        int x = right ? Round(cx + h * k) : MX - Round(cx + h * k);
        if (array->count > 0) {
            int lx = array->points[array->count - 1].x;
            // The curve runs leftward over the top and rightward along the bottom, so this picks
            // the direction in which skipped columns are filled.
            int leftward = quadrant <= 1;
            double o = (quadrant == 0 || quadrant == 3) ? -0.5 : 0.5;
            int upper = quadrant <= 1;
            if (leftward && lx - w >= x + w) {
                for (int xx = lx - w; xx >= x + w; xx -= w) {
                    double t = xx + o - cx;
                    int gy = Round(cy + sqrt(fmax(0.0, R2 - t * t / (k * k))));
                    if (!DrawDashAddPoint(array, xx, upper ? MY - gy : gy))
                        return 0;
                }
            } else if (!leftward && x - w >= lx + w) {
                for (int xx = lx + w; xx <= x - w; xx += w) {
                    double t = xx + o - cx;
                    int gy = Round(cy + sqrt(fmax(0.0, R2 - t * t / (k * k))));
                    if (!DrawDashAddPoint(array, xx, upper ? MY - gy : gy))
                        return 0;
                }
            }
        }
        if (!DrawDashAddPoint(array, x, y))
            return 0;
    }
    return 1;
}

// Rounds the offset, not the final position, with halves going away from zero, so opposite
// directions give mirrored results: radius 2.5 towards (3, 4) gives offset (2, 2), and towards
// (-3, -4) gives (-2, -2). A radius that is not positive, or coinciding points, yields the centre.
void DrawPointAtRadius(POINT centre, POINT towards, double radius, POINT *out)
{
    double dx = (double)towards.x - centre.x, dy = (double)towards.y - centre.y;
    double d = hypot(dx, dy);
    if (!(radius > 0.0) || d == 0.0) {
        *out = centre;
        return;
    }
    double ox = radius * dx / d, oy = radius * dy / d;
    out->x = centre.x + (int)(ox >= 0.0 ? ox + 0.5 : ox - 0.5);
    out->y = centre.y + (int)(oy >= 0.0 ? oy + 0.5 : oy - 0.5);
}

// Cuts the sweep at quadrant borders, because DrawEllipseQuadrant draws nothing for a range that
// crosses one. From 80 to 200 degrees the pieces are 80-90, 90-180 and 180-200. Equal angles give
// no points.
int DrawArcPoints(POINT start, POINT end, POINT centre, int close, DrawPointArray *array)
{
    double g = DrawVectorAngle(centre, start);
    double h = DrawVectorAngle(centre, end);
    if (h < g)
        h += 360.0;
    // Pixel positions seldom lie at exactly the same distance from the centre, so the two
    // distances are averaged.
    double radius = (Distance(centre, end) + Distance(centre, start)) / 2.0;
    double sweep = h - g;
    DrawRealPoint c = {(double)centre.x, (double)centre.y};
    int first = array->count;
    while (sweep > 0.0) {
        double quadrantEnd = (floor(g / 90.0) + 1.0) * 90.0;
        // the piece that reaches the arc's end is the last: (g + sweep) - g need not give
        // the sweep back exactly, and a residue would run on round the rest of the circle
        int last = g + sweep <= quadrantEnd;
        double pieceEnd = last ? g + sweep : quadrantEnd;
        if (!DrawEllipseQuadrant(c, radius, radius, g, pieceEnd, array))
            return 0;
        if (last)
            break;
        sweep -= quadrantEnd - g;
        // Wraps to 0 because a start of 360 belongs to no quadrant: an arc from 350 to 370 is
        // drawn as 350-360 and then 0-10.
        g = quadrantEnd >= 360.0 ? 0.0 : quadrantEnd;
    }
    if (close && array->count > first)
        return DrawDashAddPoint(array, array->points[first].x, array->points[first].y);
    return 1;
}

// Classifies by distinct positions, not by count alone: a second point on the centre gives 1
// whatever follows, and a third whose projection lands on the second gives 2.
int DrawOugiGeometry(int count, const POINT *points, DrawBox *box, POINT *arcEnd)
{
    if (count < 1 || count > 3 || !points)
        return 0;
    const POINT c = points[0];
    DrawBox b = {c.x, c.y, c.x, c.y};
    POINT end = c;
    int shape = 1;
    auto take = [&b](int x, int y) {
        b.minX = x < b.minX ? x : b.minX;
        b.minY = y < b.minY ? y : b.minY;
        b.maxX = x > b.maxX ? x : b.maxX;
        b.maxY = y > b.maxY ? y : b.maxY;
    };
    if (count >= 2 && (points[1].x != c.x || points[1].y != c.y)) {
        const POINT p1 = points[1];
        shape = 2;
        take(p1.x, p1.y);
        if (count == 3) {
            double r = Distance(c, p1);
            // The third point supplies only a direction; the second sets the radius.
            DrawPointAtRadius(c, points[2], r, &end);
            if (end.x != p1.x || end.y != p1.y) {
                shape = 3;
                take(end.x, end.y);
                double h = DrawVectorAngle(c, end), l = DrawVectorAngle(c, p1);
                if (l < h)
                    l += 360.0;
                int rr = Round(r);
                const struct {
                    double t;
                    int x, y;
                } extreme[4] = {{90, c.x, c.y - rr}, {180, c.x - rr, c.y}, {270, c.x, c.y + rr}, {360, c.x + rr, c.y}};
                // An arc can bulge past its ends, so each axis extreme strictly inside it joins
                // the box. The second test covers arcs passing 360: from 350 to 460 degrees, 360
                // matches directly and 90 matches as 450.
                for (const auto &e : extreme)
                    if ((h < e.t && e.t < l) || (h < e.t + 360.0 && e.t + 360.0 < l))
                        take(e.x, e.y);
            }
        }
    }
    if (box)
        *box = b;
    if (arcEnd)
        *arcEnd = shape == 3 ? end : (shape == 2 ? points[1] : c);
    return shape;
}

int DrawOugiPoints(int count, const POINT *points, int sector, int *outCount, POINT **outPoints)
{
    *outCount = 0;
    *outPoints = nullptr;
    POINT end;
    int shape = DrawOugiGeometry(count, points, nullptr, &end);
    if (!shape)
        return 0;
    DrawPointArray a = {nullptr, 0, 0};
    int ok;
    if (shape == 1) {
        ok = DrawDashAddPoint(&a, points[0].x, points[0].y);
    } else if (shape == 2) {
        ok = DrawDashAddPoint(&a, points[0].x, points[0].y) && DrawDashAddPoint(&a, points[1].x, points[1].y);
    } else {
        // Same direction as the angles in DrawOugiGeometry, from the projected end to the second
        // point, so box and outline describe the same arc.
        ok = DrawArcPoints(end, points[1], points[0], 0, &a);
        // A sector goes on to the centre and back to the first arc point, closing the pie;
        // otherwise the list stays an open arc.
        if (ok && sector && a.count > 0) {
            POINT f = a.points[0];
            ok = DrawDashAddPoint(&a, points[0].x, points[0].y) && DrawDashAddPoint(&a, f.x, f.y);
        }
    }
    // The outputs are still 0 and null here, so the caller has nothing to free after a failure.
    if (!ok) {
        DrawFreePointArray(&a);
        return 0;
    }
    *outCount = a.count;
    *outPoints = a.points;
    return 1;
}

void DrawOugi(HDC dc, int count, const POINT *points, int width, int pattern, int fillType, int brushType,
              int hatchKind, const BMIF *picture, COLORREF lineColour, COLORREF fillColour)
{
    if (count > 3)
        return;
    int n = 0;
    POINT *p = nullptr;
    // The fill type doubles as the sector flag: an outline-only fan is just its arc, a filled one
    // the whole pie.
    if (DrawOugiPoints(count, points, fillType, &n, &p))
        DrawPolygonShape(dc, n, p, width > 1 ? width : 1, pattern, fillType, brushType, hatchKind, picture,
                         lineColour, fillColour);
    if (p)
        RasFree(p);
}
