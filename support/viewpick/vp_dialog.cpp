// The open-picture dialog: folder tree, picture type, thumbnail size and sort order
// around the thumbnail grid; the chosen paths are kept until OpPicFileEpilogue.
#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include "imglist.h"
#include "screen.h"
#include "vp_internal.h"
#include "vp_tree.h"
#include "zlvdir.h"
#include "zlvutil.h"

// Runs the modal picture dialog and keeps the chosen paths after it closes. OpPicFileOpen resets
// the shared state in g_vp and g_dlg, and PictOpenProc then passes messages to the setup, command
// and layout functions. A change of folder or type empties and refills the grid, while size and
// sort changes work on the cells already there. OK copies the selected cells' paths into g_chosen,
// which outlives the dialog until it is freed or the next one opens. As the state is global, one
// dialog can be open at a time.
HINSTANCE g_vpModule;

namespace {

// The control numbers have to match the dialog templates; the eight drive boxes use consecutive
// numbers, 1187 to 1194.
enum {
    kIdFolderText = 1021,
    kIdTree = 1023,
    kIdType = 1024,
    kIdStoreButton = 1033,
    kIdSize = 1119,
    kIdSort = 1120,
    kIdDirection = 1121,
    kIdDriveFirst = 1187,
    kMsgExpandTree = WM_APP + 1
};

// Filter entries beyond this many are left out of the type list.
const int kMaxTypes = 32;
const int kMinWidth = 566, kMinHeight = 328;

// The open dialog's working state (besides the grid's, in g_vp).
struct DialogState {
    bool open;                 // a dialog of this library is showing
    const char *title;         // caption
    OPENFILENAMEA *record;     // the caller's open-dialog record
    char *patterns[kMaxTypes]; // pattern lists of the type combo (RasMalloc)
    int typeCount;
    HFONT treeFont;            // Japanese tree font, or null
    bool chosen;               // OK ended the dialog with a selection
    // layout: distances kept while the dialog is sized
    int okBottom, cancelBottom, okX, cancelX, treeX, treeY, treeW, treeBottomMargin, paneY;
    char lastGood[512];        // the last folder that could be entered
};

DialogState g_dlg;
char **g_chosen;    // chosen full paths (RasMalloc each and the array)
int g_chosenCount;
int g_chosenCap;

// Nonzero for Japanese texts; without options the texts are English.
int Japanese(void) { return g_vp.options && g_vp.options->language; }

// Releases the paths and their array and leaves an empty list, so calling it again is harmless.
// Pointers handed out by OpPicFileGet are dead afterwards.
void FreeChosen(void)
{
    for (int i = 0; i < g_chosenCount; i++)
        RasFree(g_chosen[i]);
    if (g_chosen)
        RasFree(g_chosen);
    g_chosen = nullptr;
    g_chosenCount = g_chosenCap = 0;
}

// Takes its own copy of the path. On failure it returns 0 and the paths already in the list stay
// valid.
int AddChosen(const char *path)
{
    if (g_chosenCount == g_chosenCap) {
        // The capacity goes 8, 16, 32 and so on; the old array is freed after its pointers have
        // been moved.
        int cap = g_chosenCap ? g_chosenCap * 2 : 8;
        char **grown = (char **)RasMalloc(cap * (int)sizeof(char *));
        if (!grown)
            return 0;
        if (g_chosen) {
            memcpy(grown, g_chosen, g_chosenCount * sizeof(char *));
            RasFree(g_chosen);
        }
        g_chosen = grown;
        g_chosenCap = cap;
    }
    char *copy = (char *)RasMalloc((int)strlen(path) + 1);
    if (!copy)
        return 0;
    strcpy(copy, path);
    // The count rises only once the copy exists, so FreeChosen finds a real block behind each
    // counted entry.
    g_chosen[g_chosenCount++] = copy;
    return 1;
}

bool TrailingBackslash(const char *s)
{
    size_t n = strlen(s);
    if (!n || s[n - 1] != '\\')
        return false;
    // a Shift-JIS trail byte 0x5C is not a backslash
    size_t i = 0;
    bool lastIsTrail = false;
    // The walk starts at the front because a trail byte cannot be told from the end alone. For the
    // bytes 83 5C the first is a lead byte, the pair reaches the last position, and the result is
    // false.
    while (i < n) {
        if (IsDBCSLeadByteEx(932, (BYTE)s[i]) && i + 1 < n) {
            lastIsTrail = i + 1 == n - 1;
            i += 2;
        } else {
            lastIsTrail = false;
            i++;
        }
    }
    return !lastIsTrail;
}

// Enters folder to resolve it (then returns to the previous current folder). On
// success folder holds the resolved path in its own shape (trailing backslash kept as
// given); on failure the message is shown and folder gets the last good one.
int CheckFolder(HWND dialog, char *folder, int size)
{
    char work[512];
    lstrcpynA(work, folder, sizeof work);
    // The trailing backslash is taken off for the change of folder and its presence remembered, so
    // that the result can be given the same shape.
    bool hadSlash = TrailingBackslash(work);
    if (hadSlash && strlen(work) > 1)
        work[strlen(work) - 1] = 0;
    // A bare "C:" would mean the current folder of that drive, so the root's backslash is put
    // back: "C:\" becomes "C:" above and "C:\" again here.
    if (strlen(work) == 2 && work[1] == ':')
        lstrcatA(work, "\\");
    char before[512] = "";
    ZlvGetCurrentDirectory(sizeof before, before);
    int ok = ZlvSetCurrentDirectory(work);
    char resolved[512] = "";
    if (ok)
        ok = ZlvGetCurrentDirectory(sizeof resolved, resolved);
    // The process's current folder is restored whether or not the change worked; the folder was
    // entered just to learn its resolved name.
    if (before[0])
        ZlvSetCurrentDirectory(before);
    if (ok) {
        if (hadSlash && !TrailingBackslash(resolved) && strlen(resolved) + 1 < sizeof resolved)
            lstrcatA(resolved, "\\");
        lstrcpynA(folder, resolved, size);
        // Remembered as the place to fall back to when a later choice cannot be entered.
        lstrcpynA(g_dlg.lastGood, resolved, sizeof g_dlg.lastGood);
        return 1;
    }
    int jp = Japanese();
    char text[700];
    snprintf(text, sizeof text, jp ? "フォルダ '%s' は見つかりませんでした。" : "Folder '%s' could not be found.",
             folder);
    ZlvMsgBox(dialog, text, "Can't Change Directory", MB_ICONHAND, jp);
    // The fallbacks are the last folder that worked, then the caller's initial folder, then the
    // current one. The callers here ignore the return value and go on with whatever folder now
    // holds.
    if (g_dlg.lastGood[0])
        lstrcpynA(folder, g_dlg.lastGood, size);
    else if (g_dlg.record && g_dlg.record->lpstrInitialDir && g_dlg.record->lpstrInitialDir[0])
        lstrcpynA(folder, g_dlg.record->lpstrInitialDir, size);
    else
        ZlvGetCurrentDirectory(size, folder);
    return 0;
}

// The grid's folder: without a trailing backslash except for a drive root.
void SetGridFolder(const char *folder)
{
    lstrcpynA(g_vp.folder, folder, sizeof g_vp.folder);
    size_t n = strlen(g_vp.folder);
    // "C:\pics\" becomes "C:\pics"; the test for a Shift-JIS trail byte keeps a name ending in
    // such a character whole.
    if (n > 3 && TrailingBackslash(g_vp.folder))
        g_vp.folder[n - 1] = 0;
    // "C:\" is cut to "C:", because OnOk puts its own backslash between folder and file name.
    if (n == 3 && g_vp.folder[1] == ':')
        g_vp.folder[2] = 0;
}

void ShowFolderText(HWND dialog)
{
    SetDlgItemTextA(dialog, kIdFolderText, g_vp.folder);
}

// Used when the patterns change but the folder stays. FolderChosen makes the same three calls with
// the change of folder between the first two.
void RefillGrid(void)
{
    VpGridDrop(1);
    VpGridFill();
    VpGridRound(1);
}

// A folder chosen in the tree.
void WINAPI FolderChosen(HWND dialog, const char *path, NMHDR *)
{
    static bool inside; // showing the folder in the tree may report it again
    // The guard is released at the end of the function, so a return added in between would block
    // later folder choices.
    if (!path || inside)
        return;
    inside = true;
    char folder[512];
    lstrcpynA(folder, path, sizeof folder);
    CheckFolder(dialog, folder, sizeof folder);
    // The old cells are dropped while g_vp.folder still names the folder they came from.
    VpGridDrop(1);
    SetGridFolder(folder);
    // The caller's buffer is updated at each choice, not just on OK, and must have room for 512
    // bytes.
    if (g_dlg.record && g_dlg.record->lpstrInitialDir)
        lstrcpynA((char *)g_dlg.record->lpstrInitialDir, folder, 512);
    // The paths differ when the choice could not be entered or was resolved to another spelling;
    // the tree is then moved to the folder really in use. A difference in case alone does not
    // count.
    if (lstrcmpiA(folder, path) != 0)
        VpTreeShowFolder(dialog, kIdTree, kIdFolderText, folder);
    ShowFolderText(dialog);
    VpGridFill();
    VpGridRound(1);
    if (g_vp.options && g_vp.options->expandTree)
        VpTreeExpand(GetDlgItem(dialog, kIdTree), folder);
    inside = false;
}

// Setting the selection by message sends no CBN_SELCHANGE, so filling a list does not look like a
// choice by the user.
void FillCombo(HWND dialog, int id, const char *const *items, int n, int select)
{
    SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < n; i++)
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)items[i]);
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, select, 0);
}

