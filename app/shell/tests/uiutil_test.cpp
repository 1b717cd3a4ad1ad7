// Shell utilities: picker layout and pop-up, rectangles, paths, busy state, and the
// command help pop-up with the real pointer position.
#include "shell_fixture.h"

namespace {

class UiTest : public ShellTest {};

// A cell is 9 pixels of margin, the content width and 9 pixels more, so 38 here. Three columns
// from x = 1 end at 114, which gives the width 115. A row takes 14 pixels, and three rows between
// two margins of 10 give 62.
TEST_F(UiTest, PickerLayoutOfSevenItemsInThreeColumns)
{
    PopupPickerItem items[7] = {};
    for (auto &it : items)
        it.contentW = 20, it.contentH = 10;
    int w, h;
    PopupPickerLayout(items, 7, 3, &w, &h);
    EXPECT_EQ(w, 115);
    EXPECT_EQ(h, 62);
    EXPECT_EQ(items[0].cellL, 1);
    EXPECT_EQ(items[0].cellR, 38);
    EXPECT_EQ(items[1].cellL, 39);
    EXPECT_EQ(items[2].cellR, 114);
    // The seventh item stands alone in the third row and starts at the left edge again.
    EXPECT_EQ(items[6].cellL, 1);
    EXPECT_EQ(items[0].contL, 10);
    EXPECT_EQ(items[0].contT, 13);
}

// The start value lies outside 100..102, so a callback that never ran can't look like a choice.
static int g_chosen = -1;
static void Chosen(int v) { g_chosen = v; }

TEST_F(UiTest, PickerStaysOnTheWorkAreaAndHandsTheChosenValueOver)
{
    StartShell({0, 0, 0});
    PopupPickerItem items[3] = {};
    for (int i = 0; i < 3; i++)
        items[i].contentW = 30, items[i].contentH = 12, items[i].value = 100 + i;
    int wx, wy, ww, wh;
    ScrGetWorkArea(&wx, &wy, &ww, &wh);
    RECT mc;
    GetClientRect(AppMainWindow(), &mc);
    // The point is 5 pixels from the right end of the work area, so the picker can't open there
    // without being moved left. It is converted because PopupPickerOpen takes client coordinates
    // of its owner.
    POINT edge = {wx + ww - 5, 40};
    ScreenToClient(AppMainWindow(), &edge);
    ASSERT_TRUE(PopupPickerOpen(AppMainWindow(), edge.x, edge.y, 3, 3, items, nullptr, Chosen));
    EXPECT_TRUE(PopupPickerIsOpen());
    // A second picker is refused while one is open, even with valid arguments.
    EXPECT_FALSE(PopupPickerOpen(AppMainWindow(), 0, 0, 3, 3, items, nullptr, Chosen));
    RECT r;
    GetWindowRect(PopupPickerWindow(), &r);
    EXPECT_EQ(r.right, wx + ww);
    SendMessageA(PopupPickerWindow(), WM_KEYDOWN, VK_UP, 0); // from none to the last
    // Return picks the hot item, index 2, whose value is 100 + 2.
    SendMessageA(PopupPickerWindow(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(g_chosen, 102);
    EXPECT_FALSE(PopupPickerIsOpen());
}

TEST_F(UiTest, RectangleUnionPathsAndBusyState)
{
    UiRect r, o = {5, 5, 10, 10};
    // The empty rectangle has its right and bottom edges at 0, so the union with o yields exactly
    // o.
    UiRectSetEmpty(&r);
    UiRectUnion(&r, &o);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.w, 10);
    // The right edge becomes max(15, 25) = 25, so w is 25 - 5 = 20. The bottom stays at 15 while
    // the top rises to 0.
    UiRect edge = {20, 0, 5, 5};
    UiRectUnion(&r, &edge);
    EXPECT_EQ(r.x, 5);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 20);
    EXPECT_EQ(r.h, 15);
    char out[600];
    EXPECT_TRUE(StrJoinPath("C:\\a\\", "b.bmp", out, sizeof out));
    EXPECT_STREQ(out, "C:\\a\\b.bmp");
    EXPECT_FALSE(StrJoinPath("", "", out, sizeof out));
    StartShell({0, 0, 0});
    BusySet(AppMainWindow(), 1);
    // The busy state isn't counted: two calls to switch it on are ended by the single one that
    // switches it off.
    BusySet(AppMainWindow(), 1);
    EXPECT_EQ(BusyWindow(), AppMainWindow());
    BusySet(AppMainWindow(), 0);
    EXPECT_EQ(BusyWindow(), nullptr);
    EXPECT_NE(GetCapture(), AppMainWindow());
}

// A folder about 190 characters deep and names up to 511 letters, as a second start hands
// them over: a name whose whole path does not fit the 512-byte buffer is passed over
// (never cut to another name, never written past the buffer), the next one still comes.
TEST(CommandLine, NamesThatDoNotFitAreRefusedAndNothingIsWrittenPastTheBuffer)
{
    // The program folder is shared by the whole process, so the launcher path is kept here and put
    // back at the end.
    std::string launcher = AppLauncherPath();
    std::string folder = "C:\\";
    // Each round adds 21 characters to the first 3, so the loop stops after nine rounds at 192.
    while (folder.size() < 190)
        folder += std::string(20, 'd') + "\\";
    AppSetProgramFolder((folder + "glimmo.exe").c_str());
    ASSERT_STREQ(AppProgramFolder(), folder.c_str());
    // 319 letters after the 192 of the folder make 511, which with the NUL fills the 512 bytes.
    const std::string fitsExactly(511 - folder.size(), 'f');
    const std::string absolute = "C:\\" + std::string(509, 'a'); // 512 bytes, no room for the NUL
    struct Case {
        const char *what;
        std::string line;
        std::string want;  // empty: no name comes out
    } cases[] = {
        {"bare name of 511 letters", std::string(511, 'n'), ""},
        {"bare name of 600 letters", std::string(600, 'n'), ""},
        {"bare name filling the buffer", fitsExactly, folder + fitsExactly},
        {"full path one byte too long", absolute, ""},
        {"full path of 511 bytes", absolute.substr(0, 511), absolute.substr(0, 511)},
        {"a refused name does not stop the next", "\"" + std::string(511, 'n') + "\" next.bmp",
         folder + "next.bmp"},
    };
    for (const Case &c : cases) {
        // The buffer is larger than the 512 bytes the function may use and is filled with 'x', so
        // a write past that limit shows up in the tail compared below.
        char buf[1600];
        memset(buf, 'x', sizeof buf);
        const char *cursor = c.line.c_str();
        int got = AppNextCommandLineFile(buf, &cursor);
        EXPECT_EQ(got, c.want.empty() ? 0 : 1) << c.what;
        // After a refusal the buffer may hold no NUL, so it is read as a string only on success.
        if (got) {
            EXPECT_EQ(std::string(buf), c.want) << c.what;
        }
        EXPECT_EQ(std::string(buf + 512, sizeof buf - 512), std::string(sizeof buf - 512, 'x')) << c.what;
    }
    AppSetProgramFolder(launcher.c_str());
}

TEST_F(UiTest, HelpPopupShowsAfterTheDelayBelowThePointAndHides)
{
    StartShell({0, 0, 0});
    AppIni.flags |= INIF_CommandHelp;
    RECT b;
    ASSERT_TRUE(ButtonScreenRect(20, &b));
    // The real pointer has to be over the button, since moving it away is what makes the box go
    // later.
    SetCursorPos((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    HWND pal = CmdGetPaletteWnd(3);
    POINT c = {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    ScreenToClient(pal, &c);
    PopupHelpShow(pal, c.x, c.y, "Pen", c.x - 12, c.y - 12, c.x + 11, c.y + 11, 1);
    // After 80 ms the delay is still running; the next 400 ms carry the test past it.
    PumpFor(80);
    EXPECT_EQ(PopupHelpWindow(), nullptr);
    PumpFor(400);
    HWND box = PopupHelpWindow();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetParent(box), AppMainWindow());
    RECT br;
    GetWindowRect(box, &br);
    POINT anchor = {c.x, c.y};
    ClientToScreen(pal, &anchor);
    EXPECT_EQ(br.top, anchor.y + 20);
    EXPECT_EQ(br.left, anchor.x);
    // the pointer leaves: the box goes
    SetCursorPos(b.right + 300, b.bottom + 200);
    // No hide call is made here: pumping messages is enough for the box to go.
    PumpFor(400);
    EXPECT_EQ(PopupHelpWindow(), nullptr);
    // disabled: nothing is armed
    EXPECT_EQ(PopupHelpShow(pal, 1, 1, "x", 0, 0, 5, 5, 0), 0);
    EXPECT_EQ(PopupHelpShow(pal, 1, 1, "", 0, 0, 5, 5, 1), 0);
}

TEST_F(UiTest, PaletteHoverShowsTheNameAndNearTheRightEdgeTheBoxEndsAtTheEdge)
{
    StartShell({0, 0, 0});
    AppIni.flags |= INIF_CommandHelp;
    HWND main = AppMainWindow();
    RECT mc, b;
    GetClientRect(main, &mc);
    ASSERT_TRUE(ButtonScreenRect(53, &b)); // the last view button, at the right edge
    SetCursorPos((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    // PopupHelpShow isn't called here; resting the pointer on the button has to bring the box up.
    PumpFor(600);
    HWND box = PopupHelpWindow();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(PopupHelpText(), "Zoom In/Out");
    RECT br;
    GetWindowRect(box, &br);
    // A RECT is converted as two points, so its right edge can be compared with the client area of
    // the main window.
    MapWindowPoints(nullptr, main, (POINT *)&br, 2);
    EXPECT_EQ(br.right, mc.right);
    // a click hides it
    SendMessageA(CmdGetPaletteWnd(2), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_EQ(PopupHelpWindow(), nullptr);
}

} // namespace
