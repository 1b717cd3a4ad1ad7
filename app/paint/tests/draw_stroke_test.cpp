// Strokes and shapes: the shared point list, shape boxes, dash cutting (runs, phase round
// corners, exact ends), pen dots and square-ended segments on real DCs, splines, ellipse
// outlines (closed, mirror-symmetric, no gaps), fans and polygon fills.
#include <gtest/gtest.h>

#include "draw_stroke.h"
#include "draw_brush.h"
#include "draw_test_canvas.h"

#include <math.h>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

const COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

typedef std::vector<std::pair<int, int>> PointList;

PointList ToList(const POINT *p, int n)
{
    PointList l;
    for (int i = 0; i < n; i++)
        l.push_back({p[i].x, p[i].y});
    return l;
}

// ---- the stroke point list ----

TEST(PenPoints, GrowthKeepsEveryStoredEntry)
{
    ASSERT_EQ(1, PenPointsInit());
    EXPECT_EQ(0, PenPointsCount());
    for (int i = 0; i < 2049; i++)
        ASSERT_EQ(1, PenPointsAdd(i, -i));
    ASSERT_EQ(2049, PenPointsCount());
    for (int i = 0; i < 2049; i++)
        ASSERT_TRUE(PenPointsData()[i].x == i && PenPointsData()[i].y == -i) << i;

    // an indexed store beyond the count grows as needed, leaves the count, and survives
    // further growth (the whole capacity moves, not only the counted points)
    PenPointsClear();
    EXPECT_EQ(0, PenPointsCount());
    ASSERT_EQ(1, PenPointsSet(5000, 7, 8));
    EXPECT_EQ(0, PenPointsCount());
    ASSERT_EQ(1, PenPointsSet(20000, 1, 2));
    EXPECT_EQ(7, PenPointsData()[5000].x);
    EXPECT_EQ(8, PenPointsData()[5000].y);
    EXPECT_EQ(1, PenPointsSet(-1, 3, 3));

    PenPointsClear();
    PenPointsDropLast();
    EXPECT_EQ(0, PenPointsCount());
    PenPointsAdd(4, 5);
    PenPointsAdd(6, 7);
    PenPointsDropLast();
    EXPECT_EQ(1, PenPointsCount());
    PenPointsFree();
    EXPECT_EQ(0, PenPointsCount());
    EXPECT_EQ(nullptr, PenPointsData());
}

// ---- boxes ----

TEST(DrawBounds, PairsPointsAndGrowth)
{
    int l, t, r, b;
    DrawBoundsOfPair(10, 3, 2, 8, &l, &t, &r, &b);
    EXPECT_EQ(2, l); EXPECT_EQ(3, t); EXPECT_EQ(10, r); EXPECT_EQ(8, b);
    DrawBoundsOfCorners(-4, 9, 5, -1, &l, &t, &r, &b);
    EXPECT_EQ(-4, l); EXPECT_EQ(-1, t); EXPECT_EQ(5, r); EXPECT_EQ(9, b);
    POINT pts[] = {{5, 5}, {-2, 7}, {9, -3}, {4, 4}};
    DrawBoundsOfPoints(4, pts, &l, &t, &r, &b);
    EXPECT_EQ(-2, l); EXPECT_EQ(-3, t); EXPECT_EQ(9, r); EXPECT_EQ(7, b);
    DrawBoundsOfPoints(1, pts, &l, &t, &r, &b);
    EXPECT_EQ(5, l); EXPECT_EQ(5, t); EXPECT_EQ(5, r); EXPECT_EQ(5, b);

    struct {
        int width, grow;
    } grows[] = {{-4, 17}, {0, 15}, {1, 15}, {5, 17}, {31, 30}};
    for (const auto &g : grows) {
        DrawBox box = {10, 20, 30, 40};
        DrawGrowBounds(&box, g.width);
        EXPECT_EQ(10 - g.grow, box.minX) << g.width;
        EXPECT_EQ(20 - g.grow, box.minY) << g.width;
        EXPECT_EQ(30 + g.grow, box.maxX) << g.width;
        EXPECT_EQ(40 + g.grow, box.maxY) << g.width;
    }
}

