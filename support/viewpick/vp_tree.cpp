// The dialog's folder tree: zlvutil's folder-tree control fills it lazily, watches the
// current folder and reports the user's choices; the dialog only hands over its
// notifications and learns the chosen folder.
#include "vp_tree.h"

#include <commctrl.h>

#include "zlvutil.h"

// The dialog's handler for a chosen folder (one dialog at a time).
static VpFolderChosenProc g_chosen;

// The tree's selection callback: a folder became current (notification null when the
// tree moved it by itself, e.g. after a rename or when the folder vanished).
static int WINAPI TreeSelected(HWND dialog, const char *path, NMHDR *note)
{
    if (g_chosen && path && *path)
        g_chosen(dialog, path, note);
    return 1;
}

void VpTreeInit(HWND dialog, int treeId, int textId, const char *folder, VpFolderChosenProc chosen)
{
    g_chosen = chosen;
    DlgDirInit2(dialog, treeId, textId, folder, TreeSelected, nullptr, nullptr);
}

void VpTreeEnd(HWND dialog, int treeId)
{
    DlgDirEnd2(dialog, treeId);
    g_chosen = nullptr;
}

LRESULT VpTreeNotify(HWND dialog, int treeId, NMHDR *note)
{
    return DirListEventExec(dialog, treeId, note);
}

void VpTreeShowFolder(HWND dialog, int treeId, int textId, const char *folder)
{
    DlgDirList2(dialog, folder, treeId, textId, nullptr);
}

void VpTreeExpand(HWND tree, const char *folder)
{
    DlgDirTREEexpand(tree, folder);
}

void VpTreeReveal(HWND tree)
{
    HTREEITEM current = TreeView_GetSelection(tree);
    if (current)
        TreeView_EnsureVisible(tree, current);
}
