// Benchmark of the raster core's reduction to 256 colours (not a test): reads a binary
// PPM, reduces it to an 8-bit picture, writes the result as a binary PPM and prints its
// times.
//
//   quant_bench CASE IN.ppm OUT.ppm [REPEATS]
//     quant  a full-colour picture: the colour quantiser chooses the palette
//     exact  a picture of at most 256 colours: the exact colour list
//
// Output, one line: "op_ms=<best reduction time> file_ms=<read + reduction + write>
// colours=<palette entries used> path=<exact|quantiser>"; the reduction is repeated
// REPEATS times (default 5) and the best time kept.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pixhub.h"

namespace {

double Now()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart * 1000.0 / (double)freq.QuadPart;
}

// A file's bytes through a read-only mapping (the fastest way in under Wine, too).
struct MappedFile {
    HANDLE file;
    HANDLE mapping;
    const BYTE *data;
    size_t size;
};

bool MapForReading(const char *path, MappedFile *m)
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

void Unmap(MappedFile *m)
{
    if (m->data)
        UnmapViewOfFile(m->data);
    if (m->mapping)
        CloseHandle(m->mapping);
    if (m->file != INVALID_HANDLE_VALUE)
        CloseHandle(m->file);
}

// Skips blanks and comments of a PPM header, then reads a decimal number.
bool ReadNumber(const BYTE *p, size_t size, size_t *at, int *out)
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

// A binary 8-bit PPM as a 24-bit picture (caller frees with RasFree).
BMIF *ReadPpm(const char *path)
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
                for (int x = 0; x < w; x++) {
                    row[3 * x] = line[3 * x + 2];
                    row[3 * x + 1] = line[3 * x + 1];
                    row[3 * x + 2] = line[3 * x];
                }
                memset(row + 3 * w, 0, stride - 3 * w);
            }
        }
    }
    Unmap(&m);
    return b;
}

// An 8-bit picture as a binary PPM (palette colours), written through a mapping.
bool WritePpm8(const char *path, const BMIF *b)
{
    int w = b->biWidth, h = b->biHeight, stride = RasStride(w, 8);
    const RGBQUAD *pal = RasBmifPalette(b);
    int n8 = RasGetColorCntFromBMIF(b);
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
            for (int x = 0; x < w; x++) {
                const RGBQUAD &q = pal[row[x] < n8 ? row[x] : 0];
                line[3 * x] = q.rgbRed;
                line[3 * x + 1] = q.rgbGreen;
                line[3 * x + 2] = q.rgbBlue;
            }
        }
        UnmapViewOfFile(p);
    }
    if (mapping)
        CloseHandle(mapping);
    CloseHandle(file);
    return p != nullptr;
}

// Palette entries used by some pixel.
int UsedColours(const BMIF *b)
{
    static bool used[256];
    memset(used, 0, sizeof used);
    int w = b->biWidth, h = b->biHeight, stride = RasStride(w, 8), n = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            used[RasBmifBits(b)[(size_t)y * stride + x]] = true;
    for (int i = 0; i < 256; i++)
        n += used[i];
    return n;
}

// True when the reduced palette is in ascending red, green, blue order (the exact list's
// order; the quantiser's palette is ordered by use).
bool ExactOrder(const BMIF *b, int used)
{
    const RGBQUAD *pal = RasBmifPalette(b);
    for (int i = 1; i < used; i++) {
        DWORD a = (pal[i - 1].rgbRed << 16) | (pal[i - 1].rgbGreen << 8) | pal[i - 1].rgbBlue;
        DWORD c = (pal[i].rgbRed << 16) | (pal[i].rgbGreen << 8) | pal[i].rgbBlue;
        if (a >= c)
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4 || (strcmp(argv[1], "quant") != 0 && strcmp(argv[1], "exact") != 0)) {
        fprintf(stderr, "usage: quant_bench quant|exact IN.ppm OUT.ppm [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 4 ? atoi(argv[4]) : 5;
    if (repeats < 1)
        repeats = 1;
    double t0 = Now();
    BMIF *src = ReadPpm(argv[2]);
    if (!src) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    double t1 = Now();
    double best = 0;
    BMIF *out = nullptr;
    for (int i = 0; i < repeats; i++) {
        RasFree(out);
        double a = Now();
        out = RasConvOneDataBitPerPixel(src, 0, nullptr, 8);
        double d = Now() - a;
        if (!out || out == src) {
            fprintf(stderr, "reduction failed\n");
            return 1;
        }
        if (i == 0 || d < best)
            best = d;
    }
    double t2 = Now();
    if (!WritePpm8(argv[3], out)) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    double t3 = Now();
    int used = UsedColours(out);
    printf("op_ms=%.1f file_ms=%.1f read_ms=%.1f write_ms=%.1f colours=%d path=%s\n", best,
           (t1 - t0) + best + (t3 - t2), t1 - t0, t3 - t2, used, ExactOrder(out, used) ? "exact" : "quantiser");
    RasFree(out);
    RasFree(src);
    return 0;
}
