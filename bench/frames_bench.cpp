// The frame commands Compact and CellSize on an animation (not shipped; run by
// bench/run_frames.sh beside gifsicle -O2 and convert -coalesce):
//   frames_bench compact|cellsize IN OUT RUNS
// Each run reads IN through the raster core into frames as the program opens a picture
// (24-bit tiles, offsets fitted to the canvas), runs the compaction engine over them and
// puts its frames in place of the old ones (the command's work but its undo records,
// which live with the documents of the application), and for compact writes the result
// as the GIF OUT as the program saves it (no compaction of the save's own). Printed, as
// name=value fields, best of RUNS: op_ms, the command's work alone; file_ms, reading +
// command (+ writing, for compact), the whole work the peer's run stands for; read_ms and
// write_ms, the best reading and writing alone. For
// cellsize OUT is written after the last run, untimed (the peer writes nothing).
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"
#include "frame_compact.h"

namespace {

struct Animation {
    KomaRecord *frames;  // count records, RasMalloc block; their pictures owned
    int count;           // frames read
    int width, height;   // the canvas, fitted to the frames
    DWORD fileFlags;     // RAS_FILE_LOOP as read
    int loopCount;       // repeat count as read
    int type;            // the type index the file was read with
};

void FreeAnimation(Animation *a)
{
    for (int i = 0; a->frames && i < a->count; i++) {
        TileImageFree(a->frames[i].image);
        PlaneFree(a->frames[i].alpha);
    }
    RasFree(a->frames);
    memset(a, 0, sizeof *a);
}

// The offsets moved so that none is negative, the canvas the union of the frames (as the
// document store fits its canvas).
void FitCanvas(Animation *a)
{
    int minX = 0, minY = 0, w = 0, h = 0;
    for (int i = 0; i < a->count; i++) {
        if (a->frames[i].x < minX)
            minX = a->frames[i].x;
        if (a->frames[i].y < minY)
            minY = a->frames[i].y;
    }
    for (int i = 0; i < a->count; i++) {
        KomaRecord *k = &a->frames[i];
        k->x -= minX;
        k->y -= minY;
        if (k->x + k->width > w)
            w = k->x + k->width;
        if (k->y + k->height > h)
            h = k->y + k->height;
    }
    a->width = w;
    a->height = h;
}

// IN read into frames: each entry's picture becomes tiles and is freed at once.
bool Read(const char *path, Animation *a)
{
    RasFileData data;
    bool ok = false;
    memset(a, 0, sizeof *a);
    memset(&data, 0, sizeof data);
    if (!RasFileLoadData(path, nullptr, 0, &data) || data.typeIndex == 0 || data.komaCount < 1 || !data.koma)
        goto done;
    if ((int64_t)data.komaCount * (int64_t)sizeof(KomaRecord) > 0x7FFFFFFF)
        goto done;
    a->frames = (KomaRecord *)RasMalloc(data.komaCount * (int)sizeof(KomaRecord));
    if (!a->frames)
        goto done;
    memset(a->frames, 0, data.komaCount * sizeof(KomaRecord));
    for (int i = 0; i < data.komaCount; i++) {
        RasFileKoma *e = &data.koma[i];
        KomaRecord *k = &a->frames[i];
        k->image = e->image ? TileImageFromDib(e->image) : nullptr;
        if (!k->image)
            goto done;
        a->count++;
        if (e->alpha && !(k->alpha = PlaneFromBytes(k->image->width, k->image->height, e->alpha)))
            goto done;
        RasFree(e->image);
        RasFree(e->alpha);
        e->image = nullptr;
        e->alpha = nullptr;
        k->x = e->x;
        k->y = e->y;
        k->width = k->image->width;
        k->height = k->image->height;
        k->flags = e->flags & (KOMA_TRANSPARENT | KOMA_USERINPUT | KOMA_INTERLACE | KOMA_DISPOSE_MASK);
        k->keyColor = RGB(e->keyRed, e->keyGreen, e->keyBlue);
        k->delay = e->delay;
    }
    a->fileFlags = data.flags & RAS_FILE_LOOP;
    a->loopCount = data.loopCount;
    a->type = data.typeIndex;
    FitCanvas(a);
    ok = true;
done:
    RasFileFreeData(&data);
    if (!ok)
        FreeAnimation(a);
    return ok;
}

// The engine's frames in place of the old ones, as the command puts them.
bool Compact(Animation *a, int compact)
{
    KomaCompactOut *out = (int64_t)a->count * (int64_t)sizeof(KomaCompactOut) > 0x7FFFFFFF
                              ? nullptr
                              : (KomaCompactOut *)RasMalloc(a->count * (int)sizeof(KomaCompactOut));
    if (!out || !KomaCompactList(a->frames, a->count, a->width, a->height, compact, 0, out)) {
        RasFree(out);
        return false;
    }
    for (int i = 0; i < a->count; i++) {
        KomaRecord *k = &a->frames[i];
        KomaCompactOut *o = &out[i];
        TileImageFree(k->image);
        PlaneFree(k->alpha);
        k->image = o->image;
        k->alpha = o->alpha;
        k->x = o->x;
        k->y = o->y;
        k->width = o->image->width;
        k->height = o->image->height;
        k->flags = (k->flags & ~(KOMA_DISPOSE_MASK | KOMA_TRANSPARENT)) | ((uint32_t)o->disposal << KOMA_DISPOSE_SHIFT) |
                   (o->transparent ? KOMA_TRANSPARENT : 0);
        k->keyColor = o->keyColor;
    }
    RasFree(out);
    FitCanvas(a);
    return true;
}

// The frames written as the program saves a GIF (local palettes, the loop as read).
bool Write(const char *path, Animation *a)
{
    RasFileData data;
    // (as the program's save of a GIF: each frame reduced to 8 bits as the record is made)
    bool ok = KomaFramesToRecord8(a->frames, a->count, a->width, a->height,
                                 KOMA_TRANSPARENT | KOMA_USERINPUT | KOMA_INTERLACE | KOMA_DISPOSE_MASK, &data);
    if (ok) {
        data.flags = a->fileFlags | RAS_FILE_LOCALPALETTE;
        data.loopCount = a->loopCount;
        DeleteFileA(path);
        ok = RasFileSaveDataWithType(path, 1, &data, a->type) != 0;
    }
    RasFileFreeData(&data);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || (strcmp(argv[1], "compact") && strcmp(argv[1], "cellsize"))) {
        fprintf(stderr, "usage: frames_bench compact|cellsize IN OUT [RUNS]\n");
        return 2;
    }
    int compact = strcmp(argv[1], "compact") == 0;
    const char *in = argv[2], *out = argv[3];
    int runs = argc > 4 ? atoi(argv[4]) : 1;
    if (PixHubInitialize(1, nullptr, nullptr) != 1) {
        fprintf(stderr, "raster core did not start\n");
        return 1;
    }
#ifndef _WIN64
    // The 32-bit figures are taken where 32-bit code runs through an emulator, under which
    // the end of a thread has taken the process down: the GIF writer stays on one thread.
    RasSetBandThreads(1);
#endif
    double bestOp = 1e30, bestFile = 1e30, bestRead = 1e30, bestWrite = 1e30;
    int frames = 0;
    for (int r = 0; r < runs || r < 1; r++) {
        Animation a;
        double t0 = bench::Now();
        if (!Read(in, &a)) {
            fprintf(stderr, "reading %s failed: error %d\n", in, RasGetErrorAndWarningCode());
            return 1;
        }
        double t1 = bench::Now();
        if (!Compact(&a, compact)) {
            fprintf(stderr, "%s failed: error %d\n", argv[1], RasGetErrorAndWarningCode());
            return 1;
        }
        double t2 = bench::Now();
        bool last = r + 1 >= runs;
        if ((compact || last) && !Write(out, &a)) {
            fprintf(stderr, "writing %s failed: error %d\n", out, RasGetErrorAndWarningCode());
            return 1;
        }
        double t3 = bench::Now();
        bench::KeepBest(&bestOp, r, t2 - t1);
        bench::KeepBest(&bestFile, r, compact ? t3 - t0 : t2 - t0);
        bench::KeepBest(&bestRead, r, t1 - t0);
        bench::KeepBest(&bestWrite, r, t3 - t2);
        frames = a.count;
        FreeAnimation(&a);
    }
    printf("frames=%d op_ms=%.0f file_ms=%.0f read_ms=%.0f write_ms=%.0f\n", frames, bestOp, bestFile, bestRead,
           bestWrite);
    return 0;
}
