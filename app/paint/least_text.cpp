/*
 * The text tool and its font dialog in their least form: no text is typed, no dialog shows.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "least_tool.h"

#define LEAST_TOOLS(X) \
    X(Text, S) X(Text, D) X(Text, M) X(Text, U) X(Text, Q) X(Text, C)
LEAST_TOOLS(SK_DEFINE_TOOL)
int TextFocusEdit(void) { return 0; }
HWND FontChangeDlgWindow(void) { return nullptr; }
