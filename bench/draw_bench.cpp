// Benchmark of the drawing engine (not a test): reads a binary PPM, runs one case on it,
// writes the result as a binary PPM, and prints its times.
//
//   draw_bench CASE IN.ppm OUT.ppm [REPEATS] [X Y]
//     fill    seed fill with a plain colour (rgb 10, 20, 30) from X, Y (default the centre),
//             exact colour match, into the tiled picture
//     warp    smooth four-corner warp of the picture onto the quad of run_draw.sh (the
//             corners moved inwards by up to 7 % of the size: no similarity)
//     rotate  rotation by 30 degrees about the centre with mask and alpha, smoothed (on as
//             many threads as the engine takes for a large picture)
//     rotate1 the same rotation on the calling thread alone (its pixels must be the same)
//
// Output, one line: "op_ms=<best operation time> file_ms=<read + operation + write>"; the
// operation is repeated REPEATS times (default 3) on a fresh copy and the best time kept.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "draw_bands.h"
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
    if (strcmp(name, "rotate") == 0 || strcmp(name, "rotate1") == 0) {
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
        DrawSetBandThreads(strcmp(name, "rotate1") == 0 ? 1 : 0);
        double a = bench::Now();
        DrawRotateWithAlpha(src, mask, alpha, &oi, &om, &oa, w / 2, h / 2, 30, 1, 0, 1);
        *ms = bench::Now() - a;
        DrawSetBandThreads(0);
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

// The command line, for the case name and the seed point.
struct DrawArgs {
    int argc;     // argument count
    char **argv;  // arguments as main got them
};

// One run of the case named on the command line; the seed point is X, Y when both are
// given, else the picture's centre.
BMIF *RunArgs(const BMIF *src, void *ctx, double *ms)
{
    const DrawArgs *a = (const DrawArgs *)ctx;
    int x = a->argc > 6 ? atoi(a->argv[5]) : src->biWidth / 2, y = a->argc > 6 ? atoi(a->argv[6]) : src->biHeight / 2;
    return RunCase(a->argv[1], src, x, y, ms);
}

}  // namespace

int main(int argc, char **argv)
{
    DrawArgs args = {argc, argv};
    bench::PpmBench b = {"usage: draw_bench fill|warp|rotate|rotate1 IN.ppm OUT.ppm [REPEATS] [X Y]\n", 3,
                         "case %s failed\n", RunArgs, &args};
    bench::PpmTimes t;
    int rc = bench::RunPpmBench(argc, argv, &b, &t);
    if (rc)
        return rc;
    bench::PrintTimes(&t);
    printf("\n");
    RasFree(t.out);
    RasFree(t.src);
    return 0;
}
