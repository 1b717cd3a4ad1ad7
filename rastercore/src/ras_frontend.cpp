// Load front ends: whole pictures, first frames, vector records and frame-by-frame
// reading, with the fallback plug-in behind every whole and first-frame load.
#include <string.h>

#include "ras_registry.h"

namespace {

// One missing axis is enough to ask for the type's default: 300 by 0 goes on to the lookup just as
// 0 by 0 does.
void FillDefaultResolution(int index, int32_t *resX, int32_t *resY)
{
    if (*resX != 0 && *resY != 0)
        return;
    RasGetLibraryDefDotPer100Inch(index, resX, resY);
}

// Clears a load record and fills what the front end owes every plug-in.
void PrepareRecord(RasFileData *data, RasProgressProc progress, int flag, int first)
{
    // This forgets whatever pointers the record held without releasing them, so a record that has
    // been through a load attempt must go through RasFileFreeData first.
    ZeroMemory(data, sizeof(*data));
    data->mark = RAS_LAYOUT_MARK;
    data->progress = progress;
    data->owner = RasRegOwner();
    if (flag)
        data->flags |= RAS_FILE_LOADFLAG;
    if (first)
        data->flags |= RAS_FILE_FIRSTONLY;
}

// Loads a file with one type, rendering vector pictures into the box. The picture's
// size goes to *width and *height. 0 on failure.
int LoadWithType(int index, int boxWidth, int boxHeight, int fit, const char *path, RasFileData *data,
                 int32_t *width, int32_t *height)
{
    // Index 0 is the fallback plug-in; LoadDetected passes it for its second attempt.
    RasLibraryEntry *e = RasRegActive(index);
    if (!e)
        return 0;
    int ok = 0;
    if (e->flags & RAS_LIB_VECTOR) {
        RasVecMakeToRasProc makeToRas = RasRegVecMakeToRas();
        RasVecFileFreeDataProc freeVec = RasRegVecFileFreeData();
        // Without the vector library nothing could render or release the vector record.
        if (!e->loadVector || !makeToRas || !freeVec)
            return 0;
        // The vector record is handled as raw bytes with fields at fixed offsets. They are read
        // with memcpy because a byte array promises no alignment for wider fields.
        BYTE vec[RAS_VEC_SIZE];
        ZeroMemory(vec, sizeof(vec));
        if (!e->loadVector(path, (VecFileData *)vec)) {
            // Released on failure too, since the loader may have stopped with part of the record
            // filled.
            freeVec((VecFileData *)vec);
            return 0;
        }
        // The size reported is that of the vector picture itself, not of the raster rendered into
        // the box. It has to be read before the vector record is freed.
        memcpy(width, vec + RAS_VEC_WIDTH, 4);
        memcpy(height, vec + RAS_VEC_HEIGHT, 4);
        // The raster goes into data, so the vector record can be released whether or not the
        // rendering worked.
        ok = makeToRas(data, boxWidth, boxHeight, fit, (VecFileData *)vec);
        freeVec((VecFileData *)vec);
    } else {
        // Other types fill data directly; the box and fit have no effect on them.
        if (!e->load || !e->load(path, data))
            return 0;
        *width = data->width;
        *height = data->height;
        ok = 1;
    }
    // The index here is the type that did the loading, so a picture read by the fallback gets the
    // defaults of type 0.
    if (ok)
        FillDefaultResolution(index, &data->resX, &data->resY);
    return ok;
}

// Detects the type with check and loads with it, then with the fallback. Whatever a
// failed attempt left in the record is released before the next; a load that fails
// leaves the record all zero.
int LoadDetected(const char *path, RasProgressProc progress, int flag, int first, int boxWidth,
                 int boxHeight, int fit, RasFileData *data, int32_t *width, int32_t *height)
{
    PrepareRecord(data, progress, flag, first);
    int type = GetRasFileType(path, 1);
    int ok = 0;
    // A detection result of 0 or less skips this attempt and goes straight to the fallback.
    if (type > 0) {
        ok = LoadWithType(type, boxWidth, boxHeight, fit, path, data, width, height);
        if (!ok) {
            // The order matters: preparing first would wipe the pointers and leak what they held.
            // Preparing again gives the fallback the same mark, progress, owner and flags as the
            // first attempt had.
            RasFileFreeData(data);
            PrepareRecord(data, progress, flag, first);
        }
    }
    if (!ok)
        ok = LoadWithType(0, boxWidth, boxHeight, fit, path, data, width, height);
    if (!ok) {
        RasFileFreeData(data);
        return 0;
    }
    // The detected type is kept even when the fallback did the loading: if type 5 is detected but
    // fails and type 0 succeeds, typeIndex is 5.
    data->typeIndex = type;
    return 1;
}

// Accepting null lets the front ends with fewer outputs share LoadFirst.
void SetOut(int32_t *out, int32_t value)
{
    if (out)
        *out = value;
}

// Loads with the first-frame flag, takes the first picture out of the record and releases the
// rest. The picture returned belongs to the caller; null means there is none.
BMIF *LoadFirst(const char *path, RasProgressProc progress, int boxWidth, int boxHeight, int fit,
                int32_t *outWidth, int32_t *outHeight, int32_t *outResX, int32_t *outResY,
                int32_t *outType, int32_t *outMore, int32_t *outInterlaced, int32_t *outFlag6)
{
    // Cleared before any check, so the early failure returns leave zeros in the outputs rather
    // than old values.
    SetOut(outWidth, 0);
    SetOut(outHeight, 0);
    SetOut(outResX, 0);
    SetOut(outResY, 0);
    SetOut(outType, 0);
    SetOut(outMore, 0);
    SetOut(outInterlaced, 0);
    SetOut(outFlag6, 0);
    if (!path || !*path)
        return nullptr;
    // Left uninitialised because LoadDetected prepares it before use. When that fails it has
    // already released the record, so the failure return below frees nothing.
    RasFileData data;
    int32_t width = 0, height = 0;
    if (!LoadDetected(path, progress, 0, 1, boxWidth, boxHeight, fit, &data, &width, &height))
        return nullptr;
    BMIF *image = nullptr;
    // A load can succeed without delivering a frame; the outputs then stay zero and null is
    // returned.
    if (data.komaCount > 0 && data.koma) {
        RasFileKoma *k = &data.koma[0];
        image = k->image;
        // Detaching the picture keeps it from being released with the record below.
        k->image = nullptr;
        // These come from LoadDetected's size outputs, not from data, so a vector picture reports
        // its own size and not the rendered one.
        SetOut(outWidth, width);
        SetOut(outHeight, height);
        SetOut(outResX, data.resX);
        SetOut(outResY, data.resY);
        SetOut(outType, data.typeIndex);
        // A yes or no, not a count: a record with 3 frames gives 1.
        SetOut(outMore, data.komaCount > 1);
        SetOut(outInterlaced, (k->flags & RAS_KOMA_INTERLACE) != 0);
        SetOut(outFlag6, (k->flags & RAS_KOMA_FLAG6) != 0);
    }
    RasFileFreeData(&data);
    return image;
}

// A cleared record, such as a failed open leaves, has typeIndex 0 and counts as not open, so
// fetching and closing both fail on it.
RasLibraryEntry *MultiEntry(const RasFileMultiData *multi)
{
    if (!multi || multi->typeIndex == 0)
        return nullptr;
    return RasRegActive(multi->typeIndex);
}

}  // namespace

