// Path rules of zlvVM: the temporary folder, joins and mailbox names.
#include "vm_internal.h"

#include <stdio.h>
#include <string.h>

#include "strutil.h"
#include "zlvdir.h"

namespace {

// The candidate <windows>\<sub> when it is (or, with make, becomes) a folder.
bool TryCandidate(const char *windowsDir, const char *sub, bool make, char *out)
{
    char path[kVmFolderSize];
    if (!VmJoin(path, sizeof(path), windowsDir, sub))
        return false;
    if (!ZlvAlreadyDirectory(path) && !(make && CreateDirectoryA(path, nullptr)))
        return false;
    VmDropTrailingBackslash(path);
    strcpy(out, path);
    return true;
}

}  // namespace

void VmDropTrailingBackslash(char *path)
{
    int n = (int)strlen(path);
    if (n > 0 && StrFindChar(path, n, '\\', 0) == n - 1)
        path[n - 1] = 0;
}

int VmJoin(char *out, int outSize, const char *folder, const char *name)
{
    size_t n = strlen(folder);
    // (a plain byte test: every folder joined here ends in "tmp", "temp", ".vm" or a
    // root's backslash, never in a double-byte character)
    const char *fmt = (n > 0 && folder[n - 1] == '\\') ? "%s%s" : "%s\\%s";
    int w = snprintf(out, (size_t)outSize, fmt, folder, name);
    return w >= 0 && w < outSize;
}

void VmWorkOutTempDir(const char *windowsDir, char *out)
{
    char windows[kVmFolderSize] = "";
    if (windowsDir && strlen(windowsDir) < sizeof(windows)) {
        strcpy(windows, windowsDir);
        VmDropTrailingBackslash(windows);
    }
    if (windows[0] && (TryCandidate(windows, "tmp", false, out) ||
                       TryCandidate(windows, "temp", true, out)))
        return;
    strcpy(out, "temp");
    if (!ZlvAlreadyDirectory(out))
        CreateDirectoryA(out, nullptr);
}

int VmMailboxWindow(const char *name, DWORD *window)
{
    // "zlvvm" + digits + ".vm": the digits are what lies between
    size_t n = strlen(name);
    if (n <= 8)
        return 0;
    size_t digits = n - 8;
    if (digits > 8)
        return 0;  // not a 32-bit handle: leave the folder alone
    DWORD v = 0;
    for (size_t i = 5; i < 5 + digits; i++) {
        char c = name[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return 0;
        v = v * 16 + (DWORD)d;
    }
    *window = v;
    return 1;
}
