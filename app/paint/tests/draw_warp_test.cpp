// Four-corner warp: exact cases (identity, quarter turns, coincident corners), the
// coverage of smoothed pixels, and general quads against ImageMagick's perspective
// distortion (make_draw_fixtures.py) within the tolerance the fixture states.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "draw_pnm_util.h"
#include "draw_raster.h"
#include "draw_warp.h"

namespace {

// Reads only the third byte of the mask pixel, the red one in blue, green, red order. Zero means
// selected, so "selected" in these tests stands for "the warp wrote this pixel".
bool Selected(const BMIF *mask, int x, int y)
{
    return DibPixel(mask, x, y)[2] == 0;
}

// The caller owns the returned picture and frees it with RasFree. Colours go in as blue, green,
// red, the order the memcmp checks rely on: PlainPicture(w, h, 1, 2, 3) is compared with the bytes
// 1, 2, 3.
BMIF *PlainPicture(int w, int h, BYTE b, BYTE g, BYTE r)
{
    BMIF *p = RasCreateClearBMIFStruct(1, 24, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE *q = (BYTE *)DibPixel(p, x, y);
            q[0] = b, q[1] = g, q[2] = r;
        }
    return p;
}

TEST(DrawWarp, CoverageOfAQuadOverAPixel)
{
    // Half the diagonal of a unit square, about 0.707. The diamond built from it has side 1 and
    // shares the pixel's centre (0.5, 0.5), so the two overlap in a regular octagon of area 2 *
    // (sqrt(2) - 1), about 0.828.
    const double h = sqrt(0.5);
    const struct {
        DrawRealPoint q[4];
        int x, y;
        // The area the quad shares with the unit square from (x, y) to (x + 1, y + 1). The quad
        // starting at x = 3.5 covers pixel (3, 2) from 3.5 to 4 over its full height, hence 0.5.
        double area;
    } cases[] = {
        {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, 0, 1},
        {{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, 0, 0, 0.25},       // inside
        {{{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}}, 0, 0, 0.25},       // turning the other way
        {{{3.5, 1}, {5, 1}, {5, 4}, {3.5, 4}}, 3, 2, 0.5},                             // half over
        {{{0.5, 0.5 - h}, {0.5 + h, 0.5}, {0.5, 0.5 + h}, {0.5 - h, 0.5}}, 0, 0, 2 * (sqrt(2.0) - 1)}, // turned by 45
        {{{-5, -5}, {5, -5}, {5, 5}, {-5, 5}}, 2, -3, 1},                              // covering
        {{{2, 2}, {3, 2}, {3, 3}, {2, 3}}, 0, 0, 0},                                   // apart
        {{{0, 0}, {2, 0}, {2, 0.5}, {0, 0.5}}, 1, 0, 0.5},                             // sharing an edge
        {{{-1, 0.5}, {2, -1}, {3, 2}, {0.5, 3}}, 0, 0, 1},                             // tilted, covering
    };
    for (const auto &c : cases)
        EXPECT_NEAR(WarpCoverage(c.q, c.x, c.y), c.area, 1e-9) << c.q[0].x << "," << c.q[0].y;
}

TEST(DrawWarp, SegmentCrossAndPointsExtent)
{
    DrawRealPoint p;
    double t, s;
    // The segments meet at (1, 0). That is 1 of 2 units along the first, so t is 0.5, and 1 of 4
    // units along the second, so s is 0.25.
    ASSERT_EQ(DrawSegmentCross({0, 0}, {2, 0}, {1, -1}, {1, 3}, &p, &t, &s), 1);
    EXPECT_DOUBLE_EQ(p.x, 1);
    EXPECT_DOUBLE_EQ(p.y, 0);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(s, 0.25);
    // The directions (2, 1) and (4, 2) are parallel and the lines lie one unit apart, so there is
    // no crossing and the result is 0.
    EXPECT_EQ(DrawSegmentCross({0, 0}, {2, 1}, {0, 1}, {4, 3}, &p, &t, &s), 0);
    const POINT pts[] = {{3, -2}, {7, 5}, {-1, 0}};
    int lx, ly, hx, hy, w, h;
    DrawPointsExtent(pts, 3, &lx, &ly, &hx, &hy, &w, &h);
    EXPECT_EQ(lx, -1);
    EXPECT_EQ(ly, -2);
    EXPECT_EQ(hx, 7);
    EXPECT_EQ(hy, 5);
    // Extents count pixels, both ends included: 7 - (-1) + 1 = 9 across and 5 - (-2) + 1 = 8 down.
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 8);
}

// The progress the warps report.
int g_begun, g_ended, g_lastPos, g_backwards;
int Begin(int, int)
{
    ++g_begun;
    // Starting below zero lets a first report of position 0 pass without counting as a step
    // backwards.
    g_lastPos = -1;
    return 1;
}
void SetPos(int pos)
{
    // Counts only drops; reporting the same position twice is accepted.
    g_backwards += pos < g_lastPos;
    g_lastPos = pos;
}
void End(void)
{
    ++g_ended;
}

TEST(DrawWarp, IdentityCopiesPixelForPixel)
{
    Pnm src, alpha;
    ASSERT_TRUE(ReadPnm(FixturePath("raster/src.ppm"), &src)) << "fixtures missing";
    ASSERT_TRUE(ReadPnm(FixturePath("raster/alpha.pgm"), &alpha));
    BMIF *image = BmifFromPnm(src), *mask = SelectedMask(src.width, src.height);
    BYTE *a = AlphaFromPgm(alpha);
    // Corners name pixels, not pixel borders, so a picture 300 wide and 270 high ends at (299,
    // 269). The same array serves as target and source, which makes the warp an identity.
    const POINT quad[4] = {{0, 0}, {299, 0}, {299, 269}, {0, 269}};
    DrawHostHooks hooks = {};
    hooks.progressBegin = Begin;
    hooks.progressSetPos = SetPos;
    hooks.progressEnd = End;
    DrawSetHostHooks(&hooks);
    for (int smooth = 0; smooth < 2; ++smooth) {
        // The counters are globals shared by both passes, so they are cleared here; otherwise the
        // second pass would see two begins and two ends.
        g_begun = g_ended = g_backwards = 0;
        BMIF *oi, *om;
        BYTE *oa;
        ASSERT_EQ(WarpQuad(&oi, &om, &oa, image, mask, a, quad, quad, 0, 0, smooth), 1);
        // The comparison starts at the structure itself, so header fields such as the width must
        // match as well as the pixels. It holds for the smooth pass too: smoothing must not alter
        // an identity.
        EXPECT_EQ(memcmp(oi, image, RasGetBMIFSize(image)), 0);
        EXPECT_EQ(memcmp(oa, a, 300 * 270), 0);
        long unselected = 0;
        for (int y = 0; y < 270; ++y)
            for (int x = 0; x < 300; ++x)
                unselected += !Selected(om, x, y);
        EXPECT_EQ(unselected, 0);
        EXPECT_EQ(g_begun, 1);
        EXPECT_EQ(g_ended, 1);
        EXPECT_EQ(g_lastPos, 1000);
        EXPECT_EQ(g_backwards, 0);
        RasFree(oi);
        RasFree(om);
        RasFree(oa);
    }
    // The hooks are global state; clearing them keeps later tests from reporting into these
    // counters.
    DrawSetHostHooks(nullptr);
    RasFree(image);
    RasFree(mask);
    RasFree(a);
}

TEST(DrawWarp, QuarterTurnsAboutAnyCornerEqualPamflip)
{
    Pnm src, alpha;
    ASSERT_TRUE(ReadPnm(FixturePath("raster/src.ppm"), &src)) << "fixtures missing";
    ASSERT_TRUE(ReadPnm(FixturePath("raster/alpha.pgm"), &alpha));
    BMIF *image = BmifFromPnm(src), *mask = SelectedMask(src.width, src.height);
    BYTE *a = AlphaFromPgm(alpha);
    const POINT source[4] = {{0, 0}, {299, 0}, {299, 269}, {0, 269}};
    // (x, y) about corner k turned counter-clockwise on the screen by a quarter turn:
    // (kx + (y - ky), ky - (x - kx)); half and three quarter turns likewise.
    const struct {
        int turns, corner;
        const char *name;
    } cases[] = {{1, 0, "ccw"}, {1, 2, "ccw"}, {2, 1, "r180"}, {3, 3, "cw"}, {3, 0, "cw"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " about corner " + std::to_string(c.corner));
        POINT target[4];
        const POINT k = source[c.corner];
        for (int i = 0; i < 4; ++i) {
            int dx = source[i].x - k.x, dy = source[i].y - k.y;
            for (int t = 0; t < c.turns; ++t) {
                // One counter-clockwise quarter turn with y pointing down. The top right corner
                // seen from the top left, (299, 0), becomes (0, -299), straight up. Repeating it
                // gives the half and three quarter turns.
                int ndx = dy, ndy = -dx;
                dx = ndx, dy = ndy;
            }
            // For one turn about corner 0 the opposite corner's offset (299, 269) becomes (269,
            // -299), so the output is 270 wide and 300 high wherever the shift puts it.
            target[i] = {k.x + dx + 1000, k.y + dy - 7}; // anywhere: the box is what counts
        }
        Pnm want, wantAlpha;
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("raster/src_") + c.name + ".ppm"), &want));
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("raster/alpha_") + c.name + ".pgm"), &wantAlpha));
        for (int smooth = 0; smooth < 2; ++smooth) {
            BMIF *oi, *om;
            BYTE *oa;
            ASSERT_EQ(WarpQuad(&oi, &om, &oa, image, mask, a, target, source, 0, 0, smooth), 1);
            // The fixture comparisons take a TileImage and a Plane, so the results are converted
            // first. Both are freed separately from oi, om and oa.
            TileImage *ti = TileImageFromDib(oi);
            Plane *pa = PlaneFromBytes(oi->biWidth, oi->biHeight, oa);
            EXPECT_EQ(TileDiffersFromPnm(ti, want), 0);
            EXPECT_EQ(PlaneDiffersFromPnm(pa, wantAlpha), 0);
            TileImageFree(ti);
            PlaneFree(pa);
            RasFree(oi);
            RasFree(om);
            RasFree(oa);
        }
    }
    RasFree(image);
    RasFree(mask);
    RasFree(a);
}

