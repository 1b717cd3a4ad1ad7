// The trim tool through its handlers on edit views inside the shell's main window: the
// rectangle a gesture fixes, crops in place (one undo step, compared with ImageMagick's
// convert -crop, undone byte for byte) and into a new picture (the source untouched), a
// new picture whose frame cannot be made, a press in a view of another frame, and the
// cursors of the trim and distortion tools.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>
#include "shell_fixture.h"
#include "testutil.h"
#include "../../history/hist.h"
#include "../../views/views.h"
#include "../../views/view_tools.h"
#include "../tool_trim.h"
#include "trim_test_util.h"

int ToolTrimingCursor(int x, int y);

namespace {

class TrimTool : public ShellTest {
protected:
    void SetUp() override
    {
        StartShell();
        HistBrushCacheInit();
        HistSetUndoMax(50);
        CmdSetCurrentRaw(85);
        AppIni.trimopt = 0;
    }
    void TearDown() override
    {
        ToolTrimingDeselect();
        DocSetConvertersForTest(nullptr, nullptr);
        DocCloseAll(AppMainWindow());
        HistBrushCacheFree();
        ShellTest::TearDown();
    }
};

// Image-coordinate gestures: the edit views' last mouse position is set as the view's
// window would set it for that picture point.
void Press(ViewRecord *v, int x, int y, int button = 1)
{
    MouseAt(v, x, y);
    ToolTrimingDown(v->window, x, y, button);
}
void Drag(ViewRecord *v, int x, int y)
{
    MouseAt(v, x, y);
    ToolTrimingMove(v->window, x, y, 1);
}
void Release(ViewRecord *v, int x, int y)
{
    MouseAt(v, x, y);
    ToolTrimingUp(v->window, x, y, 1);
}
void Rectangle(ViewRecord *v, int x0, int y0, int x1, int y1)
{
    Press(v, x0, y0);
    Drag(v, x1, y1);
    Release(v, x1, y1);
}

// Gestures and the rectangle they leave fixed: a drag, then an optional handle drag
// from one point to another.
TEST_F(TrimTool, GesturesFixTheRectangle)
{
    struct Case {
        const char *what;
        int x0, y0, x1, y1;          // first drag
        int hx0, hy0, hx1, hy1;      // second drag (a handle or edge); hx0 < 0: none
        int x, y, w, h;              // the fixed rectangle
    } cases[] = {
        {"dragged down-right", 5, 6, 20, 25, -1, 0, 0, 0, 5, 6, 16, 20},
        {"dragged up-left", 20, 25, 5, 6, -1, 0, 0, 0, 5, 6, 16, 20},
        {"from outside the frame", -10, -10, 20, 20, -1, 0, 0, 0, 0, 0, 21, 21},
        {"past the far corner", 50, 40, 90, 90, -1, 0, 0, 0, 50, 40, 11, 7},
        {"bottom-right handle out", 10, 10, 30, 30, 30, 30, 45, 35, 10, 10, 36, 26},
        {"left edge past the right", 10, 10, 30, 30, 10, 20, 40, 20, 30, 10, 1, 21},
        {"top edge up", 10, 10, 30, 30, 20, 10, 20, 2, 10, 2, 21, 29},
    };
    OpenPicture(FixturePath("src.ppm"));
    ViewRecord *v = ViewCurrent();
    ASSERT_NE(v, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Rectangle(v, c.x0, c.y0, c.x1, c.y1);
        if (c.hx0 >= 0)
            Rectangle(v, c.hx0, c.hy0, c.hx1, c.hy1);
        TrimStateInfo s;
        TrimGetState(&s);
        EXPECT_EQ(s.fixed, 1);
        EXPECT_EQ(s.x, c.x); EXPECT_EQ(s.y, c.y); EXPECT_EQ(s.width, c.w); EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.owner, v);
        EXPECT_EQ(PenPointsCount(), 0);
        ToolTrimingDeselect();
    }
    // the hit zones of a fixed rectangle (10, 10, 40 x 30): corners, edges, inside, outside
    Rectangle(v, 10, 10, 49, 39);
    struct Hit { int x, y, zone; } hits[] = {
        {10, 10, 0}, {30, 9, 1}, {49, 10, 2}, {10, 25, 3}, {30, 25, 4}, {49, 25, 5},
        {10, 39, 6}, {30, 39, 7}, {49, 39, 8}, {5, 25, 9}, {30, 45, 9},
    };
    for (const Hit &h : hits) {
        MouseAt(v, h.x, h.y);
        EXPECT_EQ(TrimHitTest(v, h.x, h.y), h.zone) << h.x << "," << h.y;
    }
    // a secondary press lets go of the rectangle without cropping
    Press(v, 30, 25, 0);
    TrimStateInfo s;
    TrimGetState(&s);
    EXPECT_EQ(s.fixed, 0);
    EXPECT_EQ(DocGetFrame(0, 0)->width, 61);
    EXPECT_FALSE(HistCanUndo(0, 0));
}

