// The library entry routine of sksub.
#include "shell.h"

int AppLibraryEntry(HINSTANCE module, DWORD reason);

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    return AppLibraryEntry(module, reason);
}
