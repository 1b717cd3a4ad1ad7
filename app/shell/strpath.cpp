// StrPathOnDiskCase: a path spelled as the file system stores it.
#include "strutil.h"

#include <string.h>

#include "zlvdir.h"

namespace {

const int kMaxPath = 1024; // paths live in buffers of at most 1,024 bytes

bool Append(char *built, int *len, const char *part, int n)
{
    if (*len + n >= kMaxPath)
        return false;
    memcpy(built + *len, part, (size_t)n);
    *len += n;
    built[*len] = 0;
    return true;
}

bool HasWildcard(const char *part, int n)
{
    for (int i = 0; i < n; i++) {
        if (TextIsDbcsPair(part + i)) {
            i++;
            continue;
        }
        if (part[i] == '*' || part[i] == '?')
            return true;
    }
    return false;
}

// Replaces the last component of built (starting at partStart) by the name that the
// file system stores, when the joined path is found.
void TakeStoredName(char *built, int *len, int partStart)
{
    char record[ZLV_FIND_RECORD_SIZE];
    HANDLE find = INVALID_HANDLE_VALUE;
    if (!ZlvFindFirstFile(&find, built, record))
        return;
    const char *name = ZlvFindGetFname(record);
    int n = name ? (int)strlen(name) : 0;
    if (n > 0 && partStart + n < kMaxPath) {
        memcpy(built + partStart, name, (size_t)n);
        *len = partStart + n;
        built[*len] = 0;
    }
    ZlvFindClose(find);
}

} // namespace

extern "C" void StrPathOnDiskCase(char *out, int outSize, const char *path)
{
    if (!out || outSize <= 0)
        return;
    out[0] = 0;
    if (!path || !path[0])
        return;
    char built[kMaxPath];
    int len = 0;
    built[0] = 0;
    const char *p = path;
    bool network = p[0] == '\\' && p[1] == '\\';
    if (network) {
        Append(built, &len, "\\\\", 2);
        p += 2;
    } else if (p[0] == '\\') {
        Append(built, &len, "\\", 1); // root of the current drive
        p++;
    }
    bool endsWithSeparator = len > 0;
    bool first = true;
    while (*p) {
        // Next component: up to a backslash that is not the trail byte of a pair.
        const char *q = p;
        while (*q && *q != '\\')
            q += TextIsDbcsPair(q) ? 2 : 1;
        int n = (int)(q - p);
        if (n > 0) {
            // (a separator we wrote ourselves: the last byte of a name may be the trail
            // byte 0x5C of a double-byte character)
            if (!endsWithSeparator && len > 0 && !Append(built, &len, "\\", 1))
                break;
            int partStart = len;
            if (!Append(built, &len, p, n))
                break;
            endsWithSeparator = false;
            bool drive = first && !network && len == 2 && built[1] == ':';
            if (drive) {
                if (!Append(built, &len, "\\", 1))
                    break;
                endsWithSeparator = true;
            } else if (!network && !HasWildcard(p, n)) {
                TakeStoredName(built, &len, partStart);
            }
            first = false;
        }
        p = *q ? q + 1 : q;
    }
    int n = len < outSize - 1 ? len : outSize - 1;
    memcpy(out, built, (size_t)n);
    out[n] = 0;
}
