// Fan arcs: the outline of an arc stays on its own arc and inside the box the fan's
// geometry gives (the undo history saves the pixels of that box before a fan is drawn).
#include <gtest/gtest.h>

#include "draw.h"

#include <math.h>

namespace {

// The arc from about `from` degrees counter-clockwise to `from + sweep` on the circle of
// radius r about (cx, cy), as the fan's three points (centre, arc end, arc start).
void Fan(int cx, int cy, double r, double from, double sweep, POINT out[3])
{
    const double pi = atan2(0.0, -1.0);
    double a = from * pi / 180.0, b = (from + sweep) * pi / 180.0;
    out[0] = {cx, cy};
    out[1] = {(LONG)lround(cx + r * cos(b)), (LONG)lround(cy - r * sin(b))};
    out[2] = {(LONG)lround(cx + r * cos(a)), (LONG)lround(cy - r * sin(a))};
}

// A quarter arc whose last piece's end, added to and taken from its start, leaves a
// rounding residue: the outline once ran on round the rest of the circle.
TEST(DrawArc, AQuarterArcEndsAtItsEnd)
{
    POINT fan[3] = {{59, 46}, {60, 15}, {90, 45}};
    int n = 0;
    POINT *p = nullptr;
    ASSERT_EQ(DrawOugiPoints(3, fan, 0, &n, &p), 1);
    ASSERT_GT(n, 2);
    EXPECT_EQ(p[0].x, 90);
    EXPECT_EQ(p[0].y, 45);
    EXPECT_EQ(p[n - 1].x, 60);
    EXPECT_EQ(p[n - 1].y, 15);
    for (int i = 0; i < n; i++)
        EXPECT_TRUE(p[i].x >= 59 && p[i].y <= 46) << i << ": " << p[i].x << "," << p[i].y;
    RasFree(p);
}

// Arcs of many starts and sweeps, open and as sectors: every outline point lies inside the
// geometry's box, but for the rounding of the stepped outline points (at most 2 pixels;
// the history's and the views' margins are wider). An arc running on round the circle
// reaches up to its diameter beyond.
TEST(DrawArc, OutlinesStayInsideTheFansBox)
{
    const double sweeps[] = {3.0, 10.0, 45.0, 86.3, 90.0, 135.0, 181.0, 270.0, 300.0, 350.0};
    int checked = 0;
    for (double from = 0.0; from < 360.0; from += 7.3) {
        for (double sweep : sweeps) {
            for (int sector = 0; sector <= 1; sector++) {
                POINT fan[3];
                Fan(59, 46, 31.0, from, sweep, fan);
                DrawBox box;
                POINT end;
                if (DrawOugiGeometry(3, fan, &box, &end) != 3)
                    continue;
                int n = 0;
                POINT *p = nullptr;
                ASSERT_EQ(DrawOugiPoints(3, fan, sector, &n, &p), 1);
                // how far the outline reaches beyond the box
                int beyond = 0;
                for (int i = 0; i < n; i++) {
                    int d[4] = {box.minX - p[i].x, p[i].x - box.maxX, box.minY - p[i].y, p[i].y - box.maxY};
                    for (int v : d)
                        beyond = v > beyond ? v : beyond;
                }
                EXPECT_LE(beyond, 2) << "from " << from << " sweep " << sweep << " sector " << sector;
                RasFree(p);
                checked++;
            }
        }
    }
    EXPECT_GT(checked, 900);
}

} // namespace
