/*
 * Checks how BMIF records are sized and laid out: a 40-byte header, a colour table where there is
 * one, then rows padded to four bytes. The early tests compare sizes, offsets and table lengths
 * with worked numbers, and one asks for impossible dimensions and expects null. The last test
 * fills pictures at six depths and passes them to DumpCase, which writes each as a .bmp beside a
 * .ppm of its own decoding. Records obtained by a test are released with RasFree in that same
 * test.
 */
#include <gtest/gtest.h>

#include <string>

#include "pixhub.h"
#include "testutil.h"

namespace {

// Two rows of width 3 take 2 * 4 bytes up to 8 bits, 2 * 8 at 16 bits and 2 * 12 above. Up to 8
// bits the block is exactly the meaningful size; deeper records get 1024 spare bytes, so 24 bits
// uses 40 + 24 = 64 of 1064 + 24 allocated.
TEST(Bmif, SizesOfTheSmallCases)
{
    struct Case {
        int bits, width, height;
        int meaningful;  // RasGetBMIFSize
        int block;       // bytes allocated (RasVMsize)
        int pixelOffset; // start of the rows
    } cases[] = {
        {1, 3, 2, 56, 56, 48},
        {4, 3, 2, 40 + 64 + 8, 40 + 64 + 8, 104},
        {8, 3, 2, 40 + 1024 + 8, 40 + 1024 + 8, 1064},
        {16, 3, 2, 40 + 16, 1064 + 16, 40},
        {24, 3, 2, 64, 1064 + 24, 40},
        {32, 3, 2, 40 + 24, 1064 + 24, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        BMIF *b = RasCreateClearBMIFStruct(1, c.bits, c.width, c.height);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->biSize, 40u);
        EXPECT_EQ(b->biCompression, (DWORD)BI_RGB);
        EXPECT_EQ(b->biSizeImage, (DWORD)(RasStride(c.width, c.bits) * c.height));
        EXPECT_EQ(RasGetBMIFSize(b), c.meaningful);
        EXPECT_EQ(RasVMsize(b), c.block);
        EXPECT_EQ(RasBmifBits(b) - (BYTE *)b, c.pixelOffset);
        RasFree(b);
    }
    EXPECT_EQ(RasGetBMIFSize(nullptr), 0);
}

// The table follows planes times bits, rounded up to a supported depth: 2 * 2 = 4 gives 16
// colours, 1 * 5 becomes 8 and gives 256, 3 * 8 = 24 gives none. The header keeps the values
// passed in, so biBitCount may be an unrounded depth.
TEST(Bmif, DepthRoundingKeepsGivenFields)
{
    struct Case {
        int planes, bits;
        int roundedTable;  // colours used after construction
    } cases[] = {{1, 1, 2}, {1, 2, 16}, {2, 2, 16}, {1, 5, 256}, {3, 8, 0}, {1, 15, 0}};
    for (const Case &c : cases) {
        // Both inputs go into one number, so a failure at 3 planes of 8 bits is traced as 308.
        SCOPED_TRACE(c.planes * 100 + c.bits);
        BMIF *b = RasCreateClearBMIFStruct(c.planes, c.bits, 5, 5);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->biPlanes, c.planes);
        EXPECT_EQ(b->biBitCount, c.bits);
        EXPECT_EQ((int)b->biClrUsed, c.roundedTable);
        EXPECT_EQ(b->biClrImportant, b->biClrUsed);
        RasFree(b);
    }
}

// A nonzero biClrUsed gives the count, else biClrImportant, else the depth's full table. A count
// of 300 at 8 bits exceeds 256 and yields 0 instead of being clamped.
TEST(Bmif, PaletteLengthRules)
{
    // One record serves all the cases, because only its header fields are rewritten before each
    // query.
    BMIF *b = RasCreateClearBMIFStruct(1, 8, 4, 4);
    ASSERT_NE(b, nullptr);
    struct Case {
        DWORD used, important;
        WORD bits;
        int expect;
    } cases[] = {
        {16, 0, 8, 16}, {0, 20, 8, 20}, {0, 0, 8, 256}, {0, 0, 4, 16},
        {0, 0, 1, 2},   {0, 0, 16, 0},  {300, 0, 8, 0}, {0, 0, 24, 0},
    };
    for (const Case &c : cases) {
        b->biClrUsed = c.used;
        b->biClrImportant = c.important;
        b->biBitCount = c.bits;
        EXPECT_EQ(RasGetColorCntFromBMIF(b), c.expect) << c.used << " " << c.important << " " << c.bits;
    }
    RasFree(b);
}

