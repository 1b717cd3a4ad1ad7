/*
 * The print preview: the current document's print pages on a picture of the paper. The
 * user drags the picture, drags its edges or corners (keeping its aspect ratio while
 * Synchronize is on), fits it to the printable area, switches pages and zooms; the
 * placement is the document's print settings, edited in place. Closing after a change of
 * scale offers to take the new scale over as the file's resolution.
 */
#include "shell.h"
#include "services.h"
#include "print.h"
#include "views.h"
#include <math.h>
#include <stdio.h>
#include <string.h>

#define PV_VIEW 1022
#define PV_SETUP 1080
#define PV_MAG 1079
#define PV_MM 1081
#define PV_INCH 1082
#define PV_SYNC 1083
#define PV_FIT 1084
#define PV_PAGE_EDIT 1180
#define PV_PAGE_SLIDER 1085
#define PV_PAGE_COUNT 1183
#define PV_OFFSET_NOW 1038
#define PV_OFFSET_DEFAULT 1043
#define PV_SIZE_NOW 1039
#define PV_SIZE_DEFAULT 1045
#define PV_MAX_CONTROLS 32
#define PV_OUTSIDE 9

// The picture's rectangle on the paper, device pixels; right and bottom exclusive.
typedef struct PvRect {
    double left, top, right, bottom;
} PvRect;

// One placement: the print settings the preview edits.
typedef struct PvPlacement {
    double marginLeft, marginTop;   // millimetres from the paper's corner
    double mmPerPixelX, mmPerPixelY;
} PvPlacement;

typedef struct PvState {
    int open;                 // a preview is showing
    HWND dlg;                 // the dialog
    HWND view;                // the paper view
    int doc;                  // the document previewed
    PrtCaps *caps;            // the printer's capabilities (the shared record: Setup renews it)
    PvPlacement initial;      // at opening: the Default readouts
    PvPlacement saved;        // at the last button release: put back by a release outside
    int scrollX, scrollY;     // device pixel at the view's corner
    int mag;                  // magnification 1..32
    double base;              // base scale: view pixels per device pixel at magnification 1
    int page;                 // page shown
    int sync;                 // Synchronize: keep the aspect ratio
    int inches;               // readouts in inches
    int zone;                 // zone grabbed at the last press
    int dragging;             // the button is held in the view
    double lastX, lastY;      // device point of the last applied drag step
    int hover;                // the pointer is over the picture
    int ready;                // set up: moves and sizes are written to the settings
    int rewriting;            // the page box is being rewritten by the program
    int controls;             // controls that keep their distance from the right edge
    HWND control[PV_MAX_CONTROLS];
    int fromRight[PV_MAX_CONTROLS]; // distance of each one's left edge from the right edge
    int maxFromRight;         // the largest of those distances
} PvState;

static PvState g_pv;

HWND PrtPreviewWindow(void) { return g_pv.open ? g_pv.dlg : nullptr; }

int PrtPreviewGetView(HWND *view, int *scrollX, int *scrollY, double *scale, int *page)
{
    if (!g_pv.open || !g_pv.view)
        return 0;
    *view = g_pv.view;
    *scrollX = g_pv.scrollX;
    *scrollY = g_pv.scrollY;
    *scale = g_pv.mag * g_pv.base;
    *page = g_pv.page;
    return 1;
}

static DocRecord *PvDoc(void) { return DocGet(g_pv.doc); }
static double PvScale(void) { return g_pv.mag * g_pv.base; }

static PvPlacement PvTake(void)
{
    DocRecord *d = PvDoc();
    PvPlacement p = {d->marginLeft, d->marginTop, d->mmPerPixelX, d->mmPerPixelY};
    return p;
}

static void PvPut(const PvPlacement *p)
{
    DocRecord *d = PvDoc();
    d->marginLeft = p->marginLeft;
    d->marginTop = p->marginTop;
    d->mmPerPixelX = p->mmPerPixelX;
    d->mmPerPixelY = p->mmPerPixelY;
}

