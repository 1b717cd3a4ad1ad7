/*
 * The tone-curve dialog and the resize dialog.
 */
#include <string.h>

#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "hist.h"
#include "fx.h"
#include "fx_dlg.h"

/* ---------------------------------------------------------------------------
 * Tone curve
 * ------------------------------------------------------------------------- */

typedef struct CurveParams {
    // Indexed by the input level 0..255, each byte being the output level. It is a copy of the
    // editor's table, made just before a preview and again when the dialog closes.
    BYTE table[256];             /* the curve */
    // Nonzero means the curve is applied to that channel. All three start at 1, matching the first
    // entry of the channel list.
    int32_t red, green, blue;    /* the channels it applies to */
} CurveParams;

// The state shared by the dialog, the editor window and the preview. ToneCurveDlg clears it on
// entry, so one dialog can use it at a time.
static struct {
    FxPreview run;               /* the live run */
    FxToneCurve curve;           /* the editor's state */
    CurveParams params;          /* table and channels of the dialog */
    HWND editor;                 /* the curve editor window */
    int dragging;                /* 1 while the left button is down in the editor */
    DWORD lastRefresh;           /* message time of the last preview while dragging */
    // A stack with the newest entry last. Slot 0 of an entry holds the point count in x and leaves
    // y unset.
    POINT *history;              /* saved point lists, 257 entries each: count, then the points */
    int historyCount, historyCap;
} g_curve;

// Brings the editor's table into the parameters and shows the result unless the same parameters
// are on screen already. That comparison lets the timer call this twice a second without
// recomputing an unchanged picture.
static void CurvePreview(void)
{
    memcpy(g_curve.params.table, g_curve.curve.table, 256);
    if (g_curve.run.shownValid && !memcmp(g_curve.run.shown, &g_curve.params, sizeof g_curve.params))
        return;
    FxPreviewShow(&g_curve.run, &g_curve.params);
}

// The callback handed to FxPreviewBegin. q must point to a CurveParams, the size of which is
// registered there too.
static BMIF *CurveCompute(const BMIF *s, const void *q)
{
    const CurveParams *p = (const CurveParams *)q;
    return FxToneCurveImage(s, p->table, p->red, p->green, p->blue);
}

// Saves the current points as a new undo entry. The block grows by doubling from 8 entries (8, 16,
// 32); when memory runs out the old block stays and this state is simply not saved.
static void HistoryPush(void)
{
    if (g_curve.historyCount == g_curve.historyCap) {
        int cap = g_curve.historyCap ? g_curve.historyCap * 2 : 8;
        POINT *n = (POINT *)RasMalloc((size_t)cap * 257 * sizeof(POINT));
        if (!n)
            return;
        if (g_curve.history) {
            memcpy(n, g_curve.history, (size_t)g_curve.historyCount * 257 * sizeof(POINT));
            RasFree(g_curve.history);
        }
        g_curve.history = n;
        g_curve.historyCap = cap;
    }
    POINT *e = g_curve.history + (size_t)g_curve.historyCount * 257;
    e[0].x = g_curve.curve.count;
    // The whole point array is copied, not just the used part, so HistoryPop can restore it with
    // one copy of the same size.
    memcpy(e + 1, g_curve.curve.points, sizeof g_curve.curve.points);
    g_curve.historyCount++;
}

// Called after an edit that began with HistoryPush: when the points are still those saved, the
// entry goes, so a click without effect costs no undo step. Only the used points are compared, as
// the rest of the array has no meaning.
static void HistoryDropIfSame(void)
{
    if (!g_curve.historyCount)
        return;
    POINT *e = g_curve.history + (size_t)(g_curve.historyCount - 1) * 257;
    if (e[0].x == g_curve.curve.count &&
        !memcmp(e + 1, g_curve.curve.points, sizeof(POINT) * g_curve.curve.count))
        g_curve.historyCount--;
}

// Goes back to the newest saved points; with an empty stack nothing changes. The table is not part
// of an entry, so it has to be rebuilt here, and the count is taken back from the builder because
// it receives it by address.
static void HistoryPop(void)
{
    if (!g_curve.historyCount)
        return;
    g_curve.historyCount--;
    POINT *e = g_curve.history + (size_t)g_curve.historyCount * 257;
    g_curve.curve.count = e[0].x;
    memcpy(g_curve.curve.points, e + 1, sizeof g_curve.curve.points);
    int n = g_curve.curve.count;
    FxToneCurveBuildTable(g_curve.curve.points, &n, g_curve.curve.table);
    g_curve.curve.count = n;
}

