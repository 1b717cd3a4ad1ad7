// Planes: tile arithmetic, byte-buffer round trips, plain, keyed and scaled copies, and
// alpha compositing with the blending formula.
#include <gtest/gtest.h>

#include "tiles.h"
#include "tile_test_util.h"

#include <math.h>
#include <vector>

namespace {

// A plane holds one byte per pixel and uses the same 256-pixel grid, with tiles in row order from
// the top left. Sides of 300 split into 256 and 44, so four tiles cover every combination of full
// and remainder.
TEST(Plane, TilesOfA300By300Plane)
{
    Plane *p = PlaneCreate(300, 300);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(4, p->tileCount);
    int sizes[4][2] = {{256, 256}, {44, 256}, {256, 44}, {44, 44}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(sizes[i][0], p->tiles[i].width);
        EXPECT_EQ(sizes[i][1], p->tiles[i].height);
    }
    // (299, 299): last tile, stored row 0, column 43
    EXPECT_EQ(p->tiles[3].bytes + 43, PlanePixelPtr(p, 299, 299));
    // The top row of a tile is the last one stored. Pixel (0, 0) therefore sits behind 255 rows of
    // 256 bytes, at offset 65280.
    EXPECT_EQ(p->tiles[0].bytes + 255 * 256, PlanePixelPtr(p, 0, 0));
    EXPECT_EQ(nullptr, PlanePixelPtr(p, 300, 0));
    EXPECT_EQ(nullptr, PlanePixelPtr(p, 0, -1));
    EXPECT_EQ(nullptr, PlanePixelPtr(nullptr, 0, 0));
    PlaneFree(p);
    EXPECT_EQ(nullptr, PlaneCreate(0, 3));
    EXPECT_EQ(nullptr, PlaneFromBytes(3, 3, nullptr));
    EXPECT_EQ(nullptr, PlaneToBytes(nullptr));
    PlaneFree(nullptr);
}

TEST(Plane, BytesRoundTripAtTileBorderWidths)
{
    int widths[] = {1, 255, 256, 257, 513};
    int heights[] = {1, 257};
    for (int w : widths)
        for (int h : heights) {
            // The flat buffer has no row padding, unlike a DIB: it is exactly w x h bytes, and at
            // width 257 the next row starts at byte 257.
            std::vector<BYTE> bytes((size_t)w * h);
            TestRandom r(w * 31 + h);
            for (BYTE &b : bytes)
                b = (BYTE)r.Next();
            Plane *p = PlaneFromBytes(w, h, bytes.data());
            ASSERT_NE(nullptr, p);
            // bottom-up: the first byte of the buffer is the bottom-left pixel
            EXPECT_EQ(bytes[0], *PlanePixelPtr(p, 0, h - 1));
            // The last row of the buffer is the top of the picture, so its final byte is the top
            // right pixel.
            EXPECT_EQ(bytes[(size_t)(h - 1) * w + w - 1], *PlanePixelPtr(p, w - 1, 0));
            BYTE *back = PlaneToBytes(p);
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(0, memcmp(bytes.data(), back, bytes.size())) << w << " x " << h;
            // The second trip starts from the bytes just returned and goes through a clone, so an
            // error in PlaneClone shows up as well. Buffers from PlaneToBytes are released with
            // RasFree, planes with PlaneFree.
            Plane *again = PlaneFromBytes(w, h, back);
            Plane *clone = PlaneClone(again);
            BYTE *third = PlaneToBytes(clone);
            EXPECT_EQ(0, memcmp(bytes.data(), third, bytes.size()));
            RasFree(third);
            PlaneFree(clone);
            PlaneFree(again);
            RasFree(back);
            PlaneFree(p);
        }
}

TEST(Plane, RectToBytesClipsToThePlane)
{
    Plane *p = PlaneCreate(300, 10);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 300; x++)
            *PlanePixelPtr(p, x, y) = (BYTE)(x + y * 7);
    // The result is packed at the clipped width and stored bottom-up, so the top row sits at (4 -
    // 0) x 10 = 40. The call returns only the bytes, so a caller has to work out the clipped size
    // itself to read them.
    BYTE *b = PlaneRectToBytes(p, 290, -3, 20, 8); // clipped to 10 x 5 at (290, 0)
    ASSERT_NE(nullptr, b);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 10; x++)
            ASSERT_EQ((BYTE)(290 + x + y * 7), b[(4 - y) * 10 + x]) << x << "," << y;
    RasFree(b);
    EXPECT_EQ(nullptr, PlaneRectToBytes(p, 300, 0, 5, 5));
    // Columns -5 to -1 all lie left of the plane. A rectangle with nothing inside gives null and
    // not an empty buffer.
    EXPECT_EQ(nullptr, PlaneRectToBytes(p, -5, 0, 5, 5));
    PlaneFree(p);
}

