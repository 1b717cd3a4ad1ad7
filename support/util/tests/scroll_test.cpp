// Scroll-bar parameters and scroll messages on real windows: what SetScrollParam writes
// is read back with the platform's GetScrollInfo; scroll messages are sent to a window
// whose procedure hands them to ScrollMessageProc, and a real click on its arrow too.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ui_testutil.h"
#include "zlvutil.h"

namespace {

SCROLLINFO Platform(HWND w, int bar)
{
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(w, bar, &si);
    return si;
}

// The callback's calls.
struct Moved {
    HWND window;
    int bar;
    WPARAM wParam;
    int pos;
};
std::vector<Moved> g_moved;

int WINAPI OnMoved(HWND window, int bar, WPARAM wParam, int pos)
{
    g_moved.push_back({window, bar, wParam, pos});
    return 1000 + pos;
}

// Flags the scrolled test window uses for the messages it gets.
int g_halfPage, g_setBar = 1, g_wrap;

LRESULT CALLBACK ScrolledProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_VSCROLL)
        return ScrollMessageProc(w, SB_VERT, wParam, OnMoved, g_halfPage, g_setBar, g_wrap);
    return DefWindowProcA(w, msg, wParam, lParam);
}

class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_moved.clear();
        g_halfPage = g_wrap = 0;
        g_setBar = 1;
        w = MakeFrame("scrolled", 120, 120, 300, 240, ScrolledProc,
                      WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL);
        ASSERT_TRUE(w);
    }
    void TearDown() override { DestroyWindow(w); }
    HWND w = nullptr;
};

TEST_F(ScrollTest, PageRangeIsWrittenAsTheBarsOwnMaximum)
{
    SetScrollParam(w, SB_VERT, 30, 0, 100, 20, TRUE);
    SCROLLINFO si = Platform(w, SB_VERT);
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 119);
    EXPECT_EQ(si.nPage, 20u);
    EXPECT_EQ(si.nPos, 30);
    int pos = -1, min = -1, max = -1, page = -1;
    EXPECT_EQ(GetScrollParam(w, SB_VERT, &pos, &min, &max, &page), 1);
    EXPECT_EQ(pos, 30);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(page, 20);
    EXPECT_EQ(GetScrollParam(w, SB_VERT, nullptr, nullptr, &max, nullptr), 1);
    EXPECT_EQ(max, 100);
}

