// Our own JPEG decoder (Huffman-coded, 8-bit samples), written from the JPEG standard:
// segment walk, Huffman decoding with a lookahead table, sequential and progressive
// (spectral selection and successive approximation) scans, restart intervals, the
// accurate integer inverse DCT, smooth widening of subsampled components and the JFIF
// colour conversion, with the rounding djpeg's defaults use so that pixels agree.
//
// Sequential files whose first scan holds every component are decoded straight into
// sample planes MCU row by MCU row, each finished band of rows converted into the
// picture while its samples are still in the cache; every other file gathers its
// coefficients over all scans first and is transformed at the end.
#include "jpg_decoder.h"

#include <emmintrin.h>
#include <stdlib.h>
#include <string.h>

#include "jpg_simd.h"
#include "pixreader.h"
#include "pixsize.h"

namespace {

// Natural (row-major) index of the k-th coefficient in zigzag order.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Codes up to this length are found with one table look-up.
const int kFastBits = 9;

struct HuffTable {
    int defined;                    // a DHT segment gave this table
    uint16_t fast[1 << kFastBits];  // (length << 8) | symbol of a code the prefix starts with; 0: longer
    int32_t maxcode[17];            // largest code of each length, -1 when there is none
    int32_t valoffset[17];          // index in vals of a code of that length, minus the code
    uint8_t vals[256];              // symbols in code order
};

// Builds the canonical codes of a table from its counts per length; 0 when the counts
// do not make a prefix code.
int BuildHuff(HuffTable *t, const uint8_t *counts, const uint8_t *vals, int total)
{
    memset(t, 0, sizeof *t);
    memcpy(t->vals, vals, (size_t)total);
    int32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        int n = counts[len - 1];
        if (n) {
            t->valoffset[len] = k - code;
            for (int i = 0; i < n; ++i, ++k, ++code) {
                if (len <= kFastBits) {
                    int shift = kFastBits - len;
                    int first = code << shift;
                    for (int j = 0; j < (1 << shift); ++j)
                        t->fast[first + j] = (uint16_t)((len << 8) | vals[k]);
                }
            }
            t->maxcode[len] = code - 1;
        } else {
            t->maxcode[len] = -1;
        }
        if (code > (1 << len))
            return 0;  // more codes than the length holds
        code <<= 1;
    }
    t->defined = 1;
    return 1;
}

// Entropy-coded bits. Bytes come from the file through bounds-checked reads; a marker
// or the end of the data stops the feed, after which zero bits are supplied (counted in
// `fake`, so that a scan that needed them is found out).
struct BitReader {
    const uint8_t *data;  // the whole file (not owned)
    int32_t size;
    int32_t pos;          // next byte to take, 0..size
    uint32_t acc;         // bits not yet used, first at the top
    int bits;             // how many of them are valid
    int stopped;          // a marker (or the end of the data) has been reached
    int fake;             // zero bits fed after the stop
};

inline void Fill(BitReader *b)
{
    while (b->bits <= 24) {
        uint32_t c = 0;
        if (!b->stopped) {
            if (b->pos < b->size) {
                c = b->data[b->pos];
                if (c != 0xFF) {
                    b->pos++;
                } else if (b->pos + 1 < b->size && b->data[b->pos + 1] == 0) {
                    b->pos += 2;  // stuffed zero after a data 0xFF
                } else {
                    b->stopped = 1;  // a marker: leave the position on its 0xFF
                    c = 0;
                }
            } else {
                b->stopped = 1;
            }
        }
        if (b->stopped)
            b->fake += 8;
        b->acc |= c << (24 - b->bits);
        b->bits += 8;
    }
}

// Some zero bits fed after the data's end were used: the scan is cut short or damaged.
inline int Overrun(const BitReader *b) { return b->fake > b->bits; }

inline int32_t GetBits(BitReader *b, int n)
{
    if (b->bits < n)
        Fill(b);
    uint32_t v = b->acc >> (32 - n);
    b->acc <<= n;
    b->bits -= n;
    return (int32_t)v;
}

inline int GetBit(BitReader *b)
{
    if (b->bits < 1)
        Fill(b);
    int v = (int)(b->acc >> 31);
    b->acc <<= 1;
    b->bits -= 1;
    return v;
}

// The signed value of an s-bit magnitude category.
inline int32_t Extend(int32_t v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

int DecodeSlow(BitReader *b, const HuffTable *t)
{
    for (int len = kFastBits + 1; len <= 16; ++len) {
        int32_t code = (int32_t)(b->acc >> (32 - len));
        if (code <= t->maxcode[len]) {
            b->acc <<= len;
            b->bits -= len;
            int idx = code + t->valoffset[len];
            return idx >= 0 && idx < 256 ? t->vals[idx] : -1;
        }
    }
    return -1;  // no code of the table starts so
}

// Next symbol of table t; -1 for a bit pattern that is no code.
inline int DecodeHuff(BitReader *b, const HuffTable *t)
{
    if (b->bits < 16)
        Fill(b);
    int e = t->fast[b->acc >> (32 - kFastBits)];
    if (e) {
        int len = e >> 8;
        b->acc <<= len;
        b->bits -= len;
        return e & 0xFF;
    }
    return DecodeSlow(b, t);
}

// One block of a sequential scan into blk (zero on entry, natural order). Returns the
// number of zigzag positions that may be non-zero (1: DC only), or 0 for bad data.
inline int DecodeBlockSeq(BitReader *b, const HuffTable *dc, const HuffTable *ac, int *pred, int16_t *blk)
{
    int s = DecodeHuff(b, dc);
    if (s < 0 || s > 15)
        return 0;
    if (s)
        *pred += Extend(GetBits(b, s), s);
    blk[0] = (int16_t)*pred;
    int last = 1;
    for (int k = 1; k < 64; ++k) {
        int rs = DecodeHuff(b, ac);
        if (rs < 0)
            return 0;
        int r = rs >> 4;
        s = rs & 15;
        if (s) {
            k += r;
            if (k > 63)
                return 0;
            blk[kZigzag[k]] = (int16_t)Extend(GetBits(b, s), s);
            last = k + 1;
        } else {
            if (r != 15)
                break;
            k += 15;
        }
    }
    return last;
}

// ---------------------------------------------------------------------------------
// Inverse DCT: the separable 8-point transform in the factorisation of Loeffler,
// Ligtenberg and Moschytz, constants scaled by 2^13, two extra bits kept between the
// column and the row pass, results rounded, shifted by 128 and clamped.

inline uint8_t Clamp255(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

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

// Transforms one block of quantised coefficients (natural order) with its table into 8
// rows of 8 samples at out.
// Eight columns (then eight rows) at a time with SSE2. Even part: inputs 0, 4 and the
// rotation of 2, 6; odd part: the rotations of 1, 3, 5, 7 sharing (3 + 7, 1 + 5) x c3.
// Every product is formed in 32-bit lanes by pairwise multiply-adds whose constant pairs
// are sums of the factors above. Dequantised coefficients and the column pass's results
// fit 16 bits for every file an encoder of 8-bit samples can make.
inline void IdctPairs(__m128i a, __m128i b, __m128i k, __m128i *lo, __m128i *hi)
{
    *lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, b), k);
    *hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, b), k);
}

