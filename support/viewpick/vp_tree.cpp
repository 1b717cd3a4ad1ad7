// The dialog's folder tree. zlvutil's folder-tree control fills and watches it; until
// that control is part of the library the tree stays empty and the folder comes from
// the caller's record alone.
#include "vp_tree.h"

void VpTreeInit(HWND, int, int, const char *, VpFolderChosenProc) {}
void VpTreeEnd(HWND, int) {}
LRESULT VpTreeNotify(HWND, int, NMHDR *) { return 0; }
void VpTreeShowFolder(HWND, int, int, const char *) {}
void VpTreeExpand(HWND, const char *) {}
