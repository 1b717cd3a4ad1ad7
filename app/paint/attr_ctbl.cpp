/*
 * The attribute bar's three colour tables: 1 a fixed table of 60 swatches (a double pick
 * opens the system colour chooser), 2 red, green and blue bars with number boxes and a
 * hue/brightness picker, 3 a palette taken from the edited picture or a picture file and
 * kept between runs in the colour file. Only the table of the current mode exists.
 */
#include "attr.h"

#include "../shell/services.h"
#include "../shell/settings.h"
#include "../shell/cursors.h"
#include "../shell/strutil.h"
#include "../views/views.h"
#include "../views/tiles.h"
#include "draw_stroke.h"
#include "zlvutil.h"
#include "viewpick.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

// Builds, paints and runs three child windows of the attribute bar, each with a Create and Destroy
// pair around one static record (g1, g2, g3) that its window procedure uses directly. Create
// returns the existing window when called again, and prepares lists and pictures before the window
// so that the first paint finds them. A mouse position becomes a hit code, then a colour read from
// a swatch or from the bytes of a 24-bit picture, and that colour goes to AttrSetColor. Table 3
// borrows table 1's colour list when it has no palette of its own. Destroy removes the window
// before it frees what the window paints from.
static int Ja(void) { return AppIsJapanese(); }
static int HelpOn(void) { return (AppIni.flags & INIF_CommandHelp) != 0; }
static void ArrowCursor(void)
{
    CurSet(CurGet(1, (const char *)IDC_ARROW)); // the cache keeps it
}

/* index for position p over span s in an axis of size S: rounded half up, clamped */
static int AxisIndex(int p, int s, int S)
{
    // Integer division truncates toward zero, so negative positions are settled here and not by
    // the formula.
    if (p < 0)
        return 0;
    // Adding s before dividing by 2s rounds half up, in 64 bits so the product cannot overflow.
    // For p = 77, s = 154, S = 256 this is (39270 + 154) / 308 = 128, where the exact value is
    // 127.5.
    int i = (int)(((int64_t)p * (S - 1) * 2 + s) / (2 * (int64_t)s));
    // Hit areas reach one pixel beyond the span: p = 155 with s = 154 and S = 256 gives 257, which
    // must come down to 255 to stay inside the picture.
    return i > S - 1 ? S - 1 : i;
}

// May return null; the functions that fill, draw or sample the pictures test for that, so a table
// short of memory still opens with a blank area.
static BMIF *NewImage(int w, int h)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    if (b)
        b->biXPelsPerMeter = b->biYPelsPerMeter = 0;
    return b;
}

// Rows are stored bottom-up, so row 0 from the top of a 38-row picture is stored row 37. The three
// bytes at the result are blue, green, red. Nothing is range-checked: callers must pass x and yTop
// inside the picture.
static BYTE *Pixel(const BMIF *b, int x, int yTop)
{
    int h = b->biHeight;
    return RasBmifBits(b) + (size_t)(h - 1 - yTop) * RasStride(b->biWidth, 24) + x * 3;
}

static void DrawImage(HDC dc, const BMIF *b, int x, int y, int w, int h)
{
    if (b)
        UiDrawDib(dc, x, y, w, h, (const BITMAPINFO *)b, RasBmifBits(b), 0, 0, b->biWidth, b->biHeight);
}