TEST(DrawBounds, FanGeometry)
{
    struct {
        int count;
        POINT p[3];
        int shape;
        DrawBox box;
        POINT end;
    } cases[] = {
        {1, {{50, 50}}, 1, {50, 50, 50, 50}, {50, 50}},
        {3, {{50, 50}, {50, 50}, {80, 80}}, 1, {50, 50, 50, 50}, {50, 50}},
        {2, {{50, 50}, {60, 45}}, 2, {50, 45, 60, 50}, {60, 45}},
        // the third point on the first radius direction: a segment
        {3, {{50, 50}, {60, 50}, {75, 50}}, 2, {50, 50, 60, 50}, {60, 50}},
        // from the left round through the top to the right: the top point is in the box
        {3, {{50, 50}, {40, 50}, {70, 50}}, 3, {40, 40, 60, 50}, {60, 50}},
        // from the right through the bottom to the left
        {3, {{50, 50}, {60, 50}, {30, 50}}, 3, {40, 50, 60, 60}, {40, 50}},
        // a short arc through the top (radius 10)
        {3, {{0, 0}, {-6, -8}, {6, -8}}, 3, {-6, -10, 6, 0}, {6, -8}},
        // a short arc that reaches no extreme point
        {3, {{0, 0}, {6, -8}, {8, -6}}, 3, {0, -8, 8, 0}, {8, -6}},
        // the arc end projected onto the circle; the arc runs left, down and right
        {3, {{0, 0}, {10, 0}, {0, -30}}, 3, {-10, -10, 10, 10}, {0, -10}},
    };
    for (const auto &c : cases) {
        DrawBox box;
        POINT end;
        ASSERT_EQ(c.shape, DrawOugiGeometry(c.count, c.p, &box, &end)) << c.p[1].x << "," << c.p[2].x;
        EXPECT_TRUE(box.minX == c.box.minX && box.minY == c.box.minY && box.maxX == c.box.maxX &&
                    box.maxY == c.box.maxY)
            << box.minX << " " << box.minY << " " << box.maxX << " " << box.maxY;
        EXPECT_TRUE(end.x == c.end.x && end.y == c.end.y) << end.x << "," << end.y;
        int l, t, r, b;
        DrawBoundsOfOugi(c.count, c.p, &l, &t, &r, &b);
        EXPECT_TRUE(l == box.minX && t == box.minY && r == box.maxX && b == box.maxY);
    }
    POINT four[4] = {};
    EXPECT_EQ(0, DrawOugiGeometry(4, four, nullptr, nullptr));
}

// ---- dash cutting ----

struct DashCase {
    const char *what;
    std::vector<POINT> in;
    int width, pattern;
    std::vector<PointList> pieces;
};

TEST(DrawDash, PiecesOfThePatterns)
{
    const DashCase cases[] = {
        {"width 3 doubles the dash", {{0, 0}, {40, 0}}, 3, 1, {{{0, 0}, {16, 0}}, {{32, 0}, {40, 0}}}},
        {"the phase carries round a corner, one piece bends",
         {{0, 0}, {6, 0}, {6, 10}},
         1,
         1,
         {{{0, 0}, {6, 0}, {6, 2}}, {}}},
        {"a gap carries round a corner", {{0, 0}, {10, 0}, {10, 20}}, 1, 1,
         {{{0, 0}, {8, 0}}, {{10, 6}, {10, 14}}, {}}},
        {"a step ending at a vertex", {{0, 0}, {16, 0}}, 1, 1, {{{0, 0}, {8, 0}}, {}}},
        {"dash-dot", {{0, 0}, {60, 0}}, 1, 3,
         {{{0, 0}, {12, 0}}, {{20, 0}, {24, 0}}, {{32, 0}, {44, 0}}, {{52, 0}, {56, 0}}, {}}},
        {"dash-dot-dot at width 5 (three times)", {{0, 0}, {0, 100}}, 5, 4,
         {{{0, 0}, {0, 36}}, {{0, 48}, {0, 60}}, {{0, 72}, {0, 84}}, {{0, 96}, {0, 100}}}},
        {"dot", {{0, 0}, {20, 0}}, 2, 2, {{{0, 0}, {4, 0}}, {{8, 0}, {12, 0}}, {{16, 0}, {20, 0}}}},
        {"diagonal: the cut point rounds", {{0, 0}, {30, 40}}, 1, 1,
         {{{0, 0}, {5, 6}}, {{10, 13}, {14, 19}}, {{19, 26}, {24, 32}}, {{29, 38}, {30, 40}}}},
        {"repeated vertices are skipped", {{0, 0}, {5, 0}, {5, 0}, {12, 0}}, 1, 1, {{{0, 0}, {5, 0}, {8, 0}}, {}}},
        {"one point", {{3, 4}}, 7, 1, {{{3, 4}}}},
    };
    for (const auto &c : cases) {
        int cap = 0, n = 0;
        DrawPointArray *pieces = nullptr;
        ASSERT_EQ(1, DrawDashSplit((int)c.in.size(), c.in.data(), c.width, c.pattern, &cap, &n, &pieces)) << c.what;
        std::vector<PointList> got;
        for (int i = 0; i < n; i++)
            got.push_back(ToList(pieces[i].points, pieces[i].count));
        EXPECT_EQ(c.pieces, got) << c.what;
        DrawFreePieces(pieces, n);
    }
}

