// The splitter bar on a real parent window: its class, its painted groove, drags by
// messages with either button (clamped to the parent less the margins), a drag that
// ends where it began, the inverted drag line, and a real mouse drag through xdotool.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ui_testutil.h"
#include "zlvutil.h"

namespace {

std::vector<HWND> g_movedBars;

void WINAPI OnBarMoved(HWND bar)
{
    g_movedBars.push_back(bar);
}

// The bar's rectangle in its parent's client coordinates.
RECT InParent(HWND bar)
{
    RECT r;
    GetWindowRect(bar, &r);
    MapWindowPoints(nullptr, GetParent(bar), reinterpret_cast<POINT *>(&r), 2);
    return r;
}

LPARAM At(int x, int y)
{
    return MAKELPARAM((WORD)(short)x, (WORD)(short)y);
}

COLORREF ScreenPixel(int x, int y)
{
    HDC dc = GetDC(nullptr);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(nullptr, dc);
    return c;
}

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_movedBars.clear();
        parent = MakeFrame("splitter parent", 200, 150, 400, 300);
        ASSERT_TRUE(parent);
        // a vertical bar at x 100 (drag limits 50 .. 400 - 60) and a horizontal one at y 200
        vbar = CreateSeparateBar(GetModuleHandleA(nullptr), parent, 31, 100, 0, 8, 300, 1, 50, 60, OnBarMoved);
        hbar = CreateSeparateBar(GetModuleHandleA(nullptr), parent, 32, 0, 200, 400, 8, 0, 20, 30, OnBarMoved);
        ASSERT_TRUE(vbar && hbar);
        PumpFor(100);
    }
    void TearDown() override { DestroyWindow(parent); }
    // A whole drag by messages: button down at (x, y) of the bar, moves through the
    // bar-relative points, button up at the last one.
    void Drag(HWND bar, bool right, std::vector<POINT> path)
    {
        UINT down = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        UINT up = right ? WM_RBUTTONUP : WM_LBUTTONUP;
        SendMessageA(bar, down, right ? MK_RBUTTON : MK_LBUTTON, At(path[0].x, path[0].y));
        for (size_t i = 1; i < path.size(); i++)
            SendMessageA(bar, WM_MOUSEMOVE, right ? MK_RBUTTON : MK_LBUTTON, At(path[i].x, path[i].y));
        SendMessageA(bar, up, 0, At(path.back().x, path.back().y));
    }
    HWND parent = nullptr, vbar = nullptr, hbar = nullptr;
};

