// Outline extraction: region growing, region merging, smoothing and outline marking.
//
// Memory: a noisy 2000 x 2000 picture starts millions of regions in a 32-bit process, so
// - the per-pixel data is one label array; a merged region points at the one that absorbed
//   it (the pixel's region is found by following those links), which gives the same
//   regions as relabelling every pixel of the absorbed one, without pixel lists;
// - regions sit in chunks that are never moved, so growing never holds two copies;
// - the working copy is two rows: pixels not yet visited are read from the input;
// - a region of one pixel has no record: its label is the complement of its colour
//   (negative) until a second pixel joins it;
// - after merging, each label is replaced by its region's mean colour and the regions are
//   freed before the region picture is made.
#include "fx.h"
#include "fx_internal.h"

#include <limits.h>
#include <string.h>

namespace {

// One region in 24 bytes (there may be millions). Its sums are added in 64 bits and kept
// in 40 (255 x 2^31 pixels fits): a region may cover more than 8 M pixels of 255.
struct Region {
    uint32_t lo[3];  // bits 0..31 of the sums of blue, green, red of the region's pixels
    BYTE hi[3];      // bits 32..39 of those sums
    BYTE mean[3];    // sum / count of blue, green, red
    int32_t link;    // > 0: the pixel count of a live region; < 0: ~(the region that absorbed it)
};
static_assert(sizeof(Region) == 24, "Region layout");

inline int64_t SumOf(const Region &r, int c)
{
    return (int64_t)r.lo[c] | ((int64_t)r.hi[c] << 32);
}
inline void AddSum(Region &r, int c, int64_t v)
{
    int64_t s = SumOf(r, c) + v;
    r.lo[c] = (uint32_t)s;
    r.hi[c] = (BYTE)(s >> 32);
}

const int kDx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
const int kDy[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};
const int kChunkBits = 16;  // regions per chunk: 65536
const size_t kChunk = (size_t)1 << kChunkBits;

inline int Dist(const BYTE *a, const BYTE *b)
{
    int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

inline int32_t Pack(const BYTE *c)
{
    return (int32_t)(c[0] | (c[1] << 8) | (c[2] << 16));
}

// Colour bytes of a packed colour (a small holder so that it can be passed as BYTE *).
struct Unpacked {
    BYTE c[3];  // blue, green, red
    operator const BYTE *() const { return c; }
};
inline Unpacked Unpack(int32_t v)
{
    Unpacked u = {{(BYTE)v, (BYTE)(v >> 8), (BYTE)(v >> 16)}};
    return u;
}

struct Job {
    int w, h;                  // picture size
    FxProgressProc progress;   // may be null
    void *context;             // passed to progress
    int steps;                 // all rows of all passes
    int shown;                 // last position reported, -1 at first
    Region **chunks;           // region chunks (RasMalloc each, and the table)
    size_t chunkSlots;         // entries of the two chunk tables
    size_t regionCount;        // regions in use
    int32_t *labels;           // region of every pixel (top-down, y x w + x) (RasMalloc)

    // Reports step done; false when the job is to stop.
    bool Step(int step)
    {
        int pos = (int)((int64_t)(step + 1) * 1000 / steps);
        if (pos == shown)
            return true;
        shown = pos;
        return !progress || progress(context, pos) != 0;
    }

    Region &At(size_t i) { return chunks[i >> kChunkBits][i & (kChunk - 1)]; }
    const BYTE *MeanAt(size_t i) { return At(i).mean; }

    // A new region holding one pixel of colour c; -1 when memory runs out.
    int32_t NewRegion(const BYTE *c)
    {
        size_t slot = regionCount >> kChunkBits;
        if ((regionCount & (kChunk - 1)) == 0) {
            if (slot >= chunkSlots || regionCount >= (size_t)INT_MAX)
                return -1;
            chunks[slot] = (Region *)RasMalloc((int)(kChunk * sizeof(Region)));
            if (!chunks[slot])
                return -1;
        }
        Region &r = At(regionCount);
        for (int k = 0; k < 3; k++) {
            r.lo[k] = c[k];
            r.hi[k] = 0;
            r.mean[k] = c[k];
        }
        r.link = 1;
        return (int32_t)regionCount++;
    }

    void FreeRegions()
    {
        for (size_t i = 0; chunks && i < chunkSlots; i++)
            RasFree(chunks[i]);
        RasFree(chunks);
        chunks = nullptr;
    }

    int32_t Find(int32_t i)
    {
        int32_t root = i;
        while (At(root).link < 0)
            root = ~At(root).link;
        while (i != root && ~At(i).link != root) {  // shorten the path for later look-ups
            int32_t next = ~At(i).link;
            At(i).link = ~root;
            i = next;
        }
        return root;
    }

    void Mean(int32_t i)
    {
        Region &r = At(i);
        for (int c = 0; c < 3; c++) {
            int64_t v = r.link > 0 ? SumOf(r, c) / r.link : 0;
            r.mean[c] = (BYTE)(v > 255 ? 255 : v < 0 ? 0 : v);
        }
    }
};

// Region growing. The working colours of visited pixels (this row and the one above) are
// in two rows of scratch; the rest is read from the input. False on lack of memory or a stop.
bool Grow(Job &job, const BMIF *in, size_t stride, int t2)
{
    const int w = job.w, h = job.h;
    BYTE *rows = (BYTE *)RasMalloc((int)((size_t)w * 6));
    if (!rows)
        return false;
    bool ok = true;
    for (int y = 0; ok && y < h; y++) {
        BYTE *cur = rows + (size_t)(y & 1) * w * 3;
        const BYTE *prev = rows + (size_t)((y + 1) & 1) * w * 3;
        const BYTE *inRow = FxRowTop(in, stride, y);
        const BYTE *inBelow = y + 1 < h ? FxRowTop(in, stride, y + 1) : nullptr;
        for (int x = 0; x < w; x++) {
            const BYTE *p = inRow + 3 * (size_t)x;
            const BYTE *col[9];
            bool inside[9], alike[9];
            int alikeCount = 0, insideCount = 0;
            for (int k = 0; k < 9; k++) {
                int nx = x + kDx[k], ny = y + kDy[k];
                inside[k] = k != 4 && nx >= 0 && nx < w && ny >= 0 && ny < h;
                col[k] = k == 4 ? p
                         : !inside[k] ? nullptr
                         : k < 3     ? prev + 3 * (size_t)nx
                         : k == 3    ? cur + 3 * (size_t)nx
                         : k == 5    ? inRow + 3 * (size_t)nx
                                     : inBelow + 3 * (size_t)nx;
                alike[k] = inside[k] && Dist(col[k], p) <= t2;
                alikeCount += alike[k];
                insideCount += inside[k];
            }
            int chosen = 4;
            BYTE m[3];
            if (alikeCount) {
                int n = alikeCount + 1;
                for (int c = 0; c < 3; c++) {
                    int s = p[c];
                    for (int k = 0; k < 9; k++)
                        if (alike[k])
                            s += col[k][c];
                    m[c] = (BYTE)((2 * s + n) / (2 * n));  // nearest, halves away from zero
                }
                int best = INT_MAX;
                for (int k = 0; k < 9; k++)
                    if (alike[k] || k == 4) {
                        int d = Dist(col[k], m);
                        if (d < best) {
                            best = d;
                            chosen = k;
                        }
                    }
            } else if (insideCount) {
                for (int c = 0; c < 3; c++) {
                    int s = 0;
                    for (int k = 0; k < 9; k++)
                        if (inside[k])
                            s += col[k][c];
                    m[c] = (BYTE)((2 * s + insideCount) / (2 * insideCount));
                }
                int best = INT_MAX;
                for (int k = 0; k < 9; k++)
                    if (inside[k]) {
                        int d = Dist(col[k], m);
                        if (d < best) {
                            best = d;
                            chosen = k;
                        }
                    }
            }
            BYTE colour[3] = {col[chosen][0], col[chosen][1], col[chosen][2]};
            int32_t label;
            if (alikeCount && chosen < 4) {
                int32_t *nl = &job.labels[(size_t)(y + kDy[chosen]) * w + (x + kDx[chosen])];
                if (*nl < 0 && (*nl = job.NewRegion(Unpack(~*nl))) < 0) {
                    ok = false;
                    break;
                }
                label = *nl;
                Region &r = job.At(label);
                for (int c = 0; c < 3; c++)
                    AddSum(r, c, colour[c]);
                r.link++;
            } else
                label = ~Pack(colour);
            job.labels[(size_t)y * w + x] = label;
            BYTE *pw = cur + 3 * (size_t)x;
            pw[0] = colour[0];
            pw[1] = colour[1];
            pw[2] = colour[2];
        }
        ok = ok && job.Step(y);
    }
    RasFree(rows);
    return ok;
}

// Region merging; false on a stop. A region is a record (index >= 0) or the one pixel of
// a recordless region (its colour is its mean, its pixel count 1).
bool Merge(Job &job, int t2)
{
    const int w = job.w, h = job.h;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const size_t p = (size_t)y * w + x;
            for (;;) {
                int32_t lp = job.labels[p];
                int32_t r = lp >= 0 ? job.Find(lp) : -1;  // -1: this pixel alone
                Unpacked own = Unpack(~lp);
                const BYTE *rm = r >= 0 ? job.MeanAt(r) : (const BYTE *)own;
                int best = INT_MAX;
                size_t bestPixel = 0;
                int32_t bestRegion = -1;
                for (int k = 0; k < 9; k++) {
                    int nx = x + kDx[k], ny = y + kDy[k];
                    if (k == 4 || nx < 0 || nx >= w || ny < 0 || ny >= h)
                        continue;
                    size_t n = (size_t)ny * w + nx;
                    int32_t ln = job.labels[n];
                    int32_t q = ln >= 0 ? job.Find(ln) : -1;
                    if (q >= 0 && q == r)
                        continue;
                    Unpacked nc = Unpack(~ln);
                    int d = Dist(rm, q >= 0 ? job.MeanAt(q) : (const BYTE *)nc);
                    if (d < t2 && d < best) {
                        best = d;
                        bestPixel = n;
                        bestRegion = q;
                    }
                }
                if (best == INT_MAX)
                    break;
                if (r < 0) {
                    // this pixel alone: a region of more pixels absorbs it; on one pixel
                    // each, it absorbs the other into a new record
                    if (bestRegion >= 0) {
                        Region &k = job.At(bestRegion);
                        for (int c = 0; c < 3; c++)
                            AddSum(k, c, own.c[c]);
                        k.link++;
                        job.labels[p] = bestRegion;
                        job.Mean(bestRegion);
                        continue;
                    }
                    if ((r = job.NewRegion(own)) < 0)
                        return false;
                    job.labels[p] = r;
                }
                if (bestRegion < 0) {  // the other is one pixel: absorbed
                    Unpacked nc = Unpack(~job.labels[bestPixel]);
                    Region &k = job.At(r);
                    for (int c = 0; c < 3; c++)
                        AddSum(k, c, nc.c[c]);
                    k.link++;
                    job.labels[bestPixel] = r;
                    job.Mean(r);
                    continue;
                }
                int32_t keep = r, gone = bestRegion;
                if (job.At(bestRegion).link > job.At(r).link) {
                    keep = bestRegion;
                    gone = r;
                }
                Region &k = job.At(keep);
                Region &g = job.At(gone);
                for (int c = 0; c < 3; c++)
                    AddSum(k, c, SumOf(g, c));
                k.link += g.link;
                g.link = ~keep;
                job.Mean(keep);
            }
        }
        if (!job.Step(h + y))
            return false;
    }
    return true;
}

}  // namespace

