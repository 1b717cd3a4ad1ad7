#include <gtest/gtest.h>
#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "picture_util.h"
#include "pixhub.h"
#include "testutil.h"

namespace {

const int kDepths[] = {1, 4, 8, 16, 24, 32};

// Channel c (0 blue, 1 green, 2 red) of a 24-bit picture's pixel at (x, y).
int Channel(const BMIF *b, int x, int y, int c)
{
    return (GetPixel(b, x, y) >> (8 * c)) & 0xFF;
}

TEST(Resize, NearestHalvingMatchesIndependentSampling)
{
    // ImageMagick's -sample of the same picture (as its colours) picks the same pixels.
    ResetChecks("resize");
    for (int depth : kDepths) {
        for (int size : {0, 1}) {
            int w = size ? 37 : 16, h = size ? 21 : 10;
            int ow = w / 2, oh = h / 2;
            SCOPED_TRACE(depth * 100 + size);
            BMIF *src = MakePicture(depth, w, h, 7 + depth);
            ASSERT_NE(src, nullptr);
            std::vector<BYTE> alpha = MakePlane(w, h, 99 + depth);
            BMIF *out = nullptr;
            BYTE *outAlpha = nullptr;
            ASSERT_EQ(RasConvOneDataMagSizeWithAlpha(&out, &outAlpha, src, alpha.data(), ow, oh, 0, nullptr), 1);
            ASSERT_NE(out, nullptr);
            ASSERT_NE(outAlpha, nullptr);
            EXPECT_EQ(out->biBitCount, depth);
            EXPECT_EQ(out->biWidth, ow);
            EXPECT_EQ(out->biHeight, oh);
            // Odd source columns and rows (image rows counted from the top).
            for (int y = 0; y < oh; y++)
                for (int x = 0; x < ow; x++) {
                    ASSERT_EQ(GetPixel(out, x, y), GetPixel(src, 2 * x + 1, 2 * y + 1)) << x << "," << y;
                    ASSERT_EQ(PlaneAt(outAlpha, ow, oh, x, y), PlaneAt(alpha.data(), w, h, 2 * x + 1, 2 * y + 1));
                }
            std::string base = "d" + std::to_string(depth) + "_" + std::to_string(w);
            WritePpm("resize/" + base + "_src.ppm", src);
            WritePpm("resize/" + base + "_out.ppm", out);
            WritePgm("resize/" + base + "_asrc.pgm", alpha.data(), w, h);
            WritePgm("resize/" + base + "_aout.pgm", outAlpha, ow, oh);
            std::string dims = std::to_string(ow) + " " + std::to_string(oh) + " ";
            AddCheck("resize", "sample " + dims + base + "_src.ppm " + base + "_out.ppm");
            AddCheck("resize", "sample " + dims + base + "_asrc.pgm " + base + "_aout.pgm");
            RasFree(out);
            RasFree(outAlpha);
            RasFree(src);
        }
    }
    // A non-integral ratio too (7 to 3 columns, 9 to 4 rows).
    BMIF *src = MakePicture(24, 7, 9, 5);
    BMIF *out = RasConvOneDataMagSize(src, 3, 4, 0, nullptr);
    ASSERT_NE(out, nullptr);
    WritePpm("resize/odd_src.ppm", src);
    WritePpm("resize/odd_out.ppm", out);
    AddCheck("resize", "sample 3 4 odd_src.ppm odd_out.ppm");
    RasFree(out);
    RasFree(src);
}

TEST(Resize, NearestDoublingRepeatsEachPixel)
{
    BMIF *src = MakePicture(4, 5, 3, 11);
    BMIF *out = RasConvOneDataMagSize(src, 10, 6, 4, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->biBitCount, 4);
    EXPECT_EQ(memcmp(RasBmifPalette(out), RasBmifPalette(src), 16 * 4), 0);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 10; x++)
            ASSERT_EQ(GetPixel(out, x, y), GetPixel(src, x / 2, y / 2));
    RasFree(out);
    RasFree(src);
}

