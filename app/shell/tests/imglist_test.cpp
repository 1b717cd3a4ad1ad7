// Named image lists: handles, fitting into the cell, reuse of removed entries, and
// entries made from real GDI bitmaps.
#include <gtest/gtest.h>

#include "imglist.h"
#include "tiles.h"

#include <string.h>

namespace {

// Each test starts with an empty table and ends with every list freed, so the handle and entry
// numbers it expects do not depend on the tests before it. Pictures stored in a list are released
// here too, which is why the tests free only their own sources.
class ImgLists : public ::testing::Test {
protected:
    void SetUp() override { ImgListInit(GetModuleHandleA(nullptr)); }
    void TearDown() override { ImgListFreeAll(); }
};

// The caller releases the picture with RasFree. The check inside is not fatal, so a failed
// creation still returns null to the caller.
BMIF *Picture(int width, int height)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, width, height);
    EXPECT_NE(nullptr, b);
    return b;
}

// Pixel (x, y from the top) of a 24-bit BMIF as 0x00RRGGBB.
DWORD Pixel24(const BMIF *b, int x, int y)
{
    // Pixel rows follow the header and the colour table, whose entries take four bytes each.
    const BYTE *rows = (const BYTE *)b + b->biSize + RasGetColorCntFromBMIF(b) * 4;
    // Rows are stored bottom-up: in a picture 10 high, y = 5 is stored row 10 - 1 - 5 = 4. The
    // stride is used instead of width * 3 because DIB rows are padded to four bytes.
    const BYTE *p = rows + (size_t)RasStride(b->biWidth, 24) * (b->biHeight - 1 - y) + x * 3;
    // The bytes of a pixel lie in the order blue, green, red.
    return (DWORD)p[2] << 16 | (DWORD)p[1] << 8 | p[0];
}

TEST_F(ImgLists, OpenByNameAndReuseOfDestroyedRecords)
{
    int a = ImgListOpen("ToolCommandStack", 144, 24);
    ASSERT_NE(0, a);
    EXPECT_EQ(a, ImgListOpen("toolcommandstack", 10, 10)) << "same list, cell unchanged";
    int w = 0, h = 0;
    // The list has no entries yet, so this shows that the cell size is reported even when there is
    // no picture to return. It is still 144 x 24, not the 10 x 10 of the second open.
    ImgListGetImage(a, 1, &w, &h);
    EXPECT_EQ(144, w);
    EXPECT_EQ(24, h);
    int b = ImgListOpen("Swatches", 16, 16);
    EXPECT_NE(a, b);
    // An empty or null name and a cell side of zero or less are refused with 0, which is therefore
    // never a valid handle.
    EXPECT_EQ(0, ImgListOpen("", 16, 16));
    EXPECT_EQ(0, ImgListOpen(nullptr, 16, 16));
    EXPECT_EQ(0, ImgListOpen("x", 0, 16));
    EXPECT_EQ(0, ImgListOpen("x", 16, -1));
    ImgListDestroy(a);
    // Only the first record is free here, as "Swatches" still holds the second, so the new list
    // must get the old handle.
    int c = ImgListOpen("Frames", 32, 32);
    EXPECT_EQ(a, c) << "the lowest free record is taken";
    ImgListDestroy(b);
    ImgListDestroy(c);
    EXPECT_EQ(1, ImgListOpen("Again", 8, 8)) << "the table shrank past free records";
}

