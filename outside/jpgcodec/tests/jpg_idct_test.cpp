// The decoder's inverse DCT: the SSE2 code gives the plain code's bytes for every block,
// within its range and beyond it (where it hands the block to the plain code), and the
// decoder gives the same pictures with either, damaged and unusual files included.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "jpg_decoder.h"
#include "jpg_idct.h"
#include "testutil.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Block {
    int16_t coef[64];  // natural order
};

struct Table {
    const char *name;
    uint16_t q[64];  // natural order
};

// Tables tried: all ones (coefficients are the dequantised values), a quality-50 and a
// quality-95 luminance table, all 255 (the largest 8-bit entries), and 16-bit entries.
std::vector<Table> Tables()
{
    static const uint8_t base[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    std::vector<Table> t(5);
    t[0].name = "ones";
    t[1].name = "q50";
    t[2].name = "q95";
    t[3].name = "all255";
    t[4].name = "wide";
    for (int i = 0; i < 64; ++i) {
        t[0].q[i] = 1;
        t[1].q[i] = base[i];
        t[2].q[i] = (uint16_t)((base[i] * 10 + 50) / 100 < 1 ? 1 : (base[i] * 10 + 50) / 100);
        t[3].q[i] = 255;
        t[4].q[i] = (uint16_t)(1 + i * 1031);
    }
    return t;
}

// The forward transform of a sample block (level-shifted) by its definition, quantised
// by the table: what a sound file holds for that block.
Block Quantised(const double *samples, const uint16_t *q)
{
    Block b;
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    s += samples[y * 8 + x] * cos((2 * y + 1) * u * kPi / 16) * cos((2 * x + 1) * v * kPi / 16);
            s *= (u ? 1 : sqrt(0.5)) * (v ? 1 : sqrt(0.5)) / 4;
            b.coef[u * 8 + v] = (int16_t)lround(s / q[u * 8 + v]);
        }
    return b;
}

// Blocks for one table: every basis pattern at full swing (+127 where the basis function
// is positive, -128 elsewhere, and the reverse), flat extremes, each DC value a file can
// hold alone, the largest magnitudes at single places and everywhere, and seeded noise of
// every sparsity and amplitude (up to the full 16 bits that damaged files can hold).
std::vector<Block> Blocks(const uint16_t *q)
{
    std::vector<Block> blocks;
    double samples[64];
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v)
            for (int flip = 0; flip < 2; ++flip) {
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        double f = cos((2 * y + 1) * u * kPi / 16) * cos((2 * x + 1) * v * kPi / 16);
                        samples[y * 8 + x] = (f >= 0) != (flip != 0) ? 127 : -128;
                    }
                blocks.push_back(Quantised(samples, q));
            }
    for (int level : {-128, 127}) {
        for (double &s : samples)
            s = level;
        blocks.push_back(Quantised(samples, q));
    }
    for (int dc = -2048; dc <= 2047; dc += dc > -1200 && dc < 1200 ? 1 : 37) {
        Block b = {};
        b.coef[0] = (int16_t)dc;
        blocks.push_back(b);
    }
    const int16_t big[] = {1023, -1024, 2047, -2048, 32767, -32768};
    for (int16_t m : big)
        for (int at = 0; at < 64; at += 9) {
            Block b = {};
            b.coef[at] = m;
            blocks.push_back(b);
            for (int k = 0; k < 64; ++k)
                b.coef[k] = (int16_t)(k % 3 ? m : -m - 1);
            blocks.push_back(b);
        }
    uint32_t seed = 4711;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 0; i < 1500; ++i) {
        Block b = {};
        int count = 1 + (int)(next() % 64);
        int32_t amp = i % 10 == 9 ? 32768 : 1 + (int32_t)(next() % (i % 3 ? 64 : 1100));
        for (int n = 0; n < count; ++n) {
            // anywhere; low places first (as in photographs); rows and columns 0..3 only
            int k = i % 2 ? (int)(next() % 64)
                          : i % 4 == 0 ? (int)(next() % (1 + n % 16)) : (int)(next() % 4 * 8 + next() % 4);
            b.coef[k] = (int16_t)((int32_t)(next() % (2 * (uint32_t)amp)) - amp);
        }
        blocks.push_back(b);
    }
    return blocks;
}

