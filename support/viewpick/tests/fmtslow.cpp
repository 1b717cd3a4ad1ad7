// A test picture type whose loader takes seconds: a file that starts with "SLOW" and a
// decimal count of tenths of a second. The loader waits that long in steps of 100 ms,
// asking the progress callback between steps (a 0 answer stops it), then gives a
// 64 x 48 24-bit picture of one colour. A file that starts with "SLOWFAIL" fails after
// the wait.
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include "pixhub.h"

extern "C" {

void WINAPI LibVerSLOW(char *version) { strcpy(version, "1.00.00"); }
void WINAPI LibCopyrightSLOW(char *copyright) { strcpy(copyright, "test type"); }
void WINAPI LibTypeTextSLOW(char *japanese, char *english)
{
    strcpy(japanese, "遅い絵");
    strcpy(english, "Slow picture");
}
RasLibraryFlags WINAPI LibTypeSLOW(void) { return (RasLibraryFlags)0; }
DWORD WINAPI LibBitPerPixelSLOW(void) { return 0x800080; }
int WINAPI LibDelayOneSecSLOW(void) { return 100; }
void WINAPI LibDefDotPer100InchSLOW(int32_t *x, int32_t *y)
{
    *x = 0;
    *y = 0;
}

int WINAPI ChkSLOW(const char *path)
{
    char head[5] = {0};
    LoadRasFile(path, head, 4);
    return memcmp(head, "SLOW", 4) == 0;
}

int WINAPI LoadSLOW(const char *path, RasFileData *data)
{
    char head[32] = {0};
    LoadRasFile(path, head, sizeof head - 1);
    bool fail = strncmp(head, "SLOWFAIL", 8) == 0;
    int tenths = atoi(head + (fail ? 8 : 4));
    for (int i = 0; i < tenths; i++) {
        Sleep(100);
        if (!RasFileRWchk(tenths, i + 1, data->progress))
            return 0;
    }
    if (fail)
        return 0;
    data->koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
    if (!data->koma)
        return 0;
    ZeroMemory(data->koma, sizeof(RasFileKoma));
    BMIF *b = RasCreateClearBMIFStruct(1, 24, 64, 48);
    if (!b) {
        RasFree(data->koma);
        data->koma = nullptr;
        return 0;
    }
    BYTE *bits = RasBmifBits(b);
    for (int i = 0; i < RasStride(64, 24) * 48; i += 3) {
        bits[i] = 0x30;
        bits[i + 1] = 0x90;
        bits[i + 2] = 0xE0;
    }
    data->koma[0].image = b;
    data->komaCount = 1;
    data->width = 64;
    data->height = 48;
    return 1;
}

}  // extern "C"
