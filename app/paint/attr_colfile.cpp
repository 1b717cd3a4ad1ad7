/*
 * The palette table's colour file and the distinct colours of a picture. The file sits in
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

int AttrCollectColors(const BMIF *image, COLORREF **list)
{
    *list = nullptr;
    if (!image || image->biBitCount != 24 || image->biWidth <= 0 || image->biHeight == 0)
        return -1;
    int width = image->biWidth, height = image->biHeight < 0 ? -image->biHeight : image->biHeight;
    int stride = RasStride(width, 24);
    const BYTE *bits = RasBmifBits(image);
    // red -> green -> 32-byte bit set by blue, pieces made when first needed
    BYTE ***set = (BYTE ***)RasMalloc(256 * sizeof(BYTE **));
    int result = -1, count = 0;
    COLORREF *out = nullptr;
    if (!set)
        return -1;
    memset(set, 0, 256 * sizeof(BYTE **));
    for (int y = 0; y < height; y++) {
        const BYTE *p = bits + (size_t)y * stride;
        uint32_t prev = 0xFFFFFFFFu;
        for (int x = 0; x < width; x++, p += 3) {
            uint32_t c = p[0] | (p[1] << 8) | ((uint32_t)p[2] << 16);
            if (c == prev)
                continue;
            prev = c;
            BYTE b = p[0], gr = p[1], r = p[2];
            BYTE **greens = set[r];
            if (!greens) {
                greens = set[r] = (BYTE **)RasMalloc(256 * sizeof(BYTE *));
                if (!greens)
                    goto done;
                memset(greens, 0, 256 * sizeof(BYTE *));
            }
            BYTE *blues = greens[gr];
            if (!blues) {
                blues = greens[gr] = (BYTE *)RasMalloc(32);
                if (!blues)
                    goto done;
                memset(blues, 0, 32);
            }
            BYTE bit = (BYTE)(0x80 >> (b & 7));
            if (!(blues[b >> 3] & bit)) {
                blues[b >> 3] |= bit;
                count++;
            }
        }
    }
    out = (COLORREF *)RasMalloc(count > 0 ? count * 4 : 4);
    if (!out)
        goto done;
    {
        int k = 0;
        for (int r = 0; r < 256; r++) {
            if (!set[r])
                continue;
            for (int gr = 0; gr < 256; gr++) {
                const BYTE *blues = set[r][gr];
                if (!blues)
                    continue;
                for (int i = 0; i < 32; i++) {
                    if (!blues[i])
                        continue;
                    for (int j = 0; j < 8; j++)
                        if (blues[i] & (0x80 >> j))
                            out[k++] = RGB(r, gr, i * 8 + j);
                }
            }
        }
    }
    result = count;
done:
    for (int r = 0; r < 256; r++) {
        if (!set[r])
            continue;
        for (int gr = 0; gr < 256; gr++)
            if (set[r][gr])
                RasFree(set[r][gr]);
        RasFree(set[r]);
    }
    RasFree(set);
    if (result < 0 && out) {
        RasFree(out);
        out = nullptr;
    }
    *list = out;
    return result;
}
