#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "picture_util.h"
#include "pixhub.h"
#include "testutil.h"

namespace {

const int kDepths[] = {1, 4, 8, 16, 24, 32};

TEST(Rotate, QuarterTurnsMatchPamflip)
{
    // 90 turns counter-clockwise (pamflip -ccw), 270 clockwise (-cw); alpha planes alike.
    ResetChecks("rotate");
    struct Turn {
        double degrees;
        const char *pamflip;
    } turns[] = {{90, "-ccw"}, {180, "-r180"}, {270, "-cw"}};
    for (int depth : kDepths) {
        // (132 x 70: several copy tiles, and at 24 bits rows without padding, so the word
        // copy meets the block's last byte)
        for (int size : {0, 1, 2}) {
            int w = size == 2 ? 132 : size ? 33 : 8, h = size == 2 ? 70 : size ? 19 : 5;
            BMIF *src = MakePicture(depth, w, h, 17 + depth);
            ASSERT_NE(src, nullptr);
            std::vector<BYTE> alpha = MakePlane(w, h, 3 + depth);
            std::string base = "d" + std::to_string(depth) + "_" + std::to_string(w);
            WritePpm("rotate/" + base + "_src.ppm", src);
            WritePgm("rotate/" + base + "_asrc.pgm", alpha.data(), w, h);
            for (const Turn &t : turns) {
                SCOPED_TRACE(depth * 10000 + w * 1000 + (int)t.degrees);
                BMIF *out = nullptr;
                BYTE *outAlpha = nullptr;
                ASSERT_EQ(RasConvOneDataRotateWithAlpha(&out, &outAlpha, src, alpha.data(), t.degrees, 0), 1);
                ASSERT_NE(out, nullptr);
                ASSERT_NE(outAlpha, nullptr);
                EXPECT_EQ(out->biBitCount, depth);
                bool quarter = t.degrees != 180;
                ASSERT_EQ(out->biWidth, quarter ? h : w);
                ASSERT_EQ(out->biHeight, quarter ? w : h);
                if (depth <= 8) {
                    EXPECT_EQ(memcmp(RasBmifPalette(out), RasBmifPalette(src), 4 << depth), 0);
                }
                for (int y = 0; y < out->biHeight; y++)
                    for (int x = 0; x < out->biWidth; x++) {
                        int sx, sy;
                        if (t.degrees == 90) {
                            sx = w - 1 - y, sy = x;  // the right-hand column becomes the top row
                        } else if (t.degrees == 180) {
                            sx = w - 1 - x, sy = h - 1 - y;
                        } else {
                            sx = y, sy = h - 1 - x;
                        }
                        ASSERT_EQ(GetPixel(out, x, y), GetPixel(src, sx, sy)) << x << "," << y;
                        ASSERT_EQ(PlaneAt(outAlpha, out->biWidth, out->biHeight, x, y), PlaneAt(alpha.data(), w, h, sx, sy));
                    }
                std::string name = base + "_" + std::to_string((int)t.degrees);
                WritePpm("rotate/" + name + ".ppm", out);
                WritePgm("rotate/" + name + "_a.pgm", outAlpha, out->biWidth, out->biHeight);
                AddCheck("rotate", std::string("flip ") + t.pamflip + " " + base + "_src.ppm " + name + ".ppm");
                AddCheck("rotate", std::string("flip ") + t.pamflip + " " + base + "_asrc.pgm " + name + "_a.pgm");
                RasFree(out);
                RasFree(outAlpha);
            }
            RasFree(src);
        }
    }
}

TEST(Rotate, WholeTurnsGiveACopy)
{
    BMIF *src = MakePicture(24, 7, 4, 2);
    for (double d : {0.0, 360.0, -360.0, 720.0}) {
        SCOPED_TRACE(d);
        BMIF *out = RasConvOneDataRotate(src, d, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out, src);
        ASSERT_EQ(out->biWidth, 7);
        ASSERT_EQ(out->biHeight, 4);
        EXPECT_EQ(memcmp(RasBmifBits(out), RasBmifBits(src), RasStride(7, 24) * 4), 0);
        RasFree(out);
    }
    RasFree(src);
}

TEST(Rotate, WholeTurnsComeOffKeepingTheSign)
{
    BMIF *src = MakePicture(24, 9, 6, 3);
    struct Case {
        double given, same;
    } cases[] = {{-370, -10}, {730, 10}, {450, 90}, {-725.5, -5.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.given);
        BMIF *a = RasConvOneDataRotate(src, c.given, 0x123456);
        BMIF *b = RasConvOneDataRotate(src, c.same, 0x123456);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(a->biWidth, b->biWidth);
        ASSERT_EQ(a->biHeight, b->biHeight);
        EXPECT_EQ(memcmp(RasBmifBits(a), RasBmifBits(b), RasStride(a->biWidth, 24) * a->biHeight), 0);
        RasFree(a);
        RasFree(b);
    }
    RasFree(src);
}

TEST(Rotate, VecsCalcExample)
{
    POINT centre = {0, 0};
    int minx, miny, maxx, maxy;
    POINT p[5];
    RasRotateVecsCalc(&centre, 90, 0, 0, 9, 4, &minx, &miny, &maxx, &maxy, p);
    const POINT want[5] = {{0, 0}, {0, -9}, {4, -9}, {4, 0}, {0, 0}};
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(p[k].x, want[k].x) << k;
        EXPECT_EQ(p[k].y, want[k].y) << k;
    }
    EXPECT_EQ(minx, 0);
    EXPECT_EQ(miny, -9);
    EXPECT_EQ(maxx, 4);
    EXPECT_EQ(maxy, 0);

