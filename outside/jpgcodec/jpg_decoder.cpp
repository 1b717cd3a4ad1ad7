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
//
// Big pictures (a million pixels and more) are made in batches of MCU rows: while the
// calling thread entropy-decodes one batch, the pool's threads transform the batch before
// and convert the rows it completes, in parts of neighbouring rows. The picture's fresh
// memory, whose first touch costs more than the conversion itself, is then touched by
// several threads at once. Each part computes the bytes it would compute alone.
#include "jpg_decoder.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <emmintrin.h>

#include "jpg_idct.h"
#include "jpg_pool.h"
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

// The tests' switches (JpgDecoderForcePlain, JpgDecoderForceBatches).
int g_forcePlain;
int g_forcedBatch;     // MCU rows of a batch; 0: the picture's own choice
int g_forcedLanes = 1; // parts of a conversion run with a forced batch

struct HuffTable {
    int defined;                    // a DHT segment gave this table
    uint16_t fast[1 << kFastBits];  // (length << 8) | symbol of a code the prefix starts with; 0: longer
    int32_t acFast[1 << kFastBits]; // AC use: (coefficient << 8) | (run << 4) | bits of code and value
                                    // together, when both fit in the prefix; 0: not so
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
    // A coefficient whose code and value bits both fit in the prefix comes out of one look-up.
    for (int i = 0; i < (1 << kFastBits); ++i) {
        int len = t->fast[i] >> 8, sym = t->fast[i] & 0xFF;
        int run = sym >> 4, size = sym & 15;
        if (!t->fast[i] || size == 0 || len + size > kFastBits)
            continue;
        int32_t v = (i >> (kFastBits - len - size)) & ((1 << size) - 1);
        if (v < (1 << (size - 1)))
            v += 1 - (1 << size);
        t->acFast[i] = v * 256 + (run << 4) + len + size;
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
// The bit buffer is kept in locals for the block (registers, where the reader's fields
// would be read and written at every code) and handed back to the reader around a
// refill, a long code and at the end.
inline int DecodeBlockSeq(BitReader *b, const HuffTable *dc, const HuffTable *ac, int *pred, int16_t *blk)
{
    uint32_t acc = b->acc;
    int bits = b->bits;
#define JPG_SAVE() (b->acc = acc, b->bits = bits)
#define JPG_LOAD() (acc = b->acc, bits = b->bits)
#define JPG_NEED(n)           \
    do {                      \
        if (bits < (n)) {     \
            JPG_SAVE();       \
            Fill(b);          \
            JPG_LOAD();       \
        }                     \
    } while (0)
#define JPG_SYMBOL(t, out)                                  \
    do {                                                    \
        int e_ = (t)->fast[acc >> (32 - kFastBits)];        \
        if (e_) {                                           \
            acc <<= e_ >> 8;                                \
            bits -= e_ >> 8;                                \
            out = e_ & 0xFF;                                \
        } else {                                            \
            JPG_SAVE();                                     \
            out = DecodeSlow(b, (t));                       \
            JPG_LOAD();                                     \
        }                                                   \
    } while (0)
    int last = 0;
    int s;
    JPG_NEED(16);
    JPG_SYMBOL(dc, s);
    if (s < 0 || s > 15)
        goto done;
    if (s) {
        JPG_NEED(s);
        *pred += Extend((int32_t)(acc >> (32 - s)), s);
        acc <<= s;
        bits -= s;
    }
    blk[0] = (int16_t)*pred;
    last = 1;
    for (int k = 1; k < 64; ++k) {
        JPG_NEED(16);
        int32_t f = ac->acFast[acc >> (32 - kFastBits)];
        if (f) {
            acc <<= f & 15;
            bits -= f & 15;
            k += (f >> 4) & 15;
            if (k > 63) {
                last = 0;
                goto done;
            }
            blk[kZigzag[k]] = (int16_t)(f >> 8);
            last = k + 1;
            continue;
        }
        int rs;
        JPG_SYMBOL(ac, rs);
        if (rs < 0) {
            last = 0;
            goto done;
        }
        int r = rs >> 4;
        s = rs & 15;
        if (s) {
            k += r;
            if (k > 63) {
                last = 0;
                goto done;
            }
            JPG_NEED(s);
            blk[kZigzag[k]] = (int16_t)Extend((int32_t)(acc >> (32 - s)), s);
            acc <<= s;
            bits -= s;
            last = k + 1;
        } else {
            if (r != 15)
                break;
            k += 15;
        }
    }
done:
    JPG_SAVE();
    return last;
#undef JPG_SAVE
#undef JPG_LOAD
#undef JPG_NEED
#undef JPG_SYMBOL
}

// ---------------------------------------------------------------------------------
// Clamping and the colour conversion's tables (the inverse DCT is in jpg_idct.cpp).

constexpr uint8_t Clamp255(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Clamping by table: kClampSize entries indexed by (v & kClampMask) give v clamped to
// 0..255 for every v from -384 to 639, wider than any transform result of sound data
// can reach (damaged data gets some value in 0..255, never a stray read). The next
// kClampSize entries hold the same from -384 up, for indexes that need no mask: the
// colour conversion's sums of a sample (0..255) and a colour term (-227..227).
const int kClampSize = 1024;
const int32_t kClampMask = kClampSize - 1;

// The clamping table and the colour conversion terms, made by the compiler: at fixed
// addresses they need no register to reach them, which matters in the pixel loops on
// a processor with as few registers as 32-bit x86.
struct PixelTables {
    uint8_t clamp[2 * kClampSize];     // see above
    int32_t crR[256], cbB[256];        // the red and blue terms of Cr and Cb, rounded
    int32_t crG[256], cbG[256];        // the green terms in 16-bit fixed point (cbG holds the rounding)

    constexpr PixelTables() : clamp(), crR(), cbB(), crG(), cbG()
    {
        for (int i = 0; i < kClampSize; ++i) {
            clamp[i] = Clamp255(i < 640 ? i : i - kClampSize);
            clamp[kClampSize + i] = Clamp255(i - 384);
        }
        // R = Y + 1.402 Cr', G = Y - 0.34414 Cb' - 0.71414 Cr', B = Y + 1.772 Cb' (JFIF),
        // the factors in 16-bit fixed point, rounded to nearest.
        const int32_t half = 1 << 15;
        for (int i = 0; i < 256; ++i) {
            int32_t x = i - 128;
            crR[i] = (91881 * x + half) >> 16;   // 1.40200 * 65536
            cbB[i] = (116130 * x + half) >> 16;  // 1.77200 * 65536
            crG[i] = -46802 * x;                 // 0.71414 * 65536
            cbG[i] = -22554 * x + half;          // 0.34414 * 65536
        }
    }
};

constexpr PixelTables kTables;
// the clamping table centred on 0 (see above): with samples of 0..255 and the colour
// terms every index is in its range
constexpr const uint8_t *kClampMid = kTables.clamp + kClampSize + 384;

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
// Parts of one conversion run at most (each has scratch rows of its own).
const int kMaxLanes = 8;
// Picture rows of a batch when the pool's threads are used (a few hundred kilobytes of
// samples of a wide picture, still in the caches when transformed and converted).
const int32_t kBatchPictureRows = 64;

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
    uint8_t *plane;   // a ring of sample rows, bw * 8 wide, (ringMask + 1) rows (malloc)
    int32_t ringMask; // plane row r is ring row r & ringMask: the ring holds at least four
                      // batches of MCU rows (see ReadFrame)
    int32_t stride;   // bw * 8
    int16_t *coef;    // all blocks, natural order, when coefficients are gathered (malloc)
    int32_t avail;    // rows of the plane transformed so far
    uint8_t *wide;    // one row widened to the picture's width (malloc; a lane's copy only)
    int16_t *sums;    // column sums of the smooth widening, one spare at each end (malloc;
                      // a lane's copy only)
    int pred;         // DC prediction of the scan in progress
    int dcTbl, acTbl; // table slots of the scan in progress
};

// What one part of a conversion run converts picture rows with: the components as the
// decoder has them, sample rows shared, and scratch rows of the lane's own, so that parts
// made at the same time never share a row.
struct Lane {
    DecComp comp[kMaxComps]; // copies of the decoder's components, wide and sums the lane's own
    uint32_t *pairSums;      // Cb and Cr column sums of the 4:2:0 conversion (malloc)
    int16_t *chromaSums;     // the same as two rows of 16-bit sums for the SSE2 conversion, each
                             // w + 2 long with a spare entry at each end (malloc)
};

struct Decoder;

// One conversion run: picture rows from .. to - 1 in `parts` parts of neighbouring rows,
// part i made with lane i.
struct ConvertRun {
    Decoder *d;      // the decoder whose rows are converted
    int32_t from, to;
    int parts;       // 1 .. the decoder's lanes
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
    int32_t rowsOut;        // picture rows handed to the conversion so far
    int sse2;               // the SSE2 conversion and inverse DCT are used
    int threads;            // worker threads the picture is worth (0: every row on the calling thread)
    JpgPool *pool;          // those threads once the first scan starts, or nullptr
    int32_t batch;          // MCU rows of a batch (decoded between two runs of the pool)
    int lanes;              // parts of a conversion run at most (lane[0 .. lanes - 1] set up)
    Lane lane[kMaxLanes];   // each part's scratch
    ConvertRun run;         // the conversion run started last (read by the pool's threads)
    int deferred;           // the direct scan's blocks are transformed by the batch runs
                            // (colour pictures in batches), not as they are decoded
    int16_t *coefRing;      // deferred: two slots of a batch's coefficient blocks, zero but
                            // while a batch waits for its transform (malloc)
    uint8_t *dcOnly;        // deferred: per block of coefRing, only its DC term may be non-zero (malloc)
    int32_t slotBlocks;     // blocks of one slot
    int32_t compBlock[kMaxComps]; // first block of each component in a slot (its block rows of
                                  // the batch, bw blocks each)
    int32_t idctFrom, idctTo;     // MCU rows the batch run started last transforms
    int idctParts;          // its transform parts (before its conversion parts)
    int16_t mcu[kMaxBlocksInMcu][64];                // blocks of one MCU (direct mode)
};

// --- widening of subsampled components (one picture row at a time) ---

// Smooth horizontal doubling of the sums s[0..n-1] (which have one spare entry at each
// end, copies of the end values): each output is 3/4 of the nearer sum and 1/4 of the
// next one over, plus the rounding term for even and odd outputs, shifted down.
inline void DoubleSums(const int16_t *s, int32_t n, int bits, int evenRound, int oddRound, uint8_t *out)
{
    for (int32_t i = 0; i < n; ++i, out += 2) {
        int32_t cur3 = s[i] * 3;
        out[0] = (uint8_t)((cur3 + s[i - 1] + evenRound) >> bits);
        out[1] = (uint8_t)((cur3 + s[i + 1] + oddRound) >> bits);
    }
}

// Smooth horizontal doubling: each output sample is 3/4 of the nearer input sample and
// 1/4 of the next one over, rounding alternately down and up; the ends repeat.
void WidenH2(const uint8_t *in, int32_t n, int16_t *sums, uint8_t *out)
{
    int16_t *s = sums + 1;
    for (int32_t i = 0; i < n; ++i)
        s[i] = in[i];
    s[-1] = s[0];
    s[n] = s[n - 1];
    DoubleSums(s, n, 2, 1, 2, out);
}

// Column sums of the smooth doubling both ways: 3 near + 1 far (the far row is the one
// above for an upper output row, below for a lower one), with the spare entries set.
void ColumnSums(const uint8_t *nearRow, const uint8_t *farRow, int32_t n, int16_t *sums)
{
    int16_t *s = sums + 1;
#pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i)
        s[i] = (int16_t)(nearRow[i] * 3 + farRow[i]);
    s[-1] = s[0];
    s[n] = s[n - 1];
}

// Smooth doubling both ways: the column sums, then the same 3:1 mix across.
void WidenH2V2(const uint8_t *nearRow, const uint8_t *farRow, int32_t n, int16_t *sums, uint8_t *out)
{
    ColumnSums(nearRow, farRow, n, sums);
    DoubleSums(sums + 1, n, 4, 8, 7, out);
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

// Row r of component c's plane, in its ring.
inline uint8_t *PlaneRow(const DecComp *c, int32_t r) { return c->plane + (size_t)(r & c->ringMask) * c->stride; }

// The plane row that the smooth vertical doubling mixes into picture row y (of a
// component halved vertically): the one above for an upper row, below for a lower one,
// the picture's first or last row at the ends.
inline const uint8_t *FarRow(const DecComp *c, int32_t y)
{
    int32_t cy = y >> 1;
    int32_t fy = (y & 1) ? (cy + 1 < c->hgt ? cy + 1 : cy) : (cy > 0 ? cy - 1 : 0);
    return PlaneRow(c, fy);
}

// Whether the smooth doubling both ways applies to component c.
inline int IsH2V2(const DecComp *c) { return c->hr == 2 && c->vr == 2 && c->w > 2; }

// The samples of component c (a lane's copy) for picture row y, widened to the picture's
// width.
const uint8_t *WideRow(const Decoder *d, DecComp *c, int32_t y)
{
    if (c->hr == 1 && c->vr == 1)
        return PlaneRow(c, y);
    int32_t cy = y / c->vr;
    const uint8_t *nearRow = PlaneRow(c, cy);
    if (c->vr == 2 && (c->hr == 1 || (c->hr == 2 && c->w > 2))) {
        int lower = y & 1;
        const uint8_t *farRow = FarRow(c, y);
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

// The colour conversion of one pixel from its Y, Cb and Cr samples (JFIF):
// R = Y + 1.402 Cr', G = Y - 0.34414 Cb' - 0.71414 Cr', B = Y + 1.772 Cb'.
inline void YccPixel(int32_t yy, int32_t cb, int32_t cr, uint8_t *dst)
{
    dst[0] = kClampMid[yy + kTables.cbB[cb]];
    dst[1] = kClampMid[yy + ((kTables.cbG[cb] + kTables.crG[cr]) >> 16)];
    dst[2] = kClampMid[yy + kTables.crR[cr]];
}

// Picture row y of a file with both chroma components halved both ways (4:2:0), the
// smooth doubling of the chroma done on the way to the colour conversion, pixel pair by
// pixel pair (each pair shares the column sums of one chroma sample and its neighbours).
// The column sums of Cb and Cr travel together in one word (Cb low, Cr high): no sum
// of the doubling reaches 2^16, so both halves are mixed with one addition each.
void ConvertRowH2V2(const Decoder *d, Lane *l, int32_t y, uint8_t *dst)
{
    const DecComp *cbc = &l->comp[1], *crc = &l->comp[2];
    int32_t n = cbc->w, cy = y >> 1;
    const uint8_t *yrow = PlaneRow(&l->comp[0], y);
    const uint8_t *bn = PlaneRow(cbc, cy), *bf = FarRow(cbc, y);
    const uint8_t *rn = PlaneRow(crc, cy), *rf = FarRow(crc, y);
    uint32_t *s = l->pairSums + 1;
#pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i)
        s[i] = (uint32_t)(bn[i] * 3 + bf[i]) | (uint32_t)(rn[i] * 3 + rf[i]) << 16;
    s[-1] = s[0];
    s[n] = s[n - 1];
    int32_t pairs = d->width >> 1;  // (n is at least this)
    for (int32_t i = 0; i < pairs; ++i, dst += 6, yrow += 2) {
        uint32_t s3 = s[i] * 3;
        uint32_t e = s3 + s[i - 1] + 0x80008u, o = s3 + s[i + 1] + 0x70007u;
        YccPixel(yrow[0], (e >> 4) & 0xFF, e >> 20, dst);
        YccPixel(yrow[1], (o >> 4) & 0xFF, o >> 20, dst + 3);
    }
    if (d->width & 1) {  // the last pixel of an odd width: the even half of its pair
        uint32_t e = s[pairs] * 3 + s[pairs - 1] + 0x80008u;
        YccPixel(yrow[0], (e >> 4) & 0xFF, e >> 20, dst);
    }
}

// The conversion of ConvertRowH2V2 in SSE2 registers, 16 pixels (8 chroma pairs) a
// step, with the same numbers: the colour terms are the tables' products in 16-bit fixed
// point formed exactly with pmaddwd (a factor above 2^15 split into a whole multiple of
// 2^16 and a 16-bit remainder, the rounding half as a second product), the clamp is the
// unsigned saturation of the byte packing. The last pixels (at least one pair) go through
// the plain code, so that no store reaches past the row.
__attribute__((target("sse2"))) inline __m128i ColourTerm(__m128i a, __m128i b, __m128i factors, __m128i add)
{
    // (a * f0 + b * f1 + add) >> 16 in each of eight 16-bit lanes
    __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), factors), add);
    __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), factors), add);
    return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
}

