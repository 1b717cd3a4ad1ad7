// Benchmark of the JPG plug-in (not a test): decodes a JPEG file to a binary PPM or
// encodes a binary PPM as a JPEG file at quality 85, through LoadJPG and SaveJPG.
//
//   jpeg_bench decode IN.jpg OUT.ppm [REPEATS]
//   jpeg_bench encode IN.ppm OUT.jpg [REPEATS]
//
// Output, one line: "op_ms=<best time of the plug-in entry> file_ms=<the same with the
// PPM read or written>"; the case runs REPEATS times (default 3) and the best is kept.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fmtjpg.h"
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

// Next header number of a binary PPM.
bool Number(const BYTE *p, size_t n, size_t *at, int *out)
{
    while (*at < n && (p[*at] == ' ' || p[*at] == '\n' || p[*at] == '\r' || p[*at] == '\t' || p[*at] == '#')) {
        if (p[*at] == '#')
            while (*at < n && p[*at] != '\n')
                ++*at;
        else
            ++*at;
    }
    long v = 0;
    size_t start = *at;
    while (*at < n && p[*at] >= '0' && p[*at] <= '9' && v < 1000000)
        v = v * 10 + (p[(*at)++] - '0');
    *out = (int)v;
    return *at > start;
}

// A binary PPM as a 24-bit picture (caller frees with RasFree), or null.
BMIF *ReadPpm(const char *path)
{
    int size = GetRasFileSize(path);
    if (size <= 0)
        return nullptr;
    BYTE *bytes = (BYTE *)RasMalloc(size);
    if (!bytes || !LoadRasFile(path, bytes, size)) {
        RasFree(bytes);
        return nullptr;
    }
    size_t at = 2;
    int w = 0, h = 0, maxval = 0;
    BMIF *b = nullptr;
    if (size > 2 && bytes[0] == 'P' && bytes[1] == '6' && Number(bytes, size, &at, &w) &&
        Number(bytes, size, &at, &h) && Number(bytes, size, &at, &maxval) && maxval == 255 &&
        (size_t)size >= at + 1 + (size_t)w * h * 3) {
        ++at;
        b = RasCreateClearBMIFStruct(1, 24, w, h);
        if (b) {
            int stride = RasStride(w, 24);
            for (int y = 0; y < h; ++y) {
                const BYTE *s = bytes + at + (size_t)y * w * 3;
                BYTE *d = RasBmifBits(b) + (size_t)(h - 1 - y) * stride;
                for (int x = 0; x < w; ++x) {
                    d[3 * x] = s[3 * x + 2];
                    d[3 * x + 1] = s[3 * x + 1];
                    d[3 * x + 2] = s[3 * x];
                }
            }
        }
    }
    RasFree(bytes);
    return b;
}

bool WritePpm(const char *path, const BMIF *b)
{
    int w = b->biWidth, h = b->biHeight, stride = RasStride(w, 24);
    char head[64];
    int n = snprintf(head, sizeof head, "P6\n%d %d\n255\n", w, h);
    size_t total = (size_t)n + (size_t)w * h * 3;
    BYTE *out = (BYTE *)RasMalloc((int)total);
    if (!out)
        return false;
    memcpy(out, head, (size_t)n);
    for (int y = 0; y < h; ++y) {
        const BYTE *s = RasBmifBits(b) + (size_t)(h - 1 - y) * stride;
        BYTE *d = out + n + (size_t)y * w * 3;
        for (int x = 0; x < w; ++x) {
            d[3 * x] = s[3 * x + 2];
            d[3 * x + 1] = s[3 * x + 1];
            d[3 * x + 2] = s[3 * x];
        }
    }
    bool ok = SaveRasFile(path, out, (int)total) != 0;
    RasFree(out);
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: jpeg_bench decode|encode IN OUT [REPEATS]\n");
        return 2;
    }
    int repeats = argc > 4 ? atoi(argv[4]) : 3;
    double bestOp = 1e30, bestFile = 1e30;
    for (int r = 0; r < repeats; ++r) {
        double t0 = Now(), t1, t2;
        if (strcmp(argv[1], "decode") == 0) {
            RasFileData d{};
            d.mark = RAS_LAYOUT_MARK;
            if (!LoadJPG(argv[2], &d)) {
                fprintf(stderr, "cannot decode %s\n", argv[2]);
                return 1;
            }
            t1 = Now();
            if (!WritePpm(argv[3], d.koma[0].image)) {
                fprintf(stderr, "cannot write %s\n", argv[3]);
                return 1;
            }
            t2 = Now();
            RasFileFreeData(&d);
            bestOp = t1 - t0 < bestOp ? t1 - t0 : bestOp;
        } else {
            BMIF *b = ReadPpm(argv[2]);
            if (!b) {
                fprintf(stderr, "cannot read %s\n", argv[2]);
                return 1;
            }
            t1 = Now();
            RasFileData d{};
            d.mark = RAS_LAYOUT_MARK;
            d.jpegQuality = 85;
            d.komaCount = 1;
            d.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
            memset(d.koma, 0, sizeof(RasFileKoma));
            d.koma[0].image = b;
            d.width = b->biWidth;
            d.height = b->biHeight;
            if (!SaveJPG(argv[3], &d)) {
                fprintf(stderr, "cannot encode %s\n", argv[3]);
                return 1;
            }
            t2 = Now();
            RasFileFreeData(&d);
            bestOp = t2 - t1 < bestOp ? t2 - t1 : bestOp;
        }
        bestFile = t2 - t0 < bestFile ? t2 - t0 : bestFile;
    }
    printf("op_ms=%.1f file_ms=%.1f\n", bestOp, bestFile);
    return 0;
}
