// Benchmark of the raster core's reduction to 256 colours (not a test): reads a binary
// PPM, reduces it to an 8-bit picture, writes the result as a binary PPM and prints its
// times.
//
//   quant_bench CASE IN.ppm OUT.ppm [REPEATS]
//     quant  a full-colour picture: the colour quantiser chooses the palette
//     exact  a picture of at most 256 colours: the exact colour list
//
// Output, one line: "op_ms=<best reduction time> file_ms=<read + reduction + write>
// colours=<palette entries used> path=<exact|quantiser>"; the reduction is repeated
// REPEATS times (default 5) and the best time kept.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "pixhub.h"

namespace {

// Palette entries used by some pixel.
int UsedColours(const BMIF *b)
{
    static bool used[256];
    memset(used, 0, sizeof used);
    int w = b->biWidth, h = b->biHeight, stride = RasStride(w, 8), n = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            used[RasBmifBits(b)[(size_t)y * stride + x]] = true;
    for (int i = 0; i < 256; i++)
        n += used[i];
    return n;
}

// True when the reduced palette is in ascending red, green, blue order (the exact list's
// order; the quantiser's palette is ordered by use).
bool ExactOrder(const BMIF *b, int used)
{
    const RGBQUAD *pal = RasBmifPalette(b);
    for (int i = 1; i < used; i++) {
        DWORD a = (pal[i - 1].rgbRed << 16) | (pal[i - 1].rgbGreen << 8) | pal[i - 1].rgbBlue;
        DWORD c = (pal[i].rgbRed << 16) | (pal[i].rgbGreen << 8) | pal[i].rgbBlue;
        if (a >= c)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || (strcmp(argv[1], "quant") != 0 && strcmp(argv[1], "exact") != 0)) {
        fprintf(stderr, "usage: quant_bench quant|exact IN.ppm OUT.ppm [REPEATS]\n");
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
        out = RasConvOneDataBitPerPixel(src, 0, nullptr, 8);
        double d = bench::Now() - a;
        if (!out || out == src) {
            fprintf(stderr, "reduction failed\n");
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
    int used = UsedColours(out);
    printf("op_ms=%.1f file_ms=%.1f read_ms=%.1f write_ms=%.1f colours=%d path=%s\n", best,
           (t1 - t0) + best + (t3 - t2), t1 - t0, t3 - t2, used, ExactOrder(out, used) ? "exact" : "quantiser");
    RasFree(out);
    RasFree(src);
    return 0;
}
