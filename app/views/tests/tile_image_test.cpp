// The tiled colour image: tile arithmetic, DIB round trips of every depth (the platform's
// own conversion as the reference), copies, fills, clipping and the piece mapping.
#include <gtest/gtest.h>

#include "tiles.h"
#include "tile_test_util.h"

#include <algorithm>
#include <vector>

namespace {

struct ImageDeleter {
    void operator()(TileImage *i) const { TileImageFree(i); }
};

// The platform's conversion of a DIB to 24 bits: StretchDIBits into a 24-bit DIB section.
BMIF *PlatformTo24(const BMIF *dib)
{
    int w = dib->biWidth, h = dib->biHeight;
    BMIF *out = RasCreateClearBMIFStruct(1, 24, w, h);
    BITMAPINFOHEADER hd = {};
    hd.biSize = 40;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = 24;
    void *bits = nullptr;
    // A section gives direct access to the pixels GDI draws, without a GetDIBits call that would
    // bring in a second conversion. Its positive height makes it bottom-up like the result, so the
    // rows can later be copied as one block.
    HBITMAP section = CreateDIBSection(nullptr, (BITMAPINFO *)&hd, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, section);
    // Source and destination have the same size, so nothing is scaled and only the depth changes.
    // The cast to BITMAPINFO works because the colour table of a packed DIB follows its header
    // directly, which is where GDI looks up palette indices.
    StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, TestBits(dib), (const BITMAPINFO *)dib, DIB_RGB_COLORS, SRCCOPY);
    // GDI may batch drawing calls, so the section's memory is only sure to hold the picture after
    // a flush. Without it the memcpy could read pixels that are not drawn yet.
    GdiFlush();
    memcpy(TestBits(out), bits, (size_t)TestStride(w, 24) * h);
    // The section has to leave the DC before it is deleted, because GDI does not delete a bitmap
    // that is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(section);
    return out;
}

// Tiles are 256 pixels a side, and the last column and row keep only the remainder. For 513 x 300
// the columns are 256, 256 and 1 and the rows 256 and 44, which makes six tiles with a last one of
// 1 x 44. An exact multiple such as 256 gives one full tile and no empty one after it.
TEST(TileImage, TileGridOfEachSize)
{
    struct Case {
        int width, height, across, down, lastWidth, lastHeight;
    } cases[] = {
        {1, 1, 1, 1, 1, 1},       {255, 3, 1, 1, 255, 3},   {256, 256, 1, 1, 256, 256},
        {257, 1, 2, 1, 1, 1},     {1, 257, 1, 2, 1, 1},     {513, 300, 3, 2, 1, 44},
        {300, 300, 2, 2, 44, 44},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TileImage *t = TileImageCreate(24, c.width, c.height, 0, nullptr);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(256, t->tileSize);
        EXPECT_EQ(c.across * c.down, t->tileCount);
        // Tiles are stored row by row from the top left, so the last entry is the bottom right
        // corner, the one tile that shows both remainders at once.
        const BITMAPINFOHEADER *first = t->tiles[0].header, *last = t->tiles[t->tileCount - 1].header;
        EXPECT_EQ(c.across > 1 ? 256 : c.lastWidth, first->biWidth);
        EXPECT_EQ(c.down > 1 ? 256 : c.lastHeight, first->biHeight);
        EXPECT_EQ(c.lastWidth, last->biWidth);
        EXPECT_EQ(c.lastHeight, last->biHeight);
        // DIB rows are padded to four bytes, so a last tile one pixel wide and 44 high takes 4 x
        // 44 = 176 bytes, not 3 x 44. The size belongs to the tile and not to the whole image.
        EXPECT_EQ((DWORD)TestStride(c.lastWidth, 24) * c.lastHeight, last->biSizeImage);
        EXPECT_EQ(24, last->biBitCount);
        EXPECT_EQ(40u, last->biSize);
        TileImageFree(t);
    }
}

