// The frame commands Compact and CellSize on a document (not shipped; run by
// bench/run_frames.sh beside gifsicle -O2 and convert -coalesce):
//   frames_bench compact|cellsize IN OUT RUNS
// IN is opened into a document (not timed), the command's routine runs on it (timed) and
// the result is saved as the GIF OUT (not timed, with no compaction of the save's own, so
// the file holds the frames as the command left them). The time is the best of RUNS, each
// run on a freshly opened document; the line printed holds name=value fields.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shell.h"
#include "benchutil.h"
#include "../app/history/hist.h"
#include "../app/history/koma.h"

int main(int argc, char **argv)
{
    if (argc < 4 || (strcmp(argv[1], "compact") && strcmp(argv[1], "cellsize"))) {
        fprintf(stderr, "usage: frames_bench compact|cellsize IN OUT [RUNS]\n");
        return 2;
    }
    int compact = strcmp(argv[1], "compact") == 0;
    const char *in = argv[2], *out = argv[3];
    int runs = argc > 4 ? atoi(argv[4]) : 1;
    memset(&AppIni, 0, sizeof AppIni);
    AppSetSettingsHooks(nullptr);
    IniSetDefaults(24);
    AppIni.flags &= ~(INIF_useCompactData | INIF_NeedBackupFile | INIF_decompactSameBack);
    HistBrushCacheInit();
    HistSetUndoMax(1000);
    if (PixHubInitialize(1, nullptr, nullptr) != 1) {
        fprintf(stderr, "raster core did not start\n");
        return 1;
    }
    DocTableInit();
    double best = 1e30;
    for (int r = 0; r < runs; r++) {
        if (DocCount() > 0)
            DocDestroy(0, OptFileDlgRecord());
        if (!DocAddSlot() || !DocLoadWhole(nullptr, 0, in)) {
            fprintf(stderr, "open of %s failed: error %d\n", in, RasGetErrorAndWarningCode());
            return 1;
        }
        double t0 = bench::Now();
        int ok = KomaCompactFrames(compact);
        double t1 = bench::Now();
        if (!ok) {
            fprintf(stderr, "%s failed\n", argv[1]);
            return 1;
        }
        bench::KeepBest(&best, r, t1 - t0);
    }
    DocSetName(0, out);
    DeleteFileA(out);
    if (!DocSave(nullptr, OptFileDlgRecord())) {
        fprintf(stderr, "save failed: error %d\n", RasGetErrorAndWarningCode());
        return 1;
    }
    printf("frames=%d op_ms=%.0f file_ms=%.0f\n", DocGet(0)->frameCount, best, best);
    return 0;
}
