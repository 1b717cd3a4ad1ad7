// Helpers shared by the benchmark programs (not shipped): a millisecond clock and binary
// PPM files read into and written from pictures through file mappings (the fastest way in
// and out under Wine, too). Header only: every benchmark is one source file.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "pixhub.h"

namespace bench {

// Milliseconds from the performance counter.
inline double Now()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

// A file's bytes through a read-only mapping.
struct MappedFile {
    HANDLE file;        // the open file, INVALID_HANDLE_VALUE when it did not open
    HANDLE mapping;     // its mapping, or null
    const BYTE *data;   // the mapped bytes, or null
    size_t size;        // bytes in the file
};

inline bool MapForReading(const char *path, MappedFile *m)
{
    memset(m, 0, sizeof(*m));
    m->file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (m->file == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    m->size = GetFileSize(m->file, &high);
    m->mapping = high ? nullptr : CreateFileMappingA(m->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    m->data = m->mapping ? (const BYTE *)MapViewOfFile(m->mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
    return m->data != nullptr;
}

inline void Unmap(MappedFile *m)
{
    if (m->data)
        UnmapViewOfFile(m->data);
    if (m->mapping)
        CloseHandle(m->mapping);
    if (m->file != INVALID_HANDLE_VALUE)
        CloseHandle(m->file);
}

// One row of n pixels with the first and third byte of each swapped (RGB to BGR and
// back), four pixels (three 32-bit words) at a time: byte-wise work costs far more
// under the emulator that runs 32-bit code on other processors.
inline void SwapRgbRow(const BYTE *src, BYTE *dst, int n)
{
    int x = 0;
    for (; x + 4 <= n; x += 4, src += 12, dst += 12) {
        DWORD a, b, c;  // bytes r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3 (low byte first)
        memcpy(&a, src, 4);
        memcpy(&b, src + 4, 4);
        memcpy(&c, src + 8, 4);
        DWORD oa = ((a >> 16) & 0xFF) | (a & 0xFF00) | ((a & 0xFF) << 16) | ((b >> 8 & 0xFF) << 24);
        DWORD ob = (b & 0xFF) | ((a >> 24) << 8) | ((c & 0xFF) << 16) | (b & 0xFF000000u);
        DWORD oc = ((b >> 16) & 0xFF) | ((c >> 24) << 8) | (c & 0xFF0000) | ((c >> 8 & 0xFF) << 24);
        memcpy(dst, &oa, 4);
        memcpy(dst + 4, &ob, 4);
        memcpy(dst + 8, &oc, 4);
    }
    for (; x < n; ++x, src += 3, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

// Skips blanks and comments of a PPM header, then reads a decimal number.
inline bool ReadNumber(const BYTE *p, size_t size, size_t *at, int *out)
{
    while (*at < size && (p[*at] == ' ' || p[*at] == '\t' || p[*at] == '\r' || p[*at] == '\n' || p[*at] == '#')) {
        if (p[*at] == '#')
            while (*at < size && p[*at] != '\n')
                ++*at;
        else
            ++*at;
    }
    long v = 0;
    size_t start = *at;
    while (*at < size && p[*at] >= '0' && p[*at] <= '9' && v <= 1000000)
        v = v * 10 + (p[(*at)++] - '0');
    *out = (int)v;
    return *at > start && v <= 1000000;
}

// A binary 8-bit PPM as a 24-bit picture (caller frees with RasFree), or null.
inline BMIF *ReadPpm(const char *path)
{
    MappedFile m;
    BMIF *b = nullptr;
    size_t at = 2;
    int w, h, maxval;
    if (MapForReading(path, &m) && m.size > 2 && m.data[0] == 'P' && m.data[1] == '6' &&
        ReadNumber(m.data, m.size, &at, &w) && ReadNumber(m.data, m.size, &at, &h) &&
        ReadNumber(m.data, m.size, &at, &maxval) && maxval == 255 && w > 0 && h > 0 &&
        m.size - at - 1 >= (size_t)w * 3 * h) {
        const BYTE *pixels = m.data + at + 1;  // one blank after the header
        b = RasCreateClearBMIFStruct(1, 24, w, h);
        if (b) {
            int stride = RasStride(w, 24);
            for (int y = 0; y < h; y++) {
                const BYTE *line = pixels + (size_t)y * w * 3;
                BYTE *row = RasBmifBits(b) + (size_t)(h - 1 - y) * stride;
                SwapRgbRow(line, row, w);
                memset(row + 3 * w, 0, stride - 3 * w);
            }
        }
    }
    Unmap(&m);
    return b;
}

// A 24-bit picture, or an 8-bit one through its palette, as a binary PPM written through
// a mapping of the new file.
inline bool WritePpm(const char *path, const BMIF *b)
{
    int w = b->biWidth, h = b->biHeight, bits = b->biBitCount, stride = RasStride(w, bits);
    const RGBQUAD *pal = bits == 8 ? RasBmifPalette(b) : nullptr;
    int n8 = bits == 8 ? RasGetColorCntFromBMIF(b) : 0;
    if (bits != 24 && bits != 8)
        return false;
    char header[64];
    int n = snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
    size_t size = n + (size_t)w * 3 * h;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, (DWORD)size, nullptr);
    BYTE *p = mapping ? (BYTE *)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size) : nullptr;
    if (p) {
        memcpy(p, header, n);
        for (int y = 0; y < h; y++) {
            const BYTE *row = RasBmifBits(b) + (size_t)(h - 1 - y) * stride;
            BYTE *line = p + n + (size_t)y * w * 3;
            if (pal) {
                for (int x = 0; x < w; x++) {
                    const RGBQUAD &q = pal[row[x] < n8 ? row[x] : 0];
                    line[3 * x] = q.rgbRed;
                    line[3 * x + 1] = q.rgbGreen;
                    line[3 * x + 2] = q.rgbBlue;
                }
            } else {
                SwapRgbRow(row, line, w);
            }
        }
        UnmapViewOfFile(p);
    }
    if (mapping)
        CloseHandle(mapping);
    CloseHandle(file);
    return p != nullptr;
}

}  // namespace bench