// Runs one transform on a copy of the block into an 8 x 8 window of a wider buffer, and
// checks that nothing outside the window changed.
struct Outcome {
    uint8_t pixels[8][8];
    int16_t after[64];  // the coefficients afterwards
};

const int kStride = 21, kLeft = 5, kTop = 2, kRows = 12;

void RunOne(JpgIdctProc proc, const Block &b, const uint16_t *q, Outcome *r)
{
    uint8_t buf[kRows * kStride];
    for (int i = 0; i < kRows * kStride; ++i)
        buf[i] = (uint8_t)(i * 37 + 11);
    memcpy(r->after, b.coef, sizeof r->after);
    proc(r->after, q, buf + kTop * kStride + kLeft, kStride);
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kStride; ++x) {
            int in = y >= kTop && y < kTop + 8 && x >= kLeft && x < kLeft + 8;
            if (in)
                r->pixels[y - kTop][x - kLeft] = buf[y * kStride + x];
            else
                ASSERT_EQ(buf[y * kStride + x], (uint8_t)((y * kStride + x) * 37 + 11)) << "written outside";
        }
}

// Both forms of both codes on one block: the same bytes, the block kept or cleared.
void ExpectSame(const Block &b, const uint16_t *q, const std::string &what)
{
    const Block zero = {};
    Outcome plain, vec, plainClear, vecClear;
    RunOne(JpgIdctPlain, b, q, &plain);
    RunOne(JpgIdctSse2, b, q, &vec);
    RunOne(JpgIdctPlainClear, b, q, &plainClear);
    RunOne(JpgIdctSse2Clear, b, q, &vecClear);
    ASSERT_EQ(memcmp(plain.pixels, vec.pixels, 64), 0) << what;
    ASSERT_EQ(memcmp(plain.pixels, plainClear.pixels, 64), 0) << what;
    ASSERT_EQ(memcmp(plain.pixels, vecClear.pixels, 64), 0) << what;
    ASSERT_EQ(memcmp(plain.after, b.coef, sizeof b.coef), 0) << what;
    ASSERT_EQ(memcmp(vec.after, b.coef, sizeof b.coef), 0) << what;
    ASSERT_EQ(memcmp(plainClear.after, zero.coef, sizeof b.coef), 0) << what;
    ASSERT_EQ(memcmp(vecClear.after, zero.coef, sizeof b.coef), 0) << what;
}

TEST(InverseDct, VectorCodeGivesThePlainBytes)
{
    for (const Table &t : Tables()) {
        std::vector<Block> blocks = Blocks(t.q);
        int taken = 0;
        for (size_t n = 0; n < blocks.size(); ++n) {
            taken += JpgIdctSse2Takes(blocks[n].coef, t.q);
            ExpectSame(blocks[n], t.q, std::string(t.name) + " block " + std::to_string(n));
            if (HasFatalFailure())
                return;
        }
        // (both the vector code's own work and the hand-over are tried with every table)
        EXPECT_GT(taken, 50) << t.name;
        EXPECT_LT(taken, (int)blocks.size()) << t.name;
    }
}

