// The decoder's inverse DCT (see jpg_idct.h): the separable 8-point transform in the
// factorisation of Loeffler, Ligtenberg and Moschytz, constants scaled by 2^13, two extra
// bits kept between the column and the row pass, results rounded, shifted by 128 and
// clamped; as plain integer code and as SSE2 code working on eight columns, then eight
// rows, at once.
//
// The plain code stays for processors without SSE2 and for the tests; under an emulator
// (32-bit Windows code on other processors) its scalar instructions also cost a small
// fraction of what vector instructions do.
//
// Both give the same bytes. Every step between the dequantisation and each pass's final
// shift is a sum of products of whole numbers, computed in 32 bits that wrap (-fwrapv):
// such sums come out the same modulo 2^32 however they are grouped, so the SSE2 code
// forms each output as a dot product of input pairs with pmaddwd (factors combined ahead
// of time) where the plain code shares partial products. What 16-bit lanes add is a
// limit: the dequantised coefficients and the column pass's results must fit 16 bits,
// which kJpgIdctSse2Limit ensures (checked per block below, and proven against the
// transform's gain by a static_assert). The final clamp is the plain code's table
// look-up of the shifted sum modulo 1024, which the SSE2 code reproduces with a mask.
#include "jpg_idct.h"

#include <emmintrin.h>

#include "jpg_sse2.h"

