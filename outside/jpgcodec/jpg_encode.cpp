// CompJPG: our own JPEG writer. YCbCr with 2x2 subsampled chroma, the standard
// quantisation tables scaled by quality, Huffman tables built for each picture (or each
// scan of a progressive file) from its own symbol counts. Progressive files use spectral
// selection only: one DC scan of all components, then the AC bands of each component.
#include <stdlib.h>
#include <string.h>

#include "jpg_encode.h"
#include "jpg_fdct.h"
#include "jpg_markers.h"
#include "jpg_pool.h"
#include "jpgcodec.h"
#include "pixsize.h"

namespace {

// Natural (row-major) index of the k-th coefficient in zigzag order.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The standard luminance and chrominance tables at quality 50, natural order.
const uint8_t kLumaBase[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                               14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                               18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                               49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
const uint8_t kChromaBase[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// A growing output buffer; `failed` is sticky once an allocation failed. Its block comes
// from RasMalloc and is handed out as the file at the end (no copy of the whole file into
// another fresh block).
struct OutBuf {
    uint8_t *data;  // the bytes written (RasMalloc block; caller of CompJPG frees it)
    size_t size;    // bytes written
    size_t cap;     // room in data
    int failed;     // an allocation failed
};

int Reserve(OutBuf *o, size_t more)
{
    if (o->failed)
        return 0;
    if (o->size + more <= o->cap)
        return 1;
    size_t cap = o->cap ? o->cap : 65536;
    while (cap < o->size + more && cap <= 0x40000000u)
        cap *= 2;
    uint8_t *p = cap >= o->size + more && cap <= 0x7FFFFFF0u ? (uint8_t *)RasMalloc((int)cap) : nullptr;
    if (!p) {
        o->failed = 1;
        return 0;
    }
    if (o->size)
        memcpy(p, o->data, o->size);
    RasFree(o->data);
    o->data = p;
    o->cap = cap;
    return 1;
}

void PutByte(OutBuf *o, int b)
{
    if (Reserve(o, 1))
        o->data[o->size++] = (uint8_t)b;
}

void PutWord(OutBuf *o, int w)
{
    PutByte(o, (w >> 8) & 0xFF);
    PutByte(o, w & 0xFF);
}

void PutBytes(OutBuf *o, const void *p, size_t n)
{
    if (Reserve(o, n)) {
        memcpy(o->data + o->size, p, n);
        o->size += n;
    }
}

// Entropy-coded bits with 0xFF stuffing. The caller reserves room before each block
// (at most 8 bytes for every 32 bits put, and 8 for the bits pending).
struct BitWriter {
    OutBuf *out;
    uint64_t acc;  // pending bits, right-aligned
    int count;     // bits pending in acc, below 32 between calls
};

inline void FlushWhole(BitWriter *w)
{
    while (w->count >= 8) {
        w->count -= 8;
        uint8_t b = (uint8_t)(w->acc >> w->count);
        w->out->data[w->out->size++] = b;
        if (b == 0xFF)
            w->out->data[w->out->size++] = 0;
    }
}

// n is 1..16. Whole 32-bit words go out at once unless one of their bytes is 0xFF and
// needs its stuffed zero.
inline void PutBits(BitWriter *w, uint32_t bits, int n)
{
    w->acc = (w->acc << n) | (bits & ((1u << n) - 1));
    w->count += n;
    if (w->count >= 32) {
        uint32_t word = (uint32_t)(w->acc >> (w->count - 32));
        uint32_t inv = ~word;  // (a byte of it is zero where word has 0xFF)
        if (((inv - 0x01010101u) & ~inv & 0x80808080u) == 0) {
            uint8_t *d = w->out->data + w->out->size;
            d[0] = (uint8_t)(word >> 24);
            d[1] = (uint8_t)(word >> 16);
            d[2] = (uint8_t)(word >> 8);
            d[3] = (uint8_t)word;
            w->out->size += 4;
            w->count -= 32;
        } else {
            FlushWhole(w);
        }
    }
}

void FinishBits(BitWriter *w)
{
    if (w->count & 7)
        PutBits(w, 0x7F, 8 - (w->count & 7));  // pad with one bits
    FlushWhole(w);
    w->acc = 0;
    w->count = 0;
}

inline int BitLength(unsigned v)
{
    return v ? 32 - __builtin_clz(v) : 0;
}

// One Huffman table: the counts gathered, then the code lengths and codes made from them.
struct Huff {
    int64_t freq[257];     // symbol counts; entry 256 is the reserved all-ones code
    uint8_t bits[17];   // codes of each length 1..16
    uint8_t vals[256];  // symbols by code length
    int nvals;
    uint16_t code[256]; // code of each symbol
    uint8_t size[256];  // its length, 0 = unused
};

// Code lengths limited to 16 bits from the counts, then canonical codes.
void BuildHuff(Huff *h)
{
    int64_t freq[257];
    memcpy(freq, h->freq, sizeof freq);
    int used = 0;
    for (int i = 0; i < 256; ++i)
        used += freq[i] != 0;
    if (!used)
        freq[0] = 1;  // a table must hold at least one code
    freq[256] = 1;
    int codesize[257] = {0};
    int others[257];
    for (int i = 0; i < 257; ++i)
        others[i] = -1;
    for (;;) {
        int c1 = -1, c2 = -1;
        int64_t v = (int64_t)1 << 62;
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v) {
                v = freq[i];
                c1 = i;
            }
        v = (int64_t)1 << 62;
        for (int i = 0; i <= 256; ++i)
            if (freq[i] && freq[i] <= v && i != c1) {
                v = freq[i];
                c2 = i;
            }
        if (c2 < 0)
            break;
        freq[c1] += freq[c2];
        freq[c2] = 0;
        codesize[c1]++;
        while (others[c1] >= 0) {
            c1 = others[c1];
            codesize[c1]++;
        }
        others[c1] = c2;
        codesize[c2]++;
        while (others[c2] >= 0) {
            c2 = others[c2];
            codesize[c2]++;
        }
    }
    int bits[33] = {0};
    for (int i = 0; i <= 256; ++i)
        if (codesize[i])
            bits[codesize[i]]++;
    for (int i = 32; i > 16; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1]++;
            bits[j + 1] += 2;
            bits[j]--;
        }
    }
    int i = 16;
    while (bits[i] == 0)
        --i;
    bits[i]--;  // drop the reserved code
    memset(h->bits, 0, sizeof h->bits);
    for (i = 1; i <= 16; ++i)
        h->bits[i] = (uint8_t)bits[i];
    h->nvals = 0;
    for (i = 1; i <= 32; ++i)
        for (int j = 0; j < 256; ++j)
            if (codesize[j] == i)
                h->vals[h->nvals++] = (uint8_t)j;
    memset(h->size, 0, sizeof h->size);
    int code = 0, k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int n = 0; n < h->bits[len]; ++n) {
            h->code[h->vals[k]] = (uint16_t)code++;
            h->size[h->vals[k]] = (uint8_t)len;
            ++k;
        }
        code <<= 1;
    }
}

