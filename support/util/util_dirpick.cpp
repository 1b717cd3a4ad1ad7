// The folder picker: a modal dialog holding a folder tree, in the library's language.
#include <stdlib.h>
#include <string.h>

#include "util_internal.h"
#include "util_resource.h"
#include "zlvdir.h"
#include "zlvutil.h"

namespace {

// The open picker (one at a time).
struct Picker {
    char working[512];  // the folder shown and chosen
    char *path;         // the caller's buffer (512 bytes)
    const char *title;  // caption or null
    int expand;         // keep the tree open at the current folder
    HFONT font;         // the tree's Japanese font, deleted when the dialog ends
    int result;         // 1 when OK chose another folder
};
// The dialog procedure and the selection callback both reach their state through this one object,
// so a second picker opened while one is up would overwrite the first one's folder and result.
Picker g_picker;

int WINAPI PickerSelected(HWND dialog, const char *path, NMHDR *notification)
{
    (void)notification;
    if (g_picker.expand)
        DlgDirTREEexpand(GetDlgItem(dialog, IDC_DIRNAME_TREE), path);
    return 0;
}

void InitPicker(HWND dialog)
{
    int japanese = ZlvUtilGetLanguage();
    // With a null or empty title the dialog template's own caption stays, as it does when the wide
    // copy fails.
    if (g_picker.title && g_picker.title[0]) {
        WCHAR *caption = UtilWideDup(g_picker.title, UtilTextCodePage(japanese));
        if (caption)
            SetWindowTextW(dialog, caption);
        free(caption);
    }
    DlgDirInit2(dialog, IDC_DIRNAME_TREE, IDC_DIRNAME_TEXT, g_picker.working, PickerSelected, nullptr, nullptr);
    if (japanese && ZlvGetWindowsKind() != ZLV_KIND_95) {
        g_picker.font = CreateFontA(12, 5, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS UI Gothic");
        if (g_picker.font)
            SendDlgItemMessageA(dialog, IDC_DIRNAME_TREE, WM_SETFONT, (WPARAM)g_picker.font, TRUE);
    }
    if (g_picker.expand)
        DlgDirTREEexpand(GetDlgItem(dialog, IDC_DIRNAME_TREE), g_picker.working);
}

void EndPicker(HWND dialog, int ok)
{
    // The comparison ignores case: OK on "C:\Work" when the caller passed "c:\work" leaves path
    // untouched and the result 0. It is made against the caller's original text, so OK on a
    // fallback root set before the dialog opened counts as another folder.
    if (ok && lstrcmpiA(g_picker.working, g_picker.path) != 0) {
        lstrcpynA(g_picker.path, g_picker.working, 512);
        g_picker.result = 1;
    }
    DlgDirEnd2(dialog, IDC_DIRNAME_TREE);
    EndDialog(dialog, 0);
}

INT_PTR CALLBACK PickerProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        InitPicker(dialog);
        return TRUE;
    case WM_NOTIFY: {
        auto *hdr = reinterpret_cast<NMHDR *>(lParam);
        if (hdr->idFrom != IDC_DIRNAME_TREE)
            return FALSE;
        LRESULT r = DirListEventExec(dialog, IDC_DIRNAME_TREE, hdr);
        if (r)
            DlgDirSelectEx2(dialog, g_picker.working, sizeof(g_picker.working), IDC_DIRNAME_TREE);
        // For WM_NOTIFY the TRUE returned below only says "handled"; the value the tree receives
        // has to be stored here, last, since messages sent in between could overwrite it.
        SetWindowLongPtrW(dialog, DWLP_MSGRESULT, r);
        return TRUE;
    }
    case WM_COMMAND:
        // Escape and the close box also arrive as IDCANCEL, so every way out passes through
        // EndPicker.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndPicker(dialog, LOWORD(wParam) == IDOK);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

extern "C" {

// Returns 1 only when OK picked a folder other than path; cancelling, a null path or a dialog that
// fails to open gives 0 and leaves path as it was.
int WINAPI GetDirNameWithList22(HWND owner, const char *title, char *path, int max, int expand)
{
    (void)max;
    if (!path)
        return 0;
    memset(&g_picker, 0, sizeof(g_picker));
    lstrcpynA(g_picker.working, path, sizeof(g_picker.working));
    g_picker.path = path;
    g_picker.title = title;
    g_picker.expand = expand;
    if (!ZlvChangeDiskAndDir(g_picker.working, sizeof(g_picker.working))) {
        // the first fixed drive's root (the bare z: when there is none)
        lstrcpyA(g_picker.working, "z:");
        // Letters are tried in ascending order: with fixed drives c: and d: the picker starts at
        // "c:\".
        for (char letter = 'a'; letter <= 'z'; letter++) {
            char root[4] = {letter, ':', '\\', 0};
            if (GetDriveTypeA(root) == DRIVE_FIXED) {
                lstrcpyA(g_picker.working, root);
                break;
            }
        }
    }
    const wchar_t *name = ZlvUtilGetLanguage() ? L"GetDirnameJDlg" : L"GetDirnameEDlg";
    DialogBoxParamW(UtilModule(), name, owner, PickerProc, 0);
    // WM_SETFONT does not hand the font over, so it is freed here, once the modal call has
    // returned and the tree using it is gone.
    if (g_picker.font)
        DeleteObject(g_picker.font);
    g_picker.font = nullptr;
    return g_picker.result;
}

int WINAPI GetDirNameWithList2(HWND owner, const char *title, char *path, int max)
{
    return GetDirNameWithList22(owner, title, path, max, 0);
}

int WINAPI GetDirNameWithList(HWND owner, char *path, int max)
{
    return GetDirNameWithList2(owner, nullptr, path, max);
}

}  // extern "C"