// The shadow colour goes first and the highlight second, the reverse of the order used for raised
// swatches and buttons.
static void Sunken1(HDC dc, int x, int y, int w, int h)
{
    UiDrawBevel(dc, x, y, w, h, 1, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

static void RgbTip(HWND w, int x, int y, COLORREF c, int n)
{
    char tip[64];
    if (n > 0)
        snprintf(tip, sizeof tip, " RGB(%d, %d, %d) / %d Colors", GetRValue(c), GetGValue(c), GetBValue(c), n);
    else
        snprintf(tip, sizeof tip, " RGB(%d, %d, %d)", GetRValue(c), GetGValue(c), GetBValue(c));
    PopupHelpShow(w, x + 50, y + 50, tip, x, y, x + 2, y + 2, HelpOn());
}

// The window class is registered on first use and found again afterwards. It has no cursor and no
// background brush, so each window procedure must set the cursor on mouse moves and fill its whole
// client area when painting. WS_CLIPCHILDREN keeps that fill off the number boxes of table 2.
static HWND MakeTable(HWND bar, const char *cls, WNDPROC proc, int w, int h)
{
    WNDCLASSA wc;
    memset(&wc, 0, sizeof wc);
    HINSTANCE inst = (HINSTANCE)GetWindowLongPtrA(bar, GWLP_HINSTANCE);
    if (!GetClassInfoA(inst, cls, &wc)) {
        // The failed lookup may have written to wc, so it is cleared again before the fields are
        // set.
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = proc;
        wc.hInstance = inst;
        wc.lpszClassName = cls;
        wc.hCursor = nullptr;
        wc.hbrBackground = nullptr;
        RegisterClassA(&wc);
    }
    return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, ATTR_CTBL_X, ATTR_CTBL_Y, w, h, bar,
                           nullptr, inst, nullptr);
}

// =====================================================================================
// table 1: 60 swatches
// =====================================================================================

static COLORREF g_list1[60];
static int g_list1Fixed = 0;

/* One swatch of table 1. */
typedef struct Ctbl1Swatch {
    COLORREF colour;            /* shown colour (the dialog may change it) */
    char tip[32];               /* " RGB(r, g, b)" */
} Ctbl1Swatch;

static struct {
    HWND w;                     /* the window or null */
    Ctbl1Swatch sw[60];         /* the swatches */
    int lastHit;                /* the last released-on swatch, -1 at start */
    DWORD lastTime;             /* message time of the last pick */
    int lastPrimary;            /* the last pick was made with the primary button */
} g1 = {nullptr, {}, -1, 0, 0};

// Fills g_list1 and then copies it into the swatches with their tip texts. A swatch colour changed
// through the chooser lives only in g1.sw, so the next call replaces it with the list's colour.
static void BuildList1(void)
{
    static const BYTE fixed[28][3] = {
        {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255},
        {255, 0, 255}, {255, 255, 128}, {128, 255, 255}, {255, 128, 255}, {255, 128, 128}, {128, 255, 128},
        {128, 128, 255}, {128, 128, 128}, {128, 128, 0}, {128, 0, 128}, {0, 128, 128}, {128, 255, 0},
        {128, 0, 255}, {255, 128, 0}, {255, 0, 128}, {0, 255, 128}, {128, 0, 0}, {0, 128, 0}, {0, 0, 128},
        {192, 192, 192}, {192, 192, 255}};
    // The fixed part is written once per run. The chooser stores its custom colours in the first
    // 16 entries, and refilling them on each call would lose those.
    if (!g_list1Fixed) {
        for (int i = 0; i < 28; i++)
            g_list1[i] = RGB(fixed[i][0], fixed[i][1], fixed[i][2]);
        g_list1Fixed = 1;
    }
    // the generated part: every level combination not yet in the list, blue innermost
    int n = 28;
    // Levels are 0, 64, 128 and 192, which makes 64 combinations. At most 28 of them can already
    // be in the list, so at least 36 remain for the 32 free places and the list always reaches 60.
    // With the fixed colours untouched, (0, 0, 0) is skipped, (0, 0, 64) becomes entry 28, (0, 0,
    // 128) is skipped and (0, 0, 192) becomes entry 29.
    for (int r = 0; r < 4 && n < 60; r++)
        for (int gg = 0; gg < 4 && n < 60; gg++)
            for (int b = 0; b < 4 && n < 60; b++) {
                COLORREF c = RGB(r * 64, gg * 64, b * 64);
                int seen = 0;
                for (int k = 0; k < n && !seen; k++)
                    seen = g_list1[k] == c;
                if (!seen)
                    g_list1[n++] = c;
            }
    for (int i = 0; i < 60; i++) {
        COLORREF c = g_list1[i];
        g1.sw[i].colour = c;
        snprintf(g1.sw[i].tip, sizeof g1.sw[i].tip, " RGB(%d, %d, %d)", GetRValue(c), GetGValue(c), GetBValue(c));
    }
}

// Hands out the static array itself, so the caller must not free it and sees later changes to it.
// The list is rebuilt first, which makes the call valid even if table 1 was never opened.
int AttrCTbl1Colors(COLORREF **list)
{
    BuildList1();
    *list = g_list1;
    return 60;
}

// Swatches run down the columns, three to a column, in 20 columns. Swatch 7 is in column 2, row 1,
// and so covers left 30, top 13, right 45, bottom 26.
void AttrCTbl1SwatchRect(int i, RECT *r)
{
    r->left = (i / 3) * 15, r->top = (i % 3) * 13;
    r->right = r->left + 15, r->bottom = r->top + 13;
}

static void DrawSwatch1(HDC dc, int i)
{
    RECT r;
    AttrCTbl1SwatchRect(i, &r);
    UiDrawBevel(dc, r.left, r.top, 15, 13, 2, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
    UiFillRect(dc, g1.sw[i].colour, r.left + 2, r.top + 2, r.right - 2, r.bottom - 2);
}

// Right and bottom edges count as inside, so neighbours share an edge and the lower index wins: x
// = 15, y = 5 is swatch 0 and not swatch 3.
static int Hit1(int x, int y)
{
    for (int i = 0; i < 60; i++) {
        RECT r;
        AttrCTbl1SwatchRect(i, &r);
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom)
            return i;
    }
    return -1;
}

// Handles a released button. The first pick applies the colour at once; a second one on the same
// swatch, with the same button and within the double-click time, opens the chooser instead.
static void Up1(HWND w, int x, int y, int primary)
{
    PopupHelpHide();
    int i = Hit1(x, y);
    DWORD now = (DWORD)GetMessageTime();
    // The unsigned subtraction stays right when the message clock wraps round to zero.
    int twice = i >= 0 && i == g1.lastHit && primary == g1.lastPrimary && now - g1.lastTime <= GetDoubleClickTime();
    if (i >= 0 && !twice) {
        AttrSetColor(AttrPickTarget(primary), g1.sw[i].colour);
    } else if (i >= 0) {
        CHOOSECOLORA cc;
        memset(&cc, 0, sizeof cc);
        cc.lStructSize = sizeof cc;
        cc.hwndOwner = w;
        cc.rgbResult = g1.sw[i].colour;
        cc.lpCustColors = g_list1; // the first 16 entries are the chooser's custom colours
        cc.Flags = CC_RGBINIT;
        // Only the swatch takes the chosen colour here; the attribute colour stays as the earlier
        // pick set it. A cancelled dialog changes no swatch.
        if (ChooseColorA(&cc)) {
            COLORREF c = cc.rgbResult;
            g1.sw[i].colour = c;
            snprintf(g1.sw[i].tip, sizeof g1.sw[i].tip, " RGB(%d, %d, %d)", GetRValue(c), GetGValue(c),
                     GetBValue(c));
            // The dialog runs its own message loop, during which the table may have been
            // destroyed, so the window is tested again before drawing.
            if (g1.w) {
                HDC dc = GetDC(g1.w);
                DrawSwatch1(dc, i);
                ReleaseDC(g1.w, dc);
            }
        }
    }
    if (i >= 0) {
        g1.lastTime = now;
        g1.lastPrimary = primary;
    }
    // A release outside the swatches stores -1, so it breaks up a double pick.
    g1.lastHit = i;
}

static LRESULT CALLBACK Tbl1Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    int x = (short)LOWORD(lp), y = (short)HIWORD(lp);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        for (int i = 0; i < 60; i++)
            DrawSwatch1(dc, i);
        EndPaint(w, &ps);
        return 0;
    }
    // WM_PAINT covers the whole client area, so erasing first would only add flicker.
    case WM_ERASEBKGND:
        return 1;
    // Reporting the message as handled keeps DefWindowProc from changing the cursor that
    // WM_MOUSEMOVE has set.
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT)
            return 1;
        break;
    case WM_MOUSEMOVE: {
        ArrowCursor();
        int i = Hit1(x, y);
        if (i >= 0) {
            RECT r;
            AttrCTbl1SwatchRect(i, &r);
            PopupHelpShow(w, r.right, r.top - 13, g1.sw[i].tip, r.left, r.top, r.right, r.bottom, HelpOn());
        } else {
            PopupHelpHide();
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        PopupHelpHide();
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        Up1(w, x, y, msg == WM_LBUTTONUP);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

HWND AttrCTbl1Create(HWND bar)
{
    if (g1.w)
        return g1.w;
    BuildList1();
    // A pick made in an earlier window must not pair with the first one in this window.
    g1.lastHit = -1;
    g1.w = MakeTable(bar, "SkcAttrCTbl1Class", Tbl1Proc, 310, 40);
    return g1.w;
}

void AttrCTbl1Destroy(void)
{
    if (g1.w)
        DestroyWindow(g1.w);
    g1.w = nullptr;
}

// =====================================================================================
// table 2: RGB bars and the hue/brightness picker
// =====================================================================================

static struct {
    HWND w;                     /* the window or null */
    COLORREF c;                 /* current colour */
    BMIF *bar[3];               /* 256 x 1 bars, red, green, blue; owned */
    BMIF *picker;               /* 766 x 256; owned */
    HWND edit[3];               /* number boxes, ids 1..3 */
    int dragging;               /* a marker is dragged */
    // Holds the code from Hit2, so marker - 4 is the index of the colour component being dragged.
    int marker;                 /* 4 red, 5 green, 6 blue */
    int setting;                /* the boxes are being written by the table */
} g2 = {nullptr, 0, {nullptr, nullptr, nullptr}, nullptr, {nullptr, nullptr, nullptr}, 0, 0, 0};

// Gives the picker colour at column x (0 to 765) and row r (0 to 255). Hue runs from red at 0
// through green at 255 and blue at 510 back to red at 765. One component is always zero, so the
// picker offers no grey except black, which fills the bottom row.
void AttrCTbl2PickerPixel(int x, int r, BYTE *red, BYTE *green, BYTE *blue)
{
    int c[3];
    if (x <= 255)
        c[0] = 255 - x, c[1] = x, c[2] = 0;
    else if (x <= 510)
        c[0] = 0, c[1] = 510 - x, c[2] = x - 255;
    else
        c[0] = x - 510, c[1] = 0, c[2] = 765 - x;
    // The blend is scaled so that its largest component becomes the brightness v = 255 - r,
    // rounded half up. For x = 100, r = 0 the blend (155, 100, 0) becomes (255, 165, 0); at r =
    // 127, where v is 128, it becomes (128, 83, 0).
    int m = c[0] > c[1] ? c[0] : c[1];
    if (c[2] > m)
        m = c[2];
    int v = 255 - r;
    for (int k = 0; k < 3; k++)
        c[k] = m ? (2 * c[k] * v + m) / (2 * m) : 0;
    *red = (BYTE)c[0], *green = (BYTE)c[1], *blue = (BYTE)c[2];
}

// The picker does not depend on the current colour, so one build per window is enough, unlike the
// bars.
static void BuildPicker(void)
{
    if (!g2.picker)
        return;
    for (int r = 0; r < 256; r++)
        for (int x = 0; x < 766; x++) {
            BYTE *p = Pixel(g2.picker, x, r);
            AttrCTbl2PickerPixel(x, r, &p[2], &p[1], &p[0]);
        }
}

// Pixel i of bar k shows the colour that would result from giving component k the value i and
// leaving the other two alone. With (10, 20, 30) current, pixel 200 of the green bar is (10, 200,
// 30). The bars must therefore be rebuilt after every change of g2.c.
static void BuildBars(void)
{
    BYTE rgb[3] = {GetRValue(g2.c), GetGValue(g2.c), GetBValue(g2.c)};
    for (int k = 0; k < 3; k++) {
        if (!g2.bar[k])
            continue;
        for (int i = 0; i < 256; i++) {
            BYTE v[3] = {rgb[0], rgb[1], rgb[2]};
            v[k] = (BYTE)i;
            BYTE *p = Pixel(g2.bar[k], i, 0);
            p[0] = v[2], p[1] = v[1], p[2] = v[0];
        }
    }
}

// Maps 0 to 255 onto x = 10 to 165, rounding down: 128 gives 10 + 19840 / 255 = 87. Dragging to x
// = 87 gives 128 back.
static int MarkerX(int k)
{
    int v = k == 0 ? GetRValue(g2.c) : k == 1 ? GetGValue(g2.c) : GetBValue(g2.c);
    return 10 + v * 155 / 255;
}

// Positions come from g2.c, so erasing must be done while g2.c still holds the old colour. Each
// marker is a triangle whose tip touches the lower edge of its bar's frame.
static void DrawMarkers(HDC dc, int erase)
{
    static const COLORREF fill[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int k = 0; k < 3; k++) {
        int mx = MarkerX(k), b = 8 + 13 * k;
        POINT pt[4] = {{mx, b}, {mx + 3, b + 3}, {mx - 3, b + 3}, {mx, b}};
        DrawPolygonShape(dc, 4, pt, 1, 0, 1, 0, 0, nullptr, erase ? face : RGB(0, 0, 0), erase ? face : fill[k]);
    }
}

static void DrawBars(HDC dc)
{
    for (int k = 0; k < 3; k++)
        DrawImage(dc, g2.bar[k], 10, 1 + 13 * k, 155, 6);
}

// Setting the text makes an edit box notify its parent before the call returns; the setting flag
// lets WM_COMMAND tell this from typing. A box that already shows the right number is left alone,
// which keeps the user's caret in place.
static void WriteBoxes(void)
{
    BYTE v[3] = {GetRValue(g2.c), GetGValue(g2.c), GetBValue(g2.c)};
    g2.setting = 1;
    for (int k = 0; k < 3; k++) {
        if (!g2.edit[k])
            continue;
        char want[8], have[16];
        snprintf(want, sizeof want, "%d", v[k]);
        GetWindowTextA(g2.edit[k], have, sizeof have);
        if (strcmp(want, have) != 0)
            SetWindowTextA(g2.edit[k], want);
    }
    g2.setting = 0;
}

COLORREF AttrCTbl2Color(void) { return g2.c; }

// Does nothing without a window, for the value -1, or when the colour is already current.
// Otherwise the order matters: markers are erased at their old places, then the colour changes,
// then bars, markers and boxes are redrawn from it.
void AttrCTbl2SetColor(COLORREF colour)
{
    if (!g2.w || colour == (COLORREF)-1 || colour == g2.c)
        return;
    HDC dc = GetDC(g2.w);
    DrawMarkers(dc, 1);
    g2.c = colour & 0x00FFFFFF;
    BuildBars();
    DrawBars(dc);
    DrawMarkers(dc, 0);
    ReleaseDC(g2.w, dc);
    WriteBoxes();
}

// The table is updated first, so it already holds the new colour when AttrSetColor runs.
static void Apply2(COLORREF c)
{
    AttrCTbl2SetColor(c);
    AttrSetColor(AttrGetTarget(), c);
}

// Leaves out the left and top frame lines: l = 9 and w = 157 accept x from 10 to 165.
static int InRect(int x, int y, int l, int t, int w, int h)
{
    return x >= l + 1 && x < l + w && y >= t + 1 && y < t + h;
}

// Returns 0 to 2 for a bar, 3 for the picker, 4 to 6 for a marker and -1 for nothing. Markers
// begin at the row where their bar's area ends, so the two never overlap.
static int Hit2(int x, int y)
{
    for (int k = 0; k < 3; k++)
        if (InRect(x, y, 9, 13 * k, 157, 8))
            return k;
    if (InRect(x, y, 201, 0, 100, 39))
        return 3;
    for (int k = 0; k < 3; k++) {
        int mx = MarkerX(k), b = 8 + 13 * k;
        if (x >= mx - 3 && x <= mx + 3 && y >= b && y <= b + 3)
            return 4 + k;
    }
    return -1;
}

// Reads the colour from the stored picture, not from the screen, so shrinking and display depth do
// not alter it. Returns 0 and leaves *out untouched for markers, misses and pictures that could
// not be allocated.
static int ColourAt2(int x, int y, COLORREF *out)
{
    int hit = Hit2(x, y);
    if (hit >= 0 && hit <= 2 && g2.bar[hit]) {
        BYTE *p = Pixel(g2.bar[hit], AxisIndex(x - 10, 154, 256), 0);
        *out = RGB(p[2], p[1], p[0]);
        return 1;
    }
    // The visible 98 x 37 pixels are spread over 766 x 256. x = 202 is column 0 and x = 299 is
    // column 765; x = 250 gives (73440 + 97) / 194 = column 379.
    if (hit == 3 && g2.picker) {
        BYTE *p = Pixel(g2.picker, AxisIndex(x - 202, 97, 766), AxisIndex(y - 1, 36, 256));
        *out = RGB(p[2], p[1], p[0]);
        return 1;
    }
    return 0;
}

static LRESULT CALLBACK Tbl2Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    // The signed casts matter during a drag: with the mouse captured, positions left of or above
    // the window arrive as negative numbers.
    int x = (short)LOWORD(lp), y = (short)HIWORD(lp);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        HGDIOBJ old = SelectObject(dc, AttrGetFont() ? (HGDIOBJ)AttrGetFont() : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        TextOutA(dc, 0, 0, "R", 1);
        TextOutA(dc, 0, 13, "G", 1);
        TextOutA(dc, 0, 26, "B", 1);
        SelectObject(dc, old);
        for (int k = 0; k < 3; k++)
            Sunken1(dc, 9, 13 * k, 157, 8);
        DrawBars(dc);
        Sunken1(dc, 201, 0, 100, 39);
        DrawImage(dc, g2.picker, 202, 1, 98, 37);
        DrawMarkers(dc, 0);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT)
            return 1;
        break;
    case WM_MOUSEMOVE:
        ArrowCursor();
        if (g2.dragging) {
            int k = g2.marker - 4;
            // Same rounding as AxisIndex over a span of 154. The captured mouse can be far outside
            // the bar, so the result is limited to 0 to 255 before it is stored as a byte.
            int v = (int)(((x - 10) * 255 * 2 + 154) / (2 * 154));
            if (x - 10 < 0)
                v = 0;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            BYTE c[3] = {GetRValue(g2.c), GetGValue(g2.c), GetBValue(g2.c)};
            c[k] = (BYTE)v;
            Apply2(RGB(c[0], c[1], c[2]));
        } else {
            COLORREF c;
            if (Hit2(x, y) == 3 && ColourAt2(x, y, &c))
                RgbTip(w, x, y, c, 0);
            else
                PopupHelpHide();
        }
        return 0;
    case WM_LBUTTONDOWN: {
        PopupHelpHide();
        int hit = Hit2(x, y);
        // Only markers react to the press. Bars and picker act on release, so pressing there
        // changes nothing yet.
        if (hit >= 4) {
            g2.dragging = 1;
            g2.marker = hit;
            SetCapture(w);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        COLORREF c;
        int have;
        // A drag ends with the colour it has already reached, wherever the mouse is. Without a
        // drag the colour under the mouse is taken. Both buttons set the current target here,
        // whereas tables 1 and 3 choose the target by button.
        if (g2.dragging) {
            g2.dragging = 0;
            ReleaseCapture();
            c = g2.c;
            have = 1;
        } else {
            have = ColourAt2(x, y, &c);
        }
        if (have)
            Apply2(c);
        return 0;
    }
    // Another window may take the capture in mid-drag. The drag then ends and the last colour
    // stays.
    case WM_CAPTURECHANGED:
        g2.dragging = 0;
        return 0;
    case WM_COMMAND: {
        int id = LOWORD(wp), code = HIWORD(wp);
        // Any notification with a non-zero code from the three boxes is accepted, not just text
        // changes; those caused by WriteBoxes are dropped.
        if (code == 0 || id < 1 || id > 3 || g2.setting)
            break;
        char text[32];
        GetWindowTextA(g2.edit[id - 1], text, sizeof text);
        int ok = 0;
        int v = StrToInt(text, &ok);
        if (!ok || v < 0)
            v = 0;
        // A box accepts three typed digits, so values up to 999 can arrive. Typing 300 over a
        // current 30 gives 255, and WriteBoxes then puts 255 in the box.
        if (v > 255)
            v = 255;
        BYTE c[3] = {GetRValue(g2.c), GetGValue(g2.c), GetBValue(g2.c)};
        c[id - 1] = (BYTE)v;
        COLORREF nc = RGB(c[0], c[1], c[2]);
        // Many notifications leave the number as it was; without this test each would set the
        // colour again.
        if (nc != g2.c)
            Apply2(nc);
        return 0;
    }
    }
    return DefWindowProcA(w, msg, wp, lp);
}

HWND AttrCTbl2Create(HWND bar)
{
    if (g2.w)
        return g2.w;
    // The starting colour must be known before BuildBars and WriteBoxes, which both work from
    // g2.c.
    g2.c = AttrGetTargetColor();
    for (int k = 0; k < 3; k++)
        g2.bar[k] = NewImage(256, 1);
    g2.picker = NewImage(766, 256);
    BuildPicker();
    BuildBars();
    g2.w = MakeTable(bar, "SkcAttrCTbl2Class", Tbl2Proc, 301, 39);
    if (!g2.w)
        return nullptr;
    HINSTANCE inst = (HINSTANCE)GetWindowLongPtrA(bar, GWLP_HINSTANCE);
    for (int k = 0; k < 3; k++) {
        // The ids 1 to 3 are what WM_COMMAND turns back into a component index. The boxes are
        // children of the table, so destroying the table destroys them too.
        g2.edit[k] = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_NUMBER | ES_RIGHT, 170,
                                     13 * k, 25, 13, g2.w, (HMENU)(INT_PTR)(k + 1), inst, nullptr);
        if (g2.edit[k] && AttrGetFont())
            SendMessageA(g2.edit[k], WM_SETFONT, (WPARAM)AttrGetFont(), 0);
        if (g2.edit[k])
            SendMessageA(g2.edit[k], EM_LIMITTEXT, 3, 0);
    }
    WriteBoxes();
    return g2.w;
}

