// Opening pictures into documents, as the application does (not shipped; run by
// bench/run_docs.sh beside ImageMagick):
//   doc_bench gif PATH RUNS     an animation opened into a document, then every frame
//                               composited onto the canvas as the animation shows it
//   doc_bench jpeg PATH RUNS    a picture opened into a document, then drawn fitted into
//                               a 1000 x 1000 window area
//   doc_bench memory PATH       private bytes of the process beyond the empty program's
//                               with the picture open and drawn once
// Each time is the best of RUNS; the line printed holds name=value fields.
#include <windows.h>
#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shell.h"
#include "benchutil.h"
#include "../app/history/hist.h"

static int OpenDoc(const char *path)
{
    DocTableInit();
    if (!DocAddSlot())
        return -1;
    int doc = DocCount() - 1;
    int type = GetRasFileType(path, 1);
    int ok = RasHasGetFrameRtn(type) ? DocLoadFrameByFrame(nullptr, doc, path) : DocLoadWhole(nullptr, doc, path);
    if (!ok)
        fprintf(stderr, "open of %s failed: type %d, error %d\n", path, type, RasGetErrorAndWarningCode());
    return ok ? doc : -1;
}

// The canvas as the animation shows each frame, kept in the frame's composite slot: the
// frame drawn over what the previous frame's disposal left (its transparent colour or
// alpha let the canvas through), then its own disposal applied for the next one.
static int CompositeAll(int doc)
{
    DocRecord *d = DocGet(doc);
    int cw = d->canvasWidth, ch = d->canvasHeight;
    size_t stride = (size_t)RasStride(cw, 24);
    BMIF *canvas = RasCreateClearBMIFStruct(1, 24, cw, ch);
    BMIF *saved = RasCreateClearBMIFStruct(1, 24, cw, ch);
    if (!canvas || !saved)
        return 0;
    BYTE *cb = RasBmifBits(canvas);
    memset(cb, 0xFF, stride * ch);
    for (int f = 0; f < d->frameCount; f++) {
        KomaRecord *k = &d->frames[f];
        int disposal = (k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT;
        if (disposal == 3)
            memcpy(RasBmifBits(saved), cb, stride * ch);
        BMIF *pic = TileImageToDib(k->image);
        BYTE *alpha = k->alpha ? PlaneToBytes(k->alpha) : nullptr;
        if (!pic)
            return 0;
        int fs = RasStride(k->width, 24);
        BYTE key[3] = {(BYTE)(k->keyColor >> 16), (BYTE)(k->keyColor >> 8), (BYTE)k->keyColor};
        int keyed = (k->flags & KOMA_TRANSPARENT) != 0;
        for (int y = 0; y < k->height; y++) {
            int cy = k->y + y;
            if (cy < 0 || cy >= ch)
                continue;
            const BYTE *src = RasBmifBits(pic) + (size_t)(k->height - 1 - y) * fs;
            BYTE *dst = cb + (size_t)(ch - 1 - cy) * stride;
            const BYTE *a = alpha ? alpha + (size_t)(k->height - 1 - y) * k->width : nullptr;
            for (int x = 0; x < k->width; x++) {
                int cx = k->x + x;
                if (cx < 0 || cx >= cw)
                    continue;
                const BYTE *s = src + x * 3;
                if (keyed && s[0] == key[0] && s[1] == key[1] && s[2] == key[2])
                    continue;
                if (a && a[x] == 0)
                    continue;
                memcpy(dst + cx * 3, s, 3);
            }
        }
        RasFree(pic);
        if (alpha)
            RasFree(alpha);
        TileImageFree(k->compShown);
        k->compShown = TileImageCreate(24, cw, ch, 0, nullptr);
        if (!k->compShown)
            return 0;
        TileImagePutDib(k->compShown, 0, 0, cw, ch, canvas, cb, 0, 0);
        if (disposal == 2) {
            for (int y = 0; y < k->height; y++) {
                int cy = k->y + y;
                if (cy >= 0 && cy < ch)
                    for (int x = 0; x < k->width; x++)
                        if (k->x + x >= 0 && k->x + x < cw)
                            memset(cb + (size_t)(ch - 1 - cy) * stride + (k->x + x) * 3, 0xFF, 3);
            }
        } else if (disposal == 3)
            memcpy(cb, RasBmifBits(saved), stride * ch);
    }
    RasFree(canvas);
    RasFree(saved);
    return 1;
}

struct Fit {
    HDC dc;
};

static void DrawPiece(void *context, int x, int y, int width, int height, const BITMAPINFOHEADER *header,
                      const BYTE *bits, int sx, int sy, int sw, int sh)
{
    Fit *f = (Fit *)context;
    int th = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    StretchDIBits(f->dc, x, y, width, height, sx, th - sy - sh, sw, sh, bits, (const BITMAPINFO *)header,
                  DIB_RGB_COLORS, SRCCOPY);
}

// The frame drawn fitted (aspect kept) into a box of the window's size.
static int DrawFitted(int doc, int box, HDC dc)
{
    KomaRecord *k = DocGetFrame(doc, 0);
    if (!k)
        return 0;
    double scale = (double)box / (k->width > k->height ? k->width : k->height);
    int w = (int)(k->width * scale + 0.5), h = (int)(k->height * scale + 0.5);
    SetStretchBltMode(dc, COLORONCOLOR);
    Fit f = {dc};
    TileImageForEachPiece(&f, 0, 0, w, h, k->image, 0, 0, k->width, k->height, DrawPiece);
    GdiFlush();
    return 1;
}

// Committed private memory of the process: the process counters' figure where the
// platform keeps it, else the sum of the committed private regions of the address space
// (this Wine reports 0 for the counter).
static SIZE_T PrivateBytes(void)
{
    PROCESS_MEMORY_COUNTERS_EX pmc;
    memset(&pmc, 0, sizeof pmc);
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS *)&pmc, sizeof pmc);
    if (pmc.PrivateUsage)
        return pmc.PrivateUsage;
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION mbi;
    for (BYTE *at = nullptr; VirtualQuery(at, &mbi, sizeof mbi) == sizeof mbi; at = (BYTE *)mbi.BaseAddress + mbi.RegionSize) {
        if (mbi.State == MEM_COMMIT && mbi.Type == MEM_PRIVATE)
            total += mbi.RegionSize;
        if ((BYTE *)mbi.BaseAddress + mbi.RegionSize <= at)
            break;
    }
    return total;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: doc_bench gif|jpeg|memory PATH [RUNS]\n");
        return 2;
    }
    const char *mode = argv[1], *path = argv[2];
    int runs = argc > 3 ? atoi(argv[3]) : 1;
    memset(&AppIni, 0, sizeof AppIni);