TEST(TileImage, CreationNormalisesTheDepthAndRefusesEmptySizes)
{
    // Each pair is the requested depth and the one the tiles get. A depth that DIBs do not have
    // goes up to the next one that they do: 5 becomes 8, 15 becomes 16, 25 becomes 32, and 0
    // becomes 1.
    int depths[][2] = {{0, 1}, {1, 1}, {2, 4}, {4, 4}, {5, 8}, {8, 8}, {15, 16}, {20, 24}, {24, 24}, {25, 32}};
    for (auto &d : depths) {
        TileImage *t = TileImageCreate(d[0], 3, 3, 2, nullptr);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(d[1], t->tiles[0].header->biBitCount) << d[0];
        // The fourth argument of TileImageCreate is the number of colours and reaches the tile
        // header unchanged at every depth, even at 24 bits where no palette is needed to read the
        // pixels.
        EXPECT_EQ(2u, t->tiles[0].header->biClrUsed);
        TileImageFree(t);
    }
    // A zero or negative side yields null, as does a null DIB, so callers must check the result.
    // Freeing null is allowed, which lets cleanup code run without a test of its own.
    EXPECT_EQ(nullptr, TileImageCreate(24, 0, 5, 0, nullptr));
    EXPECT_EQ(nullptr, TileImageCreate(24, 5, -1, 0, nullptr));
    EXPECT_EQ(nullptr, TileImageFromDib(nullptr));
    TileImageFree(nullptr);
}

// 24-bit pictures of the widths at tile borders go into tiles and come back byte for byte.
TEST(TileImage, TwentyFourBitRoundTripIsByteIdentical)
{
    // The widths lie on both sides of the tile border: 255 leaves a tile short, 256 fills it, 257
    // and 513 add a tile one pixel wide. Height 257 does the same for rows, where a mistake in the
    // bottom-up order between two tile rows would show.
    int widths[] = {1, 255, 256, 257, 513};
    int heights[] = {1, 2, 257};
    for (int w : widths)
        for (int h : heights) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            BMIF *dib = TestRandomDib(24, w, h, w * 7 + h);
            ASSERT_NE(nullptr, dib);
            TileImage *t = TileImageFromDib(dib);
            ASSERT_NE(nullptr, t);
            BMIF *back = TileImageToDib(t);
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(w, back->biWidth);
            EXPECT_EQ(h, back->biHeight);
            EXPECT_EQ(24, back->biBitCount);
            // The comparison runs over whole rows, padding included. At width 1 each row has three
            // pixel bytes and one padding byte, and that fourth byte has to match as well.
            EXPECT_EQ(0, memcmp(TestBits(dib), TestBits(back), (size_t)TestStride(w, 24) * h));
            RasFree(back);
            TileImageFree(t);
            RasFree(dib);
        }
}

// Every other depth goes into tiles as the platform's StretchDIBits converts it.
TEST(TileImage, EveryDepthIntoTilesAsThePlatformConvertsIt)
{
    // Depth 16 is not in this list. Its widening rule is pinned with fixed values in the next test
    // instead of being compared with the platform.
    int depths[] = {1, 4, 8, 32};
    int widths[] = {1, 255, 256, 257, 513};
    for (int bits : depths)
        for (int w : widths) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << w);
            BMIF *dib = TestRandomDib(bits, w, 3, bits * 1000 + w);
            ASSERT_NE(nullptr, dib);
            BMIF *expected = PlatformTo24(dib);
            TileImage *t = TileImageFromDib(dib);
            ASSERT_NE(nullptr, t);
            BMIF *back = TileImageToDib(t);
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(0, memcmp(TestBits(expected), TestBits(back), (size_t)TestStride(w, 24) * 3));
            RasFree(back);
            RasFree(expected);
            TileImageFree(t);
            RasFree(dib);
        }
}

// A five-bit value v becomes 8v + 7, except that 0 stays 0: 31 gives 255, 1 gives 15 and 2 gives
// 23. Without the exception black would turn into 7, 7, 7. The expected bytes are in memory order,
// blue, green, red.
TEST(TileImage, SixteenBitPixelsWidenFiveBitsAsV8Plus7)
{
    BMIF *dib = TestRandomDib(16, 4, 1, 1);
    WORD *px = (WORD *)TestBits(dib);
    px[0] = 0x7FFF;
    // 0x0421 has the lowest bit of each of the three five-bit fields set, so red, green and blue
    // are all 1 and each has to come out as 0x0F.
    px[1] = 0x0421;
    px[2] = 0x0000;
    px[3] = 0x801F | (2 << 5); // bit 15 ignored; blue 31, green 2, red 0
    TileImage *t = TileImageFromDib(dib);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, memcmp("\xFF\xFF\xFF", TileImagePixelPtr(t, 0, 0), 3));
    EXPECT_EQ(0, memcmp("\x0F\x0F\x0F", TileImagePixelPtr(t, 1, 0), 3));
    EXPECT_EQ(0, memcmp("\x00\x00\x00", TileImagePixelPtr(t, 2, 0), 3));
    EXPECT_EQ(0, memcmp("\xFF\x17\x00", TileImagePixelPtr(t, 3, 0), 3));
    TileImageFree(t);
    RasFree(dib);
}