// Also frees the pictures when the window could not be created. The box handles are only cleared,
// because their windows went with the parent.
void AttrCTbl2Destroy(void)
{
    if (g2.w)
        DestroyWindow(g2.w);
    g2.w = nullptr;
    for (int k = 0; k < 3; k++) {
        g2.edit[k] = nullptr;
        if (g2.bar[k])
            RasFree(g2.bar[k]);
        g2.bar[k] = nullptr;
    }
    if (g2.picker)
        RasFree(g2.picker);
    g2.picker = nullptr;
    g2.dragging = 0;
}

// =====================================================================================
// table 3: the palette of a picture
// =====================================================================================

enum { PalW = 259, PalH = 38 };

static struct {
    HWND w;                     /* the window or null */
    int n;                      /* colours loaded, 0 = default palette */
    COLORREF *list;             /* n colours (RasMalloc) or null; owned */
    BMIF *image;                /* 259 x 38 palette picture; owned */
    int pressed;                /* a button is held */
    int button;                 /* 1 or 2 */
} g3 = {nullptr, 0, nullptr, nullptr, 0, 0};

int AttrCTbl3Count(void) { return g3.n; }
// The list stays owned by the table. The pointer is null while the default palette is shown and
// goes stale at the next AttrCTbl3SetFromImage or AttrCTbl3Destroy.
const COLORREF *AttrCTbl3List(void) { return g3.list; }

