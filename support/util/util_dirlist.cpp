// The folder-tree control's start-up: the application calls DirListInitialize once,
// before any tree exists.
#include <windows.h>
#include <commctrl.h>

#include "zlvutil.h"

extern "C" int WINAPI DirListInitialize(void)
{
    // the tree and list controls of the common controls library
    INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_TREEVIEW_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    return 1;
}