/* ---------------------------------------------------------------------------
 * Geometry: device pixels (paper) and view pixels
 * ------------------------------------------------------------------------- */

static PvRect PvPictureRect(void)
{
    const PrtCaps *c = g_pv.caps;
    DocRecord *d = PvDoc();
    PvRect r;
    PrtImageToDevice(c, d, 0, 0, &r.left, &r.top);
    PrtImageToDevice(c, d, d->canvasWidth, d->canvasHeight, &r.right, &r.bottom);
    return r;
}

// A new picture rectangle becomes the margins and the scale.
static void PvSetPictureRect(const PvRect *r)
{
    const PrtCaps *c = g_pv.caps;
    DocRecord *d = PvDoc();
    d->marginLeft = r->left * c->horzSize / c->horzRes;
    d->marginTop = r->top * c->vertSize / c->vertRes;
    d->mmPerPixelX = c->horzSize * (r->right - r->left) / ((double)c->horzRes * d->canvasWidth);
    d->mmPerPixelY = c->vertSize * (r->bottom - r->top) / ((double)c->vertRes * d->canvasHeight);
}

static double ToViewX(double x) { return (x - g_pv.scrollX) * PvScale(); }
static double ToViewY(double y) { return (y - g_pv.scrollY) * PvScale(); }
static double ToDeviceX(int x) { return g_pv.scrollX + x / PvScale(); }
static double ToDeviceY(int y) { return g_pv.scrollY + y / PvScale(); }

static RECT PvViewRect(const PvRect *r)
{
    RECT v = {(LONG)floor(ToViewX(r->left)), (LONG)floor(ToViewY(r->top)), (LONG)ceil(ToViewX(r->right)),
              (LONG)ceil(ToViewY(r->bottom))};
    return v;
}

// Zone of a view point: 0..8 over the picture (column + 3 x row, the edges 5 pixels
// wide), 9 outside it.
static int PvZoneAt(int x, int y)
{
    PvRect p = PvPictureRect();
    double l = ToViewX(p.left), r = ToViewX(p.right), t = ToViewY(p.top), b = ToViewY(p.bottom);
    if (x < l || x > r || y < t || y > b)
        return PV_OUTSIDE;
    int col = x - l < 5 ? 0 : r - x < 5 ? 2 : 1;
    int row = y - t < 5 ? 0 : b - y < 5 ? 2 : 1;
    return col + 3 * row;
}

// The zone as it acts: with Synchronize an edge moves the picture.
static int PvActingZone(int zone)
{
    if (g_pv.sync && (zone == 1 || zone == 3 || zone == 5 || zone == 7))
        return 4;
    return zone;
}

static HCURSOR PvZoneCursor(int zone)
{
    const char *id = IDC_ARROW;
    switch (PvActingZone(zone)) {
    case 0: case 8: id = IDC_SIZENWSE; break;
    case 2: case 6: id = IDC_SIZENESW; break;
    case 1: case 7: id = IDC_SIZENS; break;
    case 3: case 5: id = IDC_SIZEWE; break;
    case 4: id = IDC_SIZEALL; break;
    }
    return LoadCursorA(nullptr, id);
}

/* ---------------------------------------------------------------------------
 * Scale and scroll bars
 * ------------------------------------------------------------------------- */

static void PvClientSize(int *w, int *h)
{
    RECT r = {0, 0, 0, 0};
    GetClientRect(g_pv.view, &r);
    *w = r.right;
    *h = r.bottom;
}

// The base scale: half of the largest power of two below the ratio at which the paper
// fills the view, so that magnification 2 shows the whole paper.
static void PvComputeBase(void)
{
    int w, h;
    PvClientSize(&w, &h);
    const PrtCaps *c = g_pv.caps;
    double ratio = (double)w / c->paperWidth, other = (double)h / c->paperHeight;
    if (other < ratio)
        ratio = other;
    double p = 4294967296.0;
    while (p >= ratio && p > 1.0 / 4294967296.0)
        p /= 2;
    g_pv.base = p / 2;
}