TEST(DrawWarp, DegenerateTargetsAndSmallPictures)
{
    Pnm src;
    ASSERT_TRUE(ReadPnm(FixturePath("raster/src.ppm"), &src)) << "fixtures missing";
    BMIF *image = BmifFromPnm(src), *mask = SelectedMask(src.width, src.height);
    const POINT source[4] = {{0, 0}, {299, 0}, {299, 269}, {0, 269}};
    // All target corners on one point: one pixel, the source quad's centre pixel.
    const POINT point[4] = {{5, -5}, {5, -5}, {5, -5}, {5, -5}};
    BMIF *oi, *om;
    // Starts out non-null so that the check below proves WarpQuad itself sets the alpha result to
    // null when no alpha plane goes in.
    BYTE *oa = (BYTE *)1;
    ASSERT_EQ(WarpQuad(&oi, &om, &oa, image, mask, nullptr, point, source, 0, 0, 0), 1);
    EXPECT_EQ(oa, nullptr);
    ASSERT_EQ(oi->biWidth, 1);
    ASSERT_EQ(oi->biHeight, 1);
    // Pixel (150, 135) is half of the 300 by 270 size. The midpoint between the corner pixels,
    // (149.5, 134.5), rounds up to it.
    EXPECT_EQ(memcmp(DibPixel(oi, 0, 0), DibPixel(image, 150, 135), 3), 0);
    EXPECT_TRUE(Selected(om, 0, 0));
    RasFree(oi);
    RasFree(om);
    // Two distinct corners: a line one pixel wide, every pixel of it written.
    const POINT line[4] = {{0, 0}, {40, 0}, {40, 0}, {0, 0}};
    for (int smooth = 0; smooth < 2; ++smooth) {
        // The pointer for the alpha result may itself be null when there is no alpha input.
        ASSERT_EQ(WarpQuad(&oi, &om, nullptr, image, mask, nullptr, line, source, 0, 0, smooth), 1);
        // Both end pixels belong to the line: columns 0 to 40 make 41.
        ASSERT_EQ(oi->biWidth, 41);
        ASSERT_EQ(oi->biHeight, 1);
        for (int x = 0; x < 41; ++x)
            EXPECT_TRUE(Selected(om, x, 0)) << x;
        RasFree(oi);
        RasFree(om);
    }
    // A source quad reaching outside the picture: the nearest path takes the picture's
    // edge pixels there, the smooth one writes only what lies over the picture.
    const POINT wide[4] = {{-100, -100}, {399, -100}, {399, 369}, {-100, 369}};
    const POINT general[4] = {{0, 0}, {60, 5}, {55, 50}, {2, 45}};
    for (int smooth = 0; smooth < 2; ++smooth) {
        ASSERT_EQ(WarpQuad(&oi, &om, nullptr, image, mask, nullptr, general, wide, 0, 0, smooth), 1);
        // The wide quad spans about 500 source pixels over some 60 output pixels, roughly 8 each,
        // so output (1, 1) falls near source (-90, -90), well outside the picture. Output (30, 25)
        // lies near the middle and is written in both modes.
        EXPECT_EQ(Selected(om, 1, 1), !smooth);
        if (!smooth) {
            EXPECT_EQ(memcmp(DibPixel(oi, 1, 1), DibPixel(image, 0, 0), 3), 0);
        }
        EXPECT_TRUE(Selected(om, 30, 25));
        RasFree(oi);
        RasFree(om);
    }
    RasFree(image);
    RasFree(mask);
    // 1 x 1 and 1 x 7 pictures onto general quads: their colours, nothing else.
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 7}, {7, 1}};
    for (const auto &sz : sizes) {
        BMIF *pic = PlainPicture(sz.w, sz.h, 1, 2, 3), *m = SelectedMask(sz.w, sz.h);
        // A side of length 1 makes corners coincide: for 1 x 1 all four are (0, 0), for 1 x 7 they
        // fall into two pairs. The warp has to accept such source quads.
        const POINT s[4] = {{0, 0}, {sz.w - 1, 0}, {sz.w - 1, sz.h - 1}, {0, sz.h - 1}};
        for (int smooth = 0; smooth < 2; ++smooth) {
            ASSERT_EQ(WarpQuad(&oi, &om, nullptr, pic, m, nullptr, general, s, 0, 0, smooth), 1);
            long written = 0, wrong = 0;
            for (int y = 0; y < oi->biHeight; ++y)
                for (int x = 0; x < oi->biWidth; ++x)
                    if (Selected(om, x, y)) {
                        ++written;
                        wrong += memcmp(DibPixel(oi, x, y), "\1\2\3", 3) != 0;
                    }
            // The target quad has an area of 2550 pixels. The lower limit keeps the colour check
            // from passing merely because hardly anything was written.
            EXPECT_GT(written, 1500) << sz.w << "x" << sz.h;
            EXPECT_EQ(wrong, 0);
            RasFree(oi);
            RasFree(om);
        }
        RasFree(pic);
        RasFree(m);
    }
}