TEST(Resize, NearestCarriesAPaletteLongerThanTheDepthsTable)
{
    // A 1-bit picture with a 16-entry table and a 4-bit one with 40: the whole table goes
    // along, into a record with room for it, and the rows stay inside the block.
    struct Case {
        int depth, entries;
    } cases[] = {{1, 16}, {4, 40}, {8, 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        BMIF *src = MakePicture(c.depth, 9, 5, 3, c.entries);
        ASSERT_NE(src, nullptr);
        BMIF *out = RasConvOneDataMagSize(src, 31, 17, 0, nullptr);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(RasGetColorCntFromBMIF(out), c.entries);
        EXPECT_EQ(memcmp(RasBmifPalette(out), RasBmifPalette(src), 4 * c.entries), 0);
        EXPECT_GE(RasVMsize(out), RasGetBMIFSize(out));
        for (int y = 0; y < 17; y++)
            for (int x = 0; x < 31; x++)
                ASSERT_EQ(ColourAt(out, x, y), ColourAt(src, (int)((x + 0.5) / (31 / 9.0)), (int)((y + 0.5) / (17 / 5.0))));
        RasFree(out);
        RasFree(src);
    }
}

TEST(Resize, SmoothDoublingWeighsTwelveAndFour)
{
    BMIF *src = MakePicture(24, 6, 1, 21);
    BMIF *out = RasConvOneDataMagSize(src, 12, 1, 2, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->biBitCount, 24);
    for (int c = 0; c < 3; c++) {
        for (int k = 0; k < 5; k++) {
            int p0 = Channel(src, k, 0, c), p1 = Channel(src, k + 1, 0, c);
            EXPECT_EQ(Channel(out, 2 * k, 0, c), (12 * p0 + 4 * p1) / 16) << k;
            EXPECT_EQ(Channel(out, 2 * k + 1, 0, c), (4 * p0 + 12 * p1) / 16) << k;
        }
        EXPECT_EQ(Channel(out, 10, 0, c), Channel(src, 5, 0, c));
        EXPECT_EQ(Channel(out, 11, 0, c), Channel(src, 5, 0, c));
    }
    RasFree(out);
    RasFree(src);
}

TEST(Resize, SmoothDoublingInBothDirections)
{
    // Rows follow the same rule as columns, counted from the top image row: output row 0
    // is 12 parts source row 0 and 4 parts row 1; the last two output rows repeat the last.
    auto weights = [](int i, int m, int *j, int w[2]) {
        int k = i / 2;
        if (k >= m - 1) {
            j[0] = j[1] = m - 1, w[0] = 16, w[1] = 0;
        } else {
            j[0] = k, j[1] = k + 1;
            w[0] = i % 2 ? 4 : 12, w[1] = 16 - w[0];
        }
    };
    BMIF *src = MakePicture(24, 4, 3, 77);
    BMIF *out = RasConvOneDataMagSize(src, 8, 6, 2, nullptr);
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < 6; y++)
        for (int x = 0; x < 8; x++) {
            int jx[2], wx[2], jy[2], wy[2];
            weights(x, 4, jx, wx);
            weights(y, 3, jy, wy);
            for (int c = 0; c < 3; c++) {
                int sum = 0;
                for (int a = 0; a < 2; a++)
                    for (int b = 0; b < 2; b++)
                        sum += wx[a] * wy[b] * Channel(src, jx[a], jy[b], c);
                ASSERT_EQ(Channel(out, x, y, c), sum / 256) << x << "," << y;
            }
        }
    RasFree(out);
    RasFree(src);
}

