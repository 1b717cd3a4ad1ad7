// Benchmark of the image effects (not a test): reads a binary PPM, runs one case on it,
// writes the result as a binary PPM, and prints its times.
//
//   fx_bench CASE IN.ppm OUT.ppm [REPEATS]
//     blur     the 3 x 3 box blur
//     sharpen  the sharpen filter at its start values (no force, strength 1)
//     emboss   the emboss at its start values (grey relief, offset 128, down-right, depth 1)
//     outline  outline extraction at threshold 50, outlines on white
//
// Output, one line: "op_ms=<best operation time> file_ms=<read + operation + write>"; the
// operation is repeated REPEATS times (default 3) and the best time kept. The outline case
// adds "peak_kb=<most memory committed during the operation beyond what was committed
// before it> raw_kb=<the picture's raw size, 3 bytes a pixel>"; its memory is sampled by a
// thread every millisecond and at every progress report.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "fx.h"
#include "pixhub.h"

namespace {

// Private committed bytes of this process (every region walked).
size_t CommittedBytes()
{
    size_t total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    BYTE *p = nullptr;
    while (VirtualQuery(p, &mbi, sizeof(mbi)) == sizeof(mbi)) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            total += mbi.RegionSize;
        BYTE *next = (BYTE *)mbi.BaseAddress + mbi.RegionSize;
        if (next <= p)
            break;
        p = next;
    }
    return total;
}

volatile LONG g_sampling;    // 1 while the sampler runs
volatile size_t g_peak;      // most committed bytes seen

void Sample()
{
    size_t now = CommittedBytes();
    if (now > g_peak)
        g_peak = now;
}

DWORD WINAPI Sampler(void *)
{
    while (g_sampling) {
        Sample();
        Sleep(1);
    }
    return 0;
}

int Progress(void *, int)
{
    Sample();
    return 1;
}

BMIF *RunCase(const char *name, const BMIF *src)
{
    if (strcmp(name, "blur") == 0)
        return FxBlurImage(src, 0);
    if (strcmp(name, "sharpen") == 0)
        return FxSharpenImage(src, 0, 1);
    if (strcmp(name, "emboss") == 0)
        return FxEmbossImage(src, 0, 0, 128, 1, 1, 1);
    if (strcmp(name, "outline") == 0)
        return FxOutlineImage(src, 0, 50, Progress, nullptr);
    return nullptr;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: fx_bench blur|sharpen|emboss|outline IN.ppm OUT.ppm [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 4 ? atoi(argv[4]) : 3;
    if (repeats < 1)
        repeats = 1;
    const bool memory = strcmp(argv[1], "outline") == 0;
    double t0 = bench::Now();
    BMIF *src = bench::ReadPpm(argv[2]);
    if (!src) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    double t1 = bench::Now();
    double best = 0;
    size_t peak = 0;
    BMIF *out = nullptr;
    for (int i = 0; i < repeats; i++) {
        RasFree(out);
        out = nullptr;
        HANDLE sampler = nullptr;
        size_t base = 0;
        if (memory) {
            base = CommittedBytes();
            g_peak = base;
            g_sampling = 1;
            sampler = CreateThread(nullptr, 0, Sampler, nullptr, 0, nullptr);
        }
        double a = bench::Now();
        out = RunCase(argv[1], src);
        double d = bench::Now() - a;
        if (sampler) {
            Sample();
            g_sampling = 0;
            WaitForSingleObject(sampler, INFINITE);
            CloseHandle(sampler);
            if (g_peak - base > peak)
                peak = g_peak - base;
        }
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
    printf("op_ms=%.1f file_ms=%.1f read_ms=%.1f write_ms=%.1f", best, (t1 - t0) + best + (t3 - t2), t1 - t0,
           t3 - t2);
    if (memory)
        printf(" peak_kb=%u raw_kb=%u", (unsigned)(peak / 1024),
               (unsigned)((size_t)src->biWidth * src->biHeight * 3 / 1024));
    printf("\n");
    RasFree(out);
    RasFree(src);
    return 0;
}
