/*
 * The line, rectangle, oval, fan and polygon tools. Each keeps its points in the stroke
 * point list, shows the shape as a preview while the user drags or clicks, and on
 * completion records the history entry first and then draws the shape into the frame
 * through the drawing engine, so undo and redo draw exactly what the tool drew.
 *
 * Drag tools (line, rectangle, oval): press, drag, release; the other button pressed
 * during the drag cancels. Click tools (fan, polygon): the fixed points are 0..count-1 of
 * the list and the rubber point that follows the pointer is kept apart until it is fixed.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../views/views.h"
#include "../history/hist.h"
#include "draw.h"
#include "tool_preview.h"

#include <math.h>

namespace {

// What a gesture remembered at its start.
struct Gesture {
    int primary; // 1 when started with the primary button
    int shift;   // Shift held at the start (oval, fan)
};
Gesture g_line, g_rect, g_circle, g_ougi, g_poly;

// The rubber point of the click tools while it is shown.
struct Rubber {
    int on;   // the preview with the rubber point is shown
    POINT at; // its position
};
Rubber g_ougiRubber, g_polyRubber;

int Half(int width) { return (3 * width + 3) / 4; }

// Settings of the filled shapes, read at each draw.
struct FillAttrs {
    int width, pattern, fillType, brushType, hatch; // pen width 0 when filled
    const BMIF *picture;                            // brush picture or null
    COLORREF line, fill;                            // colours by the starting button
};
void ReadFill(int primary, FillAttrs *a)
{
    a->fillType = IniGetFillType();
    a->width = a->fillType != 0 ? 0 : IniGetLineWidth();
    a->pattern = IniGetLinePattern();
    a->brushType = IniGetBrushType();
    a->hatch = IniGetBrushHatch();
    a->picture = a->brushType == 2 ? IniGetBrushPicture() : nullptr;
    a->line = ToolColour(primary);
    a->fill = ToolColour(!primary);
}

KomaRecord *TargetFrame(int *document, int *frame)
{
    ToolCurrentTarget(document, frame);
    return DocGetFrame(*document, *frame);
}

// After a committed shape: the caches and views of the frame over the area.
void Changed(int document, int frame, int x1, int y1, int x2, int y2)
{
    ViewUpdateChangedRect(ViewCurrent(), x1, y1, x2, y2);
    ViewInvalidateChangedRect(document, frame, frame, x1, y1, x2, y2);
}

void Busy(int on) { BusySet(AppMainWindow(), on); }

} // namespace

// ---- shape helpers shared with the transparency tools ----

void ToolCircleBox(int x0, int y0, int x1, int y1, RECT *box, int circle)
{
    if (!circle) {
        box->left = x0 < x1 ? x0 : x1;
        box->right = x0 < x1 ? x1 : x0;
        box->top = y0 < y1 ? y0 : y1;
        box->bottom = y0 < y1 ? y1 : y0;
        return;
    }
    double dx = x1 - x0, dy = y1 - y0, r = sqrt(dx * dx + dy * dy);
    box->left = (LONG)(x0 - r + 0.5);
    box->top = (LONG)(y0 - r + 0.5);
    box->right = (LONG)(x0 - r + 2 * r + 0.5);
    box->bottom = (LONG)(y0 - r + 2 * r + 0.5);
}

int ToolOugiPoints(POINT *out, int shift)
{
    int n = PenPointsCount();
    const POINT *p = PenPointsData();
    if (n > 4)
        n = 4;
    if (shift || n != 3) {
        for (int i = 0; i < n; i++)
            out[i] = p[i];
        return n;
    }
    // the centre: where the perpendicular bisectors of P2P0 and P2P1 meet
    DrawRealPoint a = {(p[2].x + p[0].x) / 2.0, (p[2].y + p[0].y) / 2.0};
    DrawRealPoint da = {-(double)(p[0].y - p[2].y), (double)(p[0].x - p[2].x)};
    DrawRealPoint b = {(p[2].x + p[1].x) / 2.0, (p[2].y + p[1].y) / 2.0};
    DrawRealPoint db = {-(double)(p[1].y - p[2].y), (double)(p[1].x - p[2].x)};
    DrawRealPoint c;
    if (!DrawLineIntersect(a, da, b, db, &c)) {
        out[0] = p[2], out[1] = p[0], out[2] = p[0];
        return 3;
    }
    POINT centre = {(LONG)lround(c.x), (LONG)lround(c.y)};
    double a1 = DrawVectorAngle(centre, p[1]);
    double r0 = fmod(DrawVectorAngle(centre, p[0]) - a1 + 720.0, 360.0);
    double r2 = fmod(DrawVectorAngle(centre, p[2]) - a1 + 720.0, 360.0);
    out[0] = centre;
    if (r2 <= r0)
        out[1] = p[0], out[2] = p[1];
    else
        out[1] = p[1], out[2] = p[0];
    return 3;
}

// ---- Line ----

void ToolLineDraw(int commit, int show, int x0, int y0, int x1, int y1)
{
    int document, frame;
    KomaRecord *k = TargetFrame(&document, &frame);
    AttrShowPosSize(x0, y0, x1 - x0, y1 - y0);
    int width = IniGetLineWidth(), pattern = IniGetLinePattern(), lineEnd = IniGetLineEnd();
    COLORREF colour = ToolColour(g_line.primary);
    int m = Half(width);
    int l = (x0 < x1 ? x0 : x1) - m, t = (y0 < y1 ? y0 : y1) - m;
    int r = (x0 < x1 ? x1 : x0) + m + 2, b = (y0 < y1 ? y1 : y0) + m + 2;
    if (!commit) {
        POINT p[2] = {{x0, y0}, {x1, y1}};
        ToolPreviewSetPolyline(document, frame, p, 2, width, pattern, lineEnd, colour, show);
        ViewInvalidateImageRect(document, frame, frame, l, t, r, b);
        return;
    }
    if (!k)
        return;
    DrawImageSegment(k->image, k->alpha, x0, y0, x1, y1, width, pattern, lineEnd, colour);
    Changed(document, frame, l, t, r, b);
}

// ---- Rect ----

void ToolRectDraw(int commit, int show, int x0, int y0, int x1, int y1)
{
    int document, frame;
    KomaRecord *k = TargetFrame(&document, &frame);
    AttrShowPosSize(x0, y0, x1 - x0, y1 - y0);
    FillAttrs a;
    ReadFill(g_rect.primary, &a);
    int m = Half(a.width);
    int l = (x0 < x1 ? x0 : x1) - m, t = (y0 < y1 ? y0 : y1) - m;
    int r = (x0 < x1 ? x1 : x0) + m + 2, b = (y0 < y1 ? y1 : y0) + m + 2;
    if (!commit) {
        ToolPreviewSetRect(document, frame, x0, y0, x1, y1, a.width, a.pattern, a.fillType, a.brushType, a.hatch,
                           a.picture, a.line, a.fill, 0, show);
        ViewInvalidateImageRect(document, frame, frame, l, t, r, b);
        return;
    }
    if (!k)
        return;
    DrawImageRect(k->image, k->alpha, x0, y0, x1, y1, a.width, a.pattern, a.fillType, a.brushType, a.hatch,
                  a.picture, a.line, a.fill);
    Changed(document, frame, l, t, r, b);
}

// ---- Circle ----

void ToolCircleDraw(int commit, int show, int x0, int y0, int x1, int y1)
{
    int document, frame;
    KomaRecord *k = TargetFrame(&document, &frame);
    AttrShowPosSize(x0, y0, x1 - x0, y1 - y0);
    FillAttrs a;
    ReadFill(g_circle.primary, &a);
    RECT box;
    ToolCircleBox(x0, y0, x1, y1, &box, g_circle.shift);
    int m = Half(a.width);
    int l = box.left - m, t = box.top - m, r = box.right + m + 2, b = box.bottom + m + 2;
    if (!commit) {
        ToolPreviewSetOval(document, frame, box.left, box.top, box.right, box.bottom, a.width, a.pattern, a.fillType,
                           a.brushType, a.hatch, a.picture, a.line, a.fill, 0, show);
        ViewInvalidateImageRect(document, frame, frame, l, t, r, b);
        return;
    }
    if (!k)
        return;
    DrawImageOval(k->image, k->alpha, box.left, box.top, box.right, box.bottom, a.width, a.pattern, a.fillType,
                  a.brushType, a.hatch, a.picture, a.line, a.fill);
    Changed(document, frame, l, t, r, b);
}

// ---- the drag tools' handlers ----

namespace {

typedef void (*DragDraw)(int commit, int show, int x0, int y0, int x1, int y1);

int DragDown(Gesture *g, DragDraw draw, int x, int y, int button, int wantShift)
{
    if (PenPointsCount() != 0) {
        // the other button during a drag cancels the shape
        if (PenPointsCount() == 2) {
            POINT *p = PenPointsData();
            draw(0, 0, p[0].x, p[0].y, p[1].x, p[1].y);
        }
        return 0;
    }
    g->primary = button;
    g->shift = wantShift && GetKeyState(VK_SHIFT) < 0;
    PenPointsClear();
    PenPointsAdd(x, y);
    PenPointsAdd(x, y);
    draw(0, 1, x, y, x, y);
    return 1;
}

int DragMove(DragDraw draw, int x, int y)
{
    if (PenPointsCount() != 2)
        return 1;
    POINT *p = PenPointsData();
    draw(0, 0, p[0].x, p[0].y, p[1].x, p[1].y);
    ToolFollowPointer(&x, &y);
    PenPointsSet(1, x, y);
    p = PenPointsData();
    draw(0, 1, p[0].x, p[0].y, x, y);
    return 1;
}

} // namespace

int ToolLineDown(HWND v, int x, int y, int button)
{
    (void)v;
    int r = DragDown(&g_line, ToolLineDraw, x, y, button, 0);
    if (r)
        AttrShowPosSize(x, y, 0, 0);
    return r;
}

int ToolLineMove(HWND v, int x, int y, int inside)
{
    (void)v, (void)inside;
    return DragMove(ToolLineDraw, x, y);
}

int ToolLineUp(HWND v, int x, int y, int button)
{
    (void)v, (void)button;
    if (PenPointsCount() != 2)
        return 1;
    POINT *p = PenPointsData();
    ToolLineDraw(0, 0, p[0].x, p[0].y, p[1].x, p[1].y);
    PenPointsSet(1, x, y);
    p = PenPointsData();
    int document, frame;
    ToolCurrentTarget(&document, &frame);
    Busy(1);
    HistAddLine(document, frame, p[0].x, p[0].y, x, y, IniGetLineWidth(), IniGetLinePattern(), IniGetLineEnd(),
                ToolColour(g_line.primary));
    ToolLineDraw(1, 1, p[0].x, p[0].y, x, y);
    Busy(0);
    PenPointsClear();
    return 1;
}

int ToolRectDown(HWND v, int x, int y, int button)
{
    (void)v;
    return DragDown(&g_rect, ToolRectDraw, x, y, button, 0);
}

int ToolRectMove(HWND v, int x, int y, int inside)
{
    (void)v, (void)inside;
    return DragMove(ToolRectDraw, x, y);
}

int ToolRectUp(HWND v, int x, int y, int button)
{
    (void)v, (void)button;
    if (PenPointsCount() != 2)
        return 1;
    POINT *p = PenPointsData();
    ToolRectDraw(0, 0, p[0].x, p[0].y, p[1].x, p[1].y);
    if (p[1].x != x || p[1].y != y)
        PenPointsSet(1, x, y);
    p = PenPointsData();
    int x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y;
    int document, frame;
    ToolCurrentTarget(&document, &frame);
    FillAttrs a;
    ReadFill(g_rect.primary, &a);
    POINT ring[5] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    Busy(1);
    HistAddPolygon(document, frame, a.width, a.pattern, a.fillType, a.brushType, a.hatch, a.picture, a.line, a.fill,
                   5, ring);
    ToolRectDraw(1, 1, x0, y0, x1, y1);
    Busy(0);
    PenPointsClear();
    return 1;
}

int ToolCircleDown(HWND v, int x, int y, int button)
{
    (void)v;
    return DragDown(&g_circle, ToolCircleDraw, x, y, button, 1);
}

int ToolCircleMove(HWND v, int x, int y, int inside)
{
    (void)v, (void)inside;
    return DragMove(ToolCircleDraw, x, y);
}

int ToolCircleUp(HWND v, int x, int y, int button)
{
    (void)v, (void)button;
    if (PenPointsCount() != 2)
        return 1;
    POINT *p = PenPointsData();
    ToolCircleDraw(0, 0, p[0].x, p[0].y, p[1].x, p[1].y);
    PenPointsSet(1, x, y);
    p = PenPointsData();
    int x0 = p[0].x, y0 = p[0].y;
    int document, frame;
    ToolCurrentTarget(&document, &frame);
    FillAttrs a;
    ReadFill(g_circle.primary, &a);
    RECT box;
    ToolCircleBox(x0, y0, x, y, &box, g_circle.shift);
    Busy(1);
    HistAddCircle(document, frame, a.width, a.pattern, a.fillType, a.brushType, a.hatch, a.picture, a.line, a.fill,
                  box.left, box.top, box.right, box.bottom);
    ToolCircleDraw(1, 1, x0, y0, x, y);
    Busy(0);
    PenPointsClear();
    return 1;
}

// ---- Ougi ----

// Draws the fan of the list's points (count: fixed points, plus the rubber point when
// `rubber` is set).
void ToolOugiDraw(int commit, int show)
{
    int document, frame;
    KomaRecord *k = TargetFrame(&document, &frame);
    int n = PenPointsCount();
    if (n < 1)
        return;
    const POINT *p = PenPointsData();
    if (n >= 2)
        AttrShowPosSize(p[n - 2].x, p[n - 2].y, p[n - 1].x - p[n - 2].x, p[n - 1].y - p[n - 2].y);
    else
        AttrShowPosSize(p[0].x, p[0].y, 0, 0);
    FillAttrs a;
    ReadFill(g_ougi.primary, &a);
    POINT shape[4];
    int count = ToolOugiPoints(shape, g_ougi.shift);
    DrawBox box;
    DrawOugiBox(count, shape, a.width, &box);
    if (!commit) {
        ToolPreviewSetOugi(document, frame, count, shape, a.width, a.pattern, a.fillType, a.brushType, a.hatch,
                           a.picture, a.line, a.fill, show);
        ViewInvalidateImageRect(document, frame, frame, box.minX, box.minY, box.maxX + 2, box.maxY + 2);
        return;
    }
    if (!k)
        return;
    DrawImageOugi(k->image, k->alpha, count, shape, a.width, a.pattern, a.fillType, a.brushType, a.hatch, a.picture,
                  a.line, a.fill);
    Changed(document, frame, box.minX, box.minY, box.maxX + 2, box.maxY + 2);
}

namespace {

// Switches the preview with the rubber point off (when shown).
void OugiRubberOff(void)
{
    if (!g_ougiRubber.on)
        return;
    PenPointsAdd(g_ougiRubber.at.x, g_ougiRubber.at.y);
    ToolOugiDraw(0, 0);
    PenPointsDropLast();
    g_ougiRubber.on = 0;
}

} // namespace

int ToolOugiMove(HWND v, int x, int y, int inside)
{
    int changed = ToolFollowPointer(&x, &y);
    if (PenPointsCount() < 1 || (!inside && !changed && !ToolPointerInside(v)))
        return 1;
    OugiRubberOff();
    if (PenPointsAdd(x, y)) {
        g_ougiRubber.at = {x, y};
        g_ougiRubber.on = 1;
        ToolOugiDraw(0, 1);
        PenPointsDropLast();
    }
    return 1;
}

int ToolOugiUp(HWND v, int x, int y, int button)
{
    int n = PenPointsCount();
    if (n == 0) {
        g_ougi.primary = button;
        g_ougi.shift = GetKeyState(VK_SHIFT) < 0;
        g_ougiRubber.on = 0;
    }
    if (!ToolPointerInside(v)) {
        OugiRubberOff();
        return 1;
    }
    if (button != g_ougi.primary) {
        OugiRubberOff(); // the other button before the third point cancels
        return 1;
    }
    const POINT *p = PenPointsData();
    if (n > 0 && p[n - 1].x == x && p[n - 1].y == y)
        return 0;
    OugiRubberOff();
    PenPointsAdd(x, y);
    AttrShowPosSize(x, y, 0, 0);
    if (PenPointsCount() < 3)
        return 0;
    // the third point completes the fan
    int document, frame;
    ToolCurrentTarget(&document, &frame);
    FillAttrs a;
    ReadFill(g_ougi.primary, &a);
    POINT shape[4];
    int count = ToolOugiPoints(shape, g_ougi.shift);
    PenPointsSet(3, shape[0].x, shape[0].y);
    Busy(1);
    HistAddOugi(document, frame, a.width, a.pattern, a.fillType, a.brushType, a.hatch, a.picture, a.line, a.fill,
                count, shape);
    ToolOugiDraw(1, 1);
    Busy(0);
    PenPointsClear();
    return 1;
}

// ---- Poly ----

// Draws the polygon of the list's first `count` points closed by the first one.
void ToolPolyDraw(int commit, int show)
{
    int document, frame;
    KomaRecord *k = TargetFrame(&document, &frame);
    int n = PenPointsCount();
    if (n < 1)
        return;
    if (!PenPointsSet(n, PenPointsData()[0].x, PenPointsData()[0].y))
        return;
    const POINT *p = PenPointsData();
    if (n >= 2)
        AttrShowPosSize(p[n - 2].x, p[n - 2].y, p[n - 1].x - p[n - 2].x, p[n - 1].y - p[n - 2].y);
    else
        AttrShowPosSize(p[0].x, p[0].y, 0, 0);
    FillAttrs a;
    ReadFill(g_poly.primary, &a);
    int l, t, r, b;
    DrawBoundsOfPoints(n + 1, p, &l, &t, &r, &b);
    int m = Half(a.width);
    l -= m, t -= m, r += m + 1, b += m + 1;
    if (!commit) {
        ToolPreviewSetPolygon(document, frame, n + 1, p, a.width, a.pattern, a.fillType, a.brushType, a.hatch,
                              a.picture, a.line, a.fill, 0, show);
        ViewInvalidateImageRect(document, frame, frame, l, t, r, b);
        return;
    }
    if (!k)
        return;
    DrawImagePolygon(k->image, k->alpha, n + 1, p, a.width, a.pattern, a.fillType, a.brushType, a.hatch, a.picture,
                     a.line, a.fill);
    Changed(document, frame, l, t, r, b);
}

namespace {

int g_polyShown; // a polygon preview (fixed points, with the rubber point when it is on) is shown

// Switches the polygon preview off with the points it was shown with.
void PolyPreviewOff(void)
{
    if (!g_polyShown)
        return;
    if (g_polyRubber.on) {
        PenPointsAdd(g_polyRubber.at.x, g_polyRubber.at.y);
        ToolPolyDraw(0, 0);
        PenPointsDropLast();
    } else {
        ToolPolyDraw(0, 0);
    }
    g_polyRubber.on = 0;
    g_polyShown = 0;
}

} // namespace

int ToolPolyMove(HWND v, int x, int y, int inside)
{
    int changed = ToolFollowPointer(&x, &y);
    if (PenPointsCount() < 1 || (!inside && !changed && !ToolPointerInside(v)))
        return 1;
    PolyPreviewOff();
    if (PenPointsAdd(x, y)) {
        g_polyRubber.at = {x, y};
        g_polyRubber.on = 1;
        g_polyShown = 1;
        ToolPolyDraw(0, 1);
        PenPointsDropLast();
    }
    return 1;
}

int ToolPolyUp(HWND v, int x, int y, int button)
{
    int n = PenPointsCount();
    if (n == 0) {
        g_poly.primary = button;
        g_polyRubber.on = 0;
        g_polyShown = 0;
    }
    if (!ToolPointerInside(v)) {
        PolyPreviewOff();
        return 1;
    }
    if (button == g_poly.primary) {
        const POINT *p = PenPointsData();
        if (n == 0 || p[n - 1].x != x || p[n - 1].y != y) {
            PolyPreviewOff();
            PenPointsAdd(x, y);
            AttrShowPosSize(x, y, 0, 0);
            g_polyShown = 1;
            ToolPolyDraw(0, 1);
        }
        return 0;
    }
    // the other button closes the polygon (the click itself adds no vertex)
    PolyPreviewOff();
    if (n < 2)
        return 1;
    int document, frame;
    ToolCurrentTarget(&document, &frame);
    FillAttrs a;
    ReadFill(g_poly.primary, &a);
    const POINT *p = PenPointsData();
    PenPointsSet(n, p[0].x, p[0].y);
    p = PenPointsData();
    Busy(1);
    HistAddPolygon(document, frame, a.width, a.pattern, a.fillType, a.brushType, a.hatch, a.picture, a.line, a.fill,
                   n + 1, p);
    ToolPolyDraw(1, 1);
    Busy(0);
    PenPointsClear();
    return 1;
}
