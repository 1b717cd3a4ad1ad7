// Benchmark of the raster core's resize and rotation (not a test): reads a binary PPM,
// runs one case on it, writes the result as a binary PPM, and prints its times.
//
//   raster_bench CASE IN.ppm OUT.ppm [REPEATS]
//     thumb  smooth resize to 100 pixels wide (height to scale), as thumbnails are made
//     half   smooth resize to half width and height
//     rot90  rotation by 90 degrees (counter-clockwise)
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
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: raster_bench thumb|half|rot90 IN.ppm OUT.ppm [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 4 ? atoi(argv[4]) : 5;
    if (repeats < 1)
        repeats = 1;
    double t0 = bench::Now();
    BMIF *src = bench::ReadPpm(argv[2]);
    if (!src) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    double t1 = bench::Now();
    double best = 0;
    BMIF *out = nullptr;
    for (int i = 0; i < repeats; i++) {
        RasFree(out);
        double a = bench::Now();
        out = RunCase(argv[1], src);
        double d = bench::Now() - a;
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
