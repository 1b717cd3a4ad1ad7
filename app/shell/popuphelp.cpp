/*
 * The command help pop-up: a small bevelled box with a text, shown next to the place the
 * pointer rests on after a delay, hidden as soon as the pointer leaves or anything is
 * clicked. One pop-up for the whole application.
 */
#include "shell.h"
#include <string.h>

// Shows one delayed help box at a time, with all state in this single record. The arming calls end
// in PopupHelpArm, which stores the text, anchor and hot rectangle and starts timer 1 on the
// caller's window. That timer keeps running after the box appears: each tick compares the cursor
// with the hot rectangle and either shows the box, keeps it, or hides it and disarms. Timer, box
// and record belong together, so PopupHelpHide tears down all three.
static struct {
    HWND armed;       // window whose timer 1 drives the pop-up
    int x, y;         // armed point
    HWND anchor;      // the box is placed relative to this window
    int ax, ay;       // anchor offset
    int delay;        // milliseconds
    RECT hot;         // screen rectangle, -1 everywhere when disarmed
    char text[512];   // shown text
    HWND popup;       // the box, null while hidden
} g_help = {nullptr, 0, 0, nullptr, 0, 0, 0, {-1, -1, -1, -1}, "", nullptr};

static const char kClass[] = "SKcmdHelpClass";
static int g_registered;

HWND PopupHelpWindow(void) { return g_help.popup; }
const char *PopupHelpText(void) { return g_help.text; }

void PopupHelpHide(void)
{
    if (!g_help.armed && !g_help.popup)
        return;
    if (g_help.armed)
        KillTimer(g_help.armed, 1);
    // The handle is cleared before DestroyWindow, so the WM_DESTROY it sends finds nothing left to
    // reset and a nested hide can't destroy the box twice.
    HWND popup = g_help.popup;
    g_help.popup = nullptr;
    if (popup)
        DestroyWindow(popup);
    g_help.armed = nullptr;
    g_help.x = g_help.y = 0;
    g_help.text[0] = 0;
    SetRect(&g_help.hot, -1, -1, -1, -1);
}

