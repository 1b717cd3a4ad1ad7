// The splitter bar: a child window between two panes that the user drags with either
// mouse button. While dragging, an inverted groove follows the mouse across the parent;
// on release the bar moves itself and tells its owner.
#include "pixhub.h"
#include "zlvutil.h"

namespace {

const char kBarClass[] = "ZLVUtilSeparateBarClass";
const int kGroove = 4;  // width (vertical bar) or height (horizontal bar) of the groove

// State of one bar: one RasMalloc block in the window's user data, freed at WM_DESTROY.
struct BarState {
    int vertical;               // nonzero: separates left and right panes, moves sideways
    int lowerLimit;             // smallest coordinate a drag may reach in the parent
    int farMargin;              // a drag stays this far from the parent's far edge
    ZlvSeparateBarProc moved;   // called with the bar after it moved (may be null)
    int dragging;               // nonzero between button down and button up
    POINT current;              // drag point now, in the parent's client coordinates
    POINT start;                // drag point at button down, same coordinates
};

// What CreateSeparateBar hands to WM_CREATE.
struct BarCreate {
    int vertical;
    int lowerLimit;
    int farMargin;
    ZlvSeparateBarProc moved;
};

HCURSOR g_sizeWE;  // shared by every bar, loaded at the first WM_CREATE
HCURSOR g_sizeNS;

BarState *StateOf(HWND bar)
{
    return reinterpret_cast<BarState *>(GetWindowLongPtrA(bar, GWLP_USERDATA));
}

// The groove of a bar whose client area is w x h, drawn at (dx, dy) in dc.
void DrawGroove(HDC dc, const BarState *s, int dx, int dy, int w, int h)
{
    RECT r;
    if (s->vertical)
        r = RECT{dx + w / 2 - kGroove / 2, dy, dx + w / 2 - kGroove / 2 + kGroove, dy + h};
    else
        r = RECT{dx, dy + h / 2 - kGroove / 2, dx + w, dy + h / 2 - kGroove / 2 + kGroove};
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(dc, light);
    MoveToEx(dc, r.left, r.bottom - 1, nullptr);  // left edge, then top edge
    LineTo(dc, r.left, r.top);
    LineTo(dc, r.right - 1, r.top);
    SelectObject(dc, shadow);
    // right edge, then bottom edge (the corner pixels they share with the light lines
    // are left out, so that an inverted groove drawn twice cancels exactly)
    MoveToEx(dc, r.right - 1, r.top + 1, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 1);
    LineTo(dc, r.left, r.bottom - 1);
    SelectObject(dc, old);
    DeleteObject(light);
    DeleteObject(shadow);
}

// Draws (or, drawn again, erases) the drag line: the groove inverted on the screen at
// the bar's place shifted by the drag so far.
void DrawDragLine(HWND bar, const BarState *s)
{
    RECT r;
    GetWindowRect(bar, &r);
    int dx = s->vertical ? s->current.x - s->start.x : 0;
    int dy = s->vertical ? 0 : s->current.y - s->start.y;
    HDC dc = GetDC(nullptr);
    int oldRop = SetROP2(dc, R2_XORPEN);
    DrawGroove(dc, s, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top);
    SetROP2(dc, oldRop);
    ReleaseDC(nullptr, dc);
}

// A mouse point of the bar (lParam of a mouse message) in the parent's client
// coordinates, clamped along the moving axis to lowerLimit .. size - farMargin.
POINT ParentPoint(HWND bar, const BarState *s, LPARAM lParam)
{
    POINT p = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    HWND parent = GetParent(bar);
    MapWindowPoints(bar, parent, &p, 1);
    RECT client;
    GetClientRect(parent, &client);
    LONG *v = s->vertical ? &p.x : &p.y;
    int high = (s->vertical ? client.right : client.bottom) - s->farMargin;
    if (*v > high)
        *v = high;
    if (*v < s->lowerLimit)
        *v = s->lowerLimit;
    return p;
}

void SetSizeCursor(const BarState *s)
{
    SetCursor(s->vertical ? g_sizeWE : g_sizeNS);
}

void OnPaint(HWND bar, BarState *s)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(bar, &ps);
    if (s) {
        RECT r;
        GetClientRect(bar, &r);
        DrawGroove(dc, s, 0, 0, r.right, r.bottom);
    }
    EndPaint(bar, &ps);
}

