/*
 * The tool-option panels under the palette of the current command: line width, end and
 * pattern (each bound to the normal set or to the special set of the airbrush and the
 * blur and sharp pens), fill type, brush, fill range, fill method, copy mode and trim
 * mode. Each panel edits its settings in AppIni, which the paint tools read when they draw.
 */
#include "attr.h"

#include "../shell/services.h"
#include "../shell/settings.h"
#include "../shell/cursors.h"
#include "../shell/strutil.h"
#include "draw.h"
#include "viewpick.h"

#include <stdio.h>
#include <string.h>

// Builds, paints and runs the small child windows in which the user sets drawing options. Creators
// first destroy any earlier window of the same kind, then place the new one with a layout position
// (x, y, row height) that the caller passes from panel to panel. The array g_p links window
// handles to kinds, so one window procedure serves them all: it looks up the kind, then paints
// from AppIni or writes a click or scroll straight back to AppIni and invalidates the panel. There
// is no apply step. Unit and set binding stay in g_p after creation, and painting and hit testing
// both depend on them.
enum { KTrim, KCopy, KPattern, KWidth, KFillType, KBrush, KFillWidth, KFillSD, KEnd, KCount };

/* One panel kind's state. */
typedef struct PanelState {
    HWND w;                     /* the panel window or null */
    int unit;                   /* layout unit it was made with */
    int special;                /* two-set kinds: 1 bound to the special set */
    int vertical;               /* copy mode: made for the vertical palette */
    HWND parent;                /* the palette window */
    int bw, bh;                 /* bitmap panels: picture size */
} PanelState;

// One entry per kind, so at most one panel of a kind is tracked at a time. A null w means the
// panel is not shown; the other fields keep their last values after the panel is destroyed.
static PanelState g_p[KCount];

static int Ja(void) { return AppIsJapanese(); }

// Indexed by the K enumerators, so the order here must follow the enumeration exactly.
static const char *const kClass[KCount] = {"SkcTrimOptClass", "SkcCopyTypeClass", "SkcLinePatternClass",
                                            "SkcLineWidthClass", "SkcFillTypeClass", "SkcBrushTypeClass",
                                            "SkcFillWidthClass", "SkcFIllSDClass", "SkcLineEndClass"};

static const char *TipOf(int k)
{
    switch (k) {
    case KTrim: return Ja() ? "トリミングモード" : "Trim mode";
    case KCopy: return Ja() ? "コピーモード" : "Copy mode";
    case KPattern: return Ja() ? "線種" : "Line Pattern";
    case KWidth: return Ja() ? "線幅" : "Line Width";
    case KFillType: return Ja() ? "面/線" : "Polygon/PolyLine";
    case KBrush: return Ja() ? "塗りつぶし形状" : "Brush Pattern";
    case KFillWidth: return Ja() ? "塗りつぶし範囲" : "Range of Fill Color";
    case KFillSD: return Ja() ? "塗りつぶし方法" : "Method of Fill Color";
    default: return Ja() ? "線端形状" : "Line End";
    }
}

// An out-of-range kind gives null, the same answer as a panel that is not shown.
HWND ToolPanelWindow(int kind) { return kind >= 0 && kind < KCount ? g_p[kind].w : nullptr; }

// These three return a pointer, so painting, clicks and scrolling all reach the same variable for
// the set the panel is bound to. Any non-zero value selects the special set.
static int *WidthSetting(int special) { return special ? &AppIni.lineWidthSpecial : &AppIni.lineWidth; }
static int *EndSetting(int special) { return special ? &AppIni.lineEndSpecial : &AppIni.lineEnd; }
static int *PatternSetting(int special) { return special ? &AppIni.linePatternSpecial : &AppIni.linePattern; }

// ---- layout ----

int ToolPanelHeight(int kind)
{
    // The kind numbers here are this function's own, not the K enumerators: 0 is KTrim there, but
    // gives the height of the brush and fill type panels here. The formulas are those of HeightFor
    // with the unit fixed at 4, giving 65, 60, 24, 63 and 66 pixels. A change in one function must
    // be repeated in the other.
    const int u = 4;
    switch (kind) {
    case 0: case 1: return 4 * u + 49;
    case 2: return 3 * u + 48;
    case 3: return 2 * u + 16;
    case 4: return 6 * u + 39;
    default: return 3 * u + 54;
    }
}

static int HeightFor(int kind, int u)
{
    // Each height follows from what PaintPanel and CreateFlow put inside: for brush and fill type,
    // three cells at a pitch of u + 15, for the pattern, five rows at a pitch of u + 7. Changing
    // one without the others moves the drawing away from the clicks.
    switch (kind) {
    case KBrush: case KFillType: return 4 * u + 49;
    case KFillWidth: return 3 * u + 48;
    case KEnd: return 2 * u + 16;
    case KPattern: return 6 * u + 39;
    default: return 3 * u + 54;
    }
}

