// Colour quantiser: a histogram over a 32 x 32 x 32 grid of colour cells, then the
// least-used cluster is merged into its nearest neighbour inside a search window that
// widens pass by pass, until few enough clusters are left. No dithering: every pixel
// takes the palette entry of its cell.
#include "ras_conv.h"

namespace {

// Working state of one quantisation. Clusters are numbered 0..total-1; their member
// cells form linked lists through next (so merging never has to allocate).
struct Quant {
    int total;       // clusters made from the histogram
    int live;        // clusters left (H)
    int *red;        // cluster colour, per cluster
    int *green;
    int *blue;
    DWORD *count;    // pixels of the cluster
    int *pos;        // position in the order
    BYTE *mark;      // searching mark
    int *head;       // first member cell
    int *tail;       // last member cell
    int *order;      // cluster numbers, most pixels first
    int *grid;       // cluster at the cell of its colour, or -1
    int *next;       // next member cell of the same cluster, or -1, per cell
};

int CellOfCluster(const Quant &q, int c)
{
    return (RasTo5(q.red[c]) << 10) | (RasTo5(q.green[c]) << 5) | RasTo5(q.blue[c]);
}

// Position for a cluster of n pixels among the first len entries of the order (most
// pixels first): the binary search stops at an entry of equal count.
int ClusterFind(const Quant &q, int len, DWORD n)
{
    int lo = 0, hi = len - 1, position = 0;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        DWORD c = q.count[q.order[mid]];
        if (c < n) {
            hi = mid - 1;
        } else if (c > n) {
            lo = mid + 1;
            position = lo;
        } else {
            position = mid;
            break;
        }
    }
    return position;
}

// Puts cluster c at position p of the order, the entries from p to 'from' - 1 moving
// one place towards the end (from = the number of entries when c is new).
void OrderInsert(Quant &q, int c, int p, int from)
{
    for (int i = from; i > p; i--) {
        q.order[i] = q.order[i - 1];
        q.pos[q.order[i]] = i;
    }
    q.order[p] = c;
    q.pos[c] = p;
}

void GridRemove(Quant &q, int c)
{
    int cell = CellOfCluster(q, c);
    if (q.grid[cell] == c)
        q.grid[cell] = -1;
}

// Merges cluster b into a, then settles a in the grid and the order (merging again
// when a's new colour lands on the cell of another cluster).
void ClusterMerge(Quant &q, int a, int b)
{
    for (;;) {
        GridRemove(q, a);
        GridRemove(q, b);
        uint64_t ca = q.count[a], cb = q.count[b], total = ca + cb;
        q.red[a] = (int)((ca * (uint64_t)q.red[a] + cb * (uint64_t)q.red[b]) / total);
        q.green[a] = (int)((ca * (uint64_t)q.green[a] + cb * (uint64_t)q.green[b]) / total);
        q.blue[a] = (int)((ca * (uint64_t)q.blue[a] + cb * (uint64_t)q.blue[b]) / total);
        q.count[a] = (DWORD)total;
        q.next[q.tail[a]] = q.head[b];
        q.tail[a] = q.tail[b];
        q.head[b] = q.tail[b] = -1;
        // b leaves the order.
        for (int i = q.pos[b]; i < q.live - 1; i++) {
            q.order[i] = q.order[i + 1];
            q.pos[q.order[i]] = i;
        }
        q.live--;
        q.pos[b] = -1;
        int cell = CellOfCluster(q, a);
        int other = q.grid[cell];
        if (other >= 0 && other != a) {
            // The cluster earlier in the order absorbs the other.
            if (q.pos[other] < q.pos[a]) {
                b = a;
                a = other;
            } else {
                b = other;
            }
            continue;
        }
        q.grid[cell] = a;
        int from = q.pos[a];
        int p = ClusterFind(q, from, q.count[a]);
        OrderInsert(q, a, p, from);
        return;
    }
}

