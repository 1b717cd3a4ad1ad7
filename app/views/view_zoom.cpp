/*
 * Zoom and pan: the Zoom and Pan tools, Redraw (100 %), RedrawMatch (fit to the window)
 * and the shell's view keys all end in one zoom-and-centre operation.
 */
#include "view_internal.h"

// Changes the zoom and scroll of a view from tool drags and shell commands. ViewZoomDown stores
// the press as the first point, ViewZoomMove keeps the opposite corner as the second and previews
// the rectangle, and the release goes through ZoomOrPanUp to ViewZoomTo. The fit functions end
// there too, while ViewZoomReset sets 100 percent directly. The tool steps share the pen points
// and g_zoomButton, so a press has to come before the moves.
static int g_zoomButton; // button of the Zoom tool's press: 1 primary, 0 secondary

int ViewZoomStepIn(int zoom)
{
    // Steps are 1 up to 9, 10 below 100 and 100 from there: 9 gives 10, 95 gives 105, and 3150 is
    // held at 3200.
    int z = zoom + (zoom <= 9 ? 1 : zoom < 100 ? 10 : 100);
    return z > VIEW_ZOOM_MAX ? VIEW_ZOOM_MAX : z;
}

int ViewZoomStepOut(int zoom)
{
    // The limits include 10 and 100, so stepping out retraces stepping in: 200, 100, 90 and 10, 9.
    // A result of 0 or less becomes 1.
    int z = zoom - (zoom <= 10 ? 1 : zoom <= 100 ? 10 : 100);
    return z <= 0 ? 1 : z;
}

int ViewZoomQuantise(int z)
{
    // The sign only tells which way a rectangle was drawn. The rest is rounded down to one step:
    // -250 gives 200, 47 gives 40, 7 stays.
    if (z < 0)
        z = -z;
    if (z > 9)
        z = z >= 100 ? z / 100 * 100 : z / 10 * 10;
    return z;
}

int ViewToImage(HWND window, int v)
{
    ViewRecord *view = ViewFromWindow(window);
    // A window without a view of its own is converted with the current view's zoom.
    return ViewToImage(view && view->window == window ? view : ViewCurrent(), v);
}

void ViewGetScroll(HWND window, int *x, int *y)
{
    ViewRecord *view = ViewFromWindow(window);
    *x = view ? view->scrollX : 0;
    *y = view ? view->scrollY : 0;
}

void ViewZoomTo(ViewRecord *view, int x1, int y1, int x2, int y2, int cw, int ch, int step, int in)
{
    if (!view)
        return;
    // Equal corners mean a click: the zoom moves one step if asked, and the point is centred.
    if (x1 == x2 && y1 == y2) {
        if (in) {
            if (step)
                view->zoom = ViewZoomStepIn(view->zoom);
            if (view->zoom > VIEW_ZOOM_MAX)
                view->zoom = VIEW_ZOOM_MAX;
        } else {
            if (step)
                view->zoom = ViewZoomStepOut(view->zoom);
            if (view->zoom <= 0)
                view->zoom = 1;
        }
        // Needs the new zoom already set. At 200 percent a client 400 wide shows 200 picture
        // pixels, so centring x 300 scrolls to 200.
        view->scrollX = x1 - ViewToImage(view, cw / 2);
        view->scrollY = y1 - ViewToImage(view, ch / 2);
    } else {
        // The side that fits less decides. A 300 by 60 rectangle in a 400 by 300 client gives 133
        // and 500, rounded to 100 and 500, so 100 is used. A side of zero length is treated as one
        // pixel, which avoids a division by zero.
        int zx = x1 != x2 ? (int)((long long)cw * 100 / (x1 - x2)) : cw * 100;
        int zy = y1 != y2 ? (int)((long long)ch * 100 / (y1 - y2)) : ch * 100;
        zx = ViewZoomQuantise(zx);
        zy = ViewZoomQuantise(zy);
        int z = zx < zy ? zx : zy;
        view->zoom = z <= 0 ? 1 : z > VIEW_ZOOM_MAX ? VIEW_ZOOM_MAX : z;
        view->scrollX = (x1 + x2 - ViewToImage(view, cw)) / 2;
        view->scrollY = (y1 + y2 - ViewToImage(view, ch)) / 2;
    }
    ViewUpdateScroll(view, 0);
    if (view->scrollX != view->paintedScrollX || view->scrollY != view->paintedScrollY ||
        view->zoom != view->paintedZoom) {
        if (view == ViewCurrent())
            AttrShowZoom(view->zoom);
        ViewInvalidate(view);
    }
}

void ViewZoomCurrentTo(HWND window, int x1, int y1, int x2, int y2, int cw, int ch, int step, int in)
{
    (void)window;
    ViewZoomTo(ViewCurrent(), x1, y1, x2, y2, cw, ch, step, in);
}