// Four pixels held as B, G, R, 0 in each 32-bit lane, stored as 12 bytes at dst.
__attribute__((target("sse2"))) inline void Store4Bgr(__m128i p, uint8_t *dst)
{
    __m128i lo = _mm_and_si128(p, _mm_set1_epi64x(0xFFFFFF));
    __m128i hi = _mm_and_si128(_mm_srli_epi64(p, 8), _mm_set1_epi64x(0xFFFFFF000000ll));
    __m128i c = _mm_or_si128(lo, hi);  // 6 bytes at the bottom of each half
    __m128i packed = _mm_or_si128(_mm_and_si128(c, _mm_set_epi32(0, 0, 0xFFFF, -1)),
                                  _mm_and_si128(_mm_srli_si128(c, 2), _mm_set_epi32(0, -1, 0xFFFF0000, 0)));
    _mm_storel_epi64((__m128i *)dst, packed);
    int32_t last = _mm_cvtsi128_si32(_mm_srli_si128(packed, 8));
    memcpy(dst + 8, &last, 4);
}

__attribute__((target("sse2"))) void ConvertRowH2V2Sse2(const Decoder *d, Lane *l, int32_t y, uint8_t *dst)
{
    const DecComp *cbc = &l->comp[1], *crc = &l->comp[2];
    int32_t n = cbc->w, cy = y >> 1;
    const uint8_t *yrow = PlaneRow(&l->comp[0], y);
    const uint8_t *bn = PlaneRow(cbc, cy), *bf = FarRow(cbc, y);
    const uint8_t *rn = PlaneRow(crc, cy), *rf = FarRow(crc, y);
    int16_t *sb = l->chromaSums + 1, *sr = l->chromaSums + (n + 16) + 1;
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(bn + i)), zero);
        __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(bf + i)), zero);
        _mm_storeu_si128((__m128i *)(sb + i), _mm_add_epi16(_mm_add_epi16(a, _mm_add_epi16(a, a)), b));
        a = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(rn + i)), zero);
        b = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i *)(rf + i)), zero);
        _mm_storeu_si128((__m128i *)(sr + i), _mm_add_epi16(_mm_add_epi16(a, _mm_add_epi16(a, a)), b));
    }
    for (; i < n; ++i) {
        sb[i] = (int16_t)(bn[i] * 3 + bf[i]);
        sr[i] = (int16_t)(rn[i] * 3 + rf[i]);
    }
    sb[-1] = sb[0];
    sb[n] = sb[n - 1];
    sr[-1] = sr[0];
    sr[n] = sr[n - 1];
    int32_t pairs = d->width >> 1;  // (n is at least this)
    const __m128i round8 = _mm_set1_epi16(8), round7 = _mm_set1_epi16(7), c128 = _mm_set1_epi16(128);
    const __m128i two = _mm_set1_epi16(2), half = _mm_set1_epi32(32768), none = _mm_setzero_si128();
    // 1.772 = 2 - 14942 / 65536, 1.402 = 1 + 26345 / 65536, and for green
    // -0.34414 Cb' - 0.71414 Cr' = -Cr' + (-22554 Cb' + 18734 Cr') / 65536
    const __m128i fB = _mm_set1_epi32((16384 << 16) | (uint16_t)-14942);
    const __m128i fR = _mm_set1_epi32((16384 << 16) | 26345);
    const __m128i fG = _mm_set1_epi32((18734 << 16) | (uint16_t)-22554);
    int32_t p = 0;
    for (; p + 8 < pairs; p += 8, dst += 48, yrow += 16) {
        __m128i chroma[2][2];  // [Cb, Cr][pixels 0-7, 8-15], less 128
        for (int c = 0; c < 2; ++c) {
            const int16_t *s = c ? sr : sb;
            __m128i cur = _mm_loadu_si128((const __m128i *)(s + p));
            __m128i cur3 = _mm_add_epi16(cur, _mm_add_epi16(cur, cur));
            __m128i even = _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(cur3, _mm_loadu_si128((const __m128i *)(s + p - 1))), round8), 4);
            __m128i odd = _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(cur3, _mm_loadu_si128((const __m128i *)(s + p + 1))), round7), 4);
            chroma[c][0] = _mm_sub_epi16(_mm_unpacklo_epi16(even, odd), c128);
            chroma[c][1] = _mm_sub_epi16(_mm_unpackhi_epi16(even, odd), c128);
        }
        __m128i luma = _mm_loadu_si128((const __m128i *)yrow);
        for (int h = 0; h < 2; ++h) {
            __m128i yy = h ? _mm_unpackhi_epi8(luma, zero) : _mm_unpacklo_epi8(luma, zero);
            __m128i xb = chroma[0][h], xr = chroma[1][h];
            __m128i tb = _mm_add_epi16(_mm_add_epi16(xb, xb), ColourTerm(xb, two, fB, none));
            __m128i tr = _mm_add_epi16(xr, ColourTerm(xr, two, fR, none));
            __m128i tg = _mm_sub_epi16(ColourTerm(xb, xr, fG, half), xr);
            __m128i bb = _mm_packus_epi16(_mm_add_epi16(yy, tb), zero);
            __m128i gg = _mm_packus_epi16(_mm_add_epi16(yy, tg), zero);
            __m128i rr = _mm_packus_epi16(_mm_add_epi16(yy, tr), zero);
            __m128i bg = _mm_unpacklo_epi8(bb, gg), r0 = _mm_unpacklo_epi8(rr, zero);
            Store4Bgr(_mm_unpacklo_epi16(bg, r0), dst + 24 * h);
            Store4Bgr(_mm_unpackhi_epi16(bg, r0), dst + 24 * h + 12);
        }
    }
    for (; p < pairs; ++p, dst += 6, yrow += 2) {
        int32_t eb = (sb[p] * 3 + sb[p - 1] + 8) >> 4, ob = (sb[p] * 3 + sb[p + 1] + 7) >> 4;
        int32_t er = (sr[p] * 3 + sr[p - 1] + 8) >> 4, orr = (sr[p] * 3 + sr[p + 1] + 7) >> 4;
        YccPixel(yrow[0], eb, er, dst);
        YccPixel(yrow[1], ob, orr, dst + 3);
    }
    if (d->width & 1) {  // the last pixel of an odd width: the even half of its pair
        int32_t eb = (sb[pairs] * 3 + sb[pairs - 1] + 8) >> 4, er = (sr[pairs] * 3 + sr[pairs - 1] + 8) >> 4;
        YccPixel(yrow[0], eb, er, dst);
    }
}