TEST(Bmif, SameParamTableInFrontOfRows)
{
    RGBQUAD table[256];
    for (int i = 0; i < 256; i++)
        table[i] = RGBQUAD{(BYTE)i, (BYTE)(255 - i), (BYTE)(i / 2), 0};
    // 16 entries at 8 bits: pixels right after the 16 entries.
    BMIF *b = RasCreateSameParamBMIF(table, 16, 7, 3, 8);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->biClrUsed, 16u);
    EXPECT_EQ(b->biClrImportant, 16u);
    // 40 + 16 * 4 = 104: the rows follow the 16 entries given, not a full table of 256.
    EXPECT_EQ(RasBmifBits(b) - (BYTE *)b, 104);
    EXPECT_EQ(memcmp(RasBmifPalette(b), table, 16 * 4), 0);
    RasFree(b);

    // A deeper record carries its table in the spare room.
    b = RasCreateSameParamBMIF(table, 256, 9, 9, 24);
    ASSERT_NE(b, nullptr);
    // 1024 table bytes and nine rows of 28 make 1316, which still has to fit the allocated block.
    EXPECT_EQ(RasGetBMIFSize(b), 40 + 1024 + RasStride(9, 24) * 9);
    EXPECT_LE(RasGetBMIFSize(b), RasVMsize(b));
    RasFree(b);
}