void AttrCTbl3PaletteGrid(int n, int *rows, int *columns)
{
    if (n < 1) {
        *rows = *columns = 1;
        return;
    }
    // Chooses rows so that cells come out roughly square in the 259 x 38 area; columns are then
    // rounded up so every colour has a cell. For 60 colours, sqrt(8.80) = 2.97 gives 3 rows and 20
    // columns; for 256, sqrt(37.56) = 6.13 gives 6 rows and 43 columns.
    int r = (int)floor(sqrt((double)n * 38.0 / 259.0) + 0.5);
    // A single colour gives 0.38 + 0.5, which floors to 0, and the column division below needs at
    // least one row.
    if (r < 1)
        r = 1;
    *rows = r;
    *columns = (int)(((int64_t)n + r - 1) / r);
}

/* The palette picture at its final size: each of its pixels shows the cell of the
   columns x rows grid it falls in (nearest neighbour), so even a palette of millions of
   colours never needs a picture of one pixel per colour. */
static void BuildPalette3(int n, const COLORREF *list)
{
    static const COLORREF twoColours[2] = {RGB(0, 0, 0), RGB(255, 255, 255)};
    if (!list || n < 1)
        list = twoColours, n = 2;
    // The old picture goes before the new one is made, so after a failed allocation g3.image is
    // null and the palette area can neither be drawn nor picked from.
    if (g3.image)
        RasFree(g3.image);
    g3.image = NewImage(PalW, PalH);
    if (!g3.image)
        return;
    int rows, columns;
    AttrCTbl3PaletteGrid(n, &rows, &columns);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < PalH; y++) {
        // With 60 colours in 3 rows and 20 columns, y = 13 gives 39 / 38 = row 1 and x = 13 gives
        // 260 / 259 = column 1, so that pixel shows colour 21.
        int row = (int)((int64_t)y * rows / PalH);
        for (int x = 0; x < PalW; x++) {
            int column = (int)((int64_t)x * columns / PalW);
            int64_t i = (int64_t)row * columns + column;
            // The last cells may have no colour: 256 colours in 6 x 43 = 258 cells leave two,
            // which take the button face colour.
            COLORREF c = i < n ? list[i] : face;
            BYTE *p = Pixel(g3.image, x, y);
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    }
}