// Converts picture row y with lane l's scratch.
void ConvertRow(const Decoder *d, Lane *l, int32_t y)
{
    uint8_t *dst = d->bits + (size_t)(d->height - 1 - y) * d->outStride;
    int32_t w = d->width;
    // the row's padding zero: a picture block from the heap may hold an earlier one's bytes
    memset(dst + 3 * (size_t)w, 0, (size_t)(d->outStride - 3 * w));
    if (d->colour == ColourGrey) {
        const uint8_t *g = WideRow(d, &l->comp[0], y);
        for (int32_t x = 0; x < w; ++x, dst += 3)
            dst[0] = dst[1] = dst[2] = g[x];
        return;
    }
    if (d->colour == ColourYcc && d->comp[0].hr == 1 && d->comp[0].vr == 1 && IsH2V2(&d->comp[1]) &&
        IsH2V2(&d->comp[2]) && d->comp[1].w == d->comp[2].w) {
        if (d->sse2)
            ConvertRowH2V2Sse2(d, l, y, dst);
        else
            ConvertRowH2V2(d, l, y, dst);
        return;
    }
    const uint8_t *c0 = WideRow(d, &l->comp[0], y);
    const uint8_t *c1 = WideRow(d, &l->comp[1], y);
    const uint8_t *c2 = WideRow(d, &l->comp[2], y);
    if (d->colour == ColourRgb) {
        for (int32_t x = 0; x < w; ++x, dst += 3) {
            dst[0] = c2[x];
            dst[1] = c1[x];
            dst[2] = c0[x];
        }
        return;
    }
    for (int32_t x = 0; x < w; ++x, dst += 3)
        YccPixel(c0[x], c1[x], c2[x], dst);
}

