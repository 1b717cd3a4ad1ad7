// zlvutil's language flag, message boxes, system family code and pop-up menus.
#include <gtest/gtest.h>
#include <windows.h>

#include "ui_testutil.h"
#include "util_internal.h"
#include "zlvutil.h"

namespace {

// The stand-in zlvOle is in the process before anything asks for zlvOle.
const HMODULE g_oleStub = LoadLibraryA(OLESTUB_DLL);

// The first check needs a process in which the language has not yet been set to anything else, so
// it comes before this test's own ZlvUtilChgOption calls.
TEST(ZlvUtilLanguage, StartsEnglishAndIsPassedOnToZlvOle)
{
    ASSERT_TRUE(g_oleStub);
    typedef void(WINAPI * LastProc)(int *, int *);
    auto last = (LastProc)(void *)GetProcAddress(g_oleStub, "OleStubLastOption");
    ASSERT_TRUE(last);
    EXPECT_EQ(ZlvUtilGetLanguage(), 0);
    EXPECT_EQ(ZlvUtilChgOption(1, 77), 1001);  // zlvOle's answer comes back
    EXPECT_EQ(ZlvUtilGetLanguage(), 1);
    // Start values that differ from those expected, so a call that writes nothing is noticed.
    int lang = -1, value = -1;
    last(&lang, &value);
    EXPECT_EQ(lang, 1);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(ZlvUtilChgOption(0, 3), 1000);
    EXPECT_EQ(ZlvUtilGetLanguage(), 0);
    last(&lang, &value);
    EXPECT_EQ(value, 3);
}

// The high digit of the kind is the family, 0x10 or 0x20, and the low digit the version within it.
// A version outside the known steps keeps the bare family, as 5.0 gives 0x10 and NT 2.0 gives
// 0x20. The rows sit on both sides of the limits: minor 89 is still 0x12, 90 is 0x13.
TEST(ZlvUtilWindowsKind, VersionTable)
{
    struct Case {
        DWORD platform, major, minor;
        int kind;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x11},   // 95
        {VER_PLATFORM_WIN32_WINDOWS, 4, 3, 0x11},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x12},  // 98 and 98 SE
        {VER_PLATFORM_WIN32_WINDOWS, 4, 89, 0x12},
        {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x13},  // Me
        {VER_PLATFORM_WIN32_WINDOWS, 5, 0, 0x10},
        {VER_PLATFORM_WIN32_NT, 2, 0, 0x20},
        {VER_PLATFORM_WIN32_NT, 3, 51, 0x21},
        {VER_PLATFORM_WIN32_NT, 4, 0, 0x22},
        {VER_PLATFORM_WIN32_NT, 5, 1, 0x23},        // XP
        {VER_PLATFORM_WIN32_NT, 10, 0, 0x23},
        {VER_PLATFORM_WIN32s, 3, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UtilKindOf(c.platform, c.major, c.minor), c.kind)
            << c.platform << " " << c.major << "." << c.minor;
}

TEST(ZlvUtilWindowsKind, ThisSystemIsOfTheNTFamily)
{
    // Wine reports an NT system of version 6 or later
    OSVERSIONINFOA v = {};
    // GetVersionExA fails unless the structure's size is filled in first.
    v.dwOSVersionInfoSize = sizeof(v);
    ASSERT_TRUE(GetVersionExA(&v));
    ASSERT_EQ(v.dwPlatformId, (DWORD)VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(ZlvGetWindowsKind(), 0x23);
    EXPECT_TRUE(ZlvGetWindowsKind() & 0x20);
}

HWND g_menuOwner;
// Kept in a global because a timer callback has no parameter for the caller's own data.
UINT g_menuAction;  // 0: end the menu, 1: choose its second item by keys

// Runs while ZlvTrackPopupMenu is still waiting, since the menu's own message loop dispatches the
// timer.
void CALLBACK MenuTimer(HWND w, UINT, UINT_PTR id, DWORD)
{
    // SetTimer repeats until it is stopped, and a second tick could act on the next round's menu.
    KillTimer(w, id);
    if (g_menuAction == 0) {
        EndMenu();
        return;
    }
    // #32768 is the system's window class for menus.
    HWND menuWindow = FindWindowA("#32768", nullptr);
    // No item is selected when the menu opens, so the first Down reaches "First", the second
    // "Second", and Enter chooses 502.
    PostMessageA(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menuWindow, WM_KEYDOWN, VK_RETURN, 0);
}

TEST(ZlvUtilPopupMenu, MenuIsDestroyedWhetherAnItemIsChosenOrNot)
{
    g_menuOwner = MakeFrame("menu owner", 100, 100, 300, 200);
    SetForegroundWindow(g_menuOwner);
    for (UINT action : {0u, 1u}) {
        // Each round needs a new menu, because the call under test destroys the one it is given.
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 501, "First");
        AppendMenuA(menu, MF_STRING, 502, "Second");
        g_menuAction = action;
        // Set before the menu opens, as the next call blocks; 300 ms leaves the menu time to
        // appear.
        SetTimer(g_menuOwner, 1, 300, MenuTimer);
        // TPM_RETURNCMD makes the result the chosen item's id, or 0 when the menu ends without a
        // choice.
        BOOL chosen = ZlvTrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, 150, 150, 0, g_menuOwner, nullptr);
        EXPECT_FALSE(IsMenu(menu)) << action;
        if (action == 0)
            EXPECT_EQ(chosen, 0);
        else
            EXPECT_EQ(chosen, 502);
    }
    DestroyWindow(g_menuOwner);
}

// The message box in each language: the texts arrive as the caller meant them, and the
// button pressed is the result.
TEST(ZlvUtilMsgBox, BothLanguages)
{
    HWND owner = MakeFrame("owner", 80, 80, 400, 300);
    // The two rows press different buttons, No and Yes, so a fixed result could not pass both.
    struct Case {
        int language;
        const char *text;
        const char *caption;
        const wchar_t *wantText;
        const wchar_t *wantCaption;
        int button;
        const char *shot;
    } cases[] = {
        {0, "Save changes to a.bmp?", "Sketchery", L"Save changes to a.bmp?", L"Sketchery", IDNO,
         "msgbox_e"},
        {1, "a.bmp の変更を保存しますか？\n表示能力", "スケッチェリー",
         L"a.bmp の変更を保存しますか？\n表示能力", L"スケッチェリー", IDYES, "msgbox_j"},
    };
    for (const Case &c : cases) {
        DialogAnswerer a([&](HWND d) { ClickButton(d, c.button); }, c.shot);
        int r = ZlvMsgBox(owner, c.text, c.caption, MB_YESNOCANCEL | MB_ICONQUESTION, c.language);
        ASSERT_TRUE(a.Wait()) << c.shot;
        EXPECT_EQ(r, c.button) << c.shot;
        EXPECT_EQ(a.seen.caption, c.wantCaption) << c.shot;
        EXPECT_TRUE(a.seen.HasText(c.wantText)) << c.shot;
        // MB_YESNOCANCEL must arrive unchanged: all three buttons have to be there, not just the
        // one pressed.
        EXPECT_TRUE(a.seen.Find(IDYES) && a.seen.Find(IDNO) && a.seen.Find(IDCANCEL)) << c.shot;
    }
    DestroyWindow(owner);
}

}  // namespace
