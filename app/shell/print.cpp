/*
 * Printing: a document's print settings, the printer dialog record and the printer's
 * capabilities, the print pages (the frames composed as the animation shows them, one page
 * per state that stays on screen) and printing them with a modeless abort dialog.
 */
#include "shell.h"
#include "services.h"
#include "print.h"
#include "newpic.h"
#include "views.h"
#include <math.h>
#include <stdio.h>
#include <string.h>

static PRINTDLGA g_pd;     // the printer dialog record; keeps the chosen printer
static int g_pdReady;      // g_pd has been prepared since the last reset
static PrtCaps g_caps;     // capabilities of the chosen printer, last read
static HWND g_abortDlg;    // the abort dialog while printing
static volatile int g_abort; // set by any command of the abort dialog

// The scale of a picture of this resolution (dots per 100 inches); 0 for none.
static double MmPerPixel(int res) { return res > 0 ? 2540.0 / res : 0.0; }

void PrtInitSettings(int doc)
{
    DocRecord *d = DocGet(doc);
    if (!d || (d->printFlags & DOC_PRINT_SETUP))
        return;
    d->printFlags |= DOC_PRINT_SETUP;
    d->marginLeft = 5.0;
    d->marginTop = 5.0;
    // (a resolution of 0 or less gives no scale: the settings' scale stands in)
    d->mmPerPixelX = MmPerPixel(d->resX);
    d->mmPerPixelY = MmPerPixel(d->resY);
    if (d->mmPerPixelX <= 0 || d->mmPerPixelY <= 0) {
        d->mmPerPixelX = AppIni.mmPerPixelX;
        d->mmPerPixelY = AppIni.mmPerPixelY;
    }
    // a settings file may hold 0: the picture would vanish and placing it divide by 0
    if (!(d->mmPerPixelX > 0))
        d->mmPerPixelX = 2540.0 / 7200;
    if (!(d->mmPerPixelY > 0))
        d->mmPerPixelY = 2540.0 / 7200;
}

int PrtSetResolution(int doc, int resX, int resY)
{
    DocRecord *d = DocGet(doc);
    if (!d || d->frameCount <= 0 || resX <= 0 || resY <= 0)
        return 0;
    // (the same resolution again changes nothing the file holds: the picture stays unmodified)
    if (d->resX != resX || d->resY != resY)
        d->flags |= DOC_MODIFIED;
    d->resX = resX;
    d->resY = resY;
    d->mmPerPixelX = MmPerPixel(resX);
    d->mmPerPixelY = MmPerPixel(resY);
    return 1;
}

void PrtResolutionCommand(HWND owner)
{
    int doc = DocCurrent();
    DocRecord *d = DocGet(doc);
    if (!d || d->frameCount <= 0)
        return;
    int jp = AppIsJapanese();
    double x = d->resX / 100.0, y = d->resY / 100.0;
    if (!GetVectorTxtDlg(owner, jp ? "解像度設定" : "Resolution setup", "W (DPI)", "H (DPI)", 1.0, 32000.0,
                         &x, &y, 2))
        return;
    PrtSetResolution(doc, (int)lround(x * 100), (int)lround(y * 100));
}

/* ---------------------------------------------------------------------------
 * The printer dialog record and the capabilities
 * ------------------------------------------------------------------------- */

static void PrepareDialog(HWND owner)
{
    if (!g_pdReady) {
        memset(&g_pd, 0, sizeof g_pd);
        g_pd.lStructSize = sizeof g_pd;
        g_pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
        g_pd.nCopies = 1;
        g_pd.nFromPage = g_pd.nToPage = g_pd.nMinPage = g_pd.nMaxPage = 1;
        g_pdReady = 1;
    }
    g_pd.hwndOwner = owner;
}