// The samples of sound blocks (the coefficients of seeded sample blocks) are the
// definition's inverse transform to within one (the transform's rounding), so that both
// codes computing the same wrong thing would show.
TEST(InverseDct, SoundBlocksComeBackAsTheDefinitionsSamples)
{
    std::vector<Table> tables = Tables();
    const uint16_t *q = tables[0].q;  // (all ones: the coefficients are exact)
    uint32_t seed = 99;
    for (int i = 0; i < 200; ++i) {
        double samples[64];
        int amp = 1 + i % 128;
        for (int k = 0; k < 64; ++k) {
            seed = seed * 1103515245u + 12345u;
            int v = (k % 8) * (i % 7) * 4 - 100 + (int)((seed >> 8) % (2 * amp + 1)) - amp;
            samples[k] = v < -128 ? -128 : v > 127 ? 127 : v;
        }
        Block b = Quantised(samples, q);
        Outcome r;
        RunOne(JpgIdctSse2, b, q, &r);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                double s = 0;
                for (int u = 0; u < 8; ++u)
                    for (int v = 0; v < 8; ++v)
                        s += (u ? 1 : sqrt(0.5)) * (v ? 1 : sqrt(0.5)) * b.coef[u * 8 + v] *
                             cos((2 * y + 1) * u * kPi / 16) * cos((2 * x + 1) * v * kPi / 16);
                s = s / 4 + 128;
                double want = s < 0 ? 0 : s > 255 ? 255 : s;
                ASSERT_LE(fabs(r.pixels[y][x] - want), 1.0) << "block " << i << " at " << y << "," << x;
            }
    }
}

// The range check's edge. Inputs at the limit, with signs that drive one output of the
// column pass to its largest magnitude (the signs of that output's cosines), are taken by
// the vector code and give the plain bytes; one more and the block goes to the plain code
// (in 16 bits, that column result would no longer fit). Single products at and past the
// limit, and the products whose 16-bit halves could mislead the check.
TEST(InverseDct, RangeCheckEdge)
{
    // (also within rows and columns 0..3 alone, which the vector code does apart)
    for (int width : {8, 4})
        for (int r = 0; r < 8; ++r)
            for (int sign : {1, -1})
                for (int32_t m : {kJpgIdctSse2Limit, kJpgIdctSse2Limit + 1}) {
                    Block b = {};
                    uint16_t q[64];
                    for (int k = 0; k < 8; ++k)
                        for (int c = 0; c < 8; ++c) {
                            int s = cos((2 * r + 1) * k * kPi / 16) >= 0 ? sign : -sign;
                            if (k < width && c < width)
                                b.coef[k * 8 + c] = (int16_t)(s * m);
                            q[k * 8 + c] = 1;
                        }
                    std::string what = "output " + std::to_string(r) + " sign " + std::to_string(sign) + " at " +
                                       std::to_string(m) + " width " + std::to_string(width);
                    EXPECT_EQ(JpgIdctSse2Takes(b.coef, q), m <= kJpgIdctSse2Limit ? 1 : 0) << what;
                    ExpectSame(b, q, what);
                }
    struct {
        int16_t coef;
        uint16_t q;
        int taken;
    } cases[] = {
        {137, 8, 1},       // 1096
        {-137, 8, 1},      // -1096
        {1097, 1, 0},      {-1097, 1, 0},
        {1, 1097, 0},      {-1, 1097, 0},
        {1, 65535, 0},     // (low half -1 when read as signed)
        {2, 32768, 0},     // 65536: low half 0
        {-32768, 1, 0},    // (its own negation in 16 bits)
        {-32768, 2, 0},    // -65536
        {0, 65535, 1},     {32767, 0, 1},  // (a damaged table may hold 0)
    };
    for (auto &c : cases)
        for (int at : {0, 1, 8, 63}) {
            Block b = {};
            uint16_t q[64];
            for (int k = 0; k < 64; ++k)
                q[k] = (uint16_t)(k == at ? c.q : 1);
            b.coef[at] = c.coef;
            b.coef[(at + 9) % 64] = 5;
            std::string what = std::to_string(c.coef) + " x " + std::to_string(c.q) + " at " + std::to_string(at);
            EXPECT_EQ(JpgIdctSse2Takes(b.coef, q), c.taken) << what;
            ExpectSame(b, q, what);
        }
}