// Covers the palette and its frame only; the two buttons do not depend on the palette.
static void InvalidatePalette(void)
{
    if (g3.w) {
        RECT r = {0, 0, 261, 40};
        InvalidateRect(g3.w, &r, FALSE);
    }
}

// Takes over the image and frees it, whether or not colours are found, so the caller must not use
// it afterwards. A null image leaves the palette as it was. If no colours can be collected, the
// old palette is gone and table 1's colours are shown with g3.n at 0.
void AttrCTbl3SetFromImage(HWND w, BMIF *image)
{
    if (!image)
        return;
    HWND busy = w ? w : g3.w;
    BusySet(busy, 1);
    if (g3.list)
        RasFree(g3.list);
    g3.list = nullptr;
    g3.n = 0;
    BMIF *b24 = RasConvOneDataBitPerPixel(image, 0, nullptr, 24);
    if (b24) {
        COLORREF *list = nullptr;
        int n = AttrCollectColors(b24, &list);
        if (n > 0) {
            g3.list = list;
            g3.n = n;
        } else if (list) {
            RasFree(list);
        }
        // The conversion may hand back the image it was given, which is freed further down; this
        // test prevents freeing it twice.
        if (b24 != image)
            RasFree(b24);
    }
    if (g3.n > 0) {
        BuildPalette3(g3.n, g3.list);
    } else {
        COLORREF *l1 = nullptr;
        int n1 = AttrCTbl1Colors(&l1); // (before l1 is read)
        BuildPalette3(n1, l1);
    }
    BusySet(busy, 0);
    RasFree(image);
    InvalidatePalette();
}