TEST_F(ScrollTest, KeptAndClampedValues)
{
    struct Step {
        int pos, min, max, page;
        int wantPos, wantMin, wantNMax, wantPage;  // as the platform reads the bar
    } steps[] = {
        {30, 0, 100, 20, 30, 0, 119, 20},
        {50, 0, -1, 0, 50, 0, 119, 20},     // negative max and no page: range and page kept
        {-1, 0, 200, 0, 50, 0, 219, 20},    // negative pos: position kept
        {500, 0, 200, 10, 200, 0, 209, 10}, // pos above max becomes max
        {5, 10, 50, -3, 10, 10, 59, 10},    // (the platform keeps pos within the range)
        {7, 0, 15, 0, 7, 0, 24, 10},
        {3, 40, 20, 10, 0, 0, 0, 0},        // max below min: nothing to scroll
        {3, 8, 8, 5, 0, 0, 0, 0},           // min equal to max disables the bar
    };
    for (const Step &s : steps) {
        SetScrollParam(w, SB_VERT, s.pos, s.min, s.max, s.page, TRUE);
        SCROLLINFO si = Platform(w, SB_VERT);
        std::string where = std::to_string(s.pos) + "," + std::to_string(s.min) + "," +
                            std::to_string(s.max) + "," + std::to_string(s.page);
        EXPECT_EQ(si.nPos, s.wantPos) << where;
        EXPECT_EQ(si.nMin, s.wantMin) << where;
        EXPECT_EQ(si.nMax, s.wantNMax) << where;
        EXPECT_EQ((int)si.nPage, s.wantPage) << where;
    }
    EXPECT_EQ(SetScrollParam(nullptr, SB_VERT, 1, 0, 10, 2, TRUE), 0);
    int pos = 9;
    EXPECT_EQ(GetScrollParam(nullptr, SB_VERT, &pos, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(pos, 0);
}

// A bar without a page: a range of up to 20 pages by 5, a longer one by 10.
TEST_F(ScrollTest, ScrollMessagesMoveByLinePageAndThumb)
{
    struct Case {
        int pos, min, max, page, halfPage, wrap;
        WPARAM wParam;
        int want;  // new position; -1 when nothing changes
    } cases[] = {
        {50, 0, 100, 20, 0, 0, SB_LINEUP, 49},
        {50, 0, 100, 20, 0, 0, SB_LINEDOWN, 51},
        {50, 0, 100, 20, 0, 0, SB_PAGEUP, 30},
        {50, 0, 100, 20, 0, 0, SB_PAGEDOWN, 70},
        {50, 0, 100, 20, 1, 0, SB_PAGEDOWN, 60},
        {50, 0, 100, 20, 0, 0, MAKEWPARAM(SB_THUMBTRACK, 80), 80},
        {50, 0, 100, 20, 0, 0, MAKEWPARAM(SB_THUMBPOSITION, 7), 7},
        {50, 0, 100, 20, 0, 0, MAKEWPARAM(SB_THUMBTRACK, 50), -1},
        {50, 0, 100, 20, 0, 0, SB_TOP, 0},
        {50, 0, 100, 20, 0, 0, SB_BOTTOM, 100},
        {50, 0, 100, 20, 0, 0, SB_ENDSCROLL, -1},
        {95, 0, 100, 20, 0, 0, SB_PAGEDOWN, 100},
        {100, 0, 100, 20, 0, 0, SB_LINEDOWN, -1},
        {0, 0, 100, 20, 0, 1, SB_LINEUP, 100},
        {100, 0, 100, 20, 0, 1, SB_LINEDOWN, 0},
        {5, 0, 15, 0, 0, 0, SB_PAGEDOWN, 10},
        {5, 0, 30, 0, 0, 0, SB_PAGEDOWN, 15},
        {5, 0, 30, 0, 1, 0, SB_PAGEUP, 0},
        {3, 0, 100, 1, 1, 0, SB_PAGEDOWN, 13},  // half of a page of 1 is 0: by 10
    };
    for (const Case &c : cases) {
        SetScrollParam(w, SB_VERT, 0, 0, 0, 0, TRUE);  // (no page left from the case before)
        SetScrollParam(w, SB_VERT, c.pos, c.min, c.max, c.page, TRUE);
        g_moved.clear();
        g_halfPage = c.halfPage;
        g_wrap = c.wrap;
        LRESULT r = SendMessageA(w, WM_VSCROLL, c.wParam, 0);
        std::string where = "from " + std::to_string(c.pos) + " code " + std::to_string(LOWORD(c.wParam));
        if (c.want < 0) {
            EXPECT_EQ(r, 0) << where;
            EXPECT_TRUE(g_moved.empty()) << where;
            EXPECT_EQ(Platform(w, SB_VERT).nPos, c.pos) << where;
            continue;
        }
        EXPECT_EQ(r, 1000 + c.want) << where;
        ASSERT_EQ(g_moved.size(), 1u) << where;
        EXPECT_EQ(g_moved[0].window, w);
        EXPECT_EQ(g_moved[0].bar, SB_VERT);
        EXPECT_EQ(g_moved[0].wParam, c.wParam);
        EXPECT_EQ(g_moved[0].pos, c.want) << where;
        EXPECT_EQ(Platform(w, SB_VERT).nPos, c.want) << where;
        // range and page stay as they were
        int min, max, page;
        GetScrollParam(w, SB_VERT, nullptr, &min, &max, &page);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
        EXPECT_EQ(page, c.page);
    }
}

TEST_F(ScrollTest, WithoutSetBarOnlyTheCallbackMoves)
{
    SetScrollParam(w, SB_VERT, 10, 0, 100, 20, TRUE);
    g_setBar = 0;
    EXPECT_EQ(SendMessageA(w, WM_VSCROLL, SB_LINEDOWN, 0), 1011);
    EXPECT_EQ(Platform(w, SB_VERT).nPos, 10);
}

// A real click on the bar's down arrow reaches ScrollMessageProc as SB_LINEDOWN.
TEST_F(ScrollTest, ClickOnTheDownArrowScrollsOneLine)
{
    SetScrollParam(w, SB_VERT, 10, 0, 100, 20, TRUE);
    SetForegroundWindow(w);
    PumpFor(200);
    int arrow = GetSystemMetrics(SM_CYVSCROLL);
    int sx = GetSystemMetrics(SM_CXVSCROLL);
    RECT client;
    GetClientRect(w, &client);
    POINT bottomRight = {client.right, client.bottom};
    ClientToScreen(w, &bottomRight);
    // the down arrow: the bar's column, just above the horizontal bar
    int x = bottomRight.x + sx / 2;
    int y = bottomRight.y - arrow / 2;
    ASSERT_TRUE(XdoTool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
    PumpFor(300);
    ASSERT_FALSE(g_moved.empty());
    EXPECT_EQ(LOWORD(g_moved[0].wParam), SB_LINEDOWN);
    EXPECT_EQ(g_moved[0].pos, 11);
    EXPECT_EQ(Platform(w, SB_VERT).nPos, (int)(10 + g_moved.size()));
}

}  // namespace