static void EditAt(HWND w, LPARAM lp, int drag, int preview)
{
    RECT r;
    GetClientRect(w, &r);
    int x, y;
    // The casts to short keep the sign: while the mouse is captured it can be left of or above the
    // window, and a low word of 0xFFFB must be read as -5, not 65531.
    FxToneCurveFromWindow((short)LOWORD(lp), (short)HIWORD(lp), r.right, r.bottom, &x, &y);
    if (FxToneCurveEdit(&g_curve.curve, x, y, drag))
        InvalidateRect(w, nullptr, FALSE);
    // Redrawing the curve is cheap and follows each change; recomputing the picture is left to the
    // caller's choice.
    if (preview)
        CurvePreview();
}

static void PaintEditor(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT r;
    GetClientRect(w, &r);
    int W = r.right, H = r.bottom;
    FillRect(dc, &r, (HBRUSH)GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, black);
    Rectangle(dc, 5, 5, W - 5, H - 5);
    SelectObject(dc, dot);
    // Quarter lines inside the 5-pixel margin. With W = 265 they fall at x = 68, 132 and 196, the
    // fractions being dropped.
    for (int k = 1; k <= 3; k++) {
        int x = 5 + k * (W - 10) / 4, y = 5 + (H - 10) * k / 4;
        MoveToEx(dc, x, 5, nullptr);
        LineTo(dc, x, H - 5);
        MoveToEx(dc, 5, y, nullptr);
        LineTo(dc, W - 5, y);
    }
    SelectObject(dc, red);
    for (int i = 0; i < 256; i++) {
        // Levels 0..255 are spread over the inner area with y turned upside down: for H = 265,
        // output 0 lies at y = 260 and output 255 at y = 5.
        int x = 5 + i * (W - 10) / 255, y = (H - 5) - g_curve.curve.table[i] * (H - 10) / 255;
        if (i)
            LineTo(dc, x, y);
        else
            MoveToEx(dc, x, y, nullptr);
    }
    // Point marks belong to the point form only, and the two end points get none.
    if (!g_curve.curve.penForm)
        for (int i = 1; i < g_curve.curve.count - 1; i++) {
            int x = 5 + g_curve.curve.points[i].x * (W - 10) / 255;
            int y = (H - 5) - g_curve.curve.points[i].y * (H - 10) / 255;
            // A small diamond; the fifth point repeats the first because Polyline does not close
            // the figure.
            POINT d[5] = {{x, y - 2}, {x + 2, y}, {x, y + 2}, {x - 2, y}, {x, y - 2}};
            Polyline(dc, d, 5);
        }
    // The pens must be out of the device context before they are deleted.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(black);
    DeleteObject(dot);
    DeleteObject(red);
    EndPaint(w, &ps);
}

