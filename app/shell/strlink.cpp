// StrResolveLink: a shortcut path replaced by its target.
#include "strutil.h"

#include <string.h>

#include "zlvole.h"

extern "C" int StrResolveLink(char *path, int pathSize)
{
    if (!path || pathSize <= 0)
        return 0;
    int n = (int)strnlen(path, (size_t)pathSize);
    if (n >= pathSize || n < 5)
        return 0;
    // ".lnk" at the end, not inside a double-byte character.
    int dot = StrFindChar(path, n, '.', 0);
    if (dot != n - 4 || lstrcmpiA(path + dot, ".lnk") != 0)
        return 0;
    char target[MAX_PATH + 4];
    WIN32_FIND_DATAA find;
    memset(target, 0, sizeof(target));
    if (!GetLinkTargetFile(path, target, &find))
        return 0;
    target[MAX_PATH - 1] = 0;
    int t = (int)strlen(target);
    if (t == 0 || t >= pathSize)
        return 0;
    memcpy(path, target, (size_t)t + 1);
    return 1;
}