TEST(DrawWarp, TransparentBackgroundIsLeftUnselected)
{
    // White everywhere except one pixel at (4, 4), so after the warp only output touched by that
    // pixel may be selected.
    BMIF *pic = PlainPicture(20, 10, 255, 255, 255), *mask = SelectedMask(20, 10);
    BYTE *q = (BYTE *)DibPixel(pic, 4, 4);
    q[0] = 1, q[1] = 2, q[2] = 3;
    const POINT source[4] = {{0, 0}, {19, 0}, {19, 9}, {0, 9}};
    const POINT turned[4] = {{0, 19}, {0, 0}, {9, 0}, {9, 19}};
    const POINT bent[4] = {{0, 0}, {25, 3}, {22, 14}, {1, 9}};
    // The three targets are an identity, a quarter turn and a general quad, so the background
    // colour is checked in the exact cases as well as the general one.
    for (const POINT *target : {source, turned, bent})
        for (int smooth = 0; smooth < 2; ++smooth) {
            BMIF *oi, *om;
            ASSERT_EQ(WarpQuad(&oi, &om, nullptr, pic, mask, nullptr, target, source, 1, RGB(255, 255, 255), smooth), 1);
            long selected = 0, white = 0;
            for (int y = 0; y < oi->biHeight; ++y)
                for (int x = 0; x < oi->biWidth; ++x) {
                    selected += Selected(om, x, y);
                    // The odd pixel has blue 1 and the background blue 255, so the blue byte alone
                    // tells a written background pixel.
                    white += Selected(om, x, y) && DibPixel(oi, x, y)[0] == 255;
                }
            EXPECT_GE(selected, 1);
            EXPECT_EQ(white, 0);
            RasFree(oi);
            RasFree(om);
        }
    RasFree(pic);
    RasFree(mask);
}