TEST(Plane, FilledCloneRectAndBlitWithinOnePlane)
{
    Plane *p = PlaneCreateFilled(600, 4, 7);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(7, *PlanePixelPtr(p, 599, 3));
    for (int x = 0; x < 600; x++)
        *PlanePixelPtr(p, x, 1) = (BYTE)(x / 3);
    // Destination and source are five columns apart in the same row, so a simple ascending copy
    // would read bytes it had already replaced. The 590 columns also cross the borders at 256 and
    // 512.
    PlaneBlit(p, 5, 1, 590, 1, p, 0, 1); // overlapping, right
    for (int x = 5; x < 595; x++)
        ASSERT_EQ((BYTE)((x - 5) / 3), *PlanePixelPtr(p, x, 1)) << x;
    // The clone is taken after the shift by five, so its column 0 holds what column 245 held
    // before, 245 / 3 = 81. The rectangle crosses the border at 256.
    Plane *c = PlaneCloneRect(p, 250, 1, 20, 1);
    for (int x = 0; x < 20; x++)
        EXPECT_EQ((BYTE)((245 + x) / 3), *PlanePixelPtr(c, x, 0));
    PlaneFree(c);
    PlaneFree(p);
}

TEST(Plane, ScaledCopiesPickSourcesAsFloorOfIPlusOneOverScale)
{
    // 1 x 1 to 3 x 3: all nine bytes take the one value
    Plane *one = PlaneCreateFilled(1, 1, 77), *nine = PlaneCreateFilled(3, 3, 0);
    EXPECT_EQ(1, PlaneStretchBlit(nine, 0, 0, 3, 3, one, 0, 0, 1, 1));
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(77, *PlanePixelPtr(nine, x, y));
    // 4 x 1 to 2 x 1: destination 0 takes source 1, destination 1 takes source 3
    Plane *four = PlaneCreate(4, 1), *two = PlaneCreateFilled(2, 1, 0);
    for (int x = 0; x < 4; x++)
        *PlanePixelPtr(four, x, 0) = (BYTE)(10 + x);
    // Shrinking picks one source byte and does not average: of the values 10, 11, 12, 13 the
    // second of each pair is kept, 11 and 13.
    EXPECT_EQ(1, PlaneStretchBlit(two, 0, 0, 2, 1, four, 0, 0, 4, 1));
    EXPECT_EQ(11, *PlanePixelPtr(two, 0, 0));
    EXPECT_EQ(13, *PlanePixelPtr(two, 1, 0));
    EXPECT_EQ(0, PlaneStretchBlit(two, 0, 0, 2, 1, four, 0, 0, 0, 1)) << "empty source";
    EXPECT_EQ(0, PlaneStretchBlit(nullptr, 0, 0, 2, 1, four, 0, 0, 4, 1));
    PlaneFree(one);
    PlaneFree(nine);
    PlaneFree(four);
    PlaneFree(two);
}

TEST(Plane, KeyedCopyOnlyWhereTheKeyIsZeroBlue)
{
    Plane *src = PlaneCreateFilled(3, 1, 200), *dst = PlaneCreateFilled(3, 1, 1);
    TileImage *key = TileImageCreate(24, 3, 1, 0, nullptr);
    TileImageFill(key, RGB(255, 255, 255), 0, 0, 3, 1);
    // Red and green stay at full strength, and yet the pixel must be copied. Only the blue byte of
    // the key decides, so a key colour that merely looks bright does not protect the destination.
    TileImageFill(key, RGB(255, 255, 0), 1, 0, 1, 1); // blue 0: copied
    EXPECT_EQ(1, PlaneStretchBlitKeyed(dst, 0, 0, 3, 1, src, key, 0, 0, 3, 1));
    EXPECT_EQ(1, *PlanePixelPtr(dst, 0, 0));
    EXPECT_EQ(200, *PlanePixelPtr(dst, 1, 0));
    EXPECT_EQ(1, *PlanePixelPtr(dst, 2, 0));
    // scaled the same way: destination 0..5 from sources 0,0,1,1,2,2
    Plane *wide = PlaneCreateFilled(6, 1, 1);
    // The key is scaled together with the source, each column serving two destination columns.
    // Only key column 1 has blue 0, so just destinations 2 and 3 take the value 200.
    EXPECT_EQ(1, PlaneStretchBlitKeyed(wide, 0, 0, 6, 1, src, key, 0, 0, 3, 1));
    BYTE want[6] = {1, 1, 200, 200, 1, 1};
    for (int x = 0; x < 6; x++)
        EXPECT_EQ(want[x], *PlanePixelPtr(wide, x, 0)) << x;
    PlaneFree(wide);
    TileImageFree(key);
    PlaneFree(src);
    PlaneFree(dst);
}

