// The store on real device contexts: DIB sections, drawing images onto a DC, raster
// operations against the platform's own BitBlt, the mask overlay, and GDI drawing lent to
// the tiles (a shape drawn across tile borders equals the shape drawn in one piece).
#include <gtest/gtest.h>

#include "tiles.h"
#include "tile_test_util.h"

#include <vector>

namespace {

// The pixel as 0x00RRGGBB, the order TestPixel24 and TestCanvas::At use, so the results compare
// directly. It is not a COLORREF, which has red in the low byte: a fill with RGB(1, 2, 3) reads
// back as 0x010203. It takes three bytes per pixel, so the image must be 24-bit.
DWORD ImageAt(const TileImage *t, int x, int y)
{
    const BYTE *p = TileImagePixelPtr(t, x, y);
    return (DWORD)p[2] << 16 | (DWORD)p[1] << 8 | p[0];
}

// The DIB is freed at once, so the image must hold its own copy of the pixels. The caller frees
// the image.
TileImage *RandomImage(int w, int h, uint32_t seed)
{
    BMIF *dib = TestRandomDib(24, w, h, seed);
    TileImage *t = TileImageFromDib(dib);
    RasFree(dib);
    return t;
}

TEST(DibSection, DepthPaletteAndPackedCopy)
{
    // A depth between the supported ones is raised to the next: 20 becomes 24, and 2 becomes 4
    // further down.
    DibSection *s = DibCreateSection(20, 5, 3, 0, nullptr);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(24, s->header.biBitCount);
    EXPECT_EQ((DWORD)TestStride(5, 24) * 3, s->header.biSizeImage);
    DibFreeSection(s);
    s = DibCreateSection(2, 5, 3, 0, nullptr);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(4, s->header.biBitCount);
    DibFreeSection(s);
    EXPECT_EQ(nullptr, DibCreateSection(24, 0, 3, 0, nullptr));
    DibFreeSection(nullptr);
    EXPECT_EQ(nullptr, DibSectionToPacked(nullptr));

    // a palette longer than 256 entries is cut at 256: the record holds no more
    std::vector<RGBQUAD> long_(300);
    // Each entry can be told from its neighbours: blue is the index, green half of it, red always
    // 7.
    for (int i = 0; i < 300; i++)
        long_[i] = {(BYTE)i, (BYTE)(i >> 1), 7, 0};
    s = DibCreateSection(8, 4, 2, 300, long_.data());
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(256u, s->header.biClrUsed);
    EXPECT_EQ(255, s->palette[255].rgbBlue);
    // the packed copy: header, 256 entries, the bits
    s->bits[0] = 3, s->bits[1] = 255;
    BMIF *packed = DibSectionToPacked(s);
    ASSERT_NE(nullptr, packed);
    EXPECT_EQ(256, RasGetColorCntFromBMIF(packed));
    // 256 entries of 4 bytes follow the 40-byte header, which puts the first pixel byte at 40 +
    // 1024.
    EXPECT_EQ(0, memcmp((BYTE *)packed + 40, s->palette, 1024));
    EXPECT_EQ(3, ((BYTE *)packed)[40 + 1024]);
    TileImage *t = TileImageFromDib(packed);
    ASSERT_NE(nullptr, t);
    // Entry 3 has blue 3, green 3 >> 1 = 1 and red 7. Entry 255 has blue 255 and green 127, hence
    // 0x077FFF.
    EXPECT_EQ(0x070103u, ImageAt(t, 0, 1)) << "bottom row, entry 3";
    EXPECT_EQ(0x077FFFu, ImageAt(t, 1, 1)) << "entry 255";
    TileImageFree(t);
    RasFree(packed);
    DibFreeSection(s);
}

TEST(DibSection, CopyRectAndImageToSection)
{
    TileImage *img = RandomImage(300, 270, 11);
    // The section reaches beyond the image: from (250, 250) only 50 columns and 20 rows of the 300
    // x 270 picture are left for its 60 x 30 pixels.
    DibSection *s = TileImageToDibSection(img, 250, 250, 60, 30);
    ASSERT_NE(nullptr, s);
    // GDI may hold drawing calls back in a batch; they must be finished before the section's
    // memory is read directly.
    GdiFlush();
    // inside: the image's pixels; outside (x >= 50 or y >= 20): untouched (black)
    auto sectionAt = [&](int x, int y) {
        // The section's rows are stored bottom up, so row y of 30 lies at 29 - y.
        const BYTE *p = s->bits + (size_t)TestStride(60, 24) * (29 - y) + x * 3;
        return (DWORD)p[2] << 16 | (DWORD)p[1] << 8 | p[0];
    };
    EXPECT_EQ(ImageAt(img, 250, 250), sectionAt(0, 0));
    EXPECT_EQ(ImageAt(img, 299, 269), sectionAt(49, 19));
    EXPECT_EQ(0u, sectionAt(50, 0));
    EXPECT_EQ(0u, sectionAt(0, 20));
    // The copy keeps the 100 columns asked for although the section has only 50 right of x = 10.
    // Offsets add up: pixel (39, 9) of the part is (49, 14) of the section and (299, 264) of the
    // image.
    BMIF *part = DibSectionCopyRect(s, 10, 5, 100, 10);
    ASSERT_NE(nullptr, part);
    EXPECT_EQ(100, part->biWidth);
    EXPECT_EQ(ImageAt(img, 260, 255), TestPixel24(part, 0, 0));
    EXPECT_EQ(ImageAt(img, 299, 264), TestPixel24(part, 39, 9));
    EXPECT_EQ(0u, TestPixel24(part, 60, 0)) << "outside the section";
    RasFree(part);
    DibFreeSection(s);
    DibSection *pal = DibCreateSection(8, 4, 4, 0, nullptr);
    EXPECT_EQ(nullptr, DibSectionCopyRect(pal, 0, 0, 2, 2)) << "24-bit sections only";
    DibFreeSection(pal);
    TileImageFree(img);
}

TEST(TileGdi, DrawToDcAtOneScaleAndEnlarged)
{
    TileImage *img = RandomImage(300, 280, 21);
    for (int mode = 0; mode < 2; mode++) {
        BlitSetMode(mode);
        TestCanvas c(320, 300);
        EXPECT_NE(0, TileImageDrawToDc(c.dc, 5, 7, 300, 280, img, 0, 0, 300, 280, SRCCOPY));
        for (int y = 0; y < 280; y += 9)
            for (int x = 0; x < 300; x += 7)
                ASSERT_EQ(ImageAt(img, x, y), c.At(5 + x, 7 + y)) << x << "," << y;
        // The loops step over the last row and column, so the far corner is checked by itself: 5 +
        // 299 and 7 + 279.
        ASSERT_EQ(ImageAt(img, 299, 279), c.At(304, 286));
        // a rectangle across the four tiles, doubled (whole factors: every pixel twice)
        TestCanvas d(200, 200);
        SetStretchBltMode(d.dc, COLORONCOLOR);
        // Source columns and rows 176 to 275 cross the tile border at 256, which lands at 160 on
        // the doubled destination. A piece placed wrongly would show there.
        EXPECT_NE(0, TileImageDrawToDc(d.dc, 0, 0, 200, 200, img, 176, 176, 100, 100, SRCCOPY));
        for (int y = 0; y < 200; y += 3)
            for (int x = 0; x < 200; x += 5)
                ASSERT_EQ(ImageAt(img, 176 + x / 2, 176 + y / 2), d.At(x, y)) << x << "," << y;
        EXPECT_EQ(0, TileImageDrawToDc(d.dc, 0, 0, 0, 10, img, 0, 0, 10, 10, SRCCOPY));
    }
    // The blit mode is shared by all tests of the program, so it is put back to the value the
    // Blits tests also leave behind.
    BlitSetMode(1);
    TileImageFree(img);
}

// Raster operations between images give what the platform's BitBlt gives on DIB sections.
TEST(TileGdi, RopBlitEqualsThePlatformsBitBlt)
{
    DWORD rops[] = {SRCCOPY, SRCAND, SRCPAINT, SRCINVERT, NOTSRCCOPY};
    for (DWORD rop : rops) {
        SCOPED_TRACE(rop);
        // New images for each operation, because the blit changes the destination it combines
        // with.
        TileImage *dst = RandomImage(300, 260, 1), *src = RandomImage(280, 270, 2);
        TestCanvas a(300, 260), b(280, 270);
        TileImageDrawToDc(a.dc, 0, 0, 300, 260, dst, 0, 0, 300, 260, SRCCOPY);
        TileImageDrawToDc(b.dc, 0, 0, 280, 270, src, 0, 0, 280, 270, SRCCOPY);
        // The reference result. The source offset differs from the destination's, so the tile
        // borders do not coincide: source column 256 lands on destination column 256 - 5 + 20 =
        // 271. The comparison below covers the whole image, so pixels outside the rectangle must
        // have stayed as they were.
        BitBlt(a.dc, 20, 10, 270, 250, b.dc, 5, 3, rop);
        EXPECT_NE(0, TileImageRopBlit(dst, 20, 10, 270, 250, src, 5, 3, 270, 250, rop));
        for (int y = 0; y < 260; y += 3)
            for (int x = 0; x < 300; x += 3)
                ASSERT_EQ(a.At(x, y), ImageAt(dst, x, y)) << x << "," << y;
        TileImageFree(dst);
        TileImageFree(src);
    }
}

TEST(TileGdi, ScaledRopBlitIsNearestNeighbour)
{
    TileImage *src = RandomImage(150, 140, 3), *dst = TileImageCreate(24, 320, 300, 0, nullptr);
    TileImageFill(dst, RGB(1, 2, 3), 0, 0, 320, 300);
    // doubled across the destination's tile borders, partly outside it
    EXPECT_NE(0, TileImageRopBlit(dst, 20, 30, 300, 280, src, 0, 0, 150, 140, SRCCOPY));
    for (int y = 30; y < 300; y += 3)
        for (int x = 20; x < 320; x += 3)
            ASSERT_EQ(ImageAt(src, (x - 20) / 2, (y - 30) / 2), ImageAt(dst, x, y)) << x << "," << y;
    EXPECT_EQ((DWORD)0x010203, ImageAt(dst, 19, 30));
    // halved with SRCAND over white: the result is the picked source pixels
    TileImage *small = TileImageCreate(24, 75, 70, 0, nullptr);
    // White AND a pixel gives the pixel, so the result shows which source pixel was picked.
    TileImageFill(small, RGB(255, 255, 255), 0, 0, 75, 70);
    EXPECT_NE(0, TileImageRopBlit(small, 0, 0, 75, 70, src, 0, 0, 150, 140, SRCAND));
    int matches = 0;
    for (int y = 0; y < 70; y++)
        for (int x = 0; x < 75; x++) {
            DWORD v = ImageAt(small, x, y);
            bool any = false;
            // Which of the four pixels is taken is left open, but an average of them would match
            // none and fail.
            for (int j = 0; j < 2; j++)
                for (int i = 0; i < 2; i++)
                    any = any || v == ImageAt(src, 2 * x + i, 2 * y + j);
            matches += any;
        }
    EXPECT_EQ(75 * 70, matches) << "every pixel is one of the four it stands for";
    EXPECT_EQ(0, TileImageRopBlit(dst, 0, 0, 10, 10, src, 0, 0, 0, 10, SRCCOPY));
    TileImageFree(small);
    TileImageFree(src);
    TileImageFree(dst);
}

TEST(TileGdi, MaskOverlayPaintsTransparentPixels)
{
    TileImage *key = TileImageCreate(24, 260, 4, 0, nullptr);
    TileImageFill(key, RGB(0, 0, 0), 0, 0, 260, 4);
    // Column 258 lies past the tile border at 256, so the key must also be read from the second
    // tile.
    TileImageFill(key, RGB(255, 255, 255), 258, 0, 1, 4); // transparent by key
    Plane *plane = PlaneCreateFilled(260, 4, 255);
    *PlanePixelPtr(plane, 1, 2) = 0; // transparent by alpha
    TestCanvas c(260, 4);
    // The canvas is black, and XOR with black gives the colour itself: RGB(10, 20, 30) reads as
    // 0x0A141E. Either mask alone is enough to make a pixel transparent, and opaque pixels are
    // left as they are.
    TileDrawMaskToDc(c.dc, 0, 0, 260, 4, key, plane, 0, 0, 260, 4, RGB(10, 20, 30), SRCINVERT);
    EXPECT_EQ(0u, c.At(0, 0));
    EXPECT_EQ((DWORD)0x0A141E, c.At(1, 2));
    EXPECT_EQ((DWORD)0x0A141E, c.At(258, 3));
    EXPECT_EQ(0u, c.At(259, 3));
    // plane alone, doubled
    TestCanvas d(520, 8);
    TileDrawMaskToDc(d.dc, 0, 0, 520, 8, nullptr, plane, 0, 0, 260, 4, RGB(10, 20, 30), SRCCOPY);
    // Plane pixel (1, 2) doubled covers columns 2 to 3 and rows 4 to 5; two opposite corners of
    // that block are checked.
    EXPECT_EQ((DWORD)0x0A141E, d.At(2, 4));
    EXPECT_EQ((DWORD)0x0A141E, d.At(3, 5));
    // Column 516 is column 258 of the masks, painted before because of the key alone.
    EXPECT_EQ(0u, d.At(516, 6)) << "the key mask is not given here";
    EXPECT_EQ(0, TileDrawMaskToDc(d.dc, 0, 0, 5, 5, nullptr, nullptr, 0, 0, 5, 5, 0, SRCCOPY));
    PlaneFree(plane);
    TileImageFree(key);
}

// The drawing callbacks of the GDI tests draw a filled circle at picture position
// (250, 250), radius 20, moved by the draw origin.
int g_calls;
// Subtracting the draw origin turns picture positions into positions on the lent device context.
// Each piece thus draws the whole circle, shifted, and the context cuts off what lies outside.
// g_calls counts the pieces.
int Circle(HDC dc, int, int, int, int)
{
    g_calls++;
    int ox, oy;
    TileGetDrawOrigin(&ox, &oy);
    HBRUSH brush = CreateSolidBrush(RGB(200, 30, 90));
    // No pen, so the outline adds no pixels of another colour.
    HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 230 - ox, 230 - oy, 271 - ox, 271 - oy);
    // The brush has to be out of the context before it is deleted, since DeleteObject fails on a
    // selected one.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    return 1;
}
// Must keep the same geometry as Circle, or colour and mask would disagree at the edge. It does
// not touch g_calls, so the count covers colour drawing only.
int MaskCircle(HDC dc, int x, int y, int w, int h)
{
    int ox, oy;
    TileGetDrawOrigin(&ox, &oy);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH)),
            oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Ellipse(dc, 230 - ox, 230 - oy, 271 - ox, 271 - oy);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    return 1;
}
// A piece filter that answers 0, which means that the piece is skipped.
int Refuse(int, int, int, int) { return 0; }

