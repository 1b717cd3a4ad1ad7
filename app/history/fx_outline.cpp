// Outline extraction: region growing, region merging, smoothing and outline marking.
//
// Memory: a 2000 x 2000 picture may hold millions of regions in a 32-bit process, so the
// per-pixel data is one label array; a merged region points at the one that absorbed it
// (the pixel's region is found by following those links), which gives the same regions as
// relabelling every pixel of the absorbed one, without a pixel list. The region picture is
// written over the working copy, which is no longer read by then.
#include "fx.h"
#include "fx_internal.h"

#include <limits.h>
#include <string.h>

namespace {

// One region. Sums are 64-bit: a region may cover more than 8 M pixels of 255.
struct Region {
    int64_t sum[3];  // sums of blue, green, red of the region's pixels
    int32_t count;   // pixels; 0 once merged away
    int32_t parent;  // the region that absorbed this one, or its own index
};

const int kDx[9] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
const int kDy[9] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};

inline int Dist(const BYTE *a, const BYTE *b)
{
    int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

struct Job {
    int w, h;                  // picture size
    FxProgressProc progress;   // may be null
    void *context;             // passed to progress
    int steps;                 // all rows of all passes
    int shown;                 // last position reported, -1 at first
    Region *regions;           // region array (RasMalloc)
    BYTE *means;               // 4 bytes (blue, green, red, 0) per region (RasMalloc)
    size_t regionCount;        // regions in use
    size_t regionCapacity;     // regions allocated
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

    // A new region holding one pixel of colour c; -1 when memory runs out.
    int32_t NewRegion(const BYTE *c)
    {
        if (regionCount == regionCapacity) {
            size_t cap = regionCapacity ? regionCapacity * 2 : 8;
            if (cap > (size_t)INT_MAX / sizeof(Region))
                return -1;
            Region *r = (Region *)RasMalloc((int)(cap * sizeof(Region)));
            BYTE *m = r ? (BYTE *)RasMalloc((int)(cap * 4)) : nullptr;
            if (!m) {
                RasFree(r);
                return -1;
            }
            if (regionCount) {
                memcpy(r, regions, regionCount * sizeof(Region));
                memcpy(m, means, regionCount * 4);
            }
            RasFree(regions);
            RasFree(means);
            regions = r;
            means = m;
            regionCapacity = cap;
        }
        Region *r = &regions[regionCount];
        r->sum[0] = c[0];
        r->sum[1] = c[1];
        r->sum[2] = c[2];
        r->count = 1;
        r->parent = (int32_t)regionCount;
        return (int32_t)regionCount++;
    }

    int32_t Find(int32_t i)
    {
        int32_t root = i;
        while (regions[root].parent != root)
            root = regions[root].parent;
        while (regions[i].parent != root) {  // shorten the path for later look-ups
            int32_t next = regions[i].parent;
            regions[i].parent = root;
            i = next;
        }
        return root;
    }

    void Mean(int32_t i)
    {
        const Region &r = regions[i];
        for (int c = 0; c < 3; c++) {
            int64_t v = r.count ? r.sum[c] / r.count : 0;
            means[4 * (size_t)i + c] = (BYTE)(v > 255 ? 255 : v < 0 ? 0 : v);
        }
        means[4 * (size_t)i + 3] = 0;
    }
};

// Region growing over the working copy; false on lack of memory or a stop.
bool Grow(Job &job, BMIF *work, size_t stride, int t2)
{
    const int w = job.w, h = job.h;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            const BYTE *p = FxRowTop(work, stride, y) + 3 * (size_t)x;
            const BYTE *col[9];
            bool inside[9], alike[9];
            int alikeCount = 0, insideCount = 0;
            for (int k = 0; k < 9; k++) {
                int nx = x + kDx[k], ny = y + kDy[k];
                inside[k] = k != 4 && nx >= 0 && nx < w && ny >= 0 && ny < h;
                col[k] = k == 4 ? p : inside[k] ? FxRowTop(work, stride, ny) + 3 * (size_t)nx : nullptr;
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
                label = job.labels[(size_t)(y + kDy[chosen]) * w + (x + kDx[chosen])];
                Region &r = job.regions[label];
                r.sum[0] += colour[0];
                r.sum[1] += colour[1];
                r.sum[2] += colour[2];
                r.count++;
            } else if ((label = job.NewRegion(colour)) < 0)
                return false;
            job.labels[(size_t)y * w + x] = label;
            BYTE *pw = FxRowTop(work, stride, y) + 3 * (size_t)x;
            pw[0] = colour[0];
            pw[1] = colour[1];
            pw[2] = colour[2];
        }
        if (!job.Step(y))
            return false;
    }
    return true;
}

// Region merging; false on a stop.
bool Merge(Job &job, int t2)
{
    const int w = job.w, h = job.h;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            int32_t r = job.Find(job.labels[(size_t)y * w + x]);
            for (;;) {
                int best = INT_MAX, bestRegion = -1;
                const BYTE *rm = job.means + 4 * (size_t)r;
                for (int k = 0; k < 9; k++) {
                    int nx = x + kDx[k], ny = y + kDy[k];
                    if (k == 4 || nx < 0 || nx >= w || ny < 0 || ny >= h)
                        continue;
                    int32_t q = job.Find(job.labels[(size_t)ny * w + nx]);
                    if (q == r)
                        continue;
                    int d = Dist(rm, job.means + 4 * (size_t)q);
                    if (d < t2 && d < best) {
                        best = d;
                        bestRegion = q;
                    }
                }
                if (bestRegion < 0)
                    break;
                int32_t keep = r, gone = bestRegion;
                if (job.regions[bestRegion].count > job.regions[r].count) {
                    keep = bestRegion;
                    gone = r;
                }
                Region &k = job.regions[keep];
                Region &g = job.regions[gone];
                for (int c = 0; c < 3; c++)
                    k.sum[c] += g.sum[c];
                k.count += g.count;
                g.count = 0;
                g.sum[0] = g.sum[1] = g.sum[2] = 0;
                g.parent = keep;
                job.Mean(keep);
                r = keep;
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
    BMIF *work = pixels <= (size_t)INT_MAX / 4 ? FxCopy24(dib) : nullptr;
    job.labels = work ? (int32_t *)RasMalloc((int)(pixels * 4)) : nullptr;
    BMIF *result = nullptr;
    const size_t stride = (size_t)RasStride(w, 24);
    bool ok = job.labels && Grow(job, work, stride, t2);
    if (ok) {
        for (size_t i = 0; i < job.regionCount; i++)
            job.Mean((int32_t)i);
        ok = Merge(job, t2);
    }
    // Region picture (over the working copy, which is not read any more).
    for (int y = 0; ok && y < h; y++) {
        BYTE *row = FxRowTop(work, stride, y);
        for (int x = 0; x < w; x++) {
            const BYTE *m = job.means + 4 * (size_t)job.Find(job.labels[(size_t)y * w + x]);
            row[3 * x] = m[0];
            row[3 * x + 1] = m[1];
            row[3 * x + 2] = m[2];
        }
        ok = job.Step(2 * h + y);
    }
    RasFree(job.labels);
    RasFree(job.regions);
    RasFree(job.means);
    job.labels = nullptr;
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