TEST(Resize, SmoothSameSizeTakesASeventeenthOfTheNeighbours)
{
    // 2-D weights 256, 16, 16, 1 over 289: right-hand neighbour and the pixel below.
    for (int depth : {8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        BMIF *src = MakePicture(depth, 5, 4, 31);
        BMIF *out = RasConvOneDataMagSize(src, 5, 4, 2, nullptr);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->biBitCount, 24);
        for (int y = 0; y < 4; y++) {
            for (int x = 0; x < 5; x++) {
                int sum[3] = {0, 0, 0}, total = 0;
                for (int dy = 0; dy <= (y < 3 ? 1 : 0); dy++)
                    for (int dx = 0; dx <= (x < 4 ? 1 : 0); dx++) {
                        int wt = (dx ? 1 : 16) * (dy ? 1 : 16);
                        Rgb c = ColourAt(src, x + dx, y + dy);
                        sum[0] += wt * c.b, sum[1] += wt * c.g, sum[2] += wt * c.r;
                        total += wt;
                    }
                for (int c = 0; c < 3; c++)
                    ASSERT_EQ(Channel(out, x, y, c), sum[c] / total) << x << "," << y;
            }
        }
        RasFree(out);
        RasFree(src);
    }
}

TEST(Resize, SmoothShrinkAveragesAreas)
{
    // Halving: each output pixel weighs its 2 x 2 block by 8 x 8 and the next column and
    // row (zero overlap) by 1.
    BMIF *src = MakePicture(24, 8, 6, 41);
    BMIF *out = RasConvOneDataMagSize(src, 4, 3, 2, nullptr);
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
            int wx[3] = {8, 8, x < 3 ? 1 : 0}, wy[3] = {8, 8, y < 2 ? 1 : 0};
            for (int c = 0; c < 3; c++) {
                int sum = 0, total = 0;
                for (int j = 0; j < 3; j++)
                    for (int i = 0; i < 3; i++) {
                        if (!wx[i] || !wy[j])
                            continue;
                        sum += wx[i] * wy[j] * Channel(src, 2 * x + i, 2 * y + j, c);
                        total += wx[i] * wy[j];
                    }
                ASSERT_EQ(Channel(out, x, y, c), sum / total) << x << "," << y;
            }
        }
    RasFree(out);
    RasFree(src);
}

TEST(Resize, OneBitSmoothGivesARamp)
{
    RGBQUAD table[2] = {{10, 20, 30, 0}, {250, 240, 200, 0}};
    BMIF *src = RasCreateSameParamBMIF(table, 2, 8, 8, 1);
    ASSERT_NE(src, nullptr);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            SetPixel(src, x, y, x >= 4);
    BMIF *out = RasConvOneDataMagSize(src, 3, 3, 2, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->biBitCount, 8);
    EXPECT_EQ(RasGetColorCntFromBMIF(out), 256);
    const RGBQUAD *pal = RasBmifPalette(out);
    EXPECT_EQ(memcmp(&pal[0], &table[0], 4), 0);
    EXPECT_EQ(memcmp(&pal[255], &table[1], 4), 0);
    EXPECT_EQ(pal[128].rgbBlue, (int)(10 + 240 * 128 / 255.0 + 0.5));
    EXPECT_EQ(pal[1].rgbRed, (int)(30 + 170 / 255.0 + 0.5));
    // Left column all 0, right column all 255, the middle a mix weighted by set bits.
    for (int y = 0; y < 3; y++) {
        EXPECT_EQ(GetPixel(out, 0, y), 0u);
        EXPECT_EQ(GetPixel(out, 2, y), 255u);
        DWORD mid = GetPixel(out, 1, y);
        EXPECT_GT(mid, 0u);
        EXPECT_LT(mid, 255u);
    }
    RasFree(out);
    RasFree(src);
}

