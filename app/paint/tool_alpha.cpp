/*
 * The transparency tools: fill, pen, line, fan, rectangle, polygon, oval and blur pen
 * paint into the frame's 8-bit transparency plane instead of its colours, with the level,
 * width, operation and polygon mode of the four setting buttons, whose faces show those
 * values as text.
 */
#include "attr.h"

#include "../shell/services.h"
#include "../shell/settings.h"
#include "../shell/newpic.h"
#include "../views/views.h"
#include "../views/view_internal.h"
#include "../views/view_tools.h"
#include "../views/tiles.h"
#include "../history/hist.h"
#include "../shell/screen.h"
#include "draw.h"
#include "tool_preview.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { CmdAlphaLevel = 94, CmdAlphaWidth = 95, CmdAlphaMode = 96, CmdAlphaPoly = 97 };

static int Ja(void) { return AppIsJapanese(); }
static int Level(void) { return AppIni.AlphaNum < 0 ? 0 : AppIni.AlphaNum > 255 ? 255 : AppIni.AlphaNum; }
static int Width(void) { return AppIni.lineWidthAlpha < 1 ? 1 : AppIni.lineWidthAlpha > 30 ? 30 : AppIni.lineWidthAlpha; }
static int Mode(void) { return AppIni.AlphaOperation; }
static int FillKind(void) { return AppIni.AlphaAttrFill; }
static int ShapeWidth(void) { return FillKind() ? 0 : Width(); }

// ---- the setting buttons ----

const char *AlphaModeName(int mode)
{
    static const char *const en[3] = {"Put", "Add", "Sub"};
    static const char *const ja[3] = {"置換", "足し算", "引き算"};
    mode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
    return Ja() ? ja[mode] : en[mode];
}

const char *AlphaPolyName(int fill)
{
    if (Ja())
        return fill ? "面" : "線";
    return fill ? "Polygon" : "PolyLine";
}

void AlphaShowLevel(void)
{
    char text[16];
    int v = AppIni.AlphaNum;
    snprintf(text, sizeof text, "%5d", v < 0 ? 255 : v > 255 ? 0 : 255 - v);
    CmdSetButtonText(CmdAlphaLevel, "AlphaNum", 10, 10, text);
}

void AlphaShowWidth(void)
{
    char text[16];
    snprintf(text, sizeof text, "%5d", AppIni.lineWidthAlpha);
    CmdSetButtonText(CmdAlphaWidth, "AlphaNum", 10, 10, text);
}

void AlphaShowMode(void) { CmdSetButtonText(CmdAlphaMode, "AlphaNum", 10, 9, AlphaModeName(AppIni.AlphaOperation)); }
void AlphaShowPolyMode(void) { CmdSetButtonText(CmdAlphaPoly, "AlphaNum", 10, 9, AlphaPolyName(AppIni.AlphaAttrFill)); }

void ToolAlphaNumLevelRun(void)
{
    HWND pal = CmdGetPaletteWnd(1);
    if (!pal)
        return;
    int shown = 255 - Level();
    int r = GetIntDlg(pal, Ja() ? "透明度設定" : "A setup of transparency", "", shown, 0, 255, shown);
    if (r >= 0) {
        AppIni.AlphaNum = 255 - r;
        AlphaShowLevel();
    }
}

static POINT PickerPoint(HWND pal, int id)
{
    POINT pt;
    GetCursorPos(&pt);
    ScreenToClient(pal, &pt);
    CmdClampToButton(id, &pt);
    return pt;
}

static void WidthChosen(int v)
{
    AppIni.lineWidthAlpha = v;
    AlphaShowWidth();
    CmdInvalidateButton(CmdAlphaWidth);
}

void ToolAlphaNumWidthRun(void)
{
    HWND pal = CmdGetPaletteWnd(1);
    if (!pal)
        return;
    POINT pt = PickerPoint(pal, CmdAlphaWidth);
    ToolLineWidthPickerOpen(pal, pt.x, pt.y, WidthChosen);
}

static int g_wordPicker; /* 1 the operation picker is open, 2 the polygon-mode picker */

static void DrawWordItem(HDC dc, const PopupPickerItem *it)
{
    const char *word = g_wordPicker == 2 ? AlphaPolyName(it->value) : AlphaModeName(it->value);
    TextDraw(dc, it->contL, it->contT, word, 1.0, 1.0, 6, 12, 400, 0, 0, Ja() ? "ＭＳ ゴシック" : "MS Sans Serif", 0,
             GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE), 0, 0, 0);
}