static void PvUpdateScrollBars(void)
{
    int w, h;
    PvClientSize(&w, &h);
    const PrtCaps *c = g_pv.caps;
    double s = PvScale();
    int pageX = (int)((w - 20) / s), pageY = (int)((h - 20) / s);
    if (pageX < 1)
        pageX = 1;
    if (pageY < 1)
        pageY = 1;
    int maxX = c->paperWidth - pageX, maxY = c->paperHeight - pageY;
    if (maxX < 0)
        maxX = 0;
    if (maxY < 0)
        maxY = 0;
    if (g_pv.scrollX > maxX)
        g_pv.scrollX = maxX;
    if (g_pv.scrollY > maxY)
        g_pv.scrollY = maxY;
    if (g_pv.scrollX < 0)
        g_pv.scrollX = 0;
    if (g_pv.scrollY < 0)
        g_pv.scrollY = 0;
    SetScrollParam(g_pv.view, SB_HORZ, g_pv.scrollX, 0, maxX, pageX, TRUE);
    SetScrollParam(g_pv.view, SB_VERT, g_pv.scrollY, 0, maxY, pageY, TRUE);
}

static void PvRescale(void)
{
    PvComputeBase();
    PvUpdateScrollBars();
    InvalidateRect(g_pv.view, nullptr, FALSE);
}

/* ---------------------------------------------------------------------------
 * Readouts
 * ------------------------------------------------------------------------- */

static void FormatValue(char *out, int size, double v)
{
    long n = lround(v * 100);
    // (the sign is written on its own, so that -0.50 keeps it)
    snprintf(out, size, "%s%ld.%02ld", n < 0 ? "-" : "", labs(n) / 100, labs(n) % 100);
}

void PrtFormatPair(char *out, int size, double x, double y)
{
    char a[32], b[32];
    FormatValue(a, sizeof a, x);
    FormatValue(b, sizeof b, y);
    snprintf(out, size, "%s, %s", a, b);
}

static void PvSetReadout(int id, double x, double y)
{
    if (g_pv.inches) {
        x *= 0.03937007874015748;
        y *= 0.03937007874015748;
    }
    char text[80], now[80];
    PrtFormatPair(text, sizeof text, x, y);
    GetDlgItemTextA(g_pv.dlg, id, now, sizeof now);
    if (strcmp(text, now) != 0)
        SetDlgItemTextA(g_pv.dlg, id, text);
}

static void PvUpdateReadouts(void)
{
    DocRecord *d = PvDoc();
    const PvPlacement *i = &g_pv.initial;
    PvSetReadout(PV_OFFSET_NOW, d->marginLeft, d->marginTop);
    PvSetReadout(PV_OFFSET_DEFAULT, i->marginLeft, i->marginTop);
    PvSetReadout(PV_SIZE_NOW, d->canvasWidth * d->mmPerPixelX, d->canvasHeight * d->mmPerPixelY);
    PvSetReadout(PV_SIZE_DEFAULT, d->canvasWidth * i->mmPerPixelX, d->canvasHeight * i->mmPerPixelY);
}

/* ---------------------------------------------------------------------------
 * The paper view
 * ------------------------------------------------------------------------- */