// Filling is part of the helper so that each test starts from known pixels. The caller owns the
// image and frees it.
TileImage *Solid(int w, int h, COLORREF c)
{
    TileImage *t = TileImageCreate(24, w, h, 0, nullptr);
    TileImageFill(t, c, 0, 0, w, h);
    return t;
}

TEST(Plane, ComposeBlendsWithTheRoundedFormula)
{
    // a = 128 of 255 over 0 gives 128; a = 1 gives 1; 0 keeps; 255 takes
    TileImage *dst = Solid(4, 1, RGB(0, 0, 0)), *src = Solid(4, 1, RGB(255, 255, 255));
    Plane *alpha = PlaneCreate(4, 1);
    BYTE a[4] = {128, 1, 0, 255};
    for (int x = 0; x < 4; x++)
        *PlanePixelPtr(alpha, x, 0) = a[x];
    TileImageCompose(dst, 0, 0, 4, 1, src, nullptr, alpha, 0, 0, 4, 1);
    BYTE want[4] = {128, 1, 0, 255};
    for (int x = 0; x < 4; x++)
        EXPECT_EQ(want[x], TileImagePixelPtr(dst, x, 0)[0]) << x;
    // the formula over every alpha for one pair of values, against a direct computation
    TileImage *d2 = Solid(256, 1, RGB(37, 200, 3)), *s2 = Solid(256, 1, RGB(250, 11, 128));
    Plane *ramp = PlaneCreate(256, 1);
    for (int x = 0; x < 256; x++)
        *PlanePixelPtr(ramp, x, 0) = (BYTE)x;
    TileImageCompose(d2, 0, 0, 256, 1, s2, nullptr, ramp, 0, 0, 256, 1);
    for (int x = 0; x < 256; x++) {
        const BYTE *p = TileImagePixelPtr(d2, x, 0);
        // The channels are listed blue, green, red to match the bytes in memory, the reverse of
        // the order in RGB().
        int dv[3] = {3, 200, 37}, sv[3] = {128, 11, 250};
        for (int k = 0; k < 3; k++) {
            // For alpha 128 on blue this is (3 x 127 + 128 x 128) / 255 = 65.7, which rounds to
            // 66. As 255 is odd, a fraction of exactly one half cannot occur, so the direction in
            // which ties are rounded does not matter.
            int expect = (int)floor((dv[k] * (255.0 - x) + sv[k] * (double)x) / 255.0 + 0.5);
            ASSERT_EQ(expect, p[k]) << "alpha " << x << " channel " << k;
        }
    }
    TileImageFree(d2);
    TileImageFree(s2);
    PlaneFree(ramp);
    TileImageFree(dst);
    TileImageFree(src);
    PlaneFree(alpha);
}

TEST(Plane, ComposeMaskLimitsTheAlphaOnlyWhenItHasThePlanesSize)
{
    TileImage *src = Solid(2, 1, RGB(200, 200, 200));
    Plane *alpha = PlaneCreateFilled(2, 1, 255);
    TileImage *mask = Solid(2, 1, RGB(0, 0, 0));
    // White in the mask keeps the destination even where alpha is 255, and black lets the alpha
    // act. That is why pixel 0 turns to 200 and pixel 1 stays at 5.
    TileImageFill(mask, RGB(255, 255, 255), 1, 0, 1, 1); // pixel 1 transparent
    TileImage *dst = Solid(2, 1, RGB(5, 5, 5));
    TileImageCompose(dst, 0, 0, 2, 1, src, mask, alpha, 0, 0, 2, 1);
    EXPECT_EQ(200, TileImagePixelPtr(dst, 0, 0)[0]);
    EXPECT_EQ(5, TileImagePixelPtr(dst, 1, 0)[0]);
    // a mask of another size is ignored
    TileImage *other = Solid(3, 1, RGB(255, 255, 255));
    // The destination is set back to 5 first, as otherwise pixel 0 would still hold the 200 of the
    // call before. The new mask is white throughout and would block every pixel if it were
    // applied, so a 200 at pixel 1 shows that it was ignored.
    TileImageFill(dst, RGB(5, 5, 5), 0, 0, 2, 1);
    TileImageCompose(dst, 0, 0, 2, 1, src, other, alpha, 0, 0, 2, 1);
    EXPECT_EQ(200, TileImagePixelPtr(dst, 1, 0)[0]);
    EXPECT_EQ(255, *PlanePixelPtr(alpha, 1, 0)) << "the frame's alpha is never changed";
    TileImageFree(other);
    TileImageFree(dst);
    TileImageFree(mask);
    PlaneFree(alpha);
    TileImageFree(src);
}

