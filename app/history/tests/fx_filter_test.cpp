// Blur, sharpen, shift and emboss: interiors against ImageMagick's convolutions of the same
// picture, edges and small pictures against the rule written out pixel by pixel.
#include <math.h>

#include <gtest/gtest.h>

#include "fx_test_util.h"

namespace {

// The 3 x 3 sum of channel c at (x, y), a neighbour outside counting as the centre.
int RuleSum(const BMIF *d, int x, int y, int c)
{
    const BYTE centre = PixelAt(d, x, y)[c];
    int s = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            int nx = x + dx, ny = y + dy;
            bool in = nx >= 0 && ny >= 0 && nx < d->biWidth && ny < d->biHeight;
            s += in ? PixelAt(d, nx, ny)[c] : centre;
        }
    return s;
}

int RoundClamp(double v)
{
    int n = (int)floor(v + 0.5);
    return n < 0 ? 0 : n > 255 ? 255 : n;
}

DibPtr RuleBlur(const BMIF *d)
{
    return MakeDib(d->biWidth, d->biHeight, [d](int x, int y) {
        BYTE o[3];
        for (int c = 0; c < 3; c++)
            o[c] = (BYTE)((RuleSum(d, x, y, c) + 4) / 9);
        return Bgr{o[0], o[1], o[2]};
    });
}

DibPtr RuleSharpen(const BMIF *d, int force, int strength)
{
    return MakeDib(d->biWidth, d->biHeight, [=](int x, int y) {
        const BYTE *p = PixelAt(d, x, y);
        double corr[3], u = 0;
        for (int c = 0; c < 3; c++) {
            int n = RuleSum(d, x, y, c) - p[c];
            corr[c] = (double)strength * (8 * p[c] - n) / 8;
            u += 8 * p[c] - n;
        }
        BYTE o[3];
        for (int c = 0; c < 3; c++)
            o[c] = (BYTE)RoundClamp(p[c] + (force ? corr[c] : strength * u / 8 / 3));
        return Bgr{o[0], o[1], o[2]};
    });
}

// The shift by steps of two, horizontal then vertical, uncovered strips keeping their own.
DibPtr RuleShift(const BMIF *d, int dx, int dy)
{
    int w = d->biWidth, h = d->biHeight, sx = 2 * dx, sy = 2 * dy;
    DibPtr hor = MakeDib(w, h, [=](int x, int y) {
        return x - sx >= 0 && x - sx < w ? GetPx(d, x - sx, y) : GetPx(d, x, y);
    });
    const BMIF *hp = hor.get();
    return MakeDib(w, h, [=](int x, int y) {
        return y - sy >= 0 && y - sy < h ? GetPx(hp, x, y - sy) : GetPx(hp, x, y);
    });
}

