/*
 * Tests the effects that shift colours, turn them grey, invert them or substitute one for another,
 * at depths from 1 to 32 bits. Each effect takes a source picture and returns a new one, or null
 * when it cannot work, so a test frees both. Exact arithmetic is checked on one-pixel pictures
 * built from raw values, and larger pictures show what must stay unchanged. For palette depths the
 * table changes and the pixel indices do not. Inversion also writes picture pairs and check lines
 * for a comparison with pnminvert.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "picture_util.h"
#include "pixhub.h"
#include "testutil.h"

namespace {

const int kDepths[] = {1, 4, 8, 16, 24, 32};

// Whole record bytes, for checking that a source stays as it was.
std::vector<BYTE> Bytes(const BMIF *b)
{
    // The copy takes in header, palette and row padding, so a stray write to any of them shows up
    // in a comparison.
    const BYTE *p = (const BYTE *)b;
    return std::vector<BYTE>(p, p + RasGetBMIFSize(b));
}

// A one-pixel picture of the given raw value.
BMIF *OnePixel(int depth, DWORD raw)
{
    BMIF *b = RasCreateClearBMIFStruct(1, depth, 1, 1);
    if (b) {
        // One pixel needs at most 4 bytes and rows are padded to 4, so this clears the whole row
        // before the pixel is set.
        memset(RasBmifBits(b), 0, 4);
        SetPixel(b, 0, 0, raw);
    }
    return b;
}

// Blue is the low byte, which matches the B, G, R order in memory.
DWORD Raw24(int r, int g, int b)
{
    return (DWORD)(b | (g << 8) | (r << 16));
}

// Each channel must be 0..31; bit 15 stays clear.
DWORD Raw16(int r5, int g5, int b5)
{
    return (DWORD)((r5 << 10) | (g5 << 5) | b5);
}

TEST(Effects, ShiftByNothingIsAnIdenticalCopy)
{
    for (int depth : kDepths) {
        SCOPED_TRACE(depth);
        // A width of 11 leaves a partly used byte in each row at 1 and 4 bits.
        BMIF *src = MakePicture(depth, 11, 6, depth);
        BMIF *out = RasCreateColorChgBMIF(src, 0, 0, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out, src);
        EXPECT_EQ(Bytes(out), Bytes(src));  // fourth bytes of 32-bit pixels and bit 15 too
        RasFree(out);
        RasFree(src);
    }
}

TEST(Effects, ShiftAddsAndLimits)
{
    // In the first case 20 - 30 stops at 0 and 10 + 250 stops at 255. The huge shifts check that
    // the sum is limited and does not wrap: 100 + 0x7FFFFFFF no longer fits an int. The 32-bit
    // cases expect a fourth byte of 0, unlike a shift by nothing, which keeps it.
    struct Case {
        int depth;
        DWORD in;
        int dr, dg, db;
        DWORD want;
    } cases[] = {
        {24, Raw24(30, 20, 10), 5, -30, 250, Raw24(35, 0, 255)},
        {24, Raw24(1, 2, 3), 300, 0, 0, Raw24(255, 2, 3)},
        {24, Raw24(100, 100, 100), -0x7FFFFFFF, 0x7FFFFFFF, 0, Raw24(0, 255, 100)},
        {32, 0xFF000000u | Raw24(30, 20, 10), 1, 1, 1, Raw24(31, 21, 11)},
        {32, 0xFFFFFFFFu, 0, -1, 0, Raw24(255, 254, 255)},
        // 16 bits: 5-bit 3 widens to 31, + 16 = 47, stored as (47 - 1) div 8 = 5; 31 widens to
        // 255, - 200 = 55, stored as 6; bit 15 comes out 0.
        {16, 0x8000u | Raw16(3, 0, 31), 16, 0, -200, Raw16(5, 0, 6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        BMIF *src = OnePixel(c.depth, c.in);
        BMIF *out = RasCreateColorChgBMIF(src, c.dr, c.dg, c.db);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(GetPixel(out, 0, 0), c.want);
        RasFree(out);
        RasFree(src);
    }
    // A palette picture changes its table, not its pixels; red + 300 is 255 everywhere.
    BMIF *src = MakePicture(8, 9, 4, 3, 200);
    std::vector<BYTE> before = Bytes(src);
    BMIF *out = RasCreateColorChgBMIF(src, 300, 0, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(src), before);
    EXPECT_EQ(RasGetColorCntFromBMIF(out), 200);
    for (int i = 0; i < 200; i++) {
        EXPECT_EQ(RasBmifPalette(out)[i].rgbRed, 255);
        EXPECT_EQ(RasBmifPalette(out)[i].rgbGreen, RasBmifPalette(src)[i].rgbGreen);
    }
    EXPECT_EQ(memcmp(RasBmifBits(out), RasBmifBits(src), RasStride(9, 8) * 4), 0);
    RasFree(out);
    RasFree(src);
}

TEST(Effects, GreyWeighsGreenFourAndRedTwo)
{
    // Grey is (2r + 4g + b) / 7 rounded down: pure red gives 510 / 7 = 72, and (10, 20, 30) gives
    // 130 / 7 = 18. The weights add up to 7, so white stays 255.
    struct Case {
        int r, g, b, grey;
    } cases[] = {{255, 0, 0, 72}, {255, 255, 255, 255}, {0, 255, 0, 145}, {0, 0, 255, 36}, {10, 20, 30, 18}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.grey);
        for (int depth : {24, 32}) {
            // The 0xAB on top must not reach the 32-bit result, whose fourth byte is expected to
            // be 0.
            BMIF *src = OnePixel(depth, 0xAB000000u | Raw24(c.r, c.g, c.b));
            BMIF *out = RasCreateMonoChgBMIF(src);
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(GetPixel(out, 0, 0), Raw24(c.grey, c.grey, c.grey));
            RasFree(out);
            RasFree(src);
        }
        // RGBQUAD lists blue first, hence the reversed order.
        RGBQUAD entry = {(BYTE)c.b, (BYTE)c.g, (BYTE)c.r, 0};
        BMIF *pal = RasCreateSameParamBMIF(&entry, 1, 1, 1, 8);
        ASSERT_NE(pal, nullptr);
        BMIF *out = RasCreateMonoChgBMIF(pal);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(RasBmifPalette(out)[0].rgbRed, c.grey);
        EXPECT_EQ(RasBmifPalette(out)[0].rgbGreen, c.grey);
        EXPECT_EQ(RasBmifPalette(out)[0].rgbBlue, c.grey);
        RasFree(out);
        RasFree(pal);
    }
    // 16 bits: pure red (31) widens to 255, grey 72, stored as (72 - 1) div 8 = 8.
    BMIF *src = OnePixel(16, Raw16(31, 0, 0));
    BMIF *out = RasCreateMonoChgBMIF(src);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(GetPixel(out, 0, 0), Raw16(8, 8, 8));
    RasFree(out);
    RasFree(src);
}

TEST(Effects, InvertMatchesPnminvert)
{
    // 24 bits: exactly pnminvert. 16 bits: pnminvert of the widened picture, stored back in
    // 5 bits. Palette pictures: the table inverted, the pixels kept.
    ResetChecks("effects");
    for (int depth : kDepths) {
        SCOPED_TRACE(depth);
        BMIF *src = MakePicture(depth, 23, 13, 50 + depth);
        std::vector<BYTE> before = Bytes(src);
        BMIF *out = RasCreateColorPutOrInvBMIF(src, 0, 0, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Bytes(src), before);
        std::string base = "inv" + std::to_string(depth);
        WritePpm("effects/" + base + "_src.ppm", src);
        WritePpm("effects/" + base + "_out.ppm", out);
        // 16 bits has its own kind of check because storing loses precision: 5-bit 3 widens to 31,
        // inverts to 224, is stored as 27 and widens again to 223.
        AddCheck("effects", (depth == 16 ? "invert16 " : "invert ") + base + "_src.ppm " + base + "_out.ppm");
        if (depth <= 8) {
            EXPECT_EQ(memcmp(RasBmifBits(out), RasBmifBits(src), RasStride(23, depth) * 13), 0);
        }
        // A PPM holds no fourth byte, so the file comparison cannot cover it.
        if (depth == 32) {
            for (int y = 0; y < 13; y++)
                for (int x = 0; x < 23; x++)
                    ASSERT_EQ(GetPixel(out, x, y) >> 24, 0u);
        }
        RasFree(out);
        RasFree(src);
    }
    // The examples: 5-bit (1, 15, 31) becomes (29, 15, 0); (10, 20, 30, 200) becomes (245, 235, 225, 0).
    BMIF *src = OnePixel(16, Raw16(1, 15, 31));
    BMIF *out = RasCreateColorPutOrInvBMIF(src, 0, 0, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(GetPixel(out, 0, 0), Raw16(29, 15, 0));
    RasFree(out);
    RasFree(src);
    src = OnePixel(32, 10 | (20 << 8) | (30 << 16) | (200u << 24));
    out = RasCreateColorPutOrInvBMIF(src, 0, 0, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(GetPixel(out, 0, 0), 245u | (235u << 8) | (225u << 16));
    RasFree(out);
    RasFree(src);
}

TEST(Effects, SubstitutionReplacesOnlyTheColour)
{
    // COLORREF keeps red in the low byte, the reverse of Raw24, so swapped channels would make the
    // matches below fail.
    const COLORREF a = 0x00302010;  // R 0x10, G 0x20, B 0x30
    const COLORREF b = 0x00A0B0C0;  // R 0xC0, G 0xB0, B 0xA0
    // 24 and 32 bits: exact B, G, R; the fourth byte is ignored when matching and written 0.
    for (int depth : {24, 32}) {
        SCOPED_TRACE(depth);
        BMIF *src = MakePicture(depth, 5, 3, 8);
        // Two pixels match despite different fourth bytes; the third misses by one step of blue.
        SetPixel(src, 1, 1, 0x77000000u | Raw24(0x10, 0x20, 0x30));
        SetPixel(src, 4, 2, 0x00000000u | Raw24(0x10, 0x20, 0x30));
        SetPixel(src, 0, 0, Raw24(0x10, 0x20, 0x31));
        std::vector<BYTE> before = Bytes(src);
        // A second argument of 0 inverts; 1 here and 2 further down both substitute.
        BMIF *out = RasCreateColorPutOrInvBMIF(src, 1, a, b);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Bytes(src), before);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++) {
                bool hit = (x == 1 && y == 1) || (x == 4 && y == 2);
                // The full raw value is compared, so pixels that do not match must keep their
                // fourth byte too.
                DWORD want = hit ? Raw24(0xC0, 0xB0, 0xA0) : GetPixel(src, x, y);
                ASSERT_EQ(GetPixel(out, x, y), want) << x << "," << y;
            }
        RasFree(out);
        // Nowhere in the picture: null.
        EXPECT_EQ(RasCreateColorPutOrInvBMIF(src, 1, 0x00FEFEFE, b), nullptr);
        RasFree(src);
    }
    // 16 bits: colour a reduced to 5 bits is compared; (0x10, 0x20, 0x30) gives (1, 3, 5),
    // which (9..16, 25..32, 41..48) all reduce to as well.
    BMIF *src = MakePicture(16, 4, 1, 2);
    // Bit 15 is set to show that matching ignores it and that the replaced pixel has it clear. The
    // pixel set next is one step of blue away and must survive.
    SetPixel(src, 0, 0, 0x8000u | Raw16(1, 3, 5));
    SetPixel(src, 2, 0, Raw16(1, 3, 6));
    DWORD keep = GetPixel(src, 2, 0);
    BMIF *out = RasCreateColorPutOrInvBMIF(src, 1, a, b);
    ASSERT_NE(out, nullptr);
    // The new colour is stored as (23, 21, 19).
    EXPECT_EQ(GetPixel(out, 0, 0), Raw16((0xC0 - 1) / 8, (0xB0 - 1) / 8, (0xA0 - 1) / 8));
    EXPECT_EQ(GetPixel(out, 2, 0), keep);
    RasFree(out);
    RasFree(src);
    // A palette holding colour a twice: both entries change, the pixels stay.
    RGBQUAD table[4] = {{0x30, 0x20, 0x10, 0}, {1, 2, 3, 0}, {0x30, 0x20, 0x10, 0}, {0x30, 0x20, 0x11, 0}};
    BMIF *pal = RasCreateSameParamBMIF(table, 4, 3, 3, 8);
    ASSERT_NE(pal, nullptr);
    // Every pixel uses entry 1, which is not colour a, so the call must succeed on the table
    // alone, even for entries no pixel uses.
    memset(RasBmifBits(pal), 1, RasStride(3, 8) * 3);
    out = RasCreateColorPutOrInvBMIF(pal, 2, a, b);
    ASSERT_NE(out, nullptr);
    const RGBQUAD *p = RasBmifPalette(out);
    EXPECT_EQ(p[0].rgbRed, 0xC0);
    EXPECT_EQ(p[2].rgbRed, 0xC0);
    EXPECT_EQ(p[2].rgbBlue, 0xA0);
    EXPECT_EQ(p[1].rgbRed, 3);
    EXPECT_EQ(p[3].rgbRed, 0x11);
    EXPECT_EQ(memcmp(RasBmifBits(out), RasBmifBits(pal), RasStride(3, 8) * 3), 0);
    RasFree(out);
    EXPECT_EQ(RasCreateColorPutOrInvBMIF(pal, 1, 0x00FFFFFF, b), nullptr);
    RasFree(pal);
}

TEST(Effects, RejectsWhatItCannotRead)
{
    EXPECT_EQ(RasCreateColorChgBMIF(nullptr, 1, 1, 1), nullptr);
    EXPECT_EQ(RasCreateMonoChgBMIF(nullptr), nullptr);
    EXPECT_EQ(RasCreateColorPutOrInvBMIF(nullptr, 0, 0, 0), nullptr);
    BMIF *src = MakePicture(24, 3, 3, 1);
    // The picture is built as a valid 24-bit one, so the depth field is the one thing wrong with
    // it.
    src->biBitCount = 2;
    EXPECT_EQ(RasCreateMonoChgBMIF(src), nullptr);
    RasFree(src);
}

}  // namespace