// Merges least-used clusters into their nearest neighbours until at most wanted are left.
void MergeClusters(Quant &q, int wanted)
{
    int r = 4;
    int i = q.live - 1;
    while (q.live > wanted) {
        if (i < 0) {
            r++;
            i = q.live - 1;
            continue;
        }
        int c = q.order[i];
        q.mark[c] = 1;
        int R = q.red[c], G = q.green[c], B = q.blue[c];
        int r5 = RasTo5(R), g5 = RasTo5(G), b5 = RasTo5(B);
        int bound = 192 * r * r, best = -1;
        int rlo = r5 - r < 0 ? 0 : r5 - r, rhi = r5 + r < 32 ? r5 + r : 32;
        int glo = g5 - r < 0 ? 0 : g5 - r, ghi = g5 + r < 32 ? g5 + r : 32;
        int blo = b5 - r < 0 ? 0 : b5 - r, bhi = b5 + r < 32 ? b5 + r : 32;
        bool found0 = false;
        for (int rr = rlo; rr < rhi && !found0; rr++) {
            for (int gg = glo; gg < ghi && !found0; gg++) {
                const int *row = q.grid + (rr << 10) + (gg << 5);
                for (int bb = blo; bb < bhi; bb++) {
                    int o = row[bb];
                    if (o < 0 || q.mark[o])
                        continue;
                    int dr = q.red[o] - R, dg = q.green[o] - G, db = q.blue[o] - B;
                    int d = dr * dr + dg * dg + db * db;
                    if (d < bound) {
                        bound = d;
                        best = o;
                        if (d == 0) {
                            found0 = true;
                            break;
                        }
                    }
                }
            }
        }
        q.mark[c] = 0;
        if (best >= 0) {
            ClusterMerge(q, best, c);
            i = q.live - 1;
        } else {
            i--;
        }
    }
}

void Histogram(const BMIF *bmif, RasColorCell *cells)
{
    int bits = bmif->biBitCount, w = bmif->biWidth, h = bmif->biHeight;
    int stride = RasStride(w, bits);
    const BYTE *rows = RasBmifBits(bmif);
    if (bits <= 8) {
        DWORD hist[256], colours[256];
        RasIndexHistogram(bmif, hist);
        RasPaletteColours(bmif, colours);
        for (int i = 0; i < 256; i++)
            cells[RasCellOf(colours[i])].count += hist[i];
        return;
    }
    if (bits == 16) {
        for (int y = h - 1; y >= 0; y--) {
            const WORD *p = reinterpret_cast<const WORD *>(rows + (size_t)y * stride);
            for (int x = 0; x < w; x++)
                cells[p[x] & 0x7FFF].count++;
        }
        return;
    }
    BYTE to5[256];
    for (int v = 0; v < 256; v++)
        to5[v] = (BYTE)RasTo5(v);
    int step = bits / 8;
    for (int y = h - 1; y >= 0; y--) {
        const BYTE *p = rows + (size_t)y * stride;
        // A run of equal pixels costs one cell computation.
        DWORD prev = 0xFFFFFFFF;
        RasColorCell *cell = nullptr;
        for (int x = 0; x < w; x++, p += step) {
            DWORD c = (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16);
            if (c != prev) {
                prev = c;
                cell = &cells[(to5[p[2]] << 10) | (to5[p[1]] << 5) | to5[p[0]]];
            }
            cell->count++;
        }
    }
}

}  // namespace