TEST(Resize, BackToTheSourceDepth)
{
    // Black left half, white right half: smoothing makes greys at the border, and flags 6
    // takes the picture back to 1 bit with black and white halves.
    RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    BMIF *src = RasCreateSameParamBMIF(table, 2, 16, 16, 1);
    ASSERT_NE(src, nullptr);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            SetPixel(src, x, y, x >= 8);
    BMIF *grey = RasConvOneDataMagSize(src, 8, 8, 2, nullptr);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey->biBitCount, 8);
    EXPECT_EQ(GetPixel(grey, 3, 0), 255u / 17);  // 1 part white in 17
    RasFree(grey);
    BMIF *out = RasConvOneDataMagSize(src, 8, 8, 6, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->biBitCount, 1);
    EXPECT_EQ(RasGetColorCntFromBMIF(out), 2);
    // (The depth conversion chooses the two colours; the border grey joins the black side.)
    DWORD left = GetPixel(out, 0, 0), right = GetPixel(out, 7, 0);
    EXPECT_NE(left, right);
    EXPECT_LT(ColourAt(out, 0, 0).r, 16);
    EXPECT_EQ(ColourAt(out, 7, 0), (Rgb{255, 255, 255}));
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++)
            ASSERT_EQ(GetPixel(out, x, y), x < 4 ? left : right) << x << "," << y;
    RasFree(out);
    RasFree(src);

    // Other depths come back to their own depth; nearest and 24 bits stay as they are.
    for (int depth : {4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        BMIF *pic = MakePicture(depth, 12, 10, 3);
        for (int flags : {4, 6, 7}) {
            const BYTE key[3] = {0, 0, 0};
            BMIF *r = RasConvOneDataMagSize(pic, 7, 5, flags, key);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->biBitCount, depth);
            EXPECT_EQ(r->biWidth, 7);
            RasFree(r);
        }
        RasFree(pic);
    }
}

TEST(Resize, KeyColourStaysOutOfTheAverages)
{
    // Left half the key colour, right half one plain colour: with the key kept out, every
    // output pixel is exactly one of the two; without, the border pixels mix them.
    const BYTE key[3] = {255, 0, 255};
    const DWORD plain = 0x1E140A;  // B 10, G 20, R 30
    BMIF *src = RasCreateClearBMIFStruct(1, 24, 11, 5);
    ASSERT_NE(src, nullptr);
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 11; x++)
            SetPixel(src, x, y, x < 5 ? 0xFF00FF : plain);
    struct Case {
        int w, h;
    } sizes[] = {{7, 3}, {4, 4}, {23, 9}};
    for (const Case &c : sizes) {
        SCOPED_TRACE(c.w);
        BMIF *kept = RasConvOneDataMagSize(src, c.w, c.h, 3, key);
        BMIF *mixed = RasConvOneDataMagSize(src, c.w, c.h, 2, key);
        ASSERT_NE(kept, nullptr);
        ASSERT_NE(mixed, nullptr);
        int keys = 0, plains = 0, mixes = 0;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                DWORD v = GetPixel(kept, x, y);
                EXPECT_TRUE(v == 0xFF00FF || v == plain) << x << "," << y << " " << std::hex << v;
                keys += v == 0xFF00FF;
                plains += v == plain;
                DWORD m = GetPixel(mixed, x, y);
                mixes += m != 0xFF00FF && m != plain;
            }
        EXPECT_GT(keys, 0);
        EXPECT_GT(plains, 0);
        EXPECT_GT(mixes, 0);
        RasFree(kept);
        RasFree(mixed);
    }
    RasFree(src);

    // A 1-bit picture: the key is found in its table; key-dominated pixels take its ramp end.
    RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 0, 255, 0}};
    BMIF *bits = RasCreateSameParamBMIF(table, 2, 8, 2, 1);
    ASSERT_NE(bits, nullptr);
    for (int x = 0; x < 8; x++)
        for (int y = 0; y < 2; y++)
            SetPixel(bits, x, y, x < 3);
    BMIF *out = RasConvOneDataMagSize(bits, 3, 1, 3, key);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(GetPixel(out, 0, 0), 255u);  // mostly key: the key's entry end of the ramp
    EXPECT_EQ(GetPixel(out, 2, 0), 0u);
    EXPECT_EQ(GetPixel(out, 1, 0), 0u);    // only unset bits are counted there
    RasFree(out);
    RasFree(bits);
}

