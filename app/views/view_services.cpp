/*
 * What the shell asks of the view list by position.
 */
#include "view_internal.h"

int ViewCount(void) { return ViewGetList()->count; }

HWND ViewWindowAt(int position)
{
    ViewRecord *v = ViewAt(position);
    return v ? v->window : nullptr;
}

int ViewCurrentDoc(void)
{
    ViewRecord *v = ViewCurrent();
    return v ? v->document : 0;
}

int ViewCurrentFrame(void)
{
    ViewRecord *v = ViewCurrent();
    return v ? v->frame : 0;
}