static void PvFrame(HDC dc, const RECT *r, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r->left, r->top, r->right, r->bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

static void PvPaint(HDC dc, int w, int h)
{
    const PrtCaps *c = g_pv.caps;
    DocRecord *d = PvDoc();
    UiFillRect(dc, GetSysColor(COLOR_APPWORKSPACE), 0, 0, w, h);
    ViewFillBackground(dc, nullptr, 0, 0, w, h);
    PvRect paper = {0, 0, (double)c->paperWidth, (double)c->paperHeight};
    RECT pv = PvViewRect(&paper);
    UiFillRect(dc, RGB(255, 255, 255), pv.left, pv.top, pv.right, pv.bottom);
    PvRect printable = {(double)c->offsetX, (double)c->offsetY, (double)c->offsetX + c->horzRes,
                        (double)c->offsetY + c->vertRes};
    RECT pa = PvViewRect(&printable);
    // the page's part inside the printable area and the view
    RECT area = {(LONG)floor(ToDeviceX(0)), (LONG)floor(ToDeviceY(0)), (LONG)ceil(ToDeviceX(w)) + 1,
                 (LONG)ceil(ToDeviceY(h)) + 1};
    RECT printArea = {c->offsetX, c->offsetY, c->offsetX + c->horzRes, c->offsetY + c->vertRes};
    RECT both, src, dev;
    if (d->pages && g_pv.page < d->pageCount && IntersectRect(&both, &area, &printArea) &&
        PrtPlacePicture(c, d, &both, &src, &dev)) {
        int saved = SaveDC(dc);
        IntersectClipRect(dc, pa.left, pa.top, pa.right, pa.bottom);
        PvRect dr = {(double)dev.left, (double)dev.top, (double)dev.right, (double)dev.bottom};
        RECT vr = {(LONG)lround(ToViewX(dr.left)), (LONG)lround(ToViewY(dr.top)), (LONG)lround(ToViewX(dr.right)),
                   (LONG)lround(ToViewY(dr.bottom))};
        SetStretchBltMode(dc, COLORONCOLOR);
        TileImageDrawToDc(dc, vr.left, vr.top, vr.right - vr.left, vr.bottom - vr.top, d->pages[g_pv.page], src.left,
                          src.top, src.right - src.left, src.bottom - src.top, SRCCOPY);
        RestoreDC(dc, saved);
    }
    RECT border = {pa.left - 1, pa.top - 1, pa.right + 1, pa.bottom + 1};
    PvFrame(dc, &border, RGB(0xC0, 0xC0, 0xC0));
    if (!g_pv.dragging) {
        // the outline: grey outside white while the pointer is over the picture
        PvRect p = PvPictureRect();
        RECT r = PvViewRect(&p);
        RECT inner = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
        RECT outer = {r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
        PvFrame(dc, &inner, RGB(255, 255, 255));
        PvFrame(dc, &outer, g_pv.hover ? RGB(0x80, 0x80, 0x80) : RGB(255, 255, 255));
    }
}

static void PvOnPaint(HWND w)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    int cw, ch;
    PvClientSize(&cw, &ch);
    if (cw > 0 && ch > 0 && g_pv.open) {
        // (drawn off screen: the page is not erased and drawn again in sight)
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, cw, ch);
        if (mem && bmp) {
            HGDIOBJ old = SelectObject(mem, bmp);
            PvPaint(mem, cw, ch);
            BitBlt(dc, 0, 0, cw, ch, mem, 0, 0, SRCCOPY);
            SelectObject(mem, old);
        } else {
            PvPaint(dc, cw, ch);
        }
        if (bmp)
            DeleteObject(bmp);
        if (mem)
            DeleteDC(mem);
    }
    EndPaint(w, &ps);
}

// Invalidates the union of two picture rectangles, grown by 5 pixels, within the view.
static void PvInvalidatePair(const PvRect *a, const PvRect *b)
{
    RECT ra = PvViewRect(a), rb = PvViewRect(b), u, client;
    UnionRect(&u, &ra, &rb);
    InflateRect(&u, 5, 5);
    GetClientRect(g_pv.view, &client);
    if (IntersectRect(&u, &u, &client))
        InvalidateRect(g_pv.view, &u, FALSE);
}