static void ModeChosen(int v)
{
    AppIni.AlphaOperation = v;
    AlphaShowMode();
    CmdInvalidateButton(CmdAlphaMode);
}

static void PolyChosen(int v)
{
    // the button stores 0 or 1; a filled polygon draws with fill type 1
    AppIni.AlphaAttrFill = v;
    AlphaShowPolyMode();
    CmdInvalidateButton(CmdAlphaPoly);
}

static void OpenWordPicker(int which, int id, int count, PopupPickerSelectProc chosen)
{
    HWND pal = CmdGetPaletteWnd(1);
    if (!pal)
        return;
    POINT pt = PickerPoint(pal, id);
    PopupPickerItem items[3];
    memset(items, 0, sizeof items);
    for (int i = 0; i < count; i++)
        items[i].contentW = 53, items[i].contentH = 12, items[i].value = i;
    g_wordPicker = which;
    PopupPickerOpen(pal, pt.x, pt.y, 1, count, items, DrawWordItem, chosen);
}

void ToolAlphaNumModeRun(void) { OpenWordPicker(1, CmdAlphaMode, 3, ModeChosen); }
void ToolAlphaNumPolyRun(void) { OpenWordPicker(2, CmdAlphaPoly, 2, PolyChosen); }

// ---- common ----

// The grey of the previews: the level as it will land in the plane.
static COLORREF Grey(void)
{
    int v = Level();
    return RGB(v, v, v);
}

static KomaRecord *FrameOf(HWND v, int *doc, int *frame, ViewRecord **view)
{
    ViewRecord *vr = ViewFromWindow(v);
    if (!vr)
        vr = ViewCurrent();
    if (!vr)
        return nullptr;
    KomaRecord *k = DocGetFrame(vr->document, vr->frame);
    if (!k || !k->image)
        return nullptr;
    *doc = vr->document, *frame = vr->frame;
    if (view)
        *view = vr;
    return k;
}

/* the changed box: update the caches and repaint the views of the frame and later ones */
static void Finish(ViewRecord *view, int doc, int frame, int x0, int y0, int x1, int y1)
{
    ViewUpdateChangedRect(view, x0, y0, x1, y1);
    ViewInvalidateChangedRect(doc, frame, frame, x0, y0, x1, y1);
}

static void PointsBox(int count, const POINT *p, int *x0, int *y0, int *x1, int *y1)
{
    *x0 = *x1 = p[0].x, *y0 = *y1 = p[0].y;
    for (int i = 1; i < count; i++) {
        if (p[i].x < *x0) *x0 = p[i].x;
        if (p[i].x > *x1) *x1 = p[i].x;
        if (p[i].y < *y0) *y0 = p[i].y;
        if (p[i].y > *y1) *y1 = p[i].y;
    }
}

// The outline margin of the shapes: h on the left and top, h + 2 on the right and bottom
// covers the widest pen and the one-pixel outline of a filled shape.
static int ShapeMargin(void) { return (ShapeWidth() + 1) * 3 / 4; }

// On displays of 256 colours or fewer the pens show nothing in views of another frame
// than the current view's.
static int PenMayShowIn(int doc, int frame)
{
    if (ScrGetDisplayDepth() > 8)
        return 1;
    ViewRecord *c = ViewCurrent();
    return c && c->document == doc && c->frame == frame;
}

// ---- fill ----

int ToolAlphaFillUp(HWND v, int x, int y, int flag)
{
    (void)flag;
    if (!ToolPointerInside(v))
        return 1;
    AttrShowPosSize(x, y, 0, 0);
    int doc, frame;
    ViewRecord *view;
    KomaRecord *k = FrameOf(v, &doc, &frame, &view);
    if (!k || x < 0 || y < 0 || x >= k->width || y >= k->height)
        return 1;
    int x0, y0, x1, y1;
    Plane *old = nullptr;
    BusySet(AppMainWindow(), 1);
    int changed = AlphaFillFlood(k->image, &k->alpha, x, y, Level(), Mode(), &x0, &y0, &x1, &y1, 1, &old);
    if (changed) {
        HistAddAlphaFill(doc, frame, old, x, y, Level(), Mode(), x0, y0);
        ViewUpdateChangedRect(view, x0, y0, x1, y1);
        ViewInvalidateFrom(doc, frame);
    } else if (old) {
        PlaneFree(old);
    }
    BusySet(AppMainWindow(), 0);
    return 1;
}

