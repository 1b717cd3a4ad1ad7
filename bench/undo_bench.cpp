// Undo All over a frame's history of whole-frame records, as the Undo All command runs it
// (not shipped; run by bench/run_undo.sh beside ImageMagick):
//   undo_bench WIDTH HEIGHT RECORDS RUNS
// A document of one WIDTH x HEIGHT frame gets RECORDS colour-tone records, each made as the
// effect command makes it (the picture before kept by the record, the result put into the
// frame). Timed: the undo steps until nothing is left (every record writes its whole
// picture back into the frame); the best of RUNS, with Redo All (untimed, shown) between
// runs. The line printed holds name=value fields; ok=1 when Undo All gave back the first
// picture exactly and Redo All the last.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shell.h"
#include "benchutil.h"
#include "../app/history/hist.h"

static BMIF *Picture(int w, int h)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    if (!b)
        return nullptr;
    BYTE *bits = RasBmifBits(b);
    size_t stride = (size_t)RasStride(w, 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = bits + y * stride + x * 3;
            p[0] = (BYTE)(x ^ y), p[1] = (BYTE)(x + 2 * y), p[2] = (BYTE)(3 * x - y);
        }
    return b;
}

// A checksum of the frame's picture.
static unsigned Sum(const TileImage *t)
{
    BMIF *d = TileImageToDib(t);
    if (!d)
        return 0;
    unsigned s = 2166136261u;
    const BYTE *p = (const BYTE *)d;
    int n = RasGetBMIFSize(d);
    for (int i = 0; i < n; i++)
        s = (s ^ p[i]) * 16777619u;
    RasFree(d);
    return s;
}

static int Steps(int redo, int *count)
{
    KomaRecord *k = DocGetFrame(0, 0);
    UiRect rect;
    int rectFlag, whole, n = 0;
    while (redo ? HistRedoStep(0, 0, &k->image, &k->alpha, &rect, &rectFlag, &whole)
                : HistUndoStep(0, 0, &k->image, &k->alpha, &rect, &rectFlag, &whole))
        n++, k = DocGetFrame(0, 0);
    *count = n;
    return n;
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: undo_bench WIDTH HEIGHT RECORDS RUNS\n");
        return 2;
    }
    int w = atoi(argv[1]), h = atoi(argv[2]), records = atoi(argv[3]), runs = atoi(argv[4]);
    memset(&AppIni, 0, sizeof AppIni);
    IniSetDefaults(24);
    HistSetUndoMax(1000);
    HistBrushCacheInit();
    DocTableInit();
    BMIF *first = Picture(w, h);
    if (!first || !DocAddSlot() || !DocAddFrame(0, first, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0)) {
        fprintf(stderr, "no document\n");
        return 1;
    }
    RasFree(first);
    KomaRecord *k = DocGetFrame(0, 0);
    unsigned firstSum = Sum(k->image);
    for (int i = 0; i < records; i++) {
        BMIF *old = TileImageToDib(k->image);
        BMIF *changed = old ? RasCreateColorChgBMIF(old, 3, -2, 1) : nullptr;
        TileImage *t = changed ? TileImageFromDib(changed) : nullptr;
        if (changed)
            RasFree(changed);
        if (!t) {
            fprintf(stderr, "out of memory at record %d\n", i);
            return 1;
        }
        HistAddColorChange(0, 0, 0, 3, -2, 1, old);
        TileImageFree(k->image);
        k->image = t;
    }
    unsigned lastSum = Sum(k->image);
    int ok = DocGetFrame(0, 0)->histCount == records;
    double best = 0, redoBest = 0;
    for (int r = 0; r < runs; r++) {
        int n;
        double t0 = bench::Now();
        Steps(0, &n);
        double t = bench::Now() - t0;
        ok &= n == records && Sum(DocGetFrame(0, 0)->image) == firstSum;
        bench::KeepBest(&best, r, t);
        t0 = bench::Now();
        Steps(1, &n);
        t = bench::Now() - t0;
        ok &= n == records && Sum(DocGetFrame(0, 0)->image) == lastSum;
        bench::KeepBest(&redoBest, r, t);
    }
    printf("undo_ms=%.1f redo_ms=%.1f records=%d size=%dx%d ok=%d\n", best, redoBest, records, w, h, ok);
    DocTableFree();
    HistBrushCacheFree();
    return ok ? 0 : 1;
}
