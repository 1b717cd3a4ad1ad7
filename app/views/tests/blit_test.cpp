// The strip blits on real device contexts. The GDI calls a blit makes are counted by
// recording it into an enhanced metafile, which keeps one record per call with its
// rectangles; pixels are checked on DIB sections.
#include <gtest/gtest.h>

#include "tiles.h"
#include "tile_test_util.h"

#include <vector>

namespace {

// One blit as the metafile recorded it: x, y, w, h are the destination rectangle and sx, sy, sw,
// sh the source rectangle, so a test can compare how a picture was cut up and not only how it
// looks.
struct Call {
    DWORD type;
    int x, y, w, h, sx, sy, sw, sh;
};

// Called by EnumEnhMetaFile once per record, with the vector to fill passed through `data`.
// Records other than the three blit kinds, such as the metafile's own header and end records, are
// passed over, so the vector's size is the number of blits.
int CALLBACK Collect(HDC, HANDLETABLE *, const ENHMETARECORD *r, int, LPARAM data)
{
    std::vector<Call> *calls = (std::vector<Call> *)data;
    if (r->iType == EMR_BITBLT) {
        const EMRBITBLT *b = (const EMRBITBLT *)r;
        // A BitBlt record holds no source size because the call cannot scale, so the destination
        // size is entered for both.
        calls->push_back({r->iType, b->xDest, b->yDest, b->cxDest, b->cyDest, b->xSrc, b->ySrc, b->cxDest, b->cyDest});
    } else if (r->iType == EMR_STRETCHBLT) {
        const EMRSTRETCHBLT *b = (const EMRSTRETCHBLT *)r;
        calls->push_back({r->iType, b->xDest, b->yDest, b->cxDest, b->cyDest, b->xSrc, b->ySrc, b->cxSrc, b->cySrc});
    } else if (r->iType == EMR_STRETCHDIBITS) {
        const EMRSTRETCHDIBITS *b = (const EMRSTRETCHDIBITS *)r;
        calls->push_back({r->iType, b->xDest, b->yDest, b->cxDest, b->cyDest, b->xSrc, b->ySrc, b->cxSrc, b->cySrc});
    }
    // Anything but 0 goes on with the enumeration; 0 would drop the records that follow.
    return 1;
}

// Runs the blit into a metafile and lists the calls it recorded.
template <typename F>
std::vector<Call> Record(F blit)
{
    // Without a file name the metafile lives in memory, and without a reference device it takes
    // the screen's measures.
    HDC meta = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(nullptr, meta);
    blit(meta);
    HENHMETAFILE emf = CloseEnhMetaFile(meta);
    std::vector<Call> calls;
    EnumEnhMetaFile(nullptr, emf, Collect, &calls, nullptr);
    DeleteEnhMetaFile(emf);
    return calls;
}

// The blit mode outlasts a single test, so each test here starts from a fresh BlitInit, which
// leaves mode 0, and ends in mode 1. A test that needs strips must set mode 1 itself.
class Blits : public ::testing::Test {
protected:
    void SetUp() override { BlitInit(1280, 1024); }
    void TearDown() override { BlitSetMode(1); }
};

TEST_F(Blits, ModeIsZeroAfterInitAndOnlyZeroOrOneAreTaken)
{
    EXPECT_EQ(0, BlitGetMode());
    BlitSetMode(1);
    EXPECT_EQ(1, BlitGetMode());
    // Values outside 0 and 1 leave the mode alone. They are tried while it is 1, so a fall back to
    // 0 would show.
    BlitSetMode(2);
    EXPECT_EQ(1, BlitGetMode());
    BlitSetMode(-1);
    EXPECT_EQ(1, BlitGetMode());
    BlitSetMode(0);
    EXPECT_EQ(0, BlitGetMode());
}

TEST_F(Blits, CopyInStripsMakesSixBlocksFor600By300)
{
    TestCanvas src(600, 300);
    BlitSetMode(1);
    std::vector<Call> calls = Record([&](HDC meta) {
        EXPECT_EQ(1, BlitCopy(meta, 0, 0, 600, 300, src.dc, 0, 0, SRCCOPY));
    });
    // The cuts come every 256 pixels: 600 = 256 + 256 + 88 across and 300 = 256 + 44 down, three
    // columns of two blocks. The order counts too: a column is finished from top to bottom before
    // the next begins. The source size is left out of the table and is not compared.
    Call want[6] = {{EMR_BITBLT, 0, 0, 256, 256, 0, 0},     {EMR_BITBLT, 0, 256, 256, 44, 0, 256},
                    {EMR_BITBLT, 256, 0, 256, 256, 256, 0}, {EMR_BITBLT, 256, 256, 256, 44, 256, 256},
                    {EMR_BITBLT, 512, 0, 88, 256, 512, 0},  {EMR_BITBLT, 512, 256, 88, 44, 512, 256}};
    ASSERT_EQ(6u, calls.size());
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(want[i].x, calls[i].x) << i;
        EXPECT_EQ(want[i].y, calls[i].y) << i;
        EXPECT_EQ(want[i].w, calls[i].w) << i;
        EXPECT_EQ(want[i].h, calls[i].h) << i;
        EXPECT_EQ(want[i].sx, calls[i].sx) << i;
        EXPECT_EQ(want[i].sy, calls[i].sy) << i;
    }
    // mode 0: one call
    BlitSetMode(0);
    calls = Record([&](HDC meta) { EXPECT_EQ(1, BlitCopy(meta, 0, 0, 600, 300, src.dc, 0, 0, SRCCOPY)); });
    EXPECT_EQ(1u, calls.size());
}