TEST_F(ImgLists, FitNeverEnlarges)
{
    // Picture size, cell size, expected size. The side that overshoots most sets the scale: 288 x
    // 24 is halved by its width to 144 x 12, and 30 x 300 shrinks by its height to 10 x 100. For
    // 1000 x 1 the height would come to 0.144 and is held at 1; for 7 x 3 it is 9 / 7, cut to 1.
    struct Row {
        int w, h, cw, ch, ew, eh;
    } rows[] = {
        {288, 24, 144, 24, 144, 12}, {10, 10, 144, 24, 10, 10}, {1000, 1, 144, 24, 144, 1},
        {30, 300, 100, 100, 10, 100}, {144, 24, 144, 24, 144, 24}, {7, 3, 3, 3, 3, 1},
    };
    for (const Row &r : rows) {
        int w = 0, h = 0;
        ImgListFitSize(r.w, r.h, r.cw, r.ch, &w, &h);
        EXPECT_EQ(r.ew, w) << r.w << "x" << r.h;
        EXPECT_EQ(r.eh, h) << r.w << "x" << r.h;
    }
    int list = ImgListOpen("ToolCommandStack", 144, 24);
    BMIF *wide = Picture(288, 24);
    int w = 0, h = 0;
    int e = ImgListAddImageOpaque(list, 1, wide, &w, &h);
    ASSERT_NE(0, e);
    EXPECT_EQ(144, w);
    EXPECT_EQ(12, h);
    // The returned picture belongs to the list and must not be freed here; the source stays with
    // the test.
    BMIF *stored = ImgListGetImage(list, e, nullptr, nullptr);
    ASSERT_NE(nullptr, stored);
    EXPECT_NE(wide, stored) << "the list keeps a copy";
    EXPECT_EQ(144, stored->biWidth);
    EXPECT_EQ(12, stored->biHeight);
    RasFree(wide);
}

TEST_F(ImgLists, RemovedEntriesAreReusedLastFreedFirstAndNeverTwice)
{
    // Entry numbers start at 1, and passing 0 asks for a new entry. After 2 and then 5 are
    // removed, the next two additions get 5 and then 2.
    int list = ImgListOpen("Frames", 16, 16);
    BMIF *pic = Picture(8, 8);
    for (int i = 1; i <= 6; i++)
        ASSERT_EQ(i, ImgListAddImageOpaque(list, 0, pic, nullptr, nullptr));
    EXPECT_EQ(1, ImgListRemove(list, 2));
    EXPECT_EQ(1, ImgListRemove(list, 5));
    EXPECT_EQ(5, ImgListAddImageOpaque(list, 0, pic, nullptr, nullptr));
    EXPECT_EQ(2, ImgListAddImageOpaque(list, 0, pic, nullptr, nullptr));
    // Removing an entry that is already empty changes nothing.
    EXPECT_EQ(1, ImgListRemove(list, 3));
    // The second removal must not record entry 3 as free again, or the two additions below would
    // both get 3 and the later picture would replace the earlier one.
    EXPECT_EQ(0, ImgListRemove(list, 3));
    EXPECT_EQ(3, ImgListAddImageOpaque(list, 0, pic, nullptr, nullptr));
    EXPECT_EQ(7, ImgListAddImageOpaque(list, 0, pic, nullptr, nullptr)) << "3 is not handed out twice";
    EXPECT_NE(nullptr, ImgListGetImage(list, 3, nullptr, nullptr));
    EXPECT_EQ(0, ImgListRemove(list, 0));
    EXPECT_EQ(0, ImgListRemove(list, 8));
    EXPECT_EQ(0, ImgListRemove(99, 1));
    BMIF *image = pic;
    // A non-null start value, so that the null checks below prove that a failed call clears both
    // outputs.
    BYTE *alpha = (BYTE *)1;
    EXPECT_EQ(0, ImgListGetEntry(list, 8, &image, &alpha, nullptr, nullptr));
    EXPECT_EQ(nullptr, image);
    EXPECT_EQ(nullptr, alpha);
    RasFree(pic);
}

