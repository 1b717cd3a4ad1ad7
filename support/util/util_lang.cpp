// The language flag, message boxes, the system family code and pop-up menus.
#include <stdlib.h>

#include "util_internal.h"
#include "zlvutil.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

int g_language;      // 0 English, nonzero Japanese
int g_optionValue;   // passed on to zlvOle with the language
int g_windowsKind;   // 0 until known

typedef int(WINAPI *ChgOptionProc)(int language, int value);

// zlvOle's option entry: the copy already loaded in the process, else the one beside
// this library (by full path); null when there is none.
ChgOptionProc ClipAndDragOptionEntry()
{
    HMODULE ole = GetModuleHandleA("zlvOle.dll");
    if (!ole) {
        char path[MAX_PATH + 16];
        DWORD n = GetModuleFileNameA(UtilModule(), path, MAX_PATH);
        if (n == 0 || n >= MAX_PATH)
            return nullptr;
        char *slash = path + n;
        while (slash > path && slash[-1] != '\\' && slash[-1] != '/')
            slash--;
        lstrcpyA(slash, "zlvOle.dll");
        // (kept loaded: the option it stores must stay for the life of the process)
        ole = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (!ole)
            return nullptr;
    }
    return (ChgOptionProc)(void *)GetProcAddress(ole, "ClipAndDragChgOption");
}

}  // namespace

HINSTANCE UtilModule()
{
    return (HINSTANCE)&__ImageBase;
}

extern "C" {

int WINAPI ZlvUtilChgOption(int language, int value)
{
    g_language = language;
    g_optionValue = value;
    ChgOptionProc entry = ClipAndDragOptionEntry();
    return entry ? entry(language, value) : language;
}

int WINAPI ZlvUtilGetLanguage(void)
{
    return g_language;
}

int WINAPI ZlvMsgBox(HWND owner, const char *text, const char *caption, UINT type, int language)
{
    WORD langId = language ? MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)   // 1041
                           : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033
    UINT cp = UtilTextCodePage(language);
    WCHAR *wText = UtilWideDup(text, cp);
    WCHAR *wCaption = caption ? UtilWideDup(caption, cp) : nullptr;
    int result = 0;
    if (wText && (wCaption || !caption))
        result = MessageBoxExW(owner, wText, wCaption, type, langId);
    free(wText);
    free(wCaption);
    return result;
}

int WINAPI ZlvGetWindowsKind(void)
{
    if (g_windowsKind)
        return g_windowsKind;
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&v))
        return 0;
#pragma GCC diagnostic pop
    // (an unknown platform is not kept: it gives 0 every time)
    g_windowsKind = UtilKindOf(v.dwPlatformId, v.dwMajorVersion, v.dwMinorVersion);
    return g_windowsKind;
}

BOOL WINAPI ZlvTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                              const RECT *rect)
{
    BOOL result = TrackPopupMenu(menu, flags, x, y, reserved, window, rect);
    DestroyMenu(menu);
    return result;
}

}  // extern "C"