namespace {

// Clamping by table: kClampSize entries indexed by (v & kClampMask) give v clamped to
// 0..255 for every v from -384 to 639, wider than any transform result of sound data
// can reach (damaged data gets some value in 0..255, never a stray read).
const int kClampSize = 1024;
const int32_t kClampMask = kClampSize - 1;
const int32_t kClampLow = 384;  // the first index stands for -kClampLow

struct ClampTable {
    uint8_t v[kClampSize];  // see above
    constexpr ClampTable() : v()
    {
        for (int i = 0; i < kClampSize; ++i) {
            int32_t x = i < kClampSize - kClampLow ? i : i - kClampSize;
            v[i] = (uint8_t)(x < 0 ? 0 : x > 255 ? 255 : x);
        }
    }
};
constexpr ClampTable kClampTable;
constexpr const uint8_t *kClamp = kClampTable.v;

// round(x * 2^13) of the rotation factors (combinations of cos(k pi / 16) and sqrt 2)
const int32_t kF0298 = 2446;   // sqrt2 (-c1 + c3 + c5 - c7)
const int32_t kF0390 = 3196;   // sqrt2 (c5 - c3)   (negated)
const int32_t kF0541 = 4433;   // sqrt2 c6
const int32_t kF0765 = 6270;   // sqrt2 (c2 - c6)
const int32_t kF0899 = 7373;   // sqrt2 (c7 - c3)   (negated)
const int32_t kF1175 = 9633;   // sqrt2 c3
const int32_t kF1501 = 12299;  // sqrt2 (c1 + c3 - c5 - c7)
const int32_t kF1847 = 15137;  // sqrt2 (c2 + c6)
const int32_t kF1961 = 16069;  // sqrt2 (-c3 - c5)  (negated)
const int32_t kF2053 = 16819;  // sqrt2 (c1 + c3 - c5 + c7)
const int32_t kF2562 = 20995;  // sqrt2 (-c1 - c3)  (negated)
const int32_t kF3072 = 25172;  // sqrt2 (c1 + c3 + c5 - c7)

// One 8-point transform of x0..x7 into o[0..7], before the final shift. Even part:
// inputs 0, 4 and the rotation of 2, 6; odd part: the rotations of 1, 3, 5, 7 sharing
// (3 + 7, 1 + 5) x c3.
#define JPG_IDCT_1D(x0, x1, x2, x3, x4, x5, x6, x7, o)                 \
    do {                                                                \
        int32_t z1 = ((x2) + (x6)) * kF0541;                            \
        int32_t e3 = z1 + (x2) * kF0765, e2 = z1 - (x6) * kF1847;       \
        int32_t e0 = ((x0) + (x4)) * 8192, e4 = ((x0) - (x4)) * 8192;  \
        int32_t a0 = e0 + e3, a3 = e0 - e3, a1 = e4 + e2, a2 = e4 - e2; \
        int32_t z3 = (x7) + (x3), z4 = (x5) + (x1);                     \
        int32_t z5 = (z3 + z4) * kF1175;                                \
        int32_t s3 = z5 - z3 * kF1961, s4 = z5 - z4 * kF0390;           \
        int32_t c71 = ((x7) + (x1)) * -kF0899;                          \
        int32_t c53 = ((x5) + (x3)) * -kF2562;                          \
        int32_t p7 = (x7) * kF0298 + c71 + s3;                          \
        int32_t p1 = (x1) * kF1501 + c71 + s4;                          \
        int32_t p5 = (x5) * kF2053 + c53 + s4;                          \
        int32_t p3 = (x3) * kF3072 + c53 + s3;                          \
        o[0] = a0 + p1;                                                 \
        o[7] = a0 - p1;                                                 \
        o[1] = a1 + p3;                                                 \
        o[6] = a1 - p3;                                                 \
        o[2] = a2 + p5;                                                 \
        o[5] = a2 - p5;                                                 \
        o[3] = a3 + p7;                                                 \
        o[4] = a3 - p7;                                                 \
    } while (0)

// Factor of input k in output r of the transform above: its output for input k alone at 1.
constexpr int32_t Factor(int r, int k)
{
    int32_t x[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    x[k] = 1;
    int32_t o[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    JPG_IDCT_1D(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], o);
    return o[r];
}

// The largest sum of the factors' magnitudes over the outputs: the most an output can
// reach per unit of the inputs' largest magnitude.
constexpr int32_t Gain()
{
    int32_t best = 0;
    for (int r = 0; r < 8; ++r) {
        int32_t s = 0;
        for (int k = 0; k < 8; ++k)
            s += Factor(r, k) < 0 ? -Factor(r, k) : Factor(r, k);
        best = s > best ? s : best;
    }
    return best;
}

// With every dequantised coefficient within the limit (which itself fits 16 bits), every
// result of the column pass, (sum + 2^10) >> 11, fits 16 bits too; one more and it may not.
static_assert((kJpgIdctSse2Limit * (int64_t)Gain() + 1024) >> 11 <= 32767, "column results fit 16 bits");
static_assert((-kJpgIdctSse2Limit * (int64_t)Gain() + 1024) >> 11 >= -32768, "column results fit 16 bits");
static_assert(((kJpgIdctSse2Limit + 1) * (int64_t)Gain() + 1024) >> 11 > 32767, "the limit is the largest");

// The plain transform. Most blocks of photographs hold only low frequencies, so the work
// follows where the non-zero coefficients are: a column without AC terms is its DC value
// throughout, one whose lower half is zero takes the transform with four zero inputs (the
// compiler drops their terms; the sums are the same), and the row pass is chosen once for
// the block from which columns were non-zero: none but the first (each row one value),
// none of the right half (the shorter transform), or any (the whole one). With kClear the
// block is left all zero for the next one (cheaper than clearing it whole: most of it is
// zero already, which the column test has seen).
template <bool kClear>
void IdctPlain(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride)
{
    int32_t ws[64];
    int32_t right = 0;  // non-zero when a coefficient of columns 4..7 is
    int32_t beyond = 0; // non-zero when a coefficient of columns 1..7 is
    // columns: results keep two fraction bits
    // (loops unrolled: under an emulator every branch costs far more than plain work)
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
        int16_t *in = coef + c;
        const uint16_t *qc = q + c;
        int32_t *w = ws + c;
        int32_t lower = in[32] | in[40] | in[48] | in[56];
        int32_t ac = in[8] | in[16] | in[24] | lower;
        if (c >= 1)
            beyond |= ac | in[0];
        if (c >= 4)
            right |= ac | in[0];
        if (ac == 0) {
            int32_t dc = in[0] * qc[0] * 4;
            w[0] = w[8] = w[16] = w[24] = w[32] = w[40] = w[48] = w[56] = dc;
            if (kClear)
                in[0] = 0;
            continue;
        }
        int32_t o[8];
        if (lower == 0) {
            JPG_IDCT_1D(in[0] * qc[0], in[8] * qc[8], in[16] * qc[16], in[24] * qc[24], 0, 0, 0, 0, o);
            if (kClear)
                in[0] = in[8] = in[16] = in[24] = 0;
        } else {
            JPG_IDCT_1D(in[0] * qc[0], in[8] * qc[8], in[16] * qc[16], in[24] * qc[24], in[32] * qc[32],
                        in[40] * qc[40], in[48] * qc[48], in[56] * qc[56], o);
            if (kClear)
                in[0] = in[8] = in[16] = in[24] = in[32] = in[40] = in[48] = in[56] = 0;
        }
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r)
            w[8 * r] = (o[r] + (1 << 10)) >> 11;
    }
    // rows: the final shift, the level shift of 128 and the clamp. The rounding and the
    // level shift are added to the first input, whose factor 2^13 carries them to every
    // output exactly: (2^17 + 128 * 2^18) / 2^13 = 16 + 128 * 2^5.
    const int32_t bias = 16 + (128 << 5);
    if (beyond == 0) {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r, out += stride) {
            uint32_t v = kClamp[((ws[8 * r] + bias) >> 5) & kClampMask] * 0x01010101u;
            __builtin_memcpy(out, &v, 4);
            __builtin_memcpy(out + 4, &v, 4);
        }
        return;
    }
    if (right == 0) {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r, out += stride) {
            const int32_t *w = ws + 8 * r;
            int32_t o[8];
            JPG_IDCT_1D(w[0] + bias, w[1], w[2], w[3], 0, 0, 0, 0, o);
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                out[i] = kClamp[(o[i] >> 18) & kClampMask];
        }
        return;
    }
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r, out += stride) {
        const int32_t *w = ws + 8 * r;
        int32_t o[8];
        JPG_IDCT_1D(w[0] + bias, w[1], w[2], w[3], w[4], w[5], w[6], w[7], o);
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            out[i] = kClamp[(o[i] >> 18) & kClampMask];
    }
}