// A shape is drawn moved by each tile's origin: the cut must not depend on where the
// origin puts it, negative coordinates included.
TEST(DrawDash, CutMovesWithTheShape)
{
    const POINT base[] = {{0, 0}, {37, 23}, {80, 5}, {81, 60}};
    const int moves[][2] = {{-300, -7}, {-256, 0}, {-1000, -513}, {129, 3}};
    for (int pattern = 1; pattern <= 4; pattern++)
        for (const auto &m : moves) {
            POINT moved[4];
            for (int i = 0; i < 4; i++)
                moved[i] = {base[i].x + m[0], base[i].y + m[1]};
            int capA = 0, nA = 0, capB = 0, nB = 0;
            DrawPointArray *a = nullptr, *b = nullptr;
            ASSERT_EQ(1, DrawDashSplit(4, base, 5, pattern, &capA, &nA, &a));
            ASSERT_EQ(1, DrawDashSplit(4, moved, 5, pattern, &capB, &nB, &b));
            ASSERT_EQ(nA, nB);
            for (int i = 0; i < nA; i++) {
                ASSERT_EQ(a[i].count, b[i].count);
                for (int k = 0; k < a[i].count; k++)
                    EXPECT_TRUE(a[i].points[k].x + m[0] == b[i].points[k].x &&
                                a[i].points[k].y + m[1] == b[i].points[k].y)
                        << "pattern " << pattern << " move " << m[0] << "," << m[1] << " piece " << i;
            }
            DrawFreePieces(a, nA);
            DrawFreePieces(b, nB);
        }
}

// The same stroke drawn through the tiles (moved by each piece's origin) and in one piece
// on a plain DC gives the same pixels: no seam at the tile border x = 256.
const POINT kSeamStroke[] = {{200, 10}, {251, 33}, {263, 47}, {300, 20}, {258, 5}};
int g_seamPattern;

int DrawSeamPiece(HDC dc, int x, int y, int width, int height)
{
    int ox, oy;
    TileGetDrawOrigin(&ox, &oy);
    POINT moved[5];
    for (int i = 0; i < 5; i++)
        moved[i] = {kSeamStroke[i].x - ox, kSeamStroke[i].y - oy};
    DrawPolyline(dc, 5, moved, 5, g_seamPattern, g_seamPattern % 2, RGB(200, 0, 0));
    return 1;
}

TEST(DrawDash, NoSeamAtTileBorders)
{
    for (g_seamPattern = 1; g_seamPattern <= 4; g_seamPattern++) {
        TileImage *t = TileImageCreate(24, 320, 60, 0, nullptr);
        ASSERT_NE(nullptr, t);
        TileImageFill(t, kWhite, 0, 0, 320, 60);
        TileImageDrawGdi(t, nullptr, 0, 0, 320, 60, DrawSeamPiece, nullptr, nullptr);
        TestCanvas c(320, 60);
        DrawPolyline(c.dc, 5, kSeamStroke, 5, g_seamPattern, g_seamPattern % 2, RGB(200, 0, 0));
        int differ = 0;
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < 320; x++) {
                const BYTE *p = TileImagePixelPtr(t, x, y);
                differ += RGB(p[2], p[1], p[0]) != c.Pixel(x, y);
            }
        EXPECT_EQ(0, differ) << "pattern " << g_seamPattern;
        EXPECT_GT(c.Count(RGB(200, 0, 0)), 100);
        TileImageFree(t);
    }
}

