// Linked into every test program: forgets the desktop's pointer-confining window before
// this program makes a window of its own.
//
// Wine confines the pointer for a full-screen window through a small window that the
// desktop process made and named in a property of the desktop, and each thread of a
// program remembers that window the first time it looks. Under the 32-bit emulator the
// desktop process dies a moment after it made the desktop (a thread of its own fails to
// start), and the window dies with it. A program that had looked by then later died on an
// X error (BadWindow on X_UnmapWindow) when it showed or left a full-screen window, or
// once the display server had given the dead window's number to another window: three
// runs of one test program in a row in a run whose desktop keeper was not holding the
// desktop. The test command's desktop keeper removes the property again and again, but a
// program that itself makes the desktop (the keeper gone) could look before it did.
// Asking for the desktop makes it (and waits until its process is ready); the property
// its process named is removed before any window of this program exists. Without it Wine
// does not confine the pointer, which no test needs.
// Only a program that uses the window system (user32 among its imports, so loaded before
// this runs) does it: the guard itself imports nothing of it, so that a test of plain code
// does not start the window system just for this (under the emulator every extra piece of
// Wine started in a process is one more chance of its crash at exit).
#include <windows.h>

namespace {

struct DesktopGuard {
    DesktopGuard()
    {
        HMODULE user = GetModuleHandleA("user32.dll");
        if (!user)
            return;
        auto desktopOf = (HWND(WINAPI *)(void))(void *)GetProcAddress(user, "GetDesktopWindow");
        auto getProp = (HANDLE(WINAPI *)(HWND, LPCSTR))(void *)GetProcAddress(user, "GetPropA");
        auto removeProp = (HANDLE(WINAPI *)(HWND, LPCSTR))(void *)GetProcAddress(user, "RemovePropA");
        if (!desktopOf || !getProp || !removeProp)
            return;
        HWND desktop = desktopOf();
        if (desktop && getProp(desktop, "__wine_x11_clip_window"))
            removeProp(desktop, "__wine_x11_clip_window");
    }
} desktopGuard;

} // namespace
