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

// The polygon outline on the current view's frame (the distortion tool's corners): nothing
// drawn yet; the points' box grown by 3 view pixels is invalidated.
void SelOutlinePolygon(const POINT *points, int count, int show)
{
    (void)show;
    ViewRecord *v = ViewCurrent();
    if (!v || !points || count < 2)
        return;
    int x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (int i = 1; i < count; i++) {
        x0 = points[i].x < x0 ? points[i].x : x0, x1 = points[i].x > x1 ? points[i].x : x1;
        y0 = points[i].y < y0 ? points[i].y : y0, y1 = points[i].y > y1 ? points[i].y : y1;
    }
    int m = ViewToImage(v, 3);
    if (m < 1)
        m = 1;
    ViewInvalidateImageRect(v->document, v->frame, v->frame, x0 - m, y0 - m, x1 + m + 1, y1 + m + 1);
}
