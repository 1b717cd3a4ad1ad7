/*
 * The freehand tools: pen, eraser (the pen with the colours swapped), airbrush, blur pen
 * and sharp pen. A stroke is collected while the button is held; only its newest piece is
 * put into the preview at each move (the renderer keeps what it painted in the view's
 * render cache), and the release records the history entry and draws the whole stroke
 * into the frame. The pen and the eraser show their tip under the pointer while idle.
 */
#include "../shell/shell.h"
#include "../shell/services.h"
#include "../shell/screen.h"
#include "../views/views.h"
#include "../history/hist.h"
#include "draw.h"
#include "tool_preview.h"

namespace {

enum PenKind { KindPen, KindEraser, KindAirBrush, KindBlur, KindSharp };

// The state of one family of tools (pen and eraser; airbrush; blur and sharp pen).
struct PenFamily {
    int open;           // a stroke is being drawn
    int fore;           // 1: the stroke uses the foreground colour, 0 the background colour
    int width;          // width taken when the preview was last switched on
    int lineEnd;        // line end taken then
    POINT dot;          // last position of the tip outline, (-1, -1) when none
    ViewRecord *dotView; // the view it was drawn in
    int dotWidth;       // width of the tip outline when last shown
    int dotEnd;         // its line end
};
PenFamily g_pen, g_spray, g_filter;

PenFamily *Family(int kind)
{
    return kind <= KindEraser ? &g_pen : kind == KindAirBrush ? &g_spray : &g_filter;
}

int TakeWidth(int kind) { return kind <= KindEraser ? IniGetLineWidth() : IniGetLineWidthSpecial(); }
int TakeEnd(int kind) { return kind <= KindEraser ? IniGetLineEnd() : IniGetLineEndSpecial(); }
int TakePattern(int kind) { return kind <= KindEraser ? IniGetLinePattern() : IniGetLinePatternSpecial(); }

// Nothing is drawn on a display of 256 colours or fewer in a view of another frame than
// the current view's.
int MayDraw(const ViewRecord *view)
{
    if (!view)
        return 0;
    if (ScrGetDisplayDepth() > 8)
        return 1;
    ViewRecord *c = ViewCurrent();
    return c && c->document == view->document && c->frame == view->frame;
}

} // namespace

void ToolPaintNow(int document, int frame)
{
    DocRecord *d = DocGet(document);
    if (!d)
        return;
    for (int i = 0; i < d->viewCount; i++)
        if (d->views[i]->frame == frame && d->views[i]->window)
            UpdateWindow(d->views[i]->window);
}

namespace {

void Bounds(int count, const POINT *p, int e, int *l, int *t, int *r, int *b)
{
    DrawBoundsOfPoints(count, p, l, t, r, b);
    *l -= e, *t -= e, *r += e, *b += e;
}

} // namespace

// The stroke of one tool over the view: the tail preview (commit 0) or the whole stroke
// into the view's frame (commit 1).
static void Stroke(int kind, ViewRecord *view, int count, const POINT *points, int commit, int show)
{
    if (!MayDraw(view) || count < 1)
        return;
    PenFamily *g = Family(kind);
    AttrShowPosSize(points[count - 1].x, points[count - 1].y, 0, 0);
    if (show) {
        g->width = TakeWidth(kind);
        if (kind != KindAirBrush)
            g->lineEnd = TakeEnd(kind);
    }
    int pattern = TakePattern(kind);
    COLORREF colour = ToolColour(g->fore);
    int e = (g->width + 5) / 2, l, t, r, b;
    int document = view->document, frame = view->frame;
    if (commit) {
        KomaRecord *k = DocGetFrame(document, frame);
        if (!k)
            return;
        switch (kind) {
        case KindPen:
        case KindEraser:
            DrawImagePolyline(k->image, k->alpha, count, points, g->width, pattern, g->lineEnd, colour);
            break;
        case KindAirBrush:
            DrawImageSpray(k->image, k->alpha, count, points, g->width, colour);
            break;
        case KindBlur:
            DrawImageBlurStroke(k->image, count, points, g->width, pattern, g->lineEnd);
            break;
        default:
            DrawImageSharpStroke(k->image, count, points, g->width, pattern, g->lineEnd);
            break;
        }
        Bounds(count, points, e, &l, &t, &r, &b);
        ViewUpdateChangedRect(view, l, t, r, b);
        ViewInvalidateFrom(document, frame);
        return;
    }
    const POINT *tail = count > 2 ? points + count - 2 : points;
    int n = count > 2 ? 2 : count;
    switch (kind) {
    case KindPen:
    case KindEraser:
        ToolPreviewSetStrokeTail(document, frame, tail, n, g->width, pattern, g->lineEnd, colour, show);
        break;
    case KindAirBrush:
        ToolPreviewSetSprayTail(document, frame, tail, n, g->width, colour, show);
        break;
    case KindBlur:
        ToolPreviewSetBlurTail(document, frame, tail, n, g->width, pattern, g->lineEnd, show);
        break;
    default:
        ToolPreviewSetSharpTail(document, frame, tail, n, g->width, pattern, g->lineEnd, show);
        break;
    }
    Bounds(n, tail, e, &l, &t, &r, &b);
    ViewInvalidateImageRect(document, frame, frame, l, t, r, b);
    if (show)
        ToolPaintNow(document, frame);
}