void FillTypes(HWND dialog)
{
    SendDlgItemMessageA(dialog, kIdType, CB_RESETCONTENT, 0, 0);
    g_dlg.typeCount = 0;
    const char *f = g_dlg.record ? g_dlg.record->lpstrFilter : nullptr;
    // The filter is a run of terminated strings ended by an empty one: "BMP", "*.bmp", "All",
    // "*.*" and an empty string give two types. An empty name ends the walk.
    while (f && *f && g_dlg.typeCount < kMaxTypes) {
        const char *name = f;
        const char *pat = name + strlen(name) + 1;
        char *copy = (char *)RasMalloc((int)strlen(pat) + 1);
        if (!copy)
            break;
        strcpy(copy, pat);
        g_dlg.patterns[g_dlg.typeCount++] = copy;
        SendDlgItemMessageA(dialog, kIdType, CB_ADDSTRING, 0, (LPARAM)name);
        // An empty pattern is also the end of the list; stepping over it would read beyond the
        // caller's string.
        if (!*pat)
            break;
        f = pat + strlen(pat) + 1;
    }
    // The record counts from 1 and the list from 0, so index 2 selects entry 1. Zero or an index
    // past the last type selects the first.
    int sel = g_dlg.record && g_dlg.record->nFilterIndex > 0 ? (int)g_dlg.record->nFilterIndex - 1 : 0;
    if (sel >= g_dlg.typeCount)
        sel = 0;
    SendDlgItemMessageA(dialog, kIdType, CB_SETCURSEL, sel, 0);
    // Without types the grid shows files of every name. The patterns are set here so that they are
    // ready before the grid is first filled.
    lstrcpynA(g_vp.patterns, g_dlg.typeCount ? g_dlg.patterns[sel] : "*.*", sizeof g_vp.patterns);
}