void PutHuffTable(OutBuf *o, const Huff *h, int cls, int id)
{
    PutByte(o, 0xFF);
    PutByte(o, 0xC4);
    PutWord(o, 2 + 1 + 16 + h->nvals);
    PutByte(o, (cls << 4) | id);
    PutBytes(o, h->bits + 1, 16);
    PutBytes(o, h->vals, (size_t)h->nvals);
}

// A plane of quantised coefficient blocks (natural order) of one component.
struct Component {
    int id;           // component id in the file (1, 2, 3)
    int h, v;         // sampling factors
    int qt;           // quantisation table 0 or 1
    int bw, bh;       // blocks stored per row and column (whole MCUs)
    int cw, ch;       // blocks that cover the component's own size (non-interleaved scans)
    int16_t *coef;    // bw x bh blocks of 64
    uint32_t *mask;   // two words a block: its non-zero coefficients (see RecordAc)
    int tbl;          // Huffman table slot (0 luminance, 1 chrominance)
};

// AC symbols of a band of a baseline scan, recorded while they are counted so that the
// scan can be written once the tables are made, without keeping every coefficient of the
// picture. Each symbol is one byte; the extra bits that follow symbols go into a second
// stream, packed most significant bit first into 32-bit words. Which table a symbol
// belongs to and how many extra bits follow it come back from the order of the blocks in
// the scan (see CodeBand), so a photograph needs about a byte and a half a symbol instead
// of a word: the fewer fresh pages, the less time the system spends handing them out.
struct Tokens {
    uint8_t *sym;      // the symbols (malloc)
    size_t n;          // recorded
    size_t cap;        // room
    uint32_t *extra;   // the extra bits (malloc)
    size_t words;      // whole words of them recorded
    size_t wordCap;    // room
    uint64_t acc;      // extra bits not yet in a word, right-aligned
    int accBits;       // how many (below 32 between symbols)
    int failed;        // an allocation failed (sticky)
};

// Most symbols one block can make: its DC, 63 ACs and the end of block; each has at most
// 16 extra bits (a band's tokens hold the ACs only, one less).
const size_t kBlockTokens = 65;

// Room to grow the allocation at p of `cap` elements of `size` bytes to hold `need`
// (at least `first`, and 1024, when nothing is made yet); 0 when it cannot be made.
// Growing copies what is recorded into fresh pages, which costs far more than reserving
// generously at first: untouched room costs nothing.
int Grow(void **p, size_t *cap, size_t size, size_t need, size_t first)
{
    size_t c = *cap ? *cap : first > 1024 ? first : 1024;
    while (c < need)
        c *= 2;
    if (c > ((size_t)-1) / size)
        return 0;
    void *q = realloc(*p, c * size);
    if (!q)
        return 0;
    *p = q;
    *cap = c;
    return 1;
}

// Room for `more` symbols with their extra bits (at least `first` symbols when none is
// made yet); 0 when it cannot be made.
int ReserveTokens(Tokens *t, size_t more, size_t first = 0)
{
    if (t->failed)
        return 0;
    size_t moreWords = (more * 16 + 31) / 32 + 1;
    if (t->n + more > t->cap && !Grow((void **)&t->sym, &t->cap, 1, t->n + more, first))
        t->failed = 1;
    if (!t->failed && t->words + moreWords > t->wordCap &&
        !Grow((void **)&t->extra, &t->wordCap, sizeof(uint32_t), t->words + moreWords, first / 6))
        t->failed = 1;
    return !t->failed;
}

inline void TokenExtra(Tokens *t, uint32_t bits, int n)
{
    t->acc = t->acc << n | (bits & ((1u << n) - 1));
    t->accBits += n;
    if (t->accBits >= 32) {
        t->accBits -= 32;
        t->extra[t->words++] = (uint32_t)(t->acc >> t->accBits);
    }
}

// The last extra bits into a word of their own (left-aligned); once, after the scan.
void FinishTokens(Tokens *t)
{
    if (t->accBits > 0)
        t->extra[t->words++] = (uint32_t)(t->acc << (32 - t->accBits));
    t->accBits = 0;
}

// Coding pass of a progressive scan: counting (stats) or writing.
struct Coder {
    BitWriter w;
    int counting;
    Huff *dc[2];
    int lastDc[3];
    int eobrun;   // progressive AC: blocks ending in zeros not yet coded
    Huff *eobHuff;
};

inline void Symbol(Coder *c, Huff *h, int sym)
{
    if (c->counting) {
        h->freq[sym]++;
    } else {
        PutBits(&c->w, h->code[sym], h->size[sym]);
    }
}

inline void Extra(Coder *c, int bits, int n)
{
    if (!c->counting && n)
        PutBits(&c->w, (uint32_t)bits, n);
}

inline void CodeDc(Coder *c, const int16_t *blk, int ci, int tbl)
{
    int diff = blk[0] - c->lastDc[ci];
    c->lastDc[ci] = blk[0];
    int t = diff < 0 ? -diff : diff;
    int n = BitLength((unsigned)t);
    Symbol(c, c->dc[tbl], n);
    Extra(c, diff < 0 ? diff - 1 : diff, n);
}