TEST(DrawWarp, SmoothEdgesKeepPixelsCoveredMoreThanThreeTenths)
{
    // 40 x 30 turned by 30 degrees at scale 1: an output pixel is written when more than
    // 0.3 of it lies over the picture (measured here by sampling).
    const int w = 40, h = 30, ow = 60, oh = 60;
    BMIF *pic = PlainPicture(w, h, 50, 100, 150), *mask = SelectedMask(w, h);
    // The picture's origin lands at (10, 25) in the output. Turned by 30 degrees, its corners span
    // about 10 to 59.6 across and 5 to 51 down, so the 60 x 60 output holds all of it.
    const double a = 30 * acos(-1.0) / 180, c = cos(a), s = sin(a), tx = 10, ty = 25;
    BMIF *oi, *om;
    ASSERT_EQ(WarpSimilarity(&oi, &om, nullptr, pic, mask, nullptr, ow, oh, 0, 0, 1, 30, tx, ty, 1, 1), 1);
    int checked = 0;
    for (int r = 0; r < oh; ++r)
        for (int col = 0; col < ow; ++col) {
            int inside = 0;
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j) {
                    double u = col + (j + 0.5) / 16 - tx, v = r + (i + 0.5) / 16 - ty;
                    // Turns the sample point back into picture coordinates, since the inside test
                    // is simple only there. Samples sit at the centres of a 16 x 16 grid, so one
                    // of them counts for 1/256 of the pixel.
                    double x = c * u - s * v, y = s * u + c * v;
                    inside += x >= 0 && x < w && y >= 0 && y < h;
                }
            double covered = inside / 256.0;
            // Coverage from 0.27 to 0.33 is left unchecked, because sampling is too coarse to say
            // on which side of 0.3 such a pixel falls.
            if (covered < 0.27) {
                EXPECT_FALSE(Selected(om, col, r)) << col << "," << r << " " << covered;
            } else if (covered > 0.33) {
                ++checked;
                EXPECT_TRUE(Selected(om, col, r)) << col << "," << r << " " << covered;
                // The bytes are 50, 100, 150, the picture's own colour. A partly covered edge
                // pixel must keep it in full, with nothing from outside the picture mixed in.
                EXPECT_EQ(memcmp(DibPixel(oi, col, r), "\x32\x64\x96", 3), 0) << col << "," << r;
            }
        }
    EXPECT_GT(checked, 1000);
    RasFree(oi);
    RasFree(om);
    RasFree(pic);
    RasFree(mask);
}

