/*
 * The spline tool: control points are clicked with one button, the curve through the
 * midpoints of the control polygon follows the pointer as a preview, and a click of the
 * other button commits it (two or more points). The committed curve ends at the midpoint
 * of the last two clicks, as its preview did.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../history/hist.h"
#include "draw.h"
#include "tool_preview.h"

namespace {

int g_splinePrimary;  // the curve started with the primary button
int g_splineShown;    // a curve preview is shown
int g_splineRubber;   // it includes the rubber point
POINT g_splineAt;     // the rubber point

} // namespace

// The bounding box of the list's points.
void ToolSplineBounds(int count, const POINT *points, int *l, int *t, int *r, int *b)
{
    DrawBoundsOfPoints(count, points, l, t, r, b);
}

void ToolSplineDraw(int endFlag, int wholeFlag, int commit, int show)
{
    int n = PenPointsCount();
    if (n < 1)
        return;
    int document, frame;
    ToolCurrentTarget(&document, &frame);
    KomaRecord *k = DocGetFrame(document, frame);
    const POINT *p = PenPointsData();
    if (n >= 2)
        AttrShowPosSize(p[n - 2].x, p[n - 2].y, p[n - 1].x - p[n - 2].x, p[n - 1].y - p[n - 2].y);
    else
        AttrShowPosSize(p[0].x, p[0].y, 0, 0);
    int width = IniGetLineWidth(), pattern = IniGetLinePattern(), lineEnd = IniGetLineEnd();
    COLORREF colour = ToolColour(g_splinePrimary);
    int l, t, r, b, m = (3 * width + 3) / 4;
    ToolSplineBounds(n, p, &l, &t, &r, &b);
    l -= m, t -= m, r += m + 5, b += m + 5;
    if (!commit) {
        ToolPreviewSetSpline(document, frame, n, p, width, pattern, lineEnd, colour, endFlag, wholeFlag, show);
        ViewInvalidateImageRect(document, frame, frame, l, t, r, b);
        return;
    }
    if (!k)
        return;
    DrawImageSpline(k->image, k->alpha, n, p, width, pattern, lineEnd, colour, endFlag, wholeFlag);
    ViewUpdateChangedRect(ViewCurrent(), l, t, r, b);
    ViewInvalidateChangedRect(document, frame, frame, l, t, r, b);
}

namespace {

// Switches the curve preview off with the points it was shown with.
void SplineOff(void)
{
    if (!g_splineShown)
        return;
    if (g_splineRubber && PenPointsAdd(g_splineAt.x, g_splineAt.y)) {
        ToolSplineDraw(1, 1, 0, 0);
        PenPointsDropLast();
    } else {
        ToolSplineDraw(1, 1, 0, 0);
    }
    g_splineShown = g_splineRubber = 0;
}

} // namespace

int ToolSplineMove(HWND v, int x, int y, int inside)
{
    int changed = ToolFollowPointer(&x, &y);
    if (PenPointsCount() < 1 || (!inside && !changed && !ToolPointerInside(v)))
        return 1;
    SplineOff();
    if (PenPointsAdd(x, y)) {
        g_splineAt = {x, y};
        g_splineShown = g_splineRubber = 1;
        ToolSplineDraw(1, 1, 0, 1);
        PenPointsDropLast();
    }
    return 1;
}

int ToolSplineUp(HWND v, int x, int y, int button)
{
    int n = PenPointsCount();
    if (n == 0) {
        g_splinePrimary = button;
        g_splineShown = g_splineRubber = 0;
    }
    if (!ToolPointerInside(v)) {
        SplineOff();
        return 1;
    }
    if (button == g_splinePrimary) {
        const POINT *p = PenPointsData();
        if (n == 0 || p[n - 1].x != x || p[n - 1].y != y) {
            SplineOff();
            PenPointsAdd(x, y);
            AttrShowPosSize(x, y, 0, 0);
            g_splineShown = 1;
            ToolSplineDraw(1, 1, 0, 1);
        }
        return 0;
    }
    SplineOff();
    if (n >= 3) {
        const POINT *p = PenPointsData();
        PenPointsSet(n - 1, (p[n - 1].x + p[n - 2].x + 1) / 2, (p[n - 1].y + p[n - 2].y + 1) / 2);
    }
    if (n >= 2) {
        int document, frame;
        ToolCurrentTarget(&document, &frame);
        BusySet(AppMainWindow(), 1);
        HistAddSpline(document, frame, IniGetLineWidth(), IniGetLinePattern(), IniGetLineEnd(),
                      ToolColour(g_splinePrimary), n, PenPointsData());
        ToolSplineDraw(0, 1, 1, 1);
        BusySet(AppMainWindow(), 0);
    }
    PenPointsClear();
    return 1;
}