// Places one panel of width 2u + 33 and moves the position past it. With u = 4 and a row width of
// 100, the first panel starts at x = 6 and leaves x = 47, the second starts at 53 and leaves 94.
// For the third, 94 + 41 exceeds 100, so it goes back to x = 6, one row lower.
int ToolPanelFlow(int u, int rowWidth, int *x, int *y, int *rowH, int panelH, int *panelY)
{
    int W = 2 * u + 33;
    // An x of zero or less marks the start of the layout, which gets one unit of space above it.
    if (*x <= 0) {
        *x = 0;
        *y += u;
    }
    // The test for x != 0 keeps the first panel from wrapping, even when it is wider than the row.
    if (*x != 0 && *x + W > rowWidth) {
        *x = u + 2;
        *y += u + *rowH;
        *rowH = 0;
    } else {
        *x += u + 2;
    }
    // The row is as tall as its tallest panel, which the next wrap uses to step down. A wrap has
    // just reset the height to 0, so the new row starts from this panel alone.
    if (panelH > *rowH)
        *rowH = panelH;
    int left = *x;
    *panelY = *y;
    *x += W;
    return left;
}

// ---- common ----

static HINSTANCE Inst(HWND parent) { return (HINSTANCE)GetWindowLongPtrA(parent, GWLP_HINSTANCE); }

// Declared early because MakePanel registers it as the window procedure.
static LRESULT CALLBACK PanelProc(HWND w, UINT msg, WPARAM wp, LPARAM lp);

static HWND MakePanel(int k, HWND parent, int x, int y, int w, int h)
{
    HINSTANCE inst = Inst(parent);
    WNDCLASSA wc;
    // The class is registered only the first time a kind is made in this instance; later panels
    // find it already there.
    if (!GetClassInfoA(inst, kClass[k], &wc)) {
        // Cleared so that the fields not set below are zero. The class therefore has no cursor and
        // no background brush, which is why PanelProc handles WM_SETCURSOR and WM_ERASEBKGND
        // itself.
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = PanelProc;
        wc.hInstance = inst;
        wc.lpszClassName = kClass[k];
        RegisterClassA(&wc);
    }
    HWND win = CreateWindowExA(0, kClass[k], "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, x, y, w, h, parent,
                               nullptr, inst, nullptr);
    // Stored only after creation returns, so messages sent during creation find no kind in KindOf
    // and get default handling. If creation fails, null is stored and the panel counts as not
    // shown.
    g_p[k].w = win;
    g_p[k].parent = parent;
    return win;
}

static int KindOf(HWND w)
{
    for (int k = 0; k < KCount; k++)
        if (g_p[k].w == w)
            return k;
    // No panel has this handle, as happens while the window is still being created.
    return -1;
}

void ToolPanelShowHelp(HWND panel, int keys, const char *text)
{
    // No tip while a button is held, so dragging over a panel does not bring back the tip that the
    // press has hidden.
    if (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))
        return;
    RECT r;
    GetClientRect(panel, &r);
    HWND parent = GetParent(panel);
    // The anchor and the panel's two corners are mapped to the parent's coordinates, because the
    // tip is shown relative to the parent. Without a parent, MapWindowPoints gives screen
    // coordinates.
    POINT a = {10, r.bottom - 19}, tl = {0, 0}, br = {r.right, r.bottom};
    MapWindowPoints(panel, parent, &a, 1);
    MapWindowPoints(panel, parent, &tl, 1);
    MapWindowPoints(panel, parent, &br, 1);
    PopupHelpShowAt(parent ? parent : panel, a.x, a.y, text, tl.x, tl.y, br.x, br.y, parent ? parent : panel, a.x,
                    a.y, (AppIni.flags & INIF_CommandHelp) != 0);
}

static void SmallText(HDC dc, int x, int y, const char *text)
{
    TextDraw(dc, x, y, text, 1.0, 1.0, 6, 12, 400, 0, 0, Ja() ? "ＭＳ ゴシック" : "MS Sans Serif", 0,
             GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE), 0, 0, 0);
}

// Passing one colour for both bevel edges gives a flat frame two pixels thick.
static void Frame2(HDC dc, int x, int y, int w, int h, COLORREF c) { UiDrawBevel(dc, x, y, w, h, 2, c, c); }

// ---- fill range sample ----

static int ISqrt(int v)
{
    // Counts up to the largest whole number whose square does not exceed v; a negative v gives 0.
    // The search is linear, which is enough here: the largest range, 129, takes 129 steps.
    int r = 0;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return r;
}