// One step of a drag to view point (x, y). 1 when the placement changed.
static int PvDragTo(int x, int y)
{
    DocRecord *d = PvDoc();
    const PrtCaps *c = g_pv.caps;
    double dx = ToDeviceX(x), dy = ToDeviceY(y);
    PvRect old = PvPictureRect(), r = old;
    int zone = PvActingZone(g_pv.zone);
    if (zone == PV_OUTSIDE) {
        // the picture's corner jumps to the pointer
        d->marginLeft = dx * c->horzSize / c->horzRes;
        d->marginTop = dy * c->vertSize / c->vertRes;
    } else if (zone == 4) {
        double mx = dx - g_pv.lastX, my = dy - g_pv.lastY;
        d->marginLeft += mx * c->horzSize / c->horzRes;
        d->marginTop += my * c->vertSize / c->vertRes;
    } else {
        int col = zone % 3, row = zone / 3;
        double mx = dx - g_pv.lastX, my = dy - g_pv.lastY;
        if (col == 0)
            r.left += mx;
        if (col == 2)
            r.right += mx;
        if (row == 0)
            r.top += my;
        if (row == 2)
            r.bottom += my;
        if (g_pv.sync && col != 1 && row != 1) {
            // the dragged corner goes to the nearest point of the diagonal through it
            double fx = col == 0 ? old.right : old.left, fy = row == 0 ? old.bottom : old.top;
            double ox = (col == 0 ? old.left : old.right) - fx, oy = (row == 0 ? old.top : old.bottom) - fy;
            double cx = (col == 0 ? r.left : r.right) - fx, cy = (row == 0 ? r.top : r.bottom) - fy;
            double len = ox * ox + oy * oy;
            double t = len > 0 ? (cx * ox + cy * oy) / len : 1;
            double nx = fx + t * ox, ny = fy + t * oy;
            if (col == 0)
                r.left = nx;
            else
                r.right = nx;
            if (row == 0)
                r.top = ny;
            else
                r.bottom = ny;
        }
        double least = g_pv.sync ? 5 : 2;
        if (r.right - r.left < least || r.bottom - r.top < least)
            return 0;
        PvSetPictureRect(&r);
    }
    g_pv.lastX = dx;
    g_pv.lastY = dy;
    PvRect now = PvPictureRect();
    PvInvalidatePair(&old, &now);
    PvUpdateReadouts();
    return 1;
}

static int PvPointInView(int x, int y)
{
    RECT client;
    GetClientRect(g_pv.view, &client);
    POINT p = {x, y};
    return PtInRect(&client, p);
}

static int WINAPI PvScrolled(HWND w, int bar, WPARAM wp, int pos)
{
    (void)w, (void)wp;
    if (bar == SB_HORZ)
        g_pv.scrollX = pos;
    else
        g_pv.scrollY = pos;
    InvalidateRect(g_pv.view, nullptr, FALSE);
    return 1;
}

static LRESULT CALLBACK PvViewProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    int x = (short)LOWORD(lp), y = (short)HIWORD(lp);
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        PvOnPaint(w);
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        ScrollMessageProc(w, msg == WM_HSCROLL ? SB_HORZ : SB_VERT, wp, PvScrolled, 0, 1, 0);
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT && g_pv.open) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(w, &p);
            SetCursor(PvZoneCursor(g_pv.dragging ? g_pv.zone : PvZoneAt(p.x, p.y)));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        if (!g_pv.open)
            break;
        g_pv.zone = PvZoneAt(x, y);
        g_pv.dragging = 1;
        g_pv.lastX = ToDeviceX(x);
        g_pv.lastY = ToDeviceY(y);
        SetCapture(w);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (!g_pv.open)
            break;
        if (g_pv.dragging) {
            if (PvPointInView(x, y))
                PvDragTo(x, y);
        } else {
            int over = PvZoneAt(x, y) != PV_OUTSIDE;
            if (over != g_pv.hover) {
                g_pv.hover = over;
                PvRect p = PvPictureRect();
                PvInvalidatePair(&p, &p);
            }
            TRACKMOUSEEVENT t = {sizeof t, TME_LEAVE, w, 0};
            TrackMouseEvent(&t);
        }
        return 0;
    case WM_MOUSELEAVE:
        if (g_pv.open && g_pv.hover && !g_pv.dragging) {
            g_pv.hover = 0;
            PvRect p = PvPictureRect();
            PvInvalidatePair(&p, &p);
        }
        return 0;
    case WM_LBUTTONUP:
        if (!g_pv.open || !g_pv.dragging)
            break;
        if (PvPointInView(x, y)) {
            PvDragTo(x, y);
        } else {
            // released outside the view: the placement of the last release comes back
            PvPut(&g_pv.saved);
            PvUpdateReadouts();
        }
        g_pv.dragging = 0;
        ReleaseCapture();
        g_pv.saved = PvTake();
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_CAPTURECHANGED:
        if (g_pv.dragging && (HWND)lp != w) {
            g_pv.dragging = 0;
            InvalidateRect(w, nullptr, FALSE);
        }
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

