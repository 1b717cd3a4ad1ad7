// The encoder's block transform (see jpg_fdct.h): the fast scaled integer DCT after Arai,
// Agui and Nakajima and the quantiser, once as plain integer code and once in SSE2
// registers, eight rows or columns at a time.
//
// Both compute the same numbers. The DCT's products with its constants (x 256) keep 8
// fraction bits, x * c / 256 rounded down; for samples of -128..127 no value of either pass
// reaches 2^14 in magnitude (at most 12,921), so 16-bit lanes hold every intermediate that
// the plain code keeps in 32 bits, and the SSE2 code forms x * c / 256 as the high half of
// 2x * 128c (pmulhw rounds down as the shift does). The quantiser's dividends stay below
// 2^15, which the unsigned 16-bit multiplications need.
#include "jpg_fdct.h"

#include <string.h>
#include <windows.h>

#include <emmintrin.h>

#include "jpg_sse2.h"

namespace {

// Natural (row-major) index of the k-th coefficient in zigzag order.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Scale factors of the fast DCT's outputs (folded into the quantiser's divisors).
const double kAanScale[8] = {1.0, 1.387039845, 1.306562965, 1.175875602,
                             1.0, 0.785694958, 0.541196100, 0.275899379};

// Zigzag position masks of the non-zero coefficients of one natural row: entry [r][b] has
// bit k set for each bit j of b whose coefficient (row r, column j) sits at zigzag k.
struct RowMasks {
    uint64_t m[8][256];
    constexpr RowMasks() : m()
    {
        uint8_t pos[64] = {};
        for (int k = 0; k < 64; ++k)
            pos[kZigzag[k]] = (uint8_t)k;
        for (int r = 0; r < 8; ++r)
            for (int b = 0; b < 256; ++b) {
                uint64_t v = 0;
                for (int j = 0; j < 8; ++j)
                    if (b & (1 << j))
                        v |= (uint64_t)1 << pos[r * 8 + j];
                m[r][b] = v;
            }
    }
};
constexpr RowMasks kRowMasks;

inline int32_t Mul8(int32_t v, int32_t c) { return (v * c) >> 8; }

// One 8-point transform of in[0], in[step], ... in[7 * step] into out[0], out[ostep], ...;
// outputs carry 8 x the scale factors of kAanScale.
inline void Dct1d(const int32_t *in, int step, int32_t *out, int ostep)
{
    int32_t t0 = in[0] + in[7 * step], t7 = in[0] - in[7 * step];
    int32_t t1 = in[step] + in[6 * step], t6 = in[step] - in[6 * step];
    int32_t t2 = in[2 * step] + in[5 * step], t5 = in[2 * step] - in[5 * step];
    int32_t t3 = in[3 * step] + in[4 * step], t4 = in[3 * step] - in[4 * step];
    int32_t t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    out[0] = t10 + t11;
    out[4 * ostep] = t10 - t11;
    int32_t z1 = Mul8(t12 + t13, 181);  // cos(pi/4)
    out[2 * ostep] = t13 + z1;
    out[6 * ostep] = t13 - z1;
    t10 = t4 + t5;
    t11 = t5 + t6;
    t12 = t6 + t7;
    int32_t z5 = Mul8(t10 - t12, 98);  // cos(3pi/8)
    int32_t z2 = Mul8(t10, 139) + z5, z4 = Mul8(t12, 334) + z5, z3 = Mul8(t11, 181);
    int32_t z11 = t7 + z3, z13 = t7 - z3;
    out[5 * ostep] = z13 + z2;
    out[3 * ostep] = z13 - z2;
    out[ostep] = z11 + z4;
    out[7 * ostep] = z11 - z4;
}

// ---- SSE2 ----

// x * c / 256 rounded down for c = 2 * h (h = 128 c / 256 below 2^15): the high half of
// (2x) * (128 c).
__attribute__((target("sse2"))) inline __m128i MulQ8(__m128i x, int16_t c128)
{
    return _mm_mulhi_epi16(_mm_add_epi16(x, x), _mm_set1_epi16(c128));
}

// The transform of Dct1d on eight lanes at once: v[i] holds input i of each lane.
__attribute__((target("sse2"))) inline void Dct1dX8(__m128i *v)
{
    __m128i t0 = _mm_add_epi16(v[0], v[7]), t7 = _mm_sub_epi16(v[0], v[7]);
    __m128i t1 = _mm_add_epi16(v[1], v[6]), t6 = _mm_sub_epi16(v[1], v[6]);
    __m128i t2 = _mm_add_epi16(v[2], v[5]), t5 = _mm_sub_epi16(v[2], v[5]);
    __m128i t3 = _mm_add_epi16(v[3], v[4]), t4 = _mm_sub_epi16(v[3], v[4]);
    __m128i t10 = _mm_add_epi16(t0, t3), t13 = _mm_sub_epi16(t0, t3);
    __m128i t11 = _mm_add_epi16(t1, t2), t12 = _mm_sub_epi16(t1, t2);
    v[0] = _mm_add_epi16(t10, t11);
    v[4] = _mm_sub_epi16(t10, t11);
    __m128i z1 = MulQ8(_mm_add_epi16(t12, t13), 181 * 128);
    v[2] = _mm_add_epi16(t13, z1);
    v[6] = _mm_sub_epi16(t13, z1);
    t10 = _mm_add_epi16(t4, t5);
    t11 = _mm_add_epi16(t5, t6);
    t12 = _mm_add_epi16(t6, t7);
    __m128i z5 = MulQ8(_mm_sub_epi16(t10, t12), 98 * 128);
    __m128i z2 = _mm_add_epi16(MulQ8(t10, 139 * 128), z5);
    // (334 = 256 + 78: x * 334 / 256 = x + x * 78 / 256, exactly, x being whole)
    __m128i z4 = _mm_add_epi16(_mm_add_epi16(t12, MulQ8(t12, 78 * 128)), z5);
    __m128i z3 = MulQ8(t11, 181 * 128);
    __m128i z11 = _mm_add_epi16(t7, z3), z13 = _mm_sub_epi16(t7, z3);
    v[5] = _mm_add_epi16(z13, z2);
    v[3] = _mm_sub_epi16(z13, z2);
    v[1] = _mm_add_epi16(z11, z4);
    v[7] = _mm_sub_epi16(z11, z4);
}

}  // namespace