// Part `part` of the conversion run at context (a ConvertRun): its share of the rows.
void ConvertPart(void *context, int part)
{
    const ConvertRun *run = static_cast<const ConvertRun *>(context);
    int64_t rows = run->to - run->from;
    int32_t y = run->from + (int32_t)(rows * part / run->parts);
    int32_t end = run->from + (int32_t)(rows * (part + 1) / run->parts);
    Lane *l = &run->d->lane[part];
    for (; y < end; ++y)
        ConvertRow(run->d, l, y);
}

// The end of the picture rows from `start` on whose samples are all transformed.
int32_t ReadyEnd(const Decoder *d, int32_t start)
{
    int32_t end = start;
    for (; end < d->height; ++end) {
        int ready = 1;
        for (int i = 0; i < d->ncomp; ++i)
            ready &= RowNeeded(&d->comp[i], end) < d->comp[i].avail;
        if (!ready)
            break;
    }
    return end;
}

// Converts every picture row whose samples are all transformed (all rows when `all`),
// in parts of neighbouring rows. With the pool, the run before is finished first, the
// calling thread making its parts no thread has taken yet (its sample rows may be
// overwritten after this returns), and, unless `wait`, the rows are left to the pool's
// threads while this returns at once; otherwise they are converted before this returns.
// Progress counts the rows handed out.
JpgDecodeResult EmitRows(Decoder *d, int all, int wait)
{
    JpgPoolHelp(d->pool);
    int32_t start = d->rowsOut, end = all ? d->height : ReadyEnd(d, start);
    if (end == start)
        return JpgDecodeOk;
    d->run.d = d;
    d->run.from = start;
    d->run.to = end;
    d->run.parts = end - start < d->lanes ? (int)(end - start) : d->lanes;
    if (d->pool && !wait)
        JpgPoolStart(d->pool, d->run.parts, ConvertPart, &d->run);
    else
        JpgPoolRun(d->pool, d->run.parts, ConvertPart, &d->run);
    d->rowsOut = end;
    if (!RasFileRWchk(d->height, d->rowsOut, d->progress))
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
    // How rows are converted: small pictures one MCU row at a time on this thread (and
    // their gathered coefficients transformed so, in order); big ones in batches of MCU
    // rows, transformed and converted on the pool's threads while the next batch is
    // decoded. The ring of sample rows holds four batches: the one being transformed, the
    // one being converted and the one before it, which the conversion looks back into.
    int ringBatches = 4;
    d->batch = 1;
    d->lanes = 1;
    d->threads = 0;
    if (g_forcedBatch > 0) {
        d->batch = g_forcedBatch;
        d->lanes = g_forcedLanes;
    } else {
        d->threads = JpgPoolThreads((double)width * height);
        if (d->threads > 0) {
            d->batch = kBatchPictureRows / (8 * d->vmax);
            d->batch = d->batch < 1 ? 1 : d->batch;
            // (more parts than threads: parts no worker has reached when the next batch
            // is decoded are made by the calling thread)
            d->lanes = 2 * (d->threads + 1) < kMaxLanes ? 2 * (d->threads + 1) : kMaxLanes;
        }
    }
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
        // the ring's batches of the component's MCU rows, rounded up to a power of two
        c->ringMask = 1;
        while (c->ringMask + 1 < ringBatches * d->batch * 8 * c->v)
            c->ringMask = 2 * c->ringMask + 1;
        int32_t planeBytes = PixSizeMulAdd(c->stride, c->ringMask + 1, 0);
        if (planeBytes < 0)
            return JpgDecodeDamaged;
        c->plane = (uint8_t *)malloc((size_t)planeBytes);
        if (!c->plane)
            return JpgDecodeNoMemory;
    }
    for (int k = 0; k < d->lanes; ++k) {
        Lane *l = &d->lane[k];
        memcpy(l->comp, d->comp, sizeof l->comp);
        for (int i = 0; i < n; ++i) {
            DecComp *c = &l->comp[i];
            // room for a doubled row of an odd width and one sample to spare
            c->wide = (uint8_t *)malloc((size_t)(2 * c->w + d->hmax * 8 + 32));
            c->sums = (int16_t *)malloc(sizeof(int16_t) * (size_t)(c->w + 32));
            if (!c->wide || !c->sums)
                return JpgDecodeNoMemory;
        }
        if (n == 3) {
            l->pairSums = (uint32_t *)malloc(sizeof(uint32_t) * (size_t)(l->comp[1].w + 2));
            l->chromaSums = (int16_t *)malloc(sizeof(int16_t) * 2 * (size_t)(l->comp[1].w + 16));
            if (!l->pairSums || !l->chromaSums)
                return JpgDecodeNoMemory;
        }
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
    uint8_t *out = PlaneRow(c, by * 8) + (size_t)bx * 8;
    if (last == 1) {
        IdctDcOnly(blk[0] * c->q[0], out, c->stride);
        blk[0] = 0;
    } else {
        (d->sse2 ? JpgIdctSse2Clear : JpgIdctPlainClear)(blk, c->q, out, c->stride);
    }
    return 1;
}