TEST_F(Blits, StretchOfMoreThanFifteenTimesUsesEightPixelStrips)
{
    TestCanvas src(20, 10);
    BlitSetMode(1);
    std::vector<Call> calls = Record([&](HDC meta) {
        EXPECT_EQ(1, BlitStretch(meta, 0, 0, 400, 10, src.dc, 0, 0, 20, 10, SRCCOPY));
    });
    // The width grows 20 times (20 to 400). The source is cut into 8 + 8 + 4 pixels, which become
    // 160 + 160 + 80 on the destination, starting at 0, 160 and 320. The height stays at 10 and is
    // not cut.
    ASSERT_EQ(3u, calls.size());
    int widths[3] = {8, 8, 4}, dest[3] = {160, 160, 80}, left[3] = {0, 160, 320};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(EMR_STRETCHBLT, calls[i].type);
        EXPECT_EQ(widths[i], calls[i].sw) << i;
        EXPECT_EQ(dest[i], calls[i].w) << i;
        EXPECT_EQ(left[i], calls[i].x) << i;
        EXPECT_EQ(10, calls[i].h);
    }
}

TEST_F(Blits, StripsOfAnOddScaleMeetExactly)
{
    TestCanvas src(600, 30);
    BlitSetMode(1);
    std::vector<Call> calls = Record([&](HDC meta) {
        EXPECT_EQ(1, BlitStretch(meta, 3, 0, 917, 30, src.dc, 0, 0, 600, 30, SRCCOPY));
    });
    ASSERT_EQ(3u, calls.size());
    // 917 / 600 is no whole factor, so strip edges have to be rounded. Each strip must start where
    // the last one ended: a gap would leave a column unpainted, an overlap would paint one twice.
    // The chain starts at x = 3 and must end at 3 + 917 = 920.
    int right = 3;
    for (const Call &c : calls) {
        EXPECT_EQ(right, c.x);
        right = c.x + c.w;
    }
    EXPECT_EQ(920, right);
}

