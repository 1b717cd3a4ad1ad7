/*
 * The tool-option panels in their least form: they create nothing.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"

#define SK_DEFINE_PANEL(n) \
    void Tool##n##PanelCreate(HWND parent, int unit, int row, int *x, int *y, int *rowH, int flag) {} \
    void Tool##n##PanelDestroy(void) {} \
    int Tool##n##PanelShown(int flag) { return 0; }
SK_PANEL_LIST(SK_DEFINE_PANEL)
HWND ToolCopyTypePanelParent(void) { return nullptr; }