// ---- pen and blur pen ----

static struct {
    int open;              /* a pen stroke runs */
    int blurOpen;          /* a blur-pen stroke runs */
    POINT dot;             /* the pen's pointer outline, (-1, -1) when none is shown */
    const ViewRecord *dotView; /* the view it was shown for (compared, never read) */
    int dotDoc, dotFrame;  /* the document and frame the outline's preview is set on */
    int dotWidth;          /* its width when shown */
    int dotLevel;          /* its level when shown */
} g_pen = {0, 0, {-1, -1}, nullptr, -1, -1, 0, 0};

// Shows (1) or removes (0) the preview of the stroke's newest piece: the last one or two
// points, grey in the level (the blur pen in middle grey). The renderer keeps each piece
// in the views' render caches, so the views paint at once before the next piece.
static void PenTail(int blur, int show)
{
    int n = PenPointsCount();
    if (n < 1)
        return;
    int doc, frame;
    ToolCurrentTarget(&doc, &frame);
    if (!PenMayShowIn(doc, frame))
        return;
    const POINT *tail = PenPointsData() + (n > 2 ? n - 2 : 0);
    int m = n > 2 ? 2 : n, w = Width(), e = (w + 5) / 2;
    ToolPreviewSetStrokeTail(doc, frame, tail, m, w, 0, 1, blur ? RGB(128, 128, 128) : Grey(), show);
    int x0, y0, x1, y1;
    PointsBox(m, tail, &x0, &y0, &x1, &y1);
    ViewInvalidateImageRect(doc, frame, frame, x0 - e, y0 - e, x1 + e, y1 + e);
    if (show)
        ToolPaintNow(doc, frame);
}

// The views of the frame repaint the stroke's box from the frame (the render caches
// still hold the previewed pieces).
static void PenRepaint(void)
{
    int n = PenPointsCount();
    ViewRecord *view = ViewCurrent();
    if (n < 1 || !view)
        return;
    int x0, y0, x1, y1, e = (Width() + 5) / 2;
    PointsBox(n, PenPointsData(), &x0, &y0, &x1, &y1);
    ViewUpdateChangedRect(view, x0 - e, y0 - e, x1 + e, y1 + e);
    ViewInvalidateFrom(view->document, view->frame);
}

static void DotShow(int doc, int frame, int x, int y, int show)
{
    int e = (g_pen.dotWidth + 5) / 2;
    ToolPreviewSetDot(doc, frame, x, y, g_pen.dotWidth, 1, RGB(g_pen.dotLevel, g_pen.dotLevel, g_pen.dotLevel), show);
    ViewInvalidateImageRect(doc, frame, frame, x - e, y - e, x + e, y + e);
}

// Removes the pen's pointer outline where it was shown; the position is forgotten.
static void DotOff(void)
{
    if (g_pen.dot.x != -1 && g_pen.dotDoc >= 0)
        DotShow(g_pen.dotDoc, g_pen.dotFrame, g_pen.dot.x, g_pen.dot.y, 0);
    g_pen.dot.x = g_pen.dot.y = -1;
    g_pen.dotView = nullptr;
    g_pen.dotDoc = g_pen.dotFrame = -1;
}

static int PenDown(int blur, int x, int y)
{
    int *open = blur ? &g_pen.blurOpen : &g_pen.open;
    if (*open) {
        // a second press during a stroke cancels it
        PenTail(blur, 0);
        PenRepaint();
        PenPointsClear();
        *open = 0;
        return 0;
    }
    if (!blur)
        DotOff();
    PenPointsClear();
    PenPointsAdd(x, y);
    *open = 1;
    PenTail(blur, 1);
    AttrShowPosSize(x, y, 0, 0);
    return 1;
}

static int PenMove(int blur, int x, int y)
{
    int n = PenPointsCount();
    if (!(blur ? g_pen.blurOpen : g_pen.open) || n < 1)
        return 1;
    ToolFollowPointer(&x, &y);
    POINT last = PenPointsData()[n - 1];
    if (last.x == x && last.y == y)
        return 1;
    PenTail(blur, 0);
    PenPointsAdd(x, y);
    PenTail(blur, 1);
    AttrShowPosSize(x, y, (int)0x80000000, (int)0x80000000);
    return 1;
}

