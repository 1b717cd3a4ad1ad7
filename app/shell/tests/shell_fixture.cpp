#include "shell_fixture.h"
#include "testutil.h"
#include <stdio.h>
#include <string.h>
#include <vector>

void PumpFor(int ms) { TestPumpFor((DWORD)ms); }

bool ButtonScreenRect(int id, RECT *r)
{
    int p;
    if (!CmdGetButtonRect(id, &p, r) || !CmdGetPaletteWnd(p))
        return false;
    MapWindowPoints(CmdGetPaletteWnd(p), nullptr, (POINT *)r, 2);
    return true;
}

std::string Bytes(const char *s) { return std::string(s); }

// The dialog looked for: in, the one to pass over; out, the one found.
struct DialogSearch {
    HWND skip;  // a dialog not to return (null: none)
    HWND found; // the first other visible dialog of this process, null when none
};

static BOOL CALLBACK FindOurDialog(HWND w, LPARAM lp)
{
    DialogSearch *s = (DialogSearch *)lp;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64];
    GetClassNameA(w, cls, sizeof cls);
    if (pid == GetCurrentProcessId() && !lstrcmpA(cls, "#32770") && IsWindowVisible(w) && w != s->skip) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

HWND WaitDialog(int ms, HWND not_)
{
    for (int i = 0; i < ms / 20; i++) {
        DialogSearch s = {not_, nullptr};
        EnumWindows(FindOurDialog, (LPARAM)&s);
        if (s.found)
            return s.found;
        Sleep(20);
    }
    return nullptr;
}

bool XdoTool(const std::string &args)
{
    bool ok = TestRunUnix("/usr/bin/xdotool " + args, 10000);
    PumpFor(100);
    return ok;
}

// The w x h pixels at (x, y) of dc as a 24-bit BMP file in the shots folder; its path, or
// empty (and the test failed) when no bitmap could be made.
static std::string SaveDcShot(HDC dc, int x, int y, int width, int height, const std::string &name)
{
    HDC mem = CreateCompatibleDC(dc);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib) {
        ADD_FAILURE() << "no bitmap for the shot " << name << " (" << width << "x" << height << ")";
        DeleteDC(mem);
        return std::string();
    }
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, width, height, dc, x, y, SRCCOPY);
    GdiFlush();
    int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + (DWORD)(stride * height);
    std::vector<unsigned char> file(fh.bfSize);
    memcpy(file.data(), &fh, sizeof fh);
    memcpy(file.data() + sizeof fh, &bi.bmiHeader, sizeof bi.bmiHeader);
    memcpy(file.data() + fh.bfOffBits, bits, (size_t)stride * height);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    TestMakeDirs(TestWorkPath("shots"));
    std::string path = TestWorkPath("shots\\" + name + ".bmp");
    TestWriteFile(path, file.data(), file.size());
    return path;
}

std::string SaveWindowShot(HWND w, const std::string &name)
{
    RECT r;
    GetWindowRect(w, &r);
    // (from the window's own DC: reading the screen DC has been seen to end a program
    // with an X error under the emulated Wine)
    HDC dc = GetWindowDC(w);
    std::string path = SaveDcShot(dc, 0, 0, r.right - r.left, r.bottom - r.top, name);
    ReleaseDC(w, dc);
    return path;
}

std::string SaveDisplayShot(const std::string &name)
{
    HDC screen = GetDC(nullptr);
    std::string path =
        SaveDcShot(screen, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), name);
    ReleaseDC(nullptr, screen);
    return path;
}

// The test's own application-data folder: the settings file goes to its ZelvarCreation.
static std::string g_appData;
int WINAPI TestAppDataFolder(int code, char *out)
{
    lstrcpynA(out, g_appData.c_str(), 512);
    return out[0] != 0;
}

void ShellTest::StartShell(const ShellOptions &o)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    AppSetModules(self, self);
    memset(&AppIni, 0, sizeof AppIni);
    AppSetProductMode(0);
    g_appData = TestWorkPath("ini");
    TestMakeDirs(g_appData);
    AppSetSettingsHooks(TestAppDataFolder);
    IniSetDefaults(24);
    AppSetJapanese(o.japanese);
    if (o.vertical)
        AppIni.flags |= INIF_useMenuV270;
    AppRefreshWorkArea();
    CurInit(self, "");
    ImgListInit(self);
    DocTableInit();
    for (int i = 0; i < o.docs; i++)
        DocAddSlot();
    CmdSetCurrentRaw(CMD_PAN);
    CmdRegisterAll();
    CmdLayoutPalettes(o.vertical);
    static int registered;
    if (!registered)
        registered = AppRegisterMainClass();
    HWND w = CreateWindowExA(WS_EX_APPWINDOW, AppGetProduct()->className, "test",
                             WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 20, 20, 900, 650, nullptr,
                             nullptr, self, nullptr);
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    SetForegroundWindow(w);
    PumpFor(100);
}

void ShellTest::TearDown()
{
    PopupHelpHide();
    ProgEnd();
    if (AppMainWindow())
        DestroyWindow(AppMainWindow());
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message != WM_QUIT)
            DispatchMessageA(&m);
    CmdFreeResources();
    ImgListFreeAll();
    CurFreeAll();
    DocTableFree();
}