void FlushEobRun(Coder *c)
{
    if (c->eobrun > 0) {
        int n = BitLength((unsigned)c->eobrun) - 1;
        Symbol(c, c->eobHuff, n << 4);
        Extra(c, c->eobrun, n);
        c->eobrun = 0;
    }
}

// First (and only) pass of a progressive AC band ss..se of one block, no bit shift.
inline void CodeAcBand(Coder *c, const int16_t *blk, int ss, int se)
{
    Huff *h = c->eobHuff;
    int r = 0;
    for (int k = ss; k <= se; ++k) {
        int v = blk[kZigzag[k]];
        if (v == 0) {
            ++r;
            continue;
        }
        FlushEobRun(c);
        while (r > 15) {
            Symbol(c, h, 0xF0);
            r -= 16;
        }
        int t = v < 0 ? -v : v;
        int n = BitLength((unsigned)t);
        Symbol(c, h, (r << 4) | n);
        Extra(c, v < 0 ? v - 1 : v, n);
        r = 0;
    }
    if (r > 0) {
        if (++c->eobrun == 0x7FFF)
            FlushEobRun(c);
    }
}

// Room for the worst case of one MCU (six blocks, every symbol stuffed).
const size_t kMcuRoom = 6 * 64 * 8 + 64;

// The interleaved blocks of MCU (mx, my): four luminance, one of each chrominance.
template <typename F> int ForEachMcu(Component *comp, int ncomp, int mcusX, int mcusY, Coder *c, F f)
{
    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            if (!c->counting && !Reserve(c->w.out, kMcuRoom))
                return 0;
            for (int ci = 0; ci < ncomp; ++ci) {
                Component *k = &comp[ci];
                for (int by = 0; by < k->v; ++by)
                    for (int bx = 0; bx < k->h; ++bx) {
                        int row = my * k->v + by, col = mx * k->h + bx;
                        size_t at = (size_t)row * k->bw + col;
                        f(ci, k->coef + at * 64, k->mask + at * 2);
                    }
            }
        }
    }
    return 1;
}

// Quantisation table of a quality, natural order, values 1..255.
void ScaleTable(const uint8_t *base, int quality, uint8_t *out)
{
    int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    for (int i = 0; i < 64; ++i) {
        long v = ((long)base[i] * scale + 50) / 100;
        out[i] = (uint8_t)(v < 1 ? 1 : v > 255 ? 255 : v);
    }
}

// Colour conversion tables: each channel's share of Y, Cb and Cr, scaled by 2^16. The
// shares of Cb and Cr travel in one 64-bit word a channel (Cb in the low half, Cr in the
// high one), each share raised so that it is never negative and the three raises of a
// half adding up to 128 x 2^16: the sums of a pixel's three words are then its Cb and Cr
// sums plus 128 x 2^16 side by side, without a carry between the halves (each stays
// below 2^25), so both come out of one addition per channel.
struct ColourTables {
    int32_t ry[256], gy[256], by[256];  // Y shares (by holds the rounding)
    uint64_t r[256], g[256], b[256];    // Cb and Cr shares of each channel, raised as above
};

void MakeColourTables(ColourTables *t)
{
    // raises of the Cb half (red, green) and of the Cr half (green, blue): each at least
    // the share's largest magnitude, each half's adding up to 128 x 2^16 = 8388608
    const int64_t cbR = 2850000, cbG = 8388608 - cbR, crG = 7000000, crB = 8388608 - crG;
    for (int i = 0; i < 256; ++i) {
        t->ry[i] = (int32_t)(0.299 * 65536 * i + 0.5);
        t->gy[i] = (int32_t)(0.587 * 65536 * i + 0.5);
        t->by[i] = (int32_t)(0.114 * 65536 * i + 0.5) + 32768;  // rounding
        int64_t rcb = -(int32_t)(0.168736 * 65536 * i + 0.5) + cbR;
        int64_t gcb = -(int32_t)(0.331264 * 65536 * i + 0.5) + cbG;
        int64_t half = (int32_t)(0.5 * 65536 * i) + 32768;  // (blue's share of Cb is red's of Cr)
        int64_t gcr = -(int32_t)(0.418688 * 65536 * i + 0.5) + crG;
        int64_t bcr = -(int32_t)(0.081312 * 65536 * i + 0.5) + crB;
        t->r[i] = (uint64_t)rcb | (uint64_t)half << 32;
        t->g[i] = (uint64_t)gcb | (uint64_t)gcr << 32;
        t->b[i] = (uint64_t)half | (uint64_t)bcr << 32;
    }
}

// Colour conversion of one picture row: level-shifted Y, Cb, Cr samples of padded width
// (the last pixel repeated).
void ConvertRow(const uint8_t *bgr, int width, int padded, const ColourTables *t, int16_t *y, int16_t *cb,
                int16_t *cr)
{
#pragma GCC unroll 4
    for (int x = 0; x < width; ++x) {
        int b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
        y[x] = (int16_t)(((t->ry[r] + t->gy[g] + t->by[b]) >> 16) - 128);
        uint64_t c = t->r[r] + t->g[g] + t->b[b];
        cb[x] = (int16_t)((int32_t)((uint32_t)c >> 16) - 128);
        cr[x] = (int16_t)((int32_t)(c >> 48) - 128);
    }
    for (int x = width; x < padded; ++x) {
        y[x] = y[width - 1];
        cb[x] = cb[width - 1];
        cr[x] = cr[width - 1];
    }
}

void PutSegment(OutBuf *o, int marker, const void *payload, size_t n)
{
    PutByte(o, 0xFF);
    PutByte(o, marker);
    PutWord(o, (int)(n + 2));
    PutBytes(o, payload, n);
}