DibPtr RuleEmboss(const BMIF *d, int force, int oil, int offset, int right, int down, int depth)
{
    DibPtr s = RuleShift(d, right ? 1 : -1, down ? 1 : -1);
    const BMIF *sp = s.get();
    int g = depth + (oil ? 1 : 0);
    return MakeDib(d->biWidth, d->biHeight, [=](int x, int y) {
        const BYTE *i = PixelAt(d, x, y), *sh = PixelAt(sp, x, y);
        BYTE o[3];
        double l = ((i[0] - sh[0]) + (i[1] - sh[1]) + (i[2] - sh[2])) * (double)g / 3;
        for (int c = 0; c < 3; c++) {
            if (force) {
                int v = (oil ? sh[c] : offset) + (i[c] - sh[c]) * g;
                o[c] = (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
            } else
                o[c] = (BYTE)RoundClamp((oil ? sh[c] : offset) + l);
        }
        return Bgr{o[0], o[1], o[2]};
    });
}

TEST(FxFilter, InteriorsEqualImageMagick)
{
    DibPtr in = ReadPpm(FxFixture("noise.ppm"));
    ASSERT_TRUE(in);
    const int w = in->biWidth, h = in->biHeight;
    struct Case {
        const char *file; // ImageMagick's result
        int margin;       // rows and columns at the sides where the edge rules differ
        BMIF *ours;       // our result on the same picture
    } cases[] = {
        {"blur.ppm", 1, FxBlurImage(in.get(), 0)},
        {"sharp8.ppm", 1, FxSharpenImage(in.get(), 1, 8)},
    };
    for (const Case &c : cases) {
        DibPtr ours(c.ours), ref = ReadPpm(FxFixture(c.file));
        ASSERT_TRUE(ours && ref) << c.file;
        EXPECT_EQ(0, CountDiff(ours.get(), ref.get(), c.margin, c.margin, w - c.margin, h - c.margin)) << c.file;
    }
    // oil painting per channel at depth 1, down-right: 2 I - I(x - 2, y - 2); ImageMagick's
    // edge differs in the first two rows and columns only
    DibPtr oil(FxEmbossImage(in.get(), 1, 1, 128, 1, 1, 1)), ref = ReadPpm(FxFixture("emboss_oil.ppm"));
    ASSERT_TRUE(oil && ref);
    EXPECT_EQ(0, CountDiff(oil.get(), ref.get(), 2, 2, w, h));
}

TEST(FxFilter, BlurAndSharpenFollowTheEdgeRuleOnEveryShape)
{
    const int sizes[][2] = {{1, 1}, {1, 7}, {9, 1}, {2, 2}, {2, 5}, {13, 11}};
    for (auto &s : sizes) {
        DibPtr in = Noise(s[0], s[1], s[0] * 31 + s[1]);
        DibPtr blur(FxBlurImage(in.get(), 0));
        ASSERT_TRUE(blur);
        EXPECT_EQ(0, CountDiffAll(blur.get(), RuleBlur(in.get()).get())) << s[0] << "x" << s[1];
        for (int force = 0; force <= 1; force++)
            for (int strength : {1, 3, 20}) {
                DibPtr sharp(FxSharpenImage(in.get(), force, strength));
                ASSERT_TRUE(sharp);
                EXPECT_EQ(0, CountDiffAll(sharp.get(), RuleSharpen(in.get(), force, strength).get()))
                    << s[0] << "x" << s[1] << " force " << force << " strength " << strength;
            }
    }
}

TEST(FxFilter, BlurAndSharpenKnownValues)
{
    // one 255 in black spreads 28 over itself and its eight neighbours; uniform stays
    DibPtr dot = MakeDib(5, 5, [](int x, int y) { return x == 2 && y == 2 ? Bgr{255, 255, 255} : Bgr{0, 0, 0}; });
    DibPtr b(FxBlurImage(dot.get(), 0));
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(abs(x - 2) <= 1 && abs(y - 2) <= 1 ? 28 : 0, PixelAt(b.get(), x, y)[1]) << x << "," << y;
    DibPtr flat = Uniform(6, 4, Bgr{10, 200, 77});
    DibPtr fb(FxBlurImage(flat.get(), 0));
    EXPECT_EQ(0, CountDiffAll(fb.get(), flat.get()));
    for (int s : {1, 20}) {
        DibPtr fs(FxSharpenImage(flat.get(), 0, s));
        EXPECT_EQ(0, CountDiffAll(fs.get(), flat.get()));
    }
    // grey 100 with one 110, force, strength 1: 120 in the middle and 99 around
    DibPtr bump = MakeDib(5, 5, [](int x, int y) {
        return x == 2 && y == 2 ? Bgr{110, 110, 110} : Bgr{100, 100, 100};
    });
    DibPtr sh(FxSharpenImage(bump.get(), 1, 1));
    EXPECT_EQ(120, PixelAt(sh.get(), 2, 2)[0]);
    EXPECT_EQ(99, PixelAt(sh.get(), 1, 1)[2]);
    EXPECT_EQ(99, PixelAt(sh.get(), 3, 2)[1]);
    EXPECT_EQ(100, PixelAt(sh.get(), 0, 0)[0]);
    // without force, the channels of a pixel move together
    DibPtr tint = MakeDib(3, 3, [](int x, int y) {
        return x == 1 && y == 1 ? Bgr{60, 90, 120} : Bgr{50, 80, 100};
    });
    DibPtr st(FxSharpenImage(tint.get(), 0, 2));
    Bgr c = GetPx(st.get(), 1, 1);
    EXPECT_EQ(30, c.g - c.b);
    EXPECT_EQ(30, c.r - c.g);
    // other depths are taken (converted first); null gives null
    BMIF *grey8 = FxConvertDibDepth(bump.get(), 8);
    ASSERT_TRUE(grey8);
    DibPtr g8(grey8), b8(FxBlurImage(grey8, 0));
    ASSERT_TRUE(b8);
    EXPECT_EQ(24, b8->biBitCount);
    EXPECT_EQ(nullptr, FxBlurImage(nullptr, 0));
    EXPECT_EQ(nullptr, FxSharpenImage(nullptr, 0, 1));
}

TEST(FxFilter, ShiftAndEmbossFollowTheRuleInEveryDirection)
{
    const int sizes[][2] = {{1, 1}, {2, 2}, {3, 1}, {2, 6}, {11, 9}};
    for (auto &s : sizes) {
        DibPtr in = Noise(s[0], s[1], 7 + s[0]);
        for (int dir = 0; dir < 4; dir++) {
            int right = dir & 1, down = dir >> 1;
            DibPtr sh(FxShiftImage(in.get(), right ? 1 : -1, down ? 1 : -1));
            ASSERT_TRUE(sh);
            EXPECT_EQ(0, CountDiffAll(sh.get(), RuleShift(in.get(), right ? 1 : -1, down ? 1 : -1).get()));
            struct P {
                int force, oil, offset, depth;
            } params[] = {{0, 0, 128, 1}, {1, 0, 40, 3}, {0, 1, 0, 20}, {1, 1, 200, 1}};
            for (const P &p : params) {
                DibPtr e(FxEmbossImage(in.get(), p.force, p.oil, p.offset, right, down, p.depth));
                ASSERT_TRUE(e);
                EXPECT_EQ(0, CountDiffAll(e.get(), RuleEmboss(in.get(), p.force, p.oil, p.offset, right, down,
                                                              p.depth).get()))
                    << s[0] << "x" << s[1] << " dir " << dir << " force " << p.force << " oil " << p.oil;
            }
        }
    }
    // a uniform picture at the start values becomes grey at the offset, without edge lines
    DibPtr flat = Uniform(9, 7, Bgr{30, 160, 250});
    DibPtr e(FxEmbossImage(flat.get(), 0, 0, 128, 1, 1, 1));
    EXPECT_EQ(0, CountDiffAll(e.get(), Uniform(9, 7, Bgr{128, 128, 128}).get()));
    // both zero: the picture itself
    EXPECT_EQ(flat.get(), FxShiftImage(flat.get(), 0, 0));
}

}  // namespace
