// Benchmark of the palette table's colour extraction (not a test): reads a binary PPM,
// collects its distinct colours, and prints the times and the count.
//
//   paint_colours_bench IN.ppm [REPEATS]
//
// Output, one line: "op_ms=<best extraction> file_ms=<read + best extraction> colours=<n>";
// the extraction runs REPEATS times (default 3) and the best time is kept.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "benchutil.h"
#include "draw_colours.h"
#include "pixhub.h"

int main(int argc, char **argv)
{
    if (argc < 2) {
        fputs("usage: paint_colours_bench IN.ppm [REPEATS]\n", stderr);
        return 2;
    }
    int repeats = argc > 2 ? atoi(argv[2]) : 3;
    if (repeats < 1)
        repeats = 1;
    double t0 = bench::Now();
    BMIF *src = bench::ReadPpm(argv[1]);
    double readMs = bench::Now() - t0;
    if (!src) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    double best = 0;
    int n = -1;
    for (int i = 0; i < repeats; i++) {
        COLORREF *list = nullptr;
        double a = bench::Now();
        n = AttrCollectColors(src, &list);
        bench::KeepBest(&best, i, bench::Now() - a);
        RasFree(list);
        if (n < 0) {
            fputs("the extraction failed\n", stderr);
            RasFree(src);
            return 1;
        }
    }
    printf("op_ms=%.1f file_ms=%.1f colours=%d\n", best, readMs + best, n);
    RasFree(src);
    return 0;
}
