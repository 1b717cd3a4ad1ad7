/*
 * The progress indicator of long operations: a bar with a percentage text in the
 * attribute bar and, when the work can be stopped, a "Stop" button in a small pop-up
 * beside it. Callers poll it; every poll of a stoppable indicator dispatches the pending
 * messages so that the Stop button can be pressed.
 */
#include "shell.h"
#include "services.h"
#include <commctrl.h>
#include <stdio.h>

static struct {
    HWND window;        // indicator, null when none is shown
    HWND stop;          // Stop pop-up
    HWND owner;         // owner to enable again (null when not disabled)
    int32_t minimum, maximum;
    int cancellable;
    char title[128];    // kept, not shown
} g_prog;

HWND ProgWindow(void) { return g_prog.window; }
HWND ProgStopWindow(void) { return g_prog.stop; }

// Tenths of a percent of the way from minimum to maximum, 0..1000. A range whose end is
// not above its start counts as done; the arithmetic is 64-bit so wide ranges cannot wrap.
int ProgPercentTenths(int32_t position, int32_t minimum, int32_t maximum)
{
    int64_t span = (int64_t)maximum - minimum;
    if (span <= 0)
        return 1000;
    int64_t p = ((int64_t)position - minimum) * 1000 / span;
    if (p > 1000)
        p = 1000;
    if (p < 0)
        p = 0;
    return (int)p;
}

void ProgFormat(char *out, int32_t position, int32_t minimum, int32_t maximum)
{
    int p = ProgPercentTenths(position, minimum, maximum);
    sprintf(out, "%d.%d %%", p / 10, p % 10);
}

static void ShowPosition(int32_t position)
{
    HWND bar = GetDlgItem(g_prog.window, 1165);
    SendMessageA(bar, PBM_SETPOS, (WPARAM)position, 0);
    char text[32];
    ProgFormat(text, position, g_prog.minimum, g_prog.maximum);
    SetDlgItemTextA(g_prog.window, 1060, text);
}

static LRESULT CALLBACK StopWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_COMMAND && LOWORD(wp) == 2) {
        ProgEnd();
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static LRESULT CALLBACK IndicatorWndProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: {
        RECT rc;
        GetClientRect(w, &rc);
        int width = rc.right - (g_prog.cancellable ? 65 : 10);
        HWND bar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 5, 0, width, 20, w,
                                   (HMENU)1165, AppModule(), nullptr);
        // 32-bit range: the old 16-bit message would cut wide ranges
        SendMessageA(bar, PBM_SETRANGE32, (WPARAM)g_prog.minimum, (LPARAM)g_prog.maximum);
        SendMessageA(bar, PBM_SETSTEP, (WPARAM)((int64_t)g_prog.maximum - g_prog.minimum), 0);
        SendMessageA(bar, PBM_DELTAPOS, 1, 0);
        HWND text = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 5, 20, 100, 20, w,
                                    (HMENU)1060, AppModule(), nullptr);
        SendMessageA(text, WM_SETFONT, (WPARAM)CmdGetPaletteFont(), 0);
        g_prog.window = w;
        ShowPosition(g_prog.minimum);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == 2) {
            ProgEnd();
            return 0;
        }
        break;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

static void RegisterClasses(void)
{
    static int done;
    if (done)
        return;
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    WNDCLASSA wc = {};
    wc.hInstance = AppModule();
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = IndicatorWndProc;
    wc.lpszClassName = "SkcIndicatorClass";
    RegisterClassA(&wc);
    wc.lpfnWndProc = StopWndProc;
    wc.lpszClassName = "SkcIndicatorCancelClass";
    RegisterClassA(&wc);
    done = 1;
}

int ProgBegin(const ProgParams *p)
{
    HWND attr = AppAttrBar();
    if (g_prog.window || !p || !attr)
        return 0;
    g_prog.minimum = p->minimum;
    g_prog.maximum = p->maximum;
    g_prog.cancellable = p->cancellable;
    g_prog.owner = p->disableOwner ? p->owner : nullptr;
    lstrcpynA(g_prog.title, p->title ? p->title : "", sizeof g_prog.title);
    RegisterClasses();
    int aw, ah;
    AttrGetBarSize(&aw, &ah);
    RECT rc;
    GetClientRect(attr, &rc);
    HWND w = CreateWindowExA(0, "SkcIndicatorClass", "", WS_CHILD | WS_VISIBLE, 87, 5,
                             rc.right - 87, ah - 10, attr, nullptr, AppModule(), nullptr);
    if (!w) {
        g_prog.window = nullptr;
        return 0;
    }
    if (g_prog.cancellable) {
        RECT bar;
        GetWindowRect(GetDlgItem(w, 1165), &bar);
        POINT pt = {bar.right - bar.left + 10, 0};
        ClientToScreen(w, &pt);
        g_prog.stop = CreateWindowExA(WS_EX_TOOLWINDOW, "SkcIndicatorCancelClass", "",
                                      WS_POPUP | WS_VISIBLE, pt.x, pt.y, 50, 25, AppMainWindow(),
                                      nullptr, AppModule(), nullptr);
        if (g_prog.stop) {
            HWND b = CreateWindowExA(0, "BUTTON", AppIsJapanese() ? "中断" : "Stop",
                                     WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 50, 25, g_prog.stop,
                                     (HMENU)2, AppModule(), nullptr);
            SendMessageA(b, WM_SETFONT, (WPARAM)CmdGetPaletteFont(), 0);
        }
    }
    if (g_prog.owner)
        EnableWindow(g_prog.owner, FALSE);
    return 1;
}

void ProgPoll(void)
{
    if (g_prog.window && g_prog.cancellable)
        UiPumpMessages();
}

void ProgSetPos(int32_t position)
{
    if (!g_prog.window)
        return;
    ProgPoll();
    if (g_prog.window)
        ShowPosition(position);
}

int ProgIsActive(void)
{
    ProgPoll();
    return g_prog.window != nullptr;
}

void ProgEnd(void)
{
    if (!g_prog.window)
        return;
    HWND w = g_prog.window, stop = g_prog.stop, owner = g_prog.owner;
    g_prog.window = g_prog.stop = g_prog.owner = nullptr;
    if (owner)
        EnableWindow(owner, TRUE);
    if (stop)
        DestroyWindow(stop);
    DestroyWindow(w);
}