void ToolFillRangeSample(int c, int x, int row, BYTE *red, BYTE *green, BYTE *blue)
{
    // Across the sample one colour fades into the next: blue to green, green to red, red to blue.
    // The falling part is linear and the rising part is chosen so that the squares of the two add
    // up to about c squared. With c = 100 and x = 4, blue is 100 - 400 / 8 = 50 and green is the
    // root of 7500, cut to 86.
    int r = 0, gg = 0, b = 0;
    if (x < 9) {
        b = c - (x * c) / 8;
        gg = ISqrt(c * c - b * b);
    } else if (x < 19) {
        // Columns 9 to 18 make k run from 0 to 9, so green goes from c to exactly 0 at the end of
        // the band. The last band does the same with red over columns 19 to 28.
        int k = x - 9;
        gg = c - (k * c) / 9;
        r = ISqrt(c * c - gg * gg);
    } else {
        int k = x - 19;
        r = c - (k * c) / 9;
        b = ISqrt(c * c - r * r);
    }
    // Brightness falls from full in row 0 to black in row 23. The doubled factors with + 23 and /
    // 46 round to the nearest whole number: a blue of 50 in row 12 gives (2 * 50 * 11 + 23) / 46 =
    // 24.
    if (row >= 23) {
        r = gg = b = 0;
    } else if (row > 0) {
        r = (2 * r * (23 - row) + 23) / 46;
        gg = (2 * gg * (23 - row) + 23) / 46;
        b = (2 * b * (23 - row) + 23) / 46;
    }
    *red = (BYTE)(r > 255 ? 255 : r), *green = (BYTE)(gg > 255 ? 255 : gg), *blue = (BYTE)(b > 255 ? 255 : b);
}

static void DrawRangeSample(HDC dc, int x, int y, int c)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, 29, 24);
    if (!b)
        return;
    int stride = RasStride(29, 24);
    for (int row = 0; row < 24; row++) {
        // The bitmap is stored bottom row first, so sample row 0 goes to storage row 23. Each
        // pixel holds blue, green, red in that order, hence the offsets 2, 1 and 0 for the red,
        // green and blue results.
        BYTE *p = RasBmifBits(b) + (size_t)(23 - row) * stride;
        for (int i = 0; i < 29; i++)
            ToolFillRangeSample(c, i, row, &p[i * 3 + 2], &p[i * 3 + 1], &p[i * 3]);
    }
    UiDrawDib(dc, x, y, 29, 24, (const BITMAPINFO *)b, RasBmifBits(b), 0, 0, 29, 24);
    RasFree(b);
}

// ---- bitmap panels: pictures drawn in code ----

static void DrawChoicePicture(HDC dc, int k, int value, int x0, int y0, int w, int h)
{
    // Splits the picture into two halves, one per value. The 39 by 62 size is stacked, the 64 by
    // 21 size goes side by side. OnRelease splits the panel the same way, so the order of the
    // values must stay equal in both places.
    COLORREF face = GetSysColor(COLOR_BTNFACE), hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    UiFillRect(dc, face, x0, y0, x0 + w, y0 + h);
    int across = w > h; // the small copy-mode pictures put the two choices side by side
    for (int half = 0; half < 2; half++) {
        int hx = across ? x0 + half * w / 2 : x0, hy = across ? y0 : y0 + half * h / 2;
        int hw = across ? w / 2 : w, hh = across ? h : h / 2;
        // the half that stands for the current value looks pressed
        int first = k == KCopy ? 1 : 0; // copy mode: the first half is value 1
        int v = half == 0 ? first : 1 - first;
        // A stored value other than 0 or 1 matches neither half, and both then look raised.
        int on = v == value;
        UiDrawBevel(dc, hx, hy, hw, hh, 1, on ? sh : hi, on ? hi : sh);
        UiFillRect(dc, on ? RGB(255, 255, 255) : face, hx + 1, hy + 1, hx + hw - 1, hy + hh - 1);
        int cx = hx + hw / 2, cy = hy + hh / 2;
        if (k == KCopy) {
            if (v == 1) { // copy all: the box and its background
                UiFillRect(dc, RGB(90, 160, 220), cx - 7, cy - 6, cx + 7, cy + 6);
                UiFillRect(dc, RGB(200, 0, 0), cx - 3, cy - 3, cx + 3, cy + 3);
            } else { // background transparent: a chequer behind the shape
                for (int i = 0; i < 4; i++)
                    for (int j = 0; j < 4; j++)
                        UiFillRect(dc, (i + j) % 2 ? RGB(200, 200, 200) : RGB(255, 255, 255), cx - 7 + i * 4 - (i == 3),
                                   cy - 6 + j * 3, cx - 4 + i * 4, cy - 3 + j * 3);
                UiFillRect(dc, RGB(200, 0, 0), cx - 3, cy - 3, cx + 3, cy + 3);
            }
        } else if (k == KFillSD) {
            // 0: the region of the clicked colour; 1: up to the border colour
            if (v == 0) {
                UiFillRect(dc, RGB(0, 128, 0), cx - 8, cy - 7, cx + 8, cy + 7);
                UiFillRect(dc, RGB(232, 200, 0), cx - 5, cy - 4, cx + 5, cy + 4);
            } else {
                UiDrawBevel(dc, cx - 8, cy - 7, 16, 14, 2, RGB(0, 0, 168), RGB(0, 0, 168));
                UiFillRect(dc, RGB(232, 200, 0), cx - 6, cy - 5, cx + 6, cy + 5);
            }
        } else { // trim: one frame or every frame
            if (v == 0) {
                UiDrawBevel(dc, cx - 6, cy - 7, 12, 14, 1, RGB(0, 0, 0), RGB(0, 0, 0));
                UiFillRect(dc, RGB(90, 160, 220), cx - 3, cy - 4, cx + 3, cy + 4);
            } else {
                // Drawn from the lower right to the upper left, so the sheet at the front is
                // painted last and covers the others.
                for (int i = 2; i >= 0; i--) {
                    UiFillRect(dc, RGB(232, 232, 232), cx - 8 + i * 3, cy - 8 + i * 3, cx + 2 + i * 3, cy + 3 + i * 3);
                    UiDrawBevel(dc, cx - 8 + i * 3, cy - 8 + i * 3, 10, 11, 1, RGB(0, 0, 0), RGB(0, 0, 0));
                }
            }
        }
    }
}