#undef JPG_IDCT_1D

// ---- SSE2 ----
// (every loop unrolled, so that the compiler keeps the arrays of registers in registers)

// Two 16-bit factors for pmaddwd: a for the first of a pair (the low half), b for the second.
constexpr int32_t Pair(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)(uint16_t)a | ((uint32_t)(uint16_t)b << 16));
}

// The transform above as dot products of input pairs, the factors read off the plain
// code's own transform (see Factor): the even part pairs inputs (0, 4) and (2, 6), the
// odd part (1, 5) and (3, 7).
struct Pairs {
    int32_t e0, e4;      // (x0, x4): 8192 (x0 + x4) and 8192 (x0 - x4)
    int32_t e3, e2;      // (x2, x6): their rotations
    int32_t p1a, p1b;    // p1 from (x1, x5) and from (x3, x7)
    int32_t p3a, p3b;    // p3 the same
    int32_t p5a, p5b;    // p5
    int32_t p7a, p7b;    // p7
};

// A factor of the odd part: p of output r is (o[r] - o[7 - r]) / 2 over input k alone.
constexpr int32_t Odd(int r, int k) { return (Factor(r, k) - Factor(7 - r, k)) / 2; }
// A factor of the even part: a of output r is (o[r] + o[7 - r]) / 2.
constexpr int32_t Even(int r, int k) { return (Factor(r, k) + Factor(7 - r, k)) / 2; }

