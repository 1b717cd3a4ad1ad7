// Blur and sharpen pens on a DIB section (pixels under the stroke filtered with the
// picture's edge repeated, every other pixel kept), and the airbrush's dots.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "draw.h"
#include "draw_test_canvas.h"

namespace {

// Colourful noise over the canvas.
void FillNoise(TestCanvas &c, unsigned seed)
{
    for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) {
            unsigned v = ((unsigned)x * 73856093u ^ (unsigned)y * 19349663u ^ seed * 83492791u) * 2654435761u;
            BYTE *p = c.At(x, y);
            p[0] = (BYTE)(v >> 8), p[1] = (BYTE)(v >> 16), p[2] = (BYTE)(v >> 24);
        }
}

// Channel k of (x, y) with coordinates clamped into the picture (the edge repeated).
int Clamped(const std::vector<BYTE> &px, int w, int h, int x, int y, int k)
{
    x = x < 0 ? 0 : x >= w ? w - 1 : x;
    y = y < 0 ? 0 : y >= h ? h - 1 : y;
    return px[((size_t)y * w + x) * 3 + k];
}

// The expected pen result: under the stroke's own mask the filter (blur, or sharpen without
// force at strength 1) of the picture with its edge repeated; elsewhere the picture.
void ExpectPen(int blur, int w, int h, const POINT *pts, int width)
{
    TestCanvas canvas(w, h), mask(w, h);
    ASSERT_TRUE(canvas.Ok() && mask.Ok());
    FillNoise(canvas, 3);
    GdiFlush();
    std::vector<BYTE> before((size_t)w * h * 3);
    for (int y = 0; y < h; y++)
        memcpy(&before[(size_t)y * w * 3], canvas.At(0, y), (size_t)w * 3);
    DrawPolyline(mask.dc, 2, pts, width, 0, 0, RGB(0, 0, 0));
    if (blur)
        DrawBlurStrokeDc(canvas.dc, 2, pts, width, 0, 0);
    else
        DrawSharpStrokeDc(canvas.dc, 2, pts, width, 0, 0);
    GdiFlush();
    int under = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const BYTE *got = canvas.At(x, y);
            bool in = mask.Pixel(x, y) == RGB(0, 0, 0);
            under += in;
            int sums[3], u = 0;
            for (int k = 0; k < 3; k++) {
                sums[k] = 0;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        sums[k] += Clamped(before, w, h, x + dx, y + dy, k);
                int i = Clamped(before, w, h, x, y, k);
                u += 8 * i - (sums[k] - i);
            }
            for (int k = 0; k < 3; k++) {
                int i = Clamped(before, w, h, x, y, k), want = i;
                if (in && blur)
                    want = (sums[k] + 4) / 9;
                else if (in) {
                    want = (int)floor(i + u / 24.0 + 0.5);
                    want = want < 0 ? 0 : want > 255 ? 255 : want;
                }
                ASSERT_EQ(want, got[k]) << (blur ? "blur" : "sharpen") << " at " << x << "," << y << " under " << in;
            }
        }
    EXPECT_GT(under, 0);
}

TEST(DrawFilterPen, StrokesFilterTheirFootprintWithTheEdgeRepeated)
{
    // along the top-right corner (the margin corner from the corner pixel), and inside
    const POINT corner[2] = {{14, 0}, {19, 0}}, inner[2] = {{4, 5}, {12, 9}}, left[2] = {{0, 14}, {0, 3}};
    for (int blur = 0; blur <= 1; blur++) {
        ExpectPen(blur, 20, 15, corner, 3);
        ExpectPen(blur, 20, 15, inner, 5);
        ExpectPen(blur, 20, 15, left, 2);
    }
}

TEST(DrawFilterPen, NothingWithoutABitmapOrOutsideThePicture)
{
    TestCanvas canvas(10, 10);
    FillNoise(canvas, 1);
    TestCanvas copy(10, 10);
    FillNoise(copy, 1);
    const POINT away[2] = {{40, 40}, {50, 45}};
    DrawBlurStrokeDc(canvas.dc, 2, away, 3, 0, 0);
    EXPECT_TRUE(canvas.SameAs(copy));
    HDC bare = CreateCompatibleDC(nullptr);  // only the stock 1 x 1 bitmap
    DrawSharpStrokeDc(bare, 2, away, 3, 0, 0);
    DeleteDC(bare);
}

TEST(DrawFilterPen, SprayGeneratorAndDots)
{
    DrawRandomSeed(1);
    EXPECT_EQ(41, DrawRandom());
    EXPECT_EQ(18467, DrawRandom());
    struct Case {
        int width, perCentre;  // pen width, dots per centre
        POINT a, b;            // the segment
        int centres;           // centres along it
    } cases[] = {
        {1, 2, {10, 10}, {20, 10}, 6},   // every 2 pixels: 10, 12, ..., 20
        {10, 6, {10, 20}, {40, 20}, 6},  // every 6 pixels: 10, 16, ..., 40
        {0, 1, {5, 5}, {7, 5}, 3},       // width 0: the centres themselves, every pixel
    };
    for (const Case &c : cases) {
        DrawRandomSeed(1);
        POINT pts[2] = {c.a, c.b};
        int n = 0;
        POINT *dots = nullptr;
        ASSERT_EQ(1, DrawSprayPoints(60, 60, 2, pts, c.width, &n, &dots));
        EXPECT_EQ(c.perCentre * c.centres, n) << "width " << c.width;
        double reach = c.width / 2.0 + 0.5;  // radius plus the rounding
        for (int i = 0; i < n; i++) {
            EXPECT_LE(fabs(dots[i].y - c.a.y), reach) << i;
            EXPECT_TRUE(dots[i].x >= c.a.x - reach && dots[i].x <= c.b.x + reach) << i;
        }
        RasFree(dots);
    }
    // near the corner no dot falls outside the picture
    DrawRandomSeed(1);
    POINT edge[2] = {{0, 0}, {30, 0}};
    int n = 0;
    POINT *dots = nullptr;
    ASSERT_EQ(1, DrawSprayPoints(25, 25, 2, edge, 10, &n, &dots));
    EXPECT_GT(n, 0);
    for (int i = 0; i < n; i++) {
        EXPECT_TRUE(dots[i].x >= 0 && dots[i].x < 25 && dots[i].y >= 0 && dots[i].y < 25) << i;
    }
    RasFree(dots);
    // the DC form paints the dots
    TestCanvas canvas(30, 30);
    DrawRandomSeed(1);
    POINT mid[2] = {{10, 10}, {20, 15}};
    DrawSprayDc(canvas.dc, 30, 30, 2, mid, 6, RGB(255, 0, 0));
    EXPECT_GT(canvas.Count(RGB(255, 0, 0)), 0);
}

}  // namespace