// An index past the picture's colour table takes entry 0 (not whatever follows the table).
TEST(TileImage, PaletteIndexPastTheTableTakesEntryZero)
{
    BMIF *dib = TestRandomDib(8, 4, 1, 3, 2); // a table of two entries
    // The table begins right after the 40-byte header. An RGBQUAD stores blue, green, red,
    // reserved, the same order as a 24-bit pixel, so entry 1 with 40, 50, 60 must appear as the
    // bytes 28 32 3C.
    RGBQUAD *table = (RGBQUAD *)((BYTE *)dib + 40);
    table[0] = {10, 20, 30, 0};
    table[1] = {40, 50, 60, 0};
    BYTE *px = TestBits(dib);
    // Index 2 is the first one past the two-entry table and 255 is the largest a byte can hold, so
    // both ends of the invalid range are checked.
    px[0] = 1, px[1] = 0, px[2] = 2, px[3] = 255;
    TileImage *t = TileImageFromDib(dib);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, memcmp("\x28\x32\x3C", TileImagePixelPtr(t, 0, 0), 3));
    EXPECT_EQ(0, memcmp("\x0A\x14\x1E", TileImagePixelPtr(t, 1, 0), 3));
    EXPECT_EQ(0, memcmp("\x0A\x14\x1E", TileImagePixelPtr(t, 2, 0), 3));
    EXPECT_EQ(0, memcmp("\x0A\x14\x1E", TileImagePixelPtr(t, 3, 0), 3));
    TileImageFree(t);
    RasFree(dib);
    // the same with 4 bits and a one-entry table
    dib = TestRandomDib(4, 2, 1, 4, 1);
    ((RGBQUAD *)((BYTE *)dib + 40))[0] = {1, 2, 3, 0};
    // In a 4-bit row the high nibble is the left pixel. 0x0F therefore gives pixel 0 the index 0,
    // which is valid, and pixel 1 the index 15, which is past the one-entry table. Both have to
    // show entry 0.
    TestBits(dib)[0] = 0x0F;
    t = TileImageFromDib(dib);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, memcmp("\x01\x02\x03", TileImagePixelPtr(t, 0, 0), 3));
    EXPECT_EQ(0, memcmp("\x01\x02\x03", TileImagePixelPtr(t, 1, 0), 3));
    TileImageFree(t);
    RasFree(dib);
}

TEST(TileImage, PutDibAtAnOddNibbleAndClippedOnBothSides)
{
    BMIF *dib = TestRandomDib(4, 5, 2, 9);
    TileImage *t = TileImageCreate(24, 4, 4, 0, nullptr);
    // The black fill gives the pixels around the copy a known value. The later checks for zero
    // bytes can only prove that those pixels were not written because of it.
    TileImageFill(t, 0x000000, 0, 0, 4, 4);
    // from source x 1 (the low nibble of byte 0) to image x 2: two pixels fit
    TileImagePutPackedDib(t, 2, -1, 10, 10, dib, 1, 0);
    BMIF *ref = PlatformTo24(dib);
    for (int i = 0; i < 2; i++) {
        // Placing the DIB at y -1 drops its first row, so image row 0 comes from source row 1.
        // Image row 1 would need source row 2, which a DIB of two rows does not have, so the copy
        // ends there.
        DWORD want = TestPixel24(ref, 1 + i, 1); // image row 0 is source row 1 (y -1 clipped)
        const BYTE *p = TileImagePixelPtr(t, 2 + i, 0);
        EXPECT_EQ(want, (DWORD)p[2] << 16 | p[1] << 8 | p[0]) << i;
    }
    EXPECT_EQ(0, memcmp("\0\0\0", TileImagePixelPtr(t, 1, 0), 3));
    EXPECT_EQ(0, memcmp("\0\0\0", TileImagePixelPtr(t, 2, 2), 3)) << "the DIB has only two rows";
    RasFree(ref);
    TileImageFree(t);
    RasFree(dib);
}