constexpr Pairs kPairs = {
    Pair(Even(0, 0), Even(0, 4)), Pair(Even(1, 0), Even(1, 4)),
    Pair(Even(0, 2), Even(0, 6)), Pair(Even(1, 2), Even(1, 6)),
    Pair(Odd(0, 1), Odd(0, 5)),   Pair(Odd(0, 3), Odd(0, 7)),
    Pair(Odd(1, 1), Odd(1, 5)),   Pair(Odd(1, 3), Odd(1, 7)),
    Pair(Odd(2, 1), Odd(2, 5)),   Pair(Odd(2, 3), Odd(2, 7)),
    Pair(Odd(3, 1), Odd(3, 5)),   Pair(Odd(3, 3), Odd(3, 7)),
};
// (the even part of outputs 2 and 3 is that of 1 and 0 with the rotation's sign turned:
// a2 = e4 - e2, a3 = e0 - e3)
static_assert(Even(3, 0) == Even(0, 0) && Even(3, 2) == -Even(0, 2) && Even(3, 6) == -Even(0, 6), "a3");
static_assert(Even(2, 4) == Even(1, 4) && Even(2, 2) == -Even(1, 2) && Even(2, 6) == -Even(1, 6), "a2");
constexpr bool FactorsFit16()
{
    for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 8; ++k)
            if (Factor(r, k) < -32768 || Factor(r, k) > 32767)
                return false;
    return true;
}
static_assert(FactorsFit16(), "pmaddwd takes 16-bit factors");
static_assert(Even(0, 1) == 0 && Odd(0, 0) == 0 && Odd(0, 2) == 0, "even and odd parts apart");

// The transform of eight 16-bit lanes at once: x[k] holds input k of each lane; lo[r]
// and hi[r] get output r of lanes 0..3 and 4..7 as 32-bit sums, with add in each.
__attribute__((target("sse2"))) inline void Idct1dX8(const __m128i *x, __m128i add, __m128i *lo, __m128i *hi)
{
    const __m128i e0f = _mm_set1_epi32(kPairs.e0), e4f = _mm_set1_epi32(kPairs.e4);
    const __m128i e3f = _mm_set1_epi32(kPairs.e3), e2f = _mm_set1_epi32(kPairs.e2);
    const __m128i p1a = _mm_set1_epi32(kPairs.p1a), p1b = _mm_set1_epi32(kPairs.p1b);
    const __m128i p3a = _mm_set1_epi32(kPairs.p3a), p3b = _mm_set1_epi32(kPairs.p3b);
    const __m128i p5a = _mm_set1_epi32(kPairs.p5a), p5b = _mm_set1_epi32(kPairs.p5b);
    const __m128i p7a = _mm_set1_epi32(kPairs.p7a), p7b = _mm_set1_epi32(kPairs.p7b);
#pragma GCC unroll 2
    for (int h = 0; h < 2; ++h) {
        __m128i u04, u26, u15, u37;
        if (h == 0) {
            u04 = _mm_unpacklo_epi16(x[0], x[4]);
            u26 = _mm_unpacklo_epi16(x[2], x[6]);
            u15 = _mm_unpacklo_epi16(x[1], x[5]);
            u37 = _mm_unpacklo_epi16(x[3], x[7]);
        } else {
            u04 = _mm_unpackhi_epi16(x[0], x[4]);
            u26 = _mm_unpackhi_epi16(x[2], x[6]);
            u15 = _mm_unpackhi_epi16(x[1], x[5]);
            u37 = _mm_unpackhi_epi16(x[3], x[7]);
        }
        __m128i e0 = _mm_add_epi32(_mm_madd_epi16(u04, e0f), add);
        __m128i e4 = _mm_add_epi32(_mm_madd_epi16(u04, e4f), add);
        __m128i e3 = _mm_madd_epi16(u26, e3f), e2 = _mm_madd_epi16(u26, e2f);
        __m128i a0 = _mm_add_epi32(e0, e3), a3 = _mm_sub_epi32(e0, e3);
        __m128i a1 = _mm_add_epi32(e4, e2), a2 = _mm_sub_epi32(e4, e2);
        __m128i p1 = _mm_add_epi32(_mm_madd_epi16(u15, p1a), _mm_madd_epi16(u37, p1b));
        __m128i p3 = _mm_add_epi32(_mm_madd_epi16(u15, p3a), _mm_madd_epi16(u37, p3b));
        __m128i p5 = _mm_add_epi32(_mm_madd_epi16(u15, p5a), _mm_madd_epi16(u37, p5b));
        __m128i p7 = _mm_add_epi32(_mm_madd_epi16(u15, p7a), _mm_madd_epi16(u37, p7b));
        __m128i *o = h == 0 ? lo : hi;
        o[0] = _mm_add_epi32(a0, p1);
        o[7] = _mm_sub_epi32(a0, p1);
        o[1] = _mm_add_epi32(a1, p3);
        o[6] = _mm_sub_epi32(a1, p3);
        o[2] = _mm_add_epi32(a2, p5);
        o[5] = _mm_sub_epi32(a2, p5);
        o[3] = _mm_add_epi32(a3, p7);
        o[4] = _mm_sub_epi32(a3, p7);
    }
}

