// mvsddel.exe: deletes the thumbnail-store ("image list") files of a folder tree, with a
// log of what went. One dialog, in English.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "listdel_walk.h"
#include "pixhub.h"
#include "zlvutil.h"

namespace {

const int kIdFolder = 1000;
const int kIdBrowse = 1001;
const int kIdLog = 1002;
// Both readers of the folder field use this size, and Browse hands it to the picker as well, so
// the three have to agree.
const int kFolderBytes = 512;

typedef int(WINAPI *FolderPickerProc)(HWND owner, char *folder, int size);

// Appends line and CR LF to the log and lets the dialog repaint, so that the log grows
// visibly during the walk.
void AppendLog(HWND dialog, const char *line)
{
    // Windows edit controls have no append call used here: the whole text is read back, extended
    // in a RasMalloc block and set again.
    HWND edit = GetDlgItem(dialog, kIdLog);
    int length = GetWindowTextLengthA(edit);
    int size = 2048;
    // Doubles until the free part holds the new line, its CR LF and 1025 spare bytes. With 1000
    // characters logged and a line of 60, 2048 - 1000 = 1048 is below 1087, so the block becomes
    // 4096. Doubling ends at 1 << 28.
    while (size - length < 1025 + (int)strlen(line) + 2 && size < (1 << 28))
        size *= 2;
    char *text = (char *)RasMalloc(size);
    if (!text)
        return;
    GetWindowTextA(edit, text, size);
    size_t n = strlen(text);
    snprintf(text + n, size - n, "%s\r\n", line);
    if ((int)SendMessageA(edit, EM_GETLIMITTEXT, 0, 0) < size)
        SendMessageA(edit, EM_SETLIMITTEXT, size, 0);
    SetWindowTextA(edit, text);
    RasFree(text);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The dialog gets each message first, for Tab, Enter and the like; one it has processed
        // must not be dispatched a second time.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

void LogDeleted(const char *path, void *context)
{
    AppendLog((HWND)context, path);
}

// The heading is set and the queue pumped before the walk starts, so that it can be painted first.
// LogDeleted then adds a line for each counted file, with the dialog as its context.
void RunDeletion(HWND dialog)
{
    char folder[kFolderBytes];
    GetDlgItemTextA(dialog, kIdFolder, folder, sizeof(folder));
    SetDlgItemTextA(dialog, kIdLog, "These are deleted MVSD Files .\r\n\r\n");
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int count = ListDelWalk(folder, LogDeleted, dialog);
    SetCursor(old);
    // The total goes below the logged paths; a count of zero replaces the whole text, heading
    // included.
    if (count > 0) {
        char line[64];
        snprintf(line, sizeof(line), "\r\nTotal Count : %d Files .\r\n", count);
        AppendLog(dialog, line);
    } else {
        SetDlgItemTextA(dialog, kIdLog, "No deleted MVSD Files .");
    }
}

void Browse(HWND dialog)
{
    // GetModuleHandleA finds the library only if it is already loaded in this process. Without the
    // export the button does nothing.
    auto pick = (FolderPickerProc)(void *)GetProcAddress(GetModuleHandleA("zlvutil.dll"), "GetDirNameWithList");
    if (!pick)
        return;
    char folder[kFolderBytes];
    GetDlgItemTextA(dialog, kIdFolder, folder, sizeof(folder));
    // Any result other than 1 leaves the folder field as it was.
    if (pick(dialog, folder, sizeof(folder)) == 1)
        SetDlgItemTextA(dialog, kIdFolder, folder);
}

INT_PTR CALLBACK DeleterProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        RECT r;
        GetWindowRect(dialog, &r);
        int w = r.right - r.left, h = r.bottom - r.top;
        // Centres the dialog: on a screen 1920 wide, a 400 wide dialog starts at 760. SWP_NOSIZE
        // makes the two zero sizes count for nothing.
        SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                     (GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // the drive root of the program's own path
        char path[MAX_PATH];
        // A length equal to the buffer size means a cut path, treated like failure: the field
        // starts empty. Otherwise "C:\tools\mvsddel.exe" is ended after its first backslash,
        // giving "C:\".
        DWORD n = GetModuleFileNameA(nullptr, path, sizeof(path));
        char *slash = (n > 0 && n < sizeof(path)) ? strchr(path, '\\') : nullptr;
        if (slash)
            slash[1] = 0;
        else
            path[0] = 0;
        SetDlgItemTextA(dialog, kIdFolder, path);
        SetDlgItemTextA(dialog, kIdLog, "");
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            RunDeletion(dialog);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case kIdBrowse:
            Browse(dialog);
            return TRUE;
        }
        break;
    case WM_CLOSE:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    char folder[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, folder, sizeof(folder));
    if (n == 0 || n >= sizeof(folder))
        return 1;
    char *slash = strrchr(folder, '\\');
    if (slash)
        slash[1] = 0;
    // The library gets the program's own folder, with its closing backslash, and must be up before
    // the dialog runs; PixHubEpilogue follows once the dialog has ended.
    if (!PixHubInitialize(0, nullptr, folder))
        return 1;
    DialogBoxParamA(instance, "MvsdDelDlg", nullptr, DeleterProc, 0);
    PixHubEpilogue();
    return 0;
}