/* ---------------------------------------------------------------------------
 * The dialog
 * ------------------------------------------------------------------------- */

static void PvLayout(void)
{
    RECT client;
    GetClientRect(g_pv.dlg, &client);
    for (int i = 0; i < g_pv.controls; i++) {
        RECT r;
        GetWindowRect(g_pv.control[i], &r);
        MapWindowPoints(nullptr, g_pv.dlg, (POINT *)&r, 2);
        SetWindowPos(g_pv.control[i], nullptr, client.right - g_pv.fromRight[i], r.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (g_pv.view) {
        int w = client.right - g_pv.maxFromRight - 16, h = client.bottom - 15;
        MoveWindow(g_pv.view, 8, 8, w > 1 ? w : 1, h > 1 ? h : 1, TRUE);
        PvRescale();
    }
    InvalidateRect(g_pv.dlg, nullptr, TRUE);
}

static void PvStorePlacement(void)
{
    if (!g_pv.ready || IsIconic(g_pv.dlg))
        return;
    RECT r;
    GetWindowRect(g_pv.dlg, &r);
    AppIni.preViewX = r.left;
    AppIni.preViewY = r.top;
    AppIni.preViewWidth = r.right - r.left;
    AppIni.preViewHeight = r.bottom - r.top;
}

static void PvPlaceDialog(void)
{
    int wx, wy, ww, wh;
    ScrGetWorkArea(&wx, &wy, &ww, &wh);
    int w = AppIni.preViewWidth, h = AppIni.preViewHeight;
    if (w < 500)
        w = 500;
    if (h < 450)
        h = 450;
    if (w > ww)
        w = ww;
    if (h > wh)
        h = wh;
    int x = AppIni.preViewX, y = AppIni.preViewY;
    if (x + w > wx + ww)
        x = wx + ww - w;
    if (y + h > wy + wh)
        y = wy + wh - h;
    if (x < wx)
        x = wx;
    if (y < wy)
        y = wy;
    MoveWindow(g_pv.dlg, x, y, w, h, TRUE);
}

static void PvShowPage(int page, int rewriteBox)
{
    DocRecord *d = PvDoc();
    int count = d->pageCount > 0 ? d->pageCount : 1;
    if (page < 0)
        page = 0;
    if (page > count - 1)
        page = count - 1;
    g_pv.page = page;
    SetScrollParam(GetDlgItem(g_pv.dlg, PV_PAGE_SLIDER), SB_CTL, page, 0, count - 1, 0, TRUE);
    if (rewriteBox) {
        g_pv.rewriting = 1;
        SetDlgItemInt(g_pv.dlg, PV_PAGE_EDIT, (UINT)page, FALSE);
        g_pv.rewriting = 0;
    }
    InvalidateRect(g_pv.view, nullptr, FALSE);
}

static void PvPageTyped(void)
{
    char text[32];
    GetDlgItemTextA(g_pv.dlg, PV_PAGE_EDIT, text, sizeof text);
    int ok = 0;
    int v = StrToInt(text, &ok);
    int count = PvDoc()->pageCount;
    int clamped = v < 0 ? 0 : v > count - 1 ? count - 1 : v;
    PvShowPage(clamped, clamped != v);
}

static void PvFitToForm(void)
{
    const PrtCaps *c = g_pv.caps;
    DocRecord *d = PvDoc();
    PvRect old = PvPictureRect();
    d->marginLeft = (double)c->offsetX * c->horzSize / c->horzRes;
    d->marginTop = (double)c->offsetY * c->vertSize / c->vertRes;
    double fx = c->horzSize / (d->canvasWidth * d->mmPerPixelX);
    double fy = c->vertSize / (d->canvasHeight * d->mmPerPixelY);
    double f = fx < fy ? fx : fy;
    d->mmPerPixelX *= f;
    d->mmPerPixelY *= f;
    PvRect now = PvPictureRect();
    PvInvalidatePair(&old, &now);
    InvalidateRect(g_pv.view, nullptr, FALSE);
    g_pv.saved = PvTake();
    PvUpdateReadouts();
}

static void PvSetMag(int mag)
{
    g_pv.mag = mag < 1 ? 1 : mag > 32 ? 32 : mag;
    SetScrollParam(GetDlgItem(g_pv.dlg, PV_MAG), SB_CTL, g_pv.mag, 1, 32, 0, TRUE);
    PvRescale();
}

// Two scales are the same when they differ only in the last bits of their arithmetic (the
// same division done twice need not give the same bits with the x87's wider registers).
static int PvSameScale(double a, double b) { return fabs(a - b) <= 1e-9 * fabs(b); }

// The closing question: a changed scale may become the file's resolution. The scale is
// compared at the resolution's own precision: a scale that gives the resolution the file
// has already asks nothing, as Yes would change nothing.
static void PvAskResolution(void)
{
    DocRecord *d = PvDoc();
    if (!(d->mmPerPixelX > 0) || !(d->mmPerPixelY > 0))
        return;
    double wantX = 2540.0 / d->mmPerPixelX, wantY = 2540.0 / d->mmPerPixelY;
    if (!(wantX < 2147483647.0) || !(wantY < 2147483647.0))
        return; // (no resolution a file could hold)
    int resX = (int)lround(wantX), resY = (int)lround(wantY);
    // (a resolution of 0 or less gives no scale to compare with: the scale at opening stands in)
    int same = d->resX > 0 && d->resY > 0
                   ? resX == d->resX && resY == d->resY
                   : PvSameScale(d->mmPerPixelX, g_pv.initial.mmPerPixelX) &&
                         PvSameScale(d->mmPerPixelY, g_pv.initial.mmPerPixelY);
    if (same)
        return;
    int jp = AppIsJapanese();
    int answer = ZlvMsgBox(g_pv.dlg,
                           jp ? "解像度が変更されました。\nファイルの解像度を変更しますか？"
                              : "Resolution was changed. \nDo you change the resolution of the file?",
                           jp ? "解像度設定" : "Resolution setup", MB_YESNO | MB_ICONQUESTION, jp);
    if (answer == IDYES)
        PrtSetResolution(g_pv.doc, resX, resY);
}

static BOOL CALLBACK PvCollect(HWND child, LPARAM lp)
{
    const RECT *client = (const RECT *)lp;
    if (GetParent(child) != g_pv.dlg || g_pv.controls >= PV_MAX_CONTROLS)
        return TRUE;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, g_pv.dlg, (POINT *)&r, 2);
    int i = g_pv.controls++;
    g_pv.control[i] = child;
    g_pv.fromRight[i] = client->right - r.left;
    if (g_pv.fromRight[i] > g_pv.maxFromRight)
        g_pv.maxFromRight = g_pv.fromRight[i];
    return TRUE;
}

static void PvInit(HWND dlg)
{
    g_pv.dlg = dlg;
    UiSetAppIcon(dlg);
    RECT client;
    GetClientRect(dlg, &client);
    g_pv.controls = 0;
    g_pv.maxFromRight = 0;
    EnumChildWindows(dlg, PvCollect, (LPARAM)&client);
    CheckRadioButton(dlg, PV_MM, PV_INCH, PV_MM);
    g_pv.inches = 0;
    g_pv.sync = 1;
    CheckDlgButton(dlg, PV_SYNC, BST_CHECKED);
    DocRecord *d = PvDoc();
    SetDlgItemInt(dlg, PV_PAGE_COUNT, (UINT)d->pageCount, FALSE);
    static int registered;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = PvViewProc;
        wc.hInstance = AppModule();
        wc.lpszClassName = "PreViewClass";
        registered = RegisterClassA(&wc) != 0;
    }
    int w = client.right - g_pv.maxFromRight - 16, h = client.bottom - 15;
    g_pv.view = CreateWindowExA(0, "PreViewClass", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_HSCROLL | WS_VSCROLL,
                                8, 8, w > 1 ? w : 1, h > 1 ? h : 1, dlg, (HMENU)(INT_PTR)PV_VIEW, AppModule(),
                                nullptr);
    g_pv.scrollX = g_pv.scrollY = 0;
    g_pv.mag = 2;
    SetScrollParam(GetDlgItem(dlg, PV_MAG), SB_CTL, 2, 1, 32, 0, TRUE);
    PvShowPage(0, 1);
    PvUpdateReadouts();
    PvPlaceDialog();
    PvLayout();
    g_pv.ready = 1;
}