inline __m128i Pair(int16_t a, int16_t b) { return _mm_set_epi16(b, a, b, a, b, a, b, a); }

// x: eight rows of eight 16-bit inputs; out: the eight outputs of each lane, as 32-bit
// low (lanes 0..3) and high (lanes 4..7) halves, before the final shift.
inline void Idct1dSse(const __m128i *x, __m128i *olo, __m128i *ohi)
{
    __m128i e2l, e2h, e3l, e3h, e0l, e0h, e4l, e4h;
    IdctPairs(x[2], x[6], Pair((int16_t)kF0541, (int16_t)(kF0541 - kF1847)), &e2l, &e2h);
    IdctPairs(x[2], x[6], Pair((int16_t)(kF0541 + kF0765), (int16_t)kF0541), &e3l, &e3h);
    IdctPairs(x[0], x[4], Pair(8192, 8192), &e0l, &e0h);
    IdctPairs(x[0], x[4], Pair(8192, -8192), &e4l, &e4h);
    __m128i a0l = _mm_add_epi32(e0l, e3l), a0h = _mm_add_epi32(e0h, e3h);
    __m128i a3l = _mm_sub_epi32(e0l, e3l), a3h = _mm_sub_epi32(e0h, e3h);
    __m128i a1l = _mm_add_epi32(e4l, e2l), a1h = _mm_add_epi32(e4h, e2h);
    __m128i a2l = _mm_sub_epi32(e4l, e2l), a2h = _mm_sub_epi32(e4h, e2h);
    __m128i z3 = _mm_add_epi16(x[7], x[3]), z4 = _mm_add_epi16(x[5], x[1]);
    __m128i s3l, s3h, s4l, s4h;
    IdctPairs(z3, z4, Pair((int16_t)(kF1175 - kF1961), (int16_t)kF1175), &s3l, &s3h);
    IdctPairs(z3, z4, Pair((int16_t)kF1175, (int16_t)(kF1175 - kF0390)), &s4l, &s4h);
    __m128i p7l, p7h, p1l, p1h, p5l, p5h, p3l, p3h;
    IdctPairs(x[7], x[1], Pair((int16_t)(kF0298 - kF0899), (int16_t)-kF0899), &p7l, &p7h);
    IdctPairs(x[7], x[1], Pair((int16_t)-kF0899, (int16_t)(kF1501 - kF0899)), &p1l, &p1h);
    IdctPairs(x[5], x[3], Pair((int16_t)(kF2053 - kF2562), (int16_t)-kF2562), &p5l, &p5h);
    IdctPairs(x[5], x[3], Pair((int16_t)-kF2562, (int16_t)(kF3072 - kF2562)), &p3l, &p3h);
    p7l = _mm_add_epi32(p7l, s3l);
    p7h = _mm_add_epi32(p7h, s3h);
    p3l = _mm_add_epi32(p3l, s3l);
    p3h = _mm_add_epi32(p3h, s3h);
    p1l = _mm_add_epi32(p1l, s4l);
    p1h = _mm_add_epi32(p1h, s4h);
    p5l = _mm_add_epi32(p5l, s4l);
    p5h = _mm_add_epi32(p5h, s4h);
    olo[0] = _mm_add_epi32(a0l, p1l);
    ohi[0] = _mm_add_epi32(a0h, p1h);
    olo[7] = _mm_sub_epi32(a0l, p1l);
    ohi[7] = _mm_sub_epi32(a0h, p1h);
    olo[1] = _mm_add_epi32(a1l, p3l);
    ohi[1] = _mm_add_epi32(a1h, p3h);
    olo[6] = _mm_sub_epi32(a1l, p3l);
    ohi[6] = _mm_sub_epi32(a1h, p3h);
    olo[2] = _mm_add_epi32(a2l, p5l);
    ohi[2] = _mm_add_epi32(a2h, p5h);
    olo[5] = _mm_sub_epi32(a2l, p5l);
    ohi[5] = _mm_sub_epi32(a2h, p5h);
    olo[3] = _mm_add_epi32(a3l, p7l);
    ohi[3] = _mm_add_epi32(a3h, p7h);
    olo[4] = _mm_sub_epi32(a3l, p7l);
    ohi[4] = _mm_sub_epi32(a3h, p7h);
}

