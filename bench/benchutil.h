// Helpers shared by the benchmark programs (not shipped): a millisecond clock, binary PPM
// files read into pictures and written from them with buffered reads and writes (the
// fastest way in and out under Wine; a big new picture is read in bands on several
// threads where the raster core allows them), and the best-of-N run of one picture operation from
// file to file. Header only: every benchmark is one source file.
#pragma once

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pixhub.h"

#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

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

#if defined(__x86_64__)
// The same five pixels at a time with one byte shuffle each, for the 64-bit build on the
// processors that have the shuffle (every x86-64 one since about 2006): the plain loop
// below costs most of a 36 MB file's writing time natively.
__attribute__((target("ssse3"))) inline int SwapRgbRowShuffle(const BYTE *src, BYTE *dst, int n)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int x = 0;
    // (16 bytes are read and written for 5 pixels: the 16th belongs to the next pixel, which
    // the next step writes over, so at least one more pixel must follow)
    for (; x + 6 <= n; x += 5, src += 15, dst += 15)
        _mm_storeu_si128((__m128i *)dst, _mm_shuffle_epi8(_mm_loadu_si128((const __m128i *)src), order));
    return x;
}
#endif

// One row of n pixels with the first and third byte of each swapped (RGB to BGR and
// back), four pixels (three 32-bit words) at a time: byte-wise work costs far more
// under the emulator that runs 32-bit code on other processors.
inline void SwapRgbRow(const BYTE *src, BYTE *dst, int n)
{
    int x = 0;
#if defined(__x86_64__)
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle) {
        x = SwapRgbRowShuffle(src, dst, n);
        src += 3 * x;
        dst += 3 * x;
    }
#endif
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

// Rows y0 .. y1 - 1 of a binary PPM whose pixels start at byte `data` of the file, read
// into the 24-bit picture b (its own handle and 1 MB buffer, so that bands of one file can
// be read at once); false when the file is short or cannot be read.
inline bool ReadPpmBand(const char *path, size_t data, BMIF *b, int y0, int y1)
{
    int w = b->biWidth, h = b->biHeight, stride = RasStride(w, 24);
    size_t line = (size_t)w * 3;
    size_t rows = line >= (1u << 20) ? 1 : (1u << 20) / line;
    BYTE *buf = (BYTE *)malloc(rows * line);
    HANDLE file = buf ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                      : INVALID_HANDLE_VALUE;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)(data + (size_t)y0 * line);
    bool ok = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
    for (int y = y0; ok && y < y1;) {
        int n = y1 - y < (int)rows ? y1 - y : (int)rows;
        DWORD got = 0;
        ok = ReadFile(file, buf, (DWORD)(n * line), &got, nullptr) && got == n * line;
        for (int i = 0; ok && i < n; ++i, ++y) {
            BYTE *row = RasBmifBits(b) + (size_t)(h - 1 - y) * stride;
            SwapRgbRow(buf + i * line, row, w);
            memset(row + line, 0, stride - line);
        }
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    free(buf);
    return ok;
}

// One band of a PPM read on a thread of its own (ReadPpm).
struct PpmBand {
    const char *path;  // the file
    size_t data;       // where its pixels start
    BMIF *b;           // the picture the rows go to
    int y0, y1;        // the band's rows
    bool ok;           // the band was read
};

inline DWORD WINAPI ReadPpmBandThread(void *p)
{
    PpmBand *band = static_cast<PpmBand *>(p);
    band->ok = ReadPpmBand(band->path, band->data, band->b, band->y0, band->y1);
    return 0;
}

// Reads the rows of a fresh picture in bands on the threads the raster core allows
// (RasGetBandThreads: several natively, one in the emulated 32-bit runs), as a loader that
// maps or streams the file on several threads does: on this machine the first touch of a
// fresh page costs about 15 us, paid on one processor alone otherwise. false when a band
// failed or no thread could be started.
inline bool ReadPpmBands(const char *path, size_t data, BMIF *b)
{
    enum { kMost = 8 };
    int n = RasGetBandThreads();
    n = n > kMost ? kMost : n;
    if (n < 2 || (double)b->biWidth * b->biHeight < 1000000)
        return false;
    PpmBand band[kMost];
    HANDLE thread[kMost];
    int started = 0, h = b->biHeight;
    for (int i = 0; i < n; ++i) {
        band[i] = {path, data, b, (int)((long long)h * i / n), (int)((long long)h * (i + 1) / n), false};
        thread[i] = CreateThread(nullptr, 64 * 1024, ReadPpmBandThread, &band[i], 0, nullptr);
        if (!thread[i])
            break;
        started++;
    }
    bool ok = started == n;
    if (started)
        WaitForMultipleObjects((DWORD)started, thread, TRUE, INFINITE);
    for (int i = 0; i < started; ++i) {
        ok = ok && band[i].ok;
        CloseHandle(thread[i]);
    }
    return ok;
}

