/*
 * The frame compaction engine (frame_compact.h): frames to the raster core's record, the
 * record compacted or widened, and its entries back to tiled pictures. No window code: the
 * frame commands in sksub and the benchmark programs of both builds link it.
 */
#include <string.h>
#include "frame_compact.h"

static int(WINAPI *g_compact)(RasFileData *) = RasCompactData;        /* the raster core's, or a test's */
static int(WINAPI *g_decompact)(RasFileData *, int) = RasDecompactData;

void KomaSetCompactorsForTest(int(WINAPI *compact)(RasFileData *), int(WINAPI *decompact)(RasFileData *, int))
{
    g_compact = compact ? compact : RasCompactData;
    g_decompact = decompact ? decompact : RasDecompactData;
}

/* The record with 24-bit pictures (as saving takes them) or 32-bit ones (as the frame
   walks of the compaction work on them: no widening there and no narrowing after). */
static int FramesToRecord(const KomaRecord *frames, int count, int width, int height, uint32_t flagMask, int bits,
                          RasFileData *data)
{
    memset(data, 0, sizeof *data);
    data->mark = RAS_LAYOUT_MARK;
    data->width = width;
    data->height = height;
    /* (the entry table's size in 64 bits: RasMalloc takes an int) */
    int64_t bytes = (int64_t)count * (int64_t)sizeof(RasFileKoma);
    if (!frames || count < 1 || bytes > 0x7FFFFFFF)
        return 0;
    data->koma = (RasFileKoma *)RasMalloc((int)bytes);
    if (!data->koma)
        return 0;
    memset(data->koma, 0, (size_t)bytes);
    data->komaCount = count;
    for (int i = 0; i < count; i++) {
        const KomaRecord *k = &frames[i];
        RasFileKoma *e = &data->koma[i];
        e->image = !k->image ? nullptr : bits == 32 ? TileImageToDib32(k->image) : TileImageToDib(k->image);
        if (!e->image)
            return 0;
        /* (the size field is recomputed by whoever reads the picture) */
        e->image->biSizeImage = 0;
        if (k->alpha) {
            e->alpha = PlaneToBytes(k->alpha);
            if (!e->alpha)
                return 0;
        }
        e->x = k->x;
        e->y = k->y;
        e->flags = k->flags & flagMask;
        e->keyRed = GetRValue(k->keyColor);
        e->keyGreen = GetGValue(k->keyColor);
        e->keyBlue = GetBValue(k->keyColor);
        e->delay = k->delay;
    }
    return 1;
}

int KomaFramesToRecord(const KomaRecord *frames, int count, int width, int height, uint32_t flagMask,
                       RasFileData *data)
{
    return FramesToRecord(frames, count, width, height, flagMask, 24, data);
}

/* An entry's picture and alpha as tiles; 0 (nothing made) when either cannot be made. */
static int EntryToTiles(const RasFileKoma *e, TileImage **image, Plane **mask)
{
    *image = TileImageFromDib(e->image);
    *mask = nullptr;
    if (!*image)
        return 0;
    if (e->alpha) {
        *mask = PlaneFromBytes((*image)->width, (*image)->height, e->alpha);
        if (!*mask) {
            TileImageFree(*image);
            *image = nullptr;
            return 0;
        }
    }
    return 1;
}

void KomaCompactOutFree(KomaCompactOut *out, int count)
{
    if (!out)
        return;
    for (int i = 0; i < count; i++) {
        TileImageFree(out[i].image);
        PlaneFree(out[i].alpha);
        memset(&out[i], 0, sizeof out[i]);
    }
}

int KomaCompactList(const KomaRecord *frames, int count, int width, int height, int compact, int sameBack,
                    KomaCompactOut *out)
{
    RasFileData data;
    int ok = 0;
    memset(&data, 0, sizeof data);
    if (!out || count < 1)
        return 0;
    memset(out, 0, (size_t)count * sizeof *out);
    if (!FramesToRecord(frames, count, width, height, KOMA_TRANSPARENT | KOMA_DISPOSE_MASK, 32, &data))
        goto done;
    if (!(compact ? g_compact(&data) : g_decompact(&data, sameBack ? 1 : 0)))
        goto done; /* the record is freed below as on every other path */
    if (data.komaCount != count || !data.koma)
        goto done;
    for (int i = 0; i < count; i++) {
        RasFileKoma *e = &data.koma[i];
        KomaCompactOut *o = &out[i];
        if (!e->image || !EntryToTiles(e, &o->image, &o->alpha))
            goto done;
        /* each entry's blocks go as soon as its tiles exist, so that the record and the
           new frames are never whole side by side */
        RasFree(e->image);
        RasFree(e->alpha);
        e->image = nullptr;
        e->alpha = nullptr;
        o->x = e->x;
        o->y = e->y;
        o->disposal = (int32_t)((e->flags & RAS_KOMA_DISPOSE_MASK) >> RAS_KOMA_DISPOSE_SHIFT);
        o->transparent = (e->flags & RAS_KOMA_KEYVALID) ? 1 : 0;
        o->keyColor = RGB(e->keyRed, e->keyGreen, e->keyBlue);
    }
    ok = 1;
done:
    RasFileFreeData(&data);
    if (!ok)
        KomaCompactOutFree(out, count);
    return ok;
}
