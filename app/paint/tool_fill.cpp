/*
 * The fill tool and the two colour pickers (foreground/background and transparent
 * colour). All three act on the release of a click; the pickers also show the colour
 * under the pointer in the pop-up tip while no button is held.
 */
#include <stdio.h>
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../history/hist.h"
#include "draw_fill.h"
#include "tool_ptext.h"

// The pickers' last sampled position (none: both 0x80000000) and the tip's text.
static struct {
    int x, y;        // frame position last sampled
    char tip[48];    // "RGB(r, g, b)"
} g_spoid = {(int)0x80000000, (int)0x80000000, ""};

// 1 when the pointer is inside the view window's client area.
static int PointerInside(HWND window)
{
    POINT p;
    RECT r;
    if (!window || !GetCursorPos(&p) || !GetClientRect(window, &r))
        return 0;
    ScreenToClient(window, &p);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// ---------------------------------------------------------------------------
// Fill
// ---------------------------------------------------------------------------

int ToolFillUp(HWND window, int x, int y, int button)
{
    if (!PointerInside(window))
        return 1;
    AttrShowPosSize(x, y, 0, 0);
    ViewRecord *view = ViewCurrent();
    if (DocCount() < 1 || !view || !DocHasFrames(view->document))
        return 1;
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!k || !k->image || x < 0 || y < 0 || x >= k->image->width || y >= k->image->height)
        return 1;
    COLORREF fore = AttrGetForeColor(), back = AttrGetBackColor();
    // primary: the region of the clicked colour; secondary: the region bounded by the
    // background colour
    COLORREF border = button ? FILL_NO_BORDER : back;
    int brushType = IniGetBrushType(), hatch = IniGetBrushHatch();
    int range = IniGetFillWidth(), method = IniGetFillSD();
    const BMIF *picture = brushType == 2 ? IniGetBrushPicture() : nullptr;
    int x0, y0, x1, y1;
    TileImage *replaced = nullptr;
    int painted = FillFlood(k->image, x, y, fore, back, border, brushType, hatch, range, method, picture, &x0, &y0,
                            &x1, &y1, 1, &replaced);
    if (!painted) {
        TileImageFree(replaced);
        return 1;
    }
    // recorded after the fill, with the pixels it replaced (the record takes them)
    HistAddFill(view->document, view->frame, replaced, x, y, fore, back, border, brushType, hatch, range, method,
                picture, x0, y0);
    ViewUpdateChangedRect(view, x0, y0, x1, y1);
    ViewInvalidateFrom(view->document, view->frame);
    return 1;
}

// ---------------------------------------------------------------------------
// Pickers
// ---------------------------------------------------------------------------

COLORREF SpoidPickColour(ViewRecord *view, int x, int y)
{
    KomaRecord *k = view ? DocGetFrame(view->document, view->frame) : nullptr;
    if (!k)
        return (COLORREF)-1;
    const TileImage *source = k->image;
    int px = x, py = y;
    int outside = !k->image || x < 0 || y < 0 || x >= k->image->width || y >= k->image->height;
    if ((GetKeyState(VK_SHIFT) & 0x8000) || outside) {
        // the picture the view shows: the before-view composite or the frame picture
        source = ViewGetShownImage(view->document, view->frame);
        if (ViewShowsBefore(view))
            px = x + k->x, py = y + k->y;
    }
    BYTE *bits = nullptr;
    int column = 0, row = 0;
    BITMAPINFOHEADER *tile = TileImageLocatePixel(source, px, py, &bits, &column, &row);
    if (!tile || !bits || tile->biBitCount != 24)
        return (COLORREF)-1;
    int stride = (tile->biWidth * 3 + 3) & ~3;
    int height = tile->biHeight < 0 ? -tile->biHeight : tile->biHeight;
    const BYTE *p = bits + (size_t)(height - 1 - row) * stride + (size_t)column * 3;
    return RGB(p[2], p[1], p[0]);
}

int ToolSpoidSelect(void)
{
    g_spoid.x = g_spoid.y = (int)0x80000000;
    PopupHelpHide();
    return 1;
}

int ToolSpoidDeselect(void)
{
    g_spoid.x = g_spoid.y = (int)0x80000000;
    PopupHelpHide();
    return 1;
}

void ToolSpoidHover(HWND window, int x, int y, int inside)
{
    (void)x, (void)y, (void)inside;
    int fx, fy;
    ViewRecord *view = ViewGetUnderCursor(&fx, &fy);
    if (!view || !PointerInside(view->window))
        return;
    if (fx == g_spoid.x && fy == g_spoid.y)
        return;
    AttrShowPosSize(fx, fy, (int)0x80000000, (int)0x80000000);
    COLORREF c = SpoidPickColour(view, fx, fy);
    g_spoid.x = fx, g_spoid.y = fy;
    if (c == (COLORREF)-1)
        return;
    snprintf(g_spoid.tip, sizeof g_spoid.tip, "RGB(%d, %d, %d)", GetRValue(c), GetGValue(c), GetBValue(c));
    // the pixel's rectangle in the view's client area
    int px = fx, py = fy;
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (k && ViewShowsBefore(view))
        px += k->x, py += k->y;
    px -= view->scrollX, py -= view->scrollY;
    int l = ViewFromImage(view, px), t = ViewFromImage(view, py);
    int r = ViewFromImage(view, px + 1) - 1, b = ViewFromImage(view, py + 1) - 1;
    if (r < l)
        r = l;
    if (b < t)
        b = t;
    ViewToClient(view, &l, &t, l, t);
    ViewToClient(view, &r, &b, r, b);
    HWND parent = GetParent(view->window);
    POINT a = {l, t};
    if (parent)
        MapWindowPoints(view->window, parent, &a, 1);
    PopupHelpShowAt(view->window, l, t, g_spoid.tip, l, t, r + 1, b + 1, parent, a.x, a.y, 1);
}

int SpoidApply(HWND window, int x, int y, SpoidSetter setter)
{
    (void)window, (void)x, (void)y;
    int fx, fy;
    ViewRecord *view = ViewGetUnderCursor(&fx, &fy);
    if (!view || !setter)
        return 0;
    AttrShowPosSize(fx, fy, (int)0x80000000, (int)0x80000000);
    COLORREF c = SpoidPickColour(view, fx, fy);
    if (c == (COLORREF)-1)
        return 0;
    if (setter == AttrSetTransColor) {
        KomaRecord *k = DocGetFrame(view->document, view->frame);
        if (k)
            HistAddTransparent(view->document, view->frame, (k->flags & KOMA_TRANSPARENT) ? 1 : 0, c);
    }
    setter(c);
    return 1;
}

int ToolSpoidUp(HWND window, int x, int y, int button)
{
    if (PointerInside(window))
        SpoidApply(window, x, y, button ? AttrSetForeColor : AttrSetBackColor);
    return 1;
}

int ToolSpoid2Up(HWND window, int x, int y, int button)
{
    (void)button;
    if (PointerInside(window))
        SpoidApply(window, x, y, AttrSetTransColor);
    return 1;
}
