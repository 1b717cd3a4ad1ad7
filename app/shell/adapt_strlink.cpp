/*
 * Stand-in for StrResolveLink until the helper library that resolves shortcuts through
 * zlvOle is part of the build: the shell link object read directly.
 */
#include "shell.h"
#include <objbase.h>
#include <shlobj.h>
#include <string.h>

int StrResolveLink(char *path, int pathSize)
{
    size_t n = strlen(path);
    if (n < 4 || lstrcmpiA(path + n - 4, ".lnk"))
        return 0;
    int done = 0;
    IShellLinkA *link = nullptr;
    IPersistFile *file = nullptr;
    HRESULT init = CoInitialize(nullptr);
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   (void **)&link))) {
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void **)&file))) {
            WCHAR wide[MAX_PATH];
            MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH);
            char target[MAX_PATH];
            if (SUCCEEDED(file->Load(wide, STGM_READ)) &&
                SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, 0)) && target[0]) {
                lstrcpynA(path, target, pathSize);
                done = 1;
            }
            file->Release();
        }
        link->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return done;
}