TEST(DrawDash, RepeatsDropped)
{
    POINT p[] = {{1, 1}, {1, 1}, {2, 2}, {2, 2}, {2, 2}, {1, 1}};
    EXPECT_EQ(1, DrawPointsHaveRepeats(6, p));
    ASSERT_EQ(3, DrawPointsDropRepeats(6, p));
    EXPECT_EQ((PointList{{1, 1}, {2, 2}, {1, 1}}), ToList(p, 3));
    EXPECT_EQ(0, DrawPointsHaveRepeats(3, p));
}

// ---- pens on a DC ----

TEST(DrawPen, LonePoints)
{
    TestCanvas c(40, 40);
    ASSERT_TRUE(c.Ok());
    // width 1, every pattern and end: exactly one pixel
    for (int pattern = 0; pattern <= 4; pattern++)
        for (int end = 0; end <= 1; end++) {
            c.Clear(kWhite);
            DrawSegment(c.dc, 7, 9, 7, 9, 1, pattern, end, kRed);
            EXPECT_EQ(1, c.Count(kRed)) << pattern << " " << end;
            EXPECT_EQ(kRed, c.Pixel(7, 9));
        }
    // width 4, square: the 4 x 4 box from (x - 1, y - 1) to (x + 2, y + 2)
    c.Clear(kWhite);
    POINT same[] = {{20, 20}, {20, 20}, {20, 20}};
    DrawPolyline(c.dc, 3, same, 4, 1, 0, kRed);
    EXPECT_EQ(16, c.Count(kRed));
    for (int y = 19; y <= 22; y++)
        for (int x = 19; x <= 22; x++)
            EXPECT_EQ(kRed, c.Pixel(x, y)) << x << "," << y;
    // a polyline of equal points is one dot, round too
    TestCanvas d(40, 40);
    c.Clear(kWhite);
    DrawPolyline(c.dc, 3, same, 7, 0, 1, kBlue);
    DrawDot(d.dc, 20, 20, 7, 0, 1, kBlue);
    EXPECT_TRUE(c.SameAs(d));
    EXPECT_GT(c.Count(kBlue), 20);
    EXPECT_EQ(kBlue, c.Pixel(20, 20));
}

TEST(DrawPen, DashRunsOnTheCanvas)
{
    // width 3, dash: on 16, off 16 from the first point; square ends reach one pixel out
    TestCanvas c(80, 20);
    DrawSegment(c.dc, 10, 10, 60, 10, 3, 1, 0, kRed);
    for (int x = 0; x < 80; x++) {
        bool on = (x >= 9 && x <= 27) || (x >= 41 && x <= 59);
        EXPECT_EQ(on ? kRed : kWhite, c.Pixel(x, 10)) << x;
        EXPECT_EQ(on ? kRed : kWhite, c.Pixel(x, 9)) << x;
    }
    EXPECT_EQ(kWhite, c.Pixel(20, 12));
}