void Idct(const int16_t *coef, const uint16_t *q, uint8_t *out, int32_t stride)
{
    __m128i x[8], lo[8], hi[8];
    for (int r = 0; r < 8; ++r)
        x[r] = _mm_mullo_epi16(_mm_loadu_si128((const __m128i *)(coef + 8 * r)),
                               _mm_loadu_si128((const __m128i *)(q + 8 * r)));
    Idct1dSse(x, lo, hi);
    const __m128i round1 = _mm_set1_epi32(1 << 10);
    for (int r = 0; r < 8; ++r)
        x[r] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo[r], round1), 11),
                               _mm_srai_epi32(_mm_add_epi32(hi[r], round1), 11));
    Transpose8x8(x);
    Idct1dSse(x, lo, hi);
    const __m128i round2 = _mm_set1_epi32((1 << 17) + (128 << 18));
    for (int r = 0; r < 8; ++r)
        x[r] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo[r], round2), 18),
                               _mm_srai_epi32(_mm_add_epi32(hi[r], round2), 18));
    Transpose8x8(x);
    for (int r = 0; r < 8; ++r, out += stride)
        _mm_storel_epi64((__m128i *)out, _mm_packus_epi16(x[r], x[r]));
}

// A block whose only coefficient is the DC one: one value everywhere.
inline void IdctDcOnly(int32_t dcq, uint8_t *out, int32_t stride)
{
    uint8_t v = Clamp255(((dcq * 4 + 16) >> 5) + 128);
    for (int r = 0; r < 8; ++r, out += stride)
        memset(out, v, 8);
}

// ---------------------------------------------------------------------------------

const int kMaxComps = 3;
const int kMaxBlocksInMcu = 10;

enum ColourKind { ColourGrey, ColourYcc, ColourRgb };

struct DecComp {
    int id;           // component id in the file
    int h, v;         // sampling factors
    int tq;           // quantisation table slot
    int hr, vr;       // widening ratios (largest factor / own factor)
    int32_t w, hgt;   // samples of the component
    int32_t cbw, cbh; // blocks that cover them
    int32_t bw, bh;   // blocks stored per row and column (whole MCUs)
    uint16_t q[64];   // quantisation table, latched at the component's first scan
    int qLatched;
    uint8_t *plane;   // bw * 8 by bh * 8 samples (malloc)
    int32_t stride;   // bw * 8
    int16_t *coef;    // all blocks, natural order, when coefficients are gathered (malloc)
    int32_t avail;    // rows of the plane transformed so far
    uint8_t *wide;    // one row widened to the picture's width (malloc)
    int16_t *sums;    // column sums of the smooth widening, one spare at each end (malloc)
    int pred;         // DC prediction of the scan in progress
    int dcTbl, acTbl; // table slots of the scan in progress
};

struct Decoder {
    const uint8_t *data;
    int32_t size;
    RasProgressProc progress;
    uint16_t qt[4][64];     // quantisation tables, natural order
    int qtDefined[4];
    HuffTable dc[4], ac[4];
    int restart;            // MCUs per restart interval, 0 = none
    int adobe;              // Adobe transform flag, -1 when there is no Adobe segment
    int jfif;               // a JFIF header was seen
    int frame;              // the frame header has been read
    int progressive;
    int32_t width, height;
    int ncomp;
    DecComp comp[kMaxComps];
    int hmax, vmax;
    int32_t mcux, mcuy;     // MCUs per row and column of an interleaved scan
    int direct;             // sequential with every component in the first scan
    int scans;
    int directDone;         // the direct scan has decoded every MCU
    ColourKind colour;
    BMIF *bmif;
    uint8_t *bits;          // the BMIF's pixels
    int32_t outStride;
    int32_t rowsOut;        // picture rows converted so far
    int32_t crR[256], cbB[256], crG[256], cbG[256];  // colour conversion terms
    int16_t mcu[kMaxBlocksInMcu][64];                // blocks of one MCU (direct mode)
};

void MakeColourTables(Decoder *d)
{
    // R = Y + 1.402 Cr', G = Y - 0.34414 Cb' - 0.71414 Cr', B = Y + 1.772 Cb' (JFIF),
    // the factors in 16-bit fixed point, rounded to nearest.
    const int32_t half = 1 << 15;
    for (int i = 0; i < 256; ++i) {
        int32_t x = i - 128;
        d->crR[i] = (91881 * x + half) >> 16;   // 1.40200 * 65536
        d->cbB[i] = (116130 * x + half) >> 16;  // 1.77200 * 65536
        d->crG[i] = -46802 * x;                 // 0.71414 * 65536
        d->cbG[i] = -22554 * x + half;          // 0.34414 * 65536
    }
}

// --- widening of subsampled components (one picture row at a time) ---

// Smooth horizontal doubling of the sums s[0..n-1] (which have one spare entry at each
// end, copies of the end values): each output is 3/4 of the nearer sum and 1/4 of the
// next one over, plus the rounding term for even and odd outputs, shifted down. Eight
// sums at a time; writes up to 16 bytes past 2n.
inline void DoubleSums(const int16_t *s, int32_t n, int bits, int evenRound, int oddRound, uint8_t *out)
{
    const __m128i re = _mm_set1_epi16((short)evenRound), ro = _mm_set1_epi16((short)oddRound);
    for (int32_t i = 0; i < n; i += 8) {
        __m128i cur = _mm_loadu_si128((const __m128i *)(s + i));
        __m128i prev = _mm_loadu_si128((const __m128i *)(s + i - 1));
        __m128i next = _mm_loadu_si128((const __m128i *)(s + i + 1));
        __m128i cur3 = _mm_add_epi16(_mm_add_epi16(cur, cur), cur);
        __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(cur3, prev), re), bits);
        __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(cur3, next), ro), bits);
        __m128i lo = _mm_unpacklo_epi16(even, odd), hi = _mm_unpackhi_epi16(even, odd);
        _mm_storeu_si128((__m128i *)(out + 2 * i), _mm_packus_epi16(lo, hi));
    }
}

