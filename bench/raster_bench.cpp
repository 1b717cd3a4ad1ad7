// Benchmark of the raster core's resize and rotation (not a test): reads a binary PPM,
// runs one case on it, writes the result as a binary PPM, and prints its times.
//
//   raster_bench CASE IN.ppm OUT.ppm [REPEATS]
//     thumb  smooth resize to 100 pixels wide (height to scale), as thumbnails are made
//     half   smooth resize to half width and height
//     rot90  rotation by 90 degrees (counter-clockwise)
//     rot90_1  the same on the calling thread alone (a big picture's rotation is otherwise
//            made on several threads, which the 32-bit Wine run through an emulator cannot do)
//
// Output, one line: "op_ms=<best operation time> file_ms=<read + operation + write>"; the
// operation is repeated REPEATS times (default 5) and the best time kept.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "pixhub.h"

namespace {

BMIF *RunCase(const char *name, const BMIF *src)
{
    int w = src->biWidth, h = src->biHeight;
    if (strcmp(name, "thumb") == 0) {
        int th = (int)((double)h * 100 / w + 0.5);
        return RasConvOneDataMagSize(src, 100, th < 1 ? 1 : th, RAS_MAG_SMOOTH, nullptr);
    }
    if (strcmp(name, "half") == 0)
        return RasConvOneDataMagSize(src, w / 2, h / 2, RAS_MAG_SMOOTH, nullptr);
    if (strcmp(name, "rot90") == 0)
        return RasConvOneDataRotate(src, 90, 0);
    if (strcmp(name, "rot90_1") == 0) {
        RasSetBandThreads(1);
        BMIF *out = RasConvOneDataRotate(src, 90, 0);
        RasSetBandThreads(0);
        return out;
    }
    return nullptr;
}

// One timed run of the case named by argv[1].
BMIF *TimedCase(const BMIF *src, void *ctx, double *ms)
{
    double a = bench::Now();
    BMIF *out = RunCase((const char *)ctx, src);
    *ms = bench::Now() - a;
    return out;
}

}  // namespace


int main(int argc, char **argv)
{
    bench::PpmBench b = {"usage: raster_bench thumb|half|rot90|rot90_1 IN.ppm OUT.ppm [REPEATS]\n", 5, "case %s failed\n",
                         TimedCase, argc > 1 ? argv[1] : nullptr};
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