TEST(TileImage, PixelAddressing)
{
    // Image coordinates count from the top, while the rows in a tile are stored bottom-up. In a
    // tile 256 high, y 255 is the lowest row and therefore the first in memory; in the 44-row tile
    // below, that is y 299.
    TileImage *t = TileImageCreate(24, 300, 300, 0, nullptr);
    EXPECT_EQ(nullptr, TileImagePixelPtr(t, 300, 0));
    EXPECT_EQ(nullptr, TileImagePixelPtr(t, -1, 0));
    EXPECT_EQ(nullptr, TileImagePixelPtr(nullptr, 0, 0));
    // (255, 255) is in tile 0, stored row 0 of its bits
    EXPECT_EQ(t->tiles[0].bits + 255 * 3, TileImagePixelPtr(t, 255, 255));
    // (299, 299): last tile (44 x 44), stored row 0, column 43
    EXPECT_EQ(t->tiles[3].bits + 43 * 3, TileImagePixelPtr(t, 299, 299));
    BYTE *bits = nullptr;
    int column = -1, row = -1;
    // The column and row returned are relative to the tile and the row counts from the top: (260,
    // 10) gives tile 1, column 260 - 256 = 4 and row 10. A caller who indexes the bits must still
    // turn the row round, here to stored row 255 - 10 = 245.
    EXPECT_EQ(t->tiles[1].header, TileImageLocatePixel(t, 260, 10, &bits, &column, &row));
    EXPECT_EQ(t->tiles[1].bits, bits);
    EXPECT_EQ(4, column);
    EXPECT_EQ(10, row);
    EXPECT_EQ(nullptr, TileImageLocatePixel(t, 0, 300, &bits, &column, &row));
    TileImageFree(t);
}

// A picture whose pixel (x, y) is a function of x and y, to check copies by position.
TileImage *Ramp(int width, int height)
{
    TileImage *t = TileImageCreate(24, width, height, 0, nullptr);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            BYTE *p = TileImagePixelPtr(t, x, y);
            // The first two bytes hold the low eight bits of x and y; the third holds the higher
            // bits, x in its low nibble and y in its high one. Pixel (590, 295) becomes 78, 39,
            // 0x12. Positions stay distinct up to 4095 each way, so a copy that is off by a whole
            // tile is noticed too.
            p[0] = (BYTE)x, p[1] = (BYTE)y, p[2] = (BYTE)(x >> 8 | (y >> 8) << 4);
        }
    return t;
}

// x and y say where to read, rx and ry which Ramp position the pixel should have come from. A
// position outside the image gives false, since the pixel pointer is null there.
bool IsRampPixel(const TileImage *t, int x, int y, int rx, int ry)
{
    const BYTE *p = TileImagePixelPtr(t, x, y);
    return p && p[0] == (BYTE)rx && p[1] == (BYTE)ry && p[2] == (BYTE)(rx >> 8 | (ry >> 8) << 4);
}

TEST(TileImage, BlitClipsANegativeSourceX)
{
    TileImage *src = Ramp(300, 20), *dst = TileImageCreate(24, 300, 20, 0, nullptr);
    TileImageFill(dst, 0x000000, 0, 0, 300, 20);
    // The ten columns left of the source are dropped, and the destination start moves by the same
    // ten so that pixels keep their partners: 5 + 10 = 15 and 280 - 10 = 270. The last column
    // written is 284, from source 269, and 285 must stay black.
    TileImageBlit(dst, 5, 0, 280, 20, src, -10, 0);
    // copied into destination x 15, 270 wide, from source x 0
    EXPECT_EQ(0, memcmp("\0\0\0", TileImagePixelPtr(dst, 14, 3), 3));
    EXPECT_TRUE(IsRampPixel(dst, 15, 3, 0, 3));
    EXPECT_TRUE(IsRampPixel(dst, 284, 3, 269, 3));
    EXPECT_EQ(0, memcmp("\0\0\0", TileImagePixelPtr(dst, 285, 3), 3));
    TileImageFree(src);
    TileImageFree(dst);
}