// A binary 8-bit PPM as a 24-bit picture (caller frees with RasFree), or null. The file
// comes in with reads of about 1 MB into a buffer that stays in the cache (as for the
// writing below, cheaper under the emulator than the pages of a mapping). With `into` (a
// 24-bit picture of the file's size, still the caller's) the rows go there and `into`
// comes back; null when the sizes differ.
inline BMIF *ReadPpm(const char *path, BMIF *into = nullptr)
{
    BMIF *b = nullptr;
    const size_t chunk = 1u << 20;
    size_t cap = chunk, have = 0, at = 2;
    BYTE *buf = (BYTE *)malloc(cap);
    HANDLE file = buf ? CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)
                      : INVALID_HANDLE_VALUE;
    DWORD high = 0, got = 0;
    size_t size = file != INVALID_HANDLE_VALUE ? GetFileSize(file, &high) : 0;
    int w, h, maxval;
    if (size > 2 && !high && ReadFile(file, buf, (DWORD)cap, &got, nullptr) && (have = got) > 2 &&
        buf[0] == 'P' && buf[1] == '6' && ReadNumber(buf, have, &at, &w) && ReadNumber(buf, have, &at, &h) &&
        ReadNumber(buf, have, &at, &maxval) && maxval == 255 && w > 0 && h > 0 &&
        size - at - 1 >= (size_t)w * 3 * h) {
        size_t line = (size_t)w * 3;
        at++;  // one blank after the header
        if (line > cap / 2) {
            BYTE *bigger = (BYTE *)realloc(buf, cap = 2 * line);
            buf = bigger ? bigger : buf;
            if (!bigger)
                h = 0;
        }
        if (into)
            b = h && into->biWidth == w && into->biHeight == h && into->biBitCount == 24 ? into : nullptr;
        else
            b = h ? RasCreateClearBMIFStruct(1, 24, w, h) : nullptr;
        int stride = RasStride(w, 24);
        int y = 0;
        if (b && b != into && ReadPpmBands(path, at, b))
            y = h;  // (read in bands on several threads)
        for (; b && y < h; y++) {
            if (have - at < line) {
                memmove(buf, buf + at, have - at);
                have -= at;
                at = 0;
                if (!ReadFile(file, buf + have, (DWORD)(cap - have), &got, nullptr) || have + got < line) {
                    if (b != into)
                        RasFree(b);
                    b = nullptr;
                    break;
                }
                have += got;
            }
            BYTE *row = RasBmifBits(b) + (size_t)(h - 1 - y) * stride;
            SwapRgbRow(buf + at, row, w);
            memset(row + line, 0, stride - line);
            at += line;
        }
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    free(buf);
    return b;
}