static int PenUp(HWND v, int blur)
{
    int *open = blur ? &g_pen.blurOpen : &g_pen.open;
    if (!*open)
        return 1;
    PenTail(blur, 0);
    if (!blur)
        DotOff();
    int doc, frame;
    ViewRecord *view;
    KomaRecord *k = FrameOf(v, &doc, &frame, &view);
    int n = PenPointsCount();
    if (k && n > 0) {
        const POINT *p = PenPointsData();
        int w = Width(), g = (w + 5) / 2;
        BusySet(AppMainWindow(), 1);
        if (blur) {
            HistAddAlphaBlur(doc, frame, w, n, p);
            DrawPlaneBlurStroke(&k->alpha, k->width, k->height, n, p, w);
        } else {
            HistAddAlphaPen(doc, frame, w, 1, Level(), Mode(), n, p);
            DrawPlanePolyline(&k->alpha, k->width, k->height, n, p, w, 1, Level(), Mode());
        }
        int x0, y0, x1, y1;
        PointsBox(n, p, &x0, &y0, &x1, &y1);
        ViewUpdateChangedRect(view, x0 - g, y0 - g, x1 + g, y1 + g);
        ViewInvalidateFrom(doc, frame);
        BusySet(AppMainWindow(), 0);
    } else {
        PenRepaint();
    }
    *open = 0;
    return 1;
}

int ToolAlphaSelect(void)
{
    g_pen.open = 0;
    g_pen.dot.x = g_pen.dot.y = -1;
    g_pen.dotView = nullptr;
    g_pen.dotDoc = g_pen.dotFrame = -1;
    return 1;
}
int ToolAlphaDown(HWND v, int x, int y, int button) { return (void)v, (void)button, PenDown(0, x, y); }
int ToolAlphaMove(HWND v, int x, int y, int inside) { return (void)v, (void)inside, PenMove(0, x, y); }
int ToolAlphaUp(HWND v, int x, int y, int flag) { return (void)x, (void)y, (void)flag, PenUp(v, 0); }
int ToolAlphaDeselect(void)
{
    DotOff();
    return 1;
}

// The pen's pointer outline: a grey dot of the pen's width under the idle pointer.
// Returns 0 so that the command's own cursor shows.
int ToolAlphaCursor(int x, int y)
{
    (void)x, (void)y;
    int ix, iy;
    ViewRecord *view = ViewGetUnderCursor(&ix, &iy);
    if (g_pen.open || !view || !DocGetFrame(view->document, view->frame)) {
        // (forgotten, not removed: a stroke or the view's closing took it)
        g_pen.dot.x = g_pen.dot.y = -1;
        g_pen.dotView = nullptr;
        g_pen.dotDoc = g_pen.dotFrame = -1;
        return 0;
    }
    if (!PenMayShowIn(view->document, view->frame)) {
        DotOff();
        return 0;
    }
    if (g_pen.dotView == view && g_pen.dot.x == ix && g_pen.dot.y == iy && g_pen.dotWidth == Width() &&
        g_pen.dotLevel == Level())
        return 0;
    DotOff();
    g_pen.dot.x = ix, g_pen.dot.y = iy;
    g_pen.dotView = view;
    g_pen.dotDoc = view->document, g_pen.dotFrame = view->frame;
    g_pen.dotWidth = Width();
    g_pen.dotLevel = Level();
    DotShow(g_pen.dotDoc, g_pen.dotFrame, ix, iy, 1);
    AttrShowPosSize(ix, iy, 0, 0);
    return 0;
}

int ToolAlphaBpenSelect(void)
{
    g_pen.blurOpen = 0;
    return 1;
}
int ToolAlphaBpenDown(HWND v, int x, int y, int button) { return (void)v, (void)button, PenDown(1, x, y); }
int ToolAlphaBpenMove(HWND v, int x, int y, int inside) { return (void)v, (void)inside, PenMove(1, x, y); }
int ToolAlphaBpenUp(HWND v, int x, int y, int flag) { return (void)x, (void)y, (void)flag, PenUp(v, 1); }
int ToolAlphaBpenDeselect(void) { return 1; }

// ---- line, rectangle, oval ----

enum { BandLine, BandRect, BandOval };