// One COM segment: prefix and text, cut to what a segment holds.
void PutComment(OutBuf *o, const char *prefix, const char *text)
{
    size_t plen = strlen(prefix), tlen = strlen(text);
    if (plen + tlen > 65533)
        tlen = 65533 - plen;
    PutByte(o, 0xFF);
    PutByte(o, 0xFE);
    PutWord(o, (int)(plen + tlen + 2));
    PutBytes(o, prefix, plen);
    PutBytes(o, text, tlen);
}

void PutScanHeader(OutBuf *o, const Component *const *comps, int n, const int *dcTbl, const int *acTbl,
                   int ss, int se)
{
    PutByte(o, 0xFF);
    PutByte(o, 0xDA);
    PutWord(o, 6 + 2 * n);
    PutByte(o, n);
    for (int i = 0; i < n; ++i) {
        PutByte(o, comps[i]->id);
        PutByte(o, (dcTbl[i] << 4) | acTbl[i]);
    }
    PutByte(o, ss);
    PutByte(o, se);
    PutByte(o, 0);
}

void ResetHuff(Huff *h)
{
    memset(h->freq, 0, sizeof h->freq);
}

// The picture is made in bands of whole MCU rows. A band's colour conversion, halving and
// transforms read only its own rows and write only its own blocks, so bands are made at
// once on the pool's threads; in a baseline scan each band also counts and records its
// own symbols, and once the tables are made codes them into its own place in the file.
// Only what crosses a band's edge stays in order on the calling thread: the DC
// prediction from the band before, the byte two bands share, and the stuffing. Every
// band runs the same code whatever thread makes it, so the file never depends on the
// threads.
const int kBandRows = 4;   // MCU rows of a band (64 picture rows)
const int kStripMcus = 4;  // MCUs converted at a time (their samples stay in the cache)

volatile LONG g_forcedBandRows = 0;  // JpgEncodeForceBandRows' rows; 0 for kBandRows

// One band of a baseline scan: what its transform recorded, then where its bits go.
struct Band {
    int row0;                // first MCU row
    int rows;                // MCU rows
    Tokens tok;              // the AC symbols of its blocks in scan order, with extra bits
    int16_t *dc;             // the DC of each of its blocks in scan order (malloc)
    size_t blocks;           // blocks in dc (six an MCU)
    int64_t dcFreq[2][17];   // DC symbols (luminance, chrominance) but for the first block
                             // of each component, whose prediction comes from the band before
    int64_t acFreq[2][256];  // AC symbols (luminance, chrominance)
    int pred[3];             // DC of each component's last block in the bands before (0 at first)
    uint64_t nbits;          // bits its blocks take with the scan's tables
    int lead;                // bits of the bands before it in its first byte (0..7)
    size_t first;            // its first byte in the scan, before the stuffing
    size_t whole;            // whole bytes it writes from there (its last bits making no whole
                             // byte are kept in tail; its first byte is shared when lead > 0)
    uint32_t tail;           // its last bits that make no whole byte, right-aligned
    int tailBits;            // how many (below 8)
    int failed;              // an allocation failed, or the record did not add up
};

// What every band of a picture shares (read only while bands are made).
struct Transform {
    const uint8_t *bits;          // the picture's rows, bottom-up
    int stride;                   // bytes a row
    int width, height;            // pixels
    int mcusX, mcusY;             // MCUs a row and a column
    int bandRows;                 // MCU rows a band (the last may have fewer)
    const Component *comp;        // where the blocks go when kept (bands null)
    const JpgQuantiser *quant;    // luminance and chrominance quantisers
    const ColourTables *tables;   // the colour conversion
    JpgBlockProc block;           // the transform and quantiser
    JpgHalveProc halve;           // the chroma halving
    Band *bands;                  // a baseline scan's band records; null to keep the blocks
    const Huff *huff;             // the scan's tables (DC luma, DC chroma, AC luma, AC chroma), to code
    uint8_t *file;                // where the scan's bytes go, before the stuffing
    const uint8_t *fileEnd;       // the end of the room there
};

// Counts and records the AC symbols of a block (natural order) into its band, visiting
// the non-zero coefficients only: bit k of mask[k / 32] is set where the coefficient at
// zigzag position k is non-zero (as the quantiser found them). The tokens have room for
// the block.
inline void RecordAc(Band *band, const int16_t *blk, const uint32_t *mask, int tbl)
{
    int64_t *freq = band->acFreq[tbl];
    Tokens *t = &band->tok;
    uint8_t *sym = t->sym + t->n;
    uint32_t nz[2] = {mask[0] & ~1u, mask[1]};  // (not the DC)
    int last = 0;  // position of the previous non-zero coefficient
    for (int word = 0; word < 2; ++word) {
        uint32_t m = nz[word];
        while (m) {
            int k = word * 32 + __builtin_ctz(m);
            m &= m - 1;
            int r = k - last - 1;
            while (r > 15) {
                *sym++ = 0xF0;
                freq[0xF0]++;
                r -= 16;
            }
            int v = blk[kZigzag[k]];
            int a = v < 0 ? -v : v;
            int n = BitLength((unsigned)a);
            int s = (r << 4) | n;
            *sym++ = (uint8_t)s;
            freq[s]++;
            TokenExtra(t, (uint32_t)(v < 0 ? v - 1 : v), n);
            last = k;
        }
    }
    if (last < 63) {
        *sym++ = 0x00;
        freq[0x00]++;
    }
    t->n = (size_t)(sym - t->sym);
}