// A 24-bit picture, or an 8-bit one through its palette, as a binary PPM. Rows are
// gathered in a buffer of about 1 MB that goes out with one WriteFile each time it fills:
// under the emulator that runs 32-bit code here this takes about half the time that
// writing through a mapping of the new file did (its pages are faulted in one by one),
// and it is how the peer tools write (buffered writes).
inline bool WritePpm(const char *path, const BMIF *b)
{
    int w = b->biWidth, h = b->biHeight, bits = b->biBitCount, stride = RasStride(w, bits);
    const RGBQUAD *pal = bits == 8 ? RasBmifPalette(b) : nullptr;
    int n8 = bits == 8 ? RasGetColorCntFromBMIF(b) : 0;
    if ((bits != 24 && bits != 8) || w <= 0 || h <= 0)
        return false;
    size_t line = (size_t)w * 3;
    size_t rowsPerChunk = line >= (1u << 20) ? 1 : (1u << 20) / line;
    BYTE *buf = (BYTE *)malloc(64 + rowsPerChunk * line);
    HANDLE file = buf ? CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)
                      : INVALID_HANDLE_VALUE;
    bool ok = file != INVALID_HANDLE_VALUE;
    size_t used = ok ? (size_t)snprintf((char *)buf, 64, "P6\n%d %d\n255\n", w, h) : 0;
    for (int y = 0; ok && y < h; y++) {
        const BYTE *row = RasBmifBits(b) + (size_t)(h - 1 - y) * stride;
        BYTE *out = buf + used;
        if (pal) {
            for (int x = 0; x < w; x++) {
                const RGBQUAD &q = pal[row[x] < n8 ? row[x] : 0];
                out[3 * x] = q.rgbRed;
                out[3 * x + 1] = q.rgbGreen;
                out[3 * x + 2] = q.rgbBlue;
            }
        } else {
            SwapRgbRow(row, out, w);
        }
        used += line;
        if (used + line > 64 + rowsPerChunk * line || y == h - 1) {
            DWORD written = 0;
            ok = WriteFile(file, buf, (DWORD)used, &written, nullptr) && written == used;
            used = 0;
        }
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    free(buf);
    return ok;
}

// Keeps the shortest time: the first run's time, then any shorter one.
inline void KeepBest(double *best, int run, double ms)
{
    if (run == 0 || ms < *best)
        *best = ms;
}

// One picture operation run from file to file:
//   PROGRAM CASE IN.ppm OUT.ppm [REPEATS] ...
struct PpmBench {
    const char *usage;  // the usage line (with its newline) printed when arguments are missing
    int repeats;        // runs when REPEATS is not given
    const char *failed; // message (with its newline) when a run fails; "%s" is the case name
    // One run of the operation on src: the result (RunPpmBench frees it with RasFree), or
    // null on failure; *ms gets the time of the operation alone.
    BMIF *(*run)(const BMIF *src, void *ctx, double *ms);
    void *ctx;          // passed to run as it stands
};

// What RunPpmBench measured and made.
struct PpmTimes {
    double readMs;   // reading IN
    double bestMs;   // the shortest of the runs
    double writeMs;  // writing OUT
    BMIF *src;       // the picture read (caller frees with RasFree)
    BMIF *out;       // the last run's result (caller frees with RasFree)
};

// Reads IN, runs the operation REPEATS times (at least once, keeping the best time) and
// writes the last result to OUT. 0 when all went well (t filled, caller frees t->src and
// t->out), 2 when arguments are missing, 1 on any other failure (message printed, nothing
// left to free).
inline int RunPpmBench(int argc, char **argv, const PpmBench *b, PpmTimes *t)
{
    memset(t, 0, sizeof *t);
    if (argc < 4) {
        fputs(b->usage, stderr);
        return 2;
    }
    int repeats = argc > 4 ? atoi(argv[4]) : b->repeats;
    if (repeats < 1)
        repeats = 1;
    int rc = 0;
    double t0 = Now();
    t->src = ReadPpm(argv[2]);
    if (!t->src) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        rc = 1;
    }
    double t1 = Now();
    for (int i = 0; !rc && i < repeats; i++) {
        RasFree(t->out);
        double d = 0;
        t->out = b->run(t->src, b->ctx, &d);
        if (!t->out) {
            fprintf(stderr, b->failed, argv[1]);
            rc = 1;
        }
        KeepBest(&t->bestMs, i, d);
    }
    double t2 = Now();
    if (!rc && !WritePpm(argv[3], t->out)) {
        fprintf(stderr, "cannot write %s\n", argv[3]);
        rc = 1;
    }
    double t3 = Now();
    t->readMs = t1 - t0;
    t->writeMs = t3 - t2;
    if (rc) {
        RasFree(t->out);
        RasFree(t->src);
        t->out = t->src = nullptr;
    }
    return rc;
}

// Prints the times of one operation, without a line end: its best time, and its share of
// the file-to-file time (read + best operation + write).
inline void PrintTimes(const PpmTimes *t)
{
    printf("op_ms=%.1f file_ms=%.1f read_ms=%.1f write_ms=%.1f", t->bestMs, t->readMs + t->bestMs + t->writeMs,
           t->readMs, t->writeMs);
}

}  // namespace bench