static struct {
    int count;                  /* 0 or 2 points held */
    POINT p[2];                 /* the band's points */
    int shift;                  /* the oval: a circle around the first point */
} g_band;

// Shows (1) or removes (0) the band of the held points as its shape in grey.
static void BandPreview(int kind, int show)
{
    int doc, frame;
    ToolCurrentTarget(&doc, &frame);
    POINT a = g_band.p[0], b = g_band.p[1];
    COLORREF grey = Grey();
    int g = ShapeWidth(), f = FillKind(), h;
    int x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
    int y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
    if (kind == BandLine) {
        ToolPreviewSetPolyline(doc, frame, g_band.p, 2, Width(), 0, 1, grey, show);
        h = (3 * Width() + 3) / 4;
    } else if (kind == BandRect) {
        ToolPreviewSetRect(doc, frame, a.x, a.y, b.x, b.y, g, 0, f, 0, 0, nullptr, grey, grey, 0, show);
        h = ShapeMargin();
    } else {
        RECT box;
        ToolCircleBox(a.x, a.y, b.x, b.y, &box, g_band.shift);
        ToolPreviewSetOval(doc, frame, box.left, box.top, box.right, box.bottom, g, 0, f, 0, 0, nullptr, grey, grey, 0,
                           show);
        x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom;
        h = ShapeMargin();
    }
    ViewInvalidateImageRect(doc, frame, frame, x0 - h, y0 - h, x1 + h + 2, y1 + h + 2);
}

static int BandDown(int kind, int x, int y)
{
    if (g_band.count == 2) {
        // a second press during the drag removes the band and ends the gesture
        BandPreview(kind, 0);
        g_band.count = 0;
        return 0;
    }
    g_band.count = 2;
    g_band.p[0].x = g_band.p[1].x = x;
    g_band.p[0].y = g_band.p[1].y = y;
    g_band.shift = kind == BandOval && GetKeyState(VK_SHIFT) < 0;
    BandPreview(kind, 1);
    AttrShowPosSize(x, y, 0, 0);
    return 1;
}

static int BandMove(int kind, int x, int y)
{
    if (g_band.count != 2)
        return 1;
    BandPreview(kind, 0);
    ToolFollowPointer(&x, &y);
    g_band.p[1].x = x, g_band.p[1].y = y;
    BandPreview(kind, 1);
    AttrShowPosSize(g_band.p[0].x, g_band.p[0].y, x - g_band.p[0].x, y - g_band.p[0].y);
    return 1;
}

static int BandUp(HWND v, int kind, int x, int y)
{
    if (g_band.count != 2)
        return 1;
    BandPreview(kind, 0);
    g_band.p[1].x = x, g_band.p[1].y = y;
    g_band.count = 0;
    int doc, frame;
    ViewRecord *view;
    KomaRecord *k = FrameOf(v, &doc, &frame, &view);
    if (!k)
        return 1;
    POINT a = g_band.p[0], b = g_band.p[1];
    int lv = Level(), md = Mode(), w = Width(), g = ShapeWidth(), f = FillKind();
    BusySet(AppMainWindow(), 1);
    int x0 = a.x < b.x ? a.x : b.x, x1 = a.x < b.x ? b.x : a.x;
    int y0 = a.y < b.y ? a.y : b.y, y1 = a.y < b.y ? b.y : a.y;
    if (kind == BandLine) {
        HistAddAlphaLine(doc, frame, a.x, a.y, b.x, b.y, w, 1, lv, md);
        DrawPlaneSegment(&k->alpha, k->width, k->height, a.x, a.y, b.x, b.y, w, 1, lv, md);
        int h = (3 * w + 3) / 4;
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h + 2, y1 + h + 2);
    } else if (kind == BandRect) {
        POINT p[5] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
        HistAddAlphaPolygon(doc, frame, g, f, lv, md, 5, p);
        DrawPlaneRect(&k->alpha, k->width, k->height, a.x, a.y, b.x, b.y, g, f, lv, md);
        int h = ShapeMargin();
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h + 2, y1 + h + 2);
    } else {
        RECT box;
        ToolCircleBox(a.x, a.y, b.x, b.y, &box, g_band.shift);
        HistAddAlphaCircle(doc, frame, g, f, lv, md, box.left, box.top, box.right, box.bottom);
        DrawPlaneOval(&k->alpha, k->width, k->height, box.left, box.top, box.right, box.bottom, g, f, lv, md);
        int h = ShapeMargin();
        Finish(view, doc, frame, box.left - h, box.top - h, box.right + h + 2, box.bottom + h + 2);
    }
    BusySet(AppMainWindow(), 0);
    return 1;
}