static int ValueOf(int k)
{
    // Meant for the three bitmap kinds only; any kind other than copy mode and fill method yields
    // the trim setting.
    return k == KCopy ? AppIni.copytype : k == KFillSD ? AppIni.fillSD : AppIni.trimopt;
}

// Starts a row of its own below the current one. The extra 4 pixels in each direction hold the
// two-pixel bevel on every side of the picture. With u = 4, y = 10 and a row height of 50, the
// panel lands at (6, 64), and x is left at 49 for a 39-pixel picture, so that ToolPanelFlow can
// carry on beside it.
static void CreateBitmapPanel(int k, HWND parent, int u, int *x, int *y, int *rowH, int bw, int bh)
{
    g_p[k].unit = u, g_p[k].bw = bw, g_p[k].bh = bh;
    *x = u + 2;
    *y += u + *rowH;
    *rowH = bh + 4;
    MakePanel(k, parent, *x, *y, bw + 4, bh + 4);
    *x += bw + 4;
}

// ---- paint ----

static void PaintPanel(int k, HWND w, HDC dc)
{
    RECT r;
    GetClientRect(w, &r);
    int u = g_p[k].unit, W = r.right, H = r.bottom;
    COLORREF face = GetSysColor(COLOR_BTNFACE), text = GetSysColor(COLOR_BTNTEXT);
    COLORREF sh = GetSysColor(COLOR_BTNSHADOW), hi = GetSysColor(COLOR_BTNHIGHLIGHT);
    // The whole client area is filled here, which is what lets WM_ERASEBKGND do nothing.
    UiFillRect(dc, face, 0, 0, W, H);
    UiDrawBevel(dc, 0, 0, W, H, 2, sh, hi);
    char num[16];
    switch (k) {
    case KTrim: case KCopy: case KFillSD:
        DrawChoicePicture(dc, k, ValueOf(k), 2, 2, g_p[k].bw, g_p[k].bh);
        break;
    case KBrush: {
        PenDrawBrushSample(dc, u + 2, u + 2, u + 30, u + 16, 0, 0, nullptr, sh, sh);
        PenDrawBrushSample(dc, u + 2, 2 * u + 17, u + 30, 2 * u + 31, 1, AppIni.brushHatch, nullptr, sh, hi);
        PenDrawBrushSample(dc, u + 2, 3 * u + 32, u + 30, 3 * u + 46, 2, 0, AppIni.brushPicture, sh, hi);
        // The chosen cell is framed in the text colour. The others get the face colour, which does
        // not show against the background.
        for (int i = 0; i < 3; i++)
            Frame2(dc, u, u + (u + 15) * i, 33, 19, i == AppIni.brushtype ? text : face);
        break;
    }
    case KFillType:
        for (int i = 0; i < 3; i++) {
            int t = u + 2 + (u + 15) * i;
            DrawRectangle(dc, u + 2, t, u + 30, t + 14, 1, 0, i, 0, 0, nullptr, DrawMarkColor(), sh);
            Frame2(dc, u, u + (u + 15) * i, 33, 19, i == AppIni.filltype ? text : face);
        }
        break;
    case KFillWidth:
        DrawRangeSample(dc, u + 2, u + 2, AppIni.fillWidth);
        // Clears a small box over the lower left corner of the sample so that the number can be
        // read.
        UiFillRect(dc, face, u + 3, u + 20, u + 15, u + 33);
        snprintf(num, sizeof num, "%d", AppIni.fillWidth);
        SmallText(dc, u + 3, u + 21, num);
        break;
    case KWidth: {
        int wd = *WidthSetting(g_p[k].special);
        // Centres the bar in a band 30 pixels high, the largest width. With u = 4 and a width of
        // 8, it runs from y = 17 to 25.
        int t = (30 - wd) / 2 + u + 2;
        UiFillRect(dc, text, u + 2, t, u + 31, t + wd);
        UiFillRect(dc, face, u + 3, u + 26, u + 15, u + 39);
        snprintf(num, sizeof num, "%d", wd);
        SmallText(dc, u + 3, u + 27, num);
        break;
    }
    case KEnd: {
        int v = *EndSetting(g_p[k].special);
        // Value 0 is in the left half and value 1 in the right, matching the split that OnRelease
        // makes with x * 2 / W.
        DrawDot(dc, W / 4, u + 8, 12, 0, 0, v == 0 ? text : sh);
        DrawDot(dc, W / 4 + W / 2, u + 8, 12, 0, 1, v == 1 ? text : sh);
        break;
    }
    case KPattern: {
        int v = *PatternSetting(g_p[k].special);
        // Each pattern is drawn as three one-pixel lines below each other, so the sample looks
        // three pixels thick. With u = 4 the rows begin at y = 8, 19, 30, 41 and 52.
        for (int i = 0; i < 5; i++)
            for (int j = 0; j < 3; j++) {
                int y = i * (u + 7) + u + 4 + j;
                DrawSegment(dc, u + 2, y, u + 30, y, 1, i, 1, i == v ? text : sh);
            }
        break;
    }
    }
}