// The square-ended segment is the stroke of a square pen: both end squares, the middle
// square, nothing outside their box, and the two corners the band turns away from clear.
TEST(DrawPen, SquareSegmentInEveryDirection)
{
    struct {
        int x0, y0, x1, y1;
    } cases[] = {{10, 30, 40, 12}, {10, 12, 40, 30}, {40, 30, 10, 12}, {40, 12, 10, 30},
                 {10, 20, 40, 20}, {40, 20, 10, 20}, {25, 5, 25, 35},  {25, 35, 25, 5}};
    for (const auto &s : cases) {
        TestCanvas c(60, 50);
        DrawSquareSegment(c.dc, s.x0, s.y0, s.x1, s.y1, 5, 0, kRed);
        DrawBox a, b, m;
        DrawDotBox(s.x0, s.y0, 5, &a);
        DrawDotBox(s.x1, s.y1, 5, &b);
        DrawDotBox((s.x0 + s.x1) / 2, (s.y0 + s.y1) / 2, 5, &m);
        for (const DrawBox &q : {a, b, m})
            for (int y = q.minY; y <= q.maxY; y++)
                for (int x = q.minX; x <= q.maxX; x++)
                    EXPECT_EQ(kRed, c.Pixel(x, y)) << s.x0 << "," << s.y0 << " at " << x << "," << y;
        int l = std::min(a.minX, b.minX), t = std::min(a.minY, b.minY);
        int r = std::max(a.maxX, b.maxX), btm = std::max(a.maxY, b.maxY);
        int inside = 0;
        for (int y = t; y <= btm; y++)
            for (int x = l; x <= r; x++)
                inside += c.Pixel(x, y) == kRed;
        EXPECT_EQ(c.Count(kRed), inside) << s.x0 << "," << s.y0;
        if (s.x0 != s.x1 && s.y0 != s.y1) {
            bool rising = (s.x1 - s.x0) * (s.y1 - s.y0) < 0; // goes up to the right
            EXPECT_EQ(kWhite, c.Pixel(rising ? l : r, t)) << s.x0 << "," << s.y0;
            EXPECT_EQ(kWhite, c.Pixel(rising ? r : l, btm)) << s.x0 << "," << s.y0;
        }
    }
}

// ---- splines ----

double DistanceToLine(POINT a, POINT b, POINT p)
{
    double dx = b.x - a.x, dy = b.y - a.y;
    return fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / hypot(dx, dy);
}

TEST(DrawSpline, CollinearControlPointsGiveAStraightRun)
{
    struct {
        POINT p[3];
    } cases[] = {{{{0, 0}, {10, 0}, {30, 0}}},   {{{5, 40}, {5, 20}, {5, 2}}},   {{{0, 0}, {5, 5}, {10, 10}}},
                 {{{2, 3}, {14, 39}, {20, 57}}}, {{{60, 10}, {30, 25}, {0, 40}}}, {{{0, 0}, {40, 0}, {20, 0}}}};
    for (const auto &c : cases) {
        DrawPointArray curve;
        POINT tail;
        ASSERT_EQ(1, DrawSplineCurve(3, c.p, 0, 1, &curve, &tail));
        ASSERT_GE(curve.count, 2);
        EXPECT_TRUE(curve.points[0].x == c.p[0].x && curve.points[0].y == c.p[0].y);
        EXPECT_TRUE(curve.points[curve.count - 1].x == c.p[2].x && curve.points[curve.count - 1].y == c.p[2].y);
        for (int i = 0; i < curve.count; i++)
            EXPECT_LE(DistanceToLine(c.p[0], c.p[2], curve.points[i]), 0.75) << c.p[1].x << "," << c.p[1].y;
        DrawFreePointArray(&curve);
        // drawn, it is the segment
        TestCanvas a(70, 70), b(70, 70);
        DrawSpline(a.dc, 3, c.p, 3, 0, 1, kRed, 0, 1);
        DrawSegment(b.dc, c.p[0].x, c.p[0].y, c.p[2].x, c.p[2].y, 3, 0, 1, kRed);
        EXPECT_TRUE(a.SameAs(b)) << c.p[1].x << "," << c.p[1].y;
    }
}

TEST(DrawSpline, CurveBendsTowardsTheControlPoint)
{
    POINT p[3] = {{10, 90}, {50, 10}, {90, 90}};
    DrawPointArray curve;
    ASSERT_EQ(1, DrawSplineCurve(3, p, 0, 1, &curve, nullptr));
    ASSERT_GT(curve.count, 10);
    EXPECT_TRUE(curve.points[0].x == 10 && curve.points[0].y == 90);
    EXPECT_TRUE(curve.points[curve.count - 1].x == 90 && curve.points[curve.count - 1].y == 90);
    int top = 90;
    for (int i = 0; i < curve.count; i++) {
        top = std::min(top, (int)curve.points[i].y);
        // inside the control triangle's box, pieces of about a pixel and a half
        EXPECT_TRUE(curve.points[i].x >= 10 && curve.points[i].x <= 90 && curve.points[i].y >= 10 &&
                    curve.points[i].y <= 90);
        if (i > 0) {
            EXPECT_LE(abs(curve.points[i].x - curve.points[i - 1].x), 3) << i;
            EXPECT_LE(abs(curve.points[i].y - curve.points[i - 1].y), 3) << i;
        }
    }
    // the apex is the point of the circle tangent to both control edges at their ends that
    // lies nearest the control point: the half angle at (50, 10) has tangent 40 / 80, the
    // edge is sqrt(40^2 + 80^2) = 89.44 long, so the radius is 44.72, the centre lies 100
    // below the control point and the apex at y = 10 + 100 - 44.72 = 65.28
    EXPECT_EQ(65, top);
    DrawFreePointArray(&curve);
}

