// The encoder's block transform: the SSE2 code gives the plain code's numbers bit for bit,
// and both quantise as the DCT's definition does (within one step of rounding).
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "jpg_fdct.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kHalfRoot2 = 0.70710678118654752440;

const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Quantisation tables of one quality, as the encoder scales them (luminance base).
void Table(int quality, uint8_t *out)
{
    static const uint8_t base[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    for (int i = 0; i < 64; ++i) {
        long v = ((long)base[i] * scale + 50) / 100;
        out[i] = (uint8_t)(v < 1 ? 1 : v > 255 ? 255 : v);
    }
}

// The blocks tried: each basis pattern at full swing (+127 where the basis function is
// positive, -128 elsewhere, and the reverse), which drives every coefficient to its
// largest magnitude; flat extremes; and seeded noise of every amplitude.
std::vector<std::vector<int16_t>> Blocks()
{
    std::vector<std::vector<int16_t>> blocks;
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
            for (int flip = 0; flip < 2; ++flip) {
                std::vector<int16_t> b(64);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        double f = cos((2 * y + 1) * u * kPi / 16) * cos((2 * x + 1) * v * kPi / 16);
                        b[y * 8 + x] = (int16_t)((f >= 0) != (flip != 0) ? 127 : -128);
                    }
                blocks.push_back(b);
            }
    blocks.push_back(std::vector<int16_t>(64, 127));
    blocks.push_back(std::vector<int16_t>(64, -128));
    blocks.push_back(std::vector<int16_t>(64, 0));
    uint32_t seed = 12345;
    for (int i = 0; i < 600; ++i) {
        int amp = 1 + i % 128;
        std::vector<int16_t> b(64);
        for (int k = 0; k < 64; ++k) {
            seed = seed * 1103515245u + 12345u;
            int r = (int)((seed >> 8) % (2 * amp + 1)) - amp;
            b[k] = (int16_t)(r < -128 ? -128 : r > 127 ? 127 : r);
        }
        blocks.push_back(b);
    }
    return blocks;
}

class BlockTransform : public ::testing::TestWithParam<int> {};

TEST_P(BlockTransform, VectorCodeGivesThePlainCodesNumbers)
{
    uint8_t qt[64];
    Table(GetParam(), qt);
    JpgQuantiser q;
    JpgMakeQuantiser(qt, &q);
    int n = 0;
    for (const auto &b : Blocks()) {
        // (a stride wider than the block, as the encoder's rows are)
        int16_t rows[8 * 24];
        for (int i = 0; i < 8 * 24; ++i)
            rows[i] = (int16_t)(i * 7919 % 256 - 128);
        for (int y = 0; y < 8; ++y)
            memcpy(rows + y * 24 + 5, &b[y * 8], 16);
        int16_t plain[64], vec[64];
        uint32_t plainMask[2], vecMask[2];
        JpgFdctQuantPlain(rows + 5, 24, &q, plain, plainMask);
        JpgFdctQuantSse2(rows + 5, 24, &q, vec, vecMask);
        ASSERT_EQ(memcmp(plain, vec, sizeof plain), 0) << "block " << n;
        ASSERT_EQ(plainMask[0], vecMask[0]) << "block " << n;
        ASSERT_EQ(plainMask[1], vecMask[1]) << "block " << n;
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ((plainMask[k / 32] >> (k % 32)) & 1, plain[kZigzag[k]] != 0 ? 1u : 0u)
                << "block " << n << " zigzag " << k;
        ++n;
    }
}

// Against the definition: F(u,v) = C(u) C(v) / 4 * sum f(x,y) cos((2x+1)u pi/16)
// cos((2y+1)v pi/16), divided by the table's value and rounded. The fast transform's
// outputs come scaled by 8 sqrt2 cos(u pi/16) sqrt2 cos(v pi/16) (1 for index 0), a
// factor the quantiser folds into whole divisors: where a divisor is small its rounding
// shows (as in every encoder of the fast transform), so the quotient wanted is the
// definition's times exact / whole divisor, within one step and the transform's own
// rounding (up to some 24 units of the scaled output, and its constants' 8 fraction bits:
// some 0.5 % of a full-swing coefficient). A mix-up of rows and columns, of the order or
// of a scale factor is far outside that.
TEST_P(BlockTransform, QuantisesAsTheDefinitionDoes)
{
    uint8_t qt[64];
    Table(GetParam(), qt);
    JpgQuantiser q;
    JpgMakeQuantiser(qt, &q);
    double basis[8][8];  // cos((2x + 1) u pi / 16)
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
            basis[u][x] = cos((2 * x + 1) * u * kPi / 16);
    int n = 0, exact = 0, total = 0;
    for (const auto &b : Blocks()) {
        int16_t out[64];
        uint32_t mask[2];
        JpgChooseBlockProc()(b.data(), 8, &q, out, mask);
        for (int u = 0; u < 8; ++u)
            for (int v = 0; v < 8; ++v) {
                double s = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        s += b[y * 8 + x] * basis[u][y] * basis[v][x];
                s *= (u ? 1 : kHalfRoot2) * (v ? 1 : kHalfRoot2) / 4;
                double su = u ? 2 * kHalfRoot2 * cos(u * kPi / 16) : 1;
                double sv = v ? 2 * kHalfRoot2 * cos(v * kPi / 16) : 1;
                double divExact = qt[u * 8 + v] * su * sv * 8;
                double divWhole = floor(divExact + 0.5) < 1 ? 1 : floor(divExact + 0.5);
                double want = s / qt[u * 8 + v] * divExact / divWhole;
                want = want > 1023 ? 1023 : want < -1023 ? -1023 : want;
                ASSERT_LE(fabs(out[u * 8 + v] - want), 1.0 + 24.0 / divWhole + 0.005 * fabs(want))
                    << "block " << n << " at " << u << "," << v;
                exact += out[u * 8 + v] == lround(want);
                ++total;
            }
        ++n;
    }
    EXPECT_GT(exact, total * 3 / 4);
}

// The chroma halving: 2x2 means with the same alternate rounding both ways, on flat
// extremes and seeded noise (with a stride wider than the 16 columns, as the encoder's).
TEST(ChromaHalving, VectorCodeGivesThePlainNumbers)
{
    uint32_t seed = 777;
    for (int t = 0; t < 200; ++t) {
        int16_t rows[16 * 40];
        for (int i = 0; i < 16 * 40; ++i) {
            seed = seed * 1103515245u + 12345u;
            rows[i] = t == 0 ? -128 : t == 1 ? 127 : (int16_t)((seed >> 8) % 256 - 128);
        }
        int16_t plain[64], vec[64];
        JpgHalvePlain(rows + 3, 40, plain);
        JpgHalveSse2(rows + 3, 40, vec);
        ASSERT_EQ(memcmp(plain, vec, sizeof plain), 0) << "case " << t;
        // (the first mean by hand: rounding down at an even column)
        int sum = rows[3] + rows[4] + rows[43] + rows[44];
        ASSERT_EQ(plain[0], (sum + 1) >> 2) << "case " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Qualities, BlockTransform, ::testing::Values(1, 50, 85, 95, 100));

}  // namespace