void OnButtonDown(HWND bar, BarState *s, LPARAM lParam)
{
    if (s->dragging)
        DrawDragLine(bar, s);  // a line still shown goes first
    s->dragging = 0;
    SetCapture(bar);
    POINT p = ParentPoint(bar, s, lParam);
    s->start = p;
    s->current = p;
    s->dragging = 1;
    DrawDragLine(bar, s);
    SetSizeCursor(s);
}

void OnMouseMove(HWND bar, BarState *s, LPARAM lParam)
{
    if (s->dragging) {
        POINT p = ParentPoint(bar, s, lParam);
        bool changed = s->vertical ? p.x != s->current.x : p.y != s->current.y;
        if (changed) {
            DrawDragLine(bar, s);
            s->current = p;
            DrawDragLine(bar, s);
        }
    }
    SetSizeCursor(s);
}

void OnButtonUp(HWND bar, BarState *s, LPARAM lParam)
{
    if (!s->dragging)
        return;
    DrawDragLine(bar, s);
    s->current = ParentPoint(bar, s, lParam);
    s->dragging = 0;  // (before the capture goes, so that losing it erases nothing)
    ReleaseCapture();
    int offset = s->vertical ? s->current.x - s->start.x : s->current.y - s->start.y;
    if (offset == 0)
        return;
    RECT r;
    GetWindowRect(bar, &r);
    MapWindowPoints(nullptr, GetParent(bar), reinterpret_cast<POINT *>(&r), 2);
    int dx = s->vertical ? offset : 0;
    int dy = s->vertical ? 0 : offset;
    MoveWindow(bar, r.left + dx, r.top + dy, r.right - r.left, r.bottom - r.top, TRUE);
    if (s->moved)
        s->moved(bar);
}

LRESULT CALLBACK BarProc(HWND bar, UINT msg, WPARAM wParam, LPARAM lParam)
{
    BarState *s = StateOf(bar);
    switch (msg) {
    case WM_CREATE: {
        if (!g_sizeWE) {
            g_sizeWE = LoadCursorA(nullptr, (LPCSTR)IDC_SIZEWE);
            g_sizeNS = LoadCursorA(nullptr, (LPCSTR)IDC_SIZENS);
        }
        auto *init = static_cast<const BarCreate *>(reinterpret_cast<CREATESTRUCTA *>(lParam)->lpCreateParams);
        // (without its state the bar still exists, but does nothing)
        auto *state = static_cast<BarState *>(RasMalloc(sizeof(BarState)));
        if (state) {
            *state = BarState{init->vertical, init->lowerLimit, init->farMargin, init->moved, 0, {0, 0}, {0, 0}};
            SetWindowLongPtrA(bar, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        }
        return 0;
    }
    case WM_DESTROY:
        if (s) {
            SetWindowLongPtrA(bar, GWLP_USERDATA, 0);
            RasFree(s);
        }
        return 0;
    case WM_PAINT:
        OnPaint(bar, s);
        return 0;
    }
    if (!s)
        return DefWindowProcA(bar, msg, wParam, lParam);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        OnButtonDown(bar, s, lParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(bar, s, lParam);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
        OnButtonUp(bar, s, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        // the capture taken away mid-drag (another window, a system key): the drag ends
        // where it is, with its line erased and the bar left in place
        if (s->dragging && (HWND)lParam != bar) {
            DrawDragLine(bar, s);
            s->dragging = 0;
        }
        return 0;
    }
    return DefWindowProcA(bar, msg, wParam, lParam);
}

}  // namespace

extern "C" HWND WINAPI CreateSeparateBar(HINSTANCE instance, HWND parent, int id, int x, int y,
                                         int width, int height, int vertical, int lowerLimit,
                                         int farMargin, ZlvSeparateBarProc moved)
{
    WNDCLASSA wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = BarProc;
    wc.hInstance = instance;
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = kBarClass;
    RegisterClassA(&wc);  // (already there from an earlier bar: fine)
    BarCreate init = {vertical, lowerLimit, farMargin, moved};
    return CreateWindowExA(0, kBarClass, "", WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                           (HMENU)(INT_PTR)id, instance, &init);
}