TEST(Resize, AlphaPlaneFollowsThePicture)
{
    // A grey picture whose grey equals the alpha value: the plane comes out equal to the
    // picture's channel, for both methods and for shrinking and enlarging.
    const int w = 13, h = 9;
    std::vector<BYTE> alpha = MakePlane(w, h, 5);
    BMIF *src = RasCreateClearBMIFStruct(1, 24, w, h);
    ASSERT_NE(src, nullptr);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            SetPixel(src, x, y, PlaneAt(alpha.data(), w, h, x, y) * 0x010101u);
    struct Case {
        int w, h, flags;
    } cases[] = {{5, 4, 0}, {30, 19, 0}, {5, 4, 2}, {30, 19, 2}, {13, 9, 2}, {7, 20, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w * 100 + c.flags);
        BMIF *out = nullptr;
        BYTE *outAlpha = nullptr;
        ASSERT_EQ(RasConvOneDataMagSizeWithAlpha(&out, &outAlpha, src, alpha.data(), c.w, c.h, c.flags, nullptr), 1);
        ASSERT_NE(outAlpha, nullptr);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                ASSERT_EQ(PlaneAt(outAlpha, c.w, c.h, x, y), Channel(out, x, y, 0)) << x << "," << y;
        RasFree(out);
        RasFree(outAlpha);
    }
    // Without a plane only the picture is made.
    BMIF *out = nullptr;
    BYTE *outAlpha = (BYTE *)1;
    ASSERT_EQ(RasConvOneDataMagSizeWithAlpha(&out, &outAlpha, src, nullptr, 3, 3, 2, nullptr), 1);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(outAlpha, nullptr);
    RasFree(out);
    RasFree(src);
}

TEST(Resize, SizesBelowOneCountAsOne)
{
    BMIF *src = MakePicture(24, 6, 4, 1);
    for (int flags : {0, 2}) {
        BMIF *out = RasConvOneDataMagSize(src, 0, -5, flags, nullptr);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->biWidth, 1);
        EXPECT_EQ(out->biHeight, 1);
        RasFree(out);
    }
    RasFree(src);
}

TEST(Resize, SinglePaletteEntryIsNotSmoothed)
{
    RGBQUAD one = {1, 2, 3, 0};
    BMIF *src = RasCreateSameParamBMIF(&one, 1, 4, 4, 8);
    ASSERT_NE(src, nullptr);
    memset(RasBmifBits(src), 0, RasStride(4, 8) * 4);
    BMIF *out = RasConvOneDataMagSize(src, 8, 8, 2, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->biBitCount, 8);
    EXPECT_EQ(RasGetColorCntFromBMIF(out), 1);
    RasFree(out);
    RasFree(src);
}

// Progress callback recording its calls; cancels at call number g_cancelAt (0 = never).
int g_calls, g_cancelAt, g_lastTotal, g_lastDone;
int CALLBACK Progress(int total, int done)
{
    g_calls++;
    g_lastTotal = total;
    g_lastDone = done;
    return g_cancelAt == 0 || g_calls < g_cancelAt;
}

