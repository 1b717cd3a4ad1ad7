/*
 * Turns degrees into sines, cosines, rotated points and directions, and intersects lines, in
 * double arithmetic with no shared state. Rotation takes its sine and cosine through a
 * quarter-turn test that picks table values, so other angles alone reach the library functions.
 * Both direction functions flip y, then share one helper that normalises the result.
 */
#include "draw_geom.h"

#include <math.h>

double DrawPi(void) { return atan2(0.0, -100.0); }

// The quarter-turn index of an angle that is a whole multiple of 90 degrees, else -1.
static int QuarterTurn(double degrees)
{
    double q = degrees / 90.0;
    // NaN fails the floor comparison and an infinity fails the limit, which also keeps the cast
    // below in range.
    if (q != floor(q) || fabs(q) > 1e9)
        return -1;
    // The remainder keeps its sign: -90 gives n = -1, which becomes 3, the entry of 270.
    long long n = (long long)q % 4;
    return (int)(n < 0 ? n + 4 : n);
}

double DrawCosDeg(double degrees)
{
    static const double kExact[4] = {1.0, 0.0, -1.0, 0.0};
    int q = QuarterTurn(degrees);
    return q >= 0 ? kExact[q] : cos(DrawPi() * degrees / 180.0);
}

double DrawSinDeg(double degrees)
{
    static const double kExact[4] = {0.0, 1.0, 0.0, -1.0};
    int q = QuarterTurn(degrees);
    return q >= 0 ? kExact[q] : sin(DrawPi() * degrees / 180.0);
}

void DrawRotatePoint(DrawRealPoint centre, double angle, DrawRealPoint point, DrawRealPoint *out)
{
    if (!out)
        return;
    double c = DrawCosDeg(angle), s = DrawSinDeg(angle);
    double dx = point.x - centre.x, dy = point.y - centre.y;
    // About (0,0), the point (10,0) turned by 90 has c = 0 and s = 1 and lands on (0,-10),
    // straight up.
    out->x = centre.x + dx * c + dy * s;
    out->y = centre.y + dy * c - dx * s;
}

static double AngleOf(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        dx = 1.0;
    double a = atan2(dy, dx) * 180.0 / DrawPi();
    if (a < 0.0)
        a += 360.0;
    // a tiny negative angle plus 360 can round to 360 itself
    if (a >= 360.0)
        a -= 360.0;
    return a;
}

double DrawVectorAngle(POINT p0, POINT p1)
{
    return AngleOf((double)p1.x - (double)p0.x, (double)p0.y - (double)p1.y);
}

double DrawVectorAngleReal(DrawRealPoint p0, DrawRealPoint p1) { return AngleOf(p1.x - p0.x, p0.y - p1.y); }

int DrawLineIntersect(DrawRealPoint a, DrawRealPoint da, DrawRealPoint b, DrawRealPoint db, DrawRealPoint *out)
{
    double c = db.x * da.y - da.x * db.y;
    if (c == 0.0)
        return 0;
    double t = (da.x * (b.y - a.y) - da.y * (b.x - a.x)) / c;
    if (out) {
        out->x = b.x + t * db.x;
        out->y = b.y + t * db.y;
    }
    return 1;
}