// Makes band `part`: its blocks into the component planes, or (a baseline scan) into the
// band's record.
void MakeBand(void *context, int part)
{
    const Transform *t = (const Transform *)context;
    int row0 = part * t->bandRows;
    int rows = t->mcusY - row0 < t->bandRows ? t->mcusY - row0 : t->bandRows;
    Band *band = t->bands ? &t->bands[part] : nullptr;
    if (band) {
        band->row0 = row0;
        band->rows = rows;
        band->blocks = (size_t)rows * t->mcusX * 6;
        band->dc = (int16_t *)malloc(band->blocks * sizeof(int16_t));
        // (room for 24 symbols a block at first, with 4 words of extra bits: a photograph
        // at high quality needs about 10, detailed bands more; growing would copy what is
        // recorded into fresh pages, and room never touched costs nothing)
        if (!band->dc || !ReserveTokens(&band->tok, 0, band->blocks * 24)) {
            band->failed = 1;
            return;
        }
    }
    const int stripW = kStripMcus * 16;
    int16_t samples[3][16 * kStripMcus * 16];  // Y, Cb, Cr of one strip of 16 rows
    int16_t small[64];
    int16_t scratch[64];  // a block that is recorded at once instead of kept
    uint32_t scratchMask[2];
    int first[3] = {1, 1, 1};  // no block of the component made yet in this band
    int last[3] = {0, 0, 0};   // DC of each component's block made last
    size_t at = 0;             // blocks made (baseline)
    for (int my = row0; my < row0 + rows; ++my) {
        for (int sx = 0; sx < t->mcusX; sx += kStripMcus) {
            int mcus = t->mcusX - sx < kStripMcus ? t->mcusX - sx : kStripMcus;
            int x0 = sx * 16;
            int real = t->width - x0 < mcus * 16 ? t->width - x0 : mcus * 16;
            for (int i = 0; i < 16; ++i) {
                int y = my * 16 + i;
                if (y >= t->height)
                    y = t->height - 1;
                const uint8_t *src = t->bits + (size_t)(t->height - 1 - y) * t->stride + (size_t)x0 * 3;
                ConvertRow(src, real, mcus * 16, t->tables, samples[0] + i * stripW, samples[1] + i * stripW,
                           samples[2] + i * stripW);
            }
            for (int m = 0; m < mcus; ++m) {
                int mx = sx + m;
                if (band && !ReserveTokens(&band->tok, 6 * (kBlockTokens - 1))) {
                    band->failed = 1;
                    return;
                }
                for (int b = 0; b < 6; ++b) {
                    int ci = b < 4 ? 0 : b - 3;
                    const Component *k = &t->comp[ci];
                    int row = b < 4 ? my * 2 + (b >> 1) : my, col = b < 4 ? mx * 2 + (b & 1) : mx;
                    size_t kept = (size_t)row * k->bw + col;
                    int16_t *out = band ? scratch : k->coef + kept * 64;
                    uint32_t *mask = band ? scratchMask : k->mask + kept * 2;
                    if (ci == 0) {
                        t->block(samples[0] + (b >> 1) * 8 * stripW + m * 16 + (b & 1) * 8, stripW, &t->quant[0],
                                 out, mask);
                    } else {
                        t->halve(samples[ci] + m * 16, stripW, small);
                        t->block(small, 8, &t->quant[1], out, mask);
                    }
                    if (band) {
                        int tbl = ci ? 1 : 0;
                        band->dc[at++] = out[0];
                        if (!first[ci]) {
                            int diff = out[0] - last[ci];
                            band->dcFreq[tbl][BitLength((unsigned)(diff < 0 ? -diff : diff))]++;
                        }
                        first[ci] = 0;
                        last[ci] = out[0];
                        RecordAc(band, out, mask, tbl);
                    }
                }
            }
        }
    }
    if (band)
        FinishTokens(&band->tok);
}

// All blocks of the picture, transformed and quantised, band by band on the pool (or in
// order on the calling thread when pool is null). With bands (a baseline scan) the blocks
// are not kept: each band counts and records its symbols instead. 0 when an allocation
// failed.
int TransformPicture(const BMIF *image, const Component *comp, const JpgQuantiser *quant, Band *bands,
                     int bandRows, JpgPool *pool)
{
    Transform t;
    memset(&t, 0, sizeof t);
    t.width = image->biWidth;
    t.height = image->biHeight;
    t.stride = PixRowBytes(t.width, 24);
    t.bits = RasBmifBits(image);
    t.mcusX = comp[1].bw;
    t.mcusY = comp[1].bh;
    t.bandRows = bandRows;
    t.comp = comp;
    t.quant = quant;
    t.block = JpgChooseBlockProc();
    t.halve = t.block == JpgFdctQuantSse2 ? JpgHalveSse2 : JpgHalvePlain;
    t.bands = bands;
    ColourTables *tables = (ColourTables *)malloc(sizeof(ColourTables));
    if (!tables)
        return 0;
    MakeColourTables(tables);
    t.tables = tables;
    int count = (t.mcusY + bandRows - 1) / bandRows;
    JpgPoolRun(pool, count, MakeBand, &t);
    free(tables);
    int ok = 1;
    for (int i = 0; bands && i < count; ++i)
        ok &= !bands[i].failed;
    return ok;
}

// Most bytes one MCU's bits can take before the stuffing: every symbol a 16-bit code with
// 16 extra bits.
const size_t kMcuBytes = 6 * kBlockTokens * 4;

