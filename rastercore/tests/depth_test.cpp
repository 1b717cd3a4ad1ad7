// Bit-depth conversion and the colour quantiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "conv_util.h"
#include "testutil.h"

namespace {

// A 24-bit picture of 'colours' (< 1024) distinct colours, spread over many colour cells.
BMIF *ManyColours(int colours, int w, int h)
{
    BMIF *b = MakePic(24, w, h);
    for (int i = 0; i < w * h; i++) {
        int c = i % colours;
        SetRgb(b, i % w, i / w, Rgb(c & 255, (c >> 8) * 64 + ((c * 7) & 63), (c * 13) & 255));
    }
    return b;
}

std::set<DWORD> DistinctColours(const BMIF *b)
{
    std::set<DWORD> s;
    for (int y = 0; y < b->biHeight; y++)
        for (int x = 0; x < b->biWidth; x++)
            s.insert(ColourAt(b, x, y));
    return s;
}

TEST(Depth, ExactReductionKeepsEveryColourInRgbOrder)
{
    BMIF *src = ManyColours(256, 32, 16);
    ASSERT_EQ(DistinctColours(src).size(), 256u);
    BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, 8);
    ASSERT_NE(dst, nullptr);
    ASSERT_NE(dst, src);
    EXPECT_EQ(dst->biBitCount, 8);
    EXPECT_EQ(dst->biClrUsed, 256u);
    EXPECT_EQ(dst->biClrImportant, 256u);
    EXPECT_EQ(dst->biSizeImage, (DWORD)(RasStride(32, 8) * 16));
    for (int i = 1; i < 256; i++)
        EXPECT_LT(PalAt(dst, i - 1), PalAt(dst, i)) << i;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++)
            ASSERT_EQ(ColourAt(dst, x, y), ColourAt(src, x, y)) << x << "," << y;
    // Checked again by ImageMagick (colour count and pixels) from the files.
    EXPECT_TRUE(WriteBmp(TestWorkPath("exact/c256_src.bmp"), src));
    EXPECT_TRUE(WriteBmp(TestWorkPath("exact/c256_dst.bmp"), dst));
    RasFree(dst);
    RasFree(src);
}

TEST(Depth, OneColourTooManyGoesThroughTheQuantiser)
{
    BMIF *src = ManyColours(257, 32, 16);
    ASSERT_EQ(DistinctColours(src).size(), 257u);
    BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, 8);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->biBitCount, 8);
    // Quantiser palettes hold cell-centre colours (channels 0 or 8c + 7 before merging)
    // and come most used first, not in RGB order.
    bool sorted = true;
    for (int i = 1; i < 256; i++)
        if (PalAt(dst, i - 1) >= PalAt(dst, i))
            sorted = false;
    EXPECT_FALSE(sorted);
    EXPECT_LE(DistinctColours(dst).size(), 256u);
    RasFree(dst);
    RasFree(src);
}

TEST(Depth, WideningKeepsIndices)
{
    BMIF *src = MakePic(1, 9, 3, {Rgb(10, 20, 30), Rgb(200, 100, 50)});
    for (int x = 0; x < 9; x++)
        SetIndex(src, x, 1, x & 1);
    for (int bpp : {4, 8}) {
        BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, bpp);
        ASSERT_NE(dst, nullptr);
        EXPECT_EQ(dst->biBitCount, bpp);
        EXPECT_EQ(dst->biClrUsed, 2u);
        EXPECT_EQ(RasGetColorCntFromBMIF(dst), 2);
        EXPECT_EQ(PalAt(dst, 0), Rgb(10, 20, 30));
        EXPECT_EQ(PalAt(dst, 1), Rgb(200, 100, 50));
        for (int x = 0; x < 9; x++)
            EXPECT_EQ(GetIndex(dst, x, 1), x & 1);
        RasFree(dst);
    }
    RasFree(src);
}

