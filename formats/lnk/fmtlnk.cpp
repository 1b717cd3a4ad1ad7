// fmtLNK: a Windows shortcut file opens as the picture it points at. The shortcut is
// resolved by zlvOle and its target loaded by the raster core's own load front end, so
// every type the program reads (another shortcut too) is reachable through it.
#include <string.h>

#include <objbase.h>

#include "fmtcopyright.h"
#include "fmtentry.h"
#include "fmtlnk.h"
#include "pixhub.h"
#include "zlvole.h"

namespace {

const int kTarget = MAX_PATH;  // target path buffer

// Depth of shortcut loads under way on this thread, and whether one of them hit the
// limit: then every level fails, so that no level hands back what the fallback made of
// an inner shortcut.
__thread int g_depth = 0;
__thread int g_tooDeep = 0;

int EndsInLnk(const char *path)
{
    size_t n = strlen(path);
    if (n < 5)
        return 0;
    // ('.' is never the second byte of a double-byte character, and the three letters
    // after a lone '.' are characters of their own)
    const char *e = path + n - 4;
    return e[0] == '.' && (e[1] | 0x20) == 'l' && (e[2] | 0x20) == 'n' && (e[3] | 0x20) == 'k';
}

// The shortcut's target into target (kTarget bytes); 1 when the file is a shortcut.
// The component object library is started for the call when the thread has not
// started it, so that a shortcut resolves in any program.
int ResolveShortcut(const char *path, char *target)
{
    target[0] = 0;
    if (!path || !EndsInLnk(path))
        return 0;
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    WIN32_FIND_DATAA find;
    int ok = GetLinkTargetFile(path, target, &find);
    if (SUCCEEDED(com))
        CoUninitialize();
    target[kTarget - 1] = 0;
    return ok;
}

}  // namespace

extern "C" {

void WINAPI LibVerLNK(char *version) { strcpy(version, "1.00.00"); }
void WINAPI LibCopyrightLNK(char *copyright) { strcpy(copyright, FMT_COPYRIGHT_TEXT); }
void WINAPI LibTypeTextLNK(char *japanese, char *english)
{
    strcpy(japanese, "Windows LNK (ショートカット)");
    strcpy(english, "Windows LNK (ShortCut)");
}
DWORD WINAPI LibBitPerPixelLNK(void) { return 0x80808089; }

int WINAPI ChkLNK(const char *path)
{
    char target[kTarget];
    return ResolveShortcut(path, target);
}

int WINAPI LoadLNK(const char *path, RasFileData *data)
{
    if (!data)
        return 0;
    char target[kTarget];
    if (!ResolveShortcut(path, target) || !target[0]) {
        RasFileFreeData(data);
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    if (g_depth >= FMTLNK_MAX_DEPTH) {
        // a loop of shortcuts, or a chain too deep to be meant
        g_tooDeep = 1;
        RasFileFreeData(data);
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        return 0;
    }
    g_depth++;
    int ok = RasFileLoadData(target, data->progress, 0, data);
    g_depth--;
    if (g_tooDeep) {
        if (ok)
            RasFileFreeData(data);
        ok = 0;
        RasSetErrorAndWarningCode(RasErrOpenFailed);
        if (g_depth == 0)
            g_tooDeep = 0;
    }
    return ok;
}

}  // extern "C"
