/*
 * The frame compaction engine, without window code: a document's frames compacted
 * (Compact: each frame cropped to what it changes on the canvas; walked here over the
 * tiles, frame by frame, with the raster core's rules and result) or handed to the raster
 * core's decompaction (CellSize: each frame widened to the whole canvas), and the frames
 * that come back as tiled pictures. The frame commands (koma_compact.cpp) put the result into
 * the document with its undo records; the benchmark programs of both builds call it
 * directly. Library skkoma.
 */
#ifndef SK_FRAME_COMPACT_H
#define SK_FRAME_COMPACT_H

#include <windows.h>
#include <stdint.h>
#include "pixhub.h"
#include "tiles.h"
#include <commdlg.h> /* (the document records name the Open dialog's records) */
#include "../shell/doc.h"

/* One frame as the compaction gives it back. */
typedef struct KomaCompactOut {
    TileImage *image;     /* the frame's new 24-bit picture; the caller owns it */
    Plane *alpha;         /* its alpha (255 opaque), null = opaque; the caller owns it */
    int32_t x;            /* its left edge on the canvas */
    int32_t y;            /* its top edge on the canvas */
    int32_t disposal;     /* disposal method 0-7 */
    int32_t transparent;  /* 1 when the transparent colour is in use */
    COLORREF keyColor;    /* the transparent colour */
} KomaCompactOut;

/* Runs the compaction (compact 1) or decompaction (compact 0, sameBack as the CellSize
   setting says) over count frames on a width x height canvas. On success every out[i]
   holds frame i's result (free with KomaCompactOutFree) and the answer is 1; on any
   failure nothing is left in out (all null) and the answer is 0. The frames are only read. */
int KomaCompactList(const KomaRecord *frames, int count, int width, int height, int compact, int sameBack,
                    KomaCompactOut *out);
void KomaCompactOutFree(KomaCompactOut *out, int count);

/* The raster core's record of count frames (pictures, alphas, offsets, transparency,
   disposal, delay) on a width x height canvas; flagMask picks the KOMA_* flags carried.
   1 on success; on failure the record holds the entries made so far (its komaCount says
   how many) for RasFileFreeData. */
int KomaFramesToRecord(const KomaRecord *frames, int count, int width, int height, uint32_t flagMask,
                       RasFileData *data);
/* The same record with every picture reduced to 8 bits (the key colour moved with it) as
   RasConvDataBitPerPixel(data, 8) reduces a record, frame by frame while it is made: what
   saving a GIF does, with one frame's 24-bit picture in memory at a time instead of all. */
int KomaFramesToRecord8(const KomaRecord *frames, int count, int width, int height, uint32_t flagMask,
                        RasFileData *data);

/* tests: compaction calls in place of the raster core's (null: the raster core's) */
void KomaSetCompactorsForTest(int(WINAPI *compact)(RasFileData *), int(WINAPI *decompact)(RasFileData *, int));

#endif