// Loads the block's rows and their table's, and tells whether every dequantised value
// is within the limit: |c| (as an unsigned 16-bit number, -32768 included) times q as a
// 32-bit product, whose high half must be 0 and low half at most the limit.
__attribute__((target("sse2"))) inline int LoadChecked(const int16_t *coef, const uint16_t *q, __m128i *c,
                                                       __m128i *qv)
{
    const __m128i zero = _mm_setzero_si128(), limit = _mm_set1_epi16((int16_t)kJpgIdctSse2Limit);
    __m128i over = zero;
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        c[r] = _mm_loadu_si128((const __m128i *)(coef + 8 * r));
        qv[r] = _mm_loadu_si128((const __m128i *)(q + 8 * r));
        __m128i mag = _mm_max_epi16(c[r], _mm_sub_epi16(zero, c[r]));
        over = _mm_or_si128(over, _mm_mulhi_epu16(mag, qv[r]));
        over = _mm_or_si128(over, _mm_subs_epu16(_mm_mullo_epi16(mag, qv[r]), limit));
    }
    return _mm_movemask_epi8(_mm_cmpeq_epi16(over, zero)) == 0xFFFF;
}

// The transform of lanes whose inputs 4..7 are zero (the even part pairs inputs (0, 2),
// the odd part (1, 3)): u02 and u13 hold the pairs of four lanes, o[r] gets output r of
// those lanes as 32-bit sums, with add in each.
__attribute__((target("sse2"))) inline void Idct1dLow4(__m128i u02, __m128i u13, __m128i add, __m128i *o)
{
    const __m128i a0f = _mm_set1_epi32(Pair(Even(0, 0), Even(0, 2)));
    const __m128i a1f = _mm_set1_epi32(Pair(Even(1, 0), Even(1, 2)));
    const __m128i a2f = _mm_set1_epi32(Pair(Even(2, 0), Even(2, 2)));
    const __m128i a3f = _mm_set1_epi32(Pair(Even(3, 0), Even(3, 2)));
    const __m128i p1f = _mm_set1_epi32(Pair(Odd(0, 1), Odd(0, 3))), p3f = _mm_set1_epi32(Pair(Odd(1, 1), Odd(1, 3)));
    const __m128i p5f = _mm_set1_epi32(Pair(Odd(2, 1), Odd(2, 3))), p7f = _mm_set1_epi32(Pair(Odd(3, 1), Odd(3, 3)));
    __m128i a0 = _mm_add_epi32(_mm_madd_epi16(u02, a0f), add), a1 = _mm_add_epi32(_mm_madd_epi16(u02, a1f), add);
    __m128i a2 = _mm_add_epi32(_mm_madd_epi16(u02, a2f), add), a3 = _mm_add_epi32(_mm_madd_epi16(u02, a3f), add);
    __m128i p1 = _mm_madd_epi16(u13, p1f), p3 = _mm_madd_epi16(u13, p3f);
    __m128i p5 = _mm_madd_epi16(u13, p5f), p7 = _mm_madd_epi16(u13, p7f);
    o[0] = _mm_add_epi32(a0, p1);
    o[7] = _mm_sub_epi32(a0, p1);
    o[1] = _mm_add_epi32(a1, p3);
    o[6] = _mm_sub_epi32(a1, p3);
    o[2] = _mm_add_epi32(a2, p5);
    o[5] = _mm_sub_epi32(a2, p5);
    o[3] = _mm_add_epi32(a3, p7);
    o[4] = _mm_sub_epi32(a3, p7);
}