TEST(TileGdi, ShapeAcrossFourTilesHasNoSeam)
{
    TileImage *img = TileImageCreate(24, 400, 400, 0, nullptr);
    TileImageFill(img, RGB(0, 0, 0), 0, 0, 400, 400);
    Plane *mask = PlaneCreateFilled(400, 400, 0);
    // An origin other than 0 is set first, so that a call which resets it instead of restoring it
    // is noticed.
    TileSetDrawOrigin(3, 4);
    g_calls = 0;
    EXPECT_EQ(1, TileImageDrawGdi(img, mask, 200, 200, 100, 100, Circle, MaskCircle, nullptr));
    // The rectangle 200 to 299 crosses the border at 256 in both directions, which makes 2 x 2
    // pieces.
    EXPECT_EQ(4, g_calls) << "one call per tile piece";
    int ox, oy;
    TileGetDrawOrigin(&ox, &oy);
    EXPECT_EQ(3, ox);
    EXPECT_EQ(4, oy) << "the origin is restored";
    // the same circle drawn in one piece on a whole section
    TestCanvas whole(400, 400);
    // Circle is called directly here and would otherwise be shifted by the (3, 4) still set.
    TileSetDrawOrigin(0, 0);
    Circle(whole.dc, 0, 0, 400, 400);
    int inside = 0;
    for (int y = 200; y < 300; y++)
        for (int x = 200; x < 300; x++) {
            ASSERT_EQ(whole.At(x, y), ImageAt(img, x, y)) << x << "," << y;
            bool drawn = whole.At(x, y) != 0;
            inside += drawn;
            ASSERT_EQ(drawn ? 255 : 0, *PlanePixelPtr(mask, x, y)) << x << "," << y;
        }
    // A circle of radius 20 has about 1257 pixels; the limit makes sure that two empty pictures do
    // not pass as equal.
    EXPECT_GT(inside, 1000);
    // a filter that refuses every piece: nothing is called and nothing changes
    TileImageFill(img, RGB(0, 0, 0), 0, 0, 400, 400);
    g_calls = 0;
    TileImageDrawGdi(img, nullptr, 0, 0, 400, 400, Circle, nullptr, Refuse);
    EXPECT_EQ(0, g_calls);
    EXPECT_EQ(0u, ImageAt(img, 250, 250));
    EXPECT_EQ(0, TileImageDrawGdi(img, nullptr, 500, 0, 10, 10, Circle, nullptr, nullptr)) << "outside";
    PlaneFree(mask);
    TileImageFree(img);
}

