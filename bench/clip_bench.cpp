// Copy and paste of a big selection through the program's copy buffer and the system
// clipboard (not shipped; run by bench/run_clip.sh beside clip_peer_bench):
//   clip_bench PICTURE.ppm RUNS
// The picture is opened as a document in an edit view of the shell's main window and
// lifted whole by Select All (not timed). Timed: Copy (the picture, its mask and alpha to
// the copy-buffer files, CF_DIB offered on the clipboard) and Paste (the
// clipboard and the files read back into a new floating selection). The stamp of the
// selection that Paste would otherwise make first is done before the clock starts. The
// pasted picture is compared with the document's. Prints copy, paste and their sum, each
// the best of RUNS. Not in the sum: what the first request for CF_DIB costs (the picture
// read from its copy-buffer file and handed to the clipboard), as another program asking
// for it would cause.
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shell.h"
#include "services.h"
#include "benchutil.h"
#include "shellbench.h"
#include "../app/views/views.h"
#include "../app/history/hist.h"
#include "../app/paint/sel_host.h"

int ToolSelDeselect(void);

// 1 when the floating selection holds the picture pixel for pixel.
static int SameAsPicture(const BMIF *pic)
{
    FloatingSelection *s = SelState();
    if (!s->image || s->naturalWidth != pic->biWidth || s->naturalHeight != pic->biHeight)
        return 0;
    BMIF *got = TileImageToDib(s->image);
    int same = got && got->biBitCount == 24 &&
               memcmp(RasBmifBits(got), RasBmifBits(pic), (size_t)RasStride(pic->biWidth, 24) * pic->biHeight) == 0;
    RasFree(got);
    return same;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: clip_bench PICTURE.ppm RUNS\n");
        return 2;
    }
    int runs = atoi(argv[2]);
    HINSTANCE self = GetModuleHandleA(nullptr);
    bench::ShellSettings(self);
    HWND main = bench::ShellWindow(self);
    if (!main)
        return 1;
    BMIF *pic = bench::ReadPpm(argv[1]);
    if (!pic || !DocAddSlot() || !DocAddFrame(0, pic, nullptr, 0, 0, 0, 0, 0, 600, 0, 0, nullptr, 0, 0, 0)) {
        fprintf(stderr, "the picture did not open\n");
        return 1;
    }
    HWND win = bench::FirstDocView();
    if (!win)
        return 1;
    double bestCopy = 1e30, bestPaste = 1e30, bestBoth = 1e30, bestRender = 1e30;
    size_t dibSize = (size_t)RasGetBMIFSize(pic);
    int ok = 1;
    for (int r = 0; r < runs && ok; r++) {
        ToolSelAllRun();
        bench::Pump();
        double t0 = bench::Now();
        ToolCopyRun();
        double t1 = bench::Now();
        ToolSelDeselect();  // the stamp Paste would make first
        HistFreeFrame(0, 0);
        bench::Pump();
        double t2 = bench::Now();
        ToolPasteRun();
        double t3 = bench::Now();
        ok = SameAsPicture(pic);
        double t4 = bench::Now();
        int rendered = 0;
        double render = 0;
        if (OpenClipboard(main)) {
            HGLOBAL g = GetClipboardData(CF_DIB);
            render = bench::Now() - t4;
            const BYTE *p = g && GlobalSize(g) >= dibSize ? (const BYTE *)GlobalLock(g) : nullptr;
            rendered = p && memcmp(p + 40, RasBmifBits(pic), dibSize - 40) == 0;
            if (p)
                GlobalUnlock(g);
            CloseClipboard();
        }
        ok = ok && rendered;
        if (render < bestRender)
            bestRender = render;
        ToolSelDeselect();
        HistFreeFrame(0, 0);
        bench::Pump();
        double copy = t1 - t0, paste = t3 - t2;
        if (copy < bestCopy)
            bestCopy = copy;
        if (paste < bestPaste)
            bestPaste = paste;
        if (copy + paste < bestBoth)
            bestBoth = copy + paste;
    }
    printf("ok=%d copy_ms=%.1f paste_ms=%.1f ours_ms=%.1f render_ms=%.1f\n", ok, bestCopy, bestPaste, bestBoth,
           bestRender);
    DestroyWindow(main);
    RasFree(pic);
    return ok ? 0 : 1;
}
