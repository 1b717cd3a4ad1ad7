/*
 * The resize dialog (Mag: stretch the frame picture; Size: change its canvas), its small
 * preview window and the frame resize with its undo record.
 */
#include <math.h>
#include <string.h>

#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/newpic.h"
#include "../views/views.h"
#include "hist.h"
#include "fx.h"
#include "fx_dlg.h"

// Holds the state through which the dialog, its preview window and the resize cooperate. MagRun
// fills it with the frame's picture and size, the controls change the chosen size and percentages,
// and the preview window draws from them. After the dialog closes, MagRun compares the chosen size
// with the old one: a difference means the frame is to be resized, equality means nothing is done.
// It is cleared at each start, so one dialog can use it at a time.
static struct {
    int mag;                     /* 1 Mag, 0 Size */
    TileImage *image;            /* the frame's picture (not owned) */
    Plane *alpha;                /* its alpha plane or null (not owned) */
    int oldW, oldH;              /* the frame size when the dialog opened */
    int newW, newH;              /* the chosen size, 1..FX_MAX_SIDE */
    // Kept unrounded while the edits show whole numbers, so that moving the common bar does not
    // pile up rounding errors.
    double pctW, pctH;           /* percentages */
    // Counters rather than flags, so nested moves of the same bar balance.
    int guard[3];                /* >0 while the dialog moves that bar (width, height, both) itself */
    int writing;                 /* >0 while the dialog writes an edit itself */
    int smart;                   /* "Smart Zoom" marked */
    // Lives as long as the preview window: made in its WM_CREATE, freed in its WM_DESTROY.
    TileImage *scratch;          /* the preview window's 640 x 640 picture */
} g_mag;

// Halves go up, for negative values too: 2.5 gives 3 and -2.5 gives -2.
static int Round(double v) { return (int)floor(v + 0.5); }
static int Clamp(int v) { return v < 1 ? 1 : v > FX_MAX_SIDE ? FX_MAX_SIDE : v; }

// Setting an edit's text sends EN_CHANGE at once. The counter makes MagDlgProc ignore it;
// otherwise each written value would be handled as if typed.
static void MagWrite(HWND dlg, int item, int value)
{
    g_mag.writing++;
    FxSetDlgInt(dlg, item, value);
    g_mag.writing--;
}

// The common bar stands at the larger of the two sides, which is also what MagBarMoved measures
// its new position against.
static void MagSyncBar(HWND dlg)
{
    g_mag.guard[2]++;
    FxBarInit(dlg, 1007, 1, FX_MAX_SIDE, g_mag.newW > g_mag.newH ? g_mag.newW : g_mag.newH);
    g_mag.guard[2]--;
}

/* Width (side 0) or height (side 1) set to v: bar, edit, percent, the synchronised bar. */
static void MagSetSide(HWND dlg, int side, int v)
{
    int bar = side ? 1005 : 1004, edit = side ? 1008 : 1006, pctEdit = side ? 1013 : 1012;
    int old = side ? g_mag.oldH : g_mag.oldW;
    double *pct = side ? &g_mag.pctH : &g_mag.pctW;
    (side ? g_mag.newH : g_mag.newW) = v;
    g_mag.guard[side]++;
    FxBarInit(dlg, bar, 1, FX_MAX_SIDE, v);
    g_mag.guard[side]--;
    MagWrite(dlg, edit, v);
    double p = v * 100.0 / old;
    // The percent edit is rewritten only when the exact percentage changes. For an old width of
    // 640, v = 427 stores 66.71875 and shows 67.
    if (p != *pct) {
        *pct = p;
        MagWrite(dlg, pctEdit, Round(p));
    }
    MagSyncBar(dlg);
    // The check matters because InvalidateRect with a null window would redraw all windows on the
    // screen.
    HWND view = GetDlgItem(dlg, 1011);
    if (view)
        InvalidateRect(view, nullptr, FALSE);
}