void JpgMakeQuantiser(const uint8_t *qt, JpgQuantiser *q)
{
    for (int n = 0; n < 64; ++n) {
        int r = n / 8, c = n % 8;
        double d = qt[n] * kAanScale[r] * kAanScale[c] * 8.0;
        uint32_t div = (uint32_t)(d + 0.5);
        div = div < 1 ? 1 : div;
        div = div > 4095 ? 4095 : div;  // (larger divisors leave no quotient of a DCT output)
        int l = 0;
        while ((1u << l) < div)
            ++l;  // ceil(log2(div))
        int shift = div == 1 ? 0 : l - 1;
        q->half[n] = (uint16_t)(div >> 1);
        q->magic[n] = div == 1 ? 0 : (uint16_t)((65536u * ((1u << l) - div)) / div + 1);
        q->shift[n] = (uint16_t)shift;
        q->scale[n] = shift ? (uint16_t)(1u << (16 - shift)) : 0;
        q->keep[n] = shift ? 0 : 0xFFFF;
        q->one[n] = div == 1 ? 0xFFFF : 0;
    }
}

void JpgFdctQuantPlain(const int16_t *src, int stride, const JpgQuantiser *q, int16_t *out, uint32_t *mask)
{
    int32_t rows[64], r[64], in[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const int16_t *p = src + (size_t)i * stride;
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
            in[k] = p[k];
        Dct1d(in, 1, rows + 8 * i, 1);
    }
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        Dct1d(rows + k, 8, r + k, 8);
    // (straight-line code without a branch per coefficient: where the program runs under
    // an emulator, every branch costs far more than a few plain instructions)
#pragma GCC unroll 2
    for (int word = 0; word < 2; ++word) {
        uint32_t m = 0;
#pragma GCC unroll 32
        for (int i = 0; i < 32; ++i) {
            int k = word * 32 + i, n = kZigzag[k];
            int32_t v = r[n];
            int32_t sign = v >> 31;
            uint32_t a = (uint32_t)((v ^ sign) - sign) + q->half[n];
            uint32_t t = (a * q->magic[n]) >> 16;
            uint32_t u = (t + ((a - t) >> 1)) >> q->shift[n];
            u = q->one[n] ? a : u;
            int32_t mag = u > 1023 ? 1023 : (int32_t)u;
            out[n] = (int16_t)((mag ^ sign) - sign);
            m |= (uint32_t)(mag != 0) << i;
        }
        mask[word] = m;
    }
}

