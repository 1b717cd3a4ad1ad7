// The plain clipboard round trip our copy and paste are measured against (not shipped; run
// by bench/run_clip.sh):
//   clip_peer_bench PICTURE.ppm RUNS
// A minimal program: the picture as a packed 24-bit DIB is put on the system clipboard as
// CF_DIB (GlobalAlloc, one copy in, SetClipboardData) and taken off again (GetClipboardData,
// one copy out into a block of its own, as a paste keeps it). Prints the best time of RUNS.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "benchutil.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: clip_peer_bench PICTURE.ppm RUNS\n");
        return 2;
    }
    int runs = atoi(argv[2]);
    if (PixHubInitialize(1, nullptr, nullptr) != 1)
        return 1;
    BMIF *pic = bench::ReadPpm(argv[1]);
    if (!pic)
        return 1;
    size_t size = (size_t)RasGetBMIFSize(pic);
    HWND owner = CreateWindowExA(0, "STATIC", "clip peer", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    double best = 1e30;
    int ok = 1;
    for (int r = 0; r < runs && ok; r++) {
        double t0 = bench::Now();
        ok = 0;
        if (OpenClipboard(owner)) {
            HGLOBAL g = EmptyClipboard() ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
            void *p = g ? GlobalLock(g) : nullptr;
            if (p) {
                memcpy(p, pic, size);
                GlobalUnlock(g);
                if (SetClipboardData(CF_DIB, g))
                    g = nullptr;
            }
            if (g)
                GlobalFree(g);
            CloseClipboard();
        }
        BYTE *pasted = nullptr;
        if (OpenClipboard(owner)) {
            HGLOBAL g = GetClipboardData(CF_DIB);
            const BYTE *p = g ? (const BYTE *)GlobalLock(g) : nullptr;
            size_t got = p ? GlobalSize(g) : 0;
            if (p && got >= size && (pasted = (BYTE *)malloc(got)) != nullptr)
                memcpy(pasted, p, got);
            if (p)
                GlobalUnlock(g);
            CloseClipboard();
        }
        double t = bench::Now() - t0;
        ok = pasted && memcmp(pasted, pic, size) == 0;
        free(pasted);
        if (t < best)
            best = t;
    }
    printf("ok=%d peer_ms=%.1f\n", ok, best);
    DestroyWindow(owner);
    RasFree(pic);
    return ok ? 0 : 1;
}