int ToolALPHALineDown(HWND v, int x, int y, int button) { return (void)v, (void)button, BandDown(BandLine, x, y); }
int ToolALPHALineMove(HWND v, int x, int y, int inside) { return (void)v, (void)inside, BandMove(BandLine, x, y); }
int ToolALPHALineUp(HWND v, int x, int y, int flag) { return (void)flag, BandUp(v, BandLine, x, y); }
int ToolALPHARectDown(HWND v, int x, int y, int button) { return (void)v, (void)button, BandDown(BandRect, x, y); }
int ToolALPHARectMove(HWND v, int x, int y, int inside) { return (void)v, (void)inside, BandMove(BandRect, x, y); }
int ToolALPHARectUp(HWND v, int x, int y, int flag) { return (void)flag, BandUp(v, BandRect, x, y); }
int ToolALPHACircleDown(HWND v, int x, int y, int button) { return (void)v, (void)button, BandDown(BandOval, x, y); }
int ToolALPHACircleMove(HWND v, int x, int y, int inside) { return (void)v, (void)inside, BandMove(BandOval, x, y); }
int ToolALPHACircleUp(HWND v, int x, int y, int flag) { return (void)flag, BandUp(v, BandOval, x, y); }

// ---- polygon and fan: points gathered over several releases ----
// The fixed points are the stroke point list; the rubber point that follows the pointer
// is appended only while its preview is set or removed.

static struct {
    int shown;     /* a preview of the fixed points (and the rubber point when on) is set */
    int rubberOn;  /* the rubber point is part of it */
    POINT rubber;  /* the rubber point */
    int shift;     /* the fan: Shift at its first point (the first point is the centre) */
} g_poly, g_ougi;

// Sets (1) or removes (0) the polygon preview: the closed polygon through the points.
static void PolyPreview(int show)
{
    if (g_poly.rubberOn && !PenPointsAdd(g_poly.rubber.x, g_poly.rubber.y))
        return;
    int n = PenPointsCount();
    if (n >= 1) {
        int doc, frame, x0, y0, x1, y1, h = ShapeMargin();
        ToolCurrentTarget(&doc, &frame);
        const POINT *p = PenPointsData();
        ToolPreviewSetPolygon(doc, frame, n, p, ShapeWidth(), 0, FillKind(), 0, 0, nullptr, Grey(), Grey(), 0, show);
        PointsBox(n, p, &x0, &y0, &x1, &y1);
        ViewInvalidateImageRect(doc, frame, frame, x0 - h, y0 - h, x1 + h + 2, y1 + h + 2);
    }
    if (g_poly.rubberOn)
        PenPointsDropLast();
}

static void PolyOff(void)
{
    if (g_poly.shown)
        PolyPreview(0);
    g_poly.shown = g_poly.rubberOn = 0;
}

int ToolALPHAPolyMove(HWND v, int x, int y, int inside)
{
    int followed = ToolFollowPointer(&x, &y);
    if (PenPointsCount() < 1 || (!inside && !followed && !ToolPointerInside(v)))
        return 1;
    PolyOff();
    g_poly.rubber.x = x, g_poly.rubber.y = y;
    g_poly.rubberOn = g_poly.shown = 1;
    PolyPreview(1);
    AttrShowPosSize(x, y, 0, 0);
    return 1;
}