// Smooth horizontal doubling: each output sample is 3/4 of the nearer input sample and
// 1/4 of the next one over, rounding alternately down and up; the ends repeat.
void WidenH2(const uint8_t *in, int32_t n, int16_t *sums, uint8_t *out)
{
    int16_t *s = sums + 1;
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < n; i += 8)  // (the plane's rows are whole blocks wide)
        _mm_storeu_si128((__m128i *)(s + i), _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(in + i)), zero));
    s[-1] = s[0];
    s[n] = s[n - 1];
    DoubleSums(s, n, 2, 1, 2, out);
}

// Smooth doubling both ways: the column sums 3 near + 1 far (the far row is the one
// above for an upper output row, below for a lower one), then the same 3:1 mix across.
void WidenH2V2(const uint8_t *nearRow, const uint8_t *farRow, int32_t n, int16_t *sums, uint8_t *out)
{
    int16_t *s = sums + 1;
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < n; i += 8) {
        __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(nearRow + i)), zero);
        __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(farRow + i)), zero);
        _mm_storeu_si128((__m128i *)(s + i), _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(a, a), a), b));
    }
    s[-1] = s[0];
    s[n] = s[n - 1];
    DoubleSums(s, n, 4, 8, 7, out);
}

// Smooth vertical doubling only.
void WidenV2(const uint8_t *nearRow, const uint8_t *farRow, int32_t n, int lower, uint8_t *out)
{
    int bias = lower ? 2 : 1;
    for (int32_t i = 0; i < n; ++i)
        out[i] = (uint8_t)((nearRow[i] * 3 + farRow[i] + bias) >> 2);
}

// Plain repetition by whole factors.
void WidenBox(const uint8_t *in, int32_t width, int hr, uint8_t *out)
{
    for (int32_t x = 0; x < width; ++x)
        out[x] = in[x / hr];
}

// The samples of component c for picture row y, widened to the picture's width.
const uint8_t *WideRow(Decoder *d, DecComp *c, int32_t y)
{
    if (c->hr == 1 && c->vr == 1)
        return c->plane + (size_t)y * c->stride;
    int32_t cy = y / c->vr;
    const uint8_t *nearRow = c->plane + (size_t)cy * c->stride;
    if (c->vr == 2 && (c->hr == 1 || (c->hr == 2 && c->w > 2))) {
        int lower = y & 1;
        int32_t fy = lower ? (cy + 1 < c->hgt ? cy + 1 : cy) : (cy > 0 ? cy - 1 : 0);
        const uint8_t *farRow = c->plane + (size_t)fy * c->stride;
        if (c->hr == 2)
            WidenH2V2(nearRow, farRow, c->w, c->sums, c->wide);
        else
            WidenV2(nearRow, farRow, c->w, lower, c->wide);
        return c->wide;
    }
    if (c->hr == 2 && c->vr == 1 && c->w > 2) {
        WidenH2(nearRow, c->w, c->sums, c->wide);
        return c->wide;
    }
    if (c->hr == 1)
        return nearRow;
    WidenBox(nearRow, d->width, c->hr, c->wide);
    return c->wide;
}

// Plane rows needed for picture row y (the smooth filters look one row further).
inline int32_t RowNeeded(const DecComp *c, int32_t y)
{
    int32_t need = y / c->vr + (c->vr == 2 ? 1 : 0);
    return need < c->hgt ? need : c->hgt - 1;
}

void ConvertRow(Decoder *d, int32_t y)
{
    uint8_t *dst = d->bits + (size_t)(d->height - 1 - y) * d->outStride;
    int32_t w = d->width;
    if (d->colour == ColourGrey) {
        const uint8_t *g = WideRow(d, &d->comp[0], y);
        for (int32_t x = 0; x < w; ++x, dst += 3)
            dst[0] = dst[1] = dst[2] = g[x];
        return;
    }
    const uint8_t *c0 = WideRow(d, &d->comp[0], y);
    const uint8_t *c1 = WideRow(d, &d->comp[1], y);
    const uint8_t *c2 = WideRow(d, &d->comp[2], y);
    if (d->colour == ColourRgb) {
        for (int32_t x = 0; x < w; ++x, dst += 3) {
            dst[0] = c2[x];
            dst[1] = c1[x];
            dst[2] = c0[x];
        }
        return;
    }
    // Eight pixels at a time with the same fixed-point terms as the tables below:
    // 1.402 = 1 + 26345 / 2^16, 1.772 = 2 - 14942 / 2^16 (each rounded to nearest by
    // taking the product of the doubled value and halving with rounding), and
    // -0.71414 = -1 + 18734 / 2^16 beside -0.34414 = -22554 / 2^16 in one pair sum.
    const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), one = _mm_set1_epi16(1);
    const __m128i kR = _mm_set1_epi16(26345), kB = _mm_set1_epi16(-14942);
    const __m128i kG = _mm_set_epi16(18734, -22554, 18734, -22554, 18734, -22554, 18734, -22554);
    const __m128i half = _mm_set1_epi32(1 << 15);
    const __m128i low3 = _mm_set_epi32(0, 0xFFFFFF, 0, 0xFFFFFF);
    const __m128i next3 = _mm_set_epi32(0xFFFF, (int)0xFF000000u, 0xFFFF, (int)0xFF000000u);
    const __m128i first6 = _mm_set_epi32(0, 0, 0xFFFF, -1);
    int32_t x = 0;
    for (; x + 10 <= w; x += 8, dst += 24) {
        __m128i yy = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(c0 + x)), zero);
        __m128i cb = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(c1 + x)), zero), c128);
        __m128i cr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(c2 + x)), zero), c128);
        __m128i cb2 = _mm_add_epi16(cb, cb), cr2 = _mm_add_epi16(cr, cr);
        __m128i r = _mm_add_epi16(_mm_add_epi16(yy, cr),
                                  _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cr2, kR), one), 1));
        __m128i b = _mm_add_epi16(_mm_add_epi16(yy, cb2),
                                  _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(cb2, kB), one), 1));
        __m128i glo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), kG), half), 16);
        __m128i ghi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), kG), half), 16);
        __m128i g = _mm_sub_epi16(_mm_add_epi16(yy, _mm_packs_epi32(glo, ghi)), cr);
        __m128i b8 = _mm_packus_epi16(b, zero), g8 = _mm_packus_epi16(g, zero), r8 = _mm_packus_epi16(r, zero);
        __m128i bg = _mm_unpacklo_epi8(b8, g8), r0 = _mm_unpacklo_epi8(r8, zero);
        __m128i px[2] = {_mm_unpacklo_epi16(bg, r0), _mm_unpackhi_epi16(bg, r0)};  // 4 x BGR0
        for (int k = 0; k < 2; ++k) {
            // two pixels of 3 bytes in each 64-bit half, then the halves joined: 12 bytes
            __m128i p = px[k];
            __m128i pairs = _mm_or_si128(_mm_and_si128(p, low3), _mm_and_si128(_mm_srli_epi64(p, 8), next3));
            __m128i packed = _mm_or_si128(_mm_and_si128(pairs, first6),
                                          _mm_andnot_si128(first6, _mm_srli_si128(pairs, 2)));
            _mm_storeu_si128((__m128i *)(dst + 12 * k), packed);
        }
    }
    const int32_t *crR = d->crR, *cbB = d->cbB, *crG = d->crG, *cbG = d->cbG;
    for (; x < w; ++x, dst += 3) {
        int32_t yy = c0[x], cb = c1[x], cr = c2[x];
        dst[0] = Clamp255(yy + cbB[cb]);
        dst[1] = Clamp255(yy + ((cbG[cb] + crG[cr]) >> 16));
        dst[2] = Clamp255(yy + crR[cr]);
    }
}

