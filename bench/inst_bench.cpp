// Benchmark of the installer's extraction (not a test): extracts a cabinet into a folder
// through the installer's own routine (the platform's cabinet library behind it),
// repeats it, and prints the best time.
//
//   inst_bench CABINET FOLDER [REPEATS]
//
// Output, one line: "op_ms=<best extraction> file_ms=<the same> members=<count>";
// REPEATS defaults to 3. Every run replaces the files the one before wrote.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include "benchutil.h"
#include "instcore.h"

namespace {

int g_members;

void Count(void *, uint32_t)
{
    g_members++;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: inst_bench CABINET FOLDER [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 3 ? atoi(argv[3]) : 3;
    double best = -1;
    for (int i = 0; i < repeats; i++) {
        g_members = 0;
        double t0 = bench::Now();
        if (!InstExtractCabinet(argv[1], argv[2], nullptr, Count, nullptr)) {
            fprintf(stderr, "extraction failed\n");
            return 1;
        }
        double t = bench::Now() - t0;
        if (best < 0 || t < best)
            best = t;
    }
    printf("op_ms=%.1f file_ms=%.1f members=%d\n", best, best, g_members);
    return 0;
}