// Codes band `part`'s recorded blocks with the scan's tables straight into the file's
// bytes, without the stuffing (that comes once every band is in place): its bits start
// after its lead (the bits of the bands before it in its first byte, written here as
// zeros and filled in afterwards), and its last bits that make no whole byte are kept
// aside, so no two bands write the same byte. The recorded symbols are read back block by
// block as the transform made them (per MCU four luminance blocks, then Cb and Cr): a
// block's DC from the band's DC list, then AC symbols until the end of block or the 63rd
// coefficient. The band is marked failed when its record does not add up to the bits its
// counts promised.
void CodeBand(void *context, int part)
{
    const Transform *t = (const Transform *)context;
    Band *band = &t->bands[part];
    const Huff *tables = t->huff;
    const uint8_t *sym = band->tok.sym, *symEnd = band->tok.sym + band->tok.n;
    const uint32_t *extra = band->tok.extra, *extraEnd = band->tok.extra + band->tok.words;
    uint64_t ebuf = 0;  // extra bits read ahead, left-aligned
    int ebits = 0;      // how many
    int pred[3] = {band->pred[0], band->pred[1], band->pred[2]};
    uint8_t *d = t->file + band->first;  // the next whole byte
    uint64_t acc = 0;                    // bits not yet in a byte, right-aligned
    int count = band->lead;              // how many (below 32 between symbols)
    uint64_t put = 0;                    // bits put (the lead's not counted)
    // (4 bytes at once: the band must stop 4 bytes short of the file's room at every bit)
    auto bits = [&](uint32_t v, int n) {
        acc = acc << n | (v & ((1u << n) - 1));
        count += n;
        put += (uint64_t)n;
        if (count >= 32) {
            count -= 32;
            uint32_t word = (uint32_t)(acc >> count);
            d[0] = (uint8_t)(word >> 24);
            d[1] = (uint8_t)(word >> 16);
            d[2] = (uint8_t)(word >> 8);
            d[3] = (uint8_t)word;
            d += 4;
        }
    };
    for (size_t i = 0; i < band->blocks; i += 6) {
        if ((size_t)(t->fileEnd - d) < kMcuBytes + 8) {
            band->failed = 1;
            return;
        }
        for (int b = 0; b < 6; ++b) {
            int ci = b < 4 ? 0 : b - 3;
            const Huff *dc = &tables[ci ? 1 : 0], *ac = &tables[ci ? 3 : 2];
            int diff = band->dc[i + b] - pred[ci];
            pred[ci] = band->dc[i + b];
            int n = BitLength((unsigned)(diff < 0 ? -diff : diff));
            bits(dc->code[n], dc->size[n]);
            if (n)
                bits((uint32_t)(diff < 0 ? diff - 1 : diff), n);
            int k = 1;
            while (k < 64) {
                if (sym == symEnd) {
                    band->failed = 1;
                    return;
                }
                int s = *sym++;
                bits(ac->code[s], ac->size[s]);
                if (s == 0x00)
                    break;  // end of block
                if (s == 0xF0) {
                    k += 16;  // sixteen zeros
                    continue;
                }
                n = s & 15;
                k += (s >> 4) + 1;
                if (n) {
                    if (ebits < n) {
                        if (extra == extraEnd) {
                            band->failed = 1;
                            return;
                        }
                        ebuf |= (uint64_t)*extra++ << (32 - ebits);
                        ebits += 32;
                    }
                    bits((uint32_t)(ebuf >> (64 - n)), n);
                    ebuf <<= n;
                    ebits -= n;
                }
            }
        }
    }
    while (count >= 8) {
        count -= 8;
        *d++ = (uint8_t)(acc >> count);
    }
    band->tail = (uint32_t)acc & ((1u << count) - 1);
    band->tailBits = count;
    if (sym != symEnd || put != band->nbits || (size_t)(d - t->file) != band->first + band->whole)
        band->failed = 1;
}

// Bytes 0xFF in the n bytes at p.
size_t CountFF(const uint8_t *p, size_t n)
{
    size_t found = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        memcpy(&v, p + i, 8);
        uint64_t inv = ~v;  // (a byte of it is zero where v has 0xFF)
        if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0)
            continue;
        for (int k = 0; k < 8; ++k)
            found += p[i + k] == 0xFF;
    }
    for (; i < n; ++i)
        found += p[i] == 0xFF;
    return found;
}

// The n bytes at p stuffed in place: a zero after each of their `ff` bytes 0xFF (p has
// room for n + ff bytes). Works from the end, eight bytes at a time where none is 0xFF.
void StuffInPlace(uint8_t *p, size_t n, size_t ff)
{
    size_t src = n, dst = n + ff;  // (everything from src on is stuffed into dst on)
    while (src >= 8 && dst > src) {
        uint64_t v;
        memcpy(&v, p + src - 8, 8);
        uint64_t inv = ~v;
        if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
            memcpy(p + dst - 8, &v, 8);
            src -= 8;
            dst -= 8;
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            uint8_t b = p[--src];
            if (b == 0xFF)
                p[--dst] = 0;
            p[--dst] = b;
        }
    }
    while (dst > src) {
        uint8_t b = p[--src];
        if (b == 0xFF)
            p[--dst] = 0;
        p[--dst] = b;
    }
}