TEST(DrawSpline, StraightTailAndIncrementalPieces)
{
    POINT p[4] = {{0, 0}, {40, 0}, {40, 40}, {80, 40}};
    DrawPointArray curve;
    POINT tail;
    ASSERT_EQ(1, DrawSplineCurve(4, p, 1, 1, &curve, &tail));
    // the last curve point is the midpoint of P2-P3, half a pixel towards the lower right
    EXPECT_TRUE(tail.x == 61 && tail.y == 41) << tail.x << "," << tail.y;
    EXPECT_TRUE(curve.points[curve.count - 1].x == tail.x && curve.points[curve.count - 1].y == tail.y);
    EXPECT_TRUE(curve.points[0].x == 0 && curve.points[0].y == 0);
    DrawFreePointArray(&curve);
    // only the newest piece: it starts at the midpoint of P1-P2
    ASSERT_EQ(1, DrawSplineCurve(4, p, 0, 0, &curve, &tail));
    EXPECT_TRUE(curve.points[0].x == 41 && curve.points[0].y == 21) << curve.points[0].x << "," << curve.points[0].y;
    EXPECT_TRUE(curve.points[curve.count - 1].x == 80 && curve.points[curve.count - 1].y == 40);
    DrawFreePointArray(&curve);
    // two points: a plain segment
    TestCanvas a(90, 50), b(90, 50);
    DrawSpline(a.dc, 2, p, 2, 1, 0, kRed, 0, 1);
    DrawSegment(b.dc, 0, 0, 40, 0, 2, 1, 0, kRed);
    EXPECT_TRUE(a.SameAs(b));
}

TEST(DrawSpline, SharpCornersEnd)
{
    POINT p[4] = {{0, 0}, {30000, 3}, {2, 1}, {-20000, -9000}};
    DrawPointArray curve;
    ASSERT_EQ(1, DrawSplineCurve(4, p, 0, 1, &curve, nullptr));
    EXPECT_GT(curve.count, 0);
    DrawFreePointArray(&curve);
}

// ---- ellipses and fans ----

PointList EllipseOf(int x0, int y0, int x1, int y1)
{
    DrawPointArray a = {nullptr, 0, 0};
    EXPECT_EQ(1, DrawEllipsePoints(x0, y0, x1, y1, &a));
    PointList l = ToList(a.points, a.count);
    DrawFreePointArray(&a);
    return l;
}

TEST(DrawEllipse, OutlinesClosedSymmetricAndWithoutGaps)
{
    struct {
        int x0, y0, x1, y1;
    } boxes[] = {{0, 0, 20, 10}, {3, 4, 30, 40}, {0, 0, 7, 7}, {10, 10, 11 + 60, 10 + 33}, {0, 0, 2, 2},
                 {5, 5, 150, 9}, {0, 0, 397, 398}};
    for (const auto &b : boxes) {
        PointList l = EllipseOf(b.x0, b.y0, b.x1, b.y1);
        ASSERT_GT(l.size(), 4u);
        EXPECT_EQ(l.front(), l.back()) << b.x1 << "x" << b.y1;
        std::set<std::pair<int, int>> s(l.begin(), l.end());
        int mx = b.x0 + b.x1, my = b.y0 + b.y1;
        for (const auto &p : s) {
            EXPECT_TRUE(s.count({mx - p.first, p.second}) && s.count({p.first, my - p.second}))
                << b.x1 << "x" << b.y1 << " at " << p.first << "," << p.second;
            EXPECT_TRUE(p.first >= b.x0 && p.first <= b.x1 && p.second >= b.y0 && p.second <= b.y1);
        }
        for (size_t i = 1; i < l.size(); i++)
            EXPECT_LE(std::max(abs(l[i].first - l[i - 1].first), abs(l[i].second - l[i - 1].second)), 1)
                << b.x1 << "x" << b.y1 << " at " << l[i].first << "," << l[i].second;
    }
}