// Converts every picture row whose samples are all transformed (all rows when `all`).
JpgDecodeResult EmitRows(Decoder *d, int all)
{
    int32_t start = d->rowsOut;
    while (d->rowsOut < d->height) {
        int32_t y = d->rowsOut;
        if (!all) {
            int ready = 1;
            for (int i = 0; i < d->ncomp; ++i)
                ready &= RowNeeded(&d->comp[i], y) < d->comp[i].avail;
            if (!ready)
                break;
        }
        ConvertRow(d, y);
        d->rowsOut++;
    }
    if (d->rowsOut != start && !RasFileRWchk(d->height, d->rowsOut, d->progress))
        return JpgDecodeCancelled;
    return JpgDecodeOk;
}

// --- segments ---

JpgDecodeResult ReadQuantTables(Decoder *d, PixReader *seg)
{
    while (PixReaderLeft(seg) > 0) {
        int pq = PixReadU8(seg);
        int tq = pq & 15;
        pq >>= 4;
        if (pq > 1 || tq > 3)
            return JpgDecodeDamaged;
        for (int k = 0; k < 64; ++k)
            d->qt[tq][kZigzag[k]] = pq ? PixReadU16BE(seg) : PixReadU8(seg);
        if (seg->failed)
            return JpgDecodeDamaged;
        d->qtDefined[tq] = 1;
    }
    return JpgDecodeOk;
}

JpgDecodeResult ReadHuffTables(Decoder *d, PixReader *seg)
{
    while (PixReaderLeft(seg) > 0) {
        int tc = PixReadU8(seg);
        int th = tc & 15;
        tc >>= 4;
        const uint8_t *counts = PixReaderTake(seg, 16);
        if (tc > 1 || th > 3 || !counts)
            return JpgDecodeDamaged;
        int total = 0;
        for (int i = 0; i < 16; ++i)
            total += counts[i];
        const uint8_t *vals = PixReaderTake(seg, total);
        if (total > 256 || !vals)
            return JpgDecodeDamaged;
        if (!BuildHuff(tc ? &d->ac[th] : &d->dc[th], counts, vals, total))
            return JpgDecodeDamaged;
    }
    return JpgDecodeOk;
}

JpgDecodeResult ReadFrame(Decoder *d, int marker, PixReader *seg)
{
    if (d->frame)
        return JpgDecodeDamaged;
    int precision = PixReadU8(seg);
    int32_t height = PixReadU16BE(seg);
    int32_t width = PixReadU16BE(seg);
    int n = PixReadU8(seg);
    if (seg->failed || width <= 0 || height <= 0)
        return JpgDecodeDamaged;
    if (precision != 8 || (n != 1 && n != 3))
        return JpgDecodeUnsupported;
    if (PixReaderLeft(seg) != 3 * n)
        return JpgDecodeDamaged;
    d->progressive = marker == 0xC2;
    d->width = width;
    d->height = height;
    d->ncomp = n;
    d->hmax = d->vmax = 1;
    for (int i = 0; i < n; ++i) {
        DecComp *c = &d->comp[i];
        c->id = PixReadU8(seg);
        int s = PixReadU8(seg);
        c->h = s >> 4;
        c->v = s & 15;
        c->tq = PixReadU8(seg);
        if (c->h < 1 || c->h > 4 || c->v < 1 || c->v > 4 || c->tq > 3)
            return JpgDecodeDamaged;
        for (int j = 0; j < i; ++j)
            if (d->comp[j].id == c->id)
                return JpgDecodeUnsupported;
        if (n > 1) {
            d->hmax = c->h > d->hmax ? c->h : d->hmax;
            d->vmax = c->v > d->vmax ? c->v : d->vmax;
        }
    }
    if (n == 1) {
        // a lone component is never subsampled, whatever its factors say
        d->hmax = d->comp[0].h;
        d->vmax = d->comp[0].v;
    }
    d->mcux = (width + 8 * d->hmax - 1) / (8 * d->hmax);
    d->mcuy = (height + 8 * d->vmax - 1) / (8 * d->vmax);
    int32_t bmifBytes = PixImageBytes(width, height, 24);
    if (bmifBytes < 0)
        return JpgDecodeDamaged;
    for (int i = 0; i < n; ++i) {
        DecComp *c = &d->comp[i];
        if (d->hmax % c->h || d->vmax % c->v)
            return JpgDecodeUnsupported;  // fractional ratios
        c->hr = d->hmax / c->h;
        c->vr = d->vmax / c->v;
        c->w = (int32_t)(((int64_t)width * c->h + d->hmax - 1) / d->hmax);
        c->hgt = (int32_t)(((int64_t)height * c->v + d->vmax - 1) / d->vmax);
        c->cbw = (c->w + 7) / 8;
        c->cbh = (c->hgt + 7) / 8;
        c->bw = d->mcux * c->h;
        c->bh = d->mcuy * c->v;
        c->stride = c->bw * 8;
        int32_t planeBytes = PixSizeMulAdd((int64_t)c->stride * 8, c->bh, 0);
        if (planeBytes < 0)
            return JpgDecodeDamaged;
        c->plane = (uint8_t *)malloc((size_t)planeBytes);
        // room for a doubled row of an odd width and one sample to spare
        c->wide = (uint8_t *)malloc((size_t)(2 * c->w + d->hmax * 8 + 32));
        c->sums = (int16_t *)malloc(sizeof(int16_t) * (size_t)(c->w + 32));
        if (!c->plane || !c->wide || !c->sums)
            return JpgDecodeNoMemory;
    }
    d->bmif = RasCreateClearBMIFStruct(1, 24, width, height);
    if (!d->bmif)
        return JpgDecodeNoMemory;
    d->bits = RasBmifBits(d->bmif);
    d->outStride = PixRowBytes(width, 24);
    d->frame = 1;
    return JpgDecodeOk;
}