TEST(Depth, PaletteReductionToTheColoursUsed)
{
    std::vector<DWORD> pal(16);
    for (int i = 0; i < 16; i++)
        pal[i] = Rgb(i * 16, 255 - i * 16, i);
    BMIF *src = MakePic(4, 7, 2, pal);
    for (int x = 0; x < 7; x++) {
        SetIndex(src, x, 0, 12);
        SetIndex(src, x, 1, x < 3 ? 12 : 5);
    }
    BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, 1);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(dst->biBitCount, 1);
    EXPECT_EQ(dst->biClrUsed, 2u);
    EXPECT_EQ(PalAt(dst, 0), pal[5]);  // smaller red first
    EXPECT_EQ(PalAt(dst, 1), pal[12]);
    for (int x = 0; x < 7; x++) {
        EXPECT_EQ(GetIndex(dst, x, 0), 1);
        EXPECT_EQ(GetIndex(dst, x, 1), x < 3 ? 1 : 0);
    }
    RasFree(dst);
    RasFree(src);
}

TEST(Depth, FourthByteDroppedAndWrittenAsZero)
{
    BMIF *src = MakePic(32, 3, 2);
    Set32(src, 0, 0, 0xAB102030);
    Set32(src, 2, 1, 0xFFFFFFFF);
    BMIF *d24 = RasConvOneDataBitPerPixel(src, 0, nullptr, 24);
    ASSERT_NE(d24, nullptr);
    EXPECT_EQ(ColourAt(d24, 0, 0), 0x102030u);
    EXPECT_EQ(ColourAt(d24, 2, 1), 0xFFFFFFu);
    BMIF *d32 = RasConvOneDataBitPerPixel(d24, 0, nullptr, 32);
    ASSERT_NE(d32, nullptr);
    EXPECT_EQ(Get32(d32, 0, 0), 0x00102030u);
    EXPECT_EQ(Get32(d32, 2, 1), 0x00FFFFFFu);
    RasFree(d32);
    RasFree(d24);
    RasFree(src);
}

TEST(Depth, SixteenBitChannelRulesBothWays)
{
    struct Case {
        int v8;      // 8-bit channel
        int v5;      // its 5-bit value
        int back8;   // the 5-bit value expanded again
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {8, 0, 0}, {9, 1, 15}, {16, 1, 15}, {17, 2, 23}, {248, 30, 247}, {249, 31, 255}, {255, 31, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v8);
        BMIF *src = MakePic(24, 1, 1);
        SetRgb(src, 0, 0, Rgb(c.v8, 0, 255));
        BMIF *d16 = RasConvOneDataBitPerPixel(src, 0, nullptr, 16);
        ASSERT_NE(d16, nullptr);
        WORD w = *(WORD *)RasBmifBits(d16);
        EXPECT_EQ(w, (WORD)((c.v5 << 10) | 31));
        BMIF *d24 = RasConvOneDataBitPerPixel(d16, 0, nullptr, 24);
        ASSERT_NE(d24, nullptr);
        EXPECT_EQ(ColourAt(d24, 0, 0), Rgb(c.back8, 0, 255));
        RasFree(d24);
        RasFree(d16);
        RasFree(src);
    }
    // 0x7FFF is white; bit 15 is ignored on reading and written as 0.
    BMIF *w16 = MakePic(16, 2, 1);
    ((WORD *)RasBmifBits(w16))[0] = 0x7FFF;
    ((WORD *)RasBmifBits(w16))[1] = 0xFFFF;
    BMIF *w32 = RasConvOneDataBitPerPixel(w16, 0, nullptr, 32);
    ASSERT_NE(w32, nullptr);
    EXPECT_EQ(Get32(w32, 0, 0), 0x00FFFFFFu);
    EXPECT_EQ(Get32(w32, 1, 0), 0x00FFFFFFu);
    BMIF *back = RasConvOneDataBitPerPixel(w32, 0, nullptr, 16);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(((WORD *)RasBmifBits(back))[0], 0x7FFF);
    EXPECT_EQ(((WORD *)RasBmifBits(back))[1], 0x7FFF);
    RasFree(back);
    RasFree(w32);
    RasFree(w16);
}