// The texts serve as button tips and also as the title of the message box and of the file dialog.
static const char *ButtonText(int k)
{
    if (k == 1)
        return Ja() ? "編集中の画像から、カラーテーブルを取得"
                    : "A color table is acquired from the image during editing.";
    return Ja() ? "ファイルを指定して、カラーテーブルを取得" : "After a file is specified, the color table is extracted.";
}

// The pressed look is worked out from g3.pressed and g3.button, so callers must update those
// before drawing. A pressed button swaps its bevel colours and moves its picture one pixel right
// and down.
static void DrawButton3(HDC dc, int k)
{
    int x = 266, y = k == 1 ? 0 : 23, w = 34, h = 17;
    int down = g3.pressed && g3.button == k;
    COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
    UiFillRect(dc, GetSysColor(COLOR_BTNFACE), x, y, x + w, y + h);
    UiDrawBevel(dc, x, y, w, h, 2, down ? sh : hi, down ? hi : sh);
    int o = down ? 1 : 0;
    if (k == 1) {
        // a picture (the edited one) giving its colours: frame and an arrow into a strip
        UiFillRect(dc, RGB(90, 160, 220), x + 5 + o, y + 4 + o, x + 14 + o, y + 13 + o);
        UiFillRect(dc, RGB(0, 128, 0), x + 5 + o, y + 10 + o, x + 14 + o, y + 13 + o);
        POINT a[4] = {{x + 16 + o, y + 6 + o}, {x + 20 + o, y + 9 + o}, {x + 16 + o, y + 12 + o}, {x + 16 + o, y + 6 + o}};
        DrawPolygonShape(dc, 4, a, 1, 0, 1, 0, 0, nullptr, RGB(0, 0, 0), RGB(0, 0, 0));
        static const COLORREF strip[3] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)};
        for (int i = 0; i < 3; i++)
            UiFillRect(dc, strip[i], x + 22 + o + i * 3, y + 5 + o, x + 25 + o + i * 3, y + 13 + o);
    } else {
        // a folder giving its colours
        UiFillRect(dc, RGB(232, 200, 0), x + 5 + o, y + 6 + o, x + 17 + o, y + 13 + o);
        UiFillRect(dc, RGB(232, 200, 0), x + 5 + o, y + 4 + o, x + 10 + o, y + 6 + o);
        POINT a[4] = {{x + 18 + o, y + 6 + o}, {x + 21 + o, y + 9 + o}, {x + 18 + o, y + 12 + o}, {x + 18 + o, y + 6 + o}};
        DrawPolygonShape(dc, 4, a, 1, 0, 1, 0, 0, nullptr, RGB(0, 0, 0), RGB(0, 0, 0));
        static const COLORREF strip[3] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200)};
        for (int i = 0; i < 3; i++)
            UiFillRect(dc, strip[i], x + 23 + o + i * 3, y + 5 + o, x + 26 + o + i * 3, y + 13 + o);
    }
}