// The plain code's rounding and level shift of the row pass (16 + 128 * 2^5 on its first
// input, times 2^13) with kClampLow * 2^18 more, so that the shifted sum's low ten bits
// are the plain code's table index plus kClampLow: masked, they make a value from
// -kClampLow to 639 again, which the packing to bytes clamps as the table does. (A sum
// that wraps past 2^31 moves the shifted value by a multiple of 2^14, which the mask drops.)
const int32_t kRowBias = (16 + (128 << 5)) * 8192 + (kClampLow << 18);

// The row pass's sums to samples: lo[j] and hi[j] hold column j of rows 0..3 and 4..7;
// the 8 rows of 8 bytes go to out.
__attribute__((target("sse2"))) inline void StoreSamples(const __m128i *lo, const __m128i *hi, uint8_t *out,
                                                         int32_t stride)
{
    const __m128i mask = _mm_set1_epi32(kClampMask), low = _mm_set1_epi16((int16_t)kClampLow);
    __m128i y[8];  // y[j]: column j of the samples, lanes the rows
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) {
        __m128i l = _mm_and_si128(_mm_srai_epi32(lo[j], 18), mask);
        __m128i h = _mm_and_si128(_mm_srai_epi32(hi[j], 18), mask);
        y[j] = _mm_sub_epi16(_mm_packs_epi32(l, h), low);
    }
    // to bytes and back to rows: columns j and j + 4 share a register, then pairs of
    // columns, fours and whole rows are interleaved
    __m128i q04 = _mm_packus_epi16(y[0], y[4]), q15 = _mm_packus_epi16(y[1], y[5]);
    __m128i q26 = _mm_packus_epi16(y[2], y[6]), q37 = _mm_packus_epi16(y[3], y[7]);
    __m128i m01 = _mm_unpacklo_epi8(q04, q15), m45 = _mm_unpackhi_epi8(q04, q15);
    __m128i m23 = _mm_unpacklo_epi8(q26, q37), m67 = _mm_unpackhi_epi8(q26, q37);
    __m128i l03 = _mm_unpacklo_epi16(m01, m23), l47 = _mm_unpackhi_epi16(m01, m23);
    __m128i r03 = _mm_unpacklo_epi16(m45, m67), r47 = _mm_unpackhi_epi16(m45, m67);
    __m128i rows[4] = {_mm_unpacklo_epi32(l03, r03), _mm_unpackhi_epi32(l03, r03), _mm_unpacklo_epi32(l47, r47),
                       _mm_unpackhi_epi32(l47, r47)};
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i, out += 2 * (size_t)stride) {
        _mm_storel_epi64((__m128i *)out, rows[i]);
        _mm_storeh_pd((double *)(out + stride), _mm_castsi128_pd(rows[i]));
    }
}

