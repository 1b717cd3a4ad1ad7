/*
 * The attribute bar in its least form: a bevelled strip of its final height that shows the
 * position, size and zoom the views report.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"

#include <stdio.h>
#include <string.h>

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

// The colours and the angle field the selection asks for, in their least form: black on
// white, no angle shown.
COLORREF AttrGetForeColor(void) { return RGB(0, 0, 0); }
COLORREF AttrGetBackColor(void) { return RGB(255, 255, 255); }
void AttrShowAngle(double degrees) { (void)degrees; }