// The callback for all three bars. 1004 and 1005 set one side, the id minus 1004 being the side
// number; 1007 scales both. A move made by the dialog itself is dropped through the guards.
static int WINAPI MagBarMoved(HWND bar, int kind, WPARAM wp, int pos)
{
    HWND dlg = GetParent(bar);
    int id = GetDlgCtrlID(bar);
    if (id == 1004 || id == 1005) {
        if (!g_mag.guard[id - 1004])
            MagSetSide(dlg, id - 1004, pos);
        return 1;
    }
    if (id != 1007 || g_mag.guard[2])
        return 1;
    // both sides scaled together, the percentages following
    g_mag.guard[2]++;
    int m = g_mag.newW > g_mag.newH ? g_mag.newW : g_mag.newH;
    // The factor from the present larger side to the new position. With an old size of 200 x 100
    // at 100 percent and the bar moved to 300, k is 1.5 and the sides become 300 and 150.
    double k = m ? (double)pos / m : 0;
    // Computed from the old size and the exact percentage, not from the rounded current size, to
    // keep the proportions over many small moves.
    int w = Clamp(Round(g_mag.oldW * g_mag.pctW / 100 * k));
    int h = Clamp(Round(g_mag.oldH * g_mag.pctH / 100 * k));
    // The growth that really happened after rounding and clamping, averaged over both sides. In
    // the example above both terms are 0.015, r is 1.5 and the percentages become 150.
    double r = (w / g_mag.pctW / g_mag.oldW + h / g_mag.pctH / g_mag.oldH) / 2 * 100;
    g_mag.pctW *= r;
    g_mag.pctH *= r;
    g_mag.newW = w;
    g_mag.newH = h;
    FxBarInit(dlg, 1004, 1, FX_MAX_SIDE, w);
    FxBarInit(dlg, 1005, 1, FX_MAX_SIDE, h);
    MagWrite(dlg, 1006, w);
    MagWrite(dlg, 1008, h);
    MagWrite(dlg, 1012, Round(g_mag.pctW));
    MagWrite(dlg, 1013, Round(g_mag.pctH));
    g_mag.guard[2]--;
    InvalidateRect(GetDlgItem(dlg, 1011), nullptr, FALSE);
    return 1;
}

static void MagPercentTyped(HWND dlg, int side)
{
    if (g_mag.guard[2])
        return;
    int pctEdit = side ? 1013 : 1012;
    double *pct = side ? &g_mag.pctH : &g_mag.pctW;
    int p = DlgReadIntItem(dlg, pctEdit, 1, 3200000);
    // Compared in rounded form, so that a number equal to the shown one does not throw away the
    // exact percentage behind it.
    if (p == Round(*pct))
        return;
    *pct = p;
    int old = side ? g_mag.oldH : g_mag.oldW;
    int v = FxMagPercentToSize(old, p);
    // At the size limit the typed percentage no longer describes the result, so the one belonging
    // to the size is stored instead.
    if (v >= FX_MAX_SIDE)
        *pct = v * 100.0 / old;
    // Several percentages can lead to the same pixel size on a small picture; then no bar or size
    // edit needs to move.
    if (v != (side ? g_mag.newH : g_mag.newW))
        MagSetSide(dlg, side, v);
}

/* ---- the preview window ---- */

/* The sketch rectangle at (2, 2) of an inner area iw x ih: the aspect of nw x nh. */
static void MagSketchRect(int iw, int ih, int nw, int nh, int *rw, int *rh)
{
    *rw = iw, *rh = 0;
    // An empty area or size gives 0 x 0, for which MagSketch makes no picture.
    if (nw <= 0 || nh <= 0 || iw <= 0 || ih <= 0) {
        *rw = 0;
        return;
    }
    *rh = Round((double)nh / nw * iw);
    // The full width is tried first, and the height decides when that is too tall. In an area of
    // 200 x 100, a size of 300 x 300 first gives 200 x 200, then 100 x 100.
    if (*rh > ih) {
        *rh = ih;
        *rw = Round((double)nw / nh * ih);
    }
}

/* The sketch's picture, rw x rh: the chosen size drawn into the scratch at a scale that
   fits 640 x 640, then brought to the rectangle by nearest neighbour. Caller frees with
   RasFree; null when a picture cannot be made. */