// A source width of 0 answers the same in both modes: nothing to draw, success.
TEST_F(Blits, EmptySourceAnswersOneWayInBothModes)
{
    TestCanvas src(10, 10), dst(10, 10);
    BITMAPINFOHEADER h = {40, 10, 10, 1, 24};
    std::vector<BYTE> bits((size_t)TestStride(10, 24) * 10);
    for (int mode = 0; mode < 2; mode++) {
        BlitSetMode(mode);
        EXPECT_EQ(1, BlitStretch(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, 0, 10, SRCCOPY)) << mode;
        EXPECT_EQ(1, BlitStretch(dst.dc, 0, 0, 10, 10, src.dc, 0, 0, 10, 0, SRCCOPY)) << mode;
        EXPECT_EQ(1, BlitStretch(dst.dc, 0, 0, 0, 10, src.dc, 0, 0, 10, 10, SRCCOPY)) << mode;
        // BlitDib answers with a count of lines, so nothing to draw is 0 here, where the blits
        // between device contexts answer 1. A missing header is told apart from that by -1.
        EXPECT_EQ(0, BlitDib(dst.dc, 0, 0, 10, 10, 0, 0, 0, 10, bits.data(), (BITMAPINFO *)&h, DIB_RGB_COLORS,
                             SRCCOPY))
            << mode;
        EXPECT_EQ(1, BlitCopy(dst.dc, 0, 0, 0, 10, src.dc, 0, 0, SRCCOPY)) << mode;
        EXPECT_EQ(-1, BlitDib(dst.dc, 0, 0, 10, 10, 0, 0, 10, 10, bits.data(), nullptr, DIB_RGB_COLORS, SRCCOPY));
    }
}

// The caller's header is only read: in a read-only page, strips and failures alike.
TEST_F(Blits, DibNeverWritesTheCallersHeader)
{
    // The header gets a page of its own so that it can be write-protected after it is filled in.
    // Any write to it then raises an access violation, even one that is undone before the blit
    // returns. 24-bit pixels need no palette, so the bare header is enough.
    BYTE *page = (BYTE *)VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    ASSERT_NE(nullptr, page);
    BITMAPINFOHEADER *h = (BITMAPINFOHEADER *)page;
    *h = {40, 300, 300, 1, 24};
    DWORD old;
    ASSERT_TRUE(VirtualProtect(page, 4096, PAGE_READONLY, &old));
    BMIF *pic = TestRandomDib(24, 300, 300, 8);
    TestCanvas dst(300, 300);
    for (int mode = 0; mode < 2; mode++) {
        // In strips, 300 x 300 falls into two columns of 256 + 44 lines each, so the sum is 2 *
        // 300 = 600. The result is therefore not the picture's height in mode 1, and callers can
        // only rely on its sign.
        BlitSetMode(mode);
        // (whole: 300 lines; in strips the lines of every strip add up)
        EXPECT_EQ(mode ? 600 : 300, BlitDib(dst.dc, 0, 0, 300, 300, 0, 0, 300, 300, TestBits(pic),
                                            (BITMAPINFO *)h, DIB_RGB_COLORS, SRCCOPY));
        // a failing blit (no device context: the platform draws no line)
        EXPECT_GE(0, BlitDib(nullptr, 0, 0, 300, 300, 0, 0, 300, 300, TestBits(pic), (BITMAPINFO *)h,
                              DIB_RGB_COLORS, SRCCOPY));
        EXPECT_EQ(300, h->biHeight);
    }
    RasFree(pic);
    VirtualFree(page, 0, MEM_RELEASE);
}

// Source y is counted from the top of the picture, whole or in strips, at one scale and
// enlarged.
TEST_F(Blits, DibSourceRectangleIsTheSameInBothModes)
{
    BMIF *pic = TestRandomDib(24, 300, 300, 12);
    for (int mode = 0; mode < 2; mode++) {
        BlitSetMode(mode);
        TestCanvas one(100, 60), big(300, 180);
        // COLORONCOLOR copies source pixels without blending, so an enlarged pixel can be compared
        // for equality.
        SetStretchBltMode(big.dc, COLORONCOLOR);
        EXPECT_GT(BlitDib(one.dc, 0, 0, 100, 60, 190, 230, 100, 60, TestBits(pic), (BITMAPINFO *)pic,
                          DIB_RGB_COLORS, SRCCOPY),
                  0);
        EXPECT_GT(BlitDib(big.dc, 0, 0, 300, 180, 190, 230, 100, 60, TestBits(pic), (BITMAPINFO *)pic,
                          DIB_RGB_COLORS, SRCCOPY),
                  0);
        for (int y = 0; y < 60; y += 3)
            for (int x = 0; x < 100; x += 3) {
                ASSERT_EQ(TestPixel24(pic, 190 + x, 230 + y), one.At(x, y)) << mode << ": " << x << "," << y;
                // At three times the size each source pixel is a 3 x 3 block, and its middle is
                // read: source x = 3 covers columns 9 to 11 and column 10 is compared.
                ASSERT_EQ(TestPixel24(pic, 190 + x, 230 + y), big.At(3 * x + 1, 3 * y + 1)) << mode;
            }
    }
    RasFree(pic);
}

