// The progress indicator: its text, 32-bit ranges, empty ranges, the Stop button.
#include "shell_fixture.h"
#include <commctrl.h>

namespace {

class ProgressTest : public ShellTest {};

std::string Text(int32_t pos, int32_t lo, int32_t hi)
{
    char out[32];
    ProgFormat(out, pos, lo, hi);
    return out;
}

TEST_F(ProgressTest, PercentText)
{
    EXPECT_EQ(Text(375, 0, 1000), "37.5 %");
    EXPECT_EQ(Text(2000, 0, 1000), "100.0 %");
    EXPECT_EQ(Text(0, 0, 1000), "0.0 %");
    // a range whose end is not above its start reads as done instead of dividing by zero
    EXPECT_EQ(Text(5, 7, 7), "100.0 %");
    EXPECT_EQ(Text(5, 9, 3), "100.0 %");
    // wide ranges do not wrap
    EXPECT_EQ(Text(0, INT32_MIN, INT32_MAX), "50.0 %");
    EXPECT_EQ(Text(3000000, 0, 4000000), "75.0 %");
}

TEST_F(ProgressTest, IndicatorTakesA32BitRange)
{
    StartShell({0, 0, 0});
    ProgParams p = {AppMainWindow(), "open", 0, 200000, 0, 0};
    ASSERT_TRUE(ProgBegin(&p));
    EXPECT_FALSE(ProgBegin(&p)); // one at a time
    ProgSetPos(150000);
    HWND bar = GetDlgItem(ProgWindow(), 1165);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 200000);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 150000);
    char text[32];
    GetDlgItemTextA(ProgWindow(), 1060, text, sizeof text);
    EXPECT_STREQ(text, "75.0 %");
    EXPECT_EQ(GetParent(ProgWindow()), AppAttrBar());
    ProgEnd();
    EXPECT_FALSE(ProgIsActive());
    ProgEnd();          // nothing shown: nothing happens
    ProgSetPos(5);
}

TEST_F(ProgressTest, StopEndsTheIndicatorAndEnablesTheOwner)
{
    StartShell({1, 0, 0});
    HWND owner = AppMainWindow();
    ProgParams p = {owner, "open", 0, 10, 1, 1};
    ASSERT_TRUE(ProgBegin(&p));
    EXPECT_FALSE(IsWindowEnabled(owner));
    HWND stop = GetDlgItem(ProgStopWindow(), 2);
    ASSERT_NE(stop, nullptr);
    char label[16];
    GetWindowTextA(stop, label, sizeof label);
    EXPECT_EQ(std::string(label), std::string("\x92\x86\x92\x66")); // 中断
    PostMessageA(stop, BM_CLICK, 0, 0);
    EXPECT_FALSE(ProgIsActive()); // the poll dispatches the click
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(ProgStopWindow(), nullptr);
}

} // namespace