static int Hit3(int x, int y)
{
    if (InRect(x, y, 0, 0, 261, 40))
        return 0;
    if (InRect(x, y, 266, 0, 34, 17))
        return 1;
    if (InRect(x, y, 266, 23, 34, 17))
        return 2;
    return -1;
}

// With these spans AxisIndex maps screen pixels one to one onto the picture; only the extra pixel
// at the right and bottom is clamped, such as x = 260 to column 258.
static int ColourAt3(int x, int y, COLORREF *out)
{
    if (Hit3(x, y) != 0 || !g3.image)
        return 0;
    BYTE *p = Pixel(g3.image, AxisIndex(x - 1, 258, PalW), AxisIndex(y - 1, 37, PalH));
    *out = RGB(p[2], p[1], p[0]);
    return 1;
}

static void Release3(HWND w, int k)
{
    // Cleared before the drawing below, which would otherwise show the button still down.
    g3.pressed = 0;
    ReleaseCapture();
    HDC dc = GetDC(w);
    DrawButton3(dc, k);
    ReleaseDC(w, dc);
    if (k == 1) {
        // Any missing link, from no current view to a failed conversion, leaves dib null and leads
        // to the message. Otherwise AttrCTbl3SetFromImage becomes the owner of dib.
        ViewRecord *v = ViewCurrent();
        KomaRecord *f = v ? DocGetFrame(v->document, v->frame) : nullptr;
        BMIF *dib = f && f->image ? TileImageToDib(f->image) : nullptr;
        if (dib)
            AttrCTbl3SetFromImage(w, dib);
        else
            ZlvMsgBox(w,
                      Ja() ? "編集中の画像がないため、カラーテーブルを取得できません。"
                           : "Because there is no image during editing, the color table could not be extracted.",
                      ButtonText(1), MB_OK, Ja() ? 1 : 0);
        return;
    }
    // The picker works with a file name and folder shared through OptFileDlgName and
    // OptFileDlgFolder. Both are saved here and put back at the end, even after a cancel, so
    // choosing a palette leaves no trace in them.
    OPENFILENAMEA *dlg = OptFileDlgRecord();
    char savedName[512], savedFolder[512];
    lstrcpynA(savedName, OptFileDlgName(), sizeof savedName);
    lstrcpynA(savedFolder, OptFileDlgFolder(), sizeof savedFolder);
    if (DocPickerOpen(ButtonText(2), dlg, 0)) {
        UiPumpMessages();
        int count = 0;
        char **names = DocPickerGetFiles(&count);
        // Only the first chosen file is used. If it cannot be loaded, the present palette stays.
        if (names && count > 0) {
            int32_t type = 0, more = 0, inter = 0;
            BMIF *b = RasFileLoadFirstData(names[0], nullptr, &type, &more, &inter);
            if (b)
                AttrCTbl3SetFromImage(w, b);
        }
        OpPicFileEpilogue();
    }
    lstrcpynA(OptFileDlgName(), savedName, 512);
    lstrcpynA(OptFileDlgFolder(), savedFolder, 512);
}

