// Stub plug-ins for the registry tests. STUB_CODE names the type; STUB_HAS_* pick which
// entries exist; what the entries answer comes from environment variables
// REGSTUB_<code>_<key>, and what they were asked goes to REGSTUB_LOG, so a test can set
// up a folder of plug-ins and follow the calls.
#include <windows.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pixhub.h"

#define STUB_CAT2(a, b) a##b
#define STUB_CAT(a, b) STUB_CAT2(a, b)
#define E(word) STUB_CAT(word, STUB_CODE)
#define STUB_STR2(a) #a
#define STUB_STR(a) STUB_STR2(a)
#define CODE_TEXT STUB_STR(STUB_CODE)

namespace {

[[maybe_unused]] int EnvInt(const char *key, int fallback)
{
    char name[64], value[64];
    snprintf(name, sizeof(name), "REGSTUB_%s_%s", CODE_TEXT, key);
    DWORD n = GetEnvironmentVariableA(name, value, sizeof(value));
    if (n == 0 || n >= sizeof(value))
        return fallback;
    return (int)strtoul(value, nullptr, 0);
}

[[maybe_unused]] void Log(const char *format, ...)
{
    char line[1200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    static char all[32768];
    DWORD n = GetEnvironmentVariableA("REGSTUB_LOG", all, sizeof(all));
    if (n >= sizeof(all))
        n = 0;
    all[n] = 0;
    if (n + strlen(line) + 1 < sizeof(all))
        strcat(all, line);
    SetEnvironmentVariableA("REGSTUB_LOG", all);
}

[[maybe_unused]] char *Text(const char *s)
{
    char *p = (char *)RasMalloc((int)strlen(s) + 1);
    if (p)
        strcpy(p, s);
    return p;
}

}  // namespace

extern "C" {

void WINAPI E(LibVer)(char *version) { strcpy(version, "9.99.99"); }
void WINAPI E(LibCopyright)(char *copyright) { strcpy(copyright, "stub " CODE_TEXT); }

#ifdef STUB_HAS_TEXT
void WINAPI E(LibTypeText)(char *japanese, char *english)
{
    strcpy(japanese, CODE_TEXT "の画像");
    strcpy(english, CODE_TEXT " picture");
}
#endif

#ifdef STUB_HAS_LIBTYPE
RasLibraryFlags WINAPI E(LibType)(void) { return (RasLibraryFlags)EnvInt("FLAGS", 0); }
DWORD WINAPI E(LibBitPerPixel)(void) { return (DWORD)EnvInt("MASK", 0x800080); }
int WINAPI E(LibDelayOneSec)(void) { return EnvInt("DELAY", 100); }
void WINAPI E(LibDefDotPer100Inch)(int32_t *x, int32_t *y)
{
    *x = EnvInt("RESX", 0);
    *y = EnvInt("RESY", 0);
}
#endif

#ifdef STUB_HAS_LIBINIT
int WINAPI E(LibInit)(void)
{
    Log("init:%s;", CODE_TEXT);
    return 1;
}
int WINAPI E(LibEpilogue)(void)
{
    Log("epi:%s;", CODE_TEXT);
    return 1;
}
#endif

#ifdef STUB_HAS_CHK
// Accepts a file whose first bytes are STUB_MAGIC.
int WINAPI E(Chk)(const char *path)
{
    char head[8] = {0};
    int n = (int)strlen(STUB_MAGIC);
    LoadRasFile(path, head, n);
    Log("chk:%s;", CODE_TEXT);
    return memcmp(head, STUB_MAGIC, n) == 0;
}
#endif

#if defined(STUB_HAS_LOAD) || defined(STUB_HAS_LOAD2)
// LOAD 0: FRAMES frames of WIDTH x HEIGHT at BITS; 1: fails after leaving blocks and
// values in the record; 2: fails cleanly.
static int StubLoad(const char *path, RasFileData *data)
{
    int mode = EnvInt("LOAD", 0);
    Log("load:%s:%08x:%d;", CODE_TEXT, (unsigned)data->flags, data->mark);
    if (mode == 2)
        return 0;
    int frames = mode == 1 ? 2 : EnvInt("FRAMES", 1);
    int width = EnvInt("WIDTH", 8), height = EnvInt("HEIGHT", 4), bits = EnvInt("BITS", 8);
    data->koma = (RasFileKoma *)RasMalloc(frames * (int)sizeof(RasFileKoma));
    if (!data->koma)
        return 0;
    ZeroMemory(data->koma, frames * sizeof(RasFileKoma));
    data->komaCount = frames;
    for (int i = 0; i < frames; i++) {
        data->koma[i].image = RasCreateClearBMIFStruct(1, bits, width, height);
        data->koma[i].flags = (DWORD)EnvInt("KOMAFLAGS", 0);
    }
    data->width = width;
    data->height = height;
    data->resX = EnvInt("LOADRESX", 0);
    data->resY = EnvInt("LOADRESY", 0);
    if (mode == 1) {
        data->author = Text("left behind");
        data->loopCount = 77;
        data->width = 999;
        return 0;
    }
    return 1;
}
#endif

#ifdef STUB_HAS_LOAD
int WINAPI E(Load)(const char *path, RasFileData *data) { return StubLoad(path, data); }
#endif
#ifdef STUB_HAS_LOAD2
int WINAPI E(Load2)(const char *path, RasFileData *data) { return StubLoad(path, data); }
#endif

#ifdef STUB_HAS_SAVE
// Logs the path, the frames' depths and the canvas, and writes a small file.
int WINAPI E(Save)(const char *path, RasFileData *data)
{
    // Per frame: depth, then A when it has an alpha plane and K when its key colour is valid.
    char depths[256] = "";
    for (int i = 0; i < data->komaCount && i < 16; i++) {
        const RasFileKoma *k = &data->koma[i];
        char one[16];
        snprintf(one, sizeof(one), "%s%d%s%s", i ? "," : "", k->image ? k->image->biBitCount : 0,
                 k->alpha ? "A" : "", (k->flags & RAS_KOMA_KEYVALID) ? "K" : "");
        strcat(depths, one);
    }
    Log("save:%s:%s:%d:%s:%dx%d:%08x:%d,%d;", CODE_TEXT, path, data->komaCount, depths, data->width,
        data->height, (unsigned)data->flags, data->resX, data->resY);
    SaveRasFile(path, CODE_TEXT, (int)strlen(CODE_TEXT));
    return EnvInt("SAVERESULT", 1);
}
int WINAPI E(SaveOpt)(HWND owner, DWORD *option)
{
    *option = 0x5A5A;
    return 1;
}
int WINAPI E(GetDefSaveOpt)(DWORD *option)
{
    *option = 0x1234;
    return 1;
}
int WINAPI E(LibLZWset)(int on)
{
    Log("lzw:%s:%d;", CODE_TEXT, on);
    return 1;
}
#endif

#ifdef STUB_HAS_VECTOR
// A vector picture 200 x 100 in its own units.
int WINAPI E(LoadVector)(const char *path, struct VecFileData *vec)
{
    BYTE *v = (BYTE *)vec;
    int32_t w = 200, h = 100;
    memcpy(v + 12, &w, 4);
    memcpy(v + 16, &h, 4);
    int32_t mark, flags;
    memcpy(&mark, v + 48, 4);
    memcpy(&flags, v + 52, 4);
    Log("loadvec:%s:%d:%d;", CODE_TEXT, mark, flags);
    return EnvInt("VECRESULT", 1);
}
#endif

#ifdef STUB_HAS_MULTI
// A file of three frames read one at a time.
int WINAPI E(MultiOpen)(const char *path, RasFileMultiData *multi)
{
    Log("mopen:%s:%d;", CODE_TEXT, multi->mark);
    multi->known = 3;
    multi->current = EnvInt("CURRENT", -1);
    multi->width = 8;
    multi->height = 4;
    return 1;
}
void WINAPI E(MultiClose)(RasFileMultiData *multi) { Log("mclose:%s;", CODE_TEXT); }
BMIF *WINAPI E(MultiGetFrame)(RasFileMultiData *multi, int frame)
{
    Log("mget:%d;", frame);
    return RasCreateClearBMIFStruct(1, 8, 8, 4);
}
#endif

}  // extern "C"