extern "C" {

int WINAPI RasFileLoadDataWithFirstFlag(const char *path, RasProgressProc progress, int flag, int first,
                                        RasFileData *data)
{
    if (!data)
        return 0;
    if (!path || !*path) {
        ZeroMemory(data, sizeof(*data)); // a failed load always hands back a clear record
        return 0;
    }
    // LoadDetected writes through both pointers without a null check, so locals are needed
    // although this front end drops the sizes.
    int32_t width = 0, height = 0;
    return LoadDetected(path, progress, flag, first, RAS_VECTOR_BOX_W, RAS_VECTOR_BOX_H, 0, data, &width,
                        &height);
}

int WINAPI RasFileLoadData(const char *path, RasProgressProc progress, int flag, RasFileData *data)
{
    return RasFileLoadDataWithFirstFlag(path, progress, flag, 0, data);
}

// Any output pointer may be null; the box and fit matter only for vector types.
BMIF *WINAPI RasFileLoadFirstData3FromVec(const char *path, RasProgressProc progress, int boxWidth,
                                          int boxHeight, int fit, int32_t *outWidth, int32_t *outHeight,
                                          int32_t *outResX, int32_t *outResY, int32_t *outType,
                                          int32_t *outMore, int32_t *outInterlaced, int32_t *outFlag6)
{
    return LoadFirst(path, progress, boxWidth, boxHeight, fit, outWidth, outHeight, outResX, outResY, outType,
                     outMore, outInterlaced, outFlag6);
}

BMIF *WINAPI RasFileLoadFirstData2FromVec(const char *path, RasProgressProc progress, int boxWidth,
                                          int boxHeight, int fit, int32_t *outWidth, int32_t *outHeight,
                                          int32_t *outResX, int32_t *outResY, int32_t *outType,
                                          int32_t *outMore, int32_t *outInterlaced)
{
    return LoadFirst(path, progress, boxWidth, boxHeight, fit, outWidth, outHeight, outResX, outResY, outType,
                     outMore, outInterlaced, nullptr);
}

BMIF *WINAPI RasFileLoadFirstDataFromVec(const char *path, RasProgressProc progress, int boxWidth,
                                         int boxHeight, int fit, int32_t *outWidth, int32_t *outHeight,
                                         int32_t *outType, int32_t *outMore, int32_t *outInterlaced)
{
    return LoadFirst(path, progress, boxWidth, boxHeight, fit, outWidth, outHeight, nullptr, nullptr, outType,
                     outMore, outInterlaced, nullptr);
}

// Vector pictures are rendered into the standard box with fit 0, and their size is not reported.
BMIF *WINAPI RasFileLoadFirstData3(const char *path, RasProgressProc progress, int32_t *outResX,
                                   int32_t *outResY, int32_t *outType, int32_t *outMore,
                                   int32_t *outInterlaced, int32_t *outFlag6)
{
    return LoadFirst(path, progress, RAS_VECTOR_BOX_W, RAS_VECTOR_BOX_H, 0, nullptr, nullptr, outResX, outResY,
                     outType, outMore, outInterlaced, outFlag6);
}

BMIF *WINAPI RasFileLoadFirstData2(const char *path, RasProgressProc progress, int32_t *outResX,
                                   int32_t *outResY, int32_t *outType, int32_t *outMore,
                                   int32_t *outInterlaced)
{
    return LoadFirst(path, progress, RAS_VECTOR_BOX_W, RAS_VECTOR_BOX_H, 0, nullptr, nullptr, outResX, outResY,
                     outType, outMore, outInterlaced, nullptr);
}

BMIF *WINAPI RasFileLoadFirstData(const char *path, RasProgressProc progress, int32_t *outType,
                                  int32_t *outMore, int32_t *outInterlaced)
{
    return LoadFirst(path, progress, RAS_VECTOR_BOX_W, RAS_VECTOR_BOX_H, 0, nullptr, nullptr, nullptr, nullptr,
                     outType, outMore, outInterlaced, nullptr);
}

// There is no fallback here: a type without a vector loader fails. The caller's buffer must hold
// RAS_VEC_SIZE bytes, as that many are cleared.
int WINAPI RasFileLoadVecData(const char *path, RasProgressProc progress, int flag, struct VecFileData *vec)
{
    if (!path || !*path || !vec)
        return 0;
    BYTE *v = (BYTE *)vec;
    ZeroMemory(v, RAS_VEC_SIZE);
    DWORD mark = RAS_LAYOUT_MARK;
    DWORD flags = flag ? RAS_FILE_LOADFLAG : 0;
    HWND owner = RasRegOwner();
    // Written after the clearing and before the loader runs, so the plug-in finds them in place.
    // The pointer-sized fields are copied by sizeof, the others as 4 bytes.
    memcpy(v + RAS_VEC_MARK, &mark, 4);
    memcpy(v + RAS_VEC_FLAGS, &flags, 4);
    memcpy(v + RAS_VEC_OWNER, &owner, sizeof(owner));
    memcpy(v + RAS_VEC_PROGRESS, &progress, sizeof(progress));
    int type = GetRasFileType(path, 1);
    RasLibraryEntry *e = RasRegActive(type);
    if (!e || !e->loadVector || !e->loadVector(path, vec))
        return 0;
    int32_t index = type;
    // Stored after the load, so it replaces anything the plug-in put there.
    memcpy(v + RAS_VEC_TYPE, &index, 4);
    return 1;
}

int WINAPI RasFileMultiOpen(const char *path, RasProgressProc progress, RasFileMultiData *multi)
{
    if (!path || !*path || !multi)
        return 0;
    ZeroMemory(multi, sizeof(*multi));
    multi->mark = RAS_LAYOUT_MARK;
    multi->owner = RasRegOwner();
    multi->progress = progress;
    int type = GetRasFileType(path, 1);
    RasLibraryEntry *e = RasRegActive(type);
    // The fallback steps in only when the detected type cannot open frame by frame. If its
    // multiOpen exists but fails, the open fails without a second try.
    if (!e || !e->multiOpen)
        e = RasRegActive(0);
    if (!e || !e->multiOpen || !e->multiOpen(path, multi)) {
        ZeroMemory(multi, sizeof(*multi));
        return 0;
    }
    multi->typeIndex = type;
    FillDefaultResolution(type, &multi->resX, &multi->resY);
    return 1;
}

BMIF *WINAPI RasFileMultiGetFrame(RasFileMultiData *multi, int frame)
{
    // The null test must come before the switch, which reads known and current.
    if (!multi || frame < -4)
        return nullptr;
    // Negative numbers are commands. With current 2 and known 5, -1 gives 0, -2 gives 5, -3 gives
    // 3 and -4 gives 1. The range check then accepts 5, which equals known, but refuses 6.
    switch (frame) {
    case -1: frame = 0; break;
    case -2: frame = multi->known; break;
    case -3: frame = multi->current + 1; break;
    case -4: frame = multi->current - 1; break;
    default: break;
    }
    // Checked after the mapping: "current - 1" before the first frame would be negative.
    if (frame < 0 || frame > multi->known)
        return nullptr;
    RasLibraryEntry *e = MultiEntry(multi);
    if (!e || !e->multiGetFrame)
        return nullptr;
    // Nothing here changes current or known, so stepping with -3 and -4 relies on the plug-in to
    // update them.
    return e->multiGetFrame(multi, frame);
}

// A result of 1 says that the plug-in's close was called, not how it went.
int WINAPI RasFileMultiClose(RasFileMultiData *multi)
{
    RasLibraryEntry *e = MultiEntry(multi);
    if (!e || !e->multiClose)
        return 0;
    e->multiClose(multi);
    return 1;
}

}  // extern "C"