// Fills from (0, 0) without asking for the draw origin, since w and h are taken as the extent of
// the lent context itself.
int FillAll(HDC dc, int, int, int w, int h)
{
    RECT r = {0, 0, w, h};
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    return 1;
}

TEST(TileGdi, PlaneDrawModesSetAddAndSubtract)
{
    Plane *p = PlaneCreate(3, 1);
    BYTE start[3] = {200, 50, 9};
    struct Case {
        int mode, value;
        // Mode 1 adds, mode 2 subtracts and mode 0 sets, each held within 0 to 255. Adding 100 to
        // {200, 50, 9} gives 255, 150, 109; subtracting it gives 100, 0, 0. Values of 300 and -5
        // are set as 255 and 0.
        BYTE want[3];
    } cases[] = {{1, 100, {255, 150, 109}}, {2, 100, {100, 0, 0}}, {0, 300, {255, 255, 255}}, {0, -5, {0, 0, 0}}};
    for (const Case &c : cases) {
        // Adding and subtracting build on what is there, so the start values are written again for
        // each case.
        for (int x = 0; x < 3; x++)
            *PlanePixelPtr(p, x, 0) = start[x];
        EXPECT_EQ(1, PlaneDrawGdi(p, 0, 0, 3, 1, c.mode, c.value, FillAll, nullptr));
        for (int x = 0; x < 3; x++)
            EXPECT_EQ(c.want[x], *PlanePixelPtr(p, x, 0)) << "mode " << c.mode << " x " << x;
    }
    // only the drawn pixels change
    Plane *big = PlaneCreateFilled(400, 400, 0);
    EXPECT_EQ(1, PlaneDrawGdi(big, 200, 200, 100, 100, 0, 77, MaskCircle, nullptr));
    EXPECT_EQ(77, *PlanePixelPtr(big, 250, 250));
    EXPECT_EQ(77, *PlanePixelPtr(big, 256, 256));
    // Inside the rectangle but outside the circle: the rectangle only limits the drawing, and the
    // drawn shape decides which pixels change.
    EXPECT_EQ(0, *PlanePixelPtr(big, 201, 201));
    EXPECT_EQ(0, PlaneDrawGdi(nullptr, 0, 0, 3, 1, 0, 1, FillAll, nullptr));
    PlaneFree(big);
    PlaneFree(p);
}

} // namespace