void PrtResetDialog(void)
{
    if (g_pd.hDevMode)
        GlobalFree(g_pd.hDevMode);
    if (g_pd.hDevNames)
        GlobalFree(g_pd.hDevNames);
    memset(&g_pd, 0, sizeof g_pd);
    g_pdReady = 0;
}

PRINTDLGA *PrtDialogRecord(void) { return &g_pd; }
PrtCaps *PrtGetCaps(void) { return &g_caps; }

int PrtCapsUsable(const PrtCaps *c)
{
    return c && c->horzRes > 0 && c->vertRes > 0 && c->horzSize > 0 && c->vertSize > 0 && c->paperWidth > 0 &&
           c->paperHeight > 0;
}

void PrtReadCaps(HDC dc)
{
    PrtCaps *c = &g_caps;
    c->horzRes = GetDeviceCaps(dc, HORZRES);
    c->vertRes = GetDeviceCaps(dc, VERTRES);
    c->horzSize = GetDeviceCaps(dc, HORZSIZE);
    c->vertSize = GetDeviceCaps(dc, VERTSIZE);
    c->paperWidth = GetDeviceCaps(dc, PHYSICALWIDTH);
    c->paperHeight = GetDeviceCaps(dc, PHYSICALHEIGHT);
    c->offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX);
    c->offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
}

// A device context of the printer the record names; null when it names none.
static HDC DcFromRecord(void)
{
    if (!g_pd.hDevNames)
        return nullptr;
    HDC dc = nullptr;
    const DEVNAMES *names = (const DEVNAMES *)GlobalLock(g_pd.hDevNames);
    const DEVMODEA *mode = g_pd.hDevMode ? (const DEVMODEA *)GlobalLock(g_pd.hDevMode) : nullptr;
    if (names) {
        const char *base = (const char *)names;
        dc = CreateDCA(base + names->wDriverOffset, base + names->wDeviceOffset, base + names->wOutputOffset,
                       mode);
    }
    if (mode)
        GlobalUnlock(g_pd.hDevMode);
    if (names)
        GlobalUnlock(g_pd.hDevNames);
    return dc;
}

HDC PrtDialogRun(HWND owner, int show)
{
    PrepareDialog(owner);
    // (the default is asked for only while no printer has been chosen: the system refuses
    // PD_RETURNDEFAULT once the record holds a device)
    if (!show && g_pd.hDevNames)
        return DcFromRecord();
    g_pd.hDC = nullptr;
    if (!show)
        g_pd.Flags |= PD_RETURNDEFAULT;
    BOOL ok = PrintDlgA(&g_pd);
    g_pd.Flags &= ~(DWORD)PD_RETURNDEFAULT;
    if (!ok)
        return nullptr;
    HDC dc = g_pd.hDC;
    g_pd.hDC = nullptr;
    return dc ? dc : DcFromRecord();
}

void PrtDialogInit(HWND owner)
{
    PrepareDialog(owner);
    memset(&g_caps, 0, sizeof g_caps);
    HDC dc = PrtDialogRun(owner, 0);
    if (!dc)
        return;
    PrtReadCaps(dc);
    DeleteDC(dc);
}

void PrtSetupCommand(HWND owner)
{
    PrepareDialog(owner);
    g_pd.Flags |= PD_PRINTSETUP;
    HDC dc = PrtDialogRun(owner, 1);
    g_pd.Flags &= ~(DWORD)PD_PRINTSETUP;
    if (!dc)
        return;
    PrtReadCaps(dc);
    DeleteDC(dc);
}

/* ---------------------------------------------------------------------------
 * Pages
 * ------------------------------------------------------------------------- */

void PrtFreePages(int doc)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return;
    if (d->pages) {
        for (int i = 0; i < d->pageCount; i++)
            TileImageFree(d->pages[i]);
        RasFree(d->pages);
    }
    d->pages = nullptr;
    d->pageCount = 0;
}