static void Repaint(int k)
{
    // No erase is requested, since PaintPanel covers the full area.
    if (g_p[k].w)
        InvalidateRect(g_p[k].w, nullptr, FALSE);
}

// ---- pickers ----

static void ClearForScroll(int k)
{
    HWND w = g_p[k].w;
    if (!w)
        return;
    RECT r;
    GetClientRect(w, &r);
    int u = g_p[k].unit;
    // Ends above the scroll bar, which repaints itself. PaintPanel still runs in full afterwards,
    // but BeginPaint clips its output to this rectangle.
    RECT c = {2, 2, r.right - 4, 2 * u + (k == KWidth ? 30 : 24)};
    InvalidateRect(w, &c, FALSE);
}

static void SetWidthValue(int v)
{
    *WidthSetting(g_p[KWidth].special) = v;
    // Child 1 is the scroll bar made by MakeScroll. The picker and the bar both end up in this
    // function, so setting, thumb and sample stay in step. Without a panel, only the setting is
    // stored.
    HWND bar = g_p[KWidth].w ? GetDlgItem(g_p[KWidth].w, 1) : nullptr;
    if (bar)
        SetScrollPos(bar, SB_CTL, v, TRUE);
    ClearForScroll(KWidth);
}

static void SetRangeValue(int v)
{
    // Works as SetWidthValue does, but there is a single fill range, with no special set.
    AppIni.fillWidth = v;
    HWND bar = g_p[KFillWidth].w ? GetDlgItem(g_p[KFillWidth].w, 1) : nullptr;
    if (bar)
        SetScrollPos(bar, SB_CTL, v, TRUE);
    ClearForScroll(KFillWidth);
}

static void DrawWidthItem(HDC dc, const PopupPickerItem *it)
{
    int w = it->value;
    UiFillRect(dc, GetSysColor(COLOR_BTNTEXT), it->contL + 15, it->contT, it->contR, it->contT + w);
    char num[8];
    snprintf(num, sizeof num, "%d", w);
    SmallText(dc, it->contL, it->contT, num);
}

int ToolLineWidthPickerOpen(HWND owner, int x, int y, PopupPickerSelectProc chosen)
{
    PopupPickerItem items[30];
    memset(items, 0, sizeof items);
    for (int i = 0; i < 30; i++) {
        items[i].contentW = 55;
        // At least 12 pixels high so that the number beside a thin line has room: width 5 gets 12,
        // width 20 gets 20.
        items[i].contentH = i + 1 > 12 ? i + 1 : 12;
        items[i].value = i + 1;
    }
    return PopupPickerOpen(owner, x, y, 2, 30, items, DrawWidthItem, chosen);
}

static void DrawRangeItem(HDC dc, const PopupPickerItem *it)
{
    DrawRangeSample(dc, it->contL + 15, it->contT, it->value);
    char num[8];
    snprintf(num, sizeof num, "%d", it->value);
    SmallText(dc, it->contL, it->contT, num);
}

