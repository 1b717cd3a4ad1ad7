// Helper of the UI test of glimmo.exe: finds the running program's windows from outside
// and prints where to click, so that the test script can drive it with real X input.
//   glimmo_probe wait CLASS MS          wait until a visible, restored window of CLASS exists
//   glimmo_probe count CLASS            number of top-level windows of CLASS
//   glimmo_probe visible CLASS          number of visible top-level windows of CLASS
//   glimmo_probe button CLASS ID        screen centre of command ID's palette button
//   glimmo_probe menubar CLASS N        screen point on the N-th menu bar item
//   glimmo_probe popup                  size of the open popup menu ("W H"), or nothing
//   glimmo_probe rect CLASS             window rectangle "X Y W H"
//   glimmo_probe menutext CLASS N       text of the N-th menu bar item as UTF-8 (when readable)
//   glimmo_probe close CLASS            WM_CLOSE to every window of CLASS
//   glimmo_probe paint                  runs the paint product (mode 0) from this folder
#include "shell.h"
#include <stdio.h>
#include <string.h>
#include <vector>
#include <algorithm>
#include <string>
#include <stdlib.h>

static std::vector<HWND> g_found;
static const char *g_class;

static BOOL CALLBACK Collect(HWND w, LPARAM)
{
    char cls[64];
    GetClassNameA(w, cls, sizeof cls);
    if (!strcmp(cls, g_class))
        g_found.push_back(w);
    return TRUE;
}

static std::vector<HWND> TopLevel(const char *cls)
{
    g_found.clear();
    g_class = cls;
    EnumWindows(Collect, 0);
    return g_found;
}

static std::vector<HWND> Palettes(HWND main)
{
    g_found.clear();
    g_class = "SkcToolClass";
    EnumChildWindows(main, Collect, 0);
    std::vector<HWND> p;
    for (HWND w : g_found)
        if (GetParent(w) == main)
            p.push_back(w);
    // the default layout stacks the palettes 0..3 from the top
    std::sort(p.begin(), p.end(), [](HWND a, HWND b) {
        RECT ra, rb;
        GetWindowRect(a, &ra);
        GetWindowRect(b, &rb);
        return ra.top != rb.top ? ra.top < rb.top : ra.bottom < rb.bottom;
    });
    return p;
}

static void InitLayout(void)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    AppSetModules(self, self);
    memset(&AppIni, 0, sizeof AppIni);
    AppSetProductMode(1);
    // (the defaults alone: the probe never reads or writes the program's settings file)
    AppSetSettingsHooks(nullptr);
    IniSetDefaults(24);
    CurInit(self, "");
    ImgListInit(self);
    CmdRegisterAll();
    CmdLayoutPalettes(0);
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::string cmd = argv[1];
    if (cmd == "paint") {
        HMODULE sk = LoadLibraryA("sksub.dll");
        typedef int(WINAPI * Main)(int, HINSTANCE, HINSTANCE, LPSTR, int, char **, int);
        Main m = sk ? (Main)GetProcAddress(sk, "SKdllMain") : nullptr;
        return m ? m(0, GetModuleHandleA(nullptr), nullptr, (LPSTR) "", 0, nullptr, SW_SHOW) : 3;
    }
    if (cmd == "popup") {
        std::vector<HWND> p = TopLevel("#32768");
        for (HWND w : p)
            if (IsWindowVisible(w)) {
                RECT r;
                GetWindowRect(w, &r);
                printf("%ld %ld\n", r.right - r.left, r.bottom - r.top);
                return 0;
            }
        return 1;
    }
    if (argc < 3)
        return 2;
    const char *cls = argv[2];
    if (cmd == "wait") {
        DWORD end = GetTickCount() + (DWORD)atoi(argc > 3 ? argv[3] : "20000");
        do {
            for (HWND w : TopLevel(cls))
                if (IsWindowVisible(w) && !IsIconic(w)) {
                    printf("%p\n", (void *)w);
                    return 0;
                }
            Sleep(50);
        } while ((int)(end - GetTickCount()) > 0);
        return 1;
    }
    if (cmd == "count") {
        printf("%d\n", (int)TopLevel(cls).size());
        return 0;
    }
    if (cmd == "visible") {
        int n = 0;
        for (HWND w : TopLevel(cls))
            n += IsWindowVisible(w) ? 1 : 0;
        printf("%d\n", n);
        return 0;
    }
    std::vector<HWND> mains = TopLevel(cls);
    if (mains.empty())
        return 1;
    HWND main = mains[0];
    if (cmd == "close") {
        for (HWND w : mains)
            PostMessageA(w, WM_CLOSE, 0, 0);
        return 0;
    }
    if (cmd == "rect") {
        RECT r;
        GetWindowRect(main, &r);
        printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (cmd == "button" && argc > 3) {
        InitLayout();
        int id = atoi(argv[3]), p;
        RECT r;
        std::vector<HWND> pals = Palettes(main);
        if (!CmdGetButtonRect(id, &p, &r) || p >= (int)pals.size())
            return 1;
        if (CmdGetPaletteLayout(p)->entries[CmdGetRecord(id)->slot].anchored) {
            RECT c;
            GetClientRect(pals[p], &c);
            OffsetRect(&r, c.right + CmdGetPaletteLayout(p)->entries[CmdGetRecord(id)->slot].xr - r.left, 0);
        }
        POINT c = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(pals[p], &c);
        printf("%ld %ld\n", c.x, c.y);
        return 0;
    }
    if (cmd == "menubar" && argc > 3) {
        // the bar lies right above the client area; items are found by hit testing it
        POINT origin = {0, 0};
        ClientToScreen(main, &origin);
        int y = origin.y - GetSystemMetrics(SM_CYMENU) / 2;
        RECT wr;
        GetWindowRect(main, &wr);
        int want = atoi(argv[3]), item = -1, start = -1;
        for (int x = wr.left + 2; x < wr.right - 2; x++) {
            LRESULT hit = SendMessageA(main, WM_NCHITTEST, 0, MAKELPARAM(x, y));
            if (hit != HTMENU)
                continue;
            // MenuItemFromPoint tells the item under the point when the menu is readable
            int i = MenuItemFromPoint(main, GetMenu(main), POINT{x, y});
            if (i < 0) {
                printf("%ld %d\n", wr.left + 20 + want * 60, y);
                return 0;
            }
            if (i != item) {
                if (item == want) {
                    printf("%d %d\n", (start + x) / 2, y);
                    return 0;
                }
                item = i;
                start = x;
            }
        }
        if (item == want) {
            printf("%d %d\n", start + 10, y);
            return 0;
        }
        return 1;
    }
    if (cmd == "menutext" && argc > 3) {
        HMENU bar = GetMenu(main);
        WCHAR text[128] = L"";
        if (!bar || !GetMenuStringW(bar, (UINT)atoi(argv[3]), text, 128, MF_BYPOSITION))
            return 1;
        char utf8[512];
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
        printf("%s\n", utf8);
        return 0;
    }
    return 2;
}