TEST_F(ImgLists, AlphaIsScaledWithThePicture)
{
    // 20 x 10 fitted into 10 x 10 gives 10 x 5, and the alpha bytes must shrink by the same half.
    int list = ImgListOpen("Thumbs", 10, 10);
    BMIF *pic = Picture(20, 10);
    BYTE alpha[20 * 10];
    for (int i = 0; i < 200; i++)
        alpha[i] = (i % 20) < 10 ? 0 : 255; // left half transparent
    int w = 0, h = 0;
    int e = ImgListAddImage(list, 0, pic, alpha, &w, &h);
    ASSERT_NE(0, e);
    EXPECT_EQ(10, w);
    EXPECT_EQ(5, h);
    BMIF *image = nullptr;
    BYTE *stored = nullptr;
    int cw = 0, ch = 0;
    ASSERT_EQ(1, ImgListGetEntry(list, e, &image, &stored, &cw, &ch));
    ASSERT_NE(nullptr, stored);
    EXPECT_NE(alpha, stored);
    EXPECT_EQ(10, cw);
    // The stored plane is packed at the fitted width with no row padding: index 9 ends the first
    // row and 4 * 10 + 9 = 49 is the last byte of the fifth.
    EXPECT_EQ(0, stored[0]);
    EXPECT_EQ(255, stored[9]);
    EXPECT_EQ(255, stored[4 * 10 + 9]);
    int opaque = ImgListAddImageOpaque(list, 0, pic, nullptr, nullptr);
    // `stored` still points at the first entry's plane, so the null below shows that an opaque
    // entry overwrites it.
    ASSERT_EQ(1, ImgListGetEntry(list, opaque, &image, &stored, nullptr, nullptr));
    EXPECT_EQ(nullptr, stored);
    EXPECT_EQ(0, ImgListAddImage(list, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, ImgListAddImage(77, 0, pic, nullptr, nullptr, nullptr));
    RasFree(pic);
}

// A real bitmap, red on the left half and blue on the right, at each depth.
HBITMAP TwoColourBitmap(int bits, int width, int height)
{
    // Zeroed memory leaves the compression field at BI_RGB and the unused palette entries black.
    BITMAPINFO *info = (BITMAPINFO *)calloc(1, sizeof(BITMAPINFOHEADER) + 256 * 4);
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = (WORD)bits;
    if (bits == 8) {
        info->bmiHeader.biClrUsed = 2;
        info->bmiColors[0].rgbRed = 255;
        info->bmiColors[1].rgbBlue = 255;
    }
    void *pixels = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    free(info);
    if (!bmp)
        return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT left = {0, 0, width / 2, height}, right = {width / 2, 0, width, height};
    FillRect(dc, &left, red);
    FillRect(dc, &right, blue);
    DeleteObject(red);
    DeleteObject(blue);
    // The bitmap has to be out of the DC before it is handed on, since GDI does not delete a
    // bitmap that is still selected. The caller deletes it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bmp;
}

TEST_F(ImgLists, BitmapsOfEachDepthAreFittedAndReadBack)
{
    int list = ImgListOpen("Buttons", 20, 20);
    for (int bits : {8, 24, 32}) {
        SCOPED_TRACE(bits);
        HBITMAP bmp = TwoColourBitmap(bits, 40, 20);
        ASSERT_NE(nullptr, bmp);
        int w = 0, h = 0;
        int e = ImgListAddBitmap(list, bmp, nullptr, &w, &h);
        // Deleted before the entry is read, so the stored picture cannot depend on the GDI bitmap.
        DeleteObject(bmp);
        ASSERT_NE(0, e);
        EXPECT_EQ(20, w);
        EXPECT_EQ(10, h);
        BMIF *b = ImgListGetImage(list, e, nullptr, nullptr);
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(20, b->biWidth);
        EXPECT_EQ(10, b->biHeight);
        // 32-bit bitmaps are stored as 24-bit; 8-bit ones keep their depth and palette.
        EXPECT_EQ(bits == 32 ? 24 : bits, b->biBitCount);
        if (b->biBitCount == 24) {
            // Columns 2 and 17 lie well away from the colour edge at column 10, where scaling may
            // blend the two.
            EXPECT_EQ(0xFF0000u, Pixel24(b, 2, 5));
            EXPECT_EQ(0x0000FFu, Pixel24(b, 17, 5));
        } else {
            // Pixel24 reads only 24-bit rows. The conversion may hand back its input, which the
            // list owns, hence the comparison before freeing.
            BMIF *deep = RasConvOneDataBitPerPixel(b, 0, nullptr, 24);
            ASSERT_NE(nullptr, deep);
            EXPECT_EQ(0xFF0000u, Pixel24(deep, 2, 5));
            EXPECT_EQ(0x0000FFu, Pixel24(deep, 17, 5));
            if (deep != b)
                RasFree(deep);
        }
    }
    EXPECT_EQ(0, ImgListAddBitmap(list, nullptr, nullptr, nullptr, nullptr));
}

// A 24-bit picture of three colour bands across (red, green, blue), its top half only in
// the bands and its bottom half white.
BMIF *Bands(int width, int height)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, width, height);
    BYTE *rows = (BYTE *)b + b->biSize;
    int stride = RasStride(width, 24);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            BYTE *p = rows + (size_t)stride * (height - 1 - y) + x * 3;
            // For 600 x 300 the bands change at columns 200 and 400, and white starts at row 150.
            DWORD c = y >= height / 2 ? 0xFFFFFF : x < width / 3 ? 0xFF0000 : x < 2 * width / 3 ? 0x00FF00 : 0x0000FF;
            p[0] = (BYTE)c, p[1] = (BYTE)(c >> 8), p[2] = (BYTE)(c >> 16);
        }
    return b;
}