TEST(DrawEllipse, LargeEllipsesSampleEveryTwoPixelsWithoutWiderGaps)
{
    struct {
        int x0, y0, x1, y1;
    } boxes[] = {{0, 0, 800, 300}, {0, 0, 240, 800}, {100, 50, 900, 850}};
    for (const auto &b : boxes) {
        PointList l = EllipseOf(b.x0, b.y0, b.x1, b.y1);
        EXPECT_EQ(l.front(), l.back());
        double cx = (b.x0 + b.x1) / 2.0, cy = (b.y0 + b.y1) / 2.0, a = (b.x1 - b.x0) / 2.0, e = (b.y1 - b.y0) / 2.0;
        int steps2 = 0;
        for (size_t i = 1; i < l.size(); i++) {
            // no more than 2 pixels missing between neighbouring points
            int d = std::max(abs(l[i].first - l[i - 1].first), abs(l[i].second - l[i - 1].second));
            EXPECT_LE(d - 1, 2) << b.x1 << "x" << b.y1 << " at " << l[i].first << "," << l[i].second;
            steps2 += d >= 2;
        }
        // sampled every 2 pixels along most of the outline
        EXPECT_GT(steps2, (int)l.size() / 2);
        for (const auto &p : l) {
            // on the ellipse within a pixel (measured along the normal, roughly)
            double u = (p.first - cx) / a, v = (p.second - cy) / e;
            double f = sqrt(u * u + v * v);
            EXPECT_NEAR(1.0, f, 1.5 / std::min(a, e)) << p.first << "," << p.second;
        }
    }
}

TEST(DrawEllipse, NegativeBoxIsTheMovedPositiveOne)
{
    PointList neg = EllipseOf(-30, -20, 10, 5), pos = EllipseOf(0, 0, 40, 25);
    ASSERT_EQ(pos.size(), neg.size());
    for (size_t i = 0; i < pos.size(); i++)
        EXPECT_EQ(std::make_pair(pos[i].first - 30, pos[i].second - 20), neg[i]);
    // the corners may come in any order
    EXPECT_EQ(pos, EllipseOf(40, 25, 0, 0));
}

TEST(DrawEllipse, FlatBoxesAreRectangles)
{
    struct {
        int x0, y0, x1, y1;
    } boxes[] = {{5, 10, 40, 10}, {5, 10, 40, 11}, {20, 5, 21, 30}, {40, 11, 5, 10}};
    for (const auto &b : boxes) {
        TestCanvas e(50, 40), r(50, 40);
        DrawEllipse(e.dc, b.x0, b.y0, b.x1, b.y1, 3, 0, 0, 0, 0, nullptr, kRed, kBlue);
        DrawRectangle(r.dc, std::min(b.x0, b.x1), std::min(b.y0, b.y1), std::max(b.x0, b.x1), std::max(b.y0, b.y1), 3,
                      0, 0, 0, 0, nullptr, kRed, kBlue);
        EXPECT_TRUE(e.SameAs(r));
        EXPECT_GT(e.Count(kRed), 0);
    }
}