TEST(Plane, ComposeWithoutAlphaCopiesOrGoesThroughTheMask)
{
    TileImage *dst = Solid(3, 1, RGB(9, 9, 9));
    TileImage *src = Solid(3, 1, RGB(0, 0, 0));
    // The source is black wherever the mask is white. With such a pair, choosing per pixel and
    // combining as (destination AND mask) OR source give the same picture: 9 stays 9, and the
    // opaque pixel becomes 120, 110, 100 in blue, green, red order.
    TileImageFill(src, RGB(100, 110, 120), 0, 0, 1, 1); // opaque pixel 0; pixels 1, 2 black
    TileImage *mask = Solid(3, 1, RGB(255, 255, 255));  // white = transparent
    TileImageFill(mask, RGB(0, 0, 0), 0, 0, 1, 1);
    EXPECT_NE(0, TileImageCompose(dst, 0, 0, 3, 1, src, mask, nullptr, 0, 0, 3, 1));
    EXPECT_EQ(0, memcmp("\x78\x6E\x64", TileImagePixelPtr(dst, 0, 0), 3));
    EXPECT_EQ(0, memcmp("\x09\x09\x09", TileImagePixelPtr(dst, 1, 0), 3));
    // With neither mask nor alpha the whole source is copied, so its black pixels now replace the
    // 9s that the mask had kept.
    EXPECT_NE(0, TileImageCompose(dst, 0, 0, 3, 1, src, nullptr, nullptr, 0, 0, 3, 1));
    EXPECT_EQ(0, memcmp("\0\0\0", TileImagePixelPtr(dst, 2, 0), 3));
    TileImageFree(mask);
    TileImageFree(src);
    TileImageFree(dst);
}

TEST(Plane, ComposeScaledBlendsAtTheSourceScale)
{
    // a 2 x 2 source with half alpha drawn over 4 x 4: every destination pixel blended once
    TileImage *src = Solid(2, 2, RGB(255, 255, 255)), *dst = Solid(4, 4, RGB(0, 0, 0));
    Plane *alpha = PlaneCreateFilled(2, 2, 128);
    // One blend of white over black at alpha 128 gives 128. A pixel blended twice would reach (128
    // x 127 + 255 x 128) / 255, rounded to 192, and a skipped one would stay 0, so the single
    // value checks coverage too.
    TileImageCompose(dst, 0, 0, 4, 4, src, nullptr, alpha, 0, 0, 2, 2);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(128, TileImagePixelPtr(dst, x, y)[1]) << x << "," << y;
    PlaneFree(alpha);
    TileImageFree(dst);
    TileImageFree(src);
}

} // namespace

namespace {

TEST(Plane, FromBytesRectReadsFromTheSourcePosition)
{
    // a 4 x 3 buffer, rows bottom-up: byte (x, y from the top) = 10 y + x
    BYTE buffer[12];
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            buffer[(2 - y) * 4 + x] = (BYTE)(10 * y + x);
    // The size 4 x 3 describes the buffer, and the plane is just as large. Starting at (1, 1)
    // therefore leaves its last column and last row without source bytes, and these are set to 0.
    // Plane pixel (2, 1) reads buffer position (3, 2), value 23.
    Plane *p = PlaneFromBytesRect(buffer, 1, 1, 4, 3);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(11, *PlanePixelPtr(p, 0, 0));
    EXPECT_EQ(23, *PlanePixelPtr(p, 2, 1));
    EXPECT_EQ(0, *PlanePixelPtr(p, 3, 0)) << "past the buffer";
    EXPECT_EQ(0, *PlanePixelPtr(p, 0, 2)) << "past the buffer";
    PlaneFree(p);
    EXPECT_EQ(nullptr, PlaneFromBytesRect(nullptr, 0, 0, 4, 3));
}

TEST(Plane, ComposeClippedAtTheDestinationsEdges)
{
    TileImage *dst = TileImageCreate(24, 10, 10, 0, nullptr);
    TileImageFill(dst, RGB(0, 0, 0), 0, 0, 10, 10);
    TileImage *src = TileImageCreate(24, 6, 6, 0, nullptr);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 6; x++)
            memset(TileImagePixelPtr(src, x, y), 10 * y + x, 3);
    Plane *alpha = PlaneCreateFilled(6, 6, 255);
    // Of the six source columns, 2 to 5 land on destination columns 0 to 3, and rows 0 to 2 land
    // on rows 7 to 9. Each source value is 10 y + x, so 23 at (1, 9) proves that it came from (3,
    // 2). Column 4 lies just past the right edge, -2 + 6, and stays black.
    TileImageCompose(dst, -2, 7, 6, 6, src, nullptr, alpha, 0, 0, 6, 6);
    EXPECT_EQ(2, TileImagePixelPtr(dst, 0, 7)[0]);
    EXPECT_EQ(23, TileImagePixelPtr(dst, 1, 9)[0]);
    EXPECT_EQ(0, TileImagePixelPtr(dst, 4, 7)[0]);
    PlaneFree(alpha);
    TileImageFree(src);
    TileImageFree(dst);
}

} // namespace