TEST(TileImage, BlitWithinOneImageOverlappingAcrossTiles)
{
    TileImage *t = Ramp(600, 10);
    // Source and destination overlap by all but ten columns. A plain left-to-right copy would read
    // pixels it had just overwritten: pixel 20 would receive what was pixel 0 and not pixel 10.
    // The tile borders do not line up either, as destination 256 takes source 246.
    TileImageBlit(t, 10, 0, 500, 10, t, 0, 0);
    for (int x = 10; x < 510; x++)
        ASSERT_TRUE(IsRampPixel(t, x, 4, x - 10, 4)) << x;
    TileImageFree(t);
}

TEST(TileImage, CloneRectAndDibRectAcrossTileBorders)
{
    TileImage *src = Ramp(600, 300);
    // The rectangle crosses source borders at x 256 and 512 and at y 256, while the copy has its
    // own border at x 256, which is source x 506. The two grids never coincide inside it, so the
    // copy has to be split at the borders of both.
    TileImage *c = TileImageCloneRect(src, 250, 250, 300, 40);
    ASSERT_NE(nullptr, c);
    for (int y = 0; y < 40; y += 7)
        for (int x = 0; x < 300; x += 13)
            ASSERT_TRUE(IsRampPixel(c, x, y, 250 + x, 250 + y)) << x << "," << y;
    TileImage *whole = TileImageClone(src);
    BMIF *a = TileImageToDib(src), *b = TileImageToDib(whole);
    EXPECT_EQ(0, memcmp(TestBits(a), TestBits(b), (size_t)TestStride(600, 24) * 300));
    // a rectangle partly outside: the outside stays black
    BMIF *r = TileImageToDibRect(src, 590, 295, 20, 10);
    ASSERT_NE(nullptr, r);
    // Only 10 columns and 5 rows of the 20 x 10 rectangle lie inside a 600 x 300 image. Pixel (0,
    // 0) is the source pixel (590, 295), while (10, 0) and (0, 5) are the first column and the
    // first row outside.
    EXPECT_EQ(((DWORD)((590 >> 8) | (295 >> 8) << 4) << 16) | (295 & 255) << 8 | (590 & 255), TestPixel24(r, 0, 0));
    EXPECT_EQ(0u, TestPixel24(r, 10, 0));
    EXPECT_EQ(0u, TestPixel24(r, 0, 5));
    RasFree(r);
    RasFree(a);
    RasFree(b);
    TileImageFree(whole);
    TileImageFree(c);
    TileImageFree(src);
    EXPECT_EQ(nullptr, TileImageClone(nullptr));
}

TEST(TileImage, FillOnlyInsideTheImage)
{
    TileImage *t = TileImageCreate(24, 300, 260, 0, nullptr);
    EXPECT_EQ(1, TileImageFill(t, 0x000000, 0, 0, 300, 260));
    // The rectangle would reach 349 both ways and is cut at 299 and 259, touching all four tiles
    // around the corner at 256, 256. RGB(1, 2, 3) is red 1, green 2, blue 3, so memory shows 03 02
    // 01.
    EXPECT_EQ(1, TileImageFill(t, RGB(1, 2, 3), 250, 250, 100, 100));
    EXPECT_EQ(0, memcmp("\x03\x02\x01", TileImagePixelPtr(t, 250, 250), 3));
    EXPECT_EQ(0, memcmp("\x03\x02\x01", TileImagePixelPtr(t, 299, 259), 3));
    EXPECT_EQ(0, memcmp("\0\0\0", TileImagePixelPtr(t, 249, 255), 3));
    EXPECT_EQ(0, memcmp("\0\0\0", TileImagePixelPtr(t, 255, 249), 3));
    // A fill that touches no pixel still reports 1; here 0 is the answer to a null image. The
    // return value therefore does not tell whether anything was drawn.
    EXPECT_EQ(1, TileImageFill(t, RGB(9, 9, 9), -50, -50, 10, 10)) << "wholly outside: nothing";
    EXPECT_EQ(0, TileImageFill(nullptr, 0, 0, 0, 1, 1));
    TileImageFree(t);
}