void RasReplaceKeyColor(BMIF *bmif, DWORD newKey, int newCell, DWORD oldKey, int oldCell)
{
    int bits = bmif->biBitCount, w = bmif->biWidth, h = bmif->biHeight;
    if (bits <= 8) {
        int n = RasGetColorCntFromBMIF(bmif);
        RGBQUAD *pal = RasBmifPalette(bmif);
        for (int i = 0; i < n; i++) {
            if (RasRgb(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue) == oldKey) {
                pal[i].rgbRed = (BYTE)RasRedOf(newKey);
                pal[i].rgbGreen = (BYTE)RasGreenOf(newKey);
                pal[i].rgbBlue = (BYTE)RasBlueOf(newKey);
            }
        }
        return;
    }
    int stride = RasStride(w, bits);
    BYTE *rows = RasBmifBits(bmif);
    for (int y = 0; y < h; y++) {
        BYTE *p = rows + (size_t)y * stride;
        if (bits == 16) {
            WORD *q = reinterpret_cast<WORD *>(p);
            for (int x = 0; x < w; x++)
                if ((q[x] & 0x7FFF) == oldCell)
                    q[x] = (WORD)newCell;
            continue;
        }
        int step = bits / 8;
        for (int x = 0; x < w; x++, p += step) {
            if (RasRgb(p[2], p[1], p[0]) == oldKey) {
                p[0] = (BYTE)RasBlueOf(newKey);
                p[1] = (BYTE)RasGreenOf(newKey);
                p[2] = (BYTE)RasRedOf(newKey);
            }
        }
    }
}

int RasQuantizeWithKey(RasExactColor *list, int wanted, int *count, BMIF *bmif, int keyflag, BYTE *key,
                       RasColorCell **cellsOut, int *ncells)
{
    *count = 0;
    *cellsOut = nullptr;
    *ncells = 0;
    if (!key)
        keyflag = 0;
    int want = keyflag ? wanted - 1 : wanted;
    if (want < 1 || !RasPictureUsable(bmif) || bmif->biBitCount == 1)
        return 0;

    int ok = 0;
    Quant q = {};
    void *work = nullptr;
    RasColorCell *cells = static_cast<RasColorCell *>(RasMalloc(RAS_CELLS * sizeof(RasColorCell)));
    if (!cells)
        goto done;
    RasMemset(cells, 0, RAS_CELLS * sizeof(RasColorCell));
    Histogram(bmif, cells);
    {
        int m = 0;
        for (int i = 0; i < RAS_CELLS; i++)
            if (cells[i].count)
                m++;
        // Per cluster: red, green, blue, count, pos, head, tail, order (8 words) and a
        // mark byte; per cell: grid and next.
        size_t bytes = (size_t)m * (8 * 4 + 1) + (size_t)RAS_CELLS * 2 * 4;
        work = RasMalloc((int)bytes);
        if (!work)
            goto done;
        int *w = static_cast<int *>(work);
        q.red = w;
        q.green = w + m;
        q.blue = w + 2 * m;
        q.count = reinterpret_cast<DWORD *>(w + 3 * m);
        q.pos = w + 4 * m;
        q.head = w + 5 * m;
        q.tail = w + 6 * m;
        q.order = w + 7 * m;
        q.grid = w + 8 * m;
        q.next = q.grid + RAS_CELLS;
        q.mark = reinterpret_cast<BYTE *>(q.next + RAS_CELLS);
        RasMemset(q.grid, 0xFF, RAS_CELLS * 4);
        RasMemset(q.next, 0xFF, RAS_CELLS * 4);
        RasMemset(q.mark, 0, m);

        // One cluster per used cell, in ascending cell order.
        for (int cell = 0; cell < RAS_CELLS; cell++) {
            if (!cells[cell].count)
                continue;
            int c = q.total++;
            q.red[c] = RasTo8((cell >> 10) & 31);
            q.green[c] = RasTo8((cell >> 5) & 31);
            q.blue[c] = RasTo8(cell & 31);
            q.count[c] = cells[cell].count;
            q.head[c] = q.tail[c] = cell;
            q.grid[cell] = c;
            int p = ClusterFind(q, q.live, q.count[c]);
            OrderInsert(q, c, p, q.live);
            q.live++;
        }
        MergeClusters(q, want);

        // The clusters in order become the palette; their cells take their positions.
        for (int p = 0; p < q.live; p++) {
            int c = q.order[p];
            DWORD colour = RasRgb(q.red[c], q.green[c], q.blue[c]);
            list[p].colour = colour;
            list[p].count = q.count[c];
            for (int cell = q.head[c]; cell >= 0; cell = q.next[cell]) {
                cells[cell].index = p;
                cells[cell].colour = colour;
            }
        }
        int len = q.live;

        if (keyflag) {
            DWORD oldKey = RasKeyColour(key);
            int k = RasCellOf(oldKey);
            int slot = k;
            DWORD newKey = oldKey;
            if (cells[k].count) {
                // The key's cell holds picture colours: move the key to the highest
                // empty cell (all pixels of cell k turn transparent when none is empty).
                for (int n = RAS_CELLS - 1; n >= 0; n--) {
                    if (!cells[n].count) {
                        slot = n;
                        newKey = RasRgb(RasTo8((n >> 10) & 31), RasTo8((n >> 5) & 31), RasTo8(n & 31));
                        break;
                    }
                }
            }
            cells[slot].count = 100;
            cells[slot].colour = newKey;
            cells[slot].index = len;
            list[len].colour = newKey;
            list[len].count = 100;
            len++;
            if (slot != k) {
                RasSetKeyColour(key, newKey);
                RasReplaceKeyColor(bmif, newKey, slot, oldKey, k);
            }
        }
        *count = len;
    }
    ok = 1;

done:
    RasFree(work);
    if (!ok) {
        RasFree(cells);
        return 0;
    }
    *cellsOut = cells;
    *ncells = RAS_CELLS;
    return 1;
}

