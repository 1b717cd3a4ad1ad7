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

void ShellTest::StartShell(const ShellOptions &o)
{
    HINSTANCE self = GetModuleHandleA(nullptr);
    AppSetModules(self, self);
    IniZero();
    AppSetProductMode(0);
    static std::string folder;
    folder = TestWorkPath("ini");
    TestMakeDirs(folder);
    IniSetFolderOverride(folder.c_str());
    IniSetDefaults();
    AppSetJapanese(o.japanese);
    if (o.vertical)
        IniGet()->flags |= INI_USEMENUV270;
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
