/*
 * The palette table's colour file. The file sits in
 * the shared temporary folder, where any program may write it: its count is believed only
 * when the file really holds that many colours, and a damaged file is read as no file and
 * left as it is.
 */
#include "attr.h"

#include "zlvvm.h"

#include <stdint.h>
#include <string.h>

int AttrColFilePath(char *out, int size)
{
    const char *dir = ZlvVMgetTempDir();
    return StrJoinPath(dir ? dir : "", "skgmdef.col", out, size);
}

int AttrColFileRead(const char *path, COLORREF **list)
{
    *list = nullptr;
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    int n = 0;
    COLORREF *colours = nullptr;
    LARGE_INTEGER size;
    int32_t count = 0;
    DWORD got = 0;
    if (!GetFileSizeEx(f, &size) || size.QuadPart < 4)
        goto done;
    if (!ReadFile(f, &count, 4, &got, nullptr) || got != 4)
        goto done;
    // the count must be positive, within what a picture can hold and within the file
    if (count < 1 || count > ATTR_COLFILE_MAX || (int64_t)count * 4 > size.QuadPart - 4)
        goto done;
    colours = (COLORREF *)RasMalloc(count * 4);
    if (!colours)
        goto done;
    if (!ReadFile(f, colours, (DWORD)count * 4, &got, nullptr) || got != (DWORD)count * 4) {
        RasFree(colours);
        colours = nullptr;
        goto done;
    }
    for (int i = 0; i < count; i++)
        colours[i] &= 0x00FFFFFF;
    n = count;
done:
    CloseHandle(f);
    *list = colours;
    return n;
}

int AttrColFileWrite(const char *path, int n, const COLORREF *list)
{
    if (n < 1 || !list)
        return 0;
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    int32_t count = n;
    DWORD put = 0;
    int ok = WriteFile(f, &count, 4, &put, nullptr) && put == 4;
    if (ok) {
        // 0x00BBGGRR little-endian: red, green, blue, zero, whatever the list held above
        const int chunk = 4096;
        uint32_t buffer[chunk];
        for (int i = 0; ok && i < n; i += chunk) {
            int m = n - i < chunk ? n - i : chunk;
            for (int k = 0; k < m; k++)
                buffer[k] = list[i + k] & 0x00FFFFFF;
            ok = WriteFile(f, buffer, (DWORD)m * 4, &put, nullptr) && put == (DWORD)m * 4;
        }
    }
    CloseHandle(f);
    if (!ok)
        DeleteFileA(path);
    return ok;
}
