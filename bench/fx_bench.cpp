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

// What a run of the case needs and what it measured.
struct FxRun {
    const char *name;  // the case
    bool memory;       // sample the committed memory (the outline case)
    size_t peak;       // most memory committed during a run beyond what was before it
};

// One timed run of the case; with memory on, a sampler thread watches the committed
// memory while it runs (started and stopped outside the time).
BMIF *TimedCase(const BMIF *src, void *ctx, double *ms)
{
    FxRun *r = (FxRun *)ctx;
    HANDLE sampler = nullptr;
    size_t base = 0;
    if (r->memory) {
        base = CommittedBytes();
        g_peak = base;
        g_sampling = 1;
        sampler = CreateThread(nullptr, 0, Sampler, nullptr, 0, nullptr);
    }
    double a = bench::Now();
    BMIF *out = RunCase(r->name, src);
    *ms = bench::Now() - a;
    if (sampler) {
        Sample();
        g_sampling = 0;
        WaitForSingleObject(sampler, INFINITE);
        CloseHandle(sampler);
        if (g_peak - base > r->peak)
            r->peak = g_peak - base;
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    FxRun run = {argc > 1 ? argv[1] : "", argc > 1 && strcmp(argv[1], "outline") == 0, 0};
    bench::PpmBench b = {"usage: fx_bench blur|sharpen|emboss|outline IN.ppm OUT.ppm [REPEATS]\n", 3,
                         "case %s failed\n", TimedCase, &run};
    bench::PpmTimes t;
    int rc = bench::RunPpmBench(argc, argv, &b, &t);
    if (rc)
        return rc;
    bench::PrintTimes(&t);
    if (run.memory)
        printf(" peak_kb=%u raw_kb=%u", (unsigned)(run.peak / 1024),
               (unsigned)((size_t)t.src->biWidth * t.src->biHeight * 3 / 1024));
    printf("\n");
    RasFree(t.out);
    RasFree(t.src);
    return 0;
}
