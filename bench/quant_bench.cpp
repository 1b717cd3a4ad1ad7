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

// One timed reduction; a result that is the source itself counts as a failure.
BMIF *Reduce(const BMIF *src, void *, double *ms)
{
    double a = bench::Now();
    // The reduction leaves its argument alone: it makes a new picture or hands back src.
    BMIF *out = RasConvOneDataBitPerPixel((BMIF *)src, 0, nullptr, 8);
    *ms = bench::Now() - a;
    return out == src ? nullptr : out;
}

}  // namespace

int main(int argc, char **argv)
{
    bench::PpmBench b = {"usage: quant_bench quant|exact IN.ppm OUT.ppm [REPEATS]\n", 5, "reduction failed\n", Reduce,
                         nullptr};
    if (argc >= 4 && strcmp(argv[1], "quant") != 0 && strcmp(argv[1], "exact") != 0)
        argc = 0;  // an unknown case: the usage line
    bench::PpmTimes t;
    int rc = bench::RunPpmBench(argc, argv, &b, &t);
    if (rc)
        return rc;
    int used = UsedColours(t.out);
    bench::PrintTimes(&t);
    printf(" colours=%d path=%s\n", used, ExactOrder(t.out, used) ? "exact" : "quantiser");
    RasFree(t.out);
    RasFree(t.src);
    return 0;
}