// One block of the deferred direct scan: decoded into its batch's slot, transformed later.
inline int DecodeDeferred(Decoder *d, BitReader *b, DecComp *c, int32_t bx, int32_t by, int32_t my)
{
    int32_t batch = my / d->batch;
    int32_t block = (batch & 1) * d->slotBlocks + d->compBlock[c - d->comp] +
                    (by - batch * d->batch * c->v) * c->bw + bx;
    int last = DecodeBlockSeq(b, &d->dc[c->dcTbl], &d->ac[c->acTbl], &c->pred, d->coefRing + (size_t)block * 64);
    d->dcOnly[block] = last == 1;
    return last != 0;
}

// Transform part `part` of the batch run: its share of the batch's block rows (those of
// every component in turn), from the deferred scan's slot (each block left zero for the
// slot's next batch) or from the gathered coefficients.
void TransformPart(Decoder *d, int part)
{
    int32_t mcuRows = d->idctTo - d->idctFrom;
    int32_t units = 0;  // block rows of the batch, all components
    for (int i = 0; i < d->ncomp; ++i)
        units += mcuRows * d->comp[i].v;
    int32_t u = (int32_t)((int64_t)units * part / d->idctParts);
    int32_t end = (int32_t)((int64_t)units * (part + 1) / d->idctParts);
    int32_t slot = (d->idctFrom / d->batch) & 1;
    for (; u < end; ++u) {
        int i = 0;
        int32_t r = u;
        while (r >= mcuRows * d->comp[i].v) {
            r -= mcuRows * d->comp[i].v;
            ++i;
        }
        DecComp *c = &d->comp[i];
        int32_t row = d->idctFrom * c->v + r;
        uint8_t *out = PlaneRow(c, row * 8);
        if (!d->deferred) {
            int16_t *blk = c->coef + (size_t)row * c->bw * 64;
            for (int32_t bx = 0; bx < c->bw; ++bx, blk += 64, out += 8)
                (d->sse2 ? JpgIdctSse2 : JpgIdctPlain)(blk, c->q, out, c->stride);
            continue;
        }
        int32_t block = slot * d->slotBlocks + d->compBlock[i] + r * c->bw;
        int16_t *blk = d->coefRing + (size_t)block * 64;
        for (int32_t bx = 0; bx < c->bw; ++bx, blk += 64, out += 8) {
            if (d->dcOnly[block + bx]) {
                IdctDcOnly(blk[0] * c->q[0], out, c->stride);
                blk[0] = 0;
            } else {
                (d->sse2 ? JpgIdctSse2Clear : JpgIdctPlainClear)(blk, c->q, out, c->stride);
            }
        }
    }
}