void ToolPenStroke(ViewRecord *view, int count, const POINT *points, int commit, int show)
{
    Stroke(KindPen, view, count, points, commit, show);
}

void ToolAirBrushStroke(ViewRecord *view, int count, const POINT *points, int commit, int show)
{
    Stroke(KindAirBrush, view, count, points, commit, show);
}

void ToolFilterPenStroke(int blur, ViewRecord *view, int count, const POINT *points, int commit, int show)
{
    Stroke(blur ? KindBlur : KindSharp, view, count, points, commit, show);
}

void ToolPenShowDot(ViewRecord *view, int x, int y, int show)
{
    if (!MayDraw(view))
        return;
    AttrShowPosSize(x, y, 0, 0);
    if (show) {
        g_pen.dotWidth = IniGetLineWidth();
        g_pen.dotEnd = IniGetLineEnd();
    }
    int e = (g_pen.dotWidth + 5) / 2;
    ToolPreviewSetDot(view->document, view->frame, x, y, g_pen.dotWidth, g_pen.dotEnd, ToolColour(g_pen.fore), show);
    ViewInvalidateImageRect(view->document, view->frame, view->frame, x - e, y - e, x + e, y + e);
}

static void Refresh(HWND window, int width)
{
    ViewRecord *view = ViewFromWindow(window);
    if (!view || PenPointsCount() < 1)
        return;
    int l, t, r, b;
    Bounds(PenPointsCount(), PenPointsData(), (width + 5) / 2, &l, &t, &r, &b);
    ViewUpdateChangedRect(view, l, t, r, b);
    ViewInvalidateFrom(view->document, view->frame);
}

void ToolPenRefresh(HWND window) { Refresh(window, IniGetLineWidth()); }
void ToolAirBrushRefresh(HWND window) { Refresh(window, IniGetLineWidthSpecial()); }

// ---- the handlers, shared by the five tools ----

