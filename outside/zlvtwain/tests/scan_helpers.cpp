/*
 * Places the test source where the source manager looks and answers its modal choice window from a
 * second thread, because the thread that opens the window is blocked until it closes. Start resets
 * the shared record and launches ChooserThread, which polls the process's windows through
 * FindDialog and FindList, records what it saw and posts the answer. Finish joins that thread, so
 * title, items and answered are to be read only after it.
 */
#include "scan_helpers.h"
#include <string.h>

static std::string ProgramFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    char *slash = strrchr(path, '\\');
    // Cuts after the backslash, not at it, so callers can append a file name directly: C:\t\a.exe
    // gives C:\t\.
    if (slash)
        slash[1] = 0;
    return path;
}

bool InstallTestSource()
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    std::string folder = std::string(windows) + "\\twain_32";
    CreateDirectoryA(folder.c_str(), nullptr);
    // (Wine's source manager loads the sources of that folder by fixed names, sane.ds and
    // gphoto2.ds; Debian's sane.ds is a placeholder that never loads, so ours takes its name)
    std::string target = folder + "\\sane.ds";
    std::string source = ProgramFolder() + "zlvtest.ds";
    // A failed copy still counts as success when a file of that name is already there.
    return CopyFileA(source.c_str(), target.c_str(), FALSE) || GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ScanFixtureBmp() { return ProgramFolder() + "scan_fixture\\scan.bmp"; }
std::string ScanFixturePpm() { return ProgramFolder() + "scan_fixture\\scan.ppm"; }

namespace {
struct Found {
    HWND dialog = nullptr;
    HWND list = nullptr;
};

BOOL CALLBACK FindList(HWND child, LPARAM lp)
{
    char cls[64];
    GetClassNameA(child, cls, sizeof cls);
    if (!lstrcmpiA(cls, "ListBox")) {
        ((Found *)lp)->list = child;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindDialog(HWND w, LPARAM lp)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64];
    GetClassNameA(w, cls, sizeof cls);
    // Class #32770 is the system's dialog class; returning TRUE moves the enumeration on to the
    // next window.
    if (pid != GetCurrentProcessId() || lstrcmpA(cls, "#32770") || !IsWindowVisible(w))
        return TRUE;
    Found *f = (Found *)lp;
    f->list = nullptr;
    EnumChildWindows(w, FindList, lp);
    if (f->list) {
        f->dialog = w;
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI ChooserThread(LPVOID p)
{
    SourceChooser *c = (SourceChooser *)p;
    // At 20 ms a round, 3000 rounds wait about a minute for the window; stop ends the wait sooner.
    for (int i = 0; i < 3000 && !c->stop; i++) {
        Found f;
        EnumWindows(FindDialog, (LPARAM)&f);
        if (!f.dialog) {
            Sleep(20);
            continue;
        }
        Sleep(200);  // (let it finish filling its list)
        char text[256];
        GetWindowTextA(f.dialog, text, sizeof text);
        c->title = text;
        int n = (int)SendMessageA(f.list, LB_GETCOUNT, 0, 0);
        int pick = -1;
        for (int k = 0; k < n; k++) {
            char item[256] = "";
            // Text of 256 characters or more would not fit with its NUL, so it is listed as an
            // empty name.
            if (SendMessageA(f.list, LB_GETTEXTLEN, k, 0) < (LRESULT)sizeof item)
                SendMessageA(f.list, LB_GETTEXT, k, (LPARAM)item);
            c->items.push_back(item);
            if (c->name == item)
                pick = k;
        }
        if (pick >= 0)
            SendMessageA(f.list, LB_SETCURSEL, pick, 0);
        // Posted, not sent, so this thread need not wait while the dialog closes. A name that is
        // not listed cancels, so the blocked caller still returns.
        PostMessageA(f.dialog, WM_COMMAND, c->cancel || pick < 0 ? IDCANCEL : IDOK, 0);
        c->answered = true;
        return 0;
    }
    return 0;
}
} // namespace

void SourceChooser::Start(const std::string &sourceName, bool pressCancel)
{
    name = sourceName;
    cancel = pressCancel;
    stop = 0;
    answered = false;
    items.clear();
    thread = CreateThread(nullptr, 0, ChooserThread, this, 0, nullptr);
}

void SourceChooser::Finish()
{
    stop = 1;
    if (thread) {
        WaitForSingleObject(thread, 10000);
        CloseHandle(thread);
    }
    thread = nullptr;
}