TEST_F(SplitterTest, IsAVisibleChildOfItsClass)
{
    char cls[64];
    GetClassNameA(vbar, cls, sizeof(cls));
    EXPECT_STREQ(cls, "ZLVUtilSeparateBarClass");
    EXPECT_EQ(GetClassLongPtrA(vbar, GCL_STYLE) & (CS_HREDRAW | CS_VREDRAW), (ULONG_PTR)(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(GetClassLongPtrA(vbar, GCLP_HBRBACKGROUND), (ULONG_PTR)(COLOR_BTNFACE + 1));
    EXPECT_EQ(GetClassLongPtrA(vbar, GCLP_HCURSOR), 0u);
    EXPECT_TRUE(IsWindowVisible(vbar));
    EXPECT_EQ(GetParent(vbar), parent);
    EXPECT_EQ(GetDlgCtrlID(vbar), 31);
    RECT r = InParent(vbar);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right - r.left, 8);
}

// A raised groove 4 pixels wide in the middle of the bar.
TEST_F(SplitterTest, PaintsARaisedGroove)
{
    SetForegroundWindow(parent);
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(200);
    POINT o = {0, 0};
    ClientToScreen(vbar, &o);
    int y = o.y + 150;
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // width 8: groove columns 2..5
    EXPECT_EQ(ScreenPixel(o.x + 1, y), face);
    EXPECT_EQ(ScreenPixel(o.x + 2, y), light);
    EXPECT_EQ(ScreenPixel(o.x + 5, y), shadow);
    EXPECT_EQ(ScreenPixel(o.x + 6, y), face);
    POINT h = {0, 0};
    ClientToScreen(hbar, &h);
    EXPECT_EQ(ScreenPixel(h.x + 300, h.y + 2), light);
    EXPECT_EQ(ScreenPixel(h.x + 300, h.y + 5), shadow);
    RECT shot = {o.x - 60, o.y, o.x + 80, o.y + 300};
    SaveScreenShot(shot, "splitter");
}

TEST_F(SplitterTest, DragsMoveTheBarWithinTheLimits)
{
    struct Case {
        bool vertical;
        bool right;
        int along;  // where the drag ends, along the moving axis, in bar coordinates
        int want;   // the bar's new left (vertical) or top (horizontal) in the parent
        bool moved;
    } cases[] = {
        {true, false, 4 + 60, 160, true},    // from x 104 to 164
        {true, true, 4 - 30, 130, true},     // right button too
        {true, false, 4, 130, false},        // released where it started
        {true, false, 1000, 130 + 340 - 134, true},  // stops at 400 - 60
        {true, false, -1000, 336 + 50 - 340, true},  // stops at 50
        {false, false, 4 + 40, 240, true},
        {false, false, 1000, 240 + 270 - 244, true},  // stops at 300 - 30
        {false, true, -1000, 266 + 20 - 270, true},   // stops at 20
    };
    for (const Case &c : cases) {
        HWND bar = c.vertical ? vbar : hbar;
        g_movedBars.clear();
        std::vector<POINT> path;
        if (c.vertical)
            path = {{4, 100}, {4 + (c.along - 4) / 2, 100}, {c.along, 100}};
        else
            path = {{300, 4}, {300, 4 + (c.along - 4) / 2}, {300, c.along}};
        Drag(bar, c.right, path);
        RECT r = InParent(bar);
        EXPECT_EQ(c.vertical ? r.left : r.top, c.want) << c.along;
        // the size stays
        EXPECT_EQ(c.vertical ? r.right - r.left : r.bottom - r.top, 8);
        if (c.moved) {
            ASSERT_EQ(g_movedBars.size(), 1u) << c.along;
            EXPECT_EQ(g_movedBars[0], bar);
        } else {
            EXPECT_TRUE(g_movedBars.empty()) << c.along;
        }
    }
}

// While dragging, an inverted groove follows the mouse on the screen; once the drag
// ends nothing of it is left.
TEST_F(SplitterTest, DragLineIsShownInvertedAndErased)
{
    SetForegroundWindow(parent);
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(200);
    POINT o = {0, 0};
    ClientToScreen(vbar, &o);
    // the groove's light column of the bar shifted by 150: x 250 + 2 of the parent
    int gx = o.x + 150 + 2;
    int gy = o.y + 120;
    COLORREF before = ScreenPixel(gx, gy);
    SendMessageA(vbar, WM_LBUTTONDOWN, MK_LBUTTON, At(4, 100));
    SendMessageA(vbar, WM_MOUSEMOVE, MK_LBUTTON, At(4 + 150, 100));
    GdiFlush();
    COLORREF during = ScreenPixel(gx, gy);
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    EXPECT_EQ(during, before ^ light);
    SendMessageA(vbar, WM_MOUSEMOVE, MK_LBUTTON, At(4 + 100, 100));
    EXPECT_EQ(ScreenPixel(gx, gy), before);  // moved on: erased there
    SendMessageA(vbar, WM_LBUTTONUP, 0, At(4 + 100, 100));
    PumpFor(100);
    // the groove's old place (now the parent's background) and the line are gone
    EXPECT_EQ(ScreenPixel(gx, gy), before);
    EXPECT_EQ(InParent(vbar).left, 200);
}

// A real drag with the mouse.
TEST_F(SplitterTest, RealMouseDrag)
{
    SetForegroundWindow(parent);
    PumpFor(200);
    POINT o = {4, 150};
    ClientToScreen(vbar, &o);
    std::string from = std::to_string(o.x) + " " + std::to_string(o.y);
    std::string mid = std::to_string(o.x + 40) + " " + std::to_string(o.y);
    std::string to = std::to_string(o.x + 80) + " " + std::to_string(o.y + 5);
    ASSERT_TRUE(XdoTool("mousemove " + from + " mousedown 1"));
    PumpFor(100);
    ASSERT_TRUE(XdoTool("mousemove " + mid));
    PumpFor(100);
    ASSERT_TRUE(XdoTool("mousemove " + to));
    PumpFor(100);
    ASSERT_TRUE(XdoTool("mouseup 1"));
    PumpFor(300);
    EXPECT_EQ(InParent(vbar).left, 180);
    ASSERT_EQ(g_movedBars.size(), 1u);
    EXPECT_EQ(g_movedBars[0], vbar);
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
