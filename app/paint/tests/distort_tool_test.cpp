// The distortion tool through its handlers on an edit view inside the shell's main window:
// regions by a Shift-drag and by four clicks, corner drags that would make the
// quadrilateral non-convex refused, the stamp compared with ImageMagick's perspective warp
// of the same corners (point sampling, within the tolerance the fixture states), and one
// undo step taking the whole distortion back byte for byte.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>
#include "shell_fixture.h"
#include "testutil.h"
#include "../../history/hist.h"
#include "../../views/views.h"
#include "../../views/view_tools.h"
#include "../tool_trim.h"
#include "trim_test_util.h"

namespace {

int g_shift;
int ShiftDown() { return g_shift; }

class DistortTool : public ShellTest {
protected:
    ViewRecord *v = nullptr;
    void SetUp() override
    {
        StartShell();
        HistBrushCacheInit();
        HistSetUndoMax(50);
        CmdSetCurrentRaw(91);
        AppIni.copytype = 0;
        AppIni.flags2 &= ~INIF2_selectSmartZoom;  // nearest neighbour, as the point-sampled fixtures
        DistortionSetShiftReader(ShiftDown);
        g_shift = 0;
    }
    void TearDown() override
    {
        ToolDistortionDeselect();
        DistortionSetShiftReader(nullptr);
        DocCloseAll(AppMainWindow());
        HistBrushCacheFree();
        ShellTest::TearDown();
    }
    void Open(const char *name)
    {
        OpenPicture(FixturePath(name));
        v = ViewCurrent();
        ASSERT_NE(v, nullptr);
    }
    void At(int x, int y) { MouseAt(v, x, y); }
    int Down(int x, int y, int button = 1) { return At(x, y), ToolDistortionDown(v->window, x, y, button); }
    int Move(int x, int y) { return At(x, y), ToolDistortionMove(v->window, x, y, 1); }
    int Up(int x, int y, int button = 1) { return At(x, y), ToolDistortionUp(v->window, x, y, button); }
    // A rectangle region dragged with Shift held.
    void LiftRectangle(int x0, int y0, int x1, int y1)
    {
        g_shift = 1;
        Down(x0, y0);
        Move(x1, y1);
        Up(x1, y1);
        g_shift = 0;
    }
    // A corner dragged from where it is to (x, y).
    void DragCorner(POINT from, int x, int y)
    {
        Down(from.x, from.y);
        Move(x, y);
        Up(x, y);
    }
    DistortionStateInfo State()
    {
        DistortionStateInfo s;
        DistortionGetState(&s);
        return s;
    }
};

bool SameQuad(const POINT *a, const POINT *b)
{
    for (int i = 0; i < 4; i++)
        if (a[i].x != b[i].x || a[i].y != b[i].y)
            return false;
    return true;
}

TEST(DistortionConvexity, DiagonalsMustCrossInsideBothSegments)
{
    struct Case { POINT c[4]; int convex; } cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 1},   // square
        {{{0, 0}, {10, 2}, {8, 9}, {1, 12}}, 1},     // general convex
        {{{0, 0}, {10, 0}, {3, 3}, {0, 10}}, 0},     // dart: corner 3 inside
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 0},   // crossed (bow tie)
        {{{5, 0}, {5, 0}, {5, 10}, {5, 10}}, 0},     // zero width: parallel diagonals
        {{{0, 0}, {10, 0}, {10, 0}, {0, 10}}, 1},    // a triangle (two corners on one place)
    };
    for (const Case &c : cases)
        EXPECT_EQ(DistortionIsConvex(c.c), c.convex) << c.c[2].x << "," << c.c[2].y;
}

