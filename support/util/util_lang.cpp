// The language flag, message boxes, the system family code and pop-up menus.
#include <stdlib.h>

#include "util_internal.h"
#include "util_tree.h"
#include "zlvutil.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

int g_language;      // 0 English, nonzero Japanese
int g_optionValue;   // passed on to zlvOle with the language
int g_windowsKind;   // 0 until known

typedef int(WINAPI *ChgOptionProc)(int language, int value);

// zlvOle: the copy already loaded in the process, else the one beside this library (by
// full path); null when there is none. (Kept loaded: the option it stores must stay for
// the life of the process.)
HMODULE OleModule()
{
    HMODULE ole = GetModuleHandleA("zlvOle.dll");
    if (ole)
        return ole;
    char path[MAX_PATH + 16];
    DWORD n = GetModuleFileNameA(UtilModule(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return nullptr;
    char *slash = path + n;
    while (slash > path && slash[-1] != '\\' && slash[-1] != '/')
        slash--;
    lstrcpyA(slash, "zlvOle.dll");
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

template <typename F> void Bind(HMODULE module, F *entry, const char *name)
{
    *entry = module ? reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

HINSTANCE UtilModule()
{
    return (HINSTANCE)&__ImageBase;
}

const UtilOleEntries *UtilOle()
{
    static UtilOleEntries entries;
    static int bound;
    if (!bound) {
        HMODULE ole = OleModule();
        Bind(ole, &entries.accept, "CDDragAcceptFiles");
        Bind(ole, &entries.unaccept, "CDDragUnacceptFiles");
        Bind(ole, &entries.setFiles, "CDDragSetFiles");
        Bind(ole, &entries.shellName, "GetSHDisplayName");
        bound = ole != nullptr;
    }
    return &entries;
}

extern "C" {

int WINAPI ZlvUtilChgOption(int language, int value)
{
    g_language = language;
    g_optionValue = value;
    ChgOptionProc entry;
    Bind(OleModule(), &entry, "ClipAndDragChgOption");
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
