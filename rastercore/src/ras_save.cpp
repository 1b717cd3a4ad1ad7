// Save front end: transparency preparation, bit-depth negotiation against the type's
// save-depth mask, and one numbered file per frame for types that hold one picture.
#include <stdio.h>
#include <string.h>

#include "ras_registry.h"

namespace {

// Depths a picture can have, shallow to deep.
const int kDepths[] = {1, 4, 8, 16, 24, 32};
const int kDepthCount = sizeof(kDepths) / sizeof(kDepths[0]);

int MaskHas(DWORD mask, int bits)
{
    return bits >= 1 && bits <= 32 && (mask & (1u << (bits - 1))) != 0;
}

int FrameDepth(const RasFileKoma *k)
{
    return k->image ? k->image->biBitCount : 0;
}

// Makes alpha planes and key colours fit what the type stores; 0 on failure.
int PrepareTransparency(const RasLibraryEntry *e, RasFileData *data)
{
    if (e->flags & RAS_LIB_USEALPHADATA) {
        if (!(e->flags & RAS_LIB_TRANSPARENT))
            return RasKeyColorToAlphaAll(data);
        return 1;
    }
    return RasFlattenAlphaIfAny(data);
}

// Brings every frame to a depth the type can store: the deepest frame's depth, then
// deeper ones, then shallower ones. 0 when none works.
int NegotiateDepth(DWORD mask, RasFileData *data)
{
    int deepest = 0, allStorable = 1;
    for (int i = 0; i < data->komaCount; i++) {
        int bits = FrameDepth(&data->koma[i]);
        if (bits > deepest)
            deepest = bits;
        if (!MaskHas(mask, bits))
            allStorable = 0;
    }
    if (allStorable)
        return 1;
    int order[1 + 2 * kDepthCount], n = 0;
    order[n++] = deepest;
    for (int i = 0; i < kDepthCount; i++)
        if (kDepths[i] > deepest)
            order[n++] = kDepths[i];
    for (int i = kDepthCount - 1; i >= 0; i--)
        if (kDepths[i] < deepest)
            order[n++] = kDepths[i];
    for (int i = 0; i < n; i++)
        if (MaskHas(mask, order[i]) && RasConvDataBitPerPixel(data, order[i]))
            return 1;
    return 0;
}

// Writes each frame as a file of its own: the path itself for the first, then the base
// followed by the frame number and the extension.
int SavePerFrame(const char *path, int index, const RasLibraryEntry *e, RasFileData *data)
{
    int pathLen = (int)strlen(path);
    const char *ext = "";
    int baseLen = pathLen;
    if (GetRasFileType(path, 0) == index) {
        ext = e->spec + 1;
        baseLen = pathLen - (int)strlen(ext);
    }
    int nameSize = pathLen + 32;
    char *name = (char *)RasMalloc(nameSize);
    if (!name) {
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    int count = data->komaCount;
    RasFileKoma *frames = data->koma;
    int32_t width = data->width, height = data->height;
    int result = 0;
    for (int i = 0; i < count; i++) {
        RasFileKoma *k = &frames[i];
        data->komaCount = 1;
        data->koma = k;
        data->width = k->x + (k->image ? k->image->biWidth : 0);
        data->height = k->y + (k->image ? k->image->biHeight : 0);
        if (i == 0)
            lstrcpynA(name, path, nameSize);
        else
            snprintf(name, nameSize, "%.*s%05d%s", baseLen, path, i, ext);
        result = e->save(name, data);
        if (!result)
            break;
    }
    data->komaCount = count;
    data->koma = frames;
    data->width = width;
    data->height = height;
    RasFree(name);
    return result;
}

// Index of the type whose spec is "*.bmp" in any case, or 0.
int BmpType(void)
{
    for (int i = 1; i < RasRegCount(); i++)
        if (RasTextCompareNoCase(RasRegEntry(i)->spec, "*.bmp") == 0)
            return i;
    return 0;
}

}  // namespace

extern "C" {

int WINAPI RasFileSaveDataWithType(const char *path, int flag, RasFileData *data, int index)
{
    RasLibraryEntry *e = index >= 1 ? RasRegActive(index) : nullptr;
    if (!path || !*path || !data || data->komaCount < 1 || !data->koma || !e || !e->save) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    data->progress = nullptr;
    data->owner = RasRegOwner();
    if (flag)
        data->flags |= RAS_FILE_INTERACTIVE;
    else
        data->flags &= ~(DWORD)RAS_FILE_INTERACTIVE;
    if (!PrepareTransparency(e, data))
        return 0;
    if (!NegotiateDepth(e->depthMask, data))
        return 0;
    if (data->resX == 0 || data->resY == 0)
        RasGetLibraryDefDotPer100Inch(index, &data->resX, &data->resY);
    if (e->flags & RAS_LIB_MULTIKOMA)
        return e->save(path, data);
    return SavePerFrame(path, index, e, data);
}

int WINAPI RasFileSaveData(const char *path, int flag, RasFileData *data)
{
    return RasFileSaveDataWithType(path, flag, data, path ? GetRasFileType(path, 0) : 0);
}

int WINAPI RasFileSaveBmpData(const char *path, const BMIF *bmif)
{
    if (!bmif) {
        RasSetErrorAndWarningCode(RasErrCannotSave);
        return 0;
    }
    // The save may replace the frame's picture, so it works on a copy of the caller's.
    int size = RasGetBMIFSize(bmif);
    RasFileData data;
    ZeroMemory(&data, sizeof(data));
    data.mark = RAS_LAYOUT_MARK;
    data.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    BMIF *copy = size > 0 ? (BMIF *)RasMalloc(size) : nullptr;
    if (!data.koma || !copy) {
        RasFree(data.koma);
        RasFree(copy);
        RasSetErrorAndWarningCode(RasErrNoMemory);
        return 0;
    }
    memcpy(copy, bmif, size);
    ZeroMemory(data.koma, sizeof(RasFileKoma));
    data.koma[0].image = copy;
    data.komaCount = 1;
    data.width = bmif->biWidth;
    data.height = bmif->biHeight < 0 ? -bmif->biHeight : bmif->biHeight;
    int result = RasFileSaveDataWithType(path, 0, &data, BmpType());
    RasFileFreeData(&data);
    return result;
}

}  // extern "C"