// Regions: a Shift-drag lifts a rectangle clipped to the frame, four clicks lift their
// quadrilateral, a non-convex set of clicks lifts nothing and leaves the frame alone, and
// a secondary press before the fourth point gives up.
TEST_F(DistortTool, RegionsByShiftDragAndByFourClicks)
{
    Open("src.ppm");
    std::vector<BYTE> original = FrameBytes(0, 0);
    LiftRectangle(-5, 4, 20, 30);
    DistortionStateInfo s = State();
    EXPECT_EQ(s.lifted, 1);
    EXPECT_EQ(s.mode, 13);
    EXPECT_EQ(s.x, 0); EXPECT_EQ(s.y, 4); EXPECT_EQ(s.width, 21); EXPECT_EQ(s.height, 27);
    POINT rect[4] = {{0, 4}, {20, 4}, {20, 30}, {0, 30}};
    EXPECT_TRUE(SameQuad(s.startCorners, rect));
    EXPECT_NE(FrameBytes(0, 0), original);  // the region is cut out while it is lifted
    ToolDistortionDeselect();
    EXPECT_EQ(FrameBytes(0, 0), original);  // unmoved corners stamp the pixels back
    ASSERT_EQ(UndoRunStep(0), 1);
    EXPECT_FALSE(HistCanUndo(0, 0));       // lift and stamp were one step
    EXPECT_EQ(FrameBytes(0, 0), original);

    // four clicks, the rubber point following the pointer in between
    POINT quad[4] = {{10, 5}, {40, 8}, {45, 40}, {8, 35}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Down(quad[i].x, quad[i].y), 1);
        EXPECT_EQ(Up(quad[i].x, quad[i].y), i < 3 ? 0 : 1) << i;
        if (i < 3)
            Move(quad[i + 1].x, quad[i + 1].y);
    }
    s = State();
    EXPECT_EQ(s.lifted, 1);
    EXPECT_EQ(s.mode, 12);
    EXPECT_TRUE(SameQuad(s.startCorners, quad));
    EXPECT_EQ(s.x, 8); EXPECT_EQ(s.y, 5); EXPECT_EQ(s.width, 38); EXPECT_EQ(s.height, 36);
    ToolDistortionDeselect();
    EXPECT_EQ(FrameBytes(0, 0), original);

    // a dart (the third click inside the triangle of the others): nothing is lifted
    POINT dart[4] = {{5, 5}, {50, 5}, {15, 15}, {5, 40}};
    for (int i = 0; i < 4; i++) {
        Down(dart[i].x, dart[i].y);
        Up(dart[i].x, dart[i].y);
    }
    EXPECT_EQ(State().lifted, 0);
    EXPECT_EQ(FrameBytes(0, 0), original);
    EXPECT_FALSE(HistCanUndo(0, 0));

    // a secondary press after two clicks ends the region
    Down(5, 5), Up(5, 5);
    Down(30, 5), Up(30, 5);
    EXPECT_EQ(Down(30, 30, 0), 0);
    EXPECT_EQ(PenPointsCount(), 0);
    EXPECT_EQ(State().lifted, 0);
}

// Corner drags: a rectangle's corner onto its opposite edge, or any corner across the
// other diagonal, would make the quadrilateral flat or non-convex: the corner stays at its
// last accepted place. A press far from the corners applies the distortion and starts a
// new region there.
TEST_F(DistortTool, NonConvexCornerDragsAreRefused)
{
    Open("src.ppm");
    LiftRectangle(10, 10, 40, 30);
    // Shift held: rectangle mode; bottom-right dragged onto and past the left edge
    g_shift = 1;
    Down(40, 30);
    Move(25, 30);
    POINT accepted[4] = {{10, 10}, {25, 10}, {25, 30}, {10, 30}};
    EXPECT_TRUE(SameQuad(State().corners, accepted));
    Move(10, 30);  // zero width: refused
    EXPECT_TRUE(SameQuad(State().corners, accepted));
    Move(2, 30);   // past the edge: the edge stops at the left one, zero width again
    EXPECT_TRUE(SameQuad(State().corners, accepted));
    Up(2, 30);
    g_shift = 0;
    // without Shift the corners move freely; corner 1 across the diagonal 2-4 is refused
    DragCorner({10, 10}, 14, 12);
    POINT moved[4] = {{14, 12}, {25, 10}, {25, 30}, {10, 30}};
    DistortionStateInfo s = State();
    EXPECT_EQ(s.mode, 12);
    EXPECT_TRUE(SameQuad(s.corners, moved));
    DragCorner({14, 12}, 24, 28);
    EXPECT_TRUE(SameQuad(State().corners, moved));
    // a press far from every corner stamps and starts a new region
    int before = DocGetFrame(0, 0)->histCount;
    EXPECT_EQ(Down(55, 44), 1);
    EXPECT_EQ(State().lifted, 0);
    EXPECT_GT(DocGetFrame(0, 0)->histCount, before);
    EXPECT_TRUE(HistCanUndo(0, 0));
}

