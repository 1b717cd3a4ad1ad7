/*
 * Paint tools, attribute bar and option panels in their least form: the attribute bar is
 * a bevelled strip of its final height that shows the position, size and zoom the views
 * report, the panels create nothing and the tool handlers accept the calls without
 * drawing. The rubber rectangle of the in-progress previews is whole: the Zoom tool of
 * the views uses it with the stroke point list of the drawing engine.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "draw_host.h"

#include <stdio.h>
#include <string.h>

// ---- the rubber rectangle preview ----

static struct {
    int on;                 // shown
    int document, frame;    // where
    int x0, y0, x1, y1;     // box in frame pixels, normalised
} g_rubber;

void ToolPreviewClearAll(void) { g_rubber.on = 0; }

static void InvalidateRubber(void)
{
    ViewRecord *v = ViewCurrent();
    int m = v ? ViewToImage(v, 3) : 1;
    if (m < 1)
        m = 1;
    ViewInvalidateImageRect(g_rubber.document, g_rubber.frame, g_rubber.frame, g_rubber.x0 - m, g_rubber.y0 - m,
                            g_rubber.x1 + m + 1, g_rubber.y1 + m + 1);
}

void ToolPreviewRubberRect(int x0, int y0, int x1, int y1, int show)
{
    ViewRecord *v = ViewCurrent();
    g_rubber.document = v ? v->document : 0;
    g_rubber.frame = v ? v->frame : 0;
    g_rubber.x0 = x0 < x1 ? x0 : x1;
    g_rubber.x1 = x0 < x1 ? x1 : x0;
    g_rubber.y0 = y0 < y1 ? y0 : y1;
    g_rubber.y1 = y0 < y1 ? y1 : y0;
    g_rubber.on = show;
    InvalidateRubber();
}

int ToolPreviewRubberShown(void) { return g_rubber.on; }

void ToolPreviewPaint(HDC dc, ViewRecord *view, int x, int y, int width, int height)
{
    (void)x, (void)y, (void)width, (void)height;
    if (!dc || !view || !g_rubber.on || view->document != g_rubber.document || view->frame != g_rubber.frame)
        return;
    int ox = 0, oy = 0;
    if (ViewShowsBefore(view)) {
        KomaRecord *k = DocGetFrame(view->document, view->frame);
        if (k)
            ox = k->x, oy = k->y;
    }
    int l = ViewFromImage(view, g_rubber.x0 + ox - view->scrollX);
    int t = ViewFromImage(view, g_rubber.y0 + oy - view->scrollY);
    int r = ViewFromImage(view, g_rubber.x1 + 1 + ox - view->scrollX);
    int b = ViewFromImage(view, g_rubber.y1 + 1 + oy - view->scrollY);
    int old = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, l, t, r, b);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, old);
}

// ---- floating selection and text tool ----

void SelFloatingInit(void) {}
void SelFloatingFree(void) {}
int TextFocusEdit(void) { return 0; }

// ---- the attribute bar's reports ----

static struct {
    int x, y, w, h;         // position and size shown (w, h 0x80000000: no size)
    int zoom;               // zoom shown, percent
    int refresh;            // refresh enabled
} g_attr = {0, 0, 0, 0, 100, 1};

static void AttrRepaint(void)
{
    if (AppAttrBar())
        InvalidateRect(AppAttrBar(), nullptr, TRUE);
}

void AttrShowPosSize(int x, int y, int width, int height)
{
    g_attr.x = x, g_attr.y = y, g_attr.w = width, g_attr.h = height;
    AttrRepaint();
}

void AttrShowZoom(int zoom)
{
    g_attr.zoom = zoom;
    AttrRepaint();
}

void AttrEnableRefresh(int on) { g_attr.refresh = on; }

int AttrShownZoom(void) { return g_attr.zoom; }

void AttrShownPosSize(int *x, int *y, int *w, int *h)
{
    *x = g_attr.x, *y = g_attr.y, *w = g_attr.w, *h = g_attr.h;
}

LRESULT CALLBACK AttrBarWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        UiDrawBevel(dc, 0, 0, r.right, r.bottom, 1, GetSysColor(COLOR_BTNHIGHLIGHT),
                    GetSysColor(COLOR_BTNSHADOW));
        char text[96];
        int n;
        if (g_attr.w == (int)0x80000000)
            n = snprintf(text, sizeof text, "%d, %d   %d%%", g_attr.x, g_attr.y, g_attr.zoom);
        else
            n = snprintf(text, sizeof text, "%d, %d  (%d x %d)   %d%%", g_attr.x, g_attr.y, g_attr.w, g_attr.h,
                         g_attr.zoom);
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        TextOutA(dc, 6, 4, text, n);
        SelectObject(dc, oldFont);
        EndPaint(w, &ps);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

void AttrGetBarSize(int *w, int *h)
{
    // three colour-table panels of 256 x 32 cells, plus the swatch column and margins
    *w = 256 + 128;
    *h = 32 + 10;
}
void AttrSetInterlace(int on) {}
void AttrSetTransparent(int on) {}
void AttrSetTransColor(COLORREF c) {}
void AlphaShowLevel(void) {}
void AlphaShowWidth(void) {}
void AlphaShowMode(void) {}
void AlphaShowPolyMode(void) {}
int SelHasFloating(void) { return 0; }

void DrawXorRect(HDC dc, int x0, int y0, int x1, int y1)
{
    int old = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, x0, y0, x1, y1);
    Rectangle(dc, x0 - 1, y0 - 1, x1 + 1, y1 + 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, old);
}

HWND FontChangeDlgWindow(void) { return nullptr; }

#define SK_DEFINE_PANEL(n) \
    void Tool##n##PanelCreate(HWND parent, int unit, int row, int *x, int *y, int *rowH, int flag) {} \
    void Tool##n##PanelDestroy(void) {} \
    int Tool##n##PanelShown(int flag) { return 0; }
SK_PANEL_LIST(SK_DEFINE_PANEL)
HWND ToolCopyTypePanelParent(void) { return nullptr; }

#define SK_BODY_S(n) SK_SIG_S(n) { return 1; }
#define SK_BODY_D(n) SK_SIG_D(n) { return 1; }
#define SK_BODY_M(n) SK_SIG_M(n) { return 1; }
#define SK_BODY_H(n) SK_SIG_H(n) {}
#define SK_BODY_U(n) SK_SIG_U(n) { return 1; }
#define SK_BODY_Q(n) SK_SIG_Q(n) { return 1; }
#define SK_BODY_C(n) SK_SIG_C(n) { return 0; }
#define SK_DEFINE_TOOL(n, s) SK_BODY_##s(n)
SK_TOOL_LIST(SK_DEFINE_TOOL)

// ---- what the drawing engine asks of the shell while it works ----

static void PaintHostBusy(int on) { BusySet(AppMainWindow(), on); }

static int PaintHostProgressBegin(int minimum, int maximum)
{
    ProgParams p = {};
    p.owner = AppMainWindow();
    p.title = "";
    p.minimum = minimum;
    p.maximum = maximum;
    return ProgBegin(&p);
}

static void PaintHostProgressSetPos(int position) { ProgSetPos(position); }

void PaintHostInit(void)
{
    static const DrawHostHooks hooks = {PaintHostBusy, PaintHostProgressBegin, PaintHostProgressSetPos, ProgEnd};
    DrawSetHostHooks(&hooks);
}
