// Capability queries: what each registered type can store and which routines it has.
// Every answer comes from the type table; no plug-in is called.
#include <stdio.h>
#include <string.h>

#include "ras_registry.h"

namespace {

// Answers questions about a type by its index in the sorted registry table and leaves that table
// unchanged. Except for the default resolution, lookups go through RasRegActive, so an index out
// of range or an entry no longer registered gives 0. The values were stored when BindEntry or
// ResolveAlias filled the entry, so PixHubInitialize must have built the table first.
const char kPixhubName[] = "PIXHUB.DLL";
const char kPixhubVersion[] = "2.28.00";
const char kPixhubCopyright[] = "Copyright (C) Zelvar Creation. All rights reserved.";

int FlagOf(int index, RasLibraryFlags bit)
{
    RasLibraryEntry *e = RasRegActive(index);
    return (e && (e->flags & bit)) ? 1 : 0;
}

// An active type other than the fallback.
RasLibraryEntry *NonFallback(int index)
{
    // The spec "*.*" sorts before any "*." plus letter or digit, which keeps the fallback at index
    // 0.
    return index == 0 ? nullptr : RasRegActive(index);
}

}  // namespace

// Each exported query differs only in the bit it tests; FlagOf reduces the masked value to 1 or 0.
#define RAS_FLAG_QUERY(name, bit) \
    int WINAPI name(int index) { return FlagOf(index, bit); }

extern "C" {

RAS_FLAG_QUERY(RasIsLibraryMultiKoma, RAS_LIB_MULTIKOMA)
RAS_FLAG_QUERY(RasIsLibraryAnimation, RAS_LIB_ANIMATION)
RAS_FLAG_QUERY(RasIsLibraryRoop, RAS_LIB_ROOP)
RAS_FLAG_QUERY(RasIsLibraryInterlace, RAS_LIB_INTERLACE)
RAS_FLAG_QUERY(RasIsLibraryTransparent, RAS_LIB_TRANSPARENT)
RAS_FLAG_QUERY(RasIsLibraryDelay, RAS_LIB_DELAY)
RAS_FLAG_QUERY(RasIsLibraryDisposM, RAS_LIB_DISPOSM)
RAS_FLAG_QUERY(RasIsLibraryOffset, RAS_LIB_OFFSET)
RAS_FLAG_QUERY(RasIsLibraryUserInput, RAS_LIB_USERINPUT)
RAS_FLAG_QUERY(RasIsLibraryFileAuthor, RAS_LIB_FILEAUTHOR)
RAS_FLAG_QUERY(RasIsLibraryFileTitle, RAS_LIB_FILETITLE)
RAS_FLAG_QUERY(RasIsLibraryFileCopyright, RAS_LIB_FILECOPYRIGHT)
RAS_FLAG_QUERY(RasIsLibraryFileSoftware, RAS_LIB_FILESOFTWARE)
RAS_FLAG_QUERY(RasIsLibraryFileDescription, RAS_LIB_FILEDESCRIPTION)
RAS_FLAG_QUERY(RasIsLibraryKomaComment, RAS_LIB_KOMACOMMENT)
RAS_FLAG_QUERY(RasIsLibraryUseConv, RAS_LIB_USECONV)
RAS_FLAG_QUERY(RasIsLibraryUseLocalPalette, RAS_LIB_USELOCALPALETTE)
RAS_FLAG_QUERY(RasIsLibraryNeedChkNameExt, RAS_LIB_NEEDCHKNAMEEXT)
RAS_FLAG_QUERY(RasIsLibraryRoopDefault, RAS_LIB_ROOPDEFAULT)
RAS_FLAG_QUERY(RasIsLibraryQuality, RAS_LIB_QUALITY)
RAS_FLAG_QUERY(RasIsLibraryCompactKomaData, RAS_LIB_COMPACTKOMADATA)
RAS_FLAG_QUERY(RasIsLibraryUseMoveOffset, RAS_LIB_USEMOVEOFFSET)
RAS_FLAG_QUERY(RasIsLibraryNoUseBeforeView, RAS_LIB_NOUSEBEFOREVIEW)
RAS_FLAG_QUERY(RasIsLibraryNoUseMVViewTry, RAS_LIB_NOUSEMVVIEWTRY)
RAS_FLAG_QUERY(RasIsLibraryVector, RAS_LIB_VECTOR)
RAS_FLAG_QUERY(RasIsLibraryUseAlphaData, RAS_LIB_USEALPHADATA)

int WINAPI RasGetLibraryDelayOneSec(int index)
{
    RasLibraryEntry *e = RasRegActive(index);
    return e ? e->delayOneSec : 0;
}

int WINAPI RasGetLibraryDefDotPer100Inch(int index, int32_t *x, int32_t *y)
{
    // RasRegEntry checks only the range, so a type released by PixHubEpilogue still reports its
    // resolution.
    RasLibraryEntry *e = RasRegEntry(index);
    // Both axes must be positive: a stored 9600 by 0 counts as unknown, so both outputs become
    // 7200 and the result is 0.
    int known = e && e->defResX > 0 && e->defResY > 0;
    if (x)
        *x = known ? e->defResX : 7200;
    if (y)
        *y = known ? e->defResY : 7200;
    return known;
}

int WINAPI RasHasLoadRtn(int index)
{
    RasLibraryEntry *e = NonFallback(index);
    // A vector loader alone is enough. An alias passes too, since ResolveAlias copies its target's
    // loaders.
    return (e && (e->load || e->loadVector)) ? 1 : 0;
}

int WINAPI RasHasSaveRtn(int index)
{
    RasLibraryEntry *e = NonFallback(index);
    return (e && e->save) ? 1 : 0;
}

int WINAPI RasHasGetFrameRtn(int index)
{
    RasLibraryEntry *e = NonFallback(index);
    // Reading frames takes all three routines. ResolveAlias does not copy these, so an alias
    // answers from its own module's exports.
    return (e && e->multiOpen && e->multiClose && e->multiGetFrame) ? 1 : 0;
}

int WINAPI RasGetLibraryVersion(int index, char *name, char *version, char *copyright)
{
    if (name)
        name[0] = 0;
    if (version)
        version[0] = 0;
    // A negative index asks about the core library itself and works even with an empty table.
    if (index < 0) {
        if (name)
            strcpy(name, kPixhubName);
        if (version)
            strcpy(version, kPixhubVersion);
        if (copyright)
            strcpy(copyright, kPixhubCopyright);
        return 1;
    }
    RasLibraryEntry *e = RasRegActive(index);
    if (!e)
        return 0;
    // Skipping "*." turns "*.BMP" into "fmtBMP.DLL"; the fallback's "*.*" would leave "*", hence
    // the fixed NONE.
    if (name)
        sprintf(name, "fmt%s.DLL", index == 0 ? "NONE" : e->spec + 2);
    if (version)
        strcpy(version, e->version);
    if (copyright)
        strcpy(copyright, e->copyright);
    return 1;
}

}  // extern "C"