static void DrawHatchItem(HDC dc, const PopupPickerItem *it)
{
    PenDrawBrushSample(dc, it->contL, it->contT, it->contR, it->contB, 1, it->value, nullptr,
                       GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    COLORREF t = GetSysColor(COLOR_BTNTEXT);
    UiDrawBevel(dc, it->contL, it->contT, it->contR - it->contL, it->contB - it->contT, 1, t, t);
}

static void HatchChosen(int v)
{
    // Choosing a hatch also switches the brush to the hatched type, so no second click on that
    // cell is needed.
    AppIni.brushtype = 1;
    AppIni.brushHatch = v;
    Repaint(KBrush);
}

static void ChooseBrushPicture(void)
{
    OPENFILENAMEA *dlg = OptFileDlgRecord();
    char savedName[512], savedFolder[512];
    // The dialog's name and folder buffers are shared, so their contents are kept here and put
    // back at the end, whether or not a file was chosen.
    lstrcpynA(savedName, OptFileDlgName(), sizeof savedName);
    lstrcpynA(savedFolder, OptFileDlgFolder(), sizeof savedFolder);
    // Opens the dialog at the current picture. The folder starts as a copy of the full path and is
    // cut at the backslash found.
    if (AppIni.brushPicture[0]) {
        lstrcpynA(OptFileDlgName(), AppIni.brushPicture, 512);
        lstrcpynA(OptFileDlgFolder(), AppIni.brushPicture, 512);
        char *folder = OptFileDlgFolder();
        int cut = StrFindChar(folder, (int)strlen(folder), '\\', 0);
        if (cut >= 0)
            folder[cut] = 0;
    }
    if (DocPickerOpen(Ja() ? "塗りつぶし形状ファイル" : "Brush Pattern File", dlg, 0)) {
        int count = 0;
        char **names = DocPickerGetFiles(&count);
        // The picture and the brush type change only when a name came back; a cancelled dialog
        // leaves both as they were.
        if (names && count > 0) {
            PenLoadBrushPicture(names[0]);
            lstrcpynA(AppIni.brushPicture, names[0], sizeof AppIni.brushPicture);
            AppIni.brushtype = 2;
            Repaint(KBrush);
        }
        OpPicFileEpilogue();
    }
    lstrcpynA(OptFileDlgName(), savedName, 512);
    lstrcpynA(OptFileDlgFolder(), savedFolder, 512);
}

// ---- mouse ----

static void OnRelease(int k, HWND w, int x, int y, int primary)
{
    RECT r;
    GetClientRect(w, &r);
    int W = r.right, H = r.bottom, u = g_p[k].unit;
    switch (k) {
    case KBrush:
    case KFillType: {
        if (primary) {
            // Three equal bands by integer division. With H = 65, y = 21 gives 0, y = 22 gives 1
            // and y = 44 gives 2.
            int i = y * 3 / H;
            if (i > 2)
                i = 2;
            if (i < 0)
                i = 0;
            int *v = k == KBrush ? &AppIni.brushtype : &AppIni.filltype;
            // An unchanged choice skips the write and the repaint.
            if (i != *v) {
                *v = i;
                Repaint(k);
            }
        } else if (k == KBrush) {
            // The secondary button opens the details of a cell: hatches for the middle one, a
            // picture file for the bottom one. The brush type changes only once something has been
            // chosen there.
            int i = y * 3 / H;
            if (i == 1) {
                PopupPickerItem items[6];
                memset(items, 0, sizeof items);
                for (int j = 0; j < 6; j++)
                    items[j].contentW = items[j].contentH = 24, items[j].value = j;
                PopupPickerOpen(w, x, y, 1, 6, items, DrawHatchItem, HatchChosen);
            } else if (i >= 2) {
                ChooseBrushPicture();
            }
        }
        break;
    }
    case KCopy: {
        // The top or left half stands for 1, the reverse of the other bitmap panels, as in
        // DrawChoicePicture.
        int v = g_p[k].vertical ? (y < H / 2 ? 1 : 0) : (x < W / 2 ? 1 : 0);
        if (primary && v != AppIni.copytype) {
            AppIni.copytype = v;
            Repaint(k);
        }
        break;
    }
    case KFillSD:
    case KTrim: {
        int v = y < H / 2 ? 0 : 1;
        int *s = k == KFillSD ? &AppIni.fillSD : &AppIni.trimopt;
        if (primary && v != *s) {
            *s = v;
            Repaint(k);
        }
        break;
    }
    case KFillWidth: {
        // One entry for each value from 0 to 129, the same range as the scroll bar. Either button
        // opens this picker, and the width picker too.
        PopupPickerItem items[130];
        memset(items, 0, sizeof items);
        for (int j = 0; j < 130; j++)
            items[j].contentW = 44, items[j].contentH = 24, items[j].value = j;
        PopupPickerOpen(w, x, y, 10, 130, items, DrawRangeItem, SetRangeValue);
        break;
    }
    case KWidth:
        ToolLineWidthPickerOpen(w, x, y, SetWidthValue);
        break;
    case KEnd: {
        if (!primary)
            break;
        int v = x * 2 / W;
        if (v > 1)
            v = 1;
        if (v < 0)
            v = 0;
        int *s = EndSetting(g_p[k].special);
        if (v != *s) {
            *s = v;
            Repaint(k);
        }
        break;
    }
    case KPattern: {
        if (!primary)
            break;
        for (int i = 0; i < 5; i++)
            if (y >= u + 2 + i * (u + 7) && y < 2 * u + 9 + i * (u + 7)) {
                int *s = PatternSetting(g_p[k].special);
                if (i != *s) {
                    *s = i;
                    Repaint(k);
                }
                break;
            }
        break;
    }
    }
}

static void OnScroll(int k, HWND bar, int code, int pos)
{
    // These limits must agree with the ranges CreateFlow gives to MakeScroll. A page is half the
    // range: 15 for the width, 65 for the fill range.
    int lo = k == KWidth ? 1 : 0, hi = k == KWidth ? 30 : 129;
    int cur = GetScrollPos(bar, SB_CTL), page = (hi - lo + 1) / 2;
    switch (code) {
    case SB_LINELEFT: cur--; break;
    case SB_LINERIGHT: cur++; break;
    case SB_PAGELEFT: cur -= page; break;
    case SB_PAGERIGHT: cur += page; break;
    case SB_LEFT: cur = lo; break;
    case SB_RIGHT: cur = hi; break;
    // The position arrives as 16 bits, which is ample for a maximum of 129.
    case SB_THUMBTRACK: case SB_THUMBPOSITION: cur = pos; break;
    // Other codes, such as the end-of-scroll notice, carry no new position.
    default: return;
    }
    // Steps may overshoot and are cut back here: a page right from width 25 gives 40, stored as
    // 30. The setter then moves the thumb, which a scroll bar control does not do by itself.
    cur = cur < lo ? lo : cur > hi ? hi : cur;
    if (k == KWidth)
        SetWidthValue(cur);
    else
        SetRangeValue(cur);
}

static LRESULT CALLBACK PanelProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    int k = KindOf(w);
    // The casts to short keep the sign, so a point left of or above the client area stays
    // negative.
    int x = (short)LOWORD(lp), y = (short)HIWORD(lp);
    if (k < 0)
        return DefWindowProcA(w, msg, wp, lp);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        PaintPanel(k, w, dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        // Reports the background as erased, which avoids a flicker before PaintPanel fills it.
        return 1;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            CurSet(CurGet(1, (const char *)IDC_ARROW));
            return 1;
        }
        break;
    case WM_MOUSEMOVE:
        ToolPanelShowHelp(w, (int)wp, TipOf(k));
        return 0;
    case WM_LBUTTONDOWN:
        PopupHelpHide();
        return 0;
    case WM_RBUTTONDOWN:
        // On these three kinds a right click does nothing in OnRelease, and the tip stays up.
        if (k != KFillType && k != KEnd && k != KPattern)
            PopupHelpHide();
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        OnRelease(k, w, x, y, msg == WM_LBUTTONUP);
        return 0;
    case WM_HSCROLL:
        // A null handle would mean a scroll bar belonging to the window itself, which these panels
        // do not have.
        if (lp)
            OnScroll(k, (HWND)lp, LOWORD(wp), (short)HIWORD(wp));
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

// ---- the creators the shell calls ----

static void MakeScroll(HWND panel, int u, int W, int y, int lo, int hi, int pos)
{
    // The panel is the bar's parent, so its WM_HSCROLL messages reach PanelProc, and it is
    // destroyed together with the panel. The identifier 1 is what the setters look up.
    HWND bar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, u, y, W - 2 * u, 15, panel,
                               (HMENU)1, Inst(panel), nullptr);
    if (bar) {
        SetScrollRange(bar, SB_CTL, lo, hi, FALSE);
        SetScrollPos(bar, SB_CTL, pos, TRUE);
    }
}