// The callback gets four numbers and no context pointer, so what it records has to be static. The
// values outlive each conversion, and a test must set calls and stopAt again before it relies on
// them.
struct ProgressLog {
    static int calls, stopAt, lastTotal, lastBase, lastTiles, lastDone;
    static int Proc(int total, int base, int tiles, int done)
    {
        calls++;
        lastTotal = total, lastBase = base, lastTiles = tiles, lastDone = done;
        // A nonzero result lets the conversion go on. With stopAt 3 the calls for tiles 1 and 2
        // return 1 and the call for tile 3 returns 0; stopAt 0 never stops.
        return stopAt == 0 || done < stopAt;
    }
};
int ProgressLog::calls, ProgressLog::stopAt, ProgressLog::lastTotal, ProgressLog::lastBase, ProgressLog::lastTiles,
    ProgressLog::lastDone;

TEST(TileImage, ProgressCountsTilesAndAStopGivesNothing)
{
    BMIF *dib = TestRandomDib(24, 600, 300, 5); // 3 x 2 tiles
    ProgressLog::calls = 0, ProgressLog::stopAt = 0;
    // Total 4 and base 2 are handed on to the callback as they are, while the tile count and the
    // running number come from the conversion. The callback runs once per tile, so the last call
    // reports 6 of 6.
    TileImage *t = TileImageFromDibProgress(dib, ProgressLog::Proc, 4, 2);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(6, ProgressLog::calls);
    EXPECT_EQ(4, ProgressLog::lastTotal);
    EXPECT_EQ(2, ProgressLog::lastBase);
    EXPECT_EQ(6, ProgressLog::lastTiles);
    EXPECT_EQ(6, ProgressLog::lastDone);
    BMIF *back = TileImageToDib(t);
    EXPECT_EQ(0, memcmp(TestBits(dib), TestBits(back), (size_t)TestStride(600, 24) * 300));
    RasFree(back);
    TileImageFree(t);
    // stopped after the third tile: nothing comes back (no half-made picture)
    ProgressLog::calls = 0, ProgressLog::stopAt = 3;
    EXPECT_EQ(nullptr, TileImageFromDibProgress(dib, ProgressLog::Proc, 4, 2));
    EXPECT_EQ(3, ProgressLog::calls);
    // without a total it is the plain conversion and never calls back
    ProgressLog::calls = 0;
    t = TileImageFromDibProgress(dib, ProgressLog::Proc, 0, 0);
    EXPECT_NE(nullptr, t);
    EXPECT_EQ(0, ProgressLog::calls);
    TileImageFree(t);
    RasFree(dib);
}

TEST(TileImage, ClipRectPairTable)
{
    struct Case {
        // dx, dy, sx, sy, w and h are passed by pointer and changed in place; the sizes of the two
        // surfaces are only read. Cutting one start moves the other by the same amount: with dx -5
        // and dy -6 the source starts at 5, 6 and 50 x 50 shrinks to 45 x 44.
        int dx, dy, dw, dh, sx, sy, sw, sh, w, h;          // in
        int odx, ody, osx, osy, ow, oh, result;           // out
    } cases[] = {
        {0, 0, 100, 100, 0, 0, 100, 100, 50, 50, 0, 0, 0, 0, 50, 50, 1},
        {0, 0, 100, 100, -10, 0, 100, 100, 50, 50, 10, 0, 0, 0, 40, 50, 1},
        {-5, -6, 100, 100, 0, 0, 100, 100, 50, 50, 0, 0, 5, 6, 45, 44, 1},
        {90, 0, 100, 100, 0, 0, 100, 100, 50, 50, 90, 0, 0, 0, 10, 50, 1},
        {0, 0, 100, 100, 95, 97, 100, 100, 50, 50, 0, 0, 95, 97, 5, 3, 1},
        {0, 0, 100, 100, 100, 0, 100, 100, 50, 50, 0, 0, 100, 0, 0, 50, 0},
        {-60, 0, 100, 100, 0, 0, 100, 100, 50, 50, 0, 0, 60, 0, -10, 50, 0},
    };
    for (const Case &c : cases) {
        int dx = c.dx, dy = c.dy, sx = c.sx, sy = c.sy, w = c.w, h = c.h;
        // The result is 0 when nothing is left, but the size is not clamped then: dx -60 with
        // width 50 leaves -10. Callers have to test the result before they use w or h.
        int r = TileClipRectPair(&dx, &dy, c.dw, c.dh, &sx, &sy, c.sw, c.sh, &w, &h);
        EXPECT_EQ(c.result, r);
        EXPECT_EQ(c.odx, dx);
        EXPECT_EQ(c.ody, dy);
        EXPECT_EQ(c.osx, sx);
        EXPECT_EQ(c.osy, sy);
        EXPECT_EQ(c.ow, w);
        EXPECT_EQ(c.oh, h);
    }
}

