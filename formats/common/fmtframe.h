/*
 * The one-frame record most single-picture plug-ins hand back after decoding.
 * Header-only: each plug-in compiles its own copy.
 */
#ifndef FMTFRAME_H
#define FMTFRAME_H

#include <string.h>

#include "pixhub.h"

/* Makes the record hold image as its only frame, at (x, y) on a canvas of width x height
   pixels. 1 on success: the record owns image (its frame array is a RasMalloc block).
   0 when out of memory: nothing changed, image stays the caller's and no error code is
   set (each caller reports it its own way). */
static inline int FmtSetSingleFrame(RasFileData *data, BMIF *image, int32_t x, int32_t y, int32_t width,
                                    int32_t height)
{
    RasFileKoma *koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    if (!koma)
        return 0;
    memset(koma, 0, sizeof(*koma));
    koma->x = x;
    koma->y = y;
    koma->image = image;
    data->komaCount = 1;
    data->koma = koma;
    data->width = width;
    data->height = height;
    return 1;
}

#endif /* FMTFRAME_H */