// At a restart marker, or the scan's end: the remaining bits of the interval dropped and
// the reader set on the next marker (stray bytes before it are stepped over). Returns
// the marker's code, 0 when the data ends first.
int NextMarker(BitReader *b)
{
    b->acc = 0;
    b->bits = 0;
    b->fake = 0;
    b->stopped = 0;
    int32_t p = b->pos;
    for (;;) {
        while (p < b->size && b->data[p] != 0xFF)
            ++p;
        int32_t q = p + 1;
        while (q < b->size && b->data[q] == 0xFF)
            ++q;
        if (q >= b->size) {
            b->pos = b->size;
            return 0;
        }
        if (b->data[q] != 0) {
            b->pos = q - 1;  // on the 0xFF just before the code
            return b->data[q];
        }
        p = q + 1;
    }
}


// --- scans ---

struct Scan {
    int n;                      // components in the scan
    DecComp *comp[kMaxComps];   // in scan order
    int ss, se, ah, al;         // spectral band and successive-approximation bits
    int eobrun;                 // progressive AC: blocks left in the current end-of-band run
};

int DcFirst(BitReader *b, const HuffTable *t, int *pred, int al, int16_t *blk)
{
    int s = DecodeHuff(b, t);
    if (s < 0 || s > 15)
        return 0;
    if (s)
        *pred += Extend(GetBits(b, s), s);
    blk[0] = (int16_t)(*pred * (1 << al));
    return 1;
}

int AcFirst(BitReader *b, const HuffTable *t, Scan *sc, int16_t *blk)
{
    if (sc->eobrun > 0) {
        sc->eobrun--;
        return 1;
    }
    for (int k = sc->ss; k <= sc->se; ++k) {
        int rs = DecodeHuff(b, t);
        if (rs < 0)
            return 0;
        int r = rs >> 4, s = rs & 15;
        if (s) {
            k += r;
            if (k > sc->se)
                return 0;
            blk[kZigzag[k]] = (int16_t)(Extend(GetBits(b, s), s) * (1 << sc->al));
        } else if (r == 15) {
            k += 15;
        } else {
            sc->eobrun = (1 << r) - 1;  // the run counts this block
            if (r)
                sc->eobrun += GetBits(b, r);
            break;
        }
    }
    return 1;
}

// A correction bit for a coefficient that is already non-zero: it adds one unit of the
// current bit position away from zero.
inline void Refine(BitReader *b, int16_t *cf, int p1)
{
    if (GetBit(b) && (*cf & p1) == 0)
        *cf = (int16_t)(*cf >= 0 ? *cf + p1 : *cf - p1);
}

int AcRefine(BitReader *b, const HuffTable *t, Scan *sc, int16_t *blk)
{
    int p1 = 1 << sc->al;
    int k = sc->ss;
    if (sc->eobrun == 0) {
        for (; k <= sc->se; ++k) {
            int rs = DecodeHuff(b, t);
            if (rs < 0)
                return 0;
            int r = rs >> 4, s = rs & 15;
            int v = 0;
            if (s) {
                if (s != 1)
                    return 0;
                v = GetBit(b) ? p1 : -p1;
            } else if (r != 15) {
                sc->eobrun = 1 << r;
                if (r)
                    sc->eobrun += GetBits(b, r);
                break;
            }
            // r coefficients without history are passed (16 for a zero run); those with
            // history on the way take a correction bit each
            for (; k <= sc->se; ++k) {
                int16_t *cf = &blk[kZigzag[k]];
                if (*cf) {
                    Refine(b, cf, p1);
                } else {
                    if (r == 0)
                        break;
                    --r;
                }
            }
            if (v) {
                if (k > sc->se)
                    return 0;
                blk[kZigzag[k]] = (int16_t)v;
            }
        }
    }
    if (sc->eobrun > 0) {
        for (; k <= sc->se; ++k) {
            int16_t *cf = &blk[kZigzag[k]];
            if (*cf)
                Refine(b, cf, p1);
        }
        sc->eobrun--;
    }
    return 1;
}