int PrtBuildPages(int doc)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return 0;
    if (d->pages && d->pageCount > 0)
        return 1;
    // frames put aside are not shown by the animation, so they make no page
    int last = -1;
    for (int i = 0; i < d->frameCount; i++)
        if (!(d->frames[i].flags & KOMA_DELETED) && d->frames[i].image)
            last = i;
    if (last < 0 || d->canvasWidth <= 0 || d->canvasHeight <= 0)
        return 0;
    int animated = RasIsLibraryAnimation(d->saveType) != 0;
    TileImage **pages = (TileImage **)RasMalloc((int)sizeof(TileImage *) * d->frameCount);
    TileImage *work = TileImageCreate(24, d->canvasWidth, d->canvasHeight, 0, nullptr);
    int count = 0, ok = pages && work;
    if (ok) {
        memset(pages, 0, sizeof(TileImage *) * d->frameCount);
        TileImageFill(work, RGB(255, 255, 255), 0, 0, d->canvasWidth, d->canvasHeight);
    }
    for (int i = 0; ok && i <= last; i++) {
        const KomaRecord *k = &d->frames[i];
        if ((k->flags & KOMA_DELETED) || !k->image)
            continue;
        TileImage *copy = TileImageClone(work);
        if (!copy) {
            ok = 0;
            break;
        }
        // (a type without animation shows each frame alone on white)
        int disposal = animated ? (int)((k->flags & KOMA_DISPOSE_MASK) >> KOMA_DISPOSE_SHIFT) : 2;
        AnimDrawFrame(copy, doc, i, k->image, k->alpha, k->x, k->y, k->width, k->height, k->width, k->height,
                      (k->flags & KOMA_TRANSPARENT) != 0, k->keyColor, disposal, nullptr);
        int dropped = disposal == 2 || disposal == 3;
        if (i == last || dropped || k->delay != 0) {
            // the state stays on screen: it is a page (the copy itself when it is dropped next)
            TileImage *page = dropped ? copy : TileImageClone(copy);
            if (!page) {
                TileImageFree(copy);
                ok = 0;
                break;
            }
            pages[count++] = page;
            if (dropped)
                copy = nullptr;
        }
        if (disposal == 2)
            TileImageFill(work, RGB(255, 255, 255), k->x, k->y, k->width, k->height);
        if (dropped) {
            TileImageFree(copy);
        } else {
            TileImageFree(work);
            work = copy;
        }
    }
    TileImageFree(work);
    if (!ok || count == 0) {
        for (int i = 0; i < count; i++)
            TileImageFree(pages[i]);
        if (pages)
            RasFree(pages);
        return 0;
    }
    d->pages = pages;
    d->pageCount = count;
    return 1;
}

/* ---------------------------------------------------------------------------
 * Coordinates
 * ------------------------------------------------------------------------- */

void PrtImageToDevice(const PrtCaps *c, const DocRecord *d, double x, double y, double *dx, double *dy)
{
    *dx = c->horzSize > 0 ? c->horzRes * (x * d->mmPerPixelX + d->marginLeft) / c->horzSize : 0;
    *dy = c->vertSize > 0 ? c->vertRes * (y * d->mmPerPixelY + d->marginTop) / c->vertSize : 0;
}

void PrtDeviceToImage(const PrtCaps *c, const DocRecord *d, double x, double y, double *ix, double *iy)
{
    *ix = c->horzRes > 0 && d->mmPerPixelX > 0 ? ((double)c->horzSize * x / c->horzRes - d->marginLeft) / d->mmPerPixelX
                                               : 0;
    *iy = c->vertRes > 0 && d->mmPerPixelY > 0 ? ((double)c->vertSize * y / c->vertRes - d->marginTop) / d->mmPerPixelY
                                               : 0;
}

static double Clamp(double v, double lo, double hi) { return v < lo ? lo : v > hi ? hi : v; }