TEST(TileStore, PictureAndPlaneRoundTrip)
{
    BMIF *b = Bands(600, 300);
    TileImage *t = TileImageCreate(24, 600, 300, 0, nullptr);
    ASSERT_NE(nullptr, t);
    // Tiles are numbered row by row, three across and two down. The last column keeps 600 - 2 *
    // 256 = 88 pixels and the last row 300 - 256 = 44.
    EXPECT_EQ(6, t->tileCount);
    EXPECT_EQ(88, t->tiles[2].header->biWidth);
    EXPECT_EQ(44, t->tiles[5].header->biHeight);
    TileImagePutDib(t, 0, 0, 600, 300, b, (const BYTE *)b + b->biSize, 0, 0);
    BMIF *back = TileImageToDib(t);
    ASSERT_NE(nullptr, back);
    // Compares header and pixels byte for byte, so the picture has to survive being cut into tiles
    // and joined again.
    EXPECT_EQ(0, memcmp(b, back, (size_t)RasGetBMIFSize(b)));
    // An 8-bit picture with a palette is written as 24 bits.
    RGBQUAD table[2] = {{0, 0, 255, 0}, {255, 0, 0, 0}};
    // RGBQUAD starts with blue, so index 0 is red and index 1 is blue.
    BMIF *pal = RasCreateSameParamBMIF(table, 2, 4, 1, 8);
    BYTE *px = (BYTE *)pal + pal->biSize + RasGetColorCntFromBMIF(pal) * 4;
    px[0] = 0, px[1] = 1, px[2] = 1, px[3] = 0;
    TileImagePutDib(t, 10, 10, 4, 1, pal, px, 0, 0);
    BMIF *mixed = TileImageToDib(t);
    EXPECT_EQ(0xFF0000u, Pixel24(mixed, 10, 10));
    EXPECT_EQ(0x0000FFu, Pixel24(mixed, 11, 10));
    RasFree(mixed);
    RasFree(pal);
    BYTE bytes[300 * 20];
    for (int i = 0; i < 300 * 20; i++)
        bytes[i] = (BYTE)(i * 7);
    // A row advances the pattern by 300 * 7 = 2100, which is 52 modulo 256, so neighbouring rows
    // differ and a shifted row would be noticed.
    Plane *p = PlaneFromBytes(300, 20, bytes);
    BYTE *again = PlaneToBytes(p);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0, memcmp(bytes, again, sizeof(bytes)));
    RasFree(again);
    PlaneFree(p);
    TileImageFree(t);
    RasFree(back);
    RasFree(b);
}

struct PieceCount {
    int pieces;
    long long area;
};

// Adds up the pieces in the PieceCount passed as context. The limits are those of the 150 x 75
// destination used by the test below.
void CountPiece(void *context, int x, int y, int width, int height, const BITMAPINFOHEADER *, const BYTE *, int, int,
                int, int)
{
    PieceCount *c = (PieceCount *)context;
    c->pieces++;
    c->area += (long long)width * height;
    EXPECT_GE(x, 0);
    EXPECT_LE(x + width, 150);
    EXPECT_LE(y + height, 75);
}

