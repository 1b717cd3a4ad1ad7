// Path rules of zlvVM: the temporary folder, joins and mailbox names.
#include "vm_internal.h"

#include <stdio.h>
#include <string.h>

#include "zlvdir.h"

namespace {

// Shift-JIS lead and trail bytes: the program's texts are CP932 whatever the system's
// code page, so the test does not depend on the locale.
bool IsLead(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsTrail(unsigned char b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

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

int VmFindChar(const char *text, int len, char c, int first)
{
    int found = -1;
    for (int i = 0; i < len && text[i]; i++) {
        auto b = (unsigned char)text[i];
        if (i + 1 < len && IsLead(b) && IsTrail((unsigned char)text[i + 1])) {
            i++;  // a pair is one character and never matches
            continue;
        }
        if (text[i] == c) {
            found = i;
            if (first)
                break;
        }
    }
    return found;
}

void VmDropTrailingBackslash(char *path)
{
    int n = (int)strlen(path);
    if (n > 0 && VmFindChar(path, n, '\\', 0) == n - 1)
        path[n - 1] = 0;
}

int VmJoin(char *out, int outSize, const char *folder, const char *name)
{
    size_t n = strlen(folder);
    // (a trailing 0x5C byte counts as a backslash here even when it is a trail byte:
    // such a folder name cannot end in a double-byte character under Windows anyway)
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