// One block of a scan into the gathered coefficients.
inline int DecodeGathered(Decoder *d, Scan *sc, BitReader *b, DecComp *c, int16_t *blk)
{
    if (!d->progressive)
        return DecodeBlockSeq(b, &d->dc[c->dcTbl], &d->ac[c->acTbl], &c->pred, blk) != 0;
    if (sc->ss == 0) {
        if (sc->ah == 0)
            return DcFirst(b, &d->dc[c->dcTbl], &c->pred, sc->al, blk);
        if (GetBit(b))
            blk[0] = (int16_t)(blk[0] | (1 << sc->al));
        return 1;
    }
    return sc->ah == 0 ? AcFirst(b, &d->ac[c->acTbl], sc, blk) : AcRefine(b, &d->ac[c->acTbl], sc, blk);
}

// One block of the direct scan: decoded and transformed into the plane at once.
inline int DecodeDirect(Decoder *d, BitReader *b, DecComp *c, int32_t bx, int32_t by)
{
    int16_t *blk = d->mcu[0];
    int last = DecodeBlockSeq(b, &d->dc[c->dcTbl], &d->ac[c->acTbl], &c->pred, blk);
    if (!last)
        return 0;
    uint8_t *out = c->plane + (size_t)by * 8 * c->stride + (size_t)bx * 8;
    if (last == 1) {
        IdctDcOnly(blk[0] * c->q[0], out, c->stride);
        blk[0] = 0;
    } else {
        Idct(blk, c->q, out, c->stride);
        memset(blk, 0, 64 * sizeof(int16_t));
    }
    return 1;
}

JpgDecodeResult DecodeScan(Decoder *d, Scan *sc, BitReader *b)
{
    int single = sc->n == 1;
    int32_t cols = single ? sc->comp[0]->cbw : d->mcux;
    int32_t rows = single ? sc->comp[0]->cbh : d->mcuy;
    int32_t left = d->restart;  // MCUs before the next restart marker
    int nextRst = 0;
    for (int i = 0; i < sc->n; ++i)
        sc->comp[i]->pred = 0;
    sc->eobrun = 0;
    for (int32_t my = 0; my < rows; ++my) {
        for (int32_t mx = 0; mx < cols; ++mx) {
            if (d->restart) {
                if (left == 0) {
                    if (Overrun(b) || NextMarker(b) != 0xD0 + nextRst)
                        return JpgDecodeDamaged;
                    b->pos += 2;
                    nextRst = (nextRst + 1) & 7;
                    for (int i = 0; i < sc->n; ++i)
                        sc->comp[i]->pred = 0;
                    sc->eobrun = 0;
                    left = d->restart;
                }
                --left;
            }
            for (int i = 0; i < sc->n; ++i) {
                DecComp *c = sc->comp[i];
                int bh = single ? 1 : c->v, bwn = single ? 1 : c->h;
                for (int by = 0; by < bh; ++by) {
                    for (int bx = 0; bx < bwn; ++bx) {
                        int32_t x = single ? mx : mx * c->h + bx;
                        int32_t y = single ? my : my * c->v + by;
                        int ok = d->direct
                                     ? DecodeDirect(d, b, c, x, y)
                                     : DecodeGathered(d, sc, b, c, c->coef + ((size_t)y * c->bw + x) * 64);
                        if (!ok)
                            return JpgDecodeDamaged;
                    }
                }
            }
        }
        if (Overrun(b))
            return JpgDecodeDamaged;
        if (d->direct) {
            for (int i = 0; i < sc->n; ++i)
                sc->comp[i]->avail = (my + 1) * 8 * (single ? 1 : sc->comp[i]->v);
            JpgDecodeResult res = EmitRows(d, 0);
            if (res != JpgDecodeOk)
                return res;
        }
    }
    return JpgDecodeOk;
}

void ChooseColour(Decoder *d)
{
    if (d->ncomp == 1)
        d->colour = ColourGrey;
    else if (d->jfif)
        d->colour = ColourYcc;
    else if (d->adobe >= 0)
        d->colour = d->adobe == 0 ? ColourRgb : ColourYcc;
    else if (d->comp[0].id == 'R' && d->comp[1].id == 'G' && d->comp[2].id == 'B')
        d->colour = ColourRgb;
    else
        d->colour = ColourYcc;
}

JpgDecodeResult ReadScan(Decoder *d, PixReader *seg, PixReader *r)
{
    if (!d->frame)
        return JpgDecodeDamaged;
    Scan sc;
    memset(&sc, 0, sizeof sc);
    sc.n = PixReadU8(seg);
    if (sc.n < 1 || sc.n > d->ncomp || seg->size != 4 + 2 * sc.n)
        return JpgDecodeDamaged;
    int blocks = 0;
    for (int i = 0; i < sc.n; ++i) {
        int id = PixReadU8(seg), tables = PixReadU8(seg);
        DecComp *c = nullptr;
        for (int j = 0; j < d->ncomp; ++j)
            if (d->comp[j].id == id)
                c = &d->comp[j];
        for (int j = 0; j < i; ++j)
            if (sc.comp[j] == c)
                return JpgDecodeDamaged;
        if (!c || (tables >> 4) > 3 || (tables & 15) > 3)
            return JpgDecodeDamaged;
        c->dcTbl = tables >> 4;
        c->acTbl = tables & 15;
        sc.comp[i] = c;
        blocks += c->h * c->v;
    }
    sc.ss = PixReadU8(seg);
    sc.se = PixReadU8(seg);
    int a = PixReadU8(seg);
    sc.ah = a >> 4;
    sc.al = a & 15;
    if (seg->failed || (sc.n > 1 && blocks > kMaxBlocksInMcu))
        return JpgDecodeDamaged;
    if (d->progressive) {
        if (sc.ss == 0 ? sc.se != 0 : (sc.se < sc.ss || sc.se > 63 || sc.n != 1))
            return JpgDecodeDamaged;
        if (sc.al > 13 || sc.ah > 13)
            return JpgDecodeDamaged;
    }
    for (int i = 0; i < sc.n; ++i) {
        DecComp *c = sc.comp[i];
        int needDc = !d->progressive || (sc.ss == 0 && sc.ah == 0);
        int needAc = !d->progressive || sc.ss > 0;
        if ((needDc && !d->dc[c->dcTbl].defined) || (needAc && !d->ac[c->acTbl].defined))
            return JpgDecodeUnsupported;  // e.g. motion-JPEG frames that rely on the usual tables
        if (!c->qLatched) {
            if (!d->qtDefined[c->tq])
                return JpgDecodeDamaged;
            memcpy(c->q, d->qt[c->tq], sizeof c->q);
            c->qLatched = 1;
        }
    }
    if (d->scans == 0) {
        ChooseColour(d);
        d->direct = !d->progressive && sc.n == d->ncomp;
        if (!d->direct) {
            for (int i = 0; i < d->ncomp; ++i) {
                DecComp *c = &d->comp[i];
                int32_t bytes = PixSizeMulAdd((int64_t)c->bw * c->bh, 64 * sizeof(int16_t), 0);
                if (bytes < 0)
                    return JpgDecodeDamaged;
                c->coef = (int16_t *)calloc((size_t)bytes, 1);
                if (!c->coef)
                    return JpgDecodeNoMemory;
            }
        }
    } else if (d->direct) {
        return JpgDecodeDamaged;  // a sequential file with more scans than its first
    }
    d->scans++;
    BitReader b;
    memset(&b, 0, sizeof b);
    b.data = d->data;
    b.size = d->size;
    b.pos = r->pos;
    JpgDecodeResult res = DecodeScan(d, &sc, &b);
    if (res != JpgDecodeOk)
        return res;
    if (Overrun(&b) || !NextMarker(&b))
        return JpgDecodeDamaged;
    r->pos = b.pos;
    if (d->direct)
        d->directDone = 1;
    return JpgDecodeOk;
}