// Pressing inside crops the frame in place to ImageMagick's crop, as one undo step that
// takes the frame back byte for byte; redo crops again.
TEST_F(TrimTool, CropInPlaceMatchesImageMagickAndUndoesInOneStep)
{
    std::vector<CropCase> cases = ReadCropCases();
    ASSERT_EQ(cases.size(), 3u);
    for (const CropCase &c : cases) {
        SCOPED_TRACE(c.name);
        OpenPicture(FixturePath("src.ppm"));
        ViewRecord *v = ViewCurrent();
        int doc = v->document;
        std::vector<BYTE> before = FrameBytes(doc, 0);
        int records = DocGetFrame(doc, 0)->histCount;
        Rectangle(v, c.x, c.y, c.x + c.w - 1, c.y + c.h - 1);
        Press(v, c.x + c.w / 2, c.y + c.h / 2);
        Release(v, c.x + c.w / 2, c.y + c.h / 2);
        KomaRecord *k = DocGetFrame(doc, 0);
        ASSERT_EQ(k->width, c.w);
        ASSERT_EQ(k->height, c.h);
        TestPnm expected;
        ASSERT_TRUE(TestReadPnm(FixturePath("crop_" + c.name + ".ppm"), &expected));
        EXPECT_EQ(FrameAsRgb(doc, 0), expected.bytes);
        EXPECT_EQ(DocCount(), doc + 1);  // no new picture in place mode
        EXPECT_EQ(k->histCount, records + 4);  // one group: begin, resize, patch, end
        EXPECT_TRUE(HistCanUndo(doc, 0));
        ASSERT_EQ(UndoRunStep(0), 1);
        k = DocGetFrame(doc, 0);
        EXPECT_EQ(k->width, 61);
        EXPECT_EQ(FrameBytes(doc, 0), before);
        EXPECT_FALSE(HistCanUndo(doc, 0));
        ASSERT_EQ(UndoRunStep(1), 1);
        EXPECT_EQ(FrameAsRgb(doc, 0), expected.bytes);
        DocCloseAll(AppMainWindow());
    }
}

// A rectangle over the whole frame crops nothing and records nothing.
TEST_F(TrimTool, WholeFrameChangesNothing)
{
    OpenPicture(FixturePath("src.ppm"));
    ViewRecord *v = ViewCurrent();
    std::vector<BYTE> before = FrameBytes(0, 0);
    Rectangle(v, -5, -5, 70, 60);
    Press(v, 30, 20);
    EXPECT_EQ(FrameBytes(0, 0), before);
    EXPECT_FALSE(HistCanUndo(0, 0));
    EXPECT_EQ(DocCount(), 1);
}

// Trim to a new picture: a new document "untitled" with the crop and its transparency in a
// view of its own; the source frame, its history and its modified state stay as they were.
TEST_F(TrimTool, CropToNewPictureLeavesTheSourceUntouched)
{
    AppIni.trimopt = 1;
    OpenPicture(FixturePath("src.ppm"), /*withAlpha=*/1);
    ViewRecord *v = ViewCurrent();
    std::vector<BYTE> before = FrameBytes(0, 0);
    std::vector<BYTE> alphaBefore = AlphaBytes(0, 0);
    KomaRecord *k = DocGetFrame(0, 0);
    k->delay = 600, k->flags |= KOMA_TRANSPARENT, k->keyColor = RGB(1, 2, 3);
    int views = ViewCount();
    Rectangle(v, 5, 7, 24, 19);
    MouseAt(v, 15, 13);
    ASSERT_EQ(TrimHitTest(v, 15, 13), 4);
    Press(v, 15, 13);
    ASSERT_EQ(DocCount(), 2);
    EXPECT_EQ(FrameBytes(0, 0), before);
    EXPECT_EQ(AlphaBytes(0, 0), alphaBefore);
    EXPECT_FALSE(HistCanUndo(0, 0));
    DocRecord *d = DocGet(1);
    EXPECT_STREQ(d->name, "untitled");
    ASSERT_EQ(d->frameCount, 1);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    KomaRecord *n = DocGetFrame(1, 0);
    EXPECT_EQ(n->width, 20); EXPECT_EQ(n->height, 13);
    EXPECT_EQ(n->delay, 600);
    EXPECT_TRUE(n->flags & KOMA_TRANSPARENT);
    EXPECT_EQ(n->keyColor, RGB(1, 2, 3));
    TestPnm expected;
    ASSERT_TRUE(TestReadPnm(FixturePath("crop_inner.ppm"), &expected));
    EXPECT_EQ(FrameAsRgb(1, 0), expected.bytes);
    // the transparency bytes are cropped with the picture
    std::vector<BYTE> alpha = AlphaBytes(1, 0);
    ASSERT_EQ(alpha.size(), 20u * 13u);
    for (int y = 0; y < 13; y++)
        for (int x = 0; x < 20; x++)
            ASSERT_EQ(alpha[(12 - y) * 20 + x], TestAlpha(5 + x, 7 + y));
    EXPECT_EQ(ViewCount(), views + 1);
    EXPECT_EQ(ViewCurrent()->document, 1);
}