TEST(DrawFan, PointsOfTheShapeClasses)
{
    int n = 0;
    POINT *p = nullptr;
    POINT collinear[3] = {{20, 20}, {40, 20}, {60, 20}};
    ASSERT_EQ(1, DrawOugiPoints(3, collinear, 1, &n, &p));
    EXPECT_EQ((PointList{{20, 20}, {40, 20}}), ToList(p, n));
    RasFree(p);
    // the segment draws as the segment from the centre to the first point
    TestCanvas a(80, 40), b(80, 40);
    DrawOugi(a.dc, 3, collinear, 3, 0, 0, 0, 0, nullptr, kRed, kBlue);
    DrawSegment(b.dc, 20, 20, 40, 20, 3, 0, 1, kRed);
    EXPECT_TRUE(a.SameAs(b));

    // a quarter arc from the top counter-clockwise to the left, on the circle of radius 30
    POINT fan[3] = {{50, 50}, {20, 50}, {50, 0}};
    ASSERT_EQ(1, DrawOugiPoints(3, fan, 0, &n, &p));
    PointList arc = ToList(p, n);
    RasFree(p);
    EXPECT_EQ(std::make_pair(50, 20), arc.front());
    EXPECT_EQ(std::make_pair(20, 50), arc.back());
    for (const auto &q : arc) {
        EXPECT_NEAR(30.0, hypot(q.first - 50.0, q.second - 50.0), 1.0);
        EXPECT_TRUE(q.first <= 50 && q.second <= 50);
    }
    // as a sector it is closed through the centre
    ASSERT_EQ(1, DrawOugiPoints(3, fan, 1, &n, &p));
    PointList sector = ToList(p, n);
    RasFree(p);
    ASSERT_EQ(arc.size() + 2, sector.size());
    EXPECT_EQ(std::make_pair(50, 50), sector[sector.size() - 2]);
    EXPECT_EQ(sector.front(), sector.back());

    // an arc over three quadrants, continuous
    POINT wide[3] = {{100, 100}, {100, 140}, {140, 100}};
    ASSERT_EQ(1, DrawOugiPoints(3, wide, 0, &n, &p));
    PointList w = ToList(p, n);
    RasFree(p);
    EXPECT_EQ(std::make_pair(140, 100), w.front());
    EXPECT_EQ(std::make_pair(100, 140), w.back());
    for (size_t i = 1; i < w.size(); i++)
        EXPECT_LE(std::max(abs(w[i].first - w[i - 1].first), abs(w[i].second - w[i - 1].second)), 1);
    for (const auto &q : w)
        EXPECT_FALSE(q.first > 101 && q.second > 101) << "the lower right quadrant is not swept";
    EXPECT_EQ(0, DrawOugiPoints(4, wide, 0, &n, &p));
}

// ---- polygons ----

TEST(DrawPolygon, FillTypes)
{
    POINT box[5] = {{10, 10}, {40, 10}, {40, 30}, {10, 30}, {10, 10}};
    // fill with a 1-pixel outline, whatever the width
    TestCanvas c(60, 40);
    DrawPolygonShape(c.dc, 5, box, 9, 0, 1, 0, 0, nullptr, kRed, kBlue);
    EXPECT_EQ(kRed, c.Pixel(10, 20));
    EXPECT_EQ(kRed, c.Pixel(25, 30));
    EXPECT_EQ(kWhite, c.Pixel(9, 20));
    EXPECT_EQ(kWhite, c.Pixel(25, 31));
    EXPECT_EQ(kBlue, c.Pixel(11, 20));
    EXPECT_EQ(kBlue, c.Pixel(39, 29));
    // outline only, wide
    c.Clear(kWhite);
    DrawPolygonShape(c.dc, 5, box, 9, 0, 0, 0, 0, nullptr, kRed, kBlue);
    EXPECT_EQ(kRed, c.Pixel(7, 20));
    EXPECT_EQ(kRed, c.Pixel(13, 20));
    EXPECT_EQ(kWhite, c.Pixel(25, 20));
    EXPECT_EQ(0, c.Count(kBlue));
    // fill only: the border in the fill colour too
    c.Clear(kWhite);
    DrawPolygonShape(c.dc, 5, box, 9, 0, 2, 0, 0, nullptr, kRed, kBlue);
    EXPECT_EQ(kBlue, c.Pixel(10, 20));
    EXPECT_EQ(kBlue, c.Pixel(25, 20));
    EXPECT_EQ(0, c.Count(kRed));
    // one point at width 1: the fill colour for fill only, else the line colour
    POINT one[2] = {{5, 5}, {5, 5}};
    c.Clear(kWhite);
    DrawPolygonShape(c.dc, 2, one, 1, 3, 2, 1, 0, nullptr, kRed, kBlue);
    EXPECT_EQ(kBlue, c.Pixel(5, 5));
    EXPECT_EQ(1, c.Count(kBlue));
    DrawPolygonShape(c.dc, 2, one, 0, 3, 1, 1, 0, nullptr, kRed, kBlue);
    EXPECT_EQ(kRed, c.Pixel(5, 5));
}

} // namespace
