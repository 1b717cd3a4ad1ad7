// The transparency tools on a real edit view inside the shell's main window: gestures
// through the handlers (a table), the frame's transparency plane compared byte for byte
// with what the drawing engine puts into a copy of the plane for the same points, one undo
// giving the plane back; the grey previews on screen equal to the engine's grey shape at
// 100 % and 400 %; the pen's pointer outline; a drag that follows the pointer into a
// second view of the frame.
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "settings.h"
#include "tool_test_util.h"
#include "ui_testutil.h"
#include "../tool_preview.h"

namespace {

::testing::Environment *const kCoreRegistry = ::testing::AddGlobalTestEnvironment(new CoreRegistry("none.bmp."));

std::vector<BYTE> PlaneBytes(const Plane *p)
{
    std::vector<BYTE> out;
    BYTE *b = PlaneToBytes(p);
    if (b) {
        out.assign(b, b + (size_t)p->width * p->height);
        RasFree(b);
    }
    return out;
}

// Shift held (1) or not (0) for GetKeyState of this thread.
void HoldShift(int down)
{
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

class AlphaToolTest : public EditViewToolTest {
protected:
    void SetUp() override
    {
        EditViewToolTest::SetUp();
        AppIni.AlphaNum = 60;
        AppIni.lineWidthAlpha = 5;
        AppIni.AlphaOperation = 0;
        AppIni.AlphaAttrFill = 0;
    }
    void TearDown() override
    {
        HoldShift(0);
        EditViewToolTest::TearDown();
    }
    // A picture with a transparency plane of stripes (so that adding, subtracting and
    // blurring all change something).
    void Open(int w = 120, int h = 90, int zoom = 100)
    {
        doc = MakeDoc({Pattern(w, h, 7)});
        KomaRecord *k = Frame();
        ASSERT_NE(k, nullptr);
        std::vector<BYTE> stripes((size_t)w * h);
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                stripes[(size_t)y * w + x] = (BYTE)((x / 8) % 2 ? 255 : 120 + y);
        PlaneFree(k->alpha);
        k->alpha = PlaneFromBytes(w, h, stripes.data());
        ShowDoc(zoom);
        PointerAt(-1, -1);
    }
    // The pointer over the picture point (x, y) of the view; (-1, -1): the view's middle.
    void PointerAt(int x, int y)
    {
        RECT r = ClientOnScreen(view->window);
        if (x < 0)
            SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        else
            SetCursorPos(r.left + view->originX + ViewFromImage(view, x) + ViewFromImage(view, 1) / 2,
                         r.top + view->originY + ViewFromImage(view, y) + ViewFromImage(view, 1) / 2);
    }
};

// ---- gestures through the handlers ----

enum Tool { Fill = 92, Pen = 93, Line = 98, Fan = 99, Rect = 100, Poly = 101, Oval = 102, Blur = 103 };
struct AlphaCase {
    const char *name;
    Tool tool;
    int level, width, mode, fill, shift; // the settings and Shift at the first point
    std::vector<Step> steps;
    int previewKind;                      // the kind shown before the last step, -1 none
    std::function<void(KomaRecord *, Plane **)> expect; // the engine on a copy (null: unchanged)
};

int Call(Tool t, const Step &s, HWND v)
{
    switch (s.ev) {
    case Down:
        switch (t) {
        case Pen: return ToolAlphaDown(v, s.x, s.y, s.button);
        case Blur: return ToolAlphaBpenDown(v, s.x, s.y, s.button);
        case Line: return ToolALPHALineDown(v, s.x, s.y, s.button);
        case Rect: return ToolALPHARectDown(v, s.x, s.y, s.button);
        case Oval: return ToolALPHACircleDown(v, s.x, s.y, s.button);
        default: return 1;
        }
    case Move:
        switch (t) {
        case Pen: return ToolAlphaMove(v, s.x, s.y, 1);
        case Blur: return ToolAlphaBpenMove(v, s.x, s.y, 1);
        case Line: return ToolALPHALineMove(v, s.x, s.y, 1);
        case Rect: return ToolALPHARectMove(v, s.x, s.y, 1);
        case Oval: return ToolALPHACircleMove(v, s.x, s.y, 1);
        case Fan: return ToolALPHAOugiMove(v, s.x, s.y, 1);
        case Poly: return ToolALPHAPolyMove(v, s.x, s.y, 1);
        default: return 1;
        }
    default:
        switch (t) {
        case Fill: return ToolAlphaFillUp(v, s.x, s.y, s.button);
        case Pen: return ToolAlphaUp(v, s.x, s.y, s.button);
        case Blur: return ToolAlphaBpenUp(v, s.x, s.y, s.button);
        case Line: return ToolALPHALineUp(v, s.x, s.y, s.button);
        case Rect: return ToolALPHARectUp(v, s.x, s.y, s.button);
        case Oval: return ToolALPHACircleUp(v, s.x, s.y, s.button);
        case Fan: return ToolALPHAOugiUp(v, s.x, s.y, s.button);
        default: return ToolALPHAPolyUp(v, s.x, s.y, s.button);
        }
    }
}

std::vector<AlphaCase> Cases()
{
    std::vector<AlphaCase> c;
    c.push_back({"line", Line, 60, 5, 0, 0, 0, {{Down, 10, 12, 1}, {Move, 50, 30, 1}, {Up, 100, 70, 1}}, ToolPreviewPolyline,
                 [](KomaRecord *k, Plane **p) { DrawPlaneSegment(p, k->width, k->height, 10, 12, 100, 70, 5, 1, 60, 0); }});
    c.push_back({"rectangle outline, added", Rect, 40, 7, 1, 0, 0, {{Down, 15, 20, 1}, {Move, 40, 40, 1}, {Up, 90, 70, 1}},
                 ToolPreviewRect,
                 [](KomaRecord *k, Plane **p) { DrawPlaneRect(p, k->width, k->height, 15, 20, 90, 70, 7, 0, 40, 1); }});
    c.push_back({"rectangle filled, subtracted", Rect, 90, 7, 2, 1, 0, {{Down, 90, 70, 1}, {Up, 15, 20, 1}}, ToolPreviewRect,
                 [](KomaRecord *k, Plane **p) { DrawPlaneRect(p, k->width, k->height, 90, 70, 15, 20, 0, 1, 90, 2); }});
    c.push_back({"oval", Oval, 0, 3, 0, 0, 0, {{Down, 20, 10, 1}, {Move, 60, 50, 1}, {Up, 100, 80, 1}}, ToolPreviewOval,
                 [](KomaRecord *k, Plane **p) { DrawPlaneOval(p, k->width, k->height, 20, 10, 100, 80, 3, 0, 0, 0); }});
    c.push_back({"oval with Shift is a circle about the press", Oval, 0, 3, 0, 1, 1,
                 {{Down, 60, 45, 1}, {Move, 70, 50, 1}, {Up, 80, 60, 1}}, ToolPreviewOval,
                 [](KomaRecord *k, Plane **p) {
                     RECT b;
                     ToolCircleBox(60, 45, 80, 60, &b, 1); // radius 25: 35..85 by 20..70
                     EXPECT_EQ(b.left, 35);
                     EXPECT_EQ(b.bottom, 70);
                     DrawPlaneOval(p, k->width, k->height, b.left, b.top, b.right, b.bottom, 0, 1, 0, 0);
                 }});
    c.push_back({"fan through three clicks", Fan, 30, 5, 0, 0, 0,
                 {{Up, 30, 50, 1}, {Move, 50, 30, 1}, {Up, 70, 50, 1}, {Move, 55, 75, 1}, {Up, 50, 70, 1}}, ToolPreviewOugi,
                 [](KomaRecord *k, Plane **p) {
                     POINT s[4];
                     int n = FanShape({30, 50}, {70, 50}, {50, 70}, 0, s);
                     EXPECT_EQ(s[0].x, 50); // the centre of the circle through the clicks
                     EXPECT_EQ(s[0].y, 50);
                     DrawPlaneOugi(p, k->width, k->height, n, s, 5, 0, 30, 0);
                 }});
    c.push_back({"fan with Shift is a sector about the first click", Fan, 30, 5, 0, 1, 1,
                 {{Up, 50, 50, 1}, {Up, 90, 50, 1}, {Move, 60, 20, 1}, {Up, 50, 10, 1}}, ToolPreviewOugi,
                 [](KomaRecord *k, Plane **p) {
                     POINT s[3] = {{50, 50}, {90, 50}, {50, 10}};
                     DrawPlaneOugi(p, k->width, k->height, 3, s, 0, 1, 30, 0);
                 }});
    c.push_back({"fan cancelled by the secondary button", Fan, 30, 5, 0, 1, 0, {{Up, 50, 50, 1}, {Up, 90, 50, 1}, {Up, 90, 50, 0}},
                 ToolPreviewOugi, nullptr});
    c.push_back({"polygon: three clicks and the secondary button", Poly, 200, 3, 0, 0, 0,
                 {{Up, 10, 10, 1}, {Move, 50, 20, 1}, {Up, 100, 15, 1}, {Up, 100, 15, 1}, {Up, 55, 80, 1}, {Up, 30, 30, 0}},
                 ToolPreviewPolygon,
                 [](KomaRecord *k, Plane **p) {
                     POINT q[4] = {{10, 10}, {100, 15}, {55, 80}, {10, 10}};
                     DrawPlanePolygon(p, k->width, k->height, 4, q, 3, 0, 200, 0);
                 }});
    c.push_back({"polygon of one vertex draws nothing", Poly, 200, 3, 0, 0, 0, {{Up, 10, 10, 1}, {Up, 30, 30, 0}},
                 ToolPreviewPolygon, nullptr});
    c.push_back({"polygon released outside the view", Poly, 200, 3, 0, 0, 0,
                 {{Up, 10, 10, 1}, {Up, 50, 50, 1}, {Outside, 0, 0, 0}, {Up, 60, 60, 1}}, -1, nullptr});
    c.push_back({"pen stroke", Pen, 10, 4, 0, 0, 0,
                 {{Down, 10, 10, 1}, {Move, 20, 14, 1}, {Move, 20, 14, 1}, {Move, 35, 30, 1}, {Up, 99, 99, 1}}, ToolPreviewPolyline,
                 [](KomaRecord *k, Plane **p) {
                     POINT q[3] = {{10, 10}, {20, 14}, {35, 30}};
                     DrawPlanePolyline(p, k->width, k->height, 3, q, 4, 1, 10, 0);
                 }});
    c.push_back({"pen cancelled by a second press", Pen, 10, 4, 0, 0, 0, {{Down, 10, 10, 1}, {Move, 40, 40, 1}, {Down, 40, 40, 0}},
                 ToolPreviewPolyline, nullptr});
    c.push_back({"blur pen", Blur, 10, 9, 0, 0, 0, {{Down, 20, 20, 1}, {Move, 60, 40, 1}, {Up, 60, 40, 1}}, ToolPreviewPolyline,
                 [](KomaRecord *k, Plane **p) {
                     POINT q[2] = {{20, 20}, {60, 40}};
                     DrawPlaneBlurStroke(p, k->width, k->height, 2, q, 9);
                 }});
    c.push_back({"fill, added", Fill, 50, 5, 1, 0, 0, {{Up, 20, 30, 1}}, -1,
                 [](KomaRecord *k, Plane **p) {
                     int x0, y0, x1, y1;
                     Plane *old = nullptr;
                     ASSERT_TRUE(AlphaFillFlood(k->image, p, 20, 30, 50, 1, &x0, &y0, &x1, &y1, 1, &old));
                     PlaneFree(old);
                 }});
    return c;
}

TEST_F(AlphaToolTest, GesturesPutWhatTheEngineDrawsIntoThePlaneAndOneUndoRestores)
{
    Open();
    for (const AlphaCase &g : Cases()) {
        SCOPED_TRACE(g.name);
        AppIni.AlphaNum = g.level, AppIni.lineWidthAlpha = g.width;
        AppIni.AlphaOperation = g.mode, AppIni.AlphaAttrFill = g.fill;
        KomaRecord *k = Frame();
        std::vector<BYTE> before = PlaneBytes(k->alpha);
        HistRecord *current = k->histCurrent;
        CmdSetCurrentRaw(g.tool);
        ToolAlphaSelect();
        ToolAlphaBpenSelect();
        PenPointsClear();
        PointerAt(-1, -1);
        HoldShift(g.shift);
        for (size_t i = 0; i < g.steps.size(); i++) {
            const Step &s = g.steps[i];
            if (i + 1 == g.steps.size() && g.previewKind >= 0) {
                // the gesture's preview: in the preview state, grey in the level
                ASSERT_TRUE(ToolPreviewActive(g.previewKind, doc, 0)) << g.previewKind;
                COLORREF want = g.tool == Blur ? RGB(128, 128, 128) : RGB(g.level, g.level, g.level);
                EXPECT_EQ(ToolPreviewGet(g.previewKind)->colour, want);
                EXPECT_FALSE(ToolPreviewRubberShown());
            }
            if (!PlayStep(view->window, s, [&](const Step &t) { return Call(g.tool, t, view->window); }))
                continue;
            if (i == 0)
                HoldShift(0); // (only Shift at the first point counts)
            PumpFor(10);
        }
        PenPointsClear();
        for (int kind = 0; kind < ToolPreviewKindCount; kind++)
            EXPECT_FALSE(ToolPreviewActive(kind, doc, 0)) << "preview kind " << kind << " left on";
        Plane *want = PlaneFromBytes(k->width, k->height, before.data());
        if (g.expect)
            g.expect(k, &want);
        EXPECT_TRUE(PlaneBytes(k->alpha) == PlaneBytes(want)) << "the plane differs from the engine's";
        EXPECT_EQ(k->histCurrent != current, g.expect != nullptr) << "history";
        if (g.expect) {
            EXPECT_FALSE(PlaneBytes(k->alpha) == before) << "nothing was drawn";
            UndoCmdUndo();
            PumpFor(20);
            EXPECT_TRUE(PlaneBytes(Frame()->alpha) == before) << "one undo does not restore the plane";
            EXPECT_EQ(Frame()->histCurrent, current);
        }
        PlaneFree(want);
    }
}

// ---- previews on screen ----

// The grey preview of a shape, on screen at 100 % and 400 %, equals the same shape drawn
// in grey into the picture by the engine.
TEST_F(AlphaToolTest, GreyPreviewsShowTheEnginesShapeAt100And400Percent)
{
    struct PreviewCase {
        const char *name;
        Tool tool;
        int fill, shift;
        std::vector<Step> steps; // the last one leaves the preview on
        std::function<void(TileImage *, COLORREF)> engine;
    };
    const COLORREF grey = RGB(60, 60, 60);
    std::vector<PreviewCase> cases = {
        {"circle", Oval, 0, 1, {{Down, 50, 40, 1}, {Move, 62, 49, 1}},
         [](TileImage *i, COLORREF c) { DrawImageOval(i, nullptr, 35, 25, 65, 55, 5, 0, 0, 0, 0, nullptr, c, c); }},
        {"filled rectangle", Rect, 1, 0, {{Down, 90, 70, 1}, {Move, 20, 15, 1}},
         [](TileImage *i, COLORREF c) { DrawImageRect(i, nullptr, 20, 15, 90, 70, 0, 0, 1, 0, 0, nullptr, c, c); }},
        {"line", Line, 0, 0, {{Down, 10, 70, 1}, {Move, 100, 12, 1}},
         [](TileImage *i, COLORREF c) { DrawImageSegment(i, nullptr, 10, 70, 100, 12, 5, 0, 1, c); }},
        {"fan", Fan, 0, 0, {{Up, 20, 50, 1}, {Up, 80, 50, 1}, {Move, 50, 80, 1}},
         [](TileImage *i, COLORREF c) {
             POINT s[4];
             int n = FanShape({20, 50}, {80, 50}, {50, 80}, 0, s);
             DrawImageOugi(i, nullptr, n, s, 5, 0, 0, 0, 0, nullptr, c, c);
         }},
        {"polygon", Poly, 1, 0, {{Up, 10, 10, 1}, {Up, 100, 20, 1}, {Move, 50, 80, 1}},
         [](TileImage *i, COLORREF c) {
             POINT q[4] = {{10, 10}, {100, 20}, {50, 80}, {10, 10}};
             DrawImagePolygon(i, nullptr, 4, q, 0, 0, 1, 0, 0, nullptr, c, c);
         }},
    };
    for (int zoom : {100, 400}) {
        for (const PreviewCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(zoom) + "%");
            Open(zoom == 100 ? 120 : 110, zoom == 100 ? 90 : 85, zoom);
            AppIni.AlphaNum = 60, AppIni.lineWidthAlpha = 5, AppIni.AlphaAttrFill = c.fill;
            // (a plane of 255: the view shows the colours as they are)
            PlaneFree(Frame()->alpha);
            Frame()->alpha = nullptr;
            ViewUpdateChangedRect(view, 0, 0, Frame()->width, Frame()->height);
            ViewInvalidateFrom(doc, 0);
            CmdSetCurrentRaw(c.tool);
            PenPointsClear();
            HoldShift(c.shift);
            for (const Step &s : c.steps) {
                EXPECT_EQ(Call(c.tool, s, view->window), s.ev == Up ? 0 : 1) << "the gesture stays open";
                HoldShift(0);
            }
            Rgb during = Shown();
            if (zoom == 400 && c.tool == Fan)
                SaveWindowShot(view->window, "alpha_fan_preview_400");
            // end the gesture without drawing, then draw the shape in grey into the colours
            if (c.tool == Fan || c.tool == Poly) {
                PointerAt(2000, 2000);
                Call(c.tool, {Up, 0, 0, 1}, view->window);
            } else {
                Call(c.tool, {Down, 0, 0, 1}, view->window);
            }
            PenPointsClear();
            KomaRecord *k = Frame();
            c.engine(k->image, grey);
            ViewUpdateChangedRect(view, 0, 0, k->width, k->height);
            ViewInvalidateFrom(doc, 0);
            Rgb after = Shown();
            ASSERT_EQ(during.w, after.w);
            EXPECT_EQ(DifferingPixels(during, after), 0);
            DocCloseAll(AppMainWindow());
            PumpFor(50);
        }
    }
}

// A transparency pen stroke cancelled by a second press leaves the views as they were,
// although its grey pieces had been written into the view's render cache as it grew.
TEST_F(AlphaToolTest, ACancelledPenStrokeLeavesTheViewAsBefore)
{
    for (int zoom : {100, 400}) {
        SCOPED_TRACE(zoom);
        Open(110, 85, zoom);
        SetCursorPos(1270, 1010);
        PumpFor(30);
        AppIni.lineWidthAlpha = 4;
        CmdSetCurrentRaw(Pen);
        ToolAlphaSelect();
        Rgb plain = Shown();
        HistRecord *current = Frame()->histCurrent;
        PenPointsClear();
        ASSERT_TRUE(ToolAlphaDown(view->window, 10, 10, 1));
        POINT path[4] = {{30, 20}, {50, 60}, {80, 40}, {100, 70}};
        for (const POINT &p : path)
            ToolAlphaMove(view->window, p.x, p.y, 1);
        Rgb during = Shown();
        EXPECT_FALSE(during.px == plain.px);
        EXPECT_FALSE(ToolAlphaDown(view->window, 100, 70, 0));
        PenPointsClear();
        Rgb after = Shown();
        EXPECT_TRUE(after.px == plain.px);
        EXPECT_EQ(Frame()->histCurrent, current) << "nothing recorded";
        DocCloseAll(AppMainWindow());
        PumpFor(50);
    }
}

// The pen's pointer outline: a grey dot of the pen's width at the picture point under the
// pointer, moved with it, gone while a stroke runs and when the tool is left.
TEST_F(AlphaToolTest, PenOutlineFollowsTheIdlePointer)
{
    Open(120, 90, 200);
    AppIni.AlphaNum = 100, AppIni.lineWidthAlpha = 9;
    CmdSetCurrentRaw(Pen);
    ToolAlphaSelect();
    const ToolPreviewRecord *dot = ToolPreviewGet(ToolPreviewDot);
    PointerAt(30, 40);
    EXPECT_EQ(ToolAlphaCursor(0, 0), 0) << "the command's own cursor shows";
    ASSERT_TRUE(ToolPreviewActive(ToolPreviewDot, doc, 0));
    EXPECT_EQ(dot->x0, 30);
    EXPECT_EQ(dot->y0, 40);
    EXPECT_EQ(dot->width, 9);
    EXPECT_EQ(dot->lineEnd, 1);
    EXPECT_EQ(dot->colour, RGB(100, 100, 100));
    Rgb with = Shown();
    PointerAt(70, 20);
    ToolAlphaCursor(0, 0);
    EXPECT_EQ(dot->x0, 70);
    EXPECT_EQ(dot->y0, 20);
    Rgb moved = Shown();
    // the old place is painted back (the stripes plane shows through at 30, 40)
    int zoom = 2;
    EXPECT_NE(with.At(30 * zoom, 40 * zoom), moved.At(30 * zoom, 40 * zoom));
    // a stroke takes it away and keeps it away
    PenPointsClear();
    ASSERT_TRUE(ToolAlphaDown(view->window, 70, 20, 1));
    EXPECT_FALSE(ToolPreviewActive(ToolPreviewDot, doc, 0));
    ToolAlphaCursor(0, 0);
    EXPECT_FALSE(ToolPreviewActive(ToolPreviewDot, doc, 0));
    ToolAlphaUp(view->window, 70, 20, 1);
    PenPointsClear();
    ToolAlphaCursor(0, 0);
    EXPECT_TRUE(ToolPreviewActive(ToolPreviewDot, doc, 0));
    ToolAlphaDeselect();
    EXPECT_FALSE(ToolPreviewActive(ToolPreviewDot, doc, 0));
}

// A transparency line dragged from one view of a frame into a second view of the same
// frame goes on there: the capture follows the pointer.
TEST_F(AlphaToolTest, ALineDraggedIntoASecondViewOfTheFrameContinuesThere)
{
    Open();
    ViewRecord *v2 = AddSecondView();
    ASSERT_NE(v2, nullptr);
    HWND second = v2->window;
    PumpFor(100);
    ViewActivateRecord(view);
    KomaRecord *k = Frame();
    std::vector<BYTE> before = PlaneBytes(k->alpha);
    CmdSetCurrentRaw(Line);
    PenPointsClear();
    PointerAt(-1, -1);
    SetCapture(view->window);
    ASSERT_TRUE(ToolALPHALineDown(view->window, 10, 10, 1));
    RECT c2 = ClientOnScreen(second);
    SetCursorPos(c2.left + v2->originX + 100, c2.top + v2->originY + 60);
    ToolALPHALineMove(view->window, 5, 5, 0); // (the first view's point is outside it)
    EXPECT_EQ(ViewCurrent(), v2);
    EXPECT_EQ(GetCapture(), second);
    const ToolPreviewRecord *line = ToolPreviewGet(ToolPreviewPolyline);
    ASSERT_EQ(line->count, 2);
    EXPECT_EQ(line->points[1].x, 100);
    EXPECT_EQ(line->points[1].y, 60);
    ToolALPHALineUp(second, 100, 60, 1);
    ReleaseCapture();
    Plane *want = PlaneFromBytes(k->width, k->height, before.data());
    DrawPlaneSegment(&want, k->width, k->height, 10, 10, 100, 60, 5, 1, 60, 0);
    EXPECT_TRUE(PlaneBytes(k->alpha) == PlaneBytes(want));
    PlaneFree(want);
}

// ---- the level button ----

// The level button asks for the transparency, 255 - level: level 0 shows 255, and 0
// entered stores level 255 (opaque); Cancel changes nothing.
TEST_F(AlphaToolTest, LevelDialogShowsAndStoresTheTransparency)
{
    ASSERT_NE(CmdGetPaletteWnd(1), nullptr);
    AppIni.AlphaNum = 0;
    Driver drv;
    std::string shown;
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        char text[32] = "";
        GetDlgItemTextA(d, 1032, text, sizeof text);
        shown = text;
        SetDlgItemTextA(d, 1032, "0");
        PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(d, IDOK));
    });
    ToolAlphaNumLevelRun();
    drv.Finish();
    EXPECT_EQ(shown, "255");
    EXPECT_EQ(AppIni.AlphaNum, 255);
    drv.Start([&] {
        HWND d = WaitDialog(20000);
        if (!d)
            return;
        SetDlgItemTextA(d, 1032, "100");
        PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(d, IDCANCEL));
    });
    ToolAlphaNumLevelRun();
    drv.Finish();
    EXPECT_EQ(AppIni.AlphaNum, 255);
}

} // namespace
