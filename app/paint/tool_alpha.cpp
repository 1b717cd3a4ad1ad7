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
#include "draw.h"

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

static int ReleasedInside(HWND v)
{
    DWORD pos = GetMessagePos();
    POINT pt = {(short)LOWORD(pos), (short)HIWORD(pos)};
    RECT r;
    if (!v || !GetClientRect(v, &r))
        return 0;
    ScreenToClient(v, &pt);
    return PtInRect(&r, pt);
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

static void Band(int x0, int y0, int x1, int y1, int show) { ToolPreviewRubberRect(x0, y0, x1, y1, show); }

static void BandPoints(int show)
{
    int n = PenPointsCount();
    if (n < 1)
        return;
    int x0, y0, x1, y1;
    PointsBox(n, PenPointsData(), &x0, &y0, &x1, &y1);
    Band(x0, y0, x1, y1, show);
}

// ---- fill ----

int ToolAlphaFillUp(HWND v, int x, int y, int flag)
{
    if (!ReleasedInside(v))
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
    int open;                   /* a pen stroke runs */
    int blurOpen;               /* a blur-pen stroke runs */
} g_pen;

static int PenDown(int *open, int x, int y)
{
    if (*open) {
        BandPoints(0);
        PenPointsClear();
        *open = 0;
        return 0;
    }
    PenPointsClear();
    PenPointsAdd(x, y);
    *open = 1;
    Band(x, y, x, y, 1);
    return 1;
}

static int PenMove(int x, int y)
{
    int n = PenPointsCount();
    if (n > 0) {
        POINT last = PenPointsData()[n - 1];
        if (last.x == x && last.y == y)
            return 1;
    }
    PenPointsAdd(x, y);
    BandPoints(1);
    AttrShowPosSize(x, y, (int)0x80000000, (int)0x80000000);
    return 1;
}

static int PenUp(HWND v, int blur)
{
    int *open = blur ? &g_pen.blurOpen : &g_pen.open;
    BandPoints(0);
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
    }
    *open = 0;
    return 1;
}

int ToolAlphaSelect(void)
{
    g_pen.open = 0;
    return 1;
}
int ToolAlphaDown(HWND v, int x, int y, int button) { return PenDown(&g_pen.open, x, y); }
int ToolAlphaMove(HWND v, int x, int y, int inside) { return PenMove(x, y); }
int ToolAlphaUp(HWND v, int x, int y, int flag) { return PenUp(v, 0); }
int ToolAlphaDeselect(void) { return 1; }
int ToolAlphaCursor(int x, int y) { return 0; }

int ToolAlphaBpenSelect(void)
{
    g_pen.blurOpen = 0;
    return 1;
}
int ToolAlphaBpenDown(HWND v, int x, int y, int button) { return PenDown(&g_pen.blurOpen, x, y); }
int ToolAlphaBpenMove(HWND v, int x, int y, int inside) { return PenMove(x, y); }
int ToolAlphaBpenUp(HWND v, int x, int y, int flag) { return PenUp(v, 1); }
int ToolAlphaBpenDeselect(void) { return 1; }

// ---- line, rectangle, oval ----

static struct {
    int count;                  /* 0 or 2 points held */
    POINT p[2];                 /* the band's points */
    int shift;                  /* the oval: a circle around the first point */
} g_band;

static int BandDown(int x, int y, int oval)
{
    if (g_band.count == 2) {
        Band(g_band.p[0].x, g_band.p[0].y, g_band.p[1].x, g_band.p[1].y, 0);
        g_band.count = 0;
        return 0;
    }
    g_band.count = 2;
    g_band.p[0].x = g_band.p[1].x = x;
    g_band.p[0].y = g_band.p[1].y = y;
    g_band.shift = oval && (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    Band(x, y, x, y, 1);
    return 1;
}

static void CircleBox(int *x0, int *y0, int *x1, int *y1)
{
    POINT a = g_band.p[0], b = g_band.p[1];
    if (g_band.shift) {
        int r = abs(b.x - a.x) > abs(b.y - a.y) ? abs(b.x - a.x) : abs(b.y - a.y);
        *x0 = a.x - r, *y0 = a.y - r, *x1 = a.x + r, *y1 = a.y + r;
    } else {
        *x0 = a.x < b.x ? a.x : b.x, *x1 = a.x < b.x ? b.x : a.x;
        *y0 = a.y < b.y ? a.y : b.y, *y1 = a.y < b.y ? b.y : a.y;
    }
}

static void ShowBand(int show, int oval)
{
    int x0, y0, x1, y1;
    if (oval) {
        CircleBox(&x0, &y0, &x1, &y1);
    } else {
        x0 = g_band.p[0].x, y0 = g_band.p[0].y, x1 = g_band.p[1].x, y1 = g_band.p[1].y;
    }
    Band(x0, y0, x1, y1, show);
}

static int BandMove(int x, int y, int oval)
{
    if (g_band.count != 2)
        return 1;
    ShowBand(0, oval);
    g_band.p[1].x = x, g_band.p[1].y = y;
    ShowBand(1, oval);
    AttrShowPosSize(g_band.p[0].x, g_band.p[0].y, x - g_band.p[0].x, y - g_band.p[0].y);
    return 1;
}

static int BandUp(HWND v, int x, int y, int kind)
{
    if (g_band.count != 2)
        return 1;
    ShowBand(0, kind == 2);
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
    if (kind == 0) {
        HistAddAlphaLine(doc, frame, a.x, a.y, b.x, b.y, w, 1, lv, md);
        DrawPlaneSegment(&k->alpha, k->width, k->height, a.x, a.y, b.x, b.y, w, 1, lv, md);
        int h = (3 * w + 3) / 4;
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h + 2, y1 + h + 2);
    } else if (kind == 1) {
        POINT p[5] = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
        HistAddAlphaPolygon(doc, frame, g, f, lv, md, 5, p);
        DrawPlaneRect(&k->alpha, k->width, k->height, a.x, a.y, b.x, b.y, g, f, lv, md);
        int h = (g + 1) * 3 / 4;
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h + 2, y1 + h + 2);
    } else {
        CircleBox(&x0, &y0, &x1, &y1);
        HistAddAlphaCircle(doc, frame, g, f, lv, md, x0, y0, x1, y1);
        DrawPlaneOval(&k->alpha, k->width, k->height, x0, y0, x1, y1, g, f, lv, md);
        int h = (g + 1) * 3 / 4;
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h + 2, y1 + h + 2);
    }
    BusySet(AppMainWindow(), 0);
    return 1;
}