namespace {

// A type whose options may be asked for: 1 to the type count less one.
RasLibraryEntry *OptionEntry(int index)
{
    // Index 0, the fallback, has no options to ask for. With a count of 10, index 9 passes and 10
    // is refused.
    return index >= 1 && index <= RasRegCount() - 1 ? RasRegActive(index) : nullptr;
}

}  // namespace

extern "C" {

int WINAPI RasGetDefaultSaveOption(int index, DWORD *option)
{
    RasLibraryEntry *e = OptionEntry(index);
    // Any nonzero plug-in result becomes 1; an index out of range, a missing function and a
    // plug-in failure all give 0.
    return (e && e->getDefSaveOpt && e->getDefSaveOpt(option)) ? 1 : 0;
}

int WINAPI RasSetSaveOption(HWND owner, int index, DWORD *option)
{
    RasLibraryEntry *e = OptionEntry(index);
    return (e && e->saveOpt && e->saveOpt(owner, option)) ? 1 : 0;
}

// A result of 1 means only that the type has this switch and it was called.
int WINAPI RasSetLZWuse(int index, int on)
{
    RasLibraryEntry *e = OptionEntry(index);
    if (!e || !e->lzwSet)
        return 0;
    e->lzwSet(on);
    return 1;
}

}  // extern "C"