TEST(TileStore, PiecesCoverTheDestinationOnce)
{
    TileImage *t = TileImageCreate(24, 600, 300, 0, nullptr);
    PieceCount c = {0, 0};
    TileImageForEachPiece(&c, 0, 0, 150, 75, t, 0, 0, 600, 300, CountPiece);
    // One piece for each of the six tiles. The areas must add up to 11250; a gap or an overlap
    // alone would change the sum.
    EXPECT_EQ(6, c.pieces);
    EXPECT_EQ(150 * 75, c.area);
    // An empty destination and a null picture must produce no calls. The counter is not reset, so
    // it stays at 6.
    TileImageForEachPiece(&c, 0, 0, 0, 75, t, 0, 0, 600, 300, CountPiece);
    TileImageForEachPiece(&c, 0, 0, 150, 75, nullptr, 0, 0, 600, 300, CountPiece);
    EXPECT_EQ(6, c.pieces);
    TileImageFree(t);
}

TEST_F(ImgLists, TiledPictureWithItsPlane)
{
    int list = ImgListOpen("Frames", 150, 150);
    BMIF *b = Bands(600, 300);
    TileImage *t = TileImageCreate(24, 600, 300, 0, nullptr);
    TileImagePutDib(t, 0, 0, 600, 300, b, (const BYTE *)b + b->biSize, 0, 0);
    BYTE *bytes = (BYTE *)RasMalloc(600 * 300);
    for (int i = 0; i < 600 * 300; i++)
        bytes[i] = (i % 600) < 300 ? 0 : 255;
    Plane *alpha = PlaneFromBytes(600, 300, bytes);
    int w = 0, h = 0;
    int e = ImgListAddTiled(list, t, alpha, &w, &h);
    ASSERT_NE(0, e);
    EXPECT_EQ(150, w);
    EXPECT_EQ(75, h);
    BMIF *image = nullptr;
    BYTE *stored = nullptr;
    ASSERT_EQ(1, ImgListGetEntry(list, e, &image, &stored, nullptr, nullptr));
    EXPECT_EQ(150, image->biWidth);
    EXPECT_EQ(75, image->biHeight);
    EXPECT_EQ(24, image->biBitCount);
    // The scale is one quarter: columns 25, 75 and 125 come from 100, 300 and 500, one in each
    // band. Row 15 comes from 60 in the coloured half, and row 60 from 240 in the white half.
    EXPECT_EQ(0xFF0000u, Pixel24(image, 25, 15));
    EXPECT_EQ(0x00FF00u, Pixel24(image, 75, 15));
    EXPECT_EQ(0x0000FFu, Pixel24(image, 125, 15));
    EXPECT_EQ(0xFFFFFFu, Pixel24(image, 75, 60));
    ASSERT_NE(nullptr, stored);
    // The alpha step at source column 300 lands at column 75, so columns 10 and 140 are clearly on
    // either side.
    EXPECT_EQ(0, stored[10 * 150 + 10]);
    EXPECT_EQ(255, stored[10 * 150 + 140]);
    // The same picture added whole agrees away from the tile seams.
    int whole = ImgListAddImage(list, 1, b, nullptr, nullptr, nullptr);
    BMIF *ref = ImgListGetImage(list, whole, nullptr, nullptr);
    // The seams at source 256 and 512 fall at columns 64 and 128 and at row 64; the sampled points
    // avoid them because pieces scaled separately may differ there.
    for (int y : {10, 30, 60})
        for (int x : {10, 40, 100, 140})
            EXPECT_EQ(Pixel24(ref, x, y), Pixel24(image, x, y)) << x << "," << y;
    EXPECT_EQ(0, ImgListAddTiled(list, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, ImgListAddTiled(99, t, nullptr, nullptr, nullptr));
    PlaneFree(alpha);
    RasFree(bytes);
    TileImageFree(t);
    RasFree(b);
}

} // namespace