int ToolALPHALineDown(HWND v, int x, int y, int button) { return BandDown(x, y, 0); }
int ToolALPHALineMove(HWND v, int x, int y, int inside) { return BandMove(x, y, 0); }
int ToolALPHALineUp(HWND v, int x, int y, int flag) { return BandUp(v, x, y, 0); }
int ToolALPHARectDown(HWND v, int x, int y, int button) { return BandDown(x, y, 0); }
int ToolALPHARectMove(HWND v, int x, int y, int inside) { return BandMove(x, y, 0); }
int ToolALPHARectUp(HWND v, int x, int y, int flag) { return BandUp(v, x, y, 1); }
int ToolALPHACircleDown(HWND v, int x, int y, int button) { return BandDown(x, y, 1); }
int ToolALPHACircleMove(HWND v, int x, int y, int inside) { return BandMove(x, y, 1); }
int ToolALPHACircleUp(HWND v, int x, int y, int flag) { return BandUp(v, x, y, 2); }

// ---- polygon and fan: points gathered over several releases ----

static int g_ougiShift; /* Shift at the fan's first point (kept for the fan preview) */

int ToolALPHAPolyMove(HWND v, int x, int y, int inside)
{
    int n = PenPointsCount();
    if (n < 1)
        return 1;
    BandPoints(0);
    int x0, y0, x1, y1;
    PointsBox(n, PenPointsData(), &x0, &y0, &x1, &y1);
    if (x < x0) x0 = x;
    if (x > x1) x1 = x;
    if (y < y0) y0 = y;
    if (y > y1) y1 = y;
    Band(x0, y0, x1, y1, 1);
    return 1;
}

int ToolALPHAPolyUp(HWND v, int x, int y, int primary)
{
    BandPoints(0);
    if (!ReleasedInside(v)) {
        PenPointsClear();
        return 1;
    }
    int n = PenPointsCount();
    if (primary) {
        if (n == 0 || PenPointsData()[n - 1].x != x || PenPointsData()[n - 1].y != y)
            PenPointsAdd(x, y);
        BandPoints(1);
        return 0;
    }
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
        int x0, y0, x1, y1, h = (g + 1) * 3 / 4;
        PointsBox(n, p, &x0, &y0, &x1, &y1);
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h + 1, y1 + h + 1);
        BusySet(AppMainWindow(), 0);
    }
    PenPointsClear();
    return 1;
}

int ToolALPHAOugiMove(HWND v, int x, int y, int inside) { return ToolALPHAPolyMove(v, x, y, inside); }

int ToolALPHAOugiUp(HWND v, int x, int y, int primary)
{
    BandPoints(0);
    if (!ReleasedInside(v) || !primary) {
        PenPointsClear();
        return 1;
    }
    int n = PenPointsCount();
    if (n == 0)
        g_ougiShift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (n == 0 || PenPointsData()[n - 1].x != x || PenPointsData()[n - 1].y != y)
        PenPointsAdd(x, y);
    n = PenPointsCount();
    if (n < 3) {
        BandPoints(1);
        return 0;
    }
    int doc, frame;
    ViewRecord *view;
    KomaRecord *k = FrameOf(v, &doc, &frame, &view);
    if (k) {
        POINT p[3];
        memcpy(p, PenPointsData(), sizeof p);
        int g = ShapeWidth(), f = FillKind();
        BusySet(AppMainWindow(), 1);
        HistAddAlphaOugi(doc, frame, g, f, Level(), Mode(), 3, p);
        DrawPlaneOugi(&k->alpha, k->width, k->height, 3, p, g, f, Level(), Mode());
        int x0, y0, x1, y1, h = (g + 1) * 3 / 4 + 30;
        DrawBoundsOfOugi(3, p, &x0, &y0, &x1, &y1);
        Finish(view, doc, frame, x0 - h, y0 - h, x1 + h, y1 + h);
        BusySet(AppMainWindow(), 0);
    }
    PenPointsClear();
    return 1;
}