// ---- the decoder with either code ----

std::string Fixture(const std::string &name) { return std::string(JPG_FIXTURES) + "/" + name; }

// The file with its 8-bit quantisation tables rewritten as 16-bit tables of the entries
// times factor: the same coefficients dequantised to values far past the vector code's
// range (as unusual or damaged files have them), in blocks next to ones within it.
std::vector<unsigned char> WidenTables(const std::vector<unsigned char> &in, int factor)
{
    std::vector<unsigned char> out(in.begin(), in.begin() + 2);
    size_t at = 2;
    while (at + 4 <= in.size() && in[at] == 0xFF) {
        int marker = in[at + 1];
        size_t len = (size_t)in[at + 2] << 8 | in[at + 3];
        if (marker == 0xDA || at + 2 + len > in.size())
            break;
        if (marker != 0xDB) {
            out.insert(out.end(), in.begin() + at, in.begin() + at + 2 + len);
        } else {
            std::vector<unsigned char> seg;
            for (size_t p = at + 4; p + 65 <= at + 2 + len; p += 65) {
                seg.push_back((unsigned char)(0x10 | (in[p] & 15)));
                for (int k = 0; k < 64; ++k) {
                    int v = in[p + 1 + k] * factor;
                    v = v > 65535 ? 65535 : v;
                    seg.push_back((unsigned char)(v >> 8));
                    seg.push_back((unsigned char)v);
                }
            }
            out.push_back(0xFF);
            out.push_back(0xDB);
            out.push_back((unsigned char)((seg.size() + 2) >> 8));
            out.push_back((unsigned char)(seg.size() + 2));
            out.insert(out.end(), seg.begin(), seg.end());
        }
        at += 2 + len;
    }
    out.insert(out.end(), in.begin() + at, in.end());
    return out;
}

// Decodes with the vector code and with the plain code: the same outcome and the same
// bytes, and with mustDecode a picture.
void ExpectSameDecodes(const std::vector<unsigned char> &bytes, const std::string &what, bool mustDecode)
{
    BMIF *vec = nullptr, *plain = nullptr;
    JpgDecodeResult vr = JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &vec);
    JpgDecoderForcePlain(1);
    JpgDecodeResult pr = JpgDecodeOwn(bytes.data(), (int32_t)bytes.size(), nullptr, &plain);
    JpgDecoderForcePlain(0);
    EXPECT_EQ(vr, pr) << what;
    if (mustDecode) {
        EXPECT_EQ(vr, JpgDecodeOk) << what;
    }
    if (vr == JpgDecodeOk && pr == JpgDecodeOk) {
        EXPECT_EQ(vec->biSizeImage, plain->biSizeImage) << what;
        if (vec->biSizeImage == plain->biSizeImage) {
            EXPECT_EQ(memcmp(RasBmifBits(vec), RasBmifBits(plain), vec->biSizeImage), 0) << what;
        }
    }
    RasFree(vec);
    RasFree(plain);
}

TEST(InverseDct, DecoderGivesThePlainPicturesForWideTablesAndBitFlips)
{
    // (base: sequential, transformed block by block as decoded; prog: gathered first)
    for (const char *f : {"base.jpg", "prog.jpg", "gray.jpg"}) {
        std::vector<unsigned char> bytes = TestReadFile(Fixture(f));
        ASSERT_FALSE(bytes.empty()) << f;
        for (int factor : {1, 3, 40, 257}) {
            std::vector<unsigned char> wide = WidenTables(bytes, factor);
            ASSERT_GT(wide.size(), bytes.size()) << f;
            ExpectSameDecodes(wide, std::string(f) + " tables x " + std::to_string(factor), true);
        }
    }
    for (const char *f : {"flip0.jpg", "flip1.jpg", "flip2.jpg"})
        ExpectSameDecodes(TestReadFile(Fixture(f)), f, false);  // (may decode)
}

}  // namespace