static void CreateFlow(int k, HWND parent, int u, int row, int *x, int *y, int *rowH, int special)
{
    // Unit and set binding are stored before the window exists, so they are in place for the first
    // paint.
    g_p[k].unit = u;
    g_p[k].special = special;
    int py, W = 2 * u + 33, h = HeightFor(k, u);
    int px = ToolPanelFlow(u, row, x, y, rowH, h, &py);
    HWND w = MakePanel(k, parent, px, py, W, h);
    if (w && k == KWidth)
        MakeScroll(w, u, W, 2 * u + 37, 1, 30, *WidthSetting(special));
    if (w && k == KFillWidth)
        MakeScroll(w, u, W, 2 * u + 31, 0, 129, AppIni.fillWidth);
}

static void DestroyKind(int k)
{
    // Can be called when no panel exists. The handle is cleared after DestroyWindow, so messages
    // sent during destruction still find their kind.
    PopupHelpHide();
    if (g_p[k].w)
        DestroyWindow(g_p[k].w);
    g_p[k].w = nullptr;
}

void ToolTrimOptPanelCreate(HWND parent, int unit, int row, int *x, int *y, int *rowH, int flag)
{
    DestroyKind(KTrim);
    CreateBitmapPanel(KTrim, parent, unit, x, y, rowH, 39, 62);
}

