// Benchmark of the installer's extraction (not a test): extracts a cabinet into a folder
// through the installer's own routine (the platform's cabinet library behind it),
// repeats it, and prints the best time.
//
//   inst_bench CABINET FOLDER [REPEATS] [fresh|replace]
//
// Output, one line: "op_ms=<best extraction> file_ms=<the same> members=<count>";
// REPEATS defaults to 3. "fresh" (the default) empties FOLDER before each run, untimed,
// so that every run writes new files into an empty folder, as a first installation does;
// "replace" leaves the files of the run before, which the extraction then replaces.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "instcore.h"

namespace {

int g_members;

void Count(void *, uint32_t)
{
    g_members++;
}

// Deletes everything inside folder (not folder itself).
void EmptyFolder(const char *folder)
{
    char pattern[MAX_PATH];
    snprintf(pattern, sizeof pattern, "%s\\*", folder);
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA(pattern, &fd);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!strcmp(fd.cFileName, ".") || !strcmp(fd.cFileName, ".."))
            continue;
        char path[MAX_PATH];
        snprintf(path, sizeof path, "%s\\%s", folder, fd.cFileName);
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            EmptyFolder(path);
            RemoveDirectoryA(path);
        } else {
            DeleteFileA(path);
        }
    } while (FindNextFileA(find, &fd));
    FindClose(find);
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: inst_bench CABINET FOLDER [REPEATS] [fresh|replace]\n");
        return 2;
    }
    int repeats = argc > 3 ? atoi(argv[3]) : 3;
    bool fresh = argc <= 4 || strcmp(argv[4], "replace") != 0;
    double best = -1;
    for (int i = 0; i < repeats; i++) {
        if (fresh)
            EmptyFolder(argv[2]);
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