TEST(TileImage, ScaledClipTable)
{
    struct Case {
        // A cut on one side is carried to the other through the scale. In the second row 200
        // columns show 100 source columns, so cutting 20 at the left of the destination moves the
        // source by 10 and leaves 180 and 90.
        TileRect d, s;
        int dw, dh, sw, sh;
        TileRect od, os;
        int result;
    } cases[] = {
        {{0, 0, 200, 200}, {0, 0, 100, 100}, 150, 150, 100, 100, {0, 0, 150, 150}, {0, 0, 75, 75}, 1},
        {{-20, 0, 200, 100}, {0, 0, 100, 50}, 300, 300, 100, 100, {-20 + 20, 0, 180, 100}, {10, 0, 90, 50}, 1},
        {{0, 0, 100, 100}, {-50, 0, 100, 100}, 300, 300, 100, 100, {50, 0, 50, 100}, {0, 0, 50, 100}, 1},
        {{0, 0, 100, 100}, {0, 0, 0, 100}, 300, 300, 100, 100, {0, 0, 100, 100}, {0, 0, 0, 100}, 0},
        {{400, 0, 100, 100}, {0, 0, 100, 100}, 300, 300, 100, 100, {400, 0, 0, 100}, {0, 0, 0, 100}, 0},
    };
    for (const Case &c : cases) {
        TileRect d = c.d, s = c.s;
        int r = TileRectClipScaled(&d, c.dw, c.dh, c.sw, c.sh, &s);
        EXPECT_EQ(c.result, r);
        // After a result of 0 the rectangles are not compared, so their contents in that case are
        // no part of what this test guarantees.
        if (!c.result)
            continue;
        EXPECT_EQ(c.od.x, d.x);
        EXPECT_EQ(c.od.y, d.y);
        EXPECT_EQ(c.od.width, d.width);
        EXPECT_EQ(c.od.height, d.height);
        EXPECT_EQ(c.os.x, s.x);
        EXPECT_EQ(c.os.y, s.y);
        EXPECT_EQ(c.os.width, s.width);
        EXPECT_EQ(c.os.height, s.height);
    }
}

// x, y, w and h are in destination coordinates, sx to sh in coordinates of one tile. The header
// pointer identifies that tile and supplies the size the source part must fit into.
struct Piece {
    int x, y, w, h, sx, sy, sw, sh;
    const BITMAPINFOHEADER *header;
};

void CollectPiece(void *context, int x, int y, int w, int h, const BITMAPINFOHEADER *header, const BYTE *,
                  int sx, int sy, int sw, int sh)
{
    ((std::vector<Piece> *)context)->push_back({x, y, w, h, sx, sy, sw, sh, header});
}

