// fmtMVSN: the thumbnail database files MV.MVSD. The raster core's thumbnail store reads
// and writes them through OpenSn, InfoDataSn and CloseSn; opened as a picture a database
// becomes a contact sheet of its thumbnails.
#include <string.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "mvsn.h"
#include "pixhub.h"

extern "C" {

void WINAPI LibVerMVSN(char *version)
{
    memcpy(version, "1.13.07", 8);
}

void WINAPI LibTypeTextMVSN(char *japanese, char *english)
{
    strcpy(japanese, "Mosavi ｻﾑﾈｲﾙ");
    strcpy(english, "Mosavi Thumbnair");
}

void WINAPI LibCopyrightMVSN(char *copyright)
{
    strcpy(copyright, FMT_COPYRIGHT_TEXT);
}

DWORD WINAPI LibBitPerPixelMVSN(void)
{
    return 0x80808089;
}

RasLibraryFlags WINAPI LibTypeMVSN(void)
{
    return RAS_LIB_MULTIKOMA | RAS_LIB_TRANSPARENT;
}

int WINAPI LibInitMVSN(void)
{
    return 1;
}

int WINAPI LibEpilogueMVSN(void)
{
    return 1;
}

int WINAPI ChkMVSN(const char *path)
{
    if (!path || GetRasFileSize(path) <= MVSN_HEADER)
        return 0;
    char head[8];
    if (!LoadRasFile(path, head, 8) || memcmp(head, "SKMV", 4) != 0)
        return 0;
    return memcmp(head + 4, "2.56", 4) == 0 || memcmp(head + 4, "2.55", 4) == 0 || MvsnIsOldVersion(head + 4);
}

int WINAPI OpenSnMVSN(RasSamnair *store, const char *path, int first)
{
    return MvsnOpen(store, path, first);
}

BMIF *WINAPI InfoDataSnMVSN(RasSamnair *store, const char *name, DWORD position, DWORD offset, int big)
{
    return MvsnInfoData(store, name, position, offset, big);
}

int WINAPI CloseSnMVSN(RasSamnair *store, int write)
{
    return MvsnClose(store, write);
}

int WINAPI LoadMVSN(const char *path, RasFileData *data)
{
    return MvsnLoadSheet(path, data);
}

}  // extern "C"