TEST(Depth, KeyOfSixteenBitFrameFollowsTheExpansion)
{
    struct Case {
        int in, out;
    } cases[] = {{8, 0}, {9, 15}, {255, 255}};
    for (const Case &c : cases) {
        for (int bpp : {24, 32}) {
            BMIF *src = MakePic(16, 2, 2);
            BYTE key[4] = {(BYTE)c.in, (BYTE)c.in, (BYTE)c.in, 0};
            BMIF *dst = RasConvOneDataBitPerPixel(src, 1, key, bpp);
            ASSERT_NE(dst, nullptr);
            EXPECT_EQ(key[0], c.out);
            EXPECT_EQ(key[1], c.out);
            EXPECT_EQ(key[2], c.out);
            RasFree(dst);
            RasFree(src);
        }
    }
}

TEST(Depth, SameDepthReturnsTheRecordItselfAndBadInputFails)
{
    BMIF *src = MakePic(24, 4, 4);
    EXPECT_EQ(RasConvOneDataBitPerPixel(src, 0, nullptr, 24), src);
    EXPECT_EQ(RasConvKomaBitPerPixel(&src, 0, nullptr, 24), 1);
    EXPECT_EQ(RasConvOneDataBitPerPixel(nullptr, 0, nullptr, 8), nullptr);
    src->biBitCount = 0;
    EXPECT_EQ(RasConvOneDataBitPerPixel(src, 0, nullptr, 8), nullptr);
    src->biBitCount = 33;
    EXPECT_EQ(RasConvOneDataBitPerPixel(src, 0, nullptr, 8), nullptr);
    src->biBitCount = 24;
    RasFree(src);
    BMIF *none = nullptr;
    EXPECT_EQ(RasConvKomaBitPerPixel(&none, 0, nullptr, 8), 0);
    EXPECT_EQ(RasConvDataBitPerPixel(nullptr, 8), 0);
}

TEST(Depth, ProducedDepthRoundsUp)
{
    struct Case {
        int bpp, produced;
    } cases[] = {{0, 1}, {2, 4}, {3, 4}, {5, 8}, {12, 16}, {20, 24}, {30, 32}, {64, 32}};
    BMIF *src = MakePic(24, 3, 3);
    for (const Case &c : cases) {
        BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, c.bpp);
        ASSERT_NE(dst, nullptr) << c.bpp;
        EXPECT_EQ(dst->biBitCount, c.produced) << c.bpp;
        RasFree(dst);
    }
    RasFree(src);
}

// Pixels whose index lies beyond the palette stand for entry 0 on every path.
TEST(Depth, IndexBeyondThePaletteTakesEntryZero)
{
    BMIF *src = MakePic(8, 4, 1, {Rgb(1, 2, 3), Rgb(250, 250, 250)});
    SetIndex(src, 0, 0, 1);
    SetIndex(src, 1, 0, 200);
    SetIndex(src, 2, 0, 255);
    SetIndex(src, 3, 0, 0);
    BMIF *d24 = RasConvOneDataBitPerPixel(src, 0, nullptr, 24);
    ASSERT_NE(d24, nullptr);
    EXPECT_EQ(ColourAt(d24, 0, 0), Rgb(250, 250, 250));
    EXPECT_EQ(ColourAt(d24, 1, 0), Rgb(1, 2, 3));
    EXPECT_EQ(ColourAt(d24, 2, 0), Rgb(1, 2, 3));
    BMIF *d1 = RasConvOneDataBitPerPixel(src, 0, nullptr, 1);
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(PalAt(d1, 0), Rgb(1, 2, 3));
    EXPECT_EQ(GetIndex(d1, 0, 0), 1);
    EXPECT_EQ(GetIndex(d1, 1, 0), 0);
    EXPECT_EQ(GetIndex(d1, 2, 0), 0);
    RasFree(d1);
    RasFree(d24);
    RasFree(src);

    // Quantiser path: 20 palette colours into 4 bits, with stray indices.
    std::vector<DWORD> pal;
    for (int i = 0; i < 20; i++)
        pal.push_back(Rgb(i * 12, 0, 0));
    BMIF *q = MakePic(8, 40, 2, pal);
    for (int x = 0; x < 40; x++) {
        SetIndex(q, x, 0, x % 20);
        SetIndex(q, x, 1, 255);
    }
    BMIF *d4 = RasConvOneDataBitPerPixel(q, 0, nullptr, 4);
    ASSERT_NE(d4, nullptr);
    EXPECT_EQ(d4->biBitCount, 4);
    for (int x = 0; x < 40; x++)
        EXPECT_EQ(GetIndex(d4, x, 1), GetIndex(d4, 0, 0)) << x;  // as entry 0
    RasFree(d4);
    RasFree(q);
}