TEST(Bmif, SameParamMoreEntriesThanTheDepthHolds)
{
    RGBQUAD table[300] = {};
    // 20 entries on a 4-bit record: room is reserved for all 20 so the rows still fit.
    BMIF *b = RasCreateSameParamBMIF(table, 20, 33, 10, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(RasGetColorCntFromBMIF(b), 20);
    EXPECT_GE(RasVMsize(b), RasGetBMIFSize(b));
    // 33 pixels at 4 bits need 17 bytes, padded to 20, so the total is 40 + 80 + 200 = 320. Room
    // for just 16 entries would give 304 and leave the last row 16 bytes short.
    EXPECT_EQ(RasGetBMIFSize(b), 40 + 80 + RasStride(33, 4) * 10);
    memset(RasBmifBits(b), 0x5A, RasStride(33, 4) * 10);  // writes stay inside the block
    RasFree(b);

    // 257 entries is one more than the largest table accepted, and the call returns null.
    EXPECT_EQ(RasCreateSameParamBMIF(table, 257, 4, 4, 8), nullptr);
}

TEST(Bmif, OversizeDimensionsFailAsOutOfMemory)
{
    // The first case needs 196608 * 65536 bytes, exactly three times 2^32, which is 0 in 32 bits.
    // In the second a single row is already 2^32 bytes.
    struct Case {
        int bits, width, height;
    } cases[] = {
        {24, 65536, 65536},      // wraps to a small 32-bit number
        {32, 0x40000000, 4},     // row size alone overflows
        {8, 100000, 100000},     // 10 GB
        {1, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // Cleared on each pass so that a code left by the previous case cannot satisfy the check
        // below.
        RasSetErrorAndWarningCode(0);
        EXPECT_EQ(RasCreateClearBMIFStruct(1, c.bits, c.width, c.height), nullptr);
        EXPECT_EQ(RasGetErrorAndWarningCode(), RasErrNoMemory);
        EXPECT_EQ(RasCreateSameParamBMIF(nullptr, 0, c.width, c.height, c.bits), nullptr);
    }
    // Zero or negative dimensions also give null; no error code is checked for them.
    EXPECT_EQ(RasCreateClearBMIFStruct(1, 8, 0, 5), nullptr);
    EXPECT_EQ(RasCreateClearBMIFStruct(1, 8, 5, -1), nullptr);
}

// Writes a picture as a .bmp (14-byte file header + the record) and the colours an
// independent decoder must see as top-down RGB bytes; a script beside the test
// decodes the .bmp with netpbm and ImageMagick and compares.
void DumpCase(const std::string &name, BMIF *b)
{
    int size = RasGetBMIFSize(b);
    int palette = RasGetColorCntFromBMIF(b);
    std::vector<unsigned char> file(14 + size);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfSize = 14 + size;
    // The rows start right after the table: 62 for a 1-bit picture with two colours, 54 for a
    // 24-bit one with none.
    fh.bfOffBits = 14 + 40 + 4 * palette;
    memcpy(file.data(), &fh, 14);
    memcpy(file.data() + 14, b, size);
    ASSERT_TRUE(TestWriteFile(TestWorkPath("bmif/" + name + ".bmp"), file.data(), file.size()));

    std::vector<unsigned char> rgb;
    const RGBQUAD *pal = RasBmifPalette(b);
    int stride = RasStride(b->biWidth, b->biBitCount);
    // Memory row 0 is the bottom of the picture, so walking from the last row down yields the
    // top-down order a .ppm needs.
    for (int y = b->biHeight - 1; y >= 0; y--) {
        const BYTE *row = RasBmifBits(b) + y * stride;
        for (int x = 0; x < b->biWidth; x++) {
            BYTE r = 0, g = 0, bl = 0;
            switch (b->biBitCount) {
            case 1: {
                // The leftmost pixel is the highest bit: x = 9 reads bit 6 of byte 1.
                RGBQUAD q = pal[(row[x / 8] >> (7 - x % 8)) & 1];
                r = q.rgbRed, g = q.rgbGreen, bl = q.rgbBlue;
                break;
            }
            case 4: {
                // Even x takes the high half of the byte, odd x the low half.
                RGBQUAD q = pal[(row[x / 2] >> (x % 2 ? 0 : 4)) & 15];
                r = q.rgbRed, g = q.rgbGreen, bl = q.rgbBlue;
                break;
            }
            case 8: {
                RGBQUAD q = pal[row[x]];
                r = q.rgbRed, g = q.rgbGreen, bl = q.rgbBlue;
                break;
            }
            case 16: {
                WORD w = row[2 * x] | (row[2 * x + 1] << 8);
                // Maps 0 to 0 and 31 to 255. Values between are approximate, which does no harm
                // while the pictures hold only those two.
                auto up = [](int c) { return (BYTE)(c ? c * 8 + 7 : 0); };
                r = up((w >> 10) & 31), g = up((w >> 5) & 31), bl = up(w & 31);
                break;
            }
            case 24:
                // Pixels are stored blue first, while the output wants red first.
                bl = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
                break;
            case 32:
                bl = row[4 * x], g = row[4 * x + 1], r = row[4 * x + 2];
                break;
            }
            rgb.push_back(r);
            rgb.push_back(g);
            rgb.push_back(bl);
        }
    }
    char header[64];
    int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", (int)b->biWidth, (int)b->biHeight);
    // The text header goes in front once the pixels are complete; n leaves out the terminating
    // zero.
    rgb.insert(rgb.begin(), header, header + n);
    ASSERT_TRUE(TestWriteFile(TestWorkPath("bmif/" + name + ".ppm"), rgb.data(), rgb.size()));
}

TEST(Bmif, EveryDepthWritesAFileIndependentDecodersRead)
{
    // Odd widths force partial bytes and row padding: at 24 bits, width 7 has 21 bytes padded to
    // 24.
    const int widths[] = {1, 7, 13, 31, 33};
    const int depths[] = {1, 4, 8, 16, 24, 32};
    for (int bits : depths) {
        for (int w : widths) {
            int h = 5;
            // Above 8 bits no entries are passed, so the unfilled table is not used.
            int entries = bits <= 8 ? (1 << bits) : 0;
            RGBQUAD table[256];
            for (int i = 0; i < entries; i++)
                table[i] = RGBQUAD{(BYTE)(i * 37), (BYTE)(i * 91 + 13), (BYTE)(255 - i), 0};
            BMIF *b = RasCreateSameParamBMIF(table, entries, w, h, bits);
            ASSERT_NE(b, nullptr);
            int stride = RasStride(w, bits);
            BYTE *bits0 = RasBmifBits(b);
            // The 1-bit and 4-bit cases below OR pixels into place, so they also depend on this
            // clearing.
            memset(bits0, 0, stride * h);  // padding bytes stay zero
            for (int y = 0; y < h; y++) {
                BYTE *row = bits0 + y * stride;
                for (int x = 0; x < w; x++) {
                    // Mixing x and y makes rows differ, so flipped or shifted rows show up: x = 2,
                    // y = 1 gives 62 + 17 + 2 = 81.
                    unsigned v = (unsigned)(x * 31 + y * 17 + x * y);
                    switch (bits) {
                    case 1: row[x / 8] |= (v & 1) << (7 - x % 8); break;
                    case 4: row[x / 2] |= (v & 15) << (x % 2 ? 0 : 4); break;
                    case 8: row[x] = (BYTE)v; break;
                    case 16: {
                        // Channels 0 or 31 only: every decoder widens those the same way.
                        WORD px = (WORD)(((v & 1) ? 31 << 10 : 0) | ((v & 2) ? 31 << 5 : 0) | ((v & 4) ? 31 : 0));
                        row[2 * x] = (BYTE)px;
                        row[2 * x + 1] = (BYTE)(px >> 8);
                        break;
                    }
                    case 24:
                        // Each product is cut to its low byte: v = 81 stores 81, 243 and 567 - 512
                        // = 55 as blue, green and red.
                        row[3 * x] = (BYTE)v, row[3 * x + 1] = (BYTE)(v * 3), row[3 * x + 2] = (BYTE)(v * 7);
                        break;
                    case 32:
                        row[4 * x] = (BYTE)v, row[4 * x + 1] = (BYTE)(v * 3), row[4 * x + 2] = (BYTE)(v * 7);
                        row[4 * x + 3] = 0;
                        break;
                    }
                }
            }
            // Depth and width form the name, such as d8_w13, so no case overwrites another's
            // files.
            DumpCase("d" + std::to_string(bits) + "_w" + std::to_string(w), b);
            RasFree(b);
        }
    }
}

}  // namespace