// Baseline: one interleaved scan with two tables of each class, whose symbols the bands
// counted and recorded already. The DC symbols at the bands' edges are counted here (their
// prediction crosses the edge) and the tables made; then each band's bits are known, so
// where each band starts in the scan, and the bands code their blocks into the file on
// the pool (its fresh pages touched on several threads at once). The calling thread fills
// in the bytes that two bands share and stuffs the scan.
// 0 when writing fails or a record does not add up.
int WriteBaseline(OutBuf *o, const Component *comp, Band *bands, int count, Huff *tables, JpgPool *pool)
{
    int pred[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        Band *band = &bands[i];
        if (band->blocks < 6)
            return 0;
        for (int ci = 0; ci < 3; ++ci) {
            band->pred[ci] = pred[ci];
            int diff = band->dc[ci ? 3 + ci : 0] - pred[ci];
            tables[ci ? 1 : 0].freq[BitLength((unsigned)(diff < 0 ? -diff : diff))]++;
            pred[ci] = band->dc[band->blocks - 3 + ci];
        }
        for (int tbl = 0; tbl < 2; ++tbl) {
            for (int s = 0; s < 17; ++s)
                tables[tbl].freq[s] += band->dcFreq[tbl][s];
            for (int s = 0; s < 256; ++s)
                tables[2 + tbl].freq[s] += band->acFreq[tbl][s];
        }
    }
    for (int t = 0; t < 4; ++t)
        BuildHuff(&tables[t]);
    PutHuffTable(o, &tables[0], 0, 0);
    PutHuffTable(o, &tables[1], 0, 1);
    PutHuffTable(o, &tables[2], 1, 0);
    PutHuffTable(o, &tables[3], 1, 1);
    const Component *all[3] = {&comp[0], &comp[1], &comp[2]};
    int dct[3] = {0, 1, 1}, act[3] = {0, 1, 1};
    PutScanHeader(o, all, 3, dct, act, 0, 63);
    // Each band's bits: its symbols' codes and extra bits, with its edge DC symbols.
    uint64_t at = 0;  // bits of the scan before the band
    for (int i = 0; i < count; ++i) {
        Band *band = &bands[i];
        uint64_t nbits = 0;
        for (int tbl = 0; tbl < 2; ++tbl) {
            for (int s = 0; s < 17; ++s)
                nbits += (uint64_t)band->dcFreq[tbl][s] * (uint64_t)(tables[tbl].size[s] + s);
            for (int s = 0; s < 256; ++s)
                nbits += (uint64_t)band->acFreq[tbl][s] * (uint64_t)(tables[2 + tbl].size[s] + (s & 15));
        }
        for (int ci = 0; ci < 3; ++ci) {
            int diff = band->dc[ci ? 3 + ci : 0] - band->pred[ci];
            int n = BitLength((unsigned)(diff < 0 ? -diff : diff));
            nbits += (uint64_t)(tables[ci ? 1 : 0].size[n] + n);
        }
        band->nbits = nbits;
        band->lead = (int)(at & 7);
        band->first = (size_t)(at / 8);
        band->whole = (size_t)((band->lead + nbits) / 8);
        at += nbits;
        if (at > 0x3FFFFFFFull * 8)
            return 0;
    }
    // (room for the scan stuffed at worst, and for the bands' four bytes at once)
    size_t whole = (size_t)(at / 8);
    if (o->failed || !Reserve(o, whole * 2 + kMcuBytes + 64))
        return 0;
    Transform t;
    memset(&t, 0, sizeof t);
    t.bands = bands;
    t.huff = tables;
    t.file = o->data + o->size;
    t.fileEnd = o->data + o->cap;
    JpgPoolRun(pool, count, CodeBand, &t);
    for (int i = 0; i < count; ++i)
        if (bands[i].failed)
            return 0;
    // The bytes two bands share: the bits of the band before that make no whole byte
    // before the first bits of the next.
    for (int i = 1; i < count; ++i) {
        if (bands[i].lead != bands[i - 1].tailBits)
            return 0;
        if (bands[i].lead)
            t.file[bands[i].first] |= (uint8_t)(bands[i - 1].tail << (8 - bands[i].lead));
    }
    size_t ff = CountFF(t.file, whole);
    StuffInPlace(t.file, whole, ff);
    o->size += whole + ff;
    BitWriter w = {o, bands[count - 1].tail, bands[count - 1].tailBits};
    FinishBits(&w);
    return 1;
}

// Progressive: DC of all components, then AC bands by spectral selection.
int WriteProgressive(OutBuf *o, Component *comp, int mcusX, int mcusY, Huff *tables)
{
    Coder c;
    memset(&c, 0, sizeof c);
    c.w.out = o;
    // DC scan, interleaved
    c.dc[0] = &tables[0];
    c.dc[1] = &tables[1];
    for (int pass = 0; pass < 2; ++pass) {
        c.counting = pass == 0;
        memset(c.lastDc, 0, sizeof c.lastDc);
        if (pass == 1) {
            BuildHuff(&tables[0]);
            BuildHuff(&tables[1]);
            PutHuffTable(o, &tables[0], 0, 0);
            PutHuffTable(o, &tables[1], 0, 1);
            Component *all[3] = {&comp[0], &comp[1], &comp[2]};
            int dct[3] = {0, 1, 1}, act[3] = {0, 0, 0};
            PutScanHeader(o, all, 3, dct, act, 0, 0);
            if (o->failed)
                return 0;
        }
        if (!ForEachMcu(comp, 3, mcusX, mcusY, &c,
                        [&](int ci, const int16_t *blk, const uint32_t *) { CodeDc(&c, blk, ci, comp[ci].tbl); }))
            return 0;
    }
    if (!Reserve(o, 16))
        return 0;
    FinishBits(&c.w);
    // AC bands: luminance low, both chrominances whole, luminance high.
    static const int kBands[4][3] = {{0, 1, 5}, {2, 1, 63}, {1, 1, 63}, {0, 6, 63}};
    for (int s = 0; s < 4; ++s) {
        Component *k = &comp[kBands[s][0]];
        int ss = kBands[s][1], se = kBands[s][2];
        Huff *h = &tables[2];
        ResetHuff(h);
        c.eobHuff = h;
        for (int pass = 0; pass < 2; ++pass) {
            c.counting = pass == 0;
            c.eobrun = 0;
            if (pass == 1) {
                BuildHuff(h);
                PutHuffTable(o, h, 1, 0);
                int dct[1] = {0}, act[1] = {0};
                PutScanHeader(o, &k, 1, dct, act, ss, se);
                if (o->failed)
                    return 0;
            }
            for (int by = 0; by < k->ch; ++by) {
                if (!c.counting && !Reserve(o, (size_t)k->cw * 64 * 8 + 64))
                    return 0;
                const int16_t *row = k->coef + (size_t)by * k->bw * 64;
                for (int bx = 0; bx < k->cw; ++bx)
                    CodeAcBand(&c, row + (size_t)bx * 64, ss, se);
            }
            if (!c.counting && !Reserve(o, 64))
                return 0;
            FlushEobRun(&c);
        }
        FinishBits(&c.w);
    }
    return 1;
}

}  // namespace

void JpgEncodeForceBandRows(int rows)
{
    InterlockedExchange(&g_forcedBandRows, rows < 0 ? 0 : rows);
}