// A block whose non-zero values all lie in rows and columns 0..3 (most blocks of
// photographs): the column pass of columns 0..3 only (the others are zero throughout)
// and the row pass with four inputs.
__attribute__((target("sse2"))) inline void IdctLow4(const __m128i *x, uint8_t *out, int32_t stride)
{
    __m128i o[8];
    Idct1dLow4(_mm_unpacklo_epi16(x[0], x[2]), _mm_unpacklo_epi16(x[1], x[3]), _mm_set1_epi32(1 << 10), o);
    // w[r]: row r of the column results in lanes 0..3; then pairs of rows (lanes 0..3
    // interleaved), fours, and columns 0..3 of all eight rows, one a register
    __m128i w[8];
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r)
        w[r] = _mm_packs_epi32(_mm_srai_epi32(o[r], 11), _mm_srai_epi32(o[r], 11));
    __m128i a0 = _mm_unpacklo_epi16(w[0], w[1]), a1 = _mm_unpacklo_epi16(w[2], w[3]);
    __m128i a2 = _mm_unpacklo_epi16(w[4], w[5]), a3 = _mm_unpacklo_epi16(w[6], w[7]);
    __m128i b0 = _mm_unpacklo_epi32(a0, a1), b1 = _mm_unpackhi_epi32(a0, a1);
    __m128i b2 = _mm_unpacklo_epi32(a2, a3), b3 = _mm_unpackhi_epi32(a2, a3);
    __m128i t0 = _mm_unpacklo_epi64(b0, b2), t1 = _mm_unpackhi_epi64(b0, b2);
    __m128i t2 = _mm_unpacklo_epi64(b1, b3), t3 = _mm_unpackhi_epi64(b1, b3);
    __m128i lo[8], hi[8];
    const __m128i bias = _mm_set1_epi32(kRowBias);
    Idct1dLow4(_mm_unpacklo_epi16(t0, t2), _mm_unpacklo_epi16(t1, t3), bias, lo);
    Idct1dLow4(_mm_unpackhi_epi16(t0, t2), _mm_unpackhi_epi16(t1, t3), bias, hi);
    StoreSamples(lo, hi, out, stride);
}

template <bool kClear>
__attribute__((target("sse2"))) void IdctSse2(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride)
{
    __m128i x[8], qv[8];
    if (!LoadChecked(coef, q, x, qv)) {
        IdctPlain<kClear>(coef, q, out, stride);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r)
        x[r] = _mm_mullo_epi16(x[r], qv[r]);
    if (kClear) {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r)
            _mm_storeu_si128((__m128i *)(coef + 8 * r), zero);
    }
    // zero outside rows and columns 0..3?
    __m128i top = _mm_or_si128(_mm_or_si128(x[0], x[1]), _mm_or_si128(x[2], x[3]));
    __m128i rest = _mm_or_si128(_mm_or_si128(x[4], x[5]), _mm_or_si128(x[6], x[7]));
    rest = _mm_or_si128(rest, _mm_unpackhi_epi64(top, top));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(rest, zero)) == 0xFFFF) {
        IdctLow4(x, out, stride);
        return;
    }
    // columns (lanes are columns, registers rows): results keep two fraction bits
    __m128i lo[8], hi[8];
    Idct1dX8(x, _mm_set1_epi32(1 << 10), lo, hi);
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r)
        x[r] = _mm_packs_epi32(_mm_srai_epi32(lo[r], 11), _mm_srai_epi32(hi[r], 11));
    // rows (lanes are rows, registers columns)
    Transpose8(x);
    Idct1dX8(x, _mm_set1_epi32(kRowBias), lo, hi);
    StoreSamples(lo, hi, out, stride);
}

}  // namespace

void JpgIdctPlain(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride)
{
    IdctPlain<false>(coef, q, out, stride);
}

void JpgIdctPlainClear(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride)
{
    IdctPlain<true>(coef, q, out, stride);
}

void JpgIdctSse2(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride)
{
    IdctSse2<false>(coef, q, out, stride);
}

void JpgIdctSse2Clear(int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride)
{
    IdctSse2<true>(coef, q, out, stride);
}

__attribute__((target("sse2"))) int JpgIdctSse2Takes(const int16_t *coef, const uint16_t *q)
{
    __m128i c[8], qv[8];
    return LoadChecked(coef, q, c, qv);
}
