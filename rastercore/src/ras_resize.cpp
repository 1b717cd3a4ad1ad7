// Resized copies of a picture and of its alpha plane.
//
// Nearest neighbour keeps the depth and the colour table. Smoothing weighs source pixels
// in sixteenths (linear between pixel edges when enlarging, area overlap when shrinking)
// and produces 24 bits, or an 8-bit two-colour ramp for 1-bit pictures; a key colour can
// be kept out of the averages so that transparent areas stay exactly transparent.
// Every pass reports after each output row and stops when the callback says so.
#include <string.h>

#include "pixhub.h"
#include "pixsize.h"
#include "ras_pixels.h"

namespace {

const int kFlagKey = 1;     // key colour kept out of smoothing
const int kFlagSmooth = 2;  // smooth
const int kFlagBack = 4;    // back to the source depth afterwards

// Weights of one axis, grouped either by destination index or by source index.
struct RasWeightTable {
    int count;     // indices on the grouping side
    int *start;    // count + 1 offsets into other[] and weight[]
    int *other;    // index on the other side of each entry
    int *weight;   // 1..16
    void *block;   // the RasMalloc block holding the three arrays
};

void RasFreeWeightTable(RasWeightTable *t)
{
    RasFree(t->block);
    memset(t, 0, sizeof(*t));
}

// Room for a table of count groups and entries entries; false (with -2) when it cannot be had.
bool RasAllocWeightTable(RasWeightTable *t, int count, int64_t entries)
{
    memset(t, 0, sizeof(*t));
    int32_t ints = PixSizeMulAdd(entries, 2, (int64_t)count + 1);
    int32_t bytes = ints < 0 ? -1 : PixSizeMulAdd(ints, sizeof(int), 0);
    if (bytes < 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return false;
    }
    t->block = RasMalloc(bytes);
    if (!t->block)
        return false;
    t->count = count;
    t->start = static_cast<int *>(t->block);
    t->other = t->start + count + 1;
    t->weight = t->other + entries;
    return true;
}

// trunc(0.5 + 16 x), at most 16.
int RasWeight16(double x)
{
    double v = 0.5 + 16.0 * x;
    if (v >= 16.0)
        return 16;
    return (int)v;
}

// Source span and the weights of destination i (n destination, m source indices).
// Fills up to (last - first + 1) weights when w is given; returns the first index.
struct RasAxis {
    int n, m;     // destination and source lengths
    double r;     // n / m
};

int RasAxisSpan(const RasAxis *a, int i, int *last, int *w)
{
    if (a->m < a->n) {
        // Enlarging: linear between pixel edges.
        double s = (i + 0.5) / a->r;
        int j = (int)s;
        if (j > a->m - 1)
            j = a->m - 1;
        int j2 = j + 1 > a->m - 1 ? a->m - 1 : j + 1;
        if (j2 == j) {
            *last = j;
            if (w)
                w[0] = 16;
            return j;
        }
        *last = j2;
        if (w) {
            int w1 = RasWeight16(1.0 - (s - j));
            if (w1 < 1)
                w1 = 1;
            int w2 = 16 - w1;
            w[0] = w1;
            w[1] = w2 < 1 ? 1 : w2;
        }
        return j;
    }
    // Shrinking or the same size: area overlap, in destination units.
    int first = (int)(i / a->r);
    int end = (int)((i + 1) / a->r);
    if (end > a->m - 1)
        end = a->m - 1;
    if (first > end)
        first = end;
    *last = end;
    if (w) {
        for (int j = first; j <= end; j++) {
            double hi = (j + 1) * a->r < i + 1 ? (j + 1) * a->r : (double)(i + 1);
            double lo = j * a->r > i ? j * a->r : (double)i;
            int v = RasWeight16(hi - lo);
            w[j - first] = v < 1 ? 1 : v;
        }
    }
    return first;
}

// Weight table of one axis, by destination index.
bool RasMagSizeAxisWeights(RasWeightTable *t, int n, int m)
{
    RasAxis a = {n, m, (double)n / m};
    int64_t entries = 0;
    for (int i = 0; i < n; i++) {
        int last;
        int first = RasAxisSpan(&a, i, &last, nullptr);
        entries += last - first + 1;
    }
    if (!RasAllocWeightTable(t, n, entries))
        return false;
    int k = 0;
    for (int i = 0; i < n; i++) {
        int last;
        t->start[i] = k;
        int first = RasAxisSpan(&a, i, &last, t->weight + k);
        for (int j = first; j <= last; j++)
            t->other[k++] = j;
    }
    t->start[n] = k;
    return true;
}

// Largest sum of weights of one destination index.
int RasMaxWeightSum(const RasWeightTable *byDest)
{
    int best = 0;
    for (int i = 0; i < byDest->count; i++) {
        int sum = 0;
        for (int k = byDest->start[i]; k < byDest->start[i + 1]; k++)
            sum += byDest->weight[k];
        if (sum > best)
            best = sum;
    }
    return best;
}

// Both axes' tables, by destination (image rows counted from the top).
struct RasMagWeights {
    RasWeightTable cols;  // horizontal
    RasWeightTable rows;  // vertical
};

void RasFreeMagWeights(RasMagWeights *mw)
{
    RasFreeWeightTable(&mw->cols);
    RasFreeWeightTable(&mw->rows);
}

bool RasMagSizeWeights(RasMagWeights *mw, int w, int h, int sw, int sh)
{
    memset(mw, 0, sizeof(*mw));
    if (RasMagSizeAxisWeights(&mw->cols, w, sw) && RasMagSizeAxisWeights(&mw->rows, h, sh))
        return true;
    RasFreeMagWeights(mw);
    return false;
}

// ---------------------------------------------------------------------------
// Nearest neighbour
// ---------------------------------------------------------------------------

// Source index of each of n destination indices (m source indices).
void RasNearestMap(int *map, int n, int m)
{
    double r = (double)n / m;
    for (int i = 0; i < n; i++) {
        int j = (int)((i + 0.5) / r);
        if (j > m - 1)
            j = m - 1;
        if (j < 0)
            j = 0;
        map[i] = j;
    }
}

template <int Bytes>
void RasNearestRowBytes(BYTE *out, const BYTE *in, const int *cols, int w)
{
    for (int x = 0; x < w; x++) {
        const BYTE *p = in + (size_t)cols[x] * Bytes;
        BYTE *q = out + (size_t)x * Bytes;
        for (int k = 0; k < Bytes; k++)
            q[k] = p[k];
    }
}

// Nearest pass between two views of the same depth. 0 on cancel or lack of memory.
int RasMagSizeNearest(const RasPixView *src, RasPixView *dst, RasProgressProc progress)
{
    int w = dst->width, h = dst->height;
    int32_t bytes = PixSizeMulAdd((int64_t)w + h, sizeof(int), 0);
    int *cols = bytes < 0 ? nullptr : static_cast<int *>(RasMalloc(bytes));
    if (!cols) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    int *rows = cols + w;
    RasNearestMap(cols, w, src->width);
    RasNearestMap(rows, h, src->height);
    int used = RasUsedRowBytes(w, dst->depth);
    int ok = 1;
    for (int y = 0; y < h; y++) {
        const BYTE *in = RasImageRow(src, rows[y]);
        BYTE *out = RasImageRow(dst, y);
        switch (dst->depth) {
        case 8: RasNearestRowBytes<1>(out, in, cols, w); break;
        case 16: RasNearestRowBytes<2>(out, in, cols, w); break;
        case 24: RasNearestRowBytes<3>(out, in, cols, w); break;
        case 32: RasNearestRowBytes<4>(out, in, cols, w); break;
        default:
            memset(out, 0, used);
            for (int x = 0; x < w; x++)
                RasPutRaw(out, x, dst->depth, RasGetRaw(in, cols[x], dst->depth));
            break;
        }
        memset(out + used, 0, dst->stride - used);
        if (!RasFileRWchk(h, y + 1, progress)) {
            ok = 0;
            break;
        }
    }
    RasFree(cols);
    return ok;
}

// ---------------------------------------------------------------------------
// Smooth
// ---------------------------------------------------------------------------

enum RasSmoothKind {
    RasSmoothColour,  // 4- to 32-bit source, 24-bit result
    RasSmoothBits,    // 1-bit source, 8-bit ramp index result
    RasSmoothPlane    // alpha plane, 8-bit result
};

struct RasSmoothJob {
    RasPixView src;        // the source pixels
    RasPixView dst;        // the result (24 bits for colour, else 8)
    int kind;              // RasSmoothKind
    DWORD palette[256];    // palette sources: colours packed B | G << 8 | R << 16
    bool useKey;           // key colour kept out of the averages
    DWORD keyValue;        // unpacked value of a key pixel (packed colour, or the key's bit)
    BYTE keyOut[3];        // what a key-dominated output pixel becomes (B, G, R; or [0] only)
    RasProgressProc progress;
};

// One source row as packed values: colours B | G << 8 | R << 16, bits 0/1, plane bytes.
void RasUnpackRow(const RasSmoothJob *job, const BYTE *row, DWORD *px)
{
    int n = job->src.width;
    switch (job->src.depth) {
    case 1:
        if (job->kind == RasSmoothBits) {
            for (int x = 0; x < n; x++)
                px[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
        } else {
            for (int x = 0; x < n; x++)
                px[x] = job->palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
        }
        break;
    case 4:
        for (int x = 0; x < n; x++)
            px[x] = job->palette[(x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4)];
        break;
    case 8:
        if (job->kind == RasSmoothPlane) {
            for (int x = 0; x < n; x++)
                px[x] = row[x];
        } else {
            for (int x = 0; x < n; x++)
                px[x] = job->palette[row[x]];
        }
        break;
    case 16:
        for (int x = 0; x < n; x++) {
            int v = row[2 * x] | (row[2 * x + 1] << 8);
            px[x] = (DWORD)RasTo8(v & 31) | ((DWORD)RasTo8((v >> 5) & 31) << 8) |
                    ((DWORD)RasTo8((v >> 10) & 31) << 16);
        }
        break;
    case 24:
        for (int x = 0; x < n; x++, row += 3)
            px[x] = row[0] | (row[1] << 8) | ((DWORD)row[2] << 16);
        break;
    default:
        for (int x = 0; x < n; x++, row += 4)
            px[x] = row[0] | (row[1] << 8) | ((DWORD)row[2] << 16);
        break;
    }
}

// The integer sums are the same in any order, so each output row first adds up its
// source rows column by column (weight wy), then weighs those column sums across (weight
// wx): every source pixel of a contributing row is read once per output row, and the
// horizontal weighing runs once per output row rather than once per source row.

// Adds source row `row` with weight wy to the column sums. Layout per source column: C
// channel sums, then (with Key) the counted weight and the key weight.
template <int C, bool Key>
void RasVerticalAdd(const RasSmoothJob *job, const BYTE *row, DWORD wy, DWORD *col, DWORD *px)
{
    const int S = C + (Key ? 2 : 0);
    int n = job->src.width;
    if (!Key && job->kind != RasSmoothBits && job->src.depth >= 24) {
        // Bytes B, G, R (and a fourth, skipped) are the channel order of the sums.
        if (job->src.depth == 24) {
            for (int i = 0; i < 3 * n; i++)
                col[i] += wy * row[i];
        } else {
            for (int x = 0; x < n; x++, row += 4, col += 3) {
                col[0] += wy * row[0];
                col[1] += wy * row[1];
                col[2] += wy * row[2];
            }
        }
        return;
    }
    if (!Key && job->kind == RasSmoothPlane) {
        for (int x = 0; x < n; x++)
            col[x] += wy * row[x];
        return;
    }
    RasUnpackRow(job, row, px);
    for (int x = 0; x < n; x++, col += S) {
        DWORD p = px[x];
        if (Key && p == job->keyValue) {
            col[C + 1] += wy;
            continue;
        }
        col[0] += wy * (p & 0xFF);
        if (C == 3) {
            col[1] += wy * ((p >> 8) & 0xFF);
            col[2] += wy * ((p >> 16) & 0xFF);
        }
        if (Key)
            col[C] += wy;
    }
}

// Weighs the column sums across into one output row.
template <typename Acc, int C, bool Key>
void RasHorizontalOut(const RasSmoothJob *job, const RasWeightTable *cols, const DWORD *col, const DWORD *colSum,
                      Acc rowSum, BYTE *out)
{
    const int S = C + (Key ? 2 : 0);
    int w = job->dst.width;
    for (int d = 0; d < w; d++) {
        Acc a0 = 0, a1 = 0, a2 = 0, cnt = 0, key = 0;
        for (int k = cols->start[d]; k < cols->start[d + 1]; k++) {
            const DWORD *c = col + (size_t)cols->other[k] * S;
            Acc wt = (Acc)cols->weight[k];
            a0 += wt * c[0];
            if (C == 3) {
                a1 += wt * c[1];
                a2 += wt * c[2];
            }
            if (Key) {
                cnt += wt * c[C];
                key += wt * c[C + 1];
            }
        }
        Acc counted = Key ? cnt : (Acc)colSum[d] * rowSum;
        if (Key && key > counted) {
            if (C == 3) {
                out[3 * d] = job->keyOut[0];
                out[3 * d + 1] = job->keyOut[1];
                out[3 * d + 2] = job->keyOut[2];
            } else {
                out[d] = job->keyOut[0];
            }
            continue;
        }
        if (counted == 0)
            counted = 1;  // key weight only, and not more of it than none: cannot happen
        if (C == 3) {
            out[3 * d] = (BYTE)(a0 / counted);
            out[3 * d + 1] = (BYTE)(a1 / counted);
            out[3 * d + 2] = (BYTE)(a2 / counted);
        } else if (job->kind == RasSmoothBits) {
            out[d] = (BYTE)(a0 * 255 / counted);
        } else {
            Acc v = a0 / counted;
            out[d] = (BYTE)(v > 255 ? 255 : v);
        }
    }
}

template <typename Acc, int C, bool Key>
int RasSmoothRun(RasSmoothJob *job, const RasMagWeights *mw, DWORD *px, DWORD *col, const DWORD *colSum)
{
    const int S = C + (Key ? 2 : 0);
    int w = job->dst.width, h = job->dst.height;
    int used = RasUsedRowBytes(w, job->dst.depth);
    const RasWeightTable *rows = &mw->rows;
    // Memory order: the bottom image row first.
    for (int done = 0; done < h; done++) {
        int y = h - 1 - done;
        memset(col, 0, (size_t)job->src.width * S * sizeof(DWORD));
        Acc rowSum = 0;
        for (int k = rows->start[y]; k < rows->start[y + 1]; k++) {
            rowSum += (Acc)rows->weight[k];
            RasVerticalAdd<C, Key>(job, RasImageRow(&job->src, rows->other[k]), rows->weight[k], col, px);
        }
        BYTE *out = RasImageRow(&job->dst, y);
        RasHorizontalOut<Acc, C, Key>(job, &mw->cols, col, colSum, rowSum, out);
        memset(out + used, 0, job->dst.stride - used);
        if (!RasFileRWchk(h, done + 1, job->progress))
            return 0;
    }
    return 1;
}

template <typename Acc>
int RasSmoothDispatch(RasSmoothJob *job, const RasMagWeights *mw, DWORD *px, DWORD *col, const DWORD *colSum)
{
    if (job->kind != RasSmoothColour)
        return job->useKey ? RasSmoothRun<Acc, 1, true>(job, mw, px, col, colSum)
                           : RasSmoothRun<Acc, 1, false>(job, mw, px, col, colSum);
    return job->useKey ? RasSmoothRun<Acc, 3, true>(job, mw, px, col, colSum)
                       : RasSmoothRun<Acc, 3, false>(job, mw, px, col, colSum);
}

// Smooth pass. 0 on cancel or lack of memory.
int RasMagSizeSmooth(RasSmoothJob *job)
{
    int w = job->dst.width, h = job->dst.height;
    int sw = job->src.width, sh = job->src.height;
    RasMagWeights mw;
    if (!RasMagSizeWeights(&mw, w, h, sw, sh))
        return 0;
    int C = job->kind == RasSmoothColour ? 3 : 1;
    int S = C + (job->useKey ? 2 : 0);
    // Column sums hold at most 255 x (a row's weight sum); the final sums at most that times
    // a column's weight sum: 32 bits when it fits, else 64.
    int64_t maxX = RasMaxWeightSum(&mw.cols);
    int64_t maxY = RasMaxWeightSum(&mw.rows);
    bool wide = 255 * maxX * maxY > 0xFFFFFFFFLL;
    int ok = 0;
    void *block = nullptr;
    if (255 * maxY > 0xFFFFFFFFLL) {
        RasSetErrorAndWarningCode(RasErrNoMemory);  // more rows to a sum than 32 bits hold
    } else {
        // One block: unpacked source row, column sums, output columns' weight sums.
        int64_t words = (int64_t)sw + (int64_t)sw * S + w;
        int32_t bytes = PixSizeMulAdd(words, sizeof(DWORD), 0);
        block = bytes < 0 ? nullptr : RasMalloc(bytes);
        if (!block) {
            RasSetErrorAndWarningCode(RasErrNoMemory);
        } else {
            DWORD *px = static_cast<DWORD *>(block);
            DWORD *col = px + sw;
            DWORD *colSum = col + (size_t)sw * S;
            for (int x = 0; x < w; x++) {
                DWORD sum = 0;
                for (int k = mw.cols.start[x]; k < mw.cols.start[x + 1]; k++)
                    sum += mw.cols.weight[k];
                colSum[x] = sum;
            }
            ok = wide ? RasSmoothDispatch<uint64_t>(job, &mw, px, col, colSum)
                      : RasSmoothDispatch<DWORD>(job, &mw, px, col, colSum);
        }
    }
    RasFree(block);
    RasFreeMagWeights(&mw);
    return ok;
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// Linear ramp of n entries from a to b.
void RasRamp(RGBQUAD *out, int n, RGBQUAD a, RGBQUAD b)
{
    out[0] = a;
    out[n - 1] = b;
    for (int i = 1; i <= n - 2; i++) {
        double t = (double)i / (n - 1);
        out[i].rgbBlue = (BYTE)(int)(a.rgbBlue + (b.rgbBlue - a.rgbBlue) * t + 0.5);
        out[i].rgbGreen = (BYTE)(int)(a.rgbGreen + (b.rgbGreen - a.rgbGreen) * t + 0.5);
        out[i].rgbRed = (BYTE)(int)(a.rgbRed + (b.rgbRed - a.rgbRed) * t + 0.5);
        out[i].rgbReserved = 0;
    }
}

// The resized picture, before any return to the source depth.
BMIF *RasMagSizeCore(const BMIF *bmif, int w, int h, int flags, const BYTE *key, RasProgressProc progress)
{
    RasPixView src;
    if (!RasViewOfBmif(bmif, &src))
        return nullptr;
    RGBQUAD table[256];
    int entries = src.depth <= 8 ? RasCopyPalette(bmif, table) : 0;
    bool smooth = (flags & kFlagSmooth) && !(src.depth <= 8 && entries == 1);

    BMIF *out;
    if (smooth) {
        out = RasCreateClearBMIFStruct(1, src.depth == 1 ? 8 : 24, w, h);
        if (out && src.depth == 1)
            RasRamp(RasBmifPalette(out), 256, table[0], table[1]);
    } else if (src.depth <= 8) {
        // The whole source table goes along, however long it is: the record gets room for it.
        out = RasCreateSameParamBMIF(table, entries, w, h, src.depth);
        if (out && RasGetColorCntFromBMIF(out) > entries)
            memset(RasBmifPalette(out) + entries, 0, (RasGetColorCntFromBMIF(out) - entries) * sizeof(RGBQUAD));
    } else {
        out = RasCreateClearBMIFStruct(1, src.depth, w, h);
    }
    if (!out)
        return nullptr;
    RasPixView dst;
    RasViewOfBmif(out, &dst);

    int ok;
    if (!smooth) {
        ok = RasMagSizeNearest(&src, &dst, progress);
    } else {
        // The job record is large (a packed palette); keep it off small stacks.
        RasSmoothJob *job = static_cast<RasSmoothJob *>(RasMalloc(sizeof(RasSmoothJob)));
        if (!job) {
            ok = 0;
        } else {
            memset(job, 0, sizeof(*job));
            job->src = src;
            job->dst = dst;
            job->kind = src.depth == 1 ? RasSmoothBits : RasSmoothColour;
            for (int i = 0; i < 256; i++)
                job->palette[i] = table[i].rgbBlue | (table[i].rgbGreen << 8) | ((DWORD)table[i].rgbRed << 16);
            job->progress = progress;
            if ((flags & kFlagKey) && key) {
                DWORD k = key[0] | (key[1] << 8) | ((DWORD)key[2] << 16);
                if (job->kind == RasSmoothColour) {
                    job->useKey = true;
                    job->keyValue = k;
                    memcpy(job->keyOut, key, 3);
                } else {
                    // A 1-bit picture excludes the pixels of the key's entry, if it has one.
                    int n = entries < 2 ? entries : 2;
                    for (int i = 0; i < n && !job->useKey; i++) {
                        if (job->palette[i] == k) {
                            job->useKey = true;
                            job->keyValue = i;
                            job->keyOut[0] = i ? 255 : 0;
                        }
                    }
                }
            }
            ok = RasMagSizeSmooth(job);
            RasFree(job);
        }
    }
    if (!ok) {
        RasFree(out);
        return nullptr;
    }
    return out;
}

// A w x h plane resized from an sw x sh one. Null on cancel or lack of memory.
BYTE *RasMagSizePlane(const BYTE *plane, int sw, int sh, int w, int h, bool smooth, RasProgressProc progress)
{
    int32_t bytes = PixPlaneBytes(w, h);
    if (bytes < 0 || PixPlaneBytes(sw, sh) < 0) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return nullptr;
    }
    BYTE *out = static_cast<BYTE *>(RasMalloc(bytes));
    if (!out)
        return nullptr;
    RasPixView src = {const_cast<BYTE *>(plane), sw, sh, 8, sw};
    RasPixView dst = {out, w, h, 8, w};
    int ok;
    if (!smooth) {
        ok = RasMagSizeNearest(&src, &dst, progress);
    } else {
        RasSmoothJob *job = static_cast<RasSmoothJob *>(RasMalloc(sizeof(RasSmoothJob)));
        ok = 0;
        if (job) {
            memset(job, 0, sizeof(*job));
            job->src = src;
            job->dst = dst;
            job->kind = RasSmoothPlane;
            job->progress = progress;
            ok = RasMagSizeSmooth(job);
            RasFree(job);
        }
    }
    if (!ok) {
        RasFree(out);
        return nullptr;
    }
    return out;
}

}  // namespace

extern "C" {

BMIF *WINAPI RasConvOneDataMagSize2(const BMIF *bmif, int width, int height, int flags, const BYTE *key,
                                    RasProgressProc progress)
{
    if (!bmif)
        return nullptr;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    BMIF *out = RasMagSizeCore(bmif, width, height, flags, key, progress);
    if (!out || !(flags & kFlagBack))
        return out;
    // Back to the source depth; the conversion hands back the record itself when the depth
    // already matches (nearest, or a smooth 24-bit source).
    BMIF *back = RasConvOneDataBitPerPixel(out, 0, nullptr, bmif->biBitCount);
    if (back != out)
        RasFree(out);
    return back;
}

BMIF *WINAPI RasConvOneDataMagSize(const BMIF *bmif, int width, int height, int flags, const BYTE *key)
{
    return RasConvOneDataMagSize2(bmif, width, height, flags, key, nullptr);
}

int WINAPI RasConvOneDataMagSizeWithAlpha2(BMIF **out, BYTE **alphaOut, const BMIF *bmif, const BYTE *alpha,
                                           int width, int height, int flags, const BYTE *key,
                                           RasProgressProc progress)
{
    if (out)
        *out = nullptr;
    if (alphaOut)
        *alphaOut = nullptr;
    if (!out || !bmif || (alpha && !alphaOut))
        return 0;
    BMIF *pic = RasConvOneDataMagSize2(bmif, width, height, flags, key, progress);
    if (!pic)
        return 0;
    if (!alpha) {
        *out = pic;
        return 1;
    }
    BYTE *plane = RasMagSizePlane(alpha, bmif->biWidth, bmif->biHeight, pic->biWidth, pic->biHeight,
                                  (flags & kFlagSmooth) != 0, progress);
    if (!plane) {
        RasFree(pic);
        return 0;
    }
    *out = pic;
    *alphaOut = plane;
    return 1;
}

int WINAPI RasConvOneDataMagSizeWithAlpha(BMIF **out, BYTE **alphaOut, const BMIF *bmif, const BYTE *alpha,
                                          int width, int height, int flags, const BYTE *key)
{
    return RasConvOneDataMagSizeWithAlpha2(out, alphaOut, bmif, alpha, width, height, flags, key, nullptr);
}

}  // extern "C"