static LRESULT CALLBACK CurveEditorProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // PaintEditor fills the whole client area itself, so claiming the erase as done avoids
    // flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PaintEditor(w);
        return 0;
    case WM_SETCURSOR:
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return TRUE;
    case WM_LBUTTONDOWN:
        // Saved before the first change, so that a right click returns to the curve as it was
        // before the whole drag.
        HistoryPush();
        g_curve.lastRefresh = GetMessageTime();
        g_curve.dragging = 1;
        // Keeps moves and the button release coming here when the pointer leaves the window.
        SetCapture(w);
        EditAt(w, lp, 0, 0);
        return 0;
    case WM_MOUSEMOVE:
        if (g_curve.dragging) {
            DWORD t = GetMessageTime();
            // At most one preview per 500 ms while dragging. The unsigned difference survives the
            // wrap of the message time: from 0xFFFFFF00 to 0x00000100 is 512 ms, so it refreshes.
            int refresh = t - g_curve.lastRefresh >= 500;
            if (refresh)
                g_curve.lastRefresh = t;
            EditAt(w, lp, 1, refresh);
        }
        return 0;
    case WM_LBUTTONUP:
        if (g_curve.dragging) {
            EditAt(w, lp, 1, 1);
            g_curve.dragging = 0;
            ReleaseCapture();
            HistoryDropIfSame();
        }
        return 0;
    // Undo. During a drag it takes back the entry pushed at the button press and ends the drag, so
    // the left release that follows is ignored.
    case WM_RBUTTONUP:
        HistoryPop();
        InvalidateRect(w, nullptr, FALSE);
        CurvePreview();
        if (g_curve.dragging) {
            g_curve.dragging = 0;
            ReleaseCapture();
        }
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static INT_PTR CALLBACK CurveDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG: {
        FxPlaceDialog(dlg, &AppIni.EnbosOptionX, &AppIni.EnbosOptionY);
        int ja = AppIsJapanese();
        const char *names[4] = {"RGB", ja ? "赤" : "Red", ja ? "緑" : "Green", ja ? "青" : "Blue"};
        // The order matters: the selection handler reads index 0 as all channels and 1, 2, 3 as
        // red, green, blue.
        for (int i = 0; i < 4; i++)
            SendDlgItemMessageA(dlg, 1174, CB_ADDSTRING, 0, (LPARAM)names[i]);
        SendDlgItemMessageA(dlg, 1174, CB_SETCURSEL, 0, 0);
        FxMark(dlg, 1175, 1);
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = CurveEditorProc;
        wc.hInstance = AppModule();
        wc.lpszClassName = "ToneCurveViewClass";
        // On a later opening the class exists already and this call fails; the result is not
        // needed, since the window is then made from the existing class.
        RegisterClassA(&wc);
        HWND frame = GetDlgItem(dlg, 1177);
        RECT r;
        GetClientRect(frame, &r);
        g_curve.editor = CreateWindowExA(0, "ToneCurveViewClass", "", WS_CHILD | WS_VISIBLE, 0, 0, r.right,
                                         r.bottom, frame, nullptr, AppModule(), nullptr);
        // The timer catches edits that were not previewed yet, such as a drag held still between
        // two refreshes.
        SetTimer(dlg, 1, 500, nullptr);
        return TRUE;
    }
    case WM_MOVE:
        FxStorePlace(dlg, &AppIni.EnbosOptionX, &AppIni.EnbosOptionY);
        return FALSE;
    case WM_TIMER:
        if (wp == 1 && g_curve.editor)
            CurvePreview();
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case 1174:
            if (HIWORD(wp) == CBN_SELCHANGE) {
                int i = (int)SendDlgItemMessageA(dlg, 1174, CB_GETCURSEL, 0, 0);
                g_curve.params.red = i == 0 || i == 1;
                g_curve.params.green = i == 0 || i == 2;
                g_curve.params.blue = i == 0 || i == 3;
                // Forces the preview even when the newly chosen channels equal the shown ones.
                g_curve.run.shownValid = 0;
                CurvePreview();
            }
            return TRUE;
        case 1175:
        case 1176: {
            int pen = LOWORD(wp) == 1176;
            FxMark(dlg, 1175, !pen);
            FxMark(dlg, 1176, pen);
            // Leaving the pen form turns the freehand curve into points. The table is rebuilt from
            // them so that the drawn curve and the marks agree, and the push and drop around it
            // make the step undoable if it changed the points.
            if (!pen && g_curve.curve.penForm) {
                HistoryPush();
                int n = g_curve.curve.count;
                FxToneCurveSimplify(g_curve.curve.points, &n);
                FxToneCurveBuildTable(g_curve.curve.points, &n, g_curve.curve.table);
                g_curve.curve.count = n;
                HistoryDropIfSame();
            }
            g_curve.curve.penForm = pen;
            InvalidateRect(g_curve.editor, nullptr, FALSE);
            CurvePreview();
            return TRUE;
        }
        case IDOK:
        case IDCANCEL:
            KillTimer(dlg, 1);
            // The last edit may not have reached the parameters through a preview, and
            // ToneCurveDlg reads the table from there after the dialog is gone.
            memcpy(g_curve.params.table, g_curve.curve.table, 256);
            EndDialog(dlg, LOWORD(wp));
            return TRUE;
        }
        break;
    }
    return FALSE;
}

BOOL ToneCurveDlg(HWND parent)
{
    memset(&g_curve, 0, sizeof g_curve);
    FxToneCurveInit(&g_curve.curve);
    g_curve.params.red = g_curve.params.green = g_curve.params.blue = 1;
    // Without a preview run the dialog is not opened at all.
    if (!FxPreviewBegin(&g_curve.run, CurveCompute, sizeof(CurveParams)))
        return TRUE;
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("ToneCurveDlg"), parent, CurveDlgProc, 0);
    CurveParams *p = &g_curve.params;
    // Anything but a confirmed OK, including a dialog that could not be created, restores the
    // picture. The source for the undo record has to be taken from the run before FxPreviewEnd.
    if (r == IDOK && FxPreviewConfirm(&g_curve.run, p))
        HistAddToneCurve(g_curve.run.doc, g_curve.run.frame, p->table, p->red, p->green, p->blue,
                         FxPreviewTakeSource(&g_curve.run));
    else
        FxPreviewRestore(&g_curve.run);
    FxPreviewEnd(&g_curve.run);
    if (g_curve.history)
        RasFree(g_curve.history);
    g_curve.history = nullptr;
    g_curve.editor = nullptr;
    return TRUE;
}
