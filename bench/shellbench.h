// Helpers of the benchmark programs that run the shell's main window (not shipped): the
// settings and services started as the program starts them, the main window shown, and an
// edit view of the first document. Header only, beside benchutil.h; the programs link
// skshell.
#pragma once

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "shell.h"
#include "services.h"
#include "../app/views/views.h"

namespace bench {

// Handles the messages waiting for this thread.
inline void Pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// The settings at their defaults for 24-bit pictures, edit views without grid and
// before-view. The caller may change settings after this, before ShellWindow.
inline void ShellSettings(HINSTANCE self)
{
    AppSetModules(self, self);
    memset(&AppIni, 0, sizeof AppIni);
    AppSetProductMode(0);
    AppSetSettingsHooks(nullptr);
    IniSetDefaults(24);
    AppIni.flags &= ~(INIF_EditViewOnGrid | INIF_viewWithBefore);
}

// The services, the raster core, the document table, the commands (the pen current) and
// the shell's main window shown at 900 x 700; the window, or null (a message printed when
// the raster core did not start).
inline HWND ShellWindow(HINSTANCE self)
{
    AppRefreshWorkArea();
    CurInit(self, "");
    ImgListInit(self);
    HistBrushCacheInit();
    if (PixHubInitialize(1, nullptr, nullptr) != 1) {
        fprintf(stderr, "raster core did not start\n");
        return nullptr;
    }
    DocTableInit();
    PenPointsInit();
    CmdSetCurrentRaw(20);
    CmdRegisterAll();
    CmdLayoutPalettes(0);
    if (!AppRegisterMainClass())
        return nullptr;
    HWND main = CreateWindowExA(WS_EX_APPWINDOW, AppGetProduct()->className, "bench",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 900, 700, nullptr, nullptr, self, nullptr);
    if (!main)
        return nullptr;
    ShowWindow(main, SW_SHOWNORMAL);
    UpdateWindow(main);
    Pump();
    return main;
}

// The first document's canvas fitted and an edit view of its first frame, 640 x 480; the
// view's window, or null.
inline HWND FirstDocView()
{
    DocFitCanvas(0);
    HWND win = ViewCreate(AppViewArea(), 0, 0);
    if (!win)
        return nullptr;
    SetWindowPos(win, nullptr, 0, 0, 640, 480, SWP_NOZORDER);
    Pump();
    return win;
}

} // namespace bench
