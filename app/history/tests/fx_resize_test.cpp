// Frame pictures at a new size: canvas change against ImageMagick's -extent, the choice
// between resampling and stretching, planes, percent arithmetic and quarter turns.
#include <gtest/gtest.h>

#include <vector>

#include "fx_test_util.h"

namespace {

// Owns both results of one resize or turn and frees them at scope end, even when a failed ASSERT
// leaves the test early. Either pointer may still be null then, as after a refused call.
struct Pair {
    TileImage *image = nullptr; // result picture
    Plane *plane = nullptr;     // result plane
    ~Pair()
    {
        TileImageFree(image);
        PlaneFree(plane);
    }
};

TEST(FxResize, CanvasChangeEqualsExtentOnWhite)
{
    DibPtr in = ReadPpm(FxFixture("noise.ppm")), ref = ReadPpm(FxFixture("extent.ppm"));
    ASSERT_TRUE(in && ref);
    TileImage *ti = TileImageFromDib(in.get());
    Plane *pl = PlaneCreateFilled(in->biWidth, in->biHeight, 7);
    Pair r;
    // Starts at -1, a value neither path reports, so a call that leaves it unwritten fails the
    // check below.
    int resampled = -1;
    // The 0 after the old size selects the canvas change. The smooth flag is 1 here, yet the
    // picture must not be resampled.
    ASSERT_EQ(1, FxResizeImage(&r.image, &r.plane, ti, pl, 30, 12, in->biWidth, in->biHeight, 0, 1, 0, nullptr,
                               &resampled));
    EXPECT_EQ(0, resampled);
    DibPtr ours(TileImageToDib(r.image));
    // CountDiffAll gives -1 when the sizes differ, so 0 also proves that the result is 30 x 12
    // like the reference.
    EXPECT_EQ(0, CountDiffAll(ours.get(), ref.get()));
    // the plane keeps the old bytes at the top left, 255 where the canvas grew
    EXPECT_EQ(7, *PlanePixelPtr(r.plane, 22, 11));
    EXPECT_EQ(255, *PlanePixelPtr(r.plane, 23, 0));
    TileImageFree(ti);
    PlaneFree(pl);
}

TEST(FxResize, ResampleOrStretch)
{
    DibPtr in = Noise(40, 20, 2);
    TileImage *ti = TileImageFromDib(in.get());
    Plane *pl = PlaneCreateFilled(40, 20, 200);
    struct Case {
        int w, h, smooth, resampled; // new size, Smart Zoom, the path expected
    } cases[] = {{20, 10, 0, 1}, {80, 20, 0, 0}, {80, 20, 1, 1}, {20, 20, 0, 0}, {40, 20, 1, 1}};
    // Halving both sides resamples even with smooth off, while changing the width alone (80 x 20
    // or 20 x 20) only stretches. With smooth on, even the unchanged 40 x 20 counts as resampled.
    for (const Case &c : cases) {
        Pair r;
        int resampled = -1;
        ASSERT_EQ(1, FxResizeImage(&r.image, &r.plane, ti, pl, c.w, c.h, 40, 20, 1, c.smooth, 0, nullptr,
                                   &resampled));
        EXPECT_EQ(c.resampled, resampled) << c.w << "x" << c.h << " smooth " << c.smooth;
        EXPECT_EQ(c.w, r.image->width);
        EXPECT_EQ(c.h, r.image->height);
        ASSERT_TRUE(r.plane);
        EXPECT_EQ(c.w, r.plane->width);
        // The plane is 200 throughout, so either path must give 200 up to the last corner.
        EXPECT_EQ(200, *PlanePixelPtr(r.plane, c.w - 1, c.h - 1));
        if (c.w == 80 && !c.smooth) {  // a plain stretch: each source column twice
            // Doubling 40 columns to 80 puts source column 12 at 24 and 25; row 7 stays, as the
            // height is unchanged.
            const BYTE *a = TileImagePixelPtr(r.image, 25, 7), *b = TileImagePixelPtr(r.image, 24, 7);
            Bgr s = GetPx(in.get(), 12, 7);
            EXPECT_TRUE(a[0] == s.b && a[1] == s.g && a[2] == s.r && b[0] == s.b);
        }
    }
    Pair none;
    // A missing source picture and a zero width are both refused with 0.
    EXPECT_EQ(0, FxResizeImage(&none.image, &none.plane, nullptr, nullptr, 5, 5, 5, 5, 1, 0, 0, nullptr, nullptr));
    EXPECT_EQ(0, FxResizeImage(&none.image, &none.plane, ti, nullptr, 0, 5, 40, 20, 1, 0, 0, nullptr, nullptr));
    TileImageFree(ti);
    PlaneFree(pl);
}

TEST(FxResize, PercentToSizeInIntegers)
{
    struct Case {
        int old, percent, want;
    } cases[] = {
        {7, 50, 4},           // 3.5 rounds up
        {30, 205, 62},        // 61.5: a real 30 x 2.05 gives 61.4999...
        {25, 58, 15},         // 14.5 likewise
        {1, 1, 1},            // at least 1
        {32000, 3200000, 32000},  // capped; the product passes 32 bits
        {20000, 150, 30000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.want, FxMagPercentToSize(c.old, c.percent)) << c.old << " x " << c.percent << "%";
}

TEST(FxResize, QuarterTurnsCarryThePlane)
{
    DibPtr in = Noise(30, 20, 5);
    SetPx(in.get(), 3, 2, Bgr{1, 2, 3});
    std::vector<BYTE> alpha(30 * 20, 255);
    // Row 2 from the top is row 17 from the bottom, so the index is 17 * 30 + 3 = 513.
    alpha[(size_t)(20 - 1 - 2) * 30 + 3] = 9;  // the same pixel (rows bottom-up)
    for (int deg : {90, 180, 270}) {
        Pair r;
        ASSERT_EQ(1, FxRotateWithAlpha(&r.image, &r.plane, in.get(), alpha.data(), deg));
        int w = deg == 180 ? 30 : 20, h = deg == 180 ? 20 : 30;
        ASSERT_EQ(w, r.image->width);
        ASSERT_EQ(h, r.image->height);
        ASSERT_TRUE(r.plane);
        // The marker is searched by its plane value, which needs no target formula per angle.
        // Exactly one hit, on the marked colour, shows that picture and plane turned together.
        int found = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                if (*PlanePixelPtr(r.plane, x, y) == 9) {
                    const BYTE *p = TileImagePixelPtr(r.image, x, y);
                    EXPECT_TRUE(p[0] == 1 && p[1] == 2 && p[2] == 3) << deg;
                    found++;
                }
        EXPECT_EQ(1, found) << deg;
    }
    // Without alpha bytes the turn still succeeds but makes no plane.
    Pair plain;
    ASSERT_EQ(1, FxRotateWithAlpha(&plain.image, &plain.plane, in.get(), nullptr, 90));
    EXPECT_EQ(nullptr, plain.plane);
}

}  // namespace
