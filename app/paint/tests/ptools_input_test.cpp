// The line, rectangle and pen tools on the running program with real X input: each tool is
// chosen by a click on its palette button, drawn with its own colour and width by real
// mouse drags, the picture is saved, and both the saved file (read back by ImageMagick)
// and the screen's picture area must equal what the drawing engine draws for the same
// points.
#include <gtest/gtest.h>
#include <string.h>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "testutil.h"
#include "ui_testutil.h"
#include "view_internal.h"
#include "view_test_util.h"
#include "../draw.h"
#include "../tool_preview.h"

namespace {

COLORREF g_fore, g_back; // the colours the test chooses for each tool
COLORREF Chosen(int fore) { return fore ? g_fore : g_back; }

class ToolInputTest : public ShellTest {
protected:
    void SetUp() override
    {
        StartShell();
        AppIni.flags2 &= ~INIF2_useEditViewPopup;
        AppIni.flags &= ~(INIF_EditViewOnGrid | INIF_viewWithBefore);
        AppIni.lineEnd = 1;
        AppIni.linePattern = 0;
        AppIni.filltype = 0;
        AppIni.brushtype = 0;
        PenPointsInit();
        ToolSetColourSource(Chosen);
    }
    void TearDown() override
    {
        ToolSetColourSource(nullptr);
        DocCloseAll(AppMainWindow());
        ShellTest::TearDown();
        PenPointsFree();
    }
};

std::string At(const RECT &c, const ViewRecord *v, int x, int y)
{
    return std::to_string(c.left + v->originX + x) + " " + std::to_string(c.top + v->originY + y);
}

// Chooses the tool with a click on its palette button.
void Choose(int id)
{
    RECT b;
    ASSERT_TRUE(ButtonScreenRect(id, &b)) << "no button for command " << id;
    ASSERT_TRUE(XdoTool("mousemove " + std::to_string((b.left + b.right) / 2) + " " +
                        std::to_string((b.top + b.bottom) / 2) + " click 1"));
    PumpFor(200);
    ASSERT_EQ(CmdGetCurrent(), id);
}

// A drag through the picture points, one X event per point so that none is merged.
void Drag(HWND w, const ViewRecord *v, const std::vector<POINT> &path)
{
    RECT c = ClientOnScreen(w);
    ASSERT_TRUE(XdoTool("mousemove " + At(c, v, path[0].x, path[0].y) + " mousedown 1"));
    PumpFor(80);
    for (size_t i = 1; i < path.size(); i++) {
        ASSERT_TRUE(XdoTool("mousemove " + At(c, v, path[i].x, path[i].y)));
        PumpFor(80);
    }
    ASSERT_TRUE(XdoTool("mouseup 1"));
    PumpFor(200);
}

TEST_F(ToolInputTest, LineRectangleAndPenDrawnWithTheMouseAreSavedAsTheEngineDrawsThem)
{
    int doc = MakeDoc({Solid(160, 120, RGB(255, 255, 255))});
    HWND win = ViewCreate(AppViewArea(), doc, 0);
    ASSERT_NE(win, nullptr);
    SetWindowPos(win, nullptr, 0, 0, 420, 320, SWP_NOZORDER);
    PumpFor(150);
    ViewRecord *v = ViewFromWindow(win);
    ASSERT_NE(v, nullptr);
    ViewCentreOrigin(win);
    SetForegroundWindow(AppMainWindow());
    UpdateWindow(win);
    PumpFor(150);
    KomaRecord *k = DocGetFrame(doc, 0);
    TileImage *want = TileImageClone(k->image);

    Choose(21);
    g_fore = RGB(210, 20, 30), g_back = RGB(0, 0, 0);
    AppIni.lineWidth = 5;
    Drag(win, v, {{15, 20}, {60, 35}, {120, 50}});
    DrawImageSegment(want, nullptr, 15, 20, 120, 50, 5, 0, 1, g_fore);

    Choose(24);
    g_fore = RGB(20, 140, 60);
    AppIni.lineWidth = 2;
    Drag(win, v, {{30, 60}, {70, 80}, {140, 105}});
    DrawImageRect(want, nullptr, 30, 60, 140, 105, 2, 0, 0, 0, 0, nullptr, g_fore, g_back);

    Choose(20);
    g_fore = RGB(30, 40, 220);
    AppIni.lineWidth = 3;
    std::vector<POINT> pen = {{10, 100}, {25, 90}, {45, 95}, {70, 70}, {100, 75}};
    Drag(win, v, pen);
    DrawImagePolyline(want, nullptr, (int)pen.size(), pen.data(), 3, 0, 1, g_fore);
    // (another tool takes the pen's tip outline away from under the pointer)
    Choose(21);

    // the screen's picture area
    UpdateWindow(win);
    PumpFor(150);
    RECT c = ClientOnScreen(win);
    RECT area = {c.left + v->originX, c.top + v->originY, c.left + v->originX + 160, c.top + v->originY + 120};
    Rgb shown = Screen(area);
    ASSERT_EQ(shown.w, 160);
    int screenDiffer = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) {
            const BYTE *p = TileImagePixelPtr(want, x, y);
            screenDiffer += shown.At(x, y) != RGB(p[2], p[1], p[0]);
        }
    EXPECT_EQ(screenDiffer, 0);
    SaveWindowShot(win, "line_rect_pen");

    // saved as BMP and read back by ImageMagick
    std::string bmp = TestWorkPath("input/drawn.bmp"), ppm = TestWorkPath("input/drawn.ppm");
    TestMakeDirs(TestWorkPath("input"));
    DeleteFileA(bmp.c_str());
    DocSetName(doc, bmp.c_str());
    DocGet(doc)->saveType = DocSaveTypeOfName(bmp.c_str());
    SendMessageA(AppMainWindow(), WM_COMMAND, 40037, 0);
    PumpFor(200);
    ASSERT_TRUE(RunHost("/usr/bin/convert", UnixPath(bmp) + " " + UnixPath(ppm)));
    Rgb saved;
    ASSERT_TRUE(ReadPpm(ppm, &saved));
    ASSERT_EQ(saved.w, 160);
    ASSERT_EQ(saved.h, 120);
    int fileDiffer = 0;
    for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) {
            const BYTE *p = TileImagePixelPtr(want, x, y);
            fileDiffer += saved.At(x, y) != RGB(p[2], p[1], p[0]);
        }
    EXPECT_EQ(fileDiffer, 0);
    TileImageFree(want);
}

} // namespace