extern "C" int WINAPI CompJPG(const BMIF *image, int quality, const char *author, const char *title,
                              const char *copyright, const char *software, const char *description,
                              int densityUnit, int xDensity, int yDensity, int progressive,
                              int infoKind, const void *info, void **outData, int *outSize)
{
    if (!image || !outData || !outSize || image->biSize != 40 || image->biBitCount != 24 ||
        image->biCompression != BI_RGB)
        return 0;
    int width = image->biWidth, height = image->biHeight;
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535 ||
        PixImageBytes(width, height, 24) < 0)
        return 0;
    quality = quality < 1 ? 1 : quality > 100 ? 100 : quality;
    if (densityUnit < 0 || densityUnit > 2)
        densityUnit = 0;
    xDensity = xDensity < 1 ? 1 : xDensity > 65535 ? 65535 : xDensity;
    yDensity = yDensity < 1 ? 1 : yDensity > 65535 ? 65535 : yDensity;

    int mcusX = (width + 15) / 16, mcusY = (height + 15) / 16;
    Component comp[3];
    memset(comp, 0, sizeof comp);
    for (int ci = 0; ci < 3; ++ci) {
        Component *k = &comp[ci];
        k->id = ci + 1;
        k->h = k->v = ci == 0 ? 2 : 1;
        k->qt = k->tbl = ci == 0 ? 0 : 1;
        k->bw = mcusX * k->h;
        k->bh = mcusY * k->v;
        int cwPix = (width * k->h + 1) / 2, chPix = (height * k->v + 1) / 2;
        k->cw = (cwPix + 7) / 8;
        k->ch = (chPix + 7) / 8;
    }
    int32_t lumaBlocks = PixSizeMulAdd(comp[0].bw, comp[0].bh, 0);
    int32_t chromaBlocks = PixSizeMulAdd(comp[1].bw, comp[1].bh, 0);
    int32_t allBytes = PixSizeMulAdd((int64_t)lumaBlocks + 2 * (int64_t)chromaBlocks, 128, 0);
    if (lumaBlocks < 0 || chromaBlocks < 0 || allBytes < 0)
        return 0;

    // (only a progressive file keeps every coefficient: its scans take them in turn; a
    // baseline one keeps each band's recorded symbols)
    int forced = (int)InterlockedCompareExchange(&g_forcedBandRows, 0, 0);
    int bandRows = forced > 0 ? forced : kBandRows;
    int bandCount = (mcusY + bandRows - 1) / bandRows;
    int16_t *coef = progressive ? (int16_t *)malloc((size_t)allBytes) : nullptr;
    uint32_t *masks = progressive ? (uint32_t *)malloc((size_t)allBytes / 16) : nullptr;  // two words a block
    Band *bands = progressive ? nullptr : (Band *)calloc((size_t)bandCount, sizeof(Band));
    Huff *tables = (Huff *)calloc(4, sizeof(Huff));
    JpgPool *pool = JpgPoolOpen(JpgPoolThreads((double)width * height));
    OutBuf o = {nullptr, 0, 0, 0};
    int ok = 0;
    do {
        if ((progressive && (!coef || !masks)) || (!progressive && !bands) || !tables)
            break;
        comp[0].coef = coef;
        comp[1].coef = coef ? coef + (size_t)lumaBlocks * 64 : nullptr;
        comp[2].coef = coef ? comp[1].coef + (size_t)chromaBlocks * 64 : nullptr;
        comp[0].mask = masks;
        comp[1].mask = masks ? masks + (size_t)lumaBlocks * 2 : nullptr;
        comp[2].mask = masks ? comp[1].mask + (size_t)chromaBlocks * 2 : nullptr;

        uint8_t qt[2][64];
        ScaleTable(kLumaBase, quality, qt[0]);
        ScaleTable(kChromaBase, quality, qt[1]);
        JpgQuantiser quant[2];
        JpgMakeQuantiser(qt[0], &quant[0]);
        JpgMakeQuantiser(qt[1], &quant[1]);
        if (!TransformPicture(image, comp, quant, bands, bandRows, pool))
            break;

        if (!Reserve(&o, (size_t)allBytes / 4 + 65536))
            break;
        PutByte(&o, 0xFF);
        PutByte(&o, 0xD8);
        const uint8_t jfif[14] = {'J', 'F', 'I', 'F', 0, 1, 1, (uint8_t)densityUnit,
                                  (uint8_t)(xDensity >> 8), (uint8_t)xDensity,
                                  (uint8_t)(yDensity >> 8), (uint8_t)yDensity, 0, 0};
        PutSegment(&o, 0xE0, jfif, sizeof jfif);
        if (infoKind == JPG_INFO_EXIF && info) {
            uint32_t n;
            memcpy(&n, info, 4);
            if (n >= 6 && n <= 65533 && memcmp((const uint8_t *)info + 4, "Exif\0\0", 6) == 0)
                PutSegment(&o, 0xE1, (const uint8_t *)info + 4, n);
        }
        // The description first: tools that show one comment show the first.
        if (description)
            PutComment(&o, "", description);
        const char *texts[JpgTextCount] = {author, title, copyright, software};
        for (int t = 0; t < JpgTextCount; ++t)
            if (texts[t])
                PutComment(&o, kJpgTextPrefix[t], texts[t]);
        for (int t = 0; t < 2; ++t) {
            PutByte(&o, 0xFF);
            PutByte(&o, 0xDB);
            PutWord(&o, 67);
            PutByte(&o, t);
            for (int k = 0; k < 64; ++k)
                PutByte(&o, qt[t][kZigzag[k]]);
        }
        PutByte(&o, 0xFF);
        PutByte(&o, progressive ? 0xC2 : 0xC0);
        PutWord(&o, 17);
        PutByte(&o, 8);
        PutWord(&o, height);
        PutWord(&o, width);
        PutByte(&o, 3);
        for (int ci = 0; ci < 3; ++ci) {
            PutByte(&o, comp[ci].id);
            PutByte(&o, (comp[ci].h << 4) | comp[ci].v);
            PutByte(&o, comp[ci].qt);
        }
        if (o.failed)
            break;
        if (!(progressive ? WriteProgressive(&o, comp, mcusX, mcusY, tables)
                          : WriteBaseline(&o, comp, bands, bandCount, tables, pool)))
            break;
        PutByte(&o, 0xFF);
        PutByte(&o, 0xD9);
        if (o.failed || o.size > 0x7FFFFFF0u)
            break;
        *outData = o.data;
        *outSize = (int)o.size;
        o.data = nullptr;
        ok = 1;
    } while (0);
    JpgPoolClose(pool);
    RasFree(o.data);
    for (int i = 0; bands && i < bandCount; ++i) {
        free(bands[i].tok.sym);
        free(bands[i].tok.extra);
        free(bands[i].dc);
    }
    free(bands);
    free(tables);
    free(masks);
    free(coef);
    return ok;
}