TEST(Quantiser, ColoursInFewerCellsThanWantedTakeCellCentresMostUsedFirst)
{
    // 300 colours in 200 cells: cells differ in red; pairs of colours share a cell.
    BMIF *src = MakePic(24, 300, 3);
    std::set<int> cells;
    for (int i = 0; i < 300; i++) {
        int cell = i % 200;                   // 200 cells: red 5 bits x green 3 values
        int r5 = cell % 32, g5 = cell / 32;   // g5 0..6
        int r = r5 ? r5 * 8 + 1 + (i / 200) : (i / 200);  // two shades inside the cell
        int g = g5 ? g5 * 8 + 2 : 0;
        for (int y = 0; y < 3; y++)
            SetRgb(src, i, y, Rgb(r, g, 0));
        if (i < 40)  // the first 40 cells get extra pixels in row 2
            SetRgb(src, i, 2, Rgb(r, g, 0));
        cells.insert(cell);
    }
    ASSERT_EQ(DistinctColours(src).size(), 300u);
    BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, 8);
    ASSERT_NE(dst, nullptr);
    std::set<DWORD> used = DistinctColours(dst);
    EXPECT_EQ(used.size(), 200u);
    for (DWORD c : used) {
        int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
        EXPECT_TRUE(r == 0 || (r & 7) == 7) << std::hex << c;
        EXPECT_TRUE(g == 0 || (g & 7) == 7) << std::hex << c;
        EXPECT_EQ(b, 0);
    }
    // Cells holding two colours (pixels 6) come before those holding one (3).
    std::vector<int> counts(256, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 300; x++)
            counts[GetIndex(dst, x, y)]++;
    for (int i = 1; i < 200; i++)
        EXPECT_GE(counts[i - 1], counts[i]) << i;
    RasFree(dst);
    RasFree(src);
}

TEST(Quantiser, EquallyUsedClustersOrderedByTheInsertionSearch)
{
    // Four colours in two cells reduced to 1 bit: the quantiser keeps both cells. With
    // equal counts the later (higher) cell is inserted in front of the earlier one;
    // otherwise the more used cell comes first.
    struct Case {
        int extraLow, extraHigh;  // extra pixels of each cell
        DWORD first, second;
    } cases[] = {{0, 0, Rgb(103, 0, 0), Rgb(15, 0, 0)},
                 {1, 0, Rgb(15, 0, 0), Rgb(103, 0, 0)},
                 {0, 1, Rgb(103, 0, 0), Rgb(15, 0, 0)}};
    for (const Case &c : cases) {
        BMIF *src = MakePic(24, 6, 1);
        SetRgb(src, 0, 0, Rgb(10, 0, 0));
        SetRgb(src, 1, 0, Rgb(12, 0, 0));
        SetRgb(src, 2, 0, Rgb(100, 0, 0));
        SetRgb(src, 3, 0, Rgb(101, 0, 0));
        SetRgb(src, 4, 0, c.extraLow ? Rgb(10, 0, 0) : c.extraHigh ? Rgb(100, 0, 0) : Rgb(10, 0, 0));
        SetRgb(src, 5, 0, c.extraLow ? Rgb(12, 0, 0) : c.extraHigh ? Rgb(100, 0, 0) : Rgb(100, 0, 0));
        BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, 1);
        ASSERT_NE(dst, nullptr);
        EXPECT_EQ(PalAt(dst, 0), c.first) << c.extraLow << c.extraHigh;
        EXPECT_EQ(PalAt(dst, 1), c.second) << c.extraLow << c.extraHigh;
        EXPECT_EQ(ColourAt(dst, 0, 0), Rgb(15, 0, 0));
        EXPECT_EQ(ColourAt(dst, 3, 0), Rgb(103, 0, 0));
        RasFree(dst);
        RasFree(src);
    }
}

