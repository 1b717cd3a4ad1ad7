/*
 * The selection, rotation and gradation tools and the floating selection in
 * their least form: nothing is ever selected.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"
#include "least_tool.h"

#define LEAST_TOOLS(X) \
    X(Rotate, S) X(Rotate, D) X(Rotate, M) X(Rotate, U) X(Rotate, Q) X(Rotate, C) \
    X(Sel, D) X(Sel, M) X(Sel, U) X(Sel, Q) X(Sel, C) \
    X(Gradat, S) X(Gradat, D) X(Gradat, M) X(Gradat, U) X(Gradat, Q)
LEAST_TOOLS(SK_DEFINE_TOOL)
void SelFloatingInit(void) {}
void SelFloatingFree(void) {}
int SelHasFloating(void) { return 0; }

// the selection's edit commands
void ToolCutRun(void) {}
void ToolCopyRun(void) {}
void ToolPasteRun(void) {}
void ToolXMirrorRun(void) {}
void ToolYMirrorRun(void) {}
void ToolSelAllRun(void) {}
void ToolSelReverseRun(void) {}
void ToolSelSZRun(void) {}