// A part of the batch run at context (the decoder): the transforms come first, then the
// conversion's parts.
void BatchPart(void *context, int part)
{
    Decoder *d = static_cast<Decoder *>(context);
    if (part < d->idctParts)
        TransformPart(d, part);
    else
        ConvertPart(&d->run, part - d->idctParts);
}

// MCU rows from .. to - 1 (a batch) have their coefficients (decoded by the deferred
// direct scan, or gathered): one run transforms them and converts the picture rows that
// the batches before make ready (the run before is finished first, with the calling
// thread's help). Returns at once with the pool; without it the run is made here, in order.
JpgDecodeResult RunBatch(Decoder *d, int32_t from, int32_t to)
{
    JpgPoolHelp(d->pool);
    for (int i = 0; i < d->ncomp; ++i)
        d->comp[i].avail = from * 8 * d->comp[i].v;
    int32_t start = d->rowsOut, end = ReadyEnd(d, start);
    d->run.d = d;
    d->run.from = start;
    d->run.to = end;
    d->run.parts = end - start < d->lanes ? (int)(end - start) : d->lanes;
    d->idctFrom = from;
    d->idctTo = to;
    d->idctParts = d->lanes;
    int parts = d->idctParts + d->run.parts;
    if (d->pool)
        JpgPoolStart(d->pool, parts, BatchPart, d);
    else
        JpgPoolRun(nullptr, parts, BatchPart, d);
    d->rowsOut = end;
    if (end != start && !RasFileRWchk(d->height, d->rowsOut, d->progress))
        return JpgDecodeCancelled;
    return JpgDecodeOk;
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
                        int ok = d->deferred ? DecodeDeferred(d, b, c, x, y, my)
                                 : d->direct ? DecodeDirect(d, b, c, x, y)
                                     : DecodeGathered(d, sc, b, c, c->coef + ((size_t)y * c->bw + x) * 64);
                        if (!ok)
                            return JpgDecodeDamaged;
                    }
                }
            }
        }
        if (Overrun(b))
            return JpgDecodeDamaged;
        if (d->deferred) {
            int last = my + 1 == rows;
            if ((my + 1) % d->batch == 0 || last) {
                JpgDecodeResult res = RunBatch(d, my / d->batch * d->batch, my + 1);
                if (res != JpgDecodeOk)
                    return res;
            }
            if (last) {  // every block transformed: the rest of the rows, with the calling thread's help
                JpgPoolHelp(d->pool);
                for (int i = 0; i < sc->n; ++i)
                    sc->comp[i]->avail = rows * 8 * sc->comp[i]->v;
                JpgDecodeResult res = EmitRows(d, 0, 1);
                if (res != JpgDecodeOk)
                    return res;
            }
        } else if (d->direct) {
            for (int i = 0; i < sc->n; ++i)
                sc->comp[i]->avail = (my + 1) * 8 * (single ? 1 : sc->comp[i]->v);
            // a whole batch (or the last rows) goes to the conversion, the last with the
            // calling thread's help
            int last = my + 1 == rows;
            if ((my + 1) % d->batch == 0 || last) {
                JpgDecodeResult res = EmitRows(d, 0, last);
                if (res != JpgDecodeOk)
                    return res;
            }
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
        d->pool = JpgPoolOpen(d->threads);  // (nullptr when the picture is not worth threads)
        d->direct = !d->progressive && sc.n == d->ncomp;
        // colour pictures in batches leave the transforms to the batch runs
        d->deferred = d->direct && d->ncomp == 3 && (d->pool || g_forcedBatch > 0);
        if (d->deferred) {
            d->slotBlocks = 0;
            for (int i = 0; i < d->ncomp; ++i) {
                d->compBlock[i] = d->slotBlocks;
                d->slotBlocks += d->batch * d->comp[i].v * d->comp[i].bw;
            }
            int32_t bytes = PixSizeMulAdd(2 * (int64_t)d->slotBlocks, 64 * sizeof(int16_t), 0);
            if (bytes < 0)
                return JpgDecodeDamaged;
            d->coefRing = (int16_t *)calloc((size_t)bytes, 1);
            d->dcOnly = (uint8_t *)malloc(2 * (size_t)d->slotBlocks);
            if (!d->coefRing || !d->dcOnly)
                return JpgDecodeNoMemory;
        }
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

// Gathered coefficients: transformed and converted batch by batch.
JpgDecodeResult Finish(Decoder *d)
{
    for (int32_t my = 0; my < d->mcuy; my += d->batch) {
        JpgDecodeResult res = RunBatch(d, my, my + d->batch < d->mcuy ? my + d->batch : d->mcuy);
        if (res != JpgDecodeOk)
            return res;
    }
    JpgPoolHelp(d->pool);
    for (int i = 0; i < d->ncomp; ++i)
        d->comp[i].avail = d->mcuy * 8 * d->comp[i].v;
    return EmitRows(d, 1, 1);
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
        return d->directDone ? EmitRows(d, 1, 1) : JpgDecodeDamaged;
    return Finish(d);
}

}  // namespace