TEST(Quantiser, IsolatedSmallClusterWaitsForAWiderWindow)
{
    // A dense group of cells near black plus one lone pixel far away (white). Reduced to
    // 4 bits, the lone cluster is the least used but has no neighbour within the first
    // windows; the dense group merges first and the lone colour survives as itself.
    BMIF *src = MakePic(24, 40, 1);
    for (int i = 0; i < 39; i++)
        SetRgb(src, i, 0, Rgb((i % 13) * 8 + 7, (i / 13) * 8 + 7, 7));
    SetRgb(src, 39, 0, Rgb(255, 255, 255));
    BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, 4);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(ColourAt(dst, 39, 0), Rgb(255, 255, 255));
    RasFree(dst);
    RasFree(src);
}

TEST(Quantiser, KeyColourInThePictureMovesToTheHighestEmptyCell)
{
    BMIF *src = ManyColours(400, 40, 20);
    SetRgb(src, 3, 4, Rgb(10, 20, 30));
    SetRgb(src, 5, 6, Rgb(10, 20, 30));
    BYTE key[4] = {30, 20, 10, 0};
    BMIF *dst = RasConvOneDataBitPerPixel(src, 1, key, 8);
    ASSERT_NE(dst, nullptr);
    // No colour has all channels at 249 or above, so cell 32767 is free: white.
    EXPECT_EQ(key[0], 255);
    EXPECT_EQ(key[1], 255);
    EXPECT_EQ(key[2], 255);
    // The source's key pixels were recoloured to the new key; they are its only pixels
    // of that colour in the result, and it is the last palette entry in use.
    EXPECT_EQ(ColourAt(src, 3, 4), Rgb(255, 255, 255));
    EXPECT_EQ(ColourAt(src, 5, 6), Rgb(255, 255, 255));
    int keyIndex = GetIndex(dst, 3, 4);
    EXPECT_EQ(GetIndex(dst, 5, 6), keyIndex);
    EXPECT_EQ(PalAt(dst, keyIndex), Rgb(255, 255, 255));
    for (int i = keyIndex + 1; i < 256; i++)
        EXPECT_EQ(PalAt(dst, i), 0u);
    int keyPixels = 0;
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++)
            keyPixels += GetIndex(dst, x, y) == keyIndex;
    EXPECT_EQ(keyPixels, 2);
    RasFree(dst);
    RasFree(src);
}

TEST(Quantiser, KeyColourMissingFromThePictureIsTheLastEntry)
{
    BMIF *src = ManyColours(400, 40, 20);
    BYTE key[4] = {1, 254, 3, 0};  // no pixel has it
    BMIF *dst = RasConvOneDataBitPerPixel(src, 1, key, 8);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(key[0], 1);
    EXPECT_EQ(key[1], 254);
    EXPECT_EQ(key[2], 3);
    int last = 255;
    while (last > 0 && PalAt(dst, last) == 0)
        last--;
    EXPECT_EQ(PalAt(dst, last), Rgb(3, 254, 1));
    EXPECT_LE(last, 255);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 40; x++)
            ASSERT_NE(GetIndex(dst, x, y), last);
    RasFree(dst);
    RasFree(src);
}

TEST(Quantiser, SixteenAndPaletteSourcesReduce)
{
    BMIF *src = MakePic(16, 64, 32);
    WORD *w = (WORD *)RasBmifBits(src);
    for (int i = 0; i < 64 * 32; i++)
        w[i] = (WORD)(i * 16 + 0x8000 * (i & 1));
    for (int bpp : {1, 4, 8}) {
        BMIF *dst = RasConvOneDataBitPerPixel(src, 0, nullptr, bpp);
        ASSERT_NE(dst, nullptr) << bpp;
        EXPECT_EQ(dst->biBitCount, bpp);
        EXPECT_EQ(dst->biClrUsed, (DWORD)(1 << bpp));
        RasFree(dst);
    }
    RasFree(src);
}