static BMIF *MagSketch(int rw, int rh)
{
    int nw = g_mag.newW, nh = g_mag.newH;
    if (!g_mag.scratch || !g_mag.image || rw <= 0 || rh <= 0 || nw <= 0 || nh <= 0)
        return nullptr;
    // One scale for both sides, never above 1: 1280 x 960 gives 0.5 and a 640 x 480 drawing.
    double t = nw <= 640 && nh <= 640 ? 1.0 : (640.0 / nw < 640.0 / nh ? 640.0 / nw : 640.0 / nh);
    int sw = (int)(nw * t), sh = (int)(nh * t);
    // A very thin picture would shrink to nothing: 6400 x 5 is scaled by 0.1, and its height of 0
    // becomes 1.
    sw = sw < 1 ? 1 : sw > 640 ? 640 : sw;
    sh = sh < 1 ? 1 : sh > 640 ? 640 : sh;
    // White is what shows wherever the picture does not cover the new size.
    TileImageFill(g_mag.scratch, RGB(255, 255, 255), 0, 0, sw, sh);
    if (g_mag.mag) {
        TileImageCompose(g_mag.scratch, 0, 0, sw, sh, g_mag.image, nullptr, g_mag.alpha, 0, 0, g_mag.oldW,
                         g_mag.oldH);
    } else {
        // Changing the canvas keeps the part common to both sizes, from the top left corner. From
        // 400 x 300 to 200 x 600 the sketch shows 200 x 300 of picture with white below it.
        int cw = nw < g_mag.oldW ? nw : g_mag.oldW, ch = nh < g_mag.oldH ? nh : g_mag.oldH;
        int dw = (int)(cw * t), dh = (int)(ch * t);
        if (dw > 0 && dh > 0)
            TileImageCompose(g_mag.scratch, 0, 0, dw, dh, g_mag.image, nullptr, g_mag.alpha, 0, 0, cw, ch);
    }
    BMIF *area = TileImageToDibRect(g_mag.scratch, 0, 0, sw, sh);
    BMIF *sized = area ? RasConvOneDataMagSize(area, rw, rh, 0, nullptr) : nullptr;
    if (area)
        RasFree(area);
    return sized;
}

/* Every pixel of the window is painted on every paint (the background is never erased
   separately): the sketch, the view pattern beside or below it, the bevel. */
static void MagPaint(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    // The bevel takes 2 pixels on each side.
    int iw = r.right - 4, ih = r.bottom - 4;
    int rw, rh;
    MagSketchRect(iw, ih, g_mag.newW, g_mag.newH, &rw, &rh);
    BMIF *sketch = MagSketch(rw, rh);
    // without a sketch (no memory) the whole inner area gets the background
    if (!sketch)
        rw = rh = 0;
    ViewRecord *view = ViewCurrent();
    // (a plain colour first, for when the view pattern is missing)
    HBRUSH face = GetSysColorBrush(COLOR_APPWORKSPACE);
    if (rw < iw) {
        RECT beside = {2 + rw, 2, 2 + iw, 2 + ih};
        FillRect(dc, &beside, face);
        ViewFillBackground(dc, view, beside.left, beside.top, beside.right, beside.bottom);
    }
    if (rh < ih) {
        // Only as wide as the sketch, since the strip beside it already covers the full inner
        // height. Without a sketch that first strip is the whole area and this one is empty.
        RECT below = {2, 2 + rh, 2 + rw, 2 + ih};
        FillRect(dc, &below, face);
        ViewFillBackground(dc, view, below.left, below.top, below.right, below.bottom);
    }
    if (sketch) {
        UiDrawDib(dc, 2, 2, rw, rh, (const BITMAPINFO *)sketch, RasBmifBits(sketch), 0, 0, rw, rh);
        RasFree(sketch);
    }
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), shd = GetSysColor(COLOR_BTNSHADOW);
    UiDrawBevel(dc, 0, 0, r.right, r.bottom, 2, shd, hi);
    EndPaint(w, &ps);
}