#ifndef _WIN64
    // The 32-bit figures are taken where 32-bit code runs through an emulator, under which
    // threads have taken the process down: the JPEG codec stays on the calling thread.
    RasSetBandThreads(1);
#endif
    AppSetSettingsHooks(nullptr);
    IniSetDefaults(24);
    HistBrushCacheInit();
    if (PixHubInitialize(1, nullptr, nullptr) != 1) {
        fprintf(stderr, "raster core did not start\n");
        return 1;
    }
    // a screen-sized window area to draw into, as the views' back buffer is
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 1000, 1000);
    SelectObject(dc, bmp);
    ReleaseDC(nullptr, screen);
    if (!strcmp(mode, "memory")) {
        SIZE_T before = PrivateBytes();
        int doc = OpenDoc(path);
        if (doc < 0 || !DrawFitted(doc, 1000, dc)) {
            fprintf(stderr, "open failed\n");
            return 1;
        }
        SIZE_T after = PrivateBytes();
        KomaRecord *k = DocGetFrame(doc, 0);
        double raw = (double)k->width * k->height * 3;
        printf("raw_mb=%.1f private_mb=%.1f ratio=%.2f\n", raw / 1e6, (double)(after - before) / 1e6,
               (double)(after - before) / raw);
        return 0;
    }
    double bestOpen = 1e30, bestRest = 1e30, bestAll = 1e30;
    int frames = 0;
    for (int r = 0; r < runs; r++) {
        double t0 = bench::Now();
        int doc = OpenDoc(path);
        double t1 = bench::Now();
        int ok = doc >= 0 && (!strcmp(mode, "gif") ? CompositeAll(doc) : DrawFitted(doc, 1000, dc));
        double t2 = bench::Now();
        if (!ok) {
            fprintf(stderr, "%s failed\n", mode);
            return 1;
        }
        frames = DocGet(doc)->frameCount;
        DocTableFree();
        if (t1 - t0 < bestOpen)
            bestOpen = t1 - t0;
        if (t2 - t1 < bestRest)
            bestRest = t2 - t1;
        if (t2 - t0 < bestAll)
            bestAll = t2 - t0;
    }
    printf("frames=%d open_ms=%.0f %s_ms=%.0f op_ms=%.0f file_ms=%.0f\n", frames, bestOpen,
           !strcmp(mode, "gif") ? "composite" : "draw", bestRest, bestAll, bestAll);
    return 0;
}