TEST(Quantiser, WantedCountOfZeroReturnsPromptly)
{
    // A one-entry palette with a key: nothing is left for the picture's own colours.
    BMIF *src = ManyColours(40, 10, 10);
    src->biClrUsed = 1;  // palette length 1 for a 24-bit picture
    src->biClrImportant = 1;
    BYTE key[4] = {0, 0, 0, 0};
    BMIF *dst = RasConvOneDataBitPerPixel(src, 1, key, 1);
    EXPECT_EQ(dst, nullptr);
    RasFree(dst);
    RasFree(src);
}

TEST(Quantiser, OutOfMemoryLeavesSourceAndKeyUntouched)
{
    BMIF *src = ManyColours(400, 40, 20);
    SetRgb(src, 3, 4, Rgb(10, 20, 30));
    int size = RasGetBMIFSize(src);
    std::vector<BYTE> before((BYTE *)src, (BYTE *)src + size);
    static MemoryHog hog;
    BYTE key[4] = {30, 20, 10, 0};
    // No room at all, then room for the result but not for the quantiser's tables.
    BMIF *none = nullptr, *partial = nullptr;
    int code1 = 0;
    void *room = RasMalloc(32 * 1024);
    hog.Fill();
    none = RasConvOneDataBitPerPixel(src, 1, key, 8);
    code1 = RasGetErrorAndWarningCode();
    RasFree(room);
    partial = RasConvOneDataBitPerPixel(src, 1, key, 8);
    hog.Release();
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(code1, RasErrNoMemory);
    EXPECT_EQ(partial, nullptr);
    EXPECT_EQ(key[0], 30);
    EXPECT_EQ(key[1], 20);
    EXPECT_EQ(key[2], 10);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), (BYTE *)src));
    // With memory back the same call succeeds and moves the key.
    BMIF *dst = RasConvOneDataBitPerPixel(src, 1, key, 8);
    ASSERT_NE(dst, nullptr);
    EXPECT_EQ(key[2], 255);
    RasFree(dst);
    RasFree(src);
}

TEST(Depth, RecordConversionStopsAtTheFirstFailure)
{
    RasFileData rec;
    MakeRecord(&rec, 3, 4, 4);
    rec.koma[0].image = MakePic(24, 4, 4);
    rec.koma[1].image = nullptr;
    rec.koma[2].image = MakePic(24, 4, 4);
    EXPECT_EQ(RasConvDataBitPerPixel(&rec, 8), 0);
    EXPECT_EQ(rec.koma[0].image->biBitCount, 8);
    EXPECT_EQ(rec.koma[2].image->biBitCount, 24);
    RasFileFreeData(&rec);
    RasFileData empty = {};
    EXPECT_EQ(RasConvDataBitPerPixel(&empty, 8), 1);
}

TEST(Depth, KeyFollowsThePaletteOnExactReduction)
{
    RasFileData rec;
    MakeRecord(&rec, 1, 4, 4);
    BMIF *img = MakePic(24, 4, 4);
    for (int i = 0; i < 16; i++)
        SetRgb(img, i % 4, i / 4, Rgb(i * 3, 7, 9));
    rec.koma[0].image = img;
    rec.koma[0].flags = RAS_KOMA_KEYVALID;
    rec.koma[0].keyRed = 6;
    rec.koma[0].keyGreen = 7;
    rec.koma[0].keyBlue = 9;
    rec.koma[0].keyZero = 5;
    EXPECT_EQ(RasConvDataBitPerPixel(&rec, 4), 1);
    BMIF *d = rec.koma[0].image;
    EXPECT_EQ(d->biBitCount, 4);
    EXPECT_EQ(PalAt(d, GetIndex(d, 2, 0)), Rgb(6, 7, 9));
    EXPECT_EQ(rec.koma[0].keyRed, 6);
    EXPECT_EQ(rec.koma[0].keyZero, 0);
    RasFileFreeData(&rec);
}

}  // namespace