int ViewZoomDown(HWND window, int x, int y, int button)
{
    (void)window;
    if (PenPointsCount() > 0) {
        // a second button during the drag cancels it
        if (PenPointsCount() >= 2) {
            // The preview is taken off before the points that describe it are dropped by
            // OnButtonDown on the 0 answer.
            POINT *p = PenPointsData();
            ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 0);
        }
        return 0;
    }
    g_zoomButton = button;
    AttrShowPosSize(x, y, 0, 0);
    PenPointsClear();
    PenPointsAdd(x, y);
    return 1;
}

int ViewZoomMove(HWND window, int x, int y, int inside)
{
    (void)window, (void)inside;
    // The secondary button draws no rectangle; its drag only shows the position.
    if (!g_zoomButton) {
        AttrShowPosSize(x, y, 0, 0);
        return 1;
    }
    POINT *p = PenPointsData();
    if (!p || PenPointsCount() < 1)
        return 1;
    if (PenPointsCount() >= 2 && p[1].x == x && p[1].y == y)
        return 1;
    AttrShowPosSize(p[0].x, p[0].y, x - p[0].x, y - p[0].y);
    // The old rectangle has to be erased before its corner is overwritten, as its place is known
    // only from the points.
    if (PenPointsCount() >= 2)
        ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 0);
    PenPointsSet(1, x, y);
    // On the first move only the press point exists, so the corner is added; later moves replace
    // it. The data pointer is then fetched again, since adding may move the array.
    if (PenPointsCount() < 2)
        PenPointsAdd(x, y);
    p = PenPointsData();
    ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 1);
    return 1;
}

static int ZoomOrPanUp(HWND window, int x, int y, int button, int zoom)
{
    POINT *p = PenPointsData();
    int count = PenPointsCount();
    if (zoom && button && count >= 2)
        ToolPreviewRubberRect(p[0].x, p[0].y, p[1].x, p[1].y, 0);
    int sx = x, sy = y;
    if (zoom && button && count >= 1) {
        sx = p[0].x, sy = p[0].y;
        // Up to 5 picture pixels on both axes count as a click: from 100 to 104 zooms a step at
        // the release point, from 100 to 106 fits the rectangle.
        if ((sx - x) * (sx - x) <= 25 && (sy - y) * (sy - y) <= 25)
            sx = x, sy = y; // a click
    }
    AttrShowPosSize(sx, sy, x - sx, y - sy);
    ViewRecord *current = ViewCurrent();
    if (current && ViewShowsBefore(current)) {
        KomaRecord *k = DocGetFrame(current->document, current->frame);
        if (k) {
            // Puts back the frame position that FramePoint took off, because the scroll of a
            // composite is counted on the canvas.
            sx += k->x, sy += k->y;
            x += k->x, y += k->y;
        }
    }
    int cw = 0, ch = 0;
    RECT r;
    if (window && GetClientRect(window, &r))
        cw = r.right, ch = r.bottom;
    // For Pan both points are equal and the step is 0, so ViewZoomTo only centres the point and
    // keeps the zoom.
    ViewZoomCurrentTo(window, sx, sy, x, y, cw, ch, zoom, button);
    return 1;
}

int ViewZoomUp(HWND window, int x, int y, int flag) { return ZoomOrPanUp(window, x, y, flag, 1); }

int ViewPanUp(HWND window, int x, int y, int flag) { return ZoomOrPanUp(window, x, y, flag, 0); }

void ViewZoomReset(void)
{
    ViewRecord *view = ViewCurrent();
    if (!view)
        return;
    view->paintedZoom = view->zoom;
    view->zoom = 100;
    AttrShowZoom(100);
    ViewUpdateScroll(view, 0);
    ViewInvalidate(view);
}

void ViewZoomFitRecord(ViewRecord *view)
{
    if (!view || ViewGetList()->count == 0)
        return;
    DocRecord *d = DocGet(view->document);
    KomaRecord *k = DocGetFrame(view->document, view->frame);
    if (!d || !k)
        return;
    int w = k->width, h = k->height;
    // A composite covers the whole canvas, so that size is fitted instead of the frame's.
    if (ViewShowsBefore(view) && d->frameCount > 0)
        w = d->canvasWidth, h = d->canvasHeight;
    RECT r;
    GetClientRect(view->window, &r);
    // The picture is passed as a rectangle from 0,0. A client 800 wide counts as 801, and a
    // picture 300 wide gives 267, rounded down to 200 so that it fits.
    ViewZoomTo(view, 0, 0, w, h, r.right - r.left + 1, r.bottom - r.top + 1, 1, 1);
}

void ViewZoomFit(HWND window)
{
    ViewRecord *view = ViewFromWindow(window);
    // There is no fallback to the current view here: a window without its own view changes
    // nothing.
    if (view && view->window == window)
        ViewZoomFitRecord(view);
}

void ViewZoomFitCurrent(void) { ViewZoomFitRecord(ViewCurrent()); }
