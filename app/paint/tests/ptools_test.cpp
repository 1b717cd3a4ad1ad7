// The shape and pen tools and their previews on real edit views inside the shell's main
// window: gestures through the tools' handlers (a table), the committed picture compared
// byte for byte with what the drawing engine draws for the same points, one undo giving
// the picture back, the preview on screen equal to the committed shape at 100 % and
// 400 %, and one run with real X input whose saved file ImageMagick reads back.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>

#include "tool_test_util.h"
#include "ui_testutil.h"
#include "../tool_preview.h"
#include "../tool_ptext.h"

namespace {

// The raster core with the plug-ins the tests need: the fallback, BMP (saving) and GIF
// (a type that shows earlier frames and a transparent colour).
::testing::Environment *const kCoreRegistry = ::testing::AddGlobalTestEnvironment(new CoreRegistry("none.bmp.gif."));

const COLORREF kFore = RGB(200, 30, 40), kBack = RGB(20, 160, 220);
COLORREF TestColours(int fore) { return fore ? kFore : kBack; }

// The whole picture's bytes (24-bit packed DIB).
std::vector<unsigned char> Bytes(const TileImage *image)
{
    BMIF *b = TileImageToDibRect(image, 0, 0, image->width, image->height);
    std::vector<unsigned char> out;
    if (b) {
        int size = RasGetBMIFSize(b);
        out.assign((unsigned char *)b, (unsigned char *)b + size);
        RasFree(b);
    }
    return out;
}

// A picture made of a whole picture's bytes as Bytes gives them (caller frees with
// TileImageFree).
TileImage *PictureOf(const std::vector<unsigned char> &bytes, int w, int h)
{
    TileImage *t = TileImageCreate(24, w, h, 0, nullptr);
    BMIF *orig = (BMIF *)RasMalloc((int)bytes.size());
    memcpy(orig, bytes.data(), bytes.size());
    TileImagePutPackedDib(t, 0, 0, w, h, orig, 0, 0);
    RasFree(orig);
    return t;
}

// Where two pictures' bytes differ (for failure messages): count and box of the pixels.
std::string Where(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b, const KomaRecord *k)
{
    if (a.size() != b.size())
        return " (sizes differ)";
    size_t head = a.size() - (size_t)((k->width * 3 + 3) & ~3) * k->height;
    int n = 0, l = 1 << 30, t = 1 << 30, r = -1, bt = -1;
    for (size_t i = head; i < a.size(); i++)
        if (a[i] != b[i]) {
            int row = (int)((i - head) / ((k->width * 3 + 3) & ~3)), col = (int)((i - head) % ((k->width * 3 + 3) & ~3)) / 3;
            int y = k->height - 1 - row;
            n++;
            l = col < l ? col : l, r = col > r ? col : r, t = y < t ? y : t, bt = y > bt ? y : bt;
        }
    return " (" + std::to_string(n) + " bytes in " + std::to_string(l) + "," + std::to_string(t) + " - " +
           std::to_string(r) + "," + std::to_string(bt) + ")";
}

class ToolTest : public EditViewToolTest {
protected:
    void SetUp() override
    {
        EditViewToolTest::SetUp();
        AppIni.lineWidth = 3;
        AppIni.lineEnd = 1;
        AppIni.linePattern = 0;
        AppIni.lineWidthSpecial = 5;
        AppIni.lineEndSpecial = 1;
        AppIni.linePatternSpecial = 0;
        AppIni.filltype = 0;
        AppIni.brushtype = 0;
        ToolSetColourSource(TestColours);
    }
    void TearDown() override
    {
        ToolSetColourSource(nullptr);
        EditViewToolTest::TearDown();
    }
    void Open(int w = 120, int h = 90, int zoom = 100)
    {
        doc = MakeDoc({Pattern(w, h, 5)});
        ShowDoc(zoom);
        PointerInto(view->window);
    }
    // The pointer over the view (the click tools ask whether a release is inside).
    void PointerInto(HWND w)
    {
        RECT r = ClientOnScreen(w);
        SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

// ---- the records ----

TEST_F(ToolTest, PreviewRecordsKeepWhatTheirSettersPromise)
{
    POINT tri[3] = {{1, 1}, {9, 1}, {5, 7}};
    ToolPreviewSetPolygon(0, 0, 3, tri, 1, 0, 0, 0, 0, nullptr, 0, 0, 0, 1);
    const ToolPreviewRecord *r = ToolPreviewGet(ToolPreviewPolygon);
    ASSERT_EQ(r->count, 4);
    EXPECT_EQ(r->points[3].x, 1);
    EXPECT_EQ(r->points[3].y, 1);
    ToolPreviewSetPolygon(0, 0, 2, tri, 1, 0, 0, 0, 0, nullptr, 0, 0, 0, 1);
    EXPECT_EQ(r->count, 2);
    ToolPreviewSetPolygon(0, 0, 2, tri, 1, 0, 0, 0, 0, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(r->document, -1);
    EXPECT_EQ(r->points, nullptr);

    struct {
        int x0, y0, x1, y1;
    } drags[2] = {{10, 10, 20, 20}, {20, 20, 10, 10}};
    for (auto &d : drags) {
        ToolPreviewRubberRect(d.x0, d.y0, d.x1, d.y1, 1);
        r = ToolPreviewGet(ToolPreviewRect);
        EXPECT_EQ(r->x0, 10);
        EXPECT_EQ(r->y0, 10);
        EXPECT_EQ(r->x1, 21);
        EXPECT_EQ(r->y1, 21);
        EXPECT_TRUE(ToolPreviewRubberShown());
        ToolPreviewRubberRect(d.x0, d.y0, d.x1, d.y1, 0);
        EXPECT_FALSE(ToolPreviewRubberShown());
    }

    POINT many[5] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 6}};
    ToolPreviewSetStrokeTail(0, 0, many, 5, 3, 0, 1, 0, 1);
    r = ToolPreviewGet(ToolPreviewPolyline);
    ASSERT_EQ(r->count, 2);
    EXPECT_EQ(r->points[0].x, 4);
    EXPECT_EQ(r->points[1].y, 6);
    EXPECT_EQ(r->accumulate, 1);
    ToolPreviewSetSprayTail(0, 0, many, 1, 3, 0, 1);
    EXPECT_EQ(ToolPreviewGet(ToolPreviewSpray)->count, 1);

    Open();
    ToolPreviewShowSelFrame(view, 5, 5, -1, 4, 1);
    EXPECT_EQ(ToolPreviewGet(ToolPreviewSelFrame)->document, -1);
    ToolPreviewClearAll();
    for (int k = 0; k < ToolPreviewKindCount; k++)
        EXPECT_EQ(ToolPreviewGet(k)->document, -1) << k;
}

// Draws the fan of the three clicks (arc ends a, b, passing c) black on white: true when
// c is on it and `away`, a point of the circle on the other arc, is not.
bool FanThroughThirdClick(POINT a, POINT b, POINT c, POINT away)
{
    POINT s[4];
    int n = FanShape(a, b, c, 0, s);
    TileImage *img = TileImageCreate(24, 120, 100, 0, nullptr);
    TileImageFill(img, RGB(255, 255, 255), 0, 0, 120, 100);
    DrawImageOugi(img, nullptr, n, s, 3, 0, 0, 0, 0, nullptr, RGB(0, 0, 0), RGB(0, 0, 0));
    bool ok = TileImagePixelPtr(img, c.x, c.y)[0] == 0 && TileImagePixelPtr(img, away.x, away.y)[0] == 255;
    TileImageFree(img);
    return ok;
}

// A quarter arc (ends at about 2 and 88 degrees about the centre (59, 46)) from three
// clicks: drawn on its own arc, not round the rest of the circle past the box that the
// history saves before the fan is drawn.
TEST_F(ToolTest, FanOfAQuarterArcStaysOnItsArc)
{
    EXPECT_TRUE(FanThroughThirdClick({90, 45}, {60, 15}, {81, 24}, {28, 46}));
}

TEST_F(ToolTest, CircleBoxAndFanPoints)
{
    RECT b;
    ToolCircleBox(20, 30, 23, 34, &b, 1); // radius 5 about the press point
    EXPECT_EQ(b.left, 15);
    EXPECT_EQ(b.top, 25);
    EXPECT_EQ(b.right, 25);
    EXPECT_EQ(b.bottom, 35);
    ToolCircleBox(23, 34, 20, 30, &b, 0);
    EXPECT_EQ(b.left, 20);
    EXPECT_EQ(b.bottom, 34);
    // three points on a line: P2, P0, P0
    PenPointsClear();
    PenPointsAdd(0, 0), PenPointsAdd(10, 0), PenPointsAdd(20, 0);
    POINT s[4];
    ASSERT_EQ(ToolOugiPoints(s, 0), 3);
    EXPECT_EQ(s[0].x, 20);
    EXPECT_EQ(s[1].x, 0);
    EXPECT_EQ(s[2].x, 0);
    // the arc's ends on a circle about (50, 50): the centre comes first
    PenPointsClear();
    PenPointsAdd(60, 50), PenPointsAdd(50, 40), PenPointsAdd(57, 43);
    ASSERT_EQ(ToolOugiPoints(s, 0), 3);
    EXPECT_EQ(s[0].x, 50);
    EXPECT_EQ(s[0].y, 50);
    // the fan drawn from them runs through the third click, not round the other way
    EXPECT_TRUE(FanThroughThirdClick({30, 50}, {70, 50}, {50, 70}, {50, 30}));
    EXPECT_TRUE(FanThroughThirdClick({70, 50}, {30, 50}, {50, 30}, {50, 70}));
    PenPointsClear();
}

// ---- gestures through the handlers ----

struct GestureCase {
    const char *name;
    int tool;                       // command id
    int fillType;                   // filled shapes' fill type
    std::vector<Step> steps;
    // what the engine draws for the same points (null: the picture stays as it was)
    std::function<void(TileImage *, Plane *)> expect;
};

int CallDown(int tool, HWND v, int x, int y, int b)
{
    switch (tool) {
    case 21: return ToolLineDown(v, x, y, b);
    case 24: return ToolRectDown(v, x, y, b);
    case 26: return ToolCircleDown(v, x, y, b);
    case 20: return ToolPenDown(v, x, y, b);
    case 15: return ToolEraserDown(v, x, y, b);
    case 18: return ToolAirBrushDown(v, x, y, b);
    case 19: return ToolBokashiPenDown(v, x, y, b);
    case 87: return ToolSharpPenDown(v, x, y, b);
    }
    return 1;
}
int CallMove(int tool, HWND v, int x, int y)
{
    switch (tool) {
    case 21: return ToolLineMove(v, x, y, 1);
    case 24: return ToolRectMove(v, x, y, 1);
    case 26: return ToolCircleMove(v, x, y, 1);
    case 23: return ToolOugiMove(v, x, y, 1);
    case 25: return ToolPolyMove(v, x, y, 1);
    case 22: return ToolSplineMove(v, x, y, 1);
    case 20: return ToolPenMove(v, x, y, 1);
    case 15: return ToolEraserMove(v, x, y, 1);
    case 18: return ToolAirBrushMove(v, x, y, 1);
    case 19: return ToolBokashiPenMove(v, x, y, 1);
    case 87: return ToolSharpPenMove(v, x, y, 1);
    }
    return 1;
}
int CallUp(int tool, HWND v, int x, int y, int b)
{
    switch (tool) {
    case 21: return ToolLineUp(v, x, y, b);
    case 24: return ToolRectUp(v, x, y, b);
    case 26: return ToolCircleUp(v, x, y, b);
    case 23: return ToolOugiUp(v, x, y, b);
    case 25: return ToolPolyUp(v, x, y, b);
    case 22: return ToolSplineUp(v, x, y, b);
    case 20: return ToolPenUp(v, x, y, b);
    case 15: return ToolEraserUp(v, x, y, b);
    case 18: return ToolAirBrushUp(v, x, y, b);
    case 19: return ToolBokashiPenUp(v, x, y, b);
    case 87: return ToolSharpPenUp(v, x, y, b);
    }
    return 1;
}
void CallSelect(int tool)
{
    switch (tool) {
    case 20: ToolPenSelect(); break;
    case 15: ToolEraserSelect(); break;
    case 18: ToolAirBrushSelect(); break;
    case 19: ToolBokashiPenSelect(); break;
    case 87: ToolSharpPenSelect(); break;
    }
}

std::vector<GestureCase> Cases()
{
    std::vector<GestureCase> c;
    auto pts = [](std::vector<POINT> v) { return v; };
    (void)pts;
    c.push_back({"fan of three clicks", 23, 0, {{Up, 30, 50, 1}, {Move, 50, 30, 1}, {Up, 70, 50, 1}, {Move, 55, 75, 1}, {Up, 50, 70, 1}},
                 [](TileImage *i, Plane *p) {
                     POINT s[4];
                     int n = FanShape({30, 50}, {70, 50}, {50, 70}, 0, s);
                     DrawImageOugi(i, p, n, s, 3, 0, 0, 0, 0, nullptr, kFore, kBack);
                 }});
    c.push_back({"fan cancelled by the other button", 23, 0, {{Up, 90, 45, 1}, {Up, 60, 15, 1}, {Up, 60, 15, 0}}, nullptr});
    c.push_back({"line dragged", 21, 0, {{Down, 10, 12, 1}, {Move, 30, 20, 1}, {Move, 70, 50, 1}, {Up, 72, 55, 1}},
                 [](TileImage *i, Plane *p) { DrawImageSegment(i, p, 10, 12, 72, 55, 3, 0, 1, kFore); }});
    c.push_back({"line with the secondary button", 21, 0, {{Down, 80, 10, 0}, {Up, 20, 70, 0}},
                 [](TileImage *i, Plane *p) { DrawImageSegment(i, p, 80, 10, 20, 70, 3, 0, 1, kBack); }});
    c.push_back({"line released where pressed is a dot", 21, 0, {{Down, 40, 40, 1}, {Up, 40, 40, 1}},
                 [](TileImage *i, Plane *p) { DrawImageSegment(i, p, 40, 40, 40, 40, 3, 0, 1, kFore); }});
    c.push_back({"line cancelled by the other button", 21, 0, {{Down, 10, 10, 1}, {Move, 50, 50, 1}, {Down, 50, 50, 0}},
                 nullptr});
    c.push_back({"rectangle outlined", 24, 0, {{Down, 15, 20, 1}, {Move, 40, 40, 1}, {Up, 90, 70, 1}},
                 [](TileImage *i, Plane *p) { DrawImageRect(i, p, 15, 20, 90, 70, 3, 0, 0, 0, 0, nullptr, kFore, kBack); }});
    c.push_back({"rectangle filled from the secondary button", 24, 1, {{Down, 90, 70, 0}, {Up, 15, 20, 0}},
                 [](TileImage *i, Plane *p) { DrawImageRect(i, p, 90, 70, 15, 20, 0, 0, 1, 0, 0, nullptr, kBack, kFore); }});
    c.push_back({"rectangle cancelled", 24, 0, {{Down, 15, 20, 1}, {Move, 40, 40, 1}, {Down, 40, 40, 0}}, nullptr});
    c.push_back({"oval filled only", 26, 2, {{Down, 20, 10, 1}, {Move, 60, 50, 1}, {Up, 100, 80, 1}},
                 [](TileImage *i, Plane *p) { DrawImageOval(i, p, 20, 10, 100, 80, 0, 0, 2, 0, 0, nullptr, kFore, kBack); }});
    c.push_back({"polygon: three clicks and the other button", 25, 0,
                 {{Up, 10, 10, 1}, {Move, 50, 20, 1}, {Up, 100, 15, 1}, {Up, 100, 15, 1}, {Move, 60, 60, 1}, {Up, 55, 80, 1}, {Up, 30, 30, 0}},
                 [](TileImage *i, Plane *p) {
                     POINT q[4] = {{10, 10}, {100, 15}, {55, 80}, {10, 10}};
                     DrawImagePolygon(i, p, 4, q, 3, 0, 0, 0, 0, nullptr, kFore, kBack);
                 }});
    c.push_back({"polygon of one click draws nothing", 25, 0, {{Up, 10, 10, 1}, {Up, 30, 30, 0}}, nullptr});
    c.push_back({"polygon released outside the view", 25, 0, {{Up, 10, 10, 1}, {Up, 50, 50, 1}, {Outside, 0, 0, 0}, {Up, 60, 60, 1}}, nullptr});
    c.push_back({"spline of two clicks is a segment", 22, 0, {{Up, 10, 60, 1}, {Move, 40, 40, 1}, {Up, 100, 20, 1}, {Up, 100, 20, 0}},
                 [](TileImage *i, Plane *p) { DrawImageSegment(i, p, 10, 60, 100, 20, 3, 0, 1, kFore); }});
    c.push_back({"spline of four clicks ends between the last two", 22, 0,
                 {{Up, 10, 80, 1}, {Up, 30, 10, 1}, {Move, 50, 50, 1}, {Up, 70, 80, 1}, {Up, 110, 20, 1}, {Up, 5, 5, 0}},
                 [](TileImage *i, Plane *p) {
                     POINT q[4] = {{10, 80}, {30, 10}, {70, 80}, {90, 50}};
                     DrawImageSpline(i, p, 4, q, 3, 0, 1, kFore, 0, 1);
                 }});
    c.push_back({"pen stroke", 20, 0, {{Down, 10, 10, 1}, {Move, 20, 14, 1}, {Move, 20, 14, 1}, {Move, 35, 30, 1}, {Move, 60, 32, 1}, {Up, 99, 99, 1}},
                 [](TileImage *i, Plane *p) {
                     POINT q[4] = {{10, 10}, {20, 14}, {35, 30}, {60, 32}};
                     DrawImagePolyline(i, p, 4, q, 3, 0, 1, kFore);
                 }});
    c.push_back({"pen click is one dot", 20, 0, {{Down, 50, 50, 1}, {Up, 50, 50, 1}},
                 [](TileImage *i, Plane *p) {
                     POINT q[1] = {{50, 50}};
                     DrawImagePolyline(i, p, 1, q, 3, 0, 1, kFore);
                 }});
    c.push_back({"pen cancelled by the other button", 20, 0, {{Down, 10, 10, 1}, {Move, 40, 40, 1}, {Down, 40, 40, 0}}, nullptr});
    c.push_back({"eraser's primary button paints the background colour", 15, 0, {{Down, 10, 50, 1}, {Move, 80, 50, 1}, {Up, 80, 50, 1}},
                 [](TileImage *i, Plane *p) {
                     POINT q[2] = {{10, 50}, {80, 50}};
                     DrawImagePolyline(i, p, 2, q, 3, 0, 1, kBack);
                 }});
    c.push_back({"eraser's secondary button paints the foreground colour", 15, 0, {{Down, 10, 50, 0}, {Move, 80, 50, 0}, {Up, 80, 50, 0}},
                 [](TileImage *i, Plane *p) {
                     POINT q[2] = {{10, 50}, {80, 50}};
                     DrawImagePolyline(i, p, 2, q, 3, 0, 1, kFore);
                 }});
    c.push_back({"airbrush", 18, 0, {{Down, 20, 20, 1}, {Move, 60, 40, 1}, {Up, 60, 40, 1}},
                 [](TileImage *i, Plane *p) {
                     POINT q[2] = {{20, 20}, {60, 40}};
                     DrawImageSpray(i, p, 2, q, 5, kFore);
                 }});
    c.push_back({"blur pen", 19, 0, {{Down, 20, 20, 1}, {Move, 60, 40, 1}, {Move, 90, 40, 1}, {Up, 60, 40, 1}},
                 [](TileImage *i, Plane *) {
                     POINT q[3] = {{20, 20}, {60, 40}, {90, 40}};
                     DrawImageBlurStroke(i, 3, q, 5, 0, 1);
                 }});
    c.push_back({"sharp pen", 87, 0, {{Down, 20, 60, 1}, {Move, 90, 20, 1}, {Up, 60, 40, 1}},
                 [](TileImage *i, Plane *) {
                     POINT q[2] = {{20, 60}, {90, 20}};
                     DrawImageSharpStroke(i, 2, q, 5, 0, 1);
                 }});
    return c;
}

TEST_F(ToolTest, GesturesCommitWhatTheEngineDrawsAndOneUndoRestores)
{
    Open();
    for (const GestureCase &g : Cases()) {
        SCOPED_TRACE(g.name);
        AppIni.filltype = g.fillType;
        KomaRecord *k = Frame();
        std::vector<unsigned char> before = Bytes(k->image);
        HistRecord *current = k->histCurrent;
        CmdSetCurrentRaw(g.tool);
        CallSelect(g.tool);
        PenPointsClear();
        PointerInto(view->window);
        auto call = [&](const Step &s) {
            if (s.ev == Down)
                return CallDown(g.tool, view->window, s.x, s.y, s.button);
            if (s.ev == Move)
                return CallMove(g.tool, view->window, s.x, s.y);
            return CallUp(g.tool, view->window, s.x, s.y, s.button);
        };
        for (const Step &s : g.steps) {
            if (!PlayStep(view->window, s, call))
                continue;
            PumpFor(10);
        }
        PenPointsClear();
        PumpFor(30);
        // no preview is left on (but the pen's tip, which follows an idle pointer)
        for (int kind = 0; kind < ToolPreviewKindCount; kind++)
            if (kind != ToolPreviewDot)
                EXPECT_FALSE(ToolPreviewActive(kind, doc, 0)) << "preview kind " << kind;
        TileImage *want = TileImageClone(k->image);
        ASSERT_NE(want, nullptr);
        // the reference: the engine on the picture as it was
        TileImage *ref = PictureOf(before, k->width, k->height);
        if (g.expect)
            g.expect(ref, nullptr);
        EXPECT_TRUE(Bytes(want) == Bytes(ref)) << "committed picture differs from the engine's";
        EXPECT_EQ(k->histCurrent != current, g.expect != nullptr) << "history";
        if (g.expect) {
            EXPECT_FALSE(Bytes(want) == before) << "nothing was drawn";
            UndoCmdUndo();
            PumpFor(20);
            std::vector<unsigned char> undone = Bytes(Frame()->image);
            EXPECT_TRUE(undone == before) << "one undo does not restore the picture" << Where(undone, before, k);
            EXPECT_EQ(Frame()->histCurrent, current) << "one undo goes back to the record before";
        }
        TileImageFree(want);
        TileImageFree(ref);
    }
}

// ---- previews on screen ----

// Drags a shape with the handlers, takes the screen while the preview shows, releases and
// takes the screen again: both must agree pixel for pixel (a few pixels of pen joints
// allowed for the stroke, whose pieces are painted one at a time).
struct ShownCase {
    const char *name;
    int tool, fillType, width, allowed;
    std::vector<POINT> path;
};

TEST_F(ToolTest, PreviewShowsWhatTheReleaseCommitsAt100And400Percent)
{
    std::vector<ShownCase> cases = {
        {"line", 21, 0, 5, 0, {{10, 12}, {50, 30}, {90, 60}}},
        {"rectangle filled", 24, 1, 3, 0, {{15, 20}, {60, 50}, {95, 70}}},
        {"oval", 26, 0, 3, 0, {{20, 10}, {60, 50}, {100, 80}}},
        {"pen", 20, 0, 4, 40, {{10, 10}, {20, 14}, {35, 30}, {60, 32}, {80, 60}, {100, 62}}},
    };
    for (int zoom : {100, 400}) {
        for (const ShownCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(zoom) + "%");
            Open(zoom == 100 ? 120 : 110, zoom == 100 ? 90 : 85, zoom);
            SetCursorPos(1270, 1010); // (no pen tip under an idle pointer in the pictures)
            PumpFor(30);
            AppIni.filltype = c.fillType;
            AppIni.lineWidth = c.width;
            CmdSetCurrentRaw(c.tool);
            CallSelect(c.tool);
            PenPointsClear();
            ASSERT_TRUE(CallDown(c.tool, view->window, c.path[0].x, c.path[0].y, 1));
            for (size_t i = 1; i < c.path.size(); i++)
                CallMove(c.tool, view->window, c.path[i].x, c.path[i].y);
            Rgb during = Shown();
            const POINT &last = c.path.back();
            CallUp(c.tool, view->window, last.x, last.y, 1);
            PenPointsClear();
            Rgb after = Shown();
            ASSERT_EQ(during.w, after.w);
            EXPECT_LE(DifferingPixels(during, after), c.allowed * (zoom / 100) * (zoom / 100));
            EXPECT_GT(Bytes(Frame()->image).size(), 0u);
            if (zoom == 400 && c.tool == 20)
                SaveWindowShot(view->window, "pen_400");
            DocCloseAll(AppMainWindow());
            PumpFor(50);
        }
    }
    AppIni.lineWidth = 3;
}

// The text tool's preview (plain, shadowed and turned text) on screen equals the text the
// tool stamps when it is left, at 100 % and 400 %.
TEST_F(ToolTest, TextPreviewShowsWhatTheStampCommitsAt100And400Percent)
{
    struct TextCase {
        const char *name;
        int style, dx, dy, angle;
    } cases[] = {{"plain", 0, 0, 0, 0}, {"shadow", 1, 3, 2, 0}, {"turned, extruded", 2, 4, 4, 300}};
    lstrcpyA(AppIni.EditFontName, "DejaVu Sans");
    AppIni.EditFontHeight = 20, AppIni.EditFontWidth = 8, AppIni.EditFontWeight = 700;
    for (int zoom : {100, 400}) {
        for (const TextCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(zoom) + "%");
            Open(zoom == 100 ? 120 : 110, zoom == 100 ? 90 : 85, zoom);
            SetCursorPos(1270, 1010);
            AppIni.EditFontStyle = c.style, AppIni.EditFontStyleOffX = c.dx, AppIni.EditFontStyleOffY = c.dy;
            AppIni.FontAngle = c.angle;
            CmdSetCurrentRaw(27);
            ASSERT_EQ(ToolTextSelect(), 1);
            HWND dialog = FontChangeDlgWindow();
            ASSERT_NE(dialog, nullptr);
            // (the modeless dialog away from the view, so that the screen shows the picture)
            SetWindowPos(dialog, nullptr, 700, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            ASSERT_EQ(ToolTextDown(view->window, 20, 30, 1), 1);
            ASSERT_EQ(ToolTextUp(view->window, 20, 30, 1), 1);
            SetDlgItemTextA(dialog, 1157, "Wq");
            PumpFor(30);
            ASSERT_TRUE(ToolPreviewActive(ToolPreviewText, doc, 0));
            std::vector<unsigned char> before = Bytes(Frame()->image);
            Rgb during = Shown();
            ASSERT_EQ(ToolTextDeselect(), 1);
            CmdSetCurrentRaw(CMD_PAN);
            EXPECT_FALSE(ToolPreviewActive(ToolPreviewText, doc, 0));
            EXPECT_FALSE(Bytes(Frame()->image) == before) << "nothing was stamped";
            Rgb after = Shown();
            ASSERT_EQ(during.w, after.w);
            EXPECT_EQ(DifferingPixels(during, after), 0);
            DocCloseAll(AppMainWindow());
            PumpFor(50);
        }
    }
    AppIni.EditFontStyle = 0, AppIni.FontAngle = 0;
}

TEST_F(ToolTest, RubberRectangleAt400PercentIsInvertedInViewPixels)
{
    Open(100, 80, 400);
    Rgb plain = Shown();
    ToolPreviewRubberRect(5, 5, 10, 8, 1);
    Rgb with = Shown();
    int changed = 0, inverted = 0;
    for (int y = 0; y < plain.h; y++)
        for (int x = 0; x < plain.w; x++)
            if (plain.At(x, y) != with.At(x, y)) {
                changed++;
                inverted += with.At(x, y) == (plain.At(x, y) ^ 0xFFFFFF);
            }
    EXPECT_GT(changed, 0);
    EXPECT_EQ(changed, inverted);
    // two pixels wide, in view pixels: far fewer than a frame-pixel outline stretched
    EXPECT_LT(changed, 2 * 2 * 2 * (4 * 6 + 4 * 4) + 40);
    ToolPreviewRubberRect(5, 5, 10, 8, 0);
    Rgb again = Shown();
    EXPECT_TRUE(again.px == plain.px);
}

// A line in the frame's transparent colour previews as what a transparent pixel shows
// (here the view background of the first frame), not in that colour.
TEST_F(ToolTest, ALineInTheTransparentColourPreviewsAsTheBackground)
{
    AppIni.editViewColor = RGB(0, 200, 0);
    doc = MakeDoc({Solid(100, 80, RGB(255, 255, 255))}, 600, DocSaveTypeOfName("x.gif"));
    AppIni.flags |= INIF_viewWithBefore;
    KomaRecord *k = DocGetFrame(doc, 0);
    k->flags |= KOMA_TRANSPARENT;
    k->keyColor = kFore;
    HWND win = ViewCreate(AppViewArea(), doc, 0);
    ASSERT_NE(win, nullptr);
    SetWindowPos(win, nullptr, 0, 0, 400, 300, SWP_NOZORDER);
    PumpFor(150);
    view = ViewFromWindow(win);
    ASSERT_TRUE(ToolPreviewKeyShows(view));
    ViewCentreOrigin(win);
    AppIni.lineWidth = 5;
    CmdSetCurrentRaw(21);
    PenPointsClear();
    ASSERT_TRUE(ToolLineDown(win, 10, 40, 1));
    ToolLineMove(win, 90, 40, 1);
    Rgb shown = Shown();
    int red = 0, green = 0;
    for (int x = 12; x < 88; x++) {
        red += shown.At(x, 40) == kFore;
        green += shown.At(x, 40) == RGB(0, 200, 0);
    }
    EXPECT_EQ(red, 0);
    EXPECT_EQ(green, 76);
    ToolLineDraw(0, 0, 10, 40, 90, 40);
    PenPointsClear();
    AppIni.flags &= ~INIF_viewWithBefore;
    AppIni.lineWidth = 3;
}

// The other button during a pen stroke leaves the views as they were, although the
// stroke's pieces had been written into the view's render cache as it grew.
TEST_F(ToolTest, ACancelledPenStrokeLeavesTheViewAsBefore)
{
    for (int zoom : {100, 400}) {
        SCOPED_TRACE(zoom);
        Open(110, 85, zoom);
        SetCursorPos(1270, 1010);
        PumpFor(30);
        AppIni.lineWidth = 4;
        CmdSetCurrentRaw(20);
        ToolPenSelect();
        Rgb plain = Shown();
        PenPointsClear();
        ASSERT_TRUE(ToolPenDown(view->window, 10, 10, 1));
        POINT path[4] = {{30, 20}, {50, 60}, {80, 40}, {100, 70}};
        for (const POINT &p : path)
            ToolPenMove(view->window, p.x, p.y, 1);
        Rgb during = Shown();
        EXPECT_FALSE(during.px == plain.px);
        EXPECT_FALSE(ToolPenDown(view->window, 100, 70, 0));
        PenPointsClear();
        Rgb after = Shown();
        EXPECT_TRUE(after.px == plain.px);
        DocCloseAll(AppMainWindow());
        PumpFor(50);
    }
    AppIni.lineWidth = 3;
}

// The pen's tip shown in a view that is then closed is taken off the frame's other view
// when the tool is left (the closed view's record is not read again).
TEST_F(ToolTest, PenTipOfAClosedViewGoesFromTheOtherView)
{
    Open();
    ViewRecord *v2 = AddSecondView();
    ASSERT_NE(v2, nullptr);
    AppIni.lineWidth = 9;
    CmdSetCurrentRaw(20);
    ToolPenSelect();
    SetCursorPos(1270, 1010);
    PumpFor(50);
    ViewRecord *first = view;
    view = v2;
    Rgb plain = Shown();
    view = first;
    RECT c = ClientOnScreen(first->window);
    SetCursorPos(c.left + first->originX + 40, c.top + first->originY + 30);
    ToolPenCursor(0, 0);
    ASSERT_TRUE(ToolPreviewActive(ToolPreviewDot, doc, 0));
    view = v2;
    EXPECT_FALSE(Shown().px == plain.px) << "the tip shows in the other view of the frame";
    DestroyWindow(first->window);
    PumpFor(100);
    ASSERT_EQ(ViewIndexOf(first), -1);
    ViewActivateRecord(v2);
    ToolPenDeselect();
    EXPECT_FALSE(ToolPreviewActive(ToolPreviewDot, doc, 0));
    EXPECT_TRUE(Shown().px == plain.px) << "the tip is gone from the other view";
    AppIni.lineWidth = 3;
}

// A line dragged from one view of a frame into a second view of the same frame goes on
// there: the capture follows the pointer and the end is the second view's picture point.
TEST_F(ToolTest, ALineDraggedIntoASecondViewOfTheFrameContinuesThere)
{
    Open();
    ViewRecord *v2 = AddSecondView();
    ASSERT_NE(v2, nullptr);
    HWND second = v2->window;
    PumpFor(100);
    ViewActivateRecord(view);
    std::vector<unsigned char> before = Bytes(Frame()->image);
    CmdSetCurrentRaw(21);
    PenPointsClear();
    PointerInto(view->window);
    SetCapture(view->window);
    ASSERT_TRUE(ToolLineDown(view->window, 10, 10, 1));
    RECT c2 = ClientOnScreen(second);
    SetCursorPos(c2.left + v2->originX + 100, c2.top + v2->originY + 60);
    ToolLineMove(view->window, 5, 5, 0); // (the first view's point is outside it)
    EXPECT_EQ(ViewCurrent(), v2);
    EXPECT_EQ(GetCapture(), second);
    ASSERT_EQ(PenPointsCount(), 2);
    EXPECT_EQ(PenPointsData()[1].x, 100);
    EXPECT_EQ(PenPointsData()[1].y, 60);
    ToolLineUp(second, 100, 60, 1);
    PenPointsClear();
    ReleaseCapture();
    TileImage *ref = PictureOf(before, Frame()->width, Frame()->height);
    DrawImageSegment(ref, nullptr, 10, 10, 100, 60, 3, 0, 1, kFore);
    EXPECT_TRUE(Bytes(Frame()->image) == Bytes(ref));
    TileImageFree(ref);
}

} // namespace
