// Edit views as real windows inside the shell's main window: painting compared with
// ImageMagick's scaling, mouse dispatch to the tool handlers (sent messages and real X
// input), capture loss, zoom commands, composites against ImageMagick's -coalesce and
// the animation preview's timing.
#include <gtest/gtest.h>
#include <algorithm>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "shell_fixture.h"
#include "testutil.h"
#include "ui_testutil.h"
#include "view_internal.h"
#include "view_test_util.h"

namespace {

int g_downs, g_ups, g_moves, g_lastButton, g_downAnswer = 1;
int TestDown(HWND, int, int, int button)
{
    g_downs++;
    g_lastButton = button;
    return g_downAnswer;
}
int TestMove(HWND, int, int, int)
{
    g_moves++;
    return 1;
}
int TestUp(HWND, int, int, int)
{
    g_ups++;
    return 1;
}

class ViewWindowTest : public ShellTest {
protected:
    void SetUp() override
    {
        StartShell();
        AppIni.flags2 &= ~INIF2_useEditViewPopup;
        AppIni.flags &= ~INIF_EditViewOnGrid;
        AppIni.editViewColor = 0x408080;
        PenPointsInit();
    }
    void TearDown() override
    {
        DocCloseAll(AppMainWindow());
        ShellTest::TearDown();
        PenPointsFree();
    }
    ViewRecord *Open(int doc, int w = 420, int h = 340)
    {
        HWND win = ViewCreate(AppViewArea(), doc, 0);
        EXPECT_NE(win, nullptr);
        SetWindowPos(win, nullptr, 0, 0, w, h, SWP_NOZORDER);
        PumpFor(150);
        ViewRecord *v = ViewFromWindow(win);
        EXPECT_NE(v, nullptr);
        return v;
    }
    void Settle(ViewRecord *v)
    {
        UpdateWindow(v->window);
        PumpFor(200);
    }
};

TEST_F(ViewWindowTest, ViewIsListedCurrentAndCentresASmallPicture)
{
    int doc = MakeDoc({Pattern(100, 100, 1)});
    ViewRecord *v = Open(doc);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(ViewCount(), 1);
    EXPECT_EQ(ViewCurrent(), v);
    EXPECT_EQ(DocGet(doc)->viewCount, 1);
    EXPECT_EQ(v->zoom, 100);
    // client 300 x 200: the picture sits at 100, 50
    RECT wr, cr;
    GetWindowRect(v->window, &wr);
    GetClientRect(v->window, &cr);
    SetWindowPos(v->window, nullptr, 0, 0, (wr.right - wr.left) - cr.right + 300, (wr.bottom - wr.top) - cr.bottom + 200,
                 SWP_NOZORDER | SWP_NOMOVE);
    Settle(v);
    ViewCentreOrigin(v->window);
    EXPECT_EQ(v->originX, 100);
    EXPECT_EQ(v->originY, 50);
    EXPECT_EQ(v->scrollX, 0);
    SCROLLINFO si = {sizeof si, SIF_ALL};
    GetScrollInfo(v->window, SB_HORZ, &si);
    EXPECT_EQ(si.nMax - si.nMin, 0); // no range to scroll
    // a second view opens 15 pixels right of and below the first
    HWND second = ViewCreate(AppViewArea(), doc, 0);
    RECT a, b;
    GetWindowRect(v->window, &a);
    GetWindowRect(second, &b);
    EXPECT_EQ(b.left - a.left, 15);
    EXPECT_EQ(b.top - a.top, 15);
    EXPECT_EQ(ViewCount(), 2);
    EXPECT_EQ(ViewCurrent()->window, second);
    DestroyWindow(second);
    EXPECT_EQ(ViewCount(), 1);
    EXPECT_EQ(ViewCurrent(), v);
}

// Next and Prev of the Window menu walk the views; in maximized-view mode a minimized
// view is passed over, and with every other view minimized the mode ends.
TEST_F(ViewWindowTest, NextAndPrevWalkTheViewsAndPassOverMinimizedOnes)
{
    ASSERT_TRUE(DocAddSlot());
    int doc = DocCount() - 1;
    ASSERT_TRUE(DocLoadWhole(nullptr, doc, TestWorkPath("fixtures/pic.bmp").c_str()));
    ViewRecord *a = Open(doc), *b = Open(doc), *c = Open(doc);
    HWND main = AppMainWindow();
    auto names = [&] {
        std::string o;
        for (int i = 0; i < ViewCount(); i++)
            o += ViewAt(i) == a ? 'a' : ViewAt(i) == b ? 'b' : ViewAt(i) == c ? 'c' : '?';
        return o;
    };
    ASSERT_EQ(names(), "abc");
    SendMessageA(main, WM_COMMAND, 40152, 0); // Next: the oldest becomes current
    EXPECT_EQ(names(), "bca");
    EXPECT_EQ(ViewCurrent(), a);
    SendMessageA(main, WM_COMMAND, 40153, 0); // Prev: back again
    EXPECT_EQ(names(), "abc");
    EXPECT_EQ(ViewCurrent(), c);
    SendMessageA(main, WM_COMMAND, 40153, 0);
    EXPECT_EQ(names(), "cab");
    EXPECT_EQ(ViewCurrent(), b);

    // maximized-view mode: the minimized view a is passed over
    a->windowState = 1;
    AppSetViewMaximized(1);
    SendMessageA(main, WM_COMMAND, 40152, 0);
    EXPECT_EQ(ViewCurrent(), c) << names();
    EXPECT_NE(ViewCurrent(), a);
    EXPECT_TRUE(AppIsViewMaximized());
    SendMessageA(main, WM_COMMAND, 40153, 0);
    EXPECT_EQ(ViewCurrent(), b) << names();
    // every other view minimized: the mode ends and the walk goes on as usual
    c->windowState = 1;
    SendMessageA(main, WM_COMMAND, 40152, 0);
    EXPECT_FALSE(AppIsViewMaximized());
    a->windowState = c->windowState = 0;
    PumpFor(100);
}

TEST_F(ViewWindowTest, At200PercentTheViewShowsWhatSampleMakes)
{
    // (pic.bmp and pic200.ppm are made by ImageMagick before the test runs)
    ASSERT_TRUE(DocAddSlot());
    int doc = DocCount() - 1;
    ASSERT_TRUE(DocLoadWhole(nullptr, doc, TestWorkPath("fixtures/pic.bmp").c_str()));
    ViewRecord *v = Open(doc, 420, 340);
    v->zoom = 200;
    ViewRefresh(v, 1);
    Settle(v);
    Rgb want;
    ASSERT_TRUE(ReadPpm(TestWorkPath("fixtures/pic200.ppm"), &want));
    ASSERT_EQ(want.w, 240);
    ASSERT_EQ(want.h, 180);
    ViewCentreOrigin(v->window);
    RECT c = ClientOnScreen(v->window);
    RECT area = {c.left + v->originX, c.top + v->originY, c.left + v->originX + 240, c.top + v->originY + 180};
    Rgb got = Screen(area);
    int bad = 0;
    for (int y = 0; y < 180; y++)
        for (int x = 0; x < 240; x++)
            if (got.At(x, y) != want.At(x, y) && bad++ < 5)
                ADD_FAILURE() << "pixel " << x << ", " << y;
    EXPECT_EQ(bad, 0);
    SaveScreenShot(ClientOnScreen(AppMainWindow()), "view_200_english");
}

TEST_F(ViewWindowTest, HandlersGetTheButtonAndTheCaptureFollowsTheirAnswers)
{
    int doc = MakeDoc({Pattern(200, 150, 5)});
    ViewRecord *v = Open(doc);
    struct Case {
        int cmd;
        UINT down, up;
        WPARAM keys;
        int button;
    } cases[] = {
        {20, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, 1},
        {20, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_CONTROL, 0}, // Ctrl + left is the secondary button
        {13, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_CONTROL, 1}, // but not for the selection tools
        {20, WM_RBUTTONDOWN, WM_RBUTTONUP, 0, 0},
    };
    for (const Case &c : cases) {
        CmdRecord *r = CmdGetRecord(c.cmd);
        CmdRecord saved = *r;
        r->down = TestDown, r->move = TestMove, r->up = TestUp, r->hover = nullptr;
        CmdSetCurrentRaw(c.cmd);
        g_downs = g_ups = g_moves = 0, g_lastButton = -1, g_downAnswer = 1;
        SendMessageA(v->window, c.down, c.keys | (c.down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON), MAKELPARAM(60, 50));
        EXPECT_EQ(g_downs, 1) << c.cmd;
        EXPECT_EQ(g_lastButton, c.button) << c.cmd << " keys " << c.keys;
        EXPECT_EQ(GetCapture(), v->window);
        SendMessageA(v->window, WM_MOUSEMOVE, 0, MAKELPARAM(70, 55));
        EXPECT_EQ(g_moves, 1);
        SendMessageA(v->window, c.up, c.keys, MAKELPARAM(70, 55));
        EXPECT_EQ(g_ups, 1);
        EXPECT_EQ(GetCapture(), nullptr);
        // a refused press takes no capture and its release reaches no handler
        g_downAnswer = 0;
        SendMessageA(v->window, c.down, 0, MAKELPARAM(60, 50));
        EXPECT_EQ(GetCapture(), nullptr);
        SendMessageA(v->window, c.up, 0, MAKELPARAM(60, 50));
        EXPECT_EQ(g_ups, 1);
        *r = saved;
    }
    CmdSetCurrentRaw(CMD_PAN);
}

TEST_F(ViewWindowTest, LosingTheCaptureEndsTheDrag)
{
    int doc = MakeDoc({Pattern(200, 150, 7)});
    ViewRecord *v = Open(doc);
    CmdRecord *r = CmdGetRecord(53);
    CmdRecord saved = *r;
    r->move = TestMove;
    CmdSetCurrentRaw(53);
    for (int how = 0; how < 2; how++) {
        g_moves = 0;
        SendMessageA(v->window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
        ASSERT_TRUE(ViewIsCaptured());
        SendMessageA(v->window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 50));
        EXPECT_EQ(g_moves, 1);
        if (how == 0) {
            SendMessageA(v->window, WM_CANCELMODE, 0, 0);
        } else {
            // another window takes the mouse: the view gets WM_CAPTURECHANGED
            SetCapture(AppMainWindow());
            ReleaseCapture();
        }
        PumpFor(20);
        EXPECT_FALSE(ViewIsCaptured()) << how;
        EXPECT_EQ(PenPointsCount(), 0) << how;
        // plain moves are not drags any more, and the release zooms nothing
        SendMessageA(v->window, WM_MOUSEMOVE, 0, MAKELPARAM(90, 80));
        EXPECT_EQ(g_moves, 1) << how;
        int x, y, w, h;
        AttrShownPosSize(&x, &y, &w, &h);
        EXPECT_EQ(w, (int)0x80000000) << how; // no handler: position only
        SendMessageA(v->window, WM_LBUTTONUP, 0, MAKELPARAM(90, 80));
        EXPECT_EQ(v->zoom, 100) << how;
    }
    *r = saved;
    CmdSetCurrentRaw(CMD_PAN);
}

TEST_F(ViewWindowTest, ZoomResetAndFitToWindow)
{
    int doc = MakeDoc({Pattern(1000, 500, 9)});
    ViewRecord *v = Open(doc);
    RECT wr, cr;
    GetWindowRect(v->window, &wr);
    GetClientRect(v->window, &cr);
    SetWindowPos(v->window, nullptr, 0, 0, (wr.right - wr.left) - cr.right + 400, (wr.bottom - wr.top) - cr.bottom + 300,
                 SWP_NOZORDER | SWP_NOMOVE);
    Settle(v);
    GetClientRect(v->window, &cr);
    ASSERT_EQ(cr.right, 400);
    ViewZoomFitCurrent();
    EXPECT_EQ(v->zoom, 40);
    Settle(v);
    ViewZoomReset();
    EXPECT_EQ(v->zoom, 100);
    EXPECT_EQ(AttrShownZoom(), 100);
}

// Real X input: Zoom-tool clicks, a dragged rectangle, and the scroll bar's arrow.
TEST_F(ViewWindowTest, RealInputZoomsAndScrolls)
{
    int doc = MakeDoc({Pattern(300, 240, 11)});
    ViewRecord *v = Open(doc, 380, 320);
    SetForegroundWindow(AppMainWindow());
    CmdSetCurrentRaw(53);
    Settle(v);
    ViewCentreOrigin(v->window);
    RECT c = ClientOnScreen(v->window);
    // a click on picture pixel (100, 80) zooms in one step centred there
    int sx = c.left + v->originX + 100, sy = c.top + v->originY + 80;
    int cw, ch; // (the tool centres with the client size it had at the click)
    ViewGetClientSize(v, &cw, &ch);
    ASSERT_TRUE(XdoTool("mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " click 1"));
    PumpFor(300);
    EXPECT_EQ(v->zoom, 200);
    int wantX = 100 - ViewToImage(v, cw / 2), wantY = 80 - ViewToImage(v, ch / 2);
    EXPECT_EQ(v->scrollX, wantX < 0 ? 0 : wantX);
    EXPECT_EQ(v->scrollY, wantY < 0 ? 0 : wantY);
    // the right button zooms out again
    ASSERT_TRUE(XdoTool("click 3"));
    PumpFor(300);
    EXPECT_EQ(v->zoom, 100);
    // a dragged rectangle of 60 x 40 picture pixels fills the window
    Settle(v);
    ViewCentreOrigin(v->window);
    c = ClientOnScreen(v->window);
    ViewGetClientSize(v, &cw, &ch);
    int x0 = c.left + v->originX + 20 - ViewFromImage(v, v->scrollX), y0 = c.top + v->originY + 20 - ViewFromImage(v, v->scrollY);
    ASSERT_TRUE(XdoTool("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1 mousemove " +
                        std::to_string(x0 + 30) + " " + std::to_string(y0 + 20) + " mousemove " + std::to_string(x0 + 60) +
                        " " + std::to_string(y0 + 40) + " mouseup 1"));
    PumpFor(400);
    int zx = ViewZoomQuantise(cw * 100 / 60), zy = ViewZoomQuantise(ch * 100 / 40);
    EXPECT_EQ(v->zoom, zx < zy ? zx : zy);
    EXPECT_FALSE(ToolPreviewRubberShown());
    EXPECT_FALSE(ViewIsCaptured());
    // the vertical bar's down arrow scrolls one line
    int before = v->scrollY;
    c = ClientOnScreen(v->window);
    int ax = c.right + GetSystemMetrics(SM_CXVSCROLL) / 2, ay = c.bottom - GetSystemMetrics(SM_CYVSCROLL) / 2;
    ASSERT_TRUE(XdoTool("mousemove " + std::to_string(ax) + " " + std::to_string(ay) + " click 1"));
    PumpFor(300);
    EXPECT_EQ(v->scrollY, before + 1);
    CmdSetCurrentRaw(CMD_PAN);
}

// ---- Window > Vertical / Horizontal Alignment ----

// A view's window rectangle in the view area's client coordinates.
RECT InArea(HWND view)
{
    RECT r;
    GetWindowRect(view, &r);
    MapWindowPoints(nullptr, AppViewArea(), (POINT *)&r, 2);
    return r;
}

std::string Show(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Checks that the rectangles tile the box (0, 0, w, h) exactly: inside it, no two
// overlapping, together covering it, every one at least 100 x 100.
void ExpectTiling(const std::vector<RECT> &rects, int w, int h)
{
    long long sum = 0;
    for (size_t i = 0; i < rects.size(); i++) {
        const RECT &r = rects[i];
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h) << Show(r);
        EXPECT_GE(r.right - r.left, 100) << Show(r);
        EXPECT_GE(r.bottom - r.top, 100) << Show(r);
        sum += (long long)(r.right - r.left) * (r.bottom - r.top);
        for (size_t j = 0; j < i; j++) {
            RECT x;
            EXPECT_FALSE(IntersectRect(&x, &r, &rects[j])) << Show(r) << " over " << Show(rects[j]);
        }
    }
    EXPECT_EQ(sum, (long long)w * h);
}

// A visible message box of this process.
BOOL CALLBACK FindMessageBox(HWND w, LPARAM lp)
{
    char cls[16];
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) &&
        strcmp(cls, "#32770") == 0 && GetDlgItem(w, 0xFFFF)) {
        *(HWND *)lp = w;
        return FALSE;
    }
    return TRUE;
}

// Answers the next message box of this process from a second thread: its text, or "" when
// none came within the wait.
struct BoxAnswer {
    HANDLE thread = nullptr;
    std::string text;
    static DWORD WINAPI Run(void *self)
    {
        BoxAnswer *a = (BoxAnswer *)self;
        for (int i = 0; i < 200; i++) {
            HWND box = nullptr;
            EnumWindows(FindMessageBox, (LPARAM)&box);
            if (box) {
                char t[256] = "";
                GetDlgItemTextA(box, 0xFFFF, t, sizeof t);
                a->text = t;
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return 0;
            }
            Sleep(50);
        }
        return 0;
    }
    BoxAnswer() { thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
    void Wait()
    {
        WaitForSingleObject(thread, 15000);
        CloseHandle(thread);
    }
};

TEST_F(ViewWindowTest, AlignmentTilesTheViewsOverTheViewArea)
{
    // five views: document 0 frames 1 and 0, document 1 three times; in the order they are
    // placed (document, then frame) they are 0/0, 0/1, 1/0, 1/0, 1/0
    int d0 = MakeDoc({Pattern(60, 40, 1), Pattern(60, 40, 2)});
    int d1 = MakeDoc({Pattern(50, 50, 3)});
    HWND v01 = ViewCreate(AppViewArea(), d0, 1);
    HWND v10a = ViewCreate(AppViewArea(), d1, 0);
    HWND v00 = ViewCreate(AppViewArea(), d0, 0);
    HWND v10b = ViewCreate(AppViewArea(), d1, 0);
    HWND v10c = ViewCreate(AppViewArea(), d1, 0);
    ASSERT_TRUE(v01 && v10a && v00 && v10b && v10c);
    ASSERT_EQ(ViewCount(), 5);
    HWND area = AppViewArea();
    RECT where;
    GetWindowRect(area, &where);
    MapWindowPoints(nullptr, AppMainWindow(), (POINT *)&where, 1);
    MoveWindow(area, where.left, where.top, 400, 300, TRUE);
    PumpFor(150);
    HWND main = AppMainWindow();

    // vertical: one full column of three views, the other two sharing the second column;
    // the views reach one pixel past the area's right and bottom edges
    SendMessageA(main, WM_COMMAND, 40154, 0);
    PumpFor(150);
    EXPECT_EQ(Show(InArea(v00)), "0,0 200x100");
    EXPECT_EQ(Show(InArea(v01)), "0,100 200x100");
    // (the three views of the same frame may come in any order)
    std::vector<std::string> same = {Show(InArea(v10a)), Show(InArea(v10b)), Show(InArea(v10c))};
    std::sort(same.begin(), same.end());
    EXPECT_EQ(same, (std::vector<std::string>{"0,200 200x101", "200,0 201x150", "200,150 201x151"}));
    ExpectTiling({InArea(v00), InArea(v01), InArea(v10a), InArea(v10b), InArea(v10c)}, 401, 301);
    SaveDisplayShot("align_vertical");

    // horizontal: a full row of three, the other two sharing the second row
    SendMessageA(main, WM_COMMAND, 40155, 0);
    PumpFor(150);
    EXPECT_EQ(Show(InArea(v00)), "0,0 133x150");
    EXPECT_EQ(Show(InArea(v01)), "133,0 133x150");
    ExpectTiling({InArea(v00), InArea(v01), InArea(v10a), InArea(v10b), InArea(v10c)}, 401, 301);
    SaveDisplayShot("align_horizontal");

    // a maximized view is shown normally again and takes its cell; a minimized one goes to
    // the bottom left corner and the others tile the area above it
    ShowWindow(v01, SW_MINIMIZE);
    PumpFor(150);
    ASSERT_EQ(ViewFromWindow(v01)->windowState, 1);
    ShowWindow(v10c, SW_MAXIMIZE);
    PumpFor(150);
    ASSERT_TRUE(AppIsViewMaximized());
    MoveWindow(area, where.left, where.top, 500, 400, TRUE);
    PumpFor(150);
    SendMessageA(main, WM_COMMAND, 40154, 0);
    PumpFor(150);
    EXPECT_FALSE(AppIsViewMaximized());
    EXPECT_FALSE(IsZoomed(v10c));
    EXPECT_NE(ViewFromWindow(v10c)->windowState, 2);
    RECT icon = InArea(v01);
    EXPECT_EQ(icon.left, 0);
    EXPECT_EQ(icon.bottom, 400);
    int below = icon.bottom - icon.top;
    ASSERT_GT(below, 0);
    ExpectTiling({InArea(v00), InArea(v10a), InArea(v10b), InArea(v10c)}, 501, 401 - below);
    SaveDisplayShot("align_minimized");

    // too low for three rows of 100 pixels: the message, and no view moves
    ShowWindow(v01, SW_RESTORE);
    PumpFor(150);
    MoveWindow(area, where.left, where.top, 400, 299, TRUE);
    PumpFor(150);
    std::vector<RECT> before;
    for (HWND w : {v00, v01, v10a, v10b, v10c})
        before.push_back(InArea(w));
    {
        BoxAnswer answer;
        SendMessageA(main, WM_COMMAND, 40154, 0);
        answer.Wait();
        EXPECT_EQ(answer.text, "Could not line up.");
    }
    int i = 0;
    for (HWND w : {v00, v01, v10a, v10b, v10c}) {
        RECT now = InArea(w);
        EXPECT_TRUE(EqualRect(&before[i++], &now)) << Show(now);
    }
}

} // namespace