static LRESULT CALLBACK MagViewProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        // If this fails, MagSketch returns null and the window shows only its background.
        g_mag.scratch = TileImageCreate(24, 640, 640, 0, nullptr);
        return 0;
    case WM_DESTROY:
        TileImageFree(g_mag.scratch);
        g_mag.scratch = nullptr;
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        MagPaint(w);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static INT_PTR CALLBACK MagDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowTextA(dlg, g_mag.mag ? "Change Mag" : "Change Size");
        g_mag.pctW = g_mag.pctH = 100.0;
        MagWrite(dlg, 1009, g_mag.oldW);
        MagWrite(dlg, 1010, g_mag.oldH);
        MagWrite(dlg, 1012, 100);
        MagWrite(dlg, 1013, 100);
        FxMark(dlg, 1141, 0);
        // Both controls are for stretching only; they are disabled when the canvas is changed.
        EnableWindow(GetDlgItem(dlg, 1141), g_mag.mag);
        EnableWindow(GetDlgItem(dlg, 1142), g_mag.mag);
        // The template's control 1011 only marks the place. Its rectangle is brought from screen
        // to dialog coordinates, then it is destroyed and the preview window takes over its
        // position and id, so GetDlgItem with 1011 finds the new window.
        HWND place = GetDlgItem(dlg, 1011);
        RECT r;
        GetWindowRect(place, &r);
        MapWindowPoints(nullptr, dlg, (POINT *)&r, 2);
        DestroyWindow(place);
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = MagViewProc;
        wc.hInstance = AppModule();
        wc.lpszClassName = "chgViewClass";
        RegisterClassA(&wc);
        CreateWindowExA(0, "chgViewClass", "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, dlg, (HMENU)(INT_PTR)1011, AppModule(), nullptr);
        FxBarInit(dlg, 1004, 1, FX_MAX_SIDE, g_mag.newW);
        FxBarInit(dlg, 1005, 1, FX_MAX_SIDE, g_mag.newH);
        MagWrite(dlg, 1006, g_mag.newW);
        MagWrite(dlg, 1008, g_mag.newH);
        MagSyncBar(dlg);
        return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
        ScrollMessageProc((HWND)lp, SB_CTL, wp, MagBarMoved, 1, 1, 0);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wp);
        if (HIWORD(wp) == EN_CHANGE) {
            if (g_mag.writing)
                return TRUE;
            // Held during the whole handling of typed text, so writing back to the edits cannot
            // start a second round. MagWrite counts on top of it.
            g_mag.writing++;
            if (id == 1006 || id == 1008) {
                int v = DlgReadIntItem(dlg, id, 1, FX_MAX_SIDE);
                if (v != (id == 1006 ? g_mag.newW : g_mag.newH))
                    MagSetSide(dlg, id == 1008, v);
            } else if (id == 1012 || id == 1013) {
                MagPercentTyped(dlg, id == 1013);
            }
            g_mag.writing--;
            return TRUE;
        }
        switch (id) {
        case 1141:
            g_mag.smart = !g_mag.smart;
            FxMark(dlg, 1141, g_mag.smart);
            return TRUE;
        case IDOK:
            // The bars have the last word on the size; typed values reached them through
            // MagSetSide.
            g_mag.newW = FxBarPos(dlg, 1004);
            g_mag.newH = FxBarPos(dlg, 1005);
            // FxResizeFrame reads this flag after the dialog has closed. The mark starts off at
            // each opening, so OK without it clears the flag.
            if (g_mag.smart)
                AppIni.flags |= INIF_useSmartZoom;
            else
                AppIni.flags &= ~INIF_useSmartZoom;
            EndDialog(dlg, IDOK);
            return TRUE;
        case IDCANCEL:
            // Putting the old size back is what tells MagRun to do nothing, as it does not look at
            // the dialog's result.
            g_mag.newW = g_mag.oldW;
            g_mag.newH = g_mag.oldH;
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

// Builds the new picture first and changes the caller's pointers only on success; on 0 the frame
// keeps what it had. The kind of undo record depends on whether the pixels were resampled.
int FxResizeFrame(TileImage **image, Plane **alpha, int newWidth, int newHeight, int oldWidth, int oldHeight,
                  int keyFlag, const BYTE *key, int mag)
{
    TileImage *ni = nullptr;
    Plane *np = nullptr;
    int resampled = 0;
    int smooth = (AppIni.flags & INIF_useSmartZoom) != 0;
    if (!FxResizeImage(&ni, &np, *image, *alpha, newWidth, newHeight, oldWidth, oldHeight, mag, smooth, keyFlag,
                       key, &resampled))
        return 0;
    int doc = ViewCurrentDoc(), frame = ViewCurrentFrame();
    // the records take the old image and plane over
    if (resampled)
        HistAddStretch(doc, frame, *image, *alpha, newWidth, newHeight);
    else
        HistAddResize(doc, frame, *image, *alpha, newWidth, newHeight, mag, 0);
    *image = ni;
    *alpha = np;
    return 1;
}

static int MagRun(HWND parent, int mag, TileImage **image, Plane **alpha, int32_t *width, int32_t *height,
                  int keyFlag, const BYTE *key)
{
    if (!image || !*image)
        return 0;
    memset(&g_mag, 0, sizeof g_mag);
    g_mag.mag = mag;
    g_mag.image = *image;
    g_mag.alpha = *alpha;
    g_mag.oldW = g_mag.newW = *width;
    g_mag.oldH = g_mag.newH = *height;
    DialogBoxParamA(AppModule(), DlgMakeName("ChgMagDlg"), parent, MagDlgProc, 0);
    // Also true when the dialog could not be opened, because the chosen size starts as the old
    // one.
    if (g_mag.newW == g_mag.oldW && g_mag.newH == g_mag.oldH)
        return 0;
    if (!FxResizeFrame(image, alpha, g_mag.newW, g_mag.newH, g_mag.oldW, g_mag.oldH, keyFlag, key, mag))
        return 0;
    *width = g_mag.newW;
    *height = g_mag.newH;
    AppIni.NewWidth = g_mag.newW;
    AppIni.NewHeight = g_mag.newH;
    int doc = ViewCurrentDoc();
    // These come after the new width and height are stored in the frame, since they work on the
    // document as it is now.
    DocFitCanvas(doc);
    ViewDropDocCaches(doc);
    DocRetitle(doc);
    return 1;
}

int FxMagDialog(HWND parent, TileImage **image, Plane **alpha, int32_t *width, int32_t *height, int keyFlag,
                const BYTE *key)
{
    return MagRun(parent, 1, image, alpha, width, height, keyFlag, key);
}

int FxSizeDialog(HWND parent, TileImage **image, Plane **alpha, int32_t *width, int32_t *height, int keyFlag,
                 const BYTE *key)
{
    return MagRun(parent, 0, image, alpha, width, height, keyFlag, key);
}

int FxRunMagDialog(int mag)
{
    int doc = ViewCurrentDoc(), frame = ViewCurrentFrame();
    KomaRecord *k = DocGetFrame(doc, frame);
    if (!DocHasFrames(doc) || !k)
        return 0;
    // Must come before the frame's picture is read below, so that the resize works on the applied
    // image.
    DocApplyQueuedImage(doc, frame);
    // Blue, green, red: the byte order of pixels in a 24-bit DIB.
    BYTE key[3] = {GetBValue(k->keyColor), GetGValue(k->keyColor), GetRValue(k->keyColor)};
    int keyFlag = (k->flags & KOMA_TRANSPARENT) ? -1 : 0;
    // The addresses of the frame's own fields are passed, so a successful resize updates the
    // record directly and only the view is left to refresh.
    int r = mag ? FxMagDialog(AppViewArea(), &k->image, &k->alpha, &k->width, &k->height, keyFlag, key)
                : FxSizeDialog(AppViewArea(), &k->image, &k->alpha, &k->width, &k->height, keyFlag, key);
    if (!r)
        return 0;
    ViewRecord *view = ViewCurrent();
    if (view)
        ViewReset(view, 0, 1);
    ViewRefreshFrom(doc, frame, 1);
    return 1;
}
