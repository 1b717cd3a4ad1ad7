// The folder tree of the open-picture dialog, through zlvutil's folder-tree control.
#ifndef VP_TREE_H
#define VP_TREE_H

#include <windows.h>

// Called when the user selects a folder in the tree: (dialog, path, notification).
typedef void(WINAPI *VpFolderChosenProc)(HWND dialog, const char *path, NMHDR *note);

void VpTreeInit(HWND dialog, int treeId, int textId, const char *folder, VpFolderChosenProc chosen);
void VpTreeEnd(HWND dialog, int treeId);
LRESULT VpTreeNotify(HWND dialog, int treeId, NMHDR *note);
// Makes folder the tree's current folder.
void VpTreeShowFolder(HWND dialog, int treeId, int textId, const char *folder);
void VpTreeExpand(HWND tree, const char *folder);
// Scrolls the tree so that its current folder is in sight.
void VpTreeReveal(HWND tree);

#endif