// The lifted region belongs to its frame: in a view of another frame of the same picture
// no corner is within reach, so a press there applies the distortion to its own frame and
// starts a new region, and the other frame is never stamped into.
TEST_F(DistortTool, ViewOfAnotherFrameReachesNoCorner)
{
    Open("src.ppm");
    ASSERT_TRUE(AddFrameOf(0, FixturePath("grad.ppm")));
    ViewRecord *v0 = v;
    HWND w1 = ViewCreate(AppViewArea(), 0, 1);
    ASSERT_NE(w1, nullptr);
    PumpFor(50);
    ViewRecord *v1 = ViewFromWindow(w1);
    std::vector<BYTE> f0 = FrameBytes(0, 0), f1 = FrameBytes(0, 1);
    ViewActivateRecord(v0);
    LiftRectangle(10, 10, 40, 30);
    ASSERT_EQ(State().lifted, 1);
    ViewActivateRecord(v1);
    v = v1;
    Down(40, 30);  // where corner 3 is in frame 0
    EXPECT_EQ(State().lifted, 0);
    Move(50, 40);
    Up(50, 40);
    ToolDistortionDeselect();
    EXPECT_EQ(FrameBytes(0, 0), f0);
    EXPECT_EQ(FrameBytes(0, 1), f1);
    EXPECT_FALSE(HistCanUndo(0, 1));
    ViewActivateRecord(v0);
    v = v0;
    ASSERT_EQ(UndoRunStep(0), 1);  // the lift and its stamp: one step on frame 0
    EXPECT_FALSE(HistCanUndo(0, 0));
}

// The stamped distortion of a whole picture whose red byte is the column and green byte
// the row: inside the quadrilateral each stamped pixel comes from within the stated
// tolerance of where ImageMagick's perspective warp of the same corners takes it, the
// rest of the region shows the background colour, and one undo restores every byte.
TEST_F(DistortTool, StampAgreesWithImageMagickAndUndoesInOneStep)
{
    std::vector<unsigned char> text = TestReadFile(FixturePath("warp.txt"));
    text.push_back(0);
    const char *p = (const char *)text.data();
    char name[32];
    POINT t[4];
    double tolerance;
    int used = 0, cases = 0;
    while (sscanf(p, "%31s %ld %ld %ld %ld %ld %ld %ld %ld %lf%n", name, &t[0].x, &t[0].y, &t[1].x, &t[1].y, &t[2].x,
                  &t[2].y, &t[3].x, &t[3].y, &tolerance, &used) == 10) {
        p += used;
        ++cases;
        SCOPED_TRACE(name);
        Open("grad.ppm");
        int doc = v->document;
        std::vector<BYTE> original = FrameBytes(doc, 0);
        KomaRecord *k = DocGetFrame(doc, 0);
        LiftRectangle(0, 0, k->width - 1, k->height - 1);
        POINT from[4] = {{0, 0}, {k->width - 1, 0}, {k->width - 1, k->height - 1}, {0, k->height - 1}};
        for (int i = 0; i < 4; i++)
            DragCorner(from[i], t[i].x, t[i].y);
        ASSERT_TRUE(SameQuad(State().corners, t));
        ToolDistortionDeselect();
        TestPnm want, cover;
        ASSERT_TRUE(TestReadPnm(FixturePath(std::string("warp_") + name + ".ppm"), &want));
        ASSERT_TRUE(TestReadPnm(FixturePath(std::string("warp_") + name + "_cover.pgm"), &cover));
        int lx = std::min(std::min(t[0].x, t[1].x), std::min(t[2].x, t[3].x));
        int ly = std::min(std::min(t[0].y, t[1].y), std::min(t[2].y, t[3].y));
        double worst = 0;
        long both = 0, onlyOne = 0;
        k = DocGetFrame(doc, 0);
        for (int y = 0; y < want.height; y++)
            for (int x = 0; x < want.width; x++) {
                const BYTE *q = TileImagePixelPtr(k->image, lx + x, ly + y);
                bool ours = q[0] == 128, theirs = *cover.At(x, y) != 0;
                if (!ours) {
                    ASSERT_TRUE(q[0] == 255 && q[1] == 255 && q[2] == 255) << x << "," << y;  // background
                }
                if (ours && theirs) {
                    const unsigned char *s = want.At(x, y);
                    worst = std::max(worst, hypot((double)q[2] - s[0], (double)q[1] - s[1]));
                    ++both;
                } else if (ours != theirs) {
                    ++onlyOne;
                }
            }
        EXPECT_GT(both, 2000);
        EXPECT_LE(worst, tolerance);
        EXPECT_LT(onlyOne, both / 20);  // the two differ only along the edges
        ASSERT_EQ(UndoRunStep(0), 1);
        EXPECT_EQ(FrameBytes(doc, 0), original);
        EXPECT_FALSE(HistCanUndo(doc, 0));
        DocCloseAll(AppMainWindow());
    }
    EXPECT_EQ(cases, 2);
}

}  // namespace
