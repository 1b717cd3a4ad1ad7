// Keeps the desktop of the test session open for the whole run.
//
// Wine's desktop process (explorer.exe /desktop) ends a moment after the last program
// using the desktop ends, and the next program with a window starts it again. Under the
// 32-bit emulator that restart races with the programs' own windows: the desktop process
// was seen to die on an X error while a test was between two of its windows, and the test
// went down with it. The test command starts this program once, before any test; it
// attaches to the desktop, says so through the file named on its command line, and then
// only waits until the session's wineserver ends it.
#include <windows.h>

// Removes the desktop's pointer-confining window property (see WinMain); a timer procedure.
static void CALLBACK ForgetClipWindow(HWND, UINT, UINT_PTR, DWORD)
{
    HWND desktop = GetDesktopWindow();
    if (GetPropA(desktop, "__wine_x11_clip_window"))
        RemovePropA(desktop, "__wine_x11_clip_window");
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR cmdLine, int)
{
    // Starts the desktop process if there is none yet, and waits until its window exists.
    // (Under the emulator the desktop process has been seen to crash while it started;
    // asked again, the system starts another.)
    int tries = 0;
    while (!GetDesktopWindow()) {
        if (++tries == 5)
            return 1;
        Sleep(1000);
    }
    // A window of our own on the desktop: a program with a window is what keeps the
    // desktop from closing. (Never shown: it sits outside the screen, zero-sized.)
    HWND w = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "pix desktop keeper", WS_POPUP, -32000, -32000,
                             0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!w)
        return 2;
    // Wine confines the pointer for a full-screen window through a small window that the
    // maker of the desktop created and named in a property of the desktop. Under the
    // emulator Wine's desktop process cannot run, and the property was seen naming a window
    // that no longer existed: every program that then showed a full-screen window or
    // started another program died on an X error (BadWindow on X_UnmapWindow). Without the
    // property Wine simply does not confine the pointer, which no test needs.
    // Looked at again and again, not only now: when the desktop process dies, the next
    // program that asks for the desktop starts another, which names its own such window
    // before it dies in turn (seen: a test failed three times in a row on the window
    // 0x600001 of such a restarted desktop process, long after this program started).
    ForgetClipWindow(nullptr, 0, 0, 0);
    SetTimer(nullptr, 0, 50, ForgetClipWindow);
    // The command line is the file's Windows name, in quotes when it holds blanks.
    char name[MAX_PATH];
    lstrcpynA(name, cmdLine[0] == '"' ? cmdLine + 1 : cmdLine, MAX_PATH);
    int n = lstrlenA(name);
    if (n > 0 && name[n - 1] == '"')
        name[n - 1] = 0;
    if (name[0]) {
        HANDLE f = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