namespace {

// The pen outline off at its last position (pen and eraser). The view it was shown for
// may have been closed since (its record freed): the outline's own record then says
// where it was.
void DotOff(void)
{
    if (!g_pen.dotView || g_pen.dot.x == -1)
        return;
    if (ViewIndexOf(g_pen.dotView) >= 0) {
        ToolPenShowDot(g_pen.dotView, g_pen.dot.x, g_pen.dot.y, 0);
        return;
    }
    const ToolPreviewRecord *r = ToolPreviewGet(ToolPreviewDot);
    int document = r->document, frame = r->frame, x = r->x0, y = r->y0, e = (r->width + 5) / 2;
    if (document < 0)
        return;
    ToolPreviewSetDot(document, frame, x, y, r->width, r->lineEnd, r->colour, 0);
    ViewInvalidateImageRect(document, frame, frame, x - e, y - e, x + e, y + e);
}

int Select(int kind)
{
    PenFamily *g = Family(kind);
    g->dot = {-1, -1};
    g->dotView = nullptr;
    g->open = 0;
    g->fore = kind == KindEraser ? 0 : 1;
    return 1;
}

void RefreshFor(int kind, HWND v)
{
    if (kind <= KindEraser)
        ToolPenRefresh(v);
    else
        ToolAirBrushRefresh(v);
}

int Down(int kind, HWND v, int x, int y, int button)
{
    PenFamily *g = Family(kind);
    ViewRecord *view = ViewFromWindow(v);
    if (g->open) {
        // the other button during a stroke cancels it and cleans the caches
        Stroke(kind, view, PenPointsCount(), PenPointsData(), 0, 0);
        if (kind <= KindEraser)
            DotOff();
        RefreshFor(kind, v);
        PenPointsClear();
        g->open = 0;
        return 0;
    }
    PenPointsClear();
    g->fore = kind == KindEraser ? !button : button;
    g->open = 1;
    PenPointsAdd(x, y);
    if (kind <= KindEraser)
        DotOff();
    Stroke(kind, view, PenPointsCount(), PenPointsData(), 0, 1);
    return 1;
}

int Move(int kind, HWND v, int x, int y)
{
    int n = PenPointsCount();
    if (!Family(kind)->open || n < 1)
        return 1;
    const POINT *last = PenPointsData() + n - 1;
    if (last->x == x && last->y == y)
        return 1;
    ViewRecord *view = ViewFromWindow(v);
    Stroke(kind, view, n, PenPointsData(), 0, 0);
    PenPointsAdd(x, y);
    Stroke(kind, view, PenPointsCount(), PenPointsData(), 0, 1);
    return 1;
}

int Up(int kind, HWND v)
{
    PenFamily *g = Family(kind);
    ViewRecord *view = ViewFromWindow(v);
    int n = PenPointsCount();
    if (!g->open || n < 1) {
        g->open = 0;
        return 1;
    }
    const POINT *p = PenPointsData();
    Stroke(kind, view, n, p, 0, 0);
    if (kind <= KindEraser)
        DotOff();
    if (view) {
        BusySet(AppMainWindow(), 1);
        int document = view->document, frame = view->frame;
        int width = TakeWidth(kind), pattern = TakePattern(kind), lineEnd = TakeEnd(kind);
        COLORREF colour = ToolColour(g->fore);
        if (kind <= KindEraser)
            HistAddPen(document, frame, width, pattern, lineEnd, colour, n, p);
        else if (kind == KindAirBrush)
            HistAddSpray(document, frame, width, colour, n, p);
        else if (kind == KindBlur)
            HistAddBlurPen(document, frame, width, pattern, lineEnd, n, p);
        else
            HistAddSharpPen(document, frame, width, pattern, lineEnd, n, p);
        Stroke(kind, view, n, PenPointsData(), 1, 1);
        BusySet(AppMainWindow(), 0);
    }
    g->open = 0;
    return 1;
}

int Cursor(void)
{
    int x, y;
    ViewRecord *view = ViewGetUnderCursor(&x, &y);
    if (g_pen.open || !view || !DocGetFrame(view->document, view->frame)) {
        g_pen.dot = {-1, -1};
        g_pen.dotView = nullptr;
        return 0;
    }
    if (g_pen.dotView == view && g_pen.dot.x == x && g_pen.dot.y == y)
        return 0;
    DotOff();
    g_pen.dot = {x, y};
    g_pen.dotView = view;
    ToolPenShowDot(view, x, y, 1);
    return 0;
}

int Deselect(int kind)
{
    PenFamily *g = Family(kind);
    if (kind <= KindEraser)
        DotOff();
    g->dot = {-1, -1};
    g->dotView = nullptr;
    return 1;
}

} // namespace

#define SK_PEN_HANDLERS(Name, kind) \
    int Tool##Name##Select(void) { return Select(kind); } \
    int Tool##Name##Down(HWND v, int x, int y, int button) { return Down(kind, v, x, y, button); } \
    int Tool##Name##Move(HWND v, int x, int y, int inside) { return (void)inside, Move(kind, v, x, y); } \
    int Tool##Name##Up(HWND v, int x, int y, int button) { return (void)x, (void)y, (void)button, Up(kind, v); } \
    int Tool##Name##Deselect(void) { return Deselect(kind); }

SK_PEN_HANDLERS(Pen, KindPen)
SK_PEN_HANDLERS(Eraser, KindEraser)
SK_PEN_HANDLERS(AirBrush, KindAirBrush)
SK_PEN_HANDLERS(BokashiPen, KindBlur)
SK_PEN_HANDLERS(SharpPen, KindSharp)

int ToolPenCursor(int x, int y) { return (void)x, (void)y, Cursor(); }
int ToolEraserCursor(int x, int y) { return (void)x, (void)y, Cursor(); }