__attribute__((target("sse2"))) void JpgFdctQuantSse2(const int16_t *src, int stride, const JpgQuantiser *q,
                                                      int16_t *out, uint32_t *mask)
{
    __m128i v[8];
    for (int i = 0; i < 8; ++i)
        v[i] = _mm_loadu_si128((const __m128i *)(src + (size_t)i * stride));
    // rows: lane i of v[k] becomes input k of row i, then output k of row i
    Transpose8(v);
    Dct1dX8(v);
    // columns: lane k of v[i] is output k of row i; after the transform v[u] is row u of
    // the coefficients
    Transpose8(v);
    Dct1dX8(v);
    const __m128i cap = _mm_set1_epi16(1023), zero = _mm_setzero_si128();
    uint64_t natural = 0;  // bit n: coefficient n (natural order) is non-zero
    for (int u = 0; u < 8; u += 2) {
        __m128i mags[2];
        for (int h = 0; h < 2; ++h) {
            int at = (u + h) * 8;
            __m128i x = v[u + h];
            __m128i sign = _mm_srai_epi16(x, 15);
            __m128i a = _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(x, sign), sign),
                                      _mm_loadu_si128((const __m128i *)(q->half + at)));
            __m128i t = _mm_mulhi_epu16(a, _mm_loadu_si128((const __m128i *)(q->magic + at)));
            __m128i s = _mm_add_epi16(t, _mm_srli_epi16(_mm_sub_epi16(a, t), 1));
            __m128i shifted = _mm_mulhi_epu16(s, _mm_loadu_si128((const __m128i *)(q->scale + at)));
            __m128i keep = _mm_loadu_si128((const __m128i *)(q->keep + at));
            __m128i one = _mm_loadu_si128((const __m128i *)(q->one + at));
            __m128i quo = _mm_or_si128(_mm_and_si128(keep, s), _mm_andnot_si128(keep, shifted));
            quo = _mm_or_si128(_mm_and_si128(one, a), _mm_andnot_si128(one, quo));
            __m128i mag = _mm_min_epi16(quo, cap);  // (below 2^15: signed comparison holds)
            _mm_storeu_si128((__m128i *)(out + at), _mm_sub_epi16(_mm_xor_si128(mag, sign), sign));
            mags[h] = mag;
        }
        __m128i isZero = _mm_packs_epi16(_mm_cmpeq_epi16(mags[0], zero), _mm_cmpeq_epi16(mags[1], zero));
        uint32_t nz = ~(uint32_t)_mm_movemask_epi8(isZero) & 0xFFFF;
        natural |= (uint64_t)nz << (u * 8);
    }
    uint64_t zz = 0;
    for (int r = 0; r < 8; ++r)
        zz |= kRowMasks.m[r][(natural >> (8 * r)) & 0xFF];
    mask[0] = (uint32_t)zz;
    mask[1] = (uint32_t)(zz >> 32);
}

void JpgHalvePlain(const int16_t *src, int stride, int16_t *out)
{
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r) {
        const int16_t *a = src + (size_t)(2 * r) * stride;
        const int16_t *b = a + stride;
#pragma GCC unroll 8
        for (int x = 0; x < 8; ++x)
            out[r * 8 + x] = (int16_t)((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 1 + (x & 1)) >> 2);
    }
}

__attribute__((target("sse2"))) void JpgHalveSse2(const int16_t *src, int stride, int16_t *out)
{
    const __m128i ones = _mm_set1_epi16(1), bias = _mm_set_epi32(2, 1, 2, 1);
    for (int r = 0; r < 8; ++r) {
        const int16_t *a = src + (size_t)(2 * r) * stride;
        const int16_t *b = a + stride;
        // the two rows added, then neighbours paired into 32-bit sums
        __m128i lo = _mm_add_epi16(_mm_loadu_si128((const __m128i *)a), _mm_loadu_si128((const __m128i *)b));
        __m128i hi =
            _mm_add_epi16(_mm_loadu_si128((const __m128i *)(a + 8)), _mm_loadu_si128((const __m128i *)(b + 8)));
        __m128i sl = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(lo, ones), bias), 2);
        __m128i sh = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(hi, ones), bias), 2);
        _mm_storeu_si128((__m128i *)(out + r * 8), _mm_packs_epi32(sl, sh));
    }
}

JpgBlockProc JpgChooseBlockProc(void)
{
#if defined(__x86_64__)
    return JpgFdctQuantSse2;  // (every x86-64 processor has SSE2)
#else
    return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE) ? JpgFdctQuantSse2 : JpgFdctQuantPlain;
#endif
}