void ToolFillSDPanelCreate(HWND parent, int unit, int row, int *x, int *y, int *rowH, int flag)
{
    DestroyKind(KFillSD);
    CreateBitmapPanel(KFillSD, parent, unit, x, y, rowH, 39, 62);
}

void ToolCopyTypePanelCreate(HWND parent, int unit, int row, int *x, int *y, int *rowH, int vertical)
{
    DestroyKind(KCopy);
    // Kept for OnRelease, which must know whether to split the panel by height or by width.
    g_p[KCopy].vertical = vertical;
    if (vertical) {
        CreateBitmapPanel(KCopy, parent, unit, x, y, rowH, 39, 62);
        return;
    }
    // On the horizontal palette the panel sits at a fixed y of 2, one unit right of the current x,
    // with the two pictures side by side. The layout continues at y = 2 + 21 + 4 = 27.
    int bw = 64, bh = 21;
    g_p[KCopy].unit = unit, g_p[KCopy].bw = bw, g_p[KCopy].bh = bh;
    *x += unit;
    *y = 2;
    *rowH = bw + 4;
    MakePanel(KCopy, parent, *x, 2, bw + 4, bh + 4);
    *y = 2 + bh + 4;
}

// Null before the first copy mode panel is made. DestroyKind leaves this field alone, so a
// non-null result does not mean that the panel is shown.
HWND ToolCopyTypePanelParent(void) { return g_p[KCopy].parent; }

// The flag is stored as the set binding. Only width, end and pattern read it; for the other kinds
// made here it has no effect.
#define FLOW_CREATOR(name, kind) \
    void Tool##name##PanelCreate(HWND parent, int unit, int row, int *x, int *y, int *rowH, int flag) \
    { \
        DestroyKind(kind); \
        CreateFlow(kind, parent, unit, row, x, y, rowH, flag); \
    }
FLOW_CREATOR(LinePattern, KPattern)
FLOW_CREATOR(LineWidth, KWidth)
FLOW_CREATOR(FillType, KFillType)
FLOW_CREATOR(BrushType, KBrush)
FLOW_CREATOR(FillWidth, KFillWidth)
FLOW_CREATOR(LineEnd, KEnd)

#define PANEL_DESTROY(name, kind) \
    void Tool##name##PanelDestroy(void) { DestroyKind(kind); }
PANEL_DESTROY(TrimOpt, KTrim)
PANEL_DESTROY(CopyType, KCopy)
PANEL_DESTROY(LinePattern, KPattern)
PANEL_DESTROY(LineWidth, KWidth)
PANEL_DESTROY(FillType, KFillType)
PANEL_DESTROY(BrushType, KBrush)
PANEL_DESTROY(FillWidth, KFillWidth)
PANEL_DESTROY(FillSD, KFillSD)
PANEL_DESTROY(LineEnd, KEnd)

int ToolTrimOptPanelShown(int) { return g_p[KTrim].w != nullptr; }
int ToolCopyTypePanelShown(int) { return g_p[KCopy].w != nullptr; }
int ToolFillTypePanelShown(int) { return g_p[KFillType].w != nullptr; }
int ToolBrushTypePanelShown(int) { return g_p[KBrush].w != nullptr; }
int ToolFillWidthPanelShown(int) { return g_p[KFillWidth].w != nullptr; }
int ToolFillSDPanelShown(int) { return g_p[KFillSD].w != nullptr; }
// For the kinds with two sets, a panel bound to the other set counts as not shown. The comparison
// is exact, so the caller must pass the same value that was given at creation.
int ToolLinePatternPanelShown(int special) { return g_p[KPattern].w && g_p[KPattern].special == special; }
int ToolLineWidthPanelShown(int special) { return g_p[KWidth].w && g_p[KWidth].special == special; }
int ToolLineEndPanelShown(int special) { return g_p[KEnd].w && g_p[KEnd].special == special; }