int RasQuantizeColors(RasExactColor *list, int wanted, int *count, BMIF *bmif, RasColorCell **cells, int *ncells)
{
    return RasQuantizeWithKey(list, wanted, count, bmif, 0, nullptr, cells, ncells) ? 1 : 0;
}

int RasCellIndexOf(const RasColorCell *cells, int r, int g, int b)
{
    return cells[RasCellOf(RasRgb(r, g, b))].index;
}

void RasConvPixelsQuantized(const BMIF *src, const DWORD *palette, BMIF *dst, int targetBits,
                            const RasColorCell *cells)
{
    int sb = src->biBitCount, w = src->biWidth, h = src->biHeight;
    int ss = RasStride(w, sb), ds = RasStride(w, targetBits);
    const BYTE *s = RasBmifBits(src);
    BYTE *d = RasBmifBits(dst);
    if (sb <= 8) {
        int map[256];
        for (int i = 0; i < 256; i++)
            map[i] = cells[RasCellOf(palette[i])].index;
        for (int y = 0; y < h; y++) {
            const BYTE *sr = s + (size_t)y * ss;
            BYTE *dr = d + (size_t)y * ds;
            for (int x = 0; x < w; x++)
                RasPutIndex(dr, x, targetBits, map[RasIndexAt(sr, x, sb)]);
        }
        return;
    }
    BYTE to5[256];
    for (int v = 0; v < 256; v++)
        to5[v] = (BYTE)RasTo5(v);
    int step = sb / 8;
    for (int y = 0; y < h; y++) {
        const BYTE *p = s + (size_t)y * ss;
        BYTE *dr = d + (size_t)y * ds;
        if (sb == 16) {
            const WORD *q = reinterpret_cast<const WORD *>(p);
            for (int x = 0; x < w; x++)
                RasPutIndex(dr, x, targetBits, cells[q[x] & 0x7FFF].index);
            continue;
        }
        if (targetBits == 8) {
            for (int x = 0; x < w; x++, p += step)
                dr[x] = (BYTE)cells[(to5[p[2]] << 10) | (to5[p[1]] << 5) | to5[p[0]]].index;
            continue;
        }
        for (int x = 0; x < w; x++, p += step)
            RasPutIndex(dr, x, targetBits, cells[(to5[p[2]] << 10) | (to5[p[1]] << 5) | to5[p[0]]].index);
    }
}