static LRESULT CALLBACK Tbl3Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    int x = (short)LOWORD(lp), y = (short)HIWORD(lp);
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        Sunken1(dc, 0, 0, 261, 40);
        DrawImage(dc, g3.image, 1, 1, PalW, PalH);
        DrawButton3(dc, 1);
        DrawButton3(dc, 2);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT)
            return 1;
        break;
    case WM_MOUSEMOVE: {
        ArrowCursor();
        int hit = Hit3(x, y);
        if (g3.pressed) {
            // Moving off the held button cancels the press for good: coming back does not press it
            // again, and the later release is treated as an ordinary one.
            if (hit != g3.button) {
                int k = g3.button;
                g3.pressed = 0;
                PopupHelpHide();
                ReleaseCapture();
                HDC dc = GetDC(w);
                DrawButton3(dc, k);
                ReleaseDC(w, dc);
            }
            return 0;
        }
        COLORREF c;
        if (hit == 0 && ColourAt3(x, y, &c)) {
            RgbTip(w, x, y, c, g3.n);
        } else if (hit == 1 || hit == 2) {
            // Gives the button's top edge: 0 for button 1 and 23 for button 2.
            int t = 23 * hit - 23;
            PopupHelpShow(w, 300, t, ButtonText(hit), 266, t, 300, t + 17, HelpOn());
        } else {
            PopupHelpHide();
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        PopupHelpHide();
        int hit = Hit3(x, y);
        if (hit == 1 || hit == 2) {
            g3.pressed = 1;
            g3.button = hit;
            // Capture is needed to see the mouse leave the window while the button is held;
            // without it the button could stay drawn as pressed.
            SetCapture(w);
            HDC dc = GetDC(w);
            DrawButton3(dc, hit);
            ReleaseDC(w, dc);
        }
        return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        PopupHelpHide();
        if (g3.pressed) {
            Release3(w, g3.button);
            return 0;
        }
        COLORREF c;
        if (ColourAt3(x, y, &c))
            AttrSetColor(AttrPickTarget(msg == WM_LBUTTONUP), c);
        return 0;
    }
    }
    return DefWindowProcA(w, msg, wp, lp);
}

HWND AttrCTbl3Create(HWND bar)
{
    if (g3.w)
        return g3.w;
    g3.n = 0;
    g3.list = nullptr;
    char path[MAX_PATH];
    // A missing or unusable file yields 0 colours and a null list, which leads to the default
    // palette below.
    if (AttrColFilePath(path, sizeof path))
        g3.n = AttrColFileRead(path, &g3.list);
    if (g3.n >= 1) {
        BuildPalette3(g3.n, g3.list);
    } else {
        COLORREF *l1 = nullptr;
        int n1 = AttrCTbl1Colors(&l1); // (before l1 is read)
        BuildPalette3(n1, l1);
    }
    g3.pressed = 0;
    g3.w = MakeTable(bar, "SkcAttrCTbl3Class", Tbl3Proc, 300, 40);
    return g3.w;
}

void AttrCTbl3Destroy(void)
{
    if (!g3.w && !g3.list && !g3.image)
        return;
    if (g3.w)
        DestroyWindow(g3.w);
    g3.w = nullptr;
    // A default palette is not written, so a colour file already on disk survives it. The write
    // must come before the list is freed, and it happens at every destruction of the table, not
    // just at program end.
    if (g3.n >= 1) {
        char path[MAX_PATH];
        if (AttrColFilePath(path, sizeof path))
            AttrColFileWrite(path, g3.n, g3.list);
    }
    if (g3.image)
        RasFree(g3.image);
    if (g3.list)
        RasFree(g3.list);
    g3.image = nullptr;
    g3.list = nullptr;
    g3.n = 0;
}

// Returns null when no table exists.
HWND AttrCTblWindow(void) { return g1.w ? g1.w : g2.w ? g2.w : g3.w; }
