// Colour maps.
#include <gtest/gtest.h>

#include <vector>

#include "conv_util.h"
#include "testutil.h"

namespace {

// An 8-bit picture that already has all 256 entries needs no padding, so the call reports success
// and keeps the same buffer. A null picture and a null holder both give 0, which separates
// "nothing to convert" from "nothing to change".
TEST(Colormap, FullTableLeftAlone)
{
    std::vector<DWORD> pal(256, Rgb(1, 2, 3));
    BMIF *b = MakePic(8, 3, 3, pal);
    BMIF *same = b;
    EXPECT_EQ(RasConvColormapBMIF(&b), 1);
    EXPECT_EQ(b, same);
    RasFree(b);
    BMIF *none = nullptr;
    EXPECT_EQ(RasConvColormapBMIF(&none), 0);
    EXPECT_EQ(RasConvColormapBMIF(nullptr), 0);
    EXPECT_EQ(RasConvColormapForceBMIF(&none), 0);
}

TEST(Colormap, BlackAndWhiteTrueColour)
{
    BMIF *b = MakePic(24, 4, 2);
    SetRgb(b, 0, 0, Rgb(255, 255, 255));
    SetRgb(b, 3, 1, Rgb(255, 255, 255));
    // The conversion may replace and free the picture behind b, so the source pixels are saved
    // first. They later seed the forced case and both _src files, which is why orig is freed last.
    BMIF *orig = MakePic(24, 4, 2);
    memcpy(RasBmifBits(orig), RasBmifBits(b), RasStride(4, 24) * 2);
    EXPECT_EQ(RasConvColormapBMIF(&b), 1);
    EXPECT_EQ(b->biBitCount, 8);
    // In a bitmap header, 0 here means the full table for the depth, so 256 entries at 8 bits.
    EXPECT_EQ(b->biClrUsed, 0u);
    EXPECT_EQ(b->biClrImportant, 0u);
    EXPECT_EQ(PalAt(b, 0), Rgb(255, 255, 255));
    // Black is also 0, so the real black entry cannot be told from the padding after it. That is
    // why a black pixel may legitimately land on any index from 1 to 255; 127 is the midpoint of
    // 0..255.
    for (int i = 1; i < 256; i++)
        EXPECT_EQ(PalAt(b, i), 0u);
    EXPECT_EQ(GetIndex(b, 0, 0), 0);
    EXPECT_EQ(GetIndex(b, 1, 0), 127);  // the first black entry the search meets
    EXPECT_EQ(GetIndex(b, 3, 1), 0);
    EXPECT_TRUE(WriteBmp(TestWorkPath("cmap/bw8_src.bmp"), orig));
    EXPECT_TRUE(WriteBmp(TestWorkPath("cmap/bw8_dst.bmp"), b));
    RasFree(b);

    BMIF *f = MakePic(24, 4, 2);
    memcpy(RasBmifBits(f), RasBmifBits(orig), RasStride(4, 24) * 2);
    // Two colours fit in 1 bit, and here the table runs upwards: black is 0 and white is 1, the
    // reverse of the plain 8-bit result above.
    EXPECT_EQ(RasConvColormapForceBMIF(&f), 1);
    EXPECT_EQ(f->biBitCount, 1);
    EXPECT_EQ(PalAt(f, 0), 0u);
    EXPECT_EQ(PalAt(f, 1), Rgb(255, 255, 255));
    EXPECT_EQ(GetIndex(f, 0, 0), 1);
    EXPECT_EQ(GetIndex(f, 1, 0), 0);
    EXPECT_TRUE(WriteBmp(TestWorkPath("cmap/bw1_src.bmp"), orig));
    EXPECT_TRUE(WriteBmp(TestWorkPath("cmap/bw1_dst.bmp"), f));
    RasFree(f);
    RasFree(orig);
}

TEST(Colormap, ShortPaletteTables)
{
    // 4 bits with 5 entries: padded to 16, pixels kept.
    std::vector<DWORD> pal5 = {Rgb(9, 9, 9), Rgb(1, 0, 0), Rgb(0, 1, 0), Rgb(0, 0, 1), Rgb(50, 50, 50)};
    BMIF *b = MakePic(4, 5, 1, pal5);
    // Each pixel gets its own index, so any renumbering during the padding would show.
    for (int x = 0; x < 5; x++)
        SetIndex(b, x, 0, x);
    EXPECT_EQ(RasConvColormapBMIF(&b), 1);
    EXPECT_EQ(b->biBitCount, 4);
    EXPECT_EQ(RasGetColorCntFromBMIF(b), 16);
    EXPECT_EQ(b->biClrUsed, 0u);
    for (int x = 0; x < 5; x++) {
        EXPECT_EQ(GetIndex(b, x, 0), x);
        EXPECT_EQ(PalAt(b, x), pal5[x]);
    }
    for (int i = 5; i < 16; i++)
        EXPECT_EQ(PalAt(b, i), 0u);
    RasFree(b);

    // 4 bits with 20 entries: more than the depth holds, unchanged.
    std::vector<DWORD> pal20(20, Rgb(3, 3, 3));
    BMIF *c = MakePic(4, 5, 1, pal20);
    BMIF *same = c;
    EXPECT_EQ(RasConvColormapBMIF(&c), 1);
    EXPECT_EQ(c, same);
    RasFree(c);
}

// The forced call picks the smallest of 1, 4 and 8 bits that holds the colours in use, not the
// table size of 200. The cases 16 and 17 sit on either side of the 4-bit limit.
TEST(Colormap, ForcedRebuildLowersTheDepthByColoursUsed)
{
    struct Case {
        int used;
        int bits;
    } cases[] = {{2, 1}, {10, 4}, {16, 4}, {17, 8}};
    for (const Case &cs : cases) {
        SCOPED_TRACE(cs.used);
        std::vector<DWORD> pal(200);
        // Red equals i, so no two entries match and the number of indices used is also the number
        // of colours.
        for (int i = 0; i < 200; i++)
            pal[i] = Rgb(i, 255 - i, i / 2);
        BMIF *b = MakePic(8, 20, 2, pal);
        for (int x = 0; x < 20; x++) {
            // Indices start at 100, which 4 bits cannot hold, so the lower depths have to renumber
            // the pixels. Row 1 uses only index 100 and adds no colour.
            SetIndex(b, x, 0, 100 + x % cs.used);
            SetIndex(b, x, 1, 100);
        }
        // Colours are recorded rather than indices, since indices may change when the depth drops.
        std::vector<DWORD> before;
        for (int x = 0; x < 20; x++)
            before.push_back(ColourAt(b, x, 0));
        EXPECT_EQ(RasConvColormapForceBMIF(&b), 1);
        EXPECT_EQ(b->biBitCount, cs.bits);
        for (int x = 0; x < 20; x++)
            EXPECT_EQ(ColourAt(b, x, 0), before[x]) << x;
        if (cs.bits == 8) {
            EXPECT_EQ(RasGetColorCntFromBMIF(b), 256);
            // Pixel 3 was given 100 + 3 % 17 = 103.
            EXPECT_EQ(GetIndex(b, 3, 0), 103);  // same pixels, table padded
            EXPECT_EQ(PalAt(b, 199), pal[199]);
            EXPECT_EQ(PalAt(b, 200), 0u);
        }
        RasFree(b);
    }
}

TEST(Colormap, TrueColourPicturesByColourCount)
{
    struct Case {
        int colours;
        int plainBits;  // RasConvColormapBMIF (0 = unchanged)
        int forceBits;  // RasConvColormapForceBMIF
    } cases[] = {{10, 8, 4}, {200, 8, 8}, {256, 8, 8}, {300, 0, 0}};
    for (int src : {16, 24, 32}) {
        for (const Case &cs : cases) {
            // The trace number joins depth and colour count: 24 bits with 200 colours shows as
            // 24200.
            SCOPED_TRACE(src * 1000 + cs.colours);
            for (int force = 0; force < 2; force++) {
                // 40 x 8 gives 320 pixels, enough for each of up to 300 colours to appear at least
                // once.
                BMIF *b = MakePic(24, 40, 8);
                for (int i = 0; i < 320; i++) {
                    int c = i % cs.colours;
                    // Red moves in steps of 16 and green in steps of 8, so the colours stay
                    // distinct even with 5 bits per channel. For c = 299 the result is (191, 151,
                    // 7), still within a byte.
                    SetRgb(b, i % 40, i / 40, Rgb((c % 16) * 16 + 15, (c / 16) * 8 + 7, 7));
                }
                if (src != 24) {
                    BMIF *t = RasConvOneDataBitPerPixel(b, 0, nullptr, src);
                    RasFree(b);
                    b = t;
                }
                BMIF *orig = b;
                // The reference is read after the change of depth, so a 16-bit source is compared
                // with its own colours and not with the 24-bit ones.
                std::vector<DWORD> before;
                for (int i = 0; i < 320; i++)
                    before.push_back(ColourAt(b, i % 40, i / 40));
                BMIF *copy = (BMIF *)RasMalloc(RasGetBMIFSize(b));
                memcpy(copy, b, RasGetBMIFSize(b));
                EXPECT_EQ(force ? RasConvColormapForceBMIF(&b) : RasConvColormapBMIF(&b), 1);
                int want = force ? cs.forceBits : cs.plainBits;
                // Too many colours is not an error: the call still returns 1, and the untouched
                // pointer is the only sign that nothing was done.
                if (!want) {
                    EXPECT_EQ(b, orig);
                } else {
                    EXPECT_EQ(b->biBitCount, want);
                    for (int i = 0; i < 320; i++)
                        ASSERT_EQ(ColourAt(b, i % 40, i / 40), before[i]) << i;
                    // The table order depends on the resulting depth, not on which call was made:
                    // a forced result with 200 colours is 8-bit and descending too.
                    if (want == 8) {
                        EXPECT_EQ(b->biClrUsed, 0u);
                        for (int i = 1; i < cs.colours; i++)
                            EXPECT_GT(PalAt(b, i - 1), PalAt(b, i)) << i;  // descending
                    } else {
                        for (int i = 1; i < cs.colours; i++)
                            EXPECT_LT(PalAt(b, i - 1), PalAt(b, i)) << i;  // ascending
                    }
                    if (src == 24 && cs.colours == 200) {
                        std::string name = force ? "cmap/c200f" : "cmap/c200";
                        EXPECT_TRUE(WriteBmp(TestWorkPath(name + "_src.bmp"), copy));
                        EXPECT_TRUE(WriteBmp(TestWorkPath(name + "_dst.bmp"), b));
                    }
                }
                RasFree(copy);
                RasFree(b);
            }
        }
    }
}

// Padding the table to 256 would make indices 200 and 255 point at real black entries. The colour
// must stay that of entry 0, so such pixels have to be rewritten.
TEST(Colormap, IndexBeyondThePaletteStaysEntryZero)
{
    BMIF *b = MakePic(8, 4, 1, {Rgb(7, 8, 9), Rgb(100, 0, 0), Rgb(0, 100, 0)});
    SetIndex(b, 0, 0, 2);
    SetIndex(b, 1, 0, 200);
    SetIndex(b, 2, 0, 255);
    EXPECT_EQ(RasConvColormapBMIF(&b), 1);
    EXPECT_EQ(RasGetColorCntFromBMIF(b), 256);
    EXPECT_EQ(GetIndex(b, 0, 0), 2);
    EXPECT_EQ(ColourAt(b, 1, 0), Rgb(7, 8, 9));
    EXPECT_EQ(ColourAt(b, 2, 0), Rgb(7, 8, 9));
    RasFree(b);

    // Forced: stray indices count as entry 0, so two colours are used: 1 bit.
    BMIF *f = MakePic(8, 4, 1, {Rgb(7, 8, 9), Rgb(100, 0, 0), Rgb(0, 100, 0)});
    SetIndex(f, 0, 0, 2);
    SetIndex(f, 1, 0, 200);
    SetIndex(f, 2, 0, 0);
    SetIndex(f, 3, 0, 201);
    EXPECT_EQ(RasConvColormapForceBMIF(&f), 1);
    EXPECT_EQ(f->biBitCount, 1);
    EXPECT_EQ(ColourAt(f, 0, 0), Rgb(0, 100, 0));
    EXPECT_EQ(ColourAt(f, 1, 0), Rgb(7, 8, 9));
    EXPECT_EQ(ColourAt(f, 3, 0), Rgb(7, 8, 9));
    RasFree(f);
}

// The single entry is fewer than the two a 1-bit table can hold, yet neither call pads it or
// replaces the picture, and both return 1.
TEST(Colormap, OneBitAndOddDepthsUnchanged)
{
    BMIF *b = MakePic(1, 4, 1, {Rgb(1, 1, 1)});
    BMIF *same = b;
    EXPECT_EQ(RasConvColormapBMIF(&b), 1);
    EXPECT_EQ(RasConvColormapForceBMIF(&b), 1);
    EXPECT_EQ(b, same);
    RasFree(b);
}

}  // namespace
