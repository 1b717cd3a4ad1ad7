// Benchmark of the JPG plug-in (not a test): decodes a JPEG file to a binary PPM or
// encodes a binary PPM as a JPEG file at quality 85, through LoadJPG and SaveJPG.
//
//   jpeg_bench decode IN.jpg OUT.ppm [REPEATS]
//   jpeg_bench encode IN.ppm OUT.jpg [REPEATS]
//
// Output, one line: "op_ms=<best time of the plug-in entry> file_ms=<the same with the
// PPM read or written>"; the case runs REPEATS times (default 3) and the best is kept.
//
// A decode makes a new picture, as opening a file does: its fresh memory is timed. An
// encode saves a picture that is in memory already, as saving a document does: the
// picture is made once before the clock starts (one untimed read of the PPM, which also
// brings its pages in), and each run reads the PPM into it again (timed, as cjpeg's
// reading is) before the save. "new_ms" is the untimed first read into a fresh picture,
// for information.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "fmtjpg.h"
#include "pixhub.h"

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: jpeg_bench decode|encode IN OUT [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 4 ? atoi(argv[4]) : 3;
#ifndef _WIN64
    // The 32-bit figures are taken where 32-bit code runs through an emulator, under which
    // threads have taken the process down: the JPEG codec stays on the calling thread.
    RasSetBandThreads(1);
#endif
    double bestOp = 1e30, bestFile = 1e30, newMs = 0;
    BMIF *pic = nullptr;  // the picture an encode saves (made once)
    if (strcmp(argv[1], "decode") != 0) {
        double t = bench::Now();
        pic = bench::ReadPpm(argv[2]);
        newMs = bench::Now() - t;
        if (!pic) {
            fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
    }
    for (int r = 0; r < repeats; ++r) {
        double t0 = bench::Now(), t1, t2;
        if (strcmp(argv[1], "decode") == 0) {
            RasFileData d{};
            d.mark = RAS_LAYOUT_MARK;
            if (!LoadJPG(argv[2], &d)) {
                fprintf(stderr, "cannot decode %s\n", argv[2]);
                return 1;
            }
            t1 = bench::Now();
            if (!bench::WritePpm(argv[3], d.koma[0].image)) {
                fprintf(stderr, "cannot write %s\n", argv[3]);
                return 1;
            }
            t2 = bench::Now();
            RasFileFreeData(&d);
            bestOp = t1 - t0 < bestOp ? t1 - t0 : bestOp;
        } else {
            BMIF *b = bench::ReadPpm(argv[2], pic);
            if (!b) {
                fprintf(stderr, "cannot read %s\n", argv[2]);
                return 1;
            }
            t1 = bench::Now();
            RasFileData d{};  // (the picture stays ours: not freed with the record)
            d.mark = RAS_LAYOUT_MARK;
            d.jpegQuality = 85;
            d.komaCount = 1;
            d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
            memset(d.koma, 0, sizeof(RasFileKoma));
            d.koma[0].image = b;
            d.width = b->biWidth;
            d.height = b->biHeight;
            if (!SaveJPG(argv[3], &d)) {
                fprintf(stderr, "cannot encode %s\n", argv[3]);
                return 1;
            }
            t2 = bench::Now();
            d.koma[0].image = nullptr;
            RasFileFreeData(&d);
            bestOp = t2 - t1 < bestOp ? t2 - t1 : bestOp;
        }
        bestFile = t2 - t0 < bestFile ? t2 - t0 : bestFile;
    }
    RasFree(pic);
    if (newMs > 0)
        printf("op_ms=%.1f file_ms=%.1f new_ms=%.1f\n", bestOp, bestFile, newMs);
    else
        printf("op_ms=%.1f file_ms=%.1f\n", bestOp, bestFile);
    return 0;
}
