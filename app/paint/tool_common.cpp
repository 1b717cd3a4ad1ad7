/*
 * What the paint tools share: where the drawing colours come from, the frame a shape
 * goes into, and the pointer's place relative to the view windows.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "tool_preview.h"

#include "attr.h"

static ToolColourSource g_colourSource; // a test's own colours, null for the attribute bar's

void ToolSetColourSource(ToolColourSource source) { g_colourSource = source; }

COLORREF ToolColour(int fore)
{
    if (g_colourSource)
        return g_colourSource(fore);
    return fore ? AttrGetForeColor() : AttrGetBackColor();
}

void ToolCurrentTarget(int *document, int *frame)
{
    ViewRecord *v = ViewCurrent();
    *document = v ? v->document : 0;
    *frame = v ? v->frame : 0;
}

int ToolPointerInside(HWND view)
{
    POINT p;
    RECT r;
    if (!view || !GetCursorPos(&p) || !ScreenToClient(view, &p) || !GetClientRect(view, &r))
        return 0;
    return p.x >= 0 && p.y >= 0 && p.x <= r.right && p.y <= r.bottom;
}

int ToolFollowPointer(int *x, int *y)
{
    ViewRecord *current = ViewCurrent();
    int ux, uy;
    ViewRecord *under = ViewGetUnderCursor(&ux, &uy);
    if (!current || !under || under == current || under->document != current->document ||
        under->frame != current->frame)
        return 0;
    ReleaseCapture();
    ViewActivateRecord(under);
    SetCapture(under->window);
    *x = ux;
    *y = uy;
    return 1;
}
