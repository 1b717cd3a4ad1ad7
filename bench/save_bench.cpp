// Saving a document as the application does (not shipped; run by bench/run_save.sh
// beside gifsicle):
//   save_bench gif IN OUT RUNS   the animation IN opened into a document (not timed), then
//                                saved as the GIF OUT with frame compaction on, through
//                                the Save command's own routine
// The time is the best of RUNS; the line printed holds name=value fields.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shell.h"
#include "benchutil.h"
#include "../app/history/hist.h"

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: save_bench gif IN OUT [RUNS]\n");
        return 2;
    }
    const char *in = argv[2], *out = argv[3];
    int runs = argc > 4 ? atoi(argv[4]) : 1;
    memset(&AppIni, 0, sizeof AppIni);
    AppSetSettingsHooks(nullptr);
    IniSetDefaults(24);
    AppIni.flags |= INIF_useCompactData;
    AppIni.flags &= ~INIF_NeedBackupFile;
    HistBrushCacheInit();
    if (PixHubInitialize(1, nullptr, nullptr) != 1) {
        fprintf(stderr, "raster core did not start\n");
        return 1;
    }
#ifndef _WIN64
    // The 32-bit figures are taken where 32-bit code runs through an emulator, under which
    // the end of a thread has taken the process down: the GIF writer stays on one thread.
    RasSetBandThreads(1);
#endif
    DocTableInit();
    if (!DocAddSlot() || !DocLoadWhole(nullptr, 0, in)) {
        fprintf(stderr, "open of %s failed: error %d\n", in, RasGetErrorAndWarningCode());
        return 1;
    }
    DocSetName(0, out);
    double best = 1e30;
    for (int r = 0; r < runs; r++) {
        DeleteFileA(out);
        double t0 = bench::Now();
        int ok = DocSave(nullptr, OptFileDlgRecord());
        double t1 = bench::Now();
        if (!ok) {
            fprintf(stderr, "save failed: error %d\n", RasGetErrorAndWarningCode());
            return 1;
        }
        if (t1 - t0 < best)
            best = t1 - t0;
    }
    HANDLE f = CreateFileA(out, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD size = f != INVALID_HANDLE_VALUE ? GetFileSize(f, nullptr) : 0;
    if (f != INVALID_HANDLE_VALUE)
        CloseHandle(f);
    printf("frames=%d bytes=%lu op_ms=%.0f file_ms=%.0f\n", DocGet(0)->frameCount, (unsigned long)size, best, best);
    return 0;
}
