/*
 * The in-progress previews in their least form: the rubber rectangle alone, whole, drawn in
 * XOR over the views. The Zoom tool of the views uses it with the stroke point list of the
 * drawing engine.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../views/view_tools.h"

// ---- the rubber rectangle preview ----

static struct {
    int on;                 // shown
    int document, frame;    // where
    int x0, y0, x1, y1;     // box in frame pixels, normalised
} g_rubber;

// Drops the flag only: the stored box stays and nothing is invalidated here, so an outline already
// on screen remains until its area is next painted.
void ToolPreviewClearAll(void) { g_rubber.on = 0; }

// Works from the box stored in g_rubber, so the fields must be set before the call. The margin is
// 3 view pixels turned into frame pixels, held to at least 1 for when the conversion gives 0.
static void InvalidateRubber(void)
{
    ViewRecord *v = ViewCurrent();
    int m = v ? ViewToImage(v, 3) : 1;
    if (m < 1)
        m = 1;
    // x1 and y1 are the last pixels inside the box, hence the extra 1: with m = 1, a box from 10
    // to 20 invalidates 9 to 22.
    ViewInvalidateImageRect(g_rubber.document, g_rubber.frame, g_rubber.frame, g_rubber.x0 - m, g_rubber.y0 - m,
                            g_rubber.x1 + m + 1, g_rubber.y1 + m + 1);
}

// Ties the box to the current view's document and frame, or to 0 and 0 without a view. Showing and
// hiding both invalidate the box just passed, not the one stored before, so hiding needs the
// coordinates that were shown.
void ToolPreviewRubberRect(int x0, int y0, int x1, int y1, int show)
{
    ViewRecord *v = ViewCurrent();
    g_rubber.document = v ? v->document : 0;
    g_rubber.frame = v ? v->frame : 0;
    // The corners may come in either order, as when dragging leftwards: x0 = 30, x1 = 10 is stored
    // as 10 and 30.
    g_rubber.x0 = x0 < x1 ? x0 : x1;
    g_rubber.x1 = x0 < x1 ? x1 : x0;
    g_rubber.y0 = y0 < y1 ? y0 : y1;
    g_rubber.y1 = y0 < y1 ? y1 : y0;
    g_rubber.on = show;
    InvalidateRubber();
}

int ToolPreviewRubberShown(void) { return g_rubber.on; }

void ToolPreviewPaint(HDC dc, ViewRecord *view, int x, int y, int width, int height)
{
    (void)x, (void)y, (void)width, (void)height;
    // Several views may be painted through here; the outline belongs only to those on the document
    // and frame recorded when it was set.
    if (!dc || !view || !g_rubber.on || view->document != g_rubber.document || view->frame != g_rubber.frame)
        return;
    // Where ViewShowsBefore holds, the box is shifted by the frame's own x and y before scrolling
    // is taken off; if the frame is not found the shift stays 0.
    int ox = 0, oy = 0;
    if (ViewShowsBefore(view)) {
        KomaRecord *k = DocGetFrame(view->document, view->frame);
        if (k)
            ox = k->x, oy = k->y;
    }
    int l = ViewFromImage(view, g_rubber.x0 + ox - view->scrollX);
    int t = ViewFromImage(view, g_rubber.y0 + oy - view->scrollY);
    // The 1 is added before scaling, so the far edge falls after the whole last frame pixel at any
    // zoom.
    int r = ViewFromImage(view, g_rubber.x1 + 1 + ox - view->scrollX);
    int b = ViewFromImage(view, g_rubber.y1 + 1 + oy - view->scrollY);
    // XOR with white inverts the colours beneath, so drawing the same outline twice would restore
    // them.
    int old = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, l, t, r, b);
    // The old pen must be back in the context before DeleteObject, since a selected pen cannot be
    // deleted; the stock brush needs no deletion.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, old);
}

// ---- the selection's previews: not shown in the least form ----

void ToolPreviewShowSelFrame(ViewRecord *view, int x, int y, int width, int height, int show)
{
    (void)view, (void)x, (void)y, (void)width, (void)height, (void)show;
}
void ToolPreviewSetFloat(int x, int y, int width, int height, int show)
{
    (void)x, (void)y, (void)width, (void)height, (void)show;
}
void ToolPreviewSetFloatRotated(int x, int y, int width, int height, int show)
{
    (void)x, (void)y, (void)width, (void)height, (void)show;
}
void ToolPreviewSetFloatGradat(int x, int y, int width, int height, int show)
{
    (void)x, (void)y, (void)width, (void)height, (void)show;
}
// Neither the points nor the picture is read or kept, so the caller may release them straight
// after the call.
void ToolPreviewSetPolygon(int count, const POINT *points, int width, int pattern, int fillType, int brushType,
                           int hatch, const BMIF *picture, COLORREF lineColour, COLORREF fillColour, int xorFlag,
                           int show)
{
    (void)count, (void)points, (void)width, (void)pattern, (void)fillType, (void)brushType, (void)hatch;
    (void)picture, (void)lineColour, (void)fillColour, (void)xorFlag, (void)show;
}
void ToolPreviewSetOval(int x0, int y0, int x1, int y1, int width, int pattern, int fillType, int brushType,
                        int hatch, const BMIF *picture, COLORREF lineColour, COLORREF fillColour, int xorFlag,
                        int show)
{
    (void)x0, (void)y0, (void)x1, (void)y1, (void)width, (void)pattern, (void)fillType, (void)brushType;
    (void)hatch, (void)picture, (void)lineColour, (void)fillColour, (void)xorFlag, (void)show;
}
void ToolPreviewShowRotRect(ViewRecord *view, int x, int y, int width, int height, const POINT *pivot, double angle,
                            int show)
{
    (void)view, (void)x, (void)y, (void)width, (void)height, (void)pivot, (void)angle, (void)show;
}