int PrtPlacePicture(const PrtCaps *c, const DocRecord *d, const RECT *area, RECT *source, RECT *device)
{
    memset(source, 0, sizeof *source);
    memset(device, 0, sizeof *device);
    if (!PrtCapsUsable(c) || !(d->mmPerPixelX > 0) || !(d->mmPerPixelY > 0) || d->canvasWidth <= 0 ||
        d->canvasHeight <= 0)
        return 0;
    RECT printable = {c->offsetX, c->offsetY, c->offsetX + c->horzRes, c->offsetY + c->vertRes};
    if (!area)
        area = &printable;
    // the area's corners in picture pixels
    double x0, y0, x1, y1;
    PrtDeviceToImage(c, d, area->left, area->top, &x0, &y0);
    PrtDeviceToImage(c, d, area->right, area->bottom, &x1, &y1);
    int w = d->canvasWidth, h = d->canvasHeight;
    if (x1 <= 0 || y1 <= 0 || x0 >= w || y0 >= h || x1 <= x0 || y1 <= y0)
        return 0;
    x0 = Clamp(x0, 0, w - 1), y0 = Clamp(y0, 0, h - 1);
    x1 = Clamp(x1, 0, w - 1), y1 = Clamp(y1, 0, h - 1);
    // (whole pixels from the one under the area's first corner to the one under its last)
    int sx = (int)x0, sy = (int)y0;
    int sw = (int)(x1 + 1.5) - sx, sh = (int)(y1 + 1.5) - sy;
    if (sx + sw > w)
        sw = w - sx;
    if (sy + sh > h)
        sh = h - sy;
    if (sw < 1 || sh < 1)
        return 0;
    // the device rectangle covers the whole source pixels, so that the picture keeps its
    // size (width x millimetres per pixel) and place; what overhangs the area is clipped
    double dl, dt, dr, db;
    PrtImageToDevice(c, d, sx, sy, &dl, &dt);
    PrtImageToDevice(c, d, (double)sx + sw, (double)sy + sh, &dr, &db);
    SetRect(source, sx, sy, sx + sw, sy + sh);
    SetRect(device, (int)lround(dl), (int)lround(dt), (int)lround(dr), (int)lround(db));
    return device->right > device->left && device->bottom > device->top;
}

/* ---------------------------------------------------------------------------
 * Printing
 * ------------------------------------------------------------------------- */

HWND PrtAbortWindow(void) { return g_abortDlg; }

static INT_PTR CALLBACK AbortDlgProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    (void)wp, (void)lp;
    switch (msg) {
    case WM_INITDIALOG:
        SetFocus(GetDlgItem(d, IDCANCEL));
        return FALSE;
    case WM_COMMAND:
        g_abort = 1;
        return TRUE;
    }
    return FALSE;
}

