// Geometry: the angle convention (counter-clockwise on the screen, exact quarter turns),
// rotation about a centre and line intersection.
#include <gtest/gtest.h>

#include "draw_geom.h"

#include <math.h>

namespace {

const double kPi = 3.14159265358979323846;

TEST(DrawGeom, VectorAngleFollowsTheScreenConvention)
{
    struct {
        POINT p0, p1;
        double angle;
    } cases[] = {
        {{0, 0}, {0, -5}, 90.0},  // straight up
        {{0, 0}, {-5, 0}, 180.0},
        {{3, 3}, {3, 3}, 0.0},    // a zero vector
        {{0, 0}, {5, 0}, 0.0},
        {{0, 0}, {0, 5}, 270.0},  // down
        {{10, 10}, {15, 5}, 45.0},
        {{10, 10}, {5, 15}, 225.0},
        {{0, 0}, {1000000, 1}, 360.0 - atan2(1.0, 1000000.0) * 180.0 / atan2(0.0, -1.0)},
    };
    for (const auto &c : cases) {
        double a = DrawVectorAngle(c.p0, c.p1);
        EXPECT_NEAR(c.angle, a, 1e-9) << c.p1.x << "," << c.p1.y;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 360.0);
        DrawRealPoint r0 = {(double)c.p0.x, (double)c.p0.y}, r1 = {(double)c.p1.x, (double)c.p1.y};
        EXPECT_EQ(a, DrawVectorAngleReal(r0, r1));
    }
    // a tiny negative angle must not come out as 360
    EXPECT_LT(DrawVectorAngleReal({0, 0}, {1e20, 1e-10}), 360.0);
}

TEST(DrawGeom, SineAndCosineExactAtQuarterTurns)
{
    struct {
        double deg, cosine, sine;
    } cases[] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}, {360, 1, 0}, {-90, 0, -1}, {450, 0, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.cosine, DrawCosDeg(c.deg)) << c.deg;
        EXPECT_EQ(c.sine, DrawSinDeg(c.deg)) << c.deg;
    }
    EXPECT_NEAR(0.5, DrawCosDeg(60), 1e-15);
    EXPECT_NEAR(0.5, DrawSinDeg(30), 1e-15);
}

TEST(DrawGeom, RotationTurnsCounterClockwiseOnScreen)
{
    DrawRealPoint c = {10, 20}, out;
    // a quarter turn takes the point right of the centre to the point above it, exactly
    DrawRotatePoint(c, 90, {15, 20}, &out);
    EXPECT_EQ(10.0, out.x);
    EXPECT_EQ(15.0, out.y);
    DrawRotatePoint(c, 180, {13, 24}, &out);
    EXPECT_EQ(7.0, out.x);
    EXPECT_EQ(16.0, out.y);
    // 30 degrees against the turn by hand: up is negative y
    DrawRotatePoint(c, 30, {20, 20}, &out);
    EXPECT_NEAR(10 + 10 * cos(kPi / 6), out.x, 1e-12);
    EXPECT_NEAR(20 - 10 * sin(kPi / 6), out.y, 1e-12);
    // turning back restores the point
    DrawRealPoint back;
    DrawRotatePoint(c, -30, out, &back);
    EXPECT_NEAR(20.0, back.x, 1e-12);
    EXPECT_NEAR(20.0, back.y, 1e-12);
}

TEST(DrawGeom, LineIntersection)
{
    DrawRealPoint out = {-7, -7};
    ASSERT_EQ(1, DrawLineIntersect({0, 0}, {1, 1}, {10, 0}, {-1, 1}, &out));
    EXPECT_NEAR(5.0, out.x, 1e-12);
    EXPECT_NEAR(5.0, out.y, 1e-12);
    ASSERT_EQ(1, DrawLineIntersect({2, 3}, {0, 5}, {-4, 8}, {3, 0}, &out));
    EXPECT_EQ(2.0, out.x);
    EXPECT_EQ(8.0, out.y);
    // parallel lines: no answer, the output untouched
    out = {-7, -7};
    EXPECT_EQ(0, DrawLineIntersect({0, 0}, {2, 1}, {0, 5}, {-4, -2}, &out));
    EXPECT_EQ(-7.0, out.x);
}

} // namespace