static int WINAPI PvSliderMoved(HWND w, int bar, WPARAM wp, int pos)
{
    (void)bar, (void)wp;
    int id = GetDlgCtrlID(w);
    if (id == PV_MAG) {
        g_pv.mag = pos;
        PvRescale();
    } else if (id == PV_PAGE_SLIDER) {
        PvShowPage(pos, 1);
    }
    return 1;
}

static void PvClose(int result)
{
    PvAskResolution();
    EndDialog(g_pv.dlg, result);
}

static INT_PTR CALLBACK PvDlgProc(HWND d, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_INITDIALOG:
        PvInit(d);
        return TRUE;
    case WM_SIZE:
        if (g_pv.ready && wp != SIZE_MINIMIZED) {
            PvLayout();
            PvStorePlacement();
        }
        return TRUE;
    case WM_MOVE:
        PvStorePlacement();
        return TRUE;
    case WM_GETMINMAXINFO: {
        MINMAXINFO *m = (MINMAXINFO *)lp;
        m->ptMinTrackSize.x = 500;
        m->ptMinTrackSize.y = 450;
        return TRUE;
    }
    case WM_HSCROLL:
        if (lp)
            ScrollMessageProc((HWND)lp, SB_CTL, wp, PvSliderMoved, 0, 1, 0);
        return TRUE;
    case WM_CLOSE:
        PvClose(0);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case IDOK:
            PvClose(1);
            return TRUE;
        case IDCANCEL:
            PvClose(0);
            return TRUE;
        case PV_SETUP:
            PrtSetupCommand(d);
            g_pv.scrollX = g_pv.scrollY = 0;
            PvSetMag(2);
            return TRUE;
        case PV_MM:
        case PV_INCH:
            g_pv.inches = LOWORD(wp) == PV_INCH;
            PvUpdateReadouts();
            return TRUE;
        case PV_SYNC:
            g_pv.sync = IsDlgButtonChecked(d, PV_SYNC) == BST_CHECKED;
            return TRUE;
        case PV_FIT:
            PvFitToForm();
            return TRUE;
        case PV_PAGE_EDIT:
            if (HIWORD(wp) == EN_CHANGE && !g_pv.rewriting)
                PvPageTyped();
            return TRUE;
        }
        break;
    }
    return FALSE;
}

int PrtPreviewDlg(HWND owner, int doc, PrtCaps *caps)
{
    DocRecord *d = DocGet(doc);
    if (g_pv.open || !d || !caps || !PrtCapsUsable(caps) || d->canvasWidth <= 0 || d->canvasHeight <= 0 ||
        !d->pages || d->pageCount <= 0)
        return 0;
    memset(&g_pv, 0, sizeof g_pv);
    g_pv.open = 1;
    g_pv.doc = doc;
    g_pv.caps = caps;
    g_pv.initial = g_pv.saved = PvTake();
    INT_PTR r = DialogBoxParamA(AppModule(), DlgMakeName("PrintPreViewDlg"), owner, PvDlgProc, 0);
    memset(&g_pv, 0, sizeof g_pv);
    return r == 1;
}