int ToolALPHAPolyUp(HWND v, int x, int y, int primary)
{
    int n = PenPointsCount();
    if (n == 0)
        g_poly.shown = g_poly.rubberOn = 0;
    if (!ToolPointerInside(v)) {
        // released outside the view: the polygon is cancelled
        PolyOff();
        PenPointsClear();
        return 1;
    }
    if (primary) {
        const POINT *p = PenPointsData();
        if (n == 0 || p[n - 1].x != x || p[n - 1].y != y) {
            PolyOff();
            PenPointsAdd(x, y);
            AttrShowPosSize(x, y, 0, 0);
            g_poly.shown = 1;
            PolyPreview(1);
        }
        return 0;
    }
    // the secondary button closes the polygon (the click itself adds no vertex)
    PolyOff();
    int doc, frame;
    ViewRecord *view;
    KomaRecord *k = FrameOf(v, &doc, &frame, &view);
    if (n >= 2 && k && PenPointsAdd(PenPointsData()[0].x, PenPointsData()[0].y)) {
        n = PenPointsCount();
        const POINT *p = PenPointsData();
        int g = ShapeWidth(), f = FillKind();
        BusySet(AppMainWindow(), 1);
        HistAddAlphaPolygon(doc, frame, g, f, Level(), Mode(), n, p);
        DrawPlanePolygon(&k->alpha, k->width, k->height, n, p, g, f, Level(), Mode());
        int x0, y0, x1, y1, h = ShapeMargin();
        PointsBox(n, p, &x0, &y0, &x1, &y1);
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h + 1, y1 + h + 1);
        BusySet(AppMainWindow(), 0);
    }
    PenPointsClear();
    return 1;
}

// Sets (1) or removes (0) the fan preview of the fixed points and the rubber point.
static void OugiPreview(int show)
{
    if (g_ougi.rubberOn && !PenPointsAdd(g_ougi.rubber.x, g_ougi.rubber.y))
        return;
    if (PenPointsCount() >= 1) {
        int doc, frame, g = ShapeWidth();
        ToolCurrentTarget(&doc, &frame);
        POINT shape[4];
        int count = ToolOugiPoints(shape, g_ougi.shift);
        DrawBox box;
        DrawOugiBox(count, shape, g, &box);
        ToolPreviewSetOugi(doc, frame, count, shape, g, 0, FillKind(), 0, 0, nullptr, Grey(), Grey(), show);
        ViewInvalidateImageRect(doc, frame, frame, box.minX, box.minY, box.maxX + 2, box.maxY + 2);
    }
    if (g_ougi.rubberOn)
        PenPointsDropLast();
}

static void OugiOff(void)
{
    if (g_ougi.shown)
        OugiPreview(0);
    g_ougi.shown = g_ougi.rubberOn = 0;
}

int ToolALPHAOugiMove(HWND v, int x, int y, int inside)
{
    int followed = ToolFollowPointer(&x, &y);
    if (PenPointsCount() < 1 || (!inside && !followed && !ToolPointerInside(v)))
        return 1;
    OugiOff();
    g_ougi.rubber.x = x, g_ougi.rubber.y = y;
    g_ougi.rubberOn = g_ougi.shown = 1;
    OugiPreview(1);
    AttrShowPosSize(x, y, 0, 0);
    return 1;
}

int ToolALPHAOugiUp(HWND v, int x, int y, int primary)
{
    int n = PenPointsCount();
    if (n == 0) {
        g_ougi.shown = g_ougi.rubberOn = 0;
        g_ougi.shift = GetKeyState(VK_SHIFT) < 0;
    }
    if (!ToolPointerInside(v) || !primary) {
        // released outside the view, or the secondary button: ends without drawing
        OugiOff();
        PenPointsClear();
        return 1;
    }
    const POINT *p = PenPointsData();
    if (n > 0 && p[n - 1].x == x && p[n - 1].y == y)
        return 0;
    OugiOff();
    PenPointsAdd(x, y);
    AttrShowPosSize(x, y, 0, 0);
    if (PenPointsCount() < 3) {
        g_ougi.shown = 1;
        OugiPreview(1);
        return 0;
    }
    // the third point completes the fan: an arc through the three points, or with Shift
    // a sector about the first
    int doc, frame;
    ViewRecord *view;
    KomaRecord *k = FrameOf(v, &doc, &frame, &view);
    if (k) {
        POINT shape[4];
        int count = ToolOugiPoints(shape, g_ougi.shift);
        int g = ShapeWidth(), f = FillKind();
        BusySet(AppMainWindow(), 1);
        HistAddAlphaOugi(doc, frame, g, f, Level(), Mode(), count, shape);
        DrawPlaneOugi(&k->alpha, k->width, k->height, count, shape, g, f, Level(), Mode());
        int x0, y0, x1, y1, h = ShapeMargin() + 30;
        DrawBoundsOfOugi(count, shape, &x0, &y0, &x1, &y1);
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h, y1 + h);
        BusySet(AppMainWindow(), 0);
    }
    PenPointsClear();
    return 1;
}