// Bytes of committed memory in the whole address space (blocks made and not freed show
// here even when their pages were never touched).
SIZE_T CommittedBytes()
{
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    BYTE *p = nullptr;
    while (VirtualQuery(p, &mbi, sizeof mbi) == sizeof mbi) {
        if (mbi.State == MEM_COMMIT)
            total += mbi.RegionSize;
        BYTE *next = (BYTE *)mbi.BaseAddress + mbi.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return total;
}

TEST(Resize, ProgressAfterEveryOutputRow)
{
    BMIF *src = MakePicture(24, 20, 20, 2);
    std::vector<BYTE> alpha = MakePlane(20, 20, 3);
    for (int flags : {0, 2}) {
        g_calls = 0, g_cancelAt = 0;
        BMIF *out = RasConvOneDataMagSize2(src, 9, 7, flags, nullptr, Progress);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(g_calls, 7);
        EXPECT_EQ(g_lastTotal, 7);
        EXPECT_EQ(g_lastDone, 7);
        RasFree(out);
        // The plane reports its rows too.
        g_calls = 0;
        BYTE *outAlpha = nullptr;
        ASSERT_EQ(RasConvOneDataMagSizeWithAlpha2(&out, &outAlpha, src, alpha.data(), 9, 7, flags, nullptr, Progress), 1);
        EXPECT_EQ(g_calls, 14);
        RasFree(out);
        RasFree(outAlpha);
    }
    RasFree(src);
}

TEST(Resize, CancelReturnsNothingAndKeepsNothing)
{
    BMIF *src = MakePicture(24, 600, 400, 4);
    std::vector<BYTE> alpha = MakePlane(600, 400, 5);
    ASSERT_NE(src, nullptr);
    const BYTE key[3] = {1, 2, 3};
    for (int flags : {0, 2, 3}) {
        SCOPED_TRACE(flags);
        // At the first picture row.
        g_calls = 0, g_cancelAt = 1;
        EXPECT_EQ(RasConvOneDataMagSize2(src, 1200, 900, flags, key, Progress), nullptr);
        EXPECT_EQ(g_calls, 1);
        for (int at : {1, 901}) {  // the first picture row, the first plane row
            g_calls = 0, g_cancelAt = at;
            BMIF *out = (BMIF *)1;
            BYTE *outAlpha = (BYTE *)1;
            EXPECT_EQ(RasConvOneDataMagSizeWithAlpha2(&out, &outAlpha, src, alpha.data(), 1200, 900, flags, key, Progress), 0);
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(outAlpha, nullptr);
            EXPECT_EQ(g_calls, at);
        }
    }
    // Repeated cancels leave no blocks behind (each attempt allocates several megabytes).
    g_cancelAt = 1;
    SIZE_T before = CommittedBytes();
    for (int i = 0; i < 40; i++) {
        for (int flags : {0, 2}) {
            g_calls = 0;
            BMIF *out;
            BYTE *outAlpha;
            EXPECT_EQ(RasConvOneDataMagSizeWithAlpha2(&out, &outAlpha, src, alpha.data(), 1200, 900, flags, nullptr, Progress), 0);
            g_calls = 0;
            g_cancelAt = 901;  // and at the plane's first row
            EXPECT_EQ(RasConvOneDataMagSizeWithAlpha2(&out, &outAlpha, src, alpha.data(), 1200, 900, flags, nullptr, Progress), 0);
            g_cancelAt = 1;
        }
    }
    SIZE_T after = CommittedBytes();
    EXPECT_LT(after, before + 16 * 1024 * 1024) << before << " -> " << after;
    g_cancelAt = 0;
    RasFree(src);
}

TEST(Resize, OversizeResultsFailAsOutOfMemory)
{
    // 65536 x 65536 at 24 bits is 3 x 2^32 bytes: computed in 32 bits it would wrap to 0.
    BMIF *src = MakePicture(24, 4, 4, 1);
    struct Case {
        int w, h, flags;
    } cases[] = {{65536, 65536, 0}, {65536, 65536, 2}, {0x7FFFFFFF, 3, 0}, {3, 0x7FFFFFFF, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(RasConvOneDataMagSize(src, c.w, c.h, c.flags, nullptr), nullptr);
        EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrNoMemory);
    }
    RasFree(src);
}

TEST(Resize, RejectsWhatItCannotRead)
{
    EXPECT_EQ(RasConvOneDataMagSize(nullptr, 4, 4, 0, nullptr), nullptr);
    BMIF *src = MakePicture(24, 4, 4, 1);
    src->biBitCount = 12;
    EXPECT_EQ(RasConvOneDataMagSize(src, 4, 4, 2, nullptr), nullptr);
    src->biBitCount = 24;
    src->biHeight = -4;
    EXPECT_EQ(RasConvOneDataMagSize(src, 4, 4, 0, nullptr), nullptr);
    src->biHeight = 4;
    BMIF *out = (BMIF *)1;
    EXPECT_EQ(RasConvOneDataMagSizeWithAlpha(&out, nullptr, src, (const BYTE *)src, 4, 4, 0, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    RasFree(src);
}

}  // namespace
