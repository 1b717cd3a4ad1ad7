// The menu bar: labels with mnemonics, the five popups in both languages (texts checked
// as CP932 bytes and as the platform decodes them), item states and the recent files.
#include "shell_fixture.h"

namespace {

// The tests here start the shell, send the main window the messages a user's click would cause,
// and read the result back from the live menu by position or command number. The first field given
// to StartShell chooses the language the bar is built in. A language command or a change of
// maximized view can rebuild the bar, so GetMenu is called again after it instead of keeping the
// old handle. Byte reads check the stored CP932 text, and wide reads check how the platform
// decodes it.
class MenuTest : public ShellTest {};

std::string Label(const char *label, char key, int dialog)
{
    // MenuMakeLabel is given no buffer size, so this buffer must hold the longest label together
    // with its mnemonic and dots.
    char out[256];
    MenuMakeLabel(out, label, key, dialog);
    return out;
}

std::string BarText(int pos)
{
    // Starting empty makes a position without text come back as "" instead of leftover stack
    // bytes.
    char text[128] = "";
    GetMenuStringA(GetMenu(AppMainWindow()), (UINT)pos, text, sizeof text, MF_BYPOSITION);
    return text;
}

std::wstring BarTextW(int pos)
{
    WCHAR text[128] = L"";
    // The wide call counts characters, so the size is 128 and not sizeof text, which would be
    // twice that.
    GetMenuStringW(GetMenu(AppMainWindow()), (UINT)pos, text, 128, MF_BYPOSITION);
    return text;
}

TEST_F(MenuTest, LabelsGetTheirMnemonicAndDialogDots)
{
    StartShell({0, 0, 0});
    // The key matches without regard to case and the first hit wins: 'A' finds the small a of
    // "Save" before the capital of "As". In the third case Q does not occur in "Next", so the mark
    // goes before the first letter.
    EXPECT_EQ(Label("Save As File Name", 'A', 1), "S&ave As File Name...");
    EXPECT_EQ(Label("Extracting TWAIN", 'G', 1), "Extractin&g TWAIN...");
    EXPECT_EQ(Label("Next", 'Q', 0), "&Next");
    AppSetJapanese(1);
    // The two bytes are one character, so the key is added in brackets after it, ahead of the
    // dots, and the pair is not split.
    EXPECT_EQ(Label("\x96\xBC", 'A', 1), "\x96\xBC(&A)...");
}

TEST_F(MenuTest, EnglishBarHoldsFivePopupsWithTheirItems)
{
    StartShell({0, 0, 0});
    HMENU bar = GetMenu(AppMainWindow());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 5);
    EXPECT_EQ(BarText(0), "&File");
    EXPECT_EQ(BarText(1), "Effe&ct");
    EXPECT_EQ(BarText(2), "&Environment");
    EXPECT_EQ(BarText(3), "&Window");
    EXPECT_EQ(BarText(4), "&Help");
    HMENU file = GetSubMenu(bar, 0);
    char text[128];
    GetMenuStringA(file, 40038, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "S&ave As File Name...");
    // without a document Close is greyed, Open is not
    EXPECT_TRUE(GetMenuState(file, 40058, MF_BYCOMMAND) & MF_GRAYED);
    // GetMenuState answers -1, with every bit set, for an item that is not there, so this check
    // also proves that 40036 exists.
    EXPECT_FALSE(GetMenuState(file, 40036, MF_BYCOMMAND) & MF_GRAYED);
    // check marks follow the settings
    HMENU env = GetSubMenu(bar, 2);
    EXPECT_TRUE(GetMenuState(env, 40117, MF_BYCOMMAND) & MF_CHECKED);   // useFileMenu
    EXPECT_FALSE(GetMenuState(env, 40078, MF_BYCOMMAND) & MF_CHECKED);  // useMenuV270
    GetMenuStringA(env, 40148, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Japanese");
}

TEST_F(MenuTest, JapaneseBarTextsAreShiftJisAndDecodeAsJapanese)
{
    StartShell({1, 0, 0});
    // "ファイル(&F)" in CP932
    EXPECT_EQ(BarText(0), std::string("\x83\x74\x83\x40\x83\x43\x83\x8B(&F)"));
    // Only a system running on code page 932 turns these bytes into Japanese wide text, so
    // elsewhere just the bytes are compared.
    if (GetACP() == 932) {
        EXPECT_EQ(BarTextW(0), std::wstring(L"\u30d5\u30a1\u30a4\u30eb(&F)"));
        EXPECT_EQ(BarTextW(2), std::wstring(L"\u74b0\u5883\u8a2d\u5b9a(&E)")); // 環境設定
    }
    char text[128];
    // The item names the language it switches to, and J stays its key in both languages.
    GetMenuStringA(GetSubMenu(GetMenu(AppMainWindow()), 2), 40148, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "English(&J)");
}

TEST_F(MenuTest, LanguageCommandRebuildsTheBarAndNames)
{
    StartShell({0, 0, 0});
    // The same command switches both ways: the first sending gives Japanese, the second returns to
    // English.
    SendMessageA(AppMainWindow(), WM_COMMAND, 40148, 0);
    EXPECT_TRUE(AppIsJapanese());
    EXPECT_EQ(BarText(4), std::string("\x83\x77\x83\x8B\x83\x76(&H)")); // ヘルプ
    EXPECT_EQ(Bytes(CmdGetDisplayName(20)), std::string("\x83\x79\x83\x93"));
    SendMessageA(AppMainWindow(), WM_COMMAND, 40148, 0);
    EXPECT_EQ(BarText(4), "&Help");
    EXPECT_STREQ(CmdGetDisplayName(20), "Pen");
}

TEST_F(MenuTest, RecentFilesMoveToTheTopAndTheNinthDropsTheOldest)
{
    StartShell({0, 0, 0});
    char name[32];
    // The newest name goes to slot 0, so after eight additions f8 is first, f1 is in slot 7 and
    // the list is full.
    for (int i = 1; i <= 8; i++) {
        wsprintfA(name, "C:\\p\\f%d.bmp", i);
        MenuAddRecentFile(name);
    }
    const IniSettings *s = &AppIni;
    EXPECT_STREQ(s->FileName[0], "C:\\p\\f8.bmp");
    // f6 sits in slot 2. It moves to slot 0 in its new spelling, f8 and f7 step down, and f1 still
    // in slot 7 shows that no second copy was added.
    MenuAddRecentFile("c:\\P\\F6.BMP"); // third in the list, other case
    EXPECT_STREQ(s->FileName[0], "c:\\P\\F6.BMP");
    EXPECT_STREQ(s->FileName[1], "C:\\p\\f8.bmp");
    EXPECT_STREQ(s->FileName[2], "C:\\p\\f7.bmp");
    EXPECT_STREQ(s->FileName[7], "C:\\p\\f1.bmp");
    MenuAddRecentFile("C:\\p\\f9.bmp");
    EXPECT_STREQ(s->FileName[7], "C:\\p\\f2.bmp");
    HMENU file = GetSubMenu(GetMenu(AppMainWindow()), 0);
    char text[600];
    GetMenuStringA(file, 40061, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&1 C:\\p\\f9.bmp");
    // The names below move up by one and the freed last slot becomes an empty string.
    MenuRemoveRecentFile("C:\\p\\f9.bmp");
    EXPECT_STREQ(s->FileName[0], "c:\\P\\F6.BMP");
    EXPECT_EQ(s->FileName[7][0], 0);
}


MENUITEMINFOA BarItem(HMENU bar, int pos)
{
    MENUITEMINFOA mi = {};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_FTYPE | MIIM_DATA | MIIM_SUBMENU | MIIM_ID;
    GetMenuItemInfoA(bar, (UINT)pos, TRUE, &mi);
    return mi;
}

TEST_F(MenuTest, MaximizedViewMirrorTakesTheBarEndsAndSurvivesTheLanguageSwitch)
{
    StartShell({0, 0, 0});
    HWND main = AppMainWindow();
    const int items = GetMenuItemCount(GetMenu(main));
    ASSERT_EQ(items, 5);
    AppSetViewMaximized(1);
    HMENU bar = GetMenu(main);
    // One item is added at each end, so File moves from position 0 to 1 and the caption buttons
    // land at items + 1, which is 6.
    ASSERT_EQ(GetMenuItemCount(bar), items + 2);
    // at the left the system-menu icon (owner-drawn, data 40139, no text) with its popup
    MENUITEMINFOA mi = BarItem(bar, 0);
    EXPECT_TRUE(mi.fType & MFT_OWNERDRAW);
    EXPECT_EQ(mi.dwItemData, 40139u);
    EXPECT_NE(mi.hSubMenu, nullptr);
    EXPECT_EQ(BarText(1), "&File");
    // at the right the strip of caption buttons
    mi = BarItem(bar, items + 1);
    EXPECT_EQ(mi.wID, 40121u);
    EXPECT_TRUE(mi.fType & MFT_OWNERDRAW);
    EXPECT_TRUE(mi.fType & MFT_RIGHTJUSTIFY);
    MEASUREITEMSTRUCT m = {};
    m.CtlType = ODT_MENU;
    m.itemID = 40121;
    m.itemData = 40121;
    SendMessageA(main, WM_MEASUREITEM, 0, (LPARAM)&m);
    EXPECT_EQ(m.itemWidth, 50u);
    EXPECT_EQ(m.itemHeight, 14u);
    // This request leaves itemID at 0, so the handler has to recognise the icon by itemData.
    m = {};
    m.CtlType = ODT_MENU;
    m.itemData = 40139;
    SendMessageA(main, WM_MEASUREITEM, 0, (LPARAM)&m);
    EXPECT_EQ(m.itemWidth, 14u);
    EXPECT_EQ(m.itemHeight, 14u);
    PumpFor(200);
    SaveWindowShot(main, "mirror_english");

    // the language command rebuilds the bar with the mirror in place
    SendMessageA(main, WM_COMMAND, 40148, 0);
    bar = GetMenu(main);
    ASSERT_EQ(GetMenuItemCount(bar), items + 2);
    EXPECT_EQ(BarItem(bar, 0).dwItemData, 40139u);
    EXPECT_EQ(BarText(1), std::string("\x83\x74\x83\x40\x83\x43\x83\x8B(&F)")); // ファイル
    EXPECT_EQ(BarItem(bar, items + 1).wID, 40121u);
    PumpFor(200);
    SaveWindowShot(main, "mirror_japanese");

    // the mirrored restore item leaves maximized-view mode and the mirror goes
    SendMessageA(main, WM_COMMAND, 40123, 0);
    EXPECT_FALSE(AppIsViewMaximized());
    bar = GetMenu(main);
    EXPECT_EQ(GetMenuItemCount(bar), items);
    EXPECT_EQ(BarText(0), std::string("\x83\x74\x83\x40\x83\x43\x83\x8B(&F)"));
    EXPECT_EQ(GetMenuState(bar, 40121, MF_BYCOMMAND), (UINT)-1);
    // so does the mirrored minimize item
    AppSetViewMaximized(1);
    EXPECT_EQ(GetMenuItemCount(GetMenu(main)), items + 2);
    SendMessageA(main, WM_COMMAND, 40126, 0);
    EXPECT_FALSE(AppIsViewMaximized());
    EXPECT_EQ(GetMenuItemCount(GetMenu(main)), items);
}

TEST_F(MenuTest, MirrorCopiesTheSystemMenuOfTheView)
{
    StartShell({0, 0, 0});
    HWND v = CreateWindowExA(0, "static", "view", WS_OVERLAPPEDWINDOW, 50, 50, 300, 200, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(v, nullptr);
    HMENU sys = GetSystemMenu(v, FALSE);
    ASSERT_NE(sys, nullptr);
    HMENU popup = CreatePopupMenu();
    MenuCopySysMenuOf(popup, v);
    int n = GetMenuItemCount(sys), copied = 0;
    ASSERT_EQ(GetMenuItemCount(popup), n);
    for (int i = 0; i < n; i++) {
        char want[128] = "", got[128] = "";
        UINT sysState = GetMenuState(sys, (UINT)i, MF_BYPOSITION);
        UINT state = GetMenuState(popup, (UINT)i, MF_BYPOSITION);
        if (sysState & MF_SEPARATOR) {
            EXPECT_TRUE(state & MF_SEPARATOR) << i;
            continue;
        }
        GetMenuStringA(sys, (UINT)i, want, sizeof want, MF_BYPOSITION);
        GetMenuStringA(popup, (UINT)i, got, sizeof got, MF_BYPOSITION);
        EXPECT_STREQ(got, want) << i;
        // Separators use up no number. With the usual order Restore, Move, Size, Minimize,
        // Maximize, Restore becomes 40123 and Minimize 40126, the two commands that the test above
        // sends.
        EXPECT_EQ(GetMenuItemID(popup, i), (UINT)(40123 + copied)) << i;
        // the second, third and fifth copied items are greyed
        bool grey = copied == 1 || copied == 2 || copied == 4;
        EXPECT_EQ((state & MF_GRAYED) != 0, grey) << i << " " << want;
        copied++;
    }
    // With fewer than five copied items the greyed fifth one would never have been checked.
    EXPECT_GE(copied, 5);
    DestroyMenu(popup);
    DestroyWindow(v);
}

} // namespace
