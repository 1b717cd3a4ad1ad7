// viewpick.dll's entry: the module that holds the dialogs and badges.
#include <windows.h>

#include "vp_internal.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_vpModule = module;
    return TRUE;
}