void JpgDecoderForcePlain(int on) { g_forcePlain = on; }

void JpgDecoderForceBatches(int mcuRows, int parts)
{
    g_forcedBatch = mcuRows > 0 ? mcuRows : 0;
    g_forcedLanes = parts < 1 ? 1 : parts > kMaxLanes ? kMaxLanes : parts;
}

JpgDecodeResult JpgDecodeOwn(const uint8_t *data, int32_t size, RasProgressProc progress, BMIF **out)
{
    Decoder *d = (Decoder *)calloc(1, sizeof(Decoder));
    if (!d)
        return JpgDecodeNoMemory;
    d->data = data;
    d->size = size < 0 ? 0 : size;
    d->progress = progress;
    d->adobe = -1;
#if defined(__x86_64__)
    d->sse2 = !g_forcePlain;  // (every x86-64 processor has SSE2)
#else
    d->sse2 = !g_forcePlain && IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
#endif
    JpgDecodeResult res = Run(d);
    // every path out: the threads end (a run in progress finished) before what they read goes
    JpgPoolClose(d->pool);
    for (int i = 0; i < kMaxComps; ++i) {
        free(d->comp[i].plane);
        free(d->comp[i].coef);
    }
    free(d->coefRing);
    free(d->dcOnly);
    for (int k = 0; k < kMaxLanes; ++k) {
        for (int i = 0; i < kMaxComps; ++i) {
            free(d->lane[k].comp[i].wide);
            free(d->lane[k].comp[i].sums);
        }
        free(d->lane[k].pairSums);
        free(d->lane[k].chromaSums);
    }
    if (res == JpgDecodeOk)
        *out = d->bmif;
    else if (d->bmif)
        RasFree(d->bmif);
    free(d);
    return res;
}
