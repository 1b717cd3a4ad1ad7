#include "shell_fixture.h"
#include "testutil.h"
#include <stdio.h>

void PumpFor(int ms)
{
    DWORD end = GetTickCount() + (DWORD)ms;
    do {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        Sleep(5);
    } while ((int)(end - GetTickCount()) > 0);
}

bool ButtonScreenRect(int id, RECT *r)
{
    int p;
    if (!CmdGetButtonRect(id, &p, r) || !CmdGetPaletteWnd(p))
        return false;
    MapWindowPoints(CmdGetPaletteWnd(p), nullptr, (POINT *)r, 2);
    return true;
}

std::string Bytes(const char *s) { return std::string(s); }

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