TEST_F(Blits, ScaledDibThroughATemporaryBitmap)
{
    BMIF *pic = TestRandomDib(24, 40, 30, 13);
    TestCanvas dst(120, 90);
    BlitSetMode(1);
    EXPECT_GE(BlitDibScaled(nullptr, dst.dc, 0, 0, 120, 90, 0, 0, 40, 30, TestBits(pic), (BITMAPINFO *)pic,
                            DIB_RGB_COLORS),
              0);
    // Steps of 5 against a factor of 3 reach each of the three positions inside an enlarged pixel:
    // 0, 5 and 10 are the first, third and second column of theirs.
    for (int y = 0; y < 90; y += 5)
        for (int x = 0; x < 120; x += 5)
            ASSERT_EQ(TestPixel24(pic, x / 3, y / 3), dst.At(x, y)) << x << "," << y;
    RasFree(pic);
}

TEST_F(Blits, CreateBitmapRefusesSidesOver32000)
{
    // Each side is tried alone with the other one small, so the limit holds per side and not for
    // the area.
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(nullptr, BlitCreateBitmap(screen, 32001, 10));
    EXPECT_EQ(nullptr, BlitCreateBitmap(screen, 10, 32001));
    HBITMAP b = BlitCreateBitmap(screen, 32, 16);
    ASSERT_NE(nullptr, b);
    BITMAP bm;
    GetObject(b, sizeof bm, &bm);
    EXPECT_EQ(32, bm.bmWidth);
    EXPECT_EQ(16, bm.bmHeight);
    DeleteObject(b);
    // The setter answers with the mode it replaced. The second call proves that the first took
    // effect, and also gives the borrowed screen context its old mode back.
    int previous = BlitSetStretchMode(screen, HALFTONE);
    EXPECT_EQ(HALFTONE, BlitSetStretchMode(screen, previous));
    ReleaseDC(nullptr, screen);
}

TEST_F(Blits, CopyOrStretchPicksByTheSizes)
{
    TestCanvas src(10, 10);
    // Mode 0 keeps each blit to one call, so the two records stand for the two requests in order:
    // equal sizes give a BitBlt, a doubled width a StretchBlt.
    BlitSetMode(0);
    std::vector<Call> calls = Record([&](HDC meta) {
        EXPECT_EQ(1, BlitCopyOrStretch(meta, 0, 0, 10, 10, src.dc, 0, 0, 10, 10));
        EXPECT_EQ(1, BlitCopyOrStretch(meta, 0, 0, 20, 10, src.dc, 0, 0, 10, 10));
    });
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(EMR_BITBLT, calls[0].type);
    EXPECT_EQ(EMR_STRETCHBLT, calls[1].type);
}

} // namespace

namespace {

TEST_F(Blits, TopDownDibsInBothModes)
{
    BMIF *pic = TestRandomDib(24, 20, 300, 14);
    // the same rows stored top row first
    int stride = TestStride(20, 24);
    std::vector<BYTE> flipped((size_t)stride * 300);
    for (int y = 0; y < 300; y++)
        memcpy(&flipped[(size_t)stride * y], TestBits(pic) + (size_t)stride * (299 - y), stride);
    BITMAPINFOHEADER h = *pic;
    h.biHeight = -300;
    for (int mode = 0; mode < 2; mode++) {
        BlitSetMode(mode);
        TestCanvas dst(20, 40);
        EXPECT_GT(BlitDib(dst.dc, 0, 0, 20, 40, 0, 250, 20, 40, flipped.data(), (BITMAPINFO *)&h, DIB_RGB_COLORS,
                          SRCCOPY),
                  0);
        for (int y = 0; y < 40; y++)
            ASSERT_EQ(TestPixel24(pic, 7, 250 + y), dst.At(7, y)) << mode << ": " << y;
    }
    RasFree(pic);
}

} // namespace