// When the new picture's frame cannot be made, the document slot made for it goes again:
// no document without frames and views is left behind.
TEST_F(TrimTool, NewPictureWhoseFrameFailsLeavesNoEmptyDocument)
{
    AppIni.trimopt = 1;
    OpenPicture(FixturePath("src.ppm"));
    ViewRecord *v = ViewCurrent();
    std::vector<BYTE> before = FrameBytes(0, 0);
    Rectangle(v, 5, 7, 24, 19);
    MouseAt(v, 15, 13);
    ASSERT_EQ(TrimHitTest(v, 15, 13), 4);
    DocSetConvertersForTest([](const BMIF *) -> TileImage * { return nullptr; }, nullptr);
    Press(v, 15, 13);
    DocSetConvertersForTest(nullptr, nullptr);
    EXPECT_EQ(DocCount(), 1);
    EXPECT_EQ(FrameBytes(0, 0), before);
    EXPECT_EQ(ViewCount(), 1);
}

// A rectangle fixed on frame 0 is not there in a view of frame 1 of the same picture: a
// press there at the same place starts a new rectangle and crops nothing.
TEST_F(TrimTool, ViewOfAnotherFrameSeesNoRectangle)
{
    OpenPicture(FixturePath("src.ppm"));
    AddFrameOf(0, FixturePath("src.ppm"));
    HWND w1 = ViewCreate(AppViewArea(), 0, 1);
    ASSERT_NE(w1, nullptr);
    PumpFor(50);
    ViewRecord *v0 = ViewAt(0), *v1 = ViewFromWindow(w1);
    ASSERT_EQ(v0->frame, 0);
    ViewActivateRecord(v0);
    Rectangle(v0, 5, 7, 24, 19);
    std::vector<BYTE> f0 = FrameBytes(0, 0), f1 = FrameBytes(0, 1);
    ViewActivateRecord(v1);
    MouseAt(v1, 15, 13);
    EXPECT_EQ(TrimHitTest(v1, 15, 13), 9);
    Press(v1, 15, 13);
    EXPECT_EQ(FrameBytes(0, 0), f0);
    EXPECT_EQ(FrameBytes(0, 1), f1);
    EXPECT_EQ(DocGetFrame(0, 1)->width, 61);
    TrimStateInfo s;
    TrimGetState(&s);
    EXPECT_EQ(s.fixed, 0);  // a new rectangle is being drawn in frame 1's view
    EXPECT_EQ(PenPointsCount(), 2);
    // a second view of frame 0 sees it in its own place
    ToolTrimingDeselect();
    HWND w2 = ViewCreate(AppViewArea(), 0, 0);
    PumpFor(50);
    ViewRecord *v2 = ViewFromWindow(w2);
    ViewActivateRecord(v0);
    Rectangle(v0, 5, 7, 24, 19);
    MouseAt(v2, 15, 13);
    EXPECT_EQ(TrimHitTest(v2, 15, 13), 4);
}

// The cursors the two tools show: drawn at build time, loaded from the program's resources
// by the platform with the hot spots they were drawn for. The trim tool's shows inside a
// fixed rectangle (outside, the command's own applies); the distortion tool's is the
// command's own.
TEST_F(TrimTool, TrimAndDistortionCursorsExistWithTheirHotSpots)
{
    struct Case { const char *name; DWORD hotX, hotY; } cases[] = {
        {"TrimExecCur", 0, 0}, {"DistortionCur", 7, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int index = CurGet(0, c.name);
        ASSERT_NE(index, 0);
        ICONINFO info;
        ASSERT_TRUE(GetIconInfo(CurGetHandle(index), &info));
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, c.hotX);
        EXPECT_EQ(info.yHotspot, c.hotY);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
    }
    EXPECT_EQ(CmdGetRecord(91)->cursor, CurGet(0, "DistortionCur"));
    OpenPicture(FixturePath("src.ppm"));
    ViewRecord *v = ViewCurrent();
    ASSERT_NE(v, nullptr);
    Rectangle(v, 10, 10, 49, 39);
    MouseAt(v, 30, 25);
    EXPECT_EQ(ToolTrimingCursor(30, 25), CurGet(0, "TrimExecCur"));
    MouseAt(v, 5, 25);
    EXPECT_EQ(ToolTrimingCursor(5, 25), 0);
}

}  // namespace