    // About another centre, a single point: (12, 5) about (10, 5) by 90 goes to (10, 3).
    centre = {10, 5};
    RasRotateVecsCalc(&centre, 90, 12, 5, 12, 5, &minx, &miny, &maxx, &maxy, p);
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, 3);
    EXPECT_EQ(minx, 10);
    EXPECT_EQ(maxy, 3);
    // Outputs may be left out.
    RasRotateVecsCalc(&centre, 30, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(Rotate, FortyFiveDegreesOnTwoByTwo)
{
    // Corners turn to x 0 .. 1.41 and y -0.71 .. 0.71: truncated, a 2 x 1 box; both output
    // pixels map to source coordinates between 0 and 1, so both read the top-left pixel.
    BMIF *src = MakePicture(24, 2, 2, 9);
    BMIF *out = RasConvOneDataRotate(src, 45, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->biWidth, 2);
    EXPECT_EQ(out->biHeight, 1);
    EXPECT_EQ(GetPixel(out, 0, 0), GetPixel(src, 0, 0));
    EXPECT_EQ(GetPixel(out, 1, 0), GetPixel(src, 0, 0));
    RasFree(out);
    RasFree(src);
}

TEST(Rotate, AnyAngleKeepsCornersTransparent)
{
    // Each source pixel carries its own position; opaque everywhere. After the turn every
    // output pixel is either uncovered (alpha 0, the background colour) or a source pixel
    // whose turned position lies next to the output position, with alpha 255.
    const int w = 40, h = 25;
    BMIF *src = RasCreateClearBMIFStruct(1, 24, w, h);
    ASSERT_NE(src, nullptr);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            SetPixel(src, x, y, 0x800000u | (DWORD)(y << 8) | (DWORD)x);
    std::vector<BYTE> alpha((size_t)w * h, 255);
    const COLORREF background = 0x00FF00;  // green: B 0, G 255, R 0 -> raw 0x00FF00
    for (double degrees : {30.0, -17.5, 123.0, 200.0, 301.0}) {
        SCOPED_TRACE(degrees);
        BMIF *out = nullptr;
        BYTE *outAlpha = nullptr;
        ASSERT_EQ(RasConvOneDataRotateWithAlpha(&out, &outAlpha, src, alpha.data(), degrees, background), 1);
        int ow = out->biWidth, oh = out->biHeight;
        double c = cos(degrees * 3.14159265358979323846 / 180), s = sin(degrees * 3.14159265358979323846 / 180);
        EXPECT_NEAR(ow, fabs(w * c) + fabs(h * s), 2.5);
        EXPECT_NEAR(oh, fabs(w * s) + fabs(h * c), 2.5);
        // The four corners of the box are uncovered.
        EXPECT_EQ(PlaneAt(outAlpha, ow, oh, 0, 0), 0);
        EXPECT_EQ(PlaneAt(outAlpha, ow, oh, ow - 1, 0), 0);
        EXPECT_EQ(PlaneAt(outAlpha, ow, oh, 0, oh - 1), 0);
        EXPECT_EQ(PlaneAt(outAlpha, ow, oh, ow - 1, oh - 1), 0);
        int covered = 0;
        // Turned positions relative to the box: source (sx, sy) goes to
        // (sx c + sy s, sy c - sx s) less the box corner; compare centred coordinates.
        double cx = 0, cy = 0, ocx = 0, ocy = 0;
        std::vector<std::pair<int, int>> pairs;
        for (int y = 0; y < oh; y++)
            for (int x = 0; x < ow; x++) {
                DWORD v = GetPixel(out, x, y);
                BYTE a = PlaneAt(outAlpha, ow, oh, x, y);
                if (a == 0) {
                    ASSERT_EQ(v, 0x00FF00u) << x << "," << y;
                    continue;
                }
                ASSERT_EQ(a, 255);
                ASSERT_EQ(v & 0xFF0000u, 0x800000u);
                int sx = v & 0xFF, sy = (v >> 8) & 0xFF;
                ASSERT_LT(sx, w);
                ASSERT_LT(sy, h);
                covered++;
                double tx = sx * c + sy * s, ty = sy * c - sx * s;
                cx += tx, cy += ty, ocx += x, ocy += y;
                pairs.push_back({x, y});
                pairs.push_back({(int)lround(tx * 1000), (int)lround(ty * 1000)});
            }
        // Nearly every source pixel shows up once (truncation moves a few).
        EXPECT_NEAR(covered, w * h, w * h / 10);
        // After aligning the centres, each output pixel sits within 1.5 pixels of where its
        // source pixel turns to.
        cx /= covered, cy /= covered, ocx /= covered, ocy /= covered;
        for (size_t k = 0; k < pairs.size(); k += 2) {
            double dx = (pairs[k].first - ocx) - (pairs[k + 1].first / 1000.0 - cx);
            double dy = (pairs[k].second - ocy) - (pairs[k + 1].second / 1000.0 - cy);
            ASSERT_LT(dx * dx + dy * dy, 1.5 * 1.5) << pairs[k].first << "," << pairs[k].second;
        }
        RasFree(out);
        RasFree(outAlpha);
    }
    RasFree(src);
}

TEST(Rotate, BackgroundAtEachDepth)
{
    // 45 degrees leaves the corners uncovered: they take the background in the pixel's own form.
    const COLORREF bg = 0x00C08040;  // R 0x40, G 0x80, B 0xC0
    struct Case {
        int depth;
        DWORD raw;
    } cases[] = {
        {16, (DWORD)((((0x40 - 1) / 8) << 10) | (((0x80 - 1) / 8) << 5) | ((0xC0 - 1) / 8))},
        {24, 0x408000u | 0xC0u},
        {32, 0x408000u | 0xC0u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        BMIF *src = MakePicture(c.depth, 6, 6, 1);
        BMIF *out = RasConvOneDataRotate(src, 45, bg);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(GetPixel(out, 0, 0), c.raw);
        RasFree(out);
        RasFree(src);
    }
    // Palette pictures: the first entry of the colour; the nearest one when none matches.
    RGBQUAD table[4] = {{0, 0, 0, 0}, {0xC0, 0x80, 0x40, 0}, {0xC0, 0x80, 0x40, 0}, {0xC1, 0x81, 0x41, 0}};
    BMIF *pal = RasCreateSameParamBMIF(table, 4, 6, 6, 8);
    ASSERT_NE(pal, nullptr);
    memset(RasBmifBits(pal), 0, RasStride(6, 8) * 6);
    BMIF *out = RasConvOneDataRotate(pal, 45, bg);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(GetPixel(out, 0, 0), 1u);
    EXPECT_EQ(RasGetColorCntFromBMIF(out), 4);
    RasFree(out);
    out = RasConvOneDataRotate(pal, 45, 0x00C28242);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(GetPixel(out, 0, 0), 3u);
    RasFree(out);
    RasFree(pal);
}

TEST(Rotate, FailuresLeaveNothing)
{
    BMIF *src = MakePicture(24, 5, 5, 1);
    EXPECT_EQ(RasConvOneDataRotate(nullptr, 90, 0), nullptr);
    EXPECT_EQ(RasConvOneDataRotate(src, NAN, 0), nullptr);
    BMIF *out = (BMIF *)1;
    BYTE *outAlpha = (BYTE *)1;
    EXPECT_EQ(RasConvOneDataRotateWithAlpha(&out, &outAlpha, nullptr, nullptr, 90, 0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(outAlpha, nullptr);
    // Without a plane only the picture is made.
    outAlpha = (BYTE *)1;
    ASSERT_EQ(RasConvOneDataRotateWithAlpha(&out, &outAlpha, src, nullptr, 30, 0), 1);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(outAlpha, nullptr);
    RasFree(out);
    // A box too large for memory fails as out of memory: 60000 x 1 at 24 bits turned by 45
    // degrees needs about 42,427 x 42,427 x 3 bytes, which 32-bit arithmetic would wrap.
    BMIF *wide = RasCreateClearBMIFStruct(1, 24, 60000, 1);
    ASSERT_NE(wide, nullptr);
    RasSetErrorAndWarningCode(0);
    EXPECT_EQ(RasConvOneDataRotate(wide, 45, 0), nullptr);
    EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrNoMemory);
    RasFree(wide);
    RasFree(src);
}

// The thread cap the plug-ins' writers ask for: one per processor up to four, and what
// RasSetBandThreads allows.
TEST(Rotate, BandThreadsFollowTheCap)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int most = info.dwNumberOfProcessors < 4 ? (int)info.dwNumberOfProcessors : 4;
    RasSetBandThreads(0);
    EXPECT_EQ(RasGetBandThreads(), most < 1 ? 1 : most);
    RasSetBandThreads(1);
    EXPECT_EQ(RasGetBandThreads(), 1);
    RasSetBandThreads(2);
    EXPECT_EQ(RasGetBandThreads(), most < 2 ? (most < 1 ? 1 : most) : 2);
    RasSetBandThreads(0);
}

}  // namespace