static LRESULT CALLBACK PopupHelpWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // Runs inside CreateWindowExA, so the handle is already recorded when ShowBox gets it back.
    case WM_CREATE:
        g_help.popup = w;
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        RECT r;
        GetClientRect(w, &r);
        COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT), sh = GetSysColor(COLOR_BTNSHADOW);
        UiFillRect(dc, GetSysColor(COLOR_BTNFACE), 0, 0, r.right, r.bottom);
        FrameRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
        UiDrawBevel(dc, 1, 1, r.right - 2, r.bottom - 2, 1, hi, sh);
        UiDrawBevel(dc, 2, 2, r.right - 4, r.bottom - 4, 1, sh, hi);
        HGDIOBJ old = SelectObject(dc, CmdGetPaletteFont());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        TextOutA(dc, 5, 5, g_help.text, lstrlenA(g_help.text));
        SelectObject(dc, old);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        PopupHelpHide();
        return 0;
    case WM_DESTROY:
        // Covers a box destroyed along with its parent rather than by PopupHelpHide; otherwise a
        // stale handle would keep ShowBox from creating another.
        if (g_help.popup == w)
            g_help.popup = nullptr;
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static void ShowBox(void)
{
    if (!g_registered) {
        WNDCLASSA wc = {};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = PopupHelpWndProc;
        wc.hInstance = AppModule();
        wc.lpszClassName = kClass;
        g_registered = RegisterClassA(&wc) != 0;
    }
    // Later ticks come through here while the box is up and must not create a second one.
    if (g_help.popup || !g_help.anchor)
        return;
    HDC screen = GetDC(nullptr);
    // Measured in the font WM_PAINT draws with, or the text would not fit the box.
    HGDIOBJ old = SelectObject(screen, CmdGetPaletteFont());
    SIZE size = {0, 0};
    GetTextExtentPoint32A(screen, g_help.text, lstrlenA(g_help.text), &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    // Text starts at 5, 5, which leaves 7 pixels on the right and 5 below: a text of 80 x 13 gives
    // a box of 92 x 23.
    int w = size.cx + 12, h = size.cy + 10;
    HWND parent = GetParent(g_help.anchor);
    if (!parent)
        parent = g_help.anchor;
    // Carries the anchor's client origin over to the parent's client coordinates, which a child
    // window is placed in.
    POINT origin = {0, 0};
    ClientToScreen(g_help.anchor, &origin);
    ScreenToClient(parent, &origin);
    int x = origin.x + g_help.ax, y = origin.y + g_help.ay + 20;
    RECT pc;
    GetClientRect(parent, &pc);
    // Pushes the box back inside the right edge: with a parent 300 wide, a box 92 wide wanted at
    // 250 goes to 208.
    if (x + w > pc.right)
        x = pc.right - w;
    if (y + h > pc.bottom)
        y = pc.bottom - h;
    HWND box = CreateWindowExA(0, kClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, w, h,
                               parent, nullptr, AppModule(), nullptr);
    if (box)
        SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

static void CALLBACK PopupHelpTimer(HWND w, UINT msg, UINT_PTR id, DWORD time)
{
    // A tick already queued when KillTimer ran can still arrive after disarming.
    if (!g_help.armed || !g_help.text[0]) {
        PopupHelpHide();
        return;
    }
    POINT p;
    GetCursorPos(&p);
    if (p.x >= g_help.hot.left && p.x <= g_help.hot.right && p.y >= g_help.hot.top &&
        p.y <= g_help.hot.bottom) {
        ShowBox();
        return;
    }
    PopupHelpHide();
}

int PopupHelpArm(HWND w, int x, int y, const char *text, int l, int t, int r, int b, HWND anchor,
                 int ax, int ay, int delay, int enable)
{
    // A new window or point drops the shown box. With none shown, a timer on the same window with
    // the same delay is left for SetTimer below to replace.
    if (w != g_help.armed || x != g_help.x || y != g_help.y) {
        if (g_help.popup)
            PopupHelpHide();
        else if (g_help.armed && (delay != g_help.delay || w != g_help.armed))
            KillTimer(g_help.armed, 1);
    }
    if (!enable || !text)
        return enable;
    if (!text[0])
        return 0;
    // Reached only for the point already armed: the box stays up with its old text, even if the
    // text passed differs.
    if (g_help.popup)
        return (int)(INT_PTR)g_help.popup;
    g_help.armed = w;
    g_help.x = x;
    g_help.y = y;
    g_help.anchor = anchor;
    g_help.ax = ax;
    g_help.ay = ay;
    g_help.delay = delay;
    lstrcpynA(g_help.text, text, sizeof g_help.text);
    // Converted once, at arming, because the tick compares against the cursor's screen position.
    POINT tl = {l, t}, br = {r, b};
    ClientToScreen(w, &tl);
    ClientToScreen(w, &br);
    SetRect(&g_help.hot, tl.x, tl.y, br.x, br.y);
    // Setting the same timer again restarts the countdown, so repeated calls before the box shows
    // postpone it.
    SetTimer(w, 1, (UINT)delay, PopupHelpTimer);
    return 1;
}

int PopupHelpShowAt(HWND w, int x, int y, const char *text, int l, int t, int r, int b, HWND anchor,
                    int ax, int ay, int enable)
{
    return PopupHelpArm(w, x, y, text, l, t, r, b, anchor, ax, ay, 200, enable);
}

int PopupHelpShow(HWND w, int x, int y, const char *text, int l, int t, int r, int b, int enable)
{
    // The window is its own anchor and the point its offset, which puts the box 20 pixels below
    // the point unless an edge pushes it back.
    return PopupHelpShowAt(w, x, y, text, l, t, r, b, w, x, y, enable);
}

int PopupHelpShowDelay(HWND w, int x, int y, const char *text, int l, int t, int r, int b,
                       int delay, int enable)
{
    return PopupHelpArm(w, x, y, text, l, t, r, b, w, x, y, delay, enable);
}