// At any scale the pieces cover the destination rectangle exactly once.
TEST(TileImage, PiecesTileTheDestinationWithoutGapOrOverlap)
{
    TileImage *t = TileImageCreate(24, 700, 600, 0, nullptr);
    struct Case {
        int x, y, w, h, sx, sy, sw, sh;
    } cases[] = {
        {0, 0, 400, 100, 200, 0, 200, 50},   // 2x across one border
        {3, 5, 333, 177, 100, 200, 500, 300}, // shrinking, odd factors
        {-7, 0, 1000, 10, -20, 0, 700, 600},  // partly outside the image
        {0, 0, 50, 50, 255, 255, 2, 2},       // tiny source on a corner of four tiles
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " " << c.sw << "x" << c.sh);
        std::vector<Piece> pieces;
        TileImageForEachPiece(&pieces, c.x, c.y, c.w, c.h, t, c.sx, c.sy, c.sw, c.sh, CollectPiece);
        std::vector<Piece> twin;
        TileImageForEachPieceTwin(&twin, c.x, c.y, c.w, c.h, t, c.sx, c.sy, c.sw, c.sh, CollectPiece);
        ASSERT_EQ(pieces.size(), twin.size());
        ASSERT_FALSE(pieces.empty());
        // the covered area is one rectangle: count every destination pixel once
        int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
        long long area = 0;
        for (const Piece &p : pieces) {
            EXPECT_GT(p.w, 0);
            EXPECT_GT(p.sw, 0);
            // The source part is measured from the corner of its own tile, so it is held against
            // the tile's size and not the image's. A piece that ran over a tile border would fail
            // here.
            EXPECT_LE(p.sx + p.sw, p.header->biWidth);
            EXPECT_LE(p.sy + p.sh, p.header->biHeight);
            minX = std::min(minX, p.x), minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x + p.w), maxY = std::max(maxY, p.y + p.h);
            area += (long long)p.w * p.h;
        }
        // The bounding box and the summed areas agree when there is neither gap nor overlap, but a
        // gap and an overlap of equal size would cancel out. The pairwise check that follows rules
        // this out, and only the two together prove exact cover.
        EXPECT_EQ((long long)(maxX - minX) * (maxY - minY), area) << "gap or overlap";
        for (size_t i = 0; i < pieces.size(); i++)
            for (size_t j = i + 1; j < pieces.size(); j++) {
                const Piece &a = pieces[i], &b = pieces[j];
                // The ranges are half-open, so pieces that merely share an edge count as apart.
                bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << i << " and " << j << " overlap";
            }
    }
    // 2x over a source crossing the border at 256: two pieces meeting at 200 + 2 x 56
    std::vector<Piece> two;
    // Source columns 200 to 255 are 56 wide and fill 112 destination columns; the other 44, from
    // column 0 of the next tile, fill 88. Together they make the 200 asked for.
    TileImageForEachPiece(&two, 0, 0, 200, 20, t, 200, 0, 100, 10, CollectPiece);
    ASSERT_EQ(2u, two.size());
    EXPECT_EQ(0, two[0].x);
    EXPECT_EQ(112, two[0].w);
    EXPECT_EQ(200, two[0].sx);
    EXPECT_EQ(56, two[0].sw);
    EXPECT_EQ(112, two[1].x);
    EXPECT_EQ(88, two[1].w);
    EXPECT_EQ(0, two[1].sx);
    EXPECT_EQ(44, two[1].sw);
    // nothing for a null callback, a null image or an empty size
    two.clear();
    TileImageForEachPiece(&two, 0, 0, 0, 10, t, 0, 0, 10, 10, CollectPiece);
    TileImageForEachPiece(&two, 0, 0, 10, 10, nullptr, 0, 0, 10, 10, CollectPiece);
    TileImageForEachPiece(&two, 0, 0, 10, 10, t, 0, 0, 10, 10, nullptr);
    EXPECT_TRUE(two.empty());
    TileImageFree(t);
}

} // namespace

namespace {

TEST(TileImage, FromDibRectTakesTheRectangleAtTheSourcePosition)
{
    BMIF *dib = TestRandomDib(24, 300, 20, 17);
    // The rectangle lies wholly inside the DIB but crosses source column 256. The new image has a
    // grid of its own, in which 40 x 10 fits into one tile.
    TileImage *t = TileImageFromDibRect(dib, 250, 5, 40, 10); // 50 columns and 15 rows left
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(40, t->width);
    EXPECT_EQ(10, t->height);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 40; x++) {
            const BYTE *p = TileImagePixelPtr(t, x, y);
            ASSERT_EQ(TestPixel24(dib, 250 + x, 5 + y), (DWORD)p[2] << 16 | (DWORD)p[1] << 8 | p[0]);
        }
    TileImageFree(t);
    // a damaged header gives nothing
    dib->biWidth = 0;
    EXPECT_EQ(nullptr, TileImageFromDib(dib));
    RasFree(dib);
}

TEST(TileImage, RopWithinOneImageUsesTheSourceAsItWas)
{
    TileImage *t = TileImageCreate(24, 300, 2, 0, nullptr);
    for (int x = 0; x < 300; x++)
        memset(TileImagePixelPtr(t, x, 0), x & 1 ? 0xF0 : 0x0F, 3);
    // each pixel XOR its left neighbour, the neighbours read before any was changed
    EXPECT_NE(0, TileImageRopBlit(t, 1, 0, 299, 1, t, 0, 0, 299, 1, SRCINVERT));
    for (int x = 1; x < 300; x++)
        ASSERT_EQ(0xFF, TileImagePixelPtr(t, x, 0)[0]) << x;
    TileImageFree(t);
}

} // namespace