void FreeTypes(void)
{
    for (int i = 0; i < g_dlg.typeCount; i++)
        RasFree(g_dlg.patterns[i]);
    g_dlg.typeCount = 0;
}

// Gives the child's rectangle in the dialog's client coordinates, or an empty one at the origin
// when the child does not exist.
RECT ChildRect(HWND dialog, int id)
{
    RECT r = {};
    HWND c = GetDlgItem(dialog, id);
    if (c) {
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, dialog, (POINT *)&r, 2);
    }
    return r;
}

// The pane takes what is right of the tree, with gaps of 6 pixels. With the tree at 8 and 200 wide
// in a client area 800 wide, it runs from 214 to 794.
void PaneRect(HWND dialog, RECT *out)
{
    RECT cl;
    GetClientRect(dialog, &cl);
    int x = g_dlg.treeX + g_dlg.treeW + 6;
    out->left = x;
    out->top = g_dlg.paneY;
    out->right = cl.right - 6;
    out->bottom = cl.bottom - 6;
}

void LayOut(HWND dialog)
{
    RECT cl;
    GetClientRect(dialog, &cl);
    HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL);
    RECT okr = ChildRect(dialog, IDOK), car = ChildRect(dialog, IDCANCEL);
    // (moved out of sight first, so the old place is repainted cleanly)
    SetWindowPos(ok, nullptr, -200, okr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(cancel, nullptr, -200, car.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The buttons keep their distance from the bottom edge: measured at top 270 in a height of
    // 300, the distance is 31, so a height of 400 puts them at 369.
    SetWindowPos(ok, nullptr, g_dlg.okX, cl.bottom - g_dlg.okBottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(cancel, nullptr, g_dlg.cancelX, cl.bottom - g_dlg.cancelBottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The tree stretches down to 6 pixels above the OK button but keeps at least 20 pixels, so a
    // low window cannot give it a negative height.
    int th = cl.bottom - g_dlg.treeBottomMargin - g_dlg.treeY;
    SetWindowPos(GetDlgItem(dialog, kIdTree), nullptr, g_dlg.treeX, g_dlg.treeY, g_dlg.treeW, th > 20 ? th : 20,
                 SWP_NOZORDER);
    RECT p;
    PaneRect(dialog, &p);
    if (g_vp.pane)
        MoveWindow(g_vp.pane, p.left, p.top, p.right - p.left, p.bottom - p.top, TRUE);
    VpGridLayout();
    InvalidateRect(dialog, nullptr, TRUE);
}

// The dialog's rectangle within the work area: at least 566 x 328, at most the work
// area; an edge past the work area's right (bottom) moves back, not before its left (top).
void ClampRect(int *x, int *y, int *w, int *h)
{
    int ax, ay, aw, ah;
    ScrGetWorkArea(&ax, &ay, &aw, &ah);
    // The minimum is applied before the work area's limit, so on a very small screen the work area
    // wins.
    if (*w < kMinWidth)
        *w = kMinWidth;
    if (*w > aw)
        *w = aw;
    if (*h < kMinHeight)
        *h = kMinHeight;
    if (*h > ah)
        *h = ah;
    // A dialog 566 wide at x 800 in a work area from 0 to 1024 would end at 1366, so it moves to
    // 458.
    if (*x + *w > ax + aw) {
        *x = ax + aw - *w;
        if (*x < ax)
            *x = ax;
    }
    if (*y + *h > ay + ah) {
        *y = ay + ah - *h;
        if (*y < ay)
            *y = ay;
    }
}

void OnInitDialog(HWND dialog)
{
    OpPicOptions *o = g_vp.options;
    g_vp.dialog = dialog;
    if (o->iconModule && o->iconName) {
        HICON icon = LoadIconA(o->iconModule, o->iconName);
        if (icon)
            SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)icon);
    }
    SetWindowTextA(dialog, g_dlg.title ? g_dlg.title : "");
    int jp = Japanese();
    g_vp.labelFont = CreateFontA(12, 6, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                                 jp ? "ＭＳ ゴシック" : "MS Sans Serif");
    char folder[512] = "";
    if (g_dlg.record && g_dlg.record->lpstrInitialDir && g_dlg.record->lpstrInitialDir[0])
        lstrcpynA(folder, g_dlg.record->lpstrInitialDir, sizeof folder);
    else
        ZlvGetCurrentDirectory(sizeof folder, folder);
    // Run before the grid and the tree get the folder, so both start with one that was resolved or
    // with a fallback.
    CheckFolder(dialog, folder, sizeof folder);
    SetGridFolder(folder);
    ShowFolderText(dialog);

    static const char *const kSizesE[] = {"Big Size", "Standard", "Small Size"};
    static const char *const kSizesJ[] = {"大きく表示", "標準表示", "小さく表示"};
    static const char *const kSortE[] = {"Name-Order", "Date-Order", "Extent-Order"};
    static const char *const kSortJ[] = {"名前順", "日付順", "拡張子順"};
    static const char *const kDirE[] = {"Up", "Down"};
    static const char *const kDirJ[] = {"昇順", "降順"};
    // An index outside 0 to 2 falls back to 0 and is written to the caller's options, so the lists
    // and the later comparisons in OnCommand agree.
    if (o->sizeIndex < 0 || o->sizeIndex > 2)
        o->sizeIndex = 0;
    if (o->sortKey < 0 || o->sortKey > 2)
        o->sortKey = 0;
    FillCombo(dialog, kIdSize, jp ? kSizesJ : kSizesE, 3, o->sizeIndex);
    FillTypes(dialog);
    FillCombo(dialog, kIdSort, jp ? kSortJ : kSortE, 3, o->sortKey);
    FillCombo(dialog, kIdDirection, jp ? kDirJ : kDirE, 2, o->sortAscending ? 0 : 1);

    VpTreeInit(dialog, kIdTree, kIdFolderText, folder, FolderChosen);
    // The font has to outlive the tree that uses it, so OpPicFileOpen deletes it after the dialog
    // has gone.
    if (jp && ZlvGetWindowsKind() != 0x11) {
        g_dlg.treeFont = CreateFontA(12, 5, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS UI Gothic");
        SendDlgItemMessageA(dialog, kIdTree, WM_SETFONT, (WPARAM)g_dlg.treeFont, TRUE);
    }

    RECT cl;
    GetClientRect(dialog, &cl);
    // The distances are measured from the template's positions, so this must come before the first
    // move or resize of the dialog.
    RECT size = ChildRect(dialog, kIdSize), tree = ChildRect(dialog, kIdTree), okr = ChildRect(dialog, IDOK),
         car = ChildRect(dialog, IDCANCEL), sort = ChildRect(dialog, kIdSort);
    // (a drop-down combo's window rectangle is its closed height)
    g_dlg.okBottom = cl.bottom + 1 - okr.top;
    g_dlg.cancelBottom = cl.bottom + 1 - car.top;
    g_dlg.okX = okr.left;
    g_dlg.cancelX = car.left;
    g_dlg.treeX = tree.left;
    g_dlg.treeY = tree.top;
    g_dlg.treeBottomMargin = g_dlg.okBottom + 6;
    // The tree is made as wide as the span from its own left edge to the right edge of the size
    // list.
    g_dlg.treeW = size.right - tree.left;
    g_dlg.paneY = sort.bottom + 6;
    // The window classes must exist before the pane is created.
    VpGridRegisterClasses();
    RECT p;
    PaneRect(dialog, &p);
    VpPaneCreate(dialog, p.left, p.top, p.right - p.left, p.bottom - p.top);
    VpGridApplySize(o->sizeIndex, 0);

    if (o->maximised) {
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof wp;
        wp.flags = WPF_RESTORETOMAXIMIZED;
        wp.showCmd = SW_SHOWMAXIMIZED;
        // The stored rectangle becomes the normal position, to which the dialog returns when it is
        // no longer maximised.
        wp.rcNormalPosition = {o->x, o->y, o->x + o->width, o->y + o->height};
        SetWindowPlacement(dialog, &wp);
    } else {
        RECT wr;
        GetWindowRect(dialog, &wr);
        int x = o->x, y = o->y, w = o->width, h = o->height;
        // Without a usable stored size the dialog keeps the place and size it was created with,
        // subject to ClampRect.
        if (w <= 0 || h <= 0) {
            x = wr.left;
            y = wr.top;
            w = wr.right - wr.left;
            h = wr.bottom - wr.top;
        }
        ClampRect(&x, &y, &w, &h);
        // The values are already in locals. Zeroing the stored size makes the WM_SIZE handler see
        // a difference and lay out the controls when the move changes the size.
        o->x = o->y = o->width = o->height = 0;
        MoveWindow(dialog, x, y, w, h, TRUE);
    }
    // Laid out here as well, because a move to the same size sends no WM_SIZE.
    LayOut(dialog);
    // (the tree showed its current folder before it took its final height)
    VpTreeReveal(GetDlgItem(dialog, kIdTree));
}

// The common end of OK and Cancel. EndDialog just marks the dialog as finished; the window is
// destroyed after the message returns, so the grid and the tree are still there to be shut down.
// OpPicFileOpen reads the outcome from g_dlg.chosen, not from the dialog's result.
void EndAll(HWND dialog, bool chosen)
{
    VpGridDrop(0);
    VpTreeEnd(dialog, kIdTree);
    g_dlg.chosen = chosen;
    EndDialog(dialog, chosen ? 1 : 0);
    FreeTypes();
    if (g_vp.labelFont)
        DeleteObject(g_vp.labelFont);
    g_vp.labelFont = nullptr;
}

void OnOk(HWND dialog)
{
    // Cleared first, so the caller's buffer holds no old path when nothing is selected.
    if (g_dlg.record && g_dlg.record->lpstrFile)
        g_dlg.record->lpstrFile[0] = 0;
    FreeChosen();
    char folder[512];
    lstrcpynA(folder, g_vp.folder, sizeof folder);
    if (TrailingBackslash(folder))
        folder[strlen(folder) - 1] = 0;
    for (int i = 0; i < g_vp.count; i++) {
        if (!(g_vp.cells[i].state & CELL_SELECTED))
            continue;
        char path[1024];
        // The folder carries no trailing backslash here, so "C:" and "a.bmp" give "C:\a.bmp".
        snprintf(path, sizeof path, "%s\\%s", folder, g_vp.cells[i].name);
        // When memory runs out the paths gathered so far are kept.
        if (!AddChosen(path))
            break;
        // The record receives the first path in grid order; the full list is fetched with
        // OpPicFileGet.
        if (g_chosenCount == 1 && g_dlg.record && g_dlg.record->lpstrFile && g_dlg.record->nMaxFile > 0)
            lstrcpynA(g_dlg.record->lpstrFile, path, (int)g_dlg.record->nMaxFile);
    }
    // With an empty list the dialog shows the message and stays open.
    if (!g_chosenCount) {
        int jp = Japanese();
        ZlvMsgBox(dialog, jp ? "選択されてません。" : "No selected data", g_dlg.title ? g_dlg.title : "", MB_ICONHAND,
                  jp);
        return;
    }
    EndAll(dialog, true);
}

// Edits the drive mask, where box n stands for bit n. The options change on OK and stay as they
// were on Cancel.
INT_PTR CALLBACK StoreDlgProc(HWND d, UINT msg, WPARAM wParam, LPARAM)
{
    static const char *const kE[] = {"Unknown Drive", "No root dir", "Removable Drive", "Fixed Drive",
                                     "Remote Drive", "CD-ROM", "RAMDISK", "NETWORK"};
    static const char *const kJ[] = {"形式不明のドライブ", "ルートに無いドライブ", "リムーバブル ドライブ", "固定ドライブ",
                                     "リモート ドライブ", "CD-ROM", "RAMDISK", "NETWORK"};
    switch (msg) {
    case WM_INITDIALOG:
        for (int n = 0; n < 8; n++) {
            SetDlgItemTextA(d, kIdDriveFirst + n, Japanese() ? kJ[n] : kE[n]);
            CheckDlgButton(d, kIdDriveFirst + n, (g_vp.options->storeDrives >> n) & 1 ? BST_CHECKED : BST_UNCHECKED);
        }
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id >= kIdDriveFirst && id < kIdDriveFirst + 8) {
            // The state is flipped by hand; a box of the automatic kind would already have changed
            // and be flipped back.
            CheckDlgButton(d, id, IsDlgButtonChecked(d, id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
            return TRUE;
        }
        if (id == IDOK) {
            // The mask is built afresh from the boxes: fixed drives (3) and CD-ROM (5) give 8 + 32
            // = 40.
            int mask = 0;
            for (int n = 0; n < 8; n++)
                if (IsDlgButtonChecked(d, kIdDriveFirst + n) == BST_CHECKED)
                    mask |= 1 << n;
            g_vp.options->storeDrives = mask;
            EndDialog(d, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            EndDialog(d, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    }
    return FALSE;
}

void OnCommand(HWND dialog, int id, int code)
{
    OpPicOptions *o = g_vp.options;
    switch (id) {
    case IDOK:
        OnOk(dialog);
        return;
    case IDCANCEL:
        EndAll(dialog, false);
        return;
    case kIdType:
        if (code == CBN_SELCHANGE) {
            int sel = (int)SendDlgItemMessageA(dialog, kIdType, CB_GETCURSEL, 0, 0);
            if (sel < 0)
                sel = 0;
            // Choosing the type already in use does nothing; a new one is stored for the caller,
            // counted from 1, before the grid is refilled.
            if (g_dlg.record && (int)g_dlg.record->nFilterIndex != sel + 1) {
                g_dlg.record->nFilterIndex = sel + 1;
                lstrcpynA(g_vp.patterns, sel < g_dlg.typeCount ? g_dlg.patterns[sel] : "*.*", sizeof g_vp.patterns);
                RefillGrid();
            }
        }
        return;
    case kIdStoreButton:
        DialogBoxParamA(g_vpModule, Japanese() ? "MVSDOPTDLGJ" : "MVSDOPTDLGE", dialog, StoreDlgProc, 0);
        return;
    case kIdSize:
        if (code == CBN_SELCHANGE) {
            int sel = (int)SendDlgItemMessageA(dialog, kIdSize, CB_GETCURSEL, 0, 0);
            // The new size is stored first and then applied to the existing cells, so the folder
            // is not read again here.
            if (sel >= 0 && sel != o->sizeIndex) {
                o->sizeIndex = sel;
                VpGridApplySize(sel, 1);
                VpGridRound(1);
            }
        }
        return;
    case kIdSort: {
        int sel = (int)SendDlgItemMessageA(dialog, kIdSort, CB_GETCURSEL, 0, 0);
        // With no entry selected, the list is set back to the order in use.
        if (sel < 0) {
            SendDlgItemMessageA(dialog, kIdSort, CB_SETCURSEL, o->sortKey, 0);
        } else if (sel != o->sortKey) {
            o->sortKey = sel;
            VpGridResort();
        }
        return;
    }
    case kIdDirection: {
        int sel = (int)SendDlgItemMessageA(dialog, kIdDirection, CB_GETCURSEL, 0, 0);
        // Entry 0 is ascending. The stored option may be any nonzero number, so it is reduced to
        // true or false before the comparison.
        int up = sel == 0;
        if (sel >= 0 && up != (o->sortAscending != 0)) {
            o->sortAscending = up;
            VpGridResort();
        }
        return;
    }
    }
}

INT_PTR CALLBACK PictOpenProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    OpPicOptions *o = g_vp.options;
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog(dialog);
        return TRUE;
    // The proposed position is corrected in place before Windows applies it, so the dialog does
    // not first appear at a size below its minimum.
    case WM_WINDOWPOSCHANGING: {
        WINDOWPOS *wp = (WINDOWPOS *)lParam;
        if (!(wp->flags & SWP_NOSIZE) || !(wp->flags & SWP_NOMOVE)) {
            RECT wr;
            GetWindowRect(dialog, &wr);
            // A part that is not changing comes from the present window rectangle, so that
            // ClampRect works on a complete one.
            int x = (wp->flags & SWP_NOMOVE) ? wr.left : wp->x, y = (wp->flags & SWP_NOMOVE) ? wr.top : wp->y;
            int w = (wp->flags & SWP_NOSIZE) ? wr.right - wr.left : wp->cx,
                h = (wp->flags & SWP_NOSIZE) ? wr.bottom - wr.top : wp->cy;
            if (!IsZoomed(dialog))
                ClampRect(&x, &y, &w, &h);
            // Just the parts this change really sets are written back; the flags are left as they
            // came.
            if (!(wp->flags & SWP_NOMOVE)) {
                wp->x = x;
                wp->y = y;
            }
            if (!(wp->flags & SWP_NOSIZE)) {
                wp->cx = w;
                wp->cy = h;
            }
        }
        return FALSE;
    }
    case WM_MOVE:
    case WM_SIZE: {
        if (IsIconic(dialog) || !o)
            return FALSE;
        RECT wr;
        GetWindowRect(dialog, &wr);
        o->x = wr.left;
        o->y = wr.top;
        // An unchanged size needs no new layout. Until OnInitDialog has created the pane the size
        // is merely recorded, as the distances LayOut needs are not measured before then.
        if (msg == WM_SIZE && (wr.right - wr.left != o->width || wr.bottom - wr.top != o->height)) {
            o->width = wr.right - wr.left;
            o->height = wr.bottom - wr.top;
            if (g_vp.pane) {
                g_vp.eraseNext = true;
                LayOut(dialog);
            }
        }
        return FALSE;
    }
    case WM_NOTIFY:
        if (wParam == kIdTree) {
            // A dialog procedure hands back a notification's result through DWLP_MSGRESULT;
            // returning TRUE alone would lose it.
            SetWindowLongPtrA(dialog, DWLP_MSGRESULT, VpTreeNotify(dialog, kIdTree, (NMHDR *)lParam));
            return TRUE;
        }
        return FALSE;
    case kMsgExpandTree:
        if (o && o->expandTree)
            VpTreeExpand(GetDlgItem(dialog, kIdTree), g_vp.folder);
        return TRUE;
    case WM_COMMAND:
        OnCommand(dialog, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    // The last write to the caller's options. The placement gives the normal rectangle even while
    // the dialog is maximised, replacing the maximised one that WM_SIZE stored.
    case WM_DESTROY: {
        WINDOWPLACEMENT wp = {};
        wp.length = sizeof wp;
        if (o && GetWindowPlacement(dialog, &wp)) {
            o->maximised = wp.showCmd == SW_SHOWMAXIMIZED;
            o->x = wp.rcNormalPosition.left;
            o->y = wp.rcNormalPosition.top;
            o->width = wp.rcNormalPosition.right - wp.rcNormalPosition.left;
            o->height = wp.rcNormalPosition.bottom - wp.rcNormalPosition.top;
        }
        g_vp.dialog = nullptr;
        return FALSE;
    }
    }
    return FALSE;
}

}  // namespace

extern "C" {

int WINAPI OpPicFileOpen(const char *title, OPENFILENAMEA *record, OpPicOptions *options, int multiSelect)
{
    // A refused call returns before anything is touched, so the open dialog and its lists are not
    // disturbed.
    if (g_dlg.open || !options)
        return 0;
    g_dlg.open = true;
    // Starts the grid's state from its defaults; the options must be set after this, since the
    // dialog's functions read them from g_vp.
    g_vp = VpState();
    g_vp.options = options;
    ImgListInit(g_vpModule);
    g_vp.imageList = ImgListOpen("PictViewClass", 104, 104);
    g_dlg.title = title;
    g_dlg.record = record;
    g_dlg.typeCount = 0;
    g_dlg.chosen = false;
    g_dlg.lastGood[0] = 0;
    g_vp.multiSelect = multiSelect;
    // The previous call's paths end here, even if this dialog is later cancelled.
    FreeChosen();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    // Returns after the dialog has closed, so the cleanup below runs when its windows no longer
    // use the images and the font.
    DialogBoxParamA(g_vpModule, options->language ? "PictOpenDlgJ" : "PictOpenDlgE",
                    record ? record->hwndOwner : nullptr, PictOpenProc, 0);
    ImgListFreeAll();
    g_vp.imageList = 0;
    if (g_vp.ring)
        RasFree(g_vp.ring);
    g_vp.ring = nullptr;
    g_vp.ringCap = 0;
    if (g_dlg.treeFont)
        DeleteObject(g_dlg.treeFont);
    g_dlg.treeFont = nullptr;
    g_dlg.open = false;
    // The chosen paths are deliberately not freed here; they wait for OpPicFileGet.
    return g_dlg.chosen && g_chosenCount > 0;
}

// Either pointer may be null. With nothing chosen the count is 0 and the array null. The caller
// gets the library's own array, not a copy.
char **WINAPI OpPicFileGet(int *count, char ***paths)
{
    if (count)
        *count = g_chosenCount;
    if (paths)
        *paths = g_chosen;
    return g_chosen;
}

void WINAPI OpPicFileEpilogue(void) { FreeChosen(); }

}  // extern "C"
