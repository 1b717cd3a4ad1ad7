// Benchmark of the drawing engine (not a test): reads a binary PPM, runs one case on it,
// writes the result as a binary PPM, and prints its times.
//
//   draw_bench CASE IN.ppm OUT.ppm [REPEATS] [X Y]
//     fill    seed fill with a plain colour (rgb 10, 20, 30) from X, Y (default the centre),
//             exact colour match, into the tiled picture
//     warp    smooth four-corner warp of the picture onto the quad of run_draw.sh (the
//             corners moved inwards by up to 7 % of the size: no similarity)
//     rotate  rotation by 30 degrees about the centre with mask and alpha, smoothed
//
// Output, one line: "op_ms=<best operation time> file_ms=<read + operation + write>"; the
// operation is repeated REPEATS times (default 3) on a fresh copy and the best time kept.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "draw_fill.h"
#include "draw_raster.h"
#include "draw_warp.h"
#include "pixhub.h"

namespace {

// A picture of every pixel selected.
BMIF *SelectedMask(int w, int h)
{
    BMIF *m = RasCreateClearBMIFStruct(1, 24, w, h);
    if (m)
        memset(RasBmifBits(m), 0, (((size_t)w * 3 + 3) & ~(size_t)3) * h);
    return m;
}

// One run of a case; the result as a packed picture (caller frees), null on failure.
BMIF *RunCase(const char *name, const BMIF *src, int x, int y, double *ms)
{
    int w = src->biWidth, h = src->biHeight;
    if (strcmp(name, "fill") == 0) {
        TileImage *t = TileImageFromDib(src);
        if (!t)
            return nullptr;
        int x0, y0, x1, y1;
        double a = bench::Now();
        int ok = FillFlood(t, x, y, RGB(10, 20, 30), 0, FILL_NO_BORDER, 0, 0, 0, 0, nullptr, &x0, &y0, &x1, &y1, 0,
                           nullptr);
        *ms = bench::Now() - a;
        BMIF *out = ok ? TileImageToDib(t) : nullptr;
        TileImageFree(t);
        return out;
    }
    if (strcmp(name, "warp") == 0) {
        BMIF *mask = SelectedMask(w, h);
        if (!mask)
            return nullptr;
        const POINT source[4] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}};
        const POINT target[4] = {{w * 3 / 100, h * 5 / 100},
                                 {w - 1 - w * 4 / 100, h * 1 / 100},
                                 {w - 1 - w * 1 / 100, h - 1 - h * 2 / 100},
                                 {w * 2 / 100, h - 1 - h * 7 / 100}};
        BMIF *oi = nullptr, *om = nullptr;
        double a = bench::Now();
        int ok = WarpQuad(&oi, &om, nullptr, src, mask, nullptr, target, source, 0, 0, 1);
        *ms = bench::Now() - a;
        RasFree(om);
        RasFree(mask);
        return ok ? oi : nullptr;
    }
    if (strcmp(name, "rotate") == 0) {
        BMIF *mask = SelectedMask(w, h);
        BYTE *alpha = (BYTE *)RasMalloc(w * h);
        if (!mask || !alpha) {
            RasFree(mask);
            RasFree(alpha);
            return nullptr;
        }
        memset(alpha, 255, (size_t)w * h);
        TileImage *oi = nullptr, *om = nullptr;
        Plane *oa = nullptr;
        double a = bench::Now();
        DrawRotateWithAlpha(src, mask, alpha, &oi, &om, &oa, w / 2, h / 2, 30, 1, 0, 1);
        *ms = bench::Now() - a;
        BMIF *out = oi ? TileImageToDib(oi) : nullptr;
        TileImageFree(oi);
        TileImageFree(om);
        PlaneFree(oa);
        RasFree(mask);
        RasFree(alpha);
        return out;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: draw_bench fill|warp|rotate IN.ppm OUT.ppm [REPEATS] [X Y]\n");
        return 2;
    }
    int repeats = argc > 4 ? atoi(argv[4]) : 3;
    if (repeats < 1)
        repeats = 1;
    double t0 = bench::Now();
    BMIF *src = bench::ReadPpm(argv[2]);
    if (!src) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    double t1 = bench::Now();
    int x = argc > 6 ? atoi(argv[5]) : src->biWidth / 2, y = argc > 6 ? atoi(argv[6]) : src->biHeight / 2;
    double best = 0;
    BMIF *out = nullptr;
    for (int i = 0; i < repeats; i++) {
        RasFree(out);
        double d = 0;
        out = RunCase(argv[1], src, x, y, &d);
        if (!out) {
            fprintf(stderr, "case %s failed\n", argv[1]);
            return 1;
        }
        if (i == 0 || d < best)
            best = d;
    }
    double t2 = bench::Now();
    if (!bench::WritePpm(argv[3], out)) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    double t3 = bench::Now();
    // One operation's share of the file-to-file time: read + best operation + write.
    printf("op_ms=%.1f file_ms=%.1f read_ms=%.1f write_ms=%.1f\n", best, (t1 - t0) + best + (t3 - t2), t1 - t0,
           t3 - t2);
    RasFree(out);
    RasFree(src);
    return 0;
}
