// The button form: band values, corner stress, clamping, narrow pictures, start values.
#include <gtest/gtest.h>

#include "fx_test_util.h"

namespace {

TEST(FxButton, GreyPictureBands)
{
    const int w = 40, h = 30;
    DibPtr in = Uniform(w, h, Bgr{128, 128, 128});
    DibPtr b(FxButtonImage(in.get(), 60, 10));
    ASSERT_TRUE(b);
    struct P {
        int x, y, v; // pixel and its value (all three channels alike)
    } cases[] = {
        {20, 0, 188}, {20, 9, 188}, {20, 10, 128},  // top face and just below it
        {0, 15, 188}, {9, 15, 188}, {10, 15, 128},   // left face
        {20, 29, 68}, {20, 20, 68}, {20, 19, 128},   // bottom face
        {39, 15, 68}, {30, 15, 68}, {29, 15, 128},   // right face
        {0, 0, 248}, {5, 5, 248}, {6, 5, 218}, {5, 6, 218},  // top-left diagonal and its sides
        {39, 29, 8}, {35, 25, 8}, {34, 25, 38}, {35, 24, 38}, // bottom-right diagonal and its sides
        {39, 0, 188}, {0, 29, 68},                   // the other corners: top and bottom faces
    };
    for (const P &p : cases) {
        Bgr c = GetPx(b.get(), p.x, p.y);
        EXPECT_EQ(p.v, c.g) << p.x << "," << p.y;
        EXPECT_TRUE(c.b == c.g && c.r == c.g);
    }
}

TEST(FxButton, ClampsNarrowsAndStarts)
{
    // white keeps 255 on the lit faces; the shaded ones darken
    DibPtr white = Uniform(20, 20, Bgr{255, 255, 255});
    DibPtr b(FxButtonImage(white.get(), 40, 4));
    EXPECT_EQ(255, GetPx(b.get(), 10, 0).g);
    EXPECT_EQ(255, GetPx(b.get(), 0, 10).g);
    EXPECT_EQ(215, GetPx(b.get(), 10, 19).g);
    EXPECT_EQ(215, GetPx(b.get(), 19, 10).g);
    // one pixel wide or high: unchanged (the band is empty)
    for (auto s : {std::make_pair(1, 9), std::make_pair(9, 1)}) {
        DibPtr in = Noise(s.first, s.second, 4);
        DibPtr o(FxButtonImage(in.get(), 60, 10));
        EXPECT_EQ(0, CountDiffAll(o.get(), in.get()));
    }
    // 100 x 40 with width 30: the band is 20 deep
    DibPtr wide = Uniform(100, 40, Bgr{100, 100, 100});
    DibPtr wb(FxButtonImage(wide.get(), 10, 30));
    EXPECT_EQ(110, GetPx(wb.get(), 50, 19).g);
    EXPECT_EQ(90, GetPx(wb.get(), 50, 20).g);
    // only 24-bit pictures
    DibPtr p8(FxConvertDibDepth(wide.get(), 8));
    EXPECT_EQ(nullptr, FxButtonImage(p8.get(), 10, 5));
    // start values from the settings
    struct S {
        int delta, width, wantDelta, wantWidth;
    } starts[] = {{60, 10, 60, 10}, {0, 0, 60, 10}, {256, 1025, 60, 10}, {1, 1024, 1, 1024}, {-5, 7, 60, 7}};
    for (const S &s : starts) {
        int d, w;
        FxButtonStart(s.delta, s.width, &d, &w);
        EXPECT_EQ(s.wantDelta, d);
        EXPECT_EQ(s.wantWidth, w);
    }
}

}  // namespace