TEST(DrawWarp, SmoothEnlargementKeepsThePicture)
{
    // A 10 x 10 picture, left half red and right half blue, enlarged four times. Each
    // output pixel covers a sixteenth of a source pixel: measured against the whole
    // output pixel's footprint it is fully covered and must be written.
    BMIF *pic = PlainPicture(10, 10, 0, 0, 255), *mask = SelectedMask(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 5; x < 10; ++x) {
            BYTE *q = (BYTE *)DibPixel(pic, x, y);
            q[0] = 255, q[2] = 0;
        }
    const POINT source[4] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    // Nine pixel steps become 36, a factor of 4, and the output is 37 pixels wide because both end
    // pixels count.
    const POINT target[4] = {{0, 0}, {36, 0}, {36, 36}, {0, 36}};
    BMIF *oi, *om;
    ASSERT_EQ(WarpQuad(&oi, &om, nullptr, pic, mask, nullptr, target, source, 0, 0, 1), 1);
    ASSERT_EQ(oi->biWidth, 37);
    long selected = 0;
    for (int y = 0; y < 37; ++y)
        for (int x = 0; x < 37; ++x)
            selected += Selected(om, x, y);
    // 37 * 37 * 9 / 10 is 1232 of 1369 pixels, which leaves room for unwritten ones along the
    // border.
    EXPECT_GT(selected, 37 * 37 * 9 / 10);
    // At a quarter of the output position, columns 3 and 33 come from source columns near 0.75 and
    // 8.25. Both are far from the colour change at column 5, so smoothing must leave them pure.
    EXPECT_EQ(memcmp(DibPixel(oi, 3, 18), "\0\0\xff", 3), 0);
    EXPECT_EQ(memcmp(DibPixel(oi, 33, 18), "\xff\0\0", 3), 0);
    RasFree(oi);
    RasFree(om);
    RasFree(pic);
    RasFree(mask);
}

// Distance from (px, py) to the segment a-b.
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // The position of the nearest point along the line, 0 at a and 1 at b. Coincident ends give
    // length zero; t is then 0 and the distance is measured to a, with no division by zero.
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    // Clamping keeps the nearest point on the segment. From (7, 4) to the segment (0, 0)-(4, 0), t
    // is 28 / 16 = 1.75, cut to 1, and the distance is hypot(3, 4) = 5.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return hypot(px - (ax + t * dx), py - (ay + t * dy));
}