BMIF *FxOutlineImage(const BMIF *dib, int fill, int threshold, FxProgressProc progress, void *context)
{
    if (!dib || dib->biBitCount != 24 || dib->biWidth <= 0 || dib->biHeight <= 0)
        return nullptr;
    const int w = dib->biWidth, h = dib->biHeight;
    const size_t pixels = (size_t)w * h;
    const int t = threshold, t2 = t * t;
    Job job;
    memset(&job, 0, sizeof(job));
    job.w = w;
    job.h = h;
    job.progress = progress;
    job.context = context;
    job.steps = (fill ? 4 : 5) * h;
    job.shown = -1;
    if (progress && !progress(context, 0))
        return nullptr;
    const size_t stride = (size_t)RasStride(w, 24);
    // every pixel starts at most one region
    job.chunkSlots = (pixels + kChunk - 1) >> kChunkBits;
    bool ok = pixels <= (size_t)INT_MAX / 4;
    job.labels = ok ? (int32_t *)RasMalloc((int)(pixels * 4)) : nullptr;
    job.chunks = job.labels ? (Region **)RasMalloc((int)(job.chunkSlots * sizeof(Region *))) : nullptr;
    ok = job.chunks != nullptr;
    if (ok) {
        memset(job.chunks, 0, job.chunkSlots * sizeof(Region *));
        ok = Grow(job, dib, stride, t2);
    }
    if (ok) {
        for (size_t i = 0; i < job.regionCount; i++)
            job.Mean((int32_t)i);
        ok = Merge(job, t2);
    }
    // Every label becomes its region's mean colour (blue, green, red in the low bytes).
    for (size_t i = 0; ok && i < pixels; i++)
        job.labels[i] = job.labels[i] < 0 ? ~job.labels[i] : Pack(job.MeanAt(job.Find(job.labels[i])));
    job.FreeRegions();
    // Region picture.
    BMIF *work = ok ? RasCreateClearBMIFStruct(1, 24, w, h) : nullptr;
    ok = work != nullptr;
    for (int y = 0; ok && y < h; y++) {
        BYTE *row = FxRowTop(work, stride, y);
        const int32_t *l = job.labels + (size_t)y * w;
        for (int x = 0; x < w; x++) {
            row[3 * x] = (BYTE)l[x];
            row[3 * x + 1] = (BYTE)(l[x] >> 8);
            row[3 * x + 2] = (BYTE)(l[x] >> 16);
        }
        memset(row + 3 * (size_t)w, 0, stride - 3 * (size_t)w);
        ok = job.Step(2 * h + y);
    }
    RasFree(job.labels);
    job.labels = nullptr;
    BMIF *result = nullptr;
    // Smoothing in place, in the same order (pixels above and to the left already done).
    if (t >= 2) {
        const int limit = (9 * t * t) / 4;  // trunc(1.5 T x 1.5 T)
        for (int y = 0; ok && y < h; y++) {
            for (int x = 0; x < w; x++) {
                BYTE *p = FxRowTop(work, stride, y) + 3 * (size_t)x;
                int best = 196608;
                const BYTE *bestColour = nullptr;
                bool anyAlike = false;
                for (int k = 0; k < 9 && !anyAlike; k++) {
                    int nx = x + kDx[k], ny = y + kDy[k];
                    if (k == 4 || nx < 0 || nx >= w || ny < 0 || ny >= h)
                        continue;
                    const BYTE *n = FxRowTop(work, stride, ny) + 3 * (size_t)nx;
                    int d = Dist(n, p);
                    if (d <= t2)
                        anyAlike = true;
                    else if (d < best) {
                        best = d;
                        bestColour = n;
                    }
                }
                if (!anyAlike && bestColour && best <= limit) {
                    p[0] = bestColour[0];
                    p[1] = bestColour[1];
                    p[2] = bestColour[2];
                }
            }
            ok = job.Step(3 * h + y);
        }
    }
    if (ok && fill) {
        result = work;
        work = nullptr;
    } else if (ok) {
        result = FxCopy24(work);
        for (int y = 0; result && y < h; y++) {
            const BYTE *row = FxRowTop(work, stride, y);
            const BYTE *up = y > 0 ? FxRowTop(work, stride, y - 1) : nullptr;
            const BYTE *down = y < h - 1 ? FxRowTop(work, stride, y + 1) : nullptr;
            BYTE *o = FxRowTop(result, stride, y);
            if (up && down)
                for (int x = 1; x < w - 1; x++) {
                    const BYTE *p = row + 3 * x;
                    if (!memcmp(p, p - 3, 3) && !memcmp(p, p + 3, 3) && !memcmp(p, up + 3 * x, 3) &&
                        !memcmp(p, down + 3 * x, 3))
                        o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = 255;
                }
            if (!job.Step(4 * h + y)) {
                RasFree(result);
                result = nullptr;
            }
        }
    }
    RasFree(work);
    return result;
}