// Gathered coefficients: transformed MCU row by MCU row and converted.
JpgDecodeResult Finish(Decoder *d)
{
    for (int32_t my = 0; my < d->mcuy; ++my) {
        for (int i = 0; i < d->ncomp; ++i) {
            DecComp *c = &d->comp[i];
            for (int by = 0; by < c->v; ++by) {
                int32_t row = my * c->v + by;
                const int16_t *blk = c->coef + (size_t)row * c->bw * 64;
                uint8_t *out = c->plane + (size_t)row * 8 * c->stride;
                for (int32_t bx = 0; bx < c->bw; ++bx, blk += 64, out += 8)
                    Idct(blk, c->q, out, c->stride);
            }
            c->avail = (my + 1) * 8 * c->v;
        }
        JpgDecodeResult res = EmitRows(d, 0);
        if (res != JpgDecodeOk)
            return res;
    }
    return EmitRows(d, 1);
}

JpgDecodeResult Run(Decoder *d)
{
    PixReader r;
    PixReaderInit(&r, d->data, d->size);
    if (PixReadU8(&r) != 0xFF || PixReadU8(&r) != 0xD8)
        return JpgDecodeDamaged;
    for (;;) {
        if (PixReadU8(&r) != 0xFF)
            return JpgDecodeDamaged;
        int m = PixReadU8(&r);
        while (m == 0xFF && !r.failed)
            m = PixReadU8(&r);
        if (r.failed)
            return JpgDecodeDamaged;
        if (m == 0xD9)
            break;
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7))
            continue;  // markers without a length
        if (m == 0xD8 || m == 0x00)
            return JpgDecodeDamaged;
        int32_t len = PixReadU16BE(&r);
        const uint8_t *p = r.failed || len < 2 ? nullptr : PixReaderTake(&r, len - 2);
        if (!p)
            return JpgDecodeDamaged;
        PixReader seg;
        PixReaderInit(&seg, p, len - 2);
        JpgDecodeResult res = JpgDecodeOk;
        switch (m) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
            res = ReadFrame(d, m, &seg);
            break;
        case 0xC4:
            res = ReadHuffTables(d, &seg);
            break;
        case 0xDB:
            res = ReadQuantTables(d, &seg);
            break;
        case 0xDD:
            d->restart = PixReadU16BE(&seg);
            res = seg.failed ? JpgDecodeDamaged : JpgDecodeOk;
            break;
        case 0xDA:
            res = ReadScan(d, &seg, &r);
            break;
        case 0xE0:
            if (seg.size >= 5 && memcmp(p, "JFIF\0", 5) == 0)
                d->jfif = 1;
            break;
        case 0xEE:
            if (seg.size >= 12 && memcmp(p, "Adobe", 5) == 0)
                d->adobe = p[11];
            break;
        default:
            // lossless, hierarchical and arithmetic-coded frames, DNL
            if ((m >= 0xC3 && m <= 0xCF) || m == 0xDC)
                res = JpgDecodeUnsupported;
            break;
        }
        if (res != JpgDecodeOk)
            return res;
    }
    if (!d->frame || !d->scans)
        return JpgDecodeDamaged;
    if (d->direct)
        return d->directDone ? EmitRows(d, 1) : JpgDecodeDamaged;
    return Finish(d);
}

}  // namespace

JpgDecodeResult JpgDecodeOwn(const uint8_t *data, int32_t size, RasProgressProc progress, BMIF **out)
{
    Decoder *d = (Decoder *)calloc(1, sizeof(Decoder));
    if (!d)
        return JpgDecodeNoMemory;
    d->data = data;
    d->size = size < 0 ? 0 : size;
    d->progress = progress;
    d->adobe = -1;
    MakeColourTables(d);
    JpgDecodeResult res = Run(d);
    for (int i = 0; i < kMaxComps; ++i) {
        free(d->comp[i].plane);
        free(d->comp[i].wide);
        free(d->comp[i].sums);
        free(d->comp[i].coef);
    }
    if (res == JpgDecodeOk)
        *out = d->bmif;
    else if (d->bmif)
        RasFree(d->bmif);
    free(d);
    return res;
}