// Keeps the program answering while the printer takes the pages; 0 once aborted.
static BOOL CALLBACK PrtAbortProc(HDC dc, int code)
{
    (void)dc, (void)code;
    MSG m;
    while (!g_abort && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (g_abortDlg && IsDialogMessageA(g_abortDlg, &m))
            continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return !g_abort;
}

int PrtPrintPages(HDC dc, int doc, int first, int last)
{
    DocRecord *d = DocGet(doc);
    if (!d || !d->pages || first < 0 || last >= d->pageCount || first > last)
        return 0;
    RECT src, dev;
    int visible = PrtPlacePicture(&g_caps, d, nullptr, &src, &dev);
    for (int p = first; p <= last; p++) {
        if (StartPage(dc) <= 0)
            return 0;
        int drawn = 1;
        if (visible) {
            int mode = BlitGetMode();
            BlitSetMode(0);
            int oldStretch = SetStretchBltMode(dc, COLORONCOLOR);
            // (device coordinates of the DC count from the printable area's corner)
            drawn = TileImageDrawToDc(dc, dev.left - g_caps.offsetX, dev.top - g_caps.offsetY, dev.right - dev.left,
                                      dev.bottom - dev.top, d->pages[p], src.left, src.top, src.right - src.left,
                                      src.bottom - src.top, SRCCOPY) != 0;
            if (oldStretch)
                SetStretchBltMode(dc, oldStretch);
            BlitSetMode(mode);
        }
        if (!drawn || EndPage(dc) <= 0)
            return 0;
        if (!PrtAbortProc(dc, 0))
            return 0;
    }
    return 1;
}

static void PrintMessage(HWND owner, const char *english, const char *japanese)
{
    int jp = AppIsJapanese();
    ZlvMsgBox(owner, jp ? japanese : english, "", MB_OK | MB_ICONSTOP, jp);
}

int PrtPrint(HWND owner, int doc)
{
    DocRecord *d = DocGet(doc);
    if (!d)
        return 0;
    PrtInitSettings(doc);
    PrtDialogInit(owner);
    if (!PrtBuildPages(doc))
        return 0;
    int count = DocGet(doc)->pageCount;
    // the dialog offers the page range for this call only
    g_pd.Flags &= ~(DWORD)(PD_NOPAGENUMS | PD_PAGENUMS);
    g_pd.nMinPage = g_pd.nFromPage = 1;
    g_pd.nMaxPage = g_pd.nToPage = (WORD)(count > 0xFFFF ? 0xFFFF : count);
    HDC dc = PrtDialogRun(owner, 1);
    int first = 1, last = count;
    if (g_pd.Flags & PD_PAGENUMS) {
        first = g_pd.nFromPage < 1 ? 1 : g_pd.nFromPage;
        last = g_pd.nToPage > count ? count : g_pd.nToPage;
    }
    g_pd.Flags = (g_pd.Flags & ~(DWORD)PD_PAGENUMS) | PD_NOPAGENUMS;
    g_pd.nMinPage = g_pd.nMaxPage = g_pd.nFromPage = g_pd.nToPage = 1;
    int printed = 0;
    if (dc) {
        PrtReadCaps(dc);
        // (StartDoc asks the abort procedure first: an abort left from the last print
        // would refuse this one before it starts)
        g_abort = 0;
        SetAbortProc(dc, PrtAbortProc);
        DOCINFOA info = {};
        info.cbSize = sizeof info;
        info.lpszDocName = DocGet(doc)->name;
        if (StartDocA(dc, &info) <= 0) {
            PrintMessage(owner, "Could not start printing.", "印刷を開始できません。");
        } else {
            g_abort = 0;
            g_abortDlg = CreateDialogA(AppModule(), DlgMakeName("printAbortDlg"), owner, AbortDlgProc);
            if (!g_abortDlg) {
                AbortDoc(dc);
                PrintMessage(owner, "Print cancellation dialog box could not be created.",
                             "印刷中止ダイアログ ボックスを作成できません。");
            } else {
                ShowWindow(g_abortDlg, SW_SHOW);
                UpdateWindow(g_abortDlg);
                if (owner)
                    EnableWindow(owner, FALSE);
                int ok = first <= last && PrtPrintPages(dc, doc, first - 1, last - 1);
                if (!ok || g_abort) {
                    AbortDoc(dc);
                } else {
                    printed = EndDoc(dc) > 0;
                }
                if (owner)
                    EnableWindow(owner, TRUE);
                DestroyWindow(g_abortDlg);
                g_abortDlg = nullptr;
            }
        }
        DeleteDC(dc);
    }
    PrtFreePages(doc);
    return printed;
}

void PrtPreviewCommand(HWND owner, int doc)
{
    if (!DocHasFrames(doc))
        return;
    PrtInitSettings(doc);
    PrtDialogInit(owner);
    if (!PrtBuildPages(doc))
        return;
    // (no printer: nothing to place the picture on)
    if (PrtCapsUsable(&g_caps) && PrtPreviewDlg(owner, doc, &g_caps) == 1)
        PrtPrint(owner, doc);
    PrtFreePages(doc);
}
