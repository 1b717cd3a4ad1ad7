// Library entry routine of the format plug-ins.
#include "fmtentry.h"

namespace {

LONG g_attachCount = 0;       // process and thread attaches not yet matched by a detach
HINSTANCE g_module = nullptr; // module handle given at the last attach

}  // namespace

extern "C" {

BOOL FmtEntryStep(LONG *counter, DWORD reason)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
    case DLL_THREAD_ATTACH:
        if (*counter < 0)
            return FALSE;
        ++*counter;
        return TRUE;
    case DLL_PROCESS_DETACH:
    case DLL_THREAD_DETACH:
        if (*counter <= 0)
            return FALSE;
        --*counter;
        return TRUE;
    default:
        return FALSE;
    }
}

HINSTANCE FmtModuleHandle(void)
{
    return g_module;
}

LONG FmtAttachCount(void)
{
    return g_attachCount;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH || reason == DLL_THREAD_ATTACH)
        g_module = instance;
    return FmtEntryStep(&g_attachCount, reason);
}

}  // extern "C"
