// Text and system helpers of zlvutil that need none of its state.
#include "util_internal.h"

#include <stdlib.h>

#include "zlvutil.h"

int UtilKindOf(DWORD platformId, DWORD major, DWORD minor)
{
    if (platformId == VER_PLATFORM_WIN32_WINDOWS) {
        if (major != 4)
            return ZLV_KIND_9X_OTHER;
        if (minor < 10)
            return ZLV_KIND_95;
        // Version 4.10 fails the test above and stops here; 4.90 falls through to ZLV_KIND_ME.
        if (minor < 90)
            return ZLV_KIND_98;
        return ZLV_KIND_ME;
    }
    if (platformId == VER_PLATFORM_WIN32_NT) {
        if (major < 3)
            return ZLV_KIND_NT_OLD;
        if (major == 3)
            return ZLV_KIND_NT3;
        if (major == 4)
            return ZLV_KIND_NT4;
        return ZLV_KIND_NT5_UP;
    }
    return 0;
}

UINT UtilTextCodePage(int language)
{
    return language ? kUtilJapaneseCodePage : CP_ACP;
}

// The result comes from malloc, so the caller releases it with free; null means that allocation
// failed, while null text gives an empty string.
WCHAR *UtilWideDup(const char *text, UINT codePage)
{
    if (!text)
        text = "";
    // Length -1 counts the terminating zero too, so n needs no extra element.
    int n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (n <= 0) {
        // (a code page the system lacks: take the bytes as they are)
        codePage = CP_ACP;
        // codePage itself was switched, so the conversion below uses the page this size was
        // measured for.
        n = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
        // Room for the terminator alone: the failed conversion then ends as an empty string.
        if (n <= 0)
            n = 1;
    }
    auto *w = static_cast<WCHAR *>(malloc(sizeof(WCHAR) * (size_t)n));
    if (!w)
        return nullptr;
    if (MultiByteToWideChar(codePage, 0, text, -1, w, n) <= 0)
        w[0] = 0;
    return w;
}