TEST(DrawWarp, GeneralQuadsAgreeWithImageMagicksPerspective)
{
    Pnm grad;
    ASSERT_TRUE(ReadPnm(FixturePath("warp/grad.ppm"), &grad)) << "fixtures missing";
    BMIF *image = BmifFromPnm(grad), *mask = SelectedMask(grad.width, grad.height);
    const POINT source[4] = {{0, 0}, {grad.width - 1, 0}, {grad.width - 1, grad.height - 1}, {0, grad.height - 1}};
    std::vector<unsigned char> text = TestReadFile(FixturePath("warp/cases.txt"));
    // sscanf needs a terminated string, and the file's bytes carry no terminator of their own.
    text.push_back(0);
    const char *p = (const char *)text.data();
    char name[32];
    POINT t[4];
    double tolerance;
    int used = 0, cases = 0;
    // Ten conversions make a full case: the name, eight coordinates and the tolerance. %n stores
    // the characters consumed without being counted, and p advances by it. The end of the text or
    // an incomplete line ends the loop.
    while (sscanf(p, "%31s %ld %ld %ld %ld %ld %ld %ld %ld %lf%n", name, &t[0].x, &t[0].y, &t[1].x, &t[1].y, &t[2].x,
                  &t[2].y, &t[3].x, &t[3].y, &tolerance, &used) == 10) {
        p += used;
        ++cases;
        SCOPED_TRACE(name);
        Pnm want, cover;
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("warp/") + name + ".ppm"), &want));
        ASSERT_TRUE(ReadPnm(FixturePath(std::string("warp/") + name + "_cover.pgm"), &cover));
        // The output starts at the upper left of the target's bounding box, so the corners are
        // shifted by (lx, ly) before they are compared with output pixels.
        int lx = std::min(std::min(t[0].x, t[1].x), std::min(t[2].x, t[3].x));
        int ly = std::min(std::min(t[0].y, t[1].y), std::min(t[2].y, t[3].y));
        for (int smooth = 0; smooth < 2; ++smooth) {
            BMIF *oi, *om;
            ASSERT_EQ(WarpQuad(&oi, &om, nullptr, image, mask, nullptr, t, source, 0, 0, smooth), 1);
            ASSERT_EQ(oi->biWidth, want.width);
            ASSERT_EQ(oi->biHeight, want.height);
            double worst = 0, worstEdge = 0;
            long both = 0;
            for (int y = 0; y < want.height; ++y)
                for (int x = 0; x < want.width; ++x) {
                    bool ours = Selected(om, x, y), theirs = *cover.At(x, y) != 0;
                    if (ours && theirs) {
                        // red is the source column, green the source row
                        const BYTE *q = DibPixel(oi, x, y);
                        const unsigned char *s = want.At(x, y);
                        // The colours encode source positions, so this is the distance in source
                        // pixels between the places the two results sampled. Our bytes run blue,
                        // green, red and the fixture's red, green, blue, hence q[2] against s[0].
                        worst = std::max(worst, hypot((double)q[2] - s[0], (double)q[1] - s[1]));
                        ++both;
                    } else if (ours != theirs) {
                        // Distances run between pixel centres, so the pixel and the corners both
                        // get 0.5 added. The loop keeps the nearest of the four sides, the last
                        // one joining corner 3 back to corner 0.
                        double d = 1e9, cx = x + 0.5, cy = y + 0.5;
                        for (int k = 0; k < 4; ++k)
                            d = std::min(d, SegmentDistance(cx, cy, t[k].x - lx + 0.5, t[k].y - ly + 0.5,
                                                            t[(k + 1) % 4].x - lx + 0.5, t[(k + 1) % 4].y - ly + 0.5));
                        worstEdge = std::max(worstEdge, d);
                    }
                }
            EXPECT_GT(both, 5000);
            EXPECT_LE(worst, tolerance + (smooth ? 0.5 : 0)) << "smooth " << smooth;
            // pixels only one of the two writes lie on the quad's edge
            EXPECT_LE(worstEdge, 1.5) << "smooth " << smooth;
            RasFree(oi);
            RasFree(om);
        }
    }
    // A case list that is empty or fails to parse would skip every comparison above; this makes it
    // fail instead.
    EXPECT_GE(cases, 4);
    RasFree(image);
    RasFree(mask);
}

}  // namespace
