// The option, comment and position dialogs as windows, in both languages: each is driven
// through its controls from a timer of the thread that runs it, and shot for a person to
// look at (<work>/shots).
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <string.h>
#include <functional>
#include "dlg_drive.h"
#include <string>
#include "shell_fixture.h"
#include "testutil.h"
#include "newpic.h"
#include "services.h"
#include "hist_fixture.h"
#include "../koma_info.h"
#include "../koma_pos.h"
#include "../opt.h"

namespace {

// Reads a control through its dialog or page window. Text beyond 511 bytes would be cut, which is
// far more than these tests put in.
std::string Text(HWND w, int id)
{
    char text[512];
    GetDlgItemTextA(w, id, text, sizeof text);
    return text;
}

std::string Caption(HWND w)
{
    char text[256];
    GetWindowTextA(w, text, sizeof text);
    return text;
}

// Allocated with RasMalloc because such a text is later released or replaced by code that uses the
// matching RasFree, as the comment test does at its end. The extra byte holds the terminating
// zero.
char *NewText(const char *s)
{
    char *t = (char *)RasMalloc((int)strlen(s) + 1);
    strcpy(t, s);
    return t;
}

// Each test runs once per language; the parameter is 0 for English and 1 for Japanese. SetUp
// prepares the module handles, the history and the output folder for every single test, while the
// picture library is started and ended once for the whole suite.
class Dialogs : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
    static void TearDownTestSuite() { PixHubEpilogue(); }
    void SetUp() override
    {
        HINSTANCE self = GetModuleHandleA(nullptr);
        AppSetModules(self, self);
        HistTestSetUp();
        AppRefreshWorkArea();
        AppSetJapanese(GetParam());
        HistSetUndoMax(50);
        // Goes into the names of the window shots, so that the two language runs do not overwrite
        // each other's pictures.
        lang = GetParam() ? "j" : "e";
        TestMakeDirs(TestWorkPath("out"));
    }
    void TearDown() override
    {
        // Back to English, so that a test running later in the same process does not inherit the
        // Japanese setting.
        AppSetJapanese(0);
        HistTestTearDown();
    }
    // a document of two ramp frames: 40 x 30 at 0, 0 (disposal 2) and 20 x 10 at 5, 6
    void TwoFrames()
    {
        ASSERT_TRUE(DocAddSlot());
        BMIF *a = RampPicture(40, 30, 1, 3, 5), *b = RampPicture(20, 10, 90, 1, 7);
        ASSERT_TRUE(DocAddFrame(0, a, nullptr, 0, 0, 0, 0, 0, 100, 0, 2, nullptr, 0, 0, 0));
        ASSERT_TRUE(DocAddFrame(0, b, nullptr, 5, 6, 0, 0, 0, 100, 0, 0, nullptr, 0, 0, 0));
        // The pictures stay the test's own after DocAddFrame, so they are released here.
        RasFree(a);
        RasFree(b);
        DocFitCanvas(0);
    }
    std::string lang;
};

// ---- file-type options ----

TEST_P(Dialogs, AniDelayShowsSixtiethsAndStoresSixThousandths)
{
    // 2000 units of 1/6000 s are 20 sixtieths, the number the dialog must show. The 30 typed in
    // its place must come back as 3000.
    AppIni.delayAniTime = 2000;
    std::string caption, shown;
    // Drive keeps the result of the function that opens the dialog, so a dialog function returning
    // nothing is wrapped in a lambda that returns 0.
    Drive(
        [&](HWND w) {
            caption = Caption(w);
            shown = Text(w, 1032);
            SetDlgItemTextA(w, 1032, "30");
            SaveWindowShot(w, "ani_" + lang);
            // Posted rather than sent: the timer callback finishes first, and the dialog then
            // handles the button from its own message loop.
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        },
        [] { OptAskAniDelay(nullptr); return 0; });
    EXPECT_EQ(shown, "20");
    // The Japanese text is spelled as bytes, so the comparison does not depend on the encoding
    // this source is saved in.
    EXPECT_EQ(caption, GetParam() ? "\x41\x4e\x49\x8f\x89\x8a\xfa\x83\x66\x83\x42\x83\x8c\x83\x43\x8e\x9e\x8a\xd4"
                                    "\x90\xdd\x92\xe8\x90\xdd\x92\xe8"
                                  : "ANI Default Delay Option");
    EXPECT_EQ(AppIni.delayAniTime, 3000);
    // Zero is the lowest value and must be stored like any other, not taken for a cancelled
    // dialog.
    Drive([](HWND w) { SetDlgItemTextA(w, 1032, "0"); PostMessageA(w, WM_COMMAND, IDOK, 0); },
          [] { OptAskAniDelay(nullptr); return 0; });
    EXPECT_EQ(AppIni.delayAniTime, 0);
    // Had Cancel stored the edit, the setting would now be 4400.
    Drive([](HWND w) { SetDlgItemTextA(w, 1032, "44"); PostMessageA(w, WM_COMMAND, IDCANCEL, 0); },
          [] { OptAskAniDelay(nullptr); return 0; });
    EXPECT_EQ(AppIni.delayAniTime, 0) << "Cancel leaves the setting";
}

// Depth 16 stands at index 3 of the list, which is the selection expected on opening. Index 1 is
// chosen instead, so OK must store depth 4.
TEST_P(Dialogs, AviListsTheDepthsAndStoresTheChoice)
{
    AppIni.aviSaveBpp = 16;
    std::vector<std::string> entries;
    int selected = -1;
    std::string caption;
    Drive(
        [&](HWND w) {
            caption = Caption(w);
            HWND list = GetDlgItem(w, OPT_AVI_LIST);
            int n = (int)SendMessageA(list, CB_GETCOUNT, 0, 0);
            for (int i = 0; i < n; i++) {
                // CB_GETLBTEXT does not take a buffer size. 64 bytes are enough because AviProc
                // formats each entry in a buffer of that size.
                char text[64];
                SendMessageA(list, CB_GETLBTEXT, i, (LPARAM)text);
                entries.push_back(text);
            }
            selected = (int)SendMessageA(list, CB_GETCURSEL, 0, 0);
            // Setting the selection by message sends the dialog no notification. That is enough
            // here, since the choice is read from the list only when OK arrives.
            SendMessageA(list, CB_SETCURSEL, 1, 0);
            SaveWindowShot(w, "avi_" + lang);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        },
        [] { OptShowAviDlg(nullptr); return 0; });
    // This has to stop the test on failure, because the checks below index the entries up to 5.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(selected, 3);
    if (GetParam()) {
        EXPECT_EQ(caption, "\x41\x56\x49\x20\x95\xdb\x91\xb6\x90\xdd\x92\xe8");
        EXPECT_EQ(entries[4], "\x32\x34\x20\x83\x72\x83\x62\x83\x67\x83\x4a\x83\x89\x81\x5b\x20\x28\x31\x36\x37"
                              "\x37\x37\x32\x31\x36\x20\x90\x46\x29");
    } else {
        EXPECT_EQ(caption, "AVI Option");
        EXPECT_EQ(entries[0], "1 bits Color (2 Colors)");
        EXPECT_EQ(entries[3], "16 bits Color (65536 Colors)");
        EXPECT_EQ(entries[5], "32 bits Color");
    }
    EXPECT_EQ(AppIni.aviSaveBpp, 4);
    AppIni.aviSaveBpp = 15; // not in the table: the first entry is selected; Cancel keeps 15
    Drive(
        [&](HWND w) {
            selected = (int)SendDlgItemMessageA(w, OPT_AVI_LIST, CB_GETCURSEL, 0, 0);
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        },
        [] { OptShowAviDlg(nullptr); return 0; });
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(AppIni.aviSaveBpp, 15);
}

// Three runs: a click followed by Cancel must leave the setting clear, a click followed by OK must
// set it, and a last opening without a click must show it checked.
TEST_P(Dialogs, BmpCompactFlagIsWrittenOnlyByOk)
{
    AppIni.flags &= ~INIF_useBmpCompactBPP;
    int before = -1, after = -1;
    Drive(
        [&](HWND w) {
            before = IsDlgButtonChecked(w, OPT_BMP_COMPACT);
            // BM_CLICK makes the button notify the dialog as a mouse click would, so the dialog's
            // own toggling is what gets tested.
            SendDlgItemMessageA(w, OPT_BMP_COMPACT, BM_CLICK, 0, 0);
            after = IsDlgButtonChecked(w, OPT_BMP_COMPACT);
            SaveWindowShot(w, "bmp_" + lang);
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        },
        [] { OptShowBmpDlg(nullptr); return 0; });
    EXPECT_EQ(before, BST_UNCHECKED);
    EXPECT_EQ(after, BST_CHECKED);
    EXPECT_FALSE(AppIni.flags & INIF_useBmpCompactBPP) << "Cancel drops the working flag";
    Drive([](HWND w) { SendDlgItemMessageA(w, OPT_BMP_COMPACT, BM_CLICK, 0, 0); PostMessageA(w, WM_COMMAND, IDOK, 0); },
          [] { OptShowBmpDlg(nullptr); return 0; });
    EXPECT_TRUE(AppIni.flags & INIF_useBmpCompactBPP);
    // The mark seen here can come only from the setting stored by the run before, as the dialog
    // reads its working flag afresh on opening.
    Drive([&](HWND w) { before = IsDlgButtonChecked(w, OPT_BMP_COMPACT); PostMessageA(w, WM_COMMAND, IDOK, 0); },
          [] { OptShowBmpDlg(nullptr); return 0; });
    EXPECT_EQ(before, BST_CHECKED);
}

// ---- comments ----

TEST_P(Dialogs, FrameCommentIsReplacedOnOkAndMarksTheDocument)
{
    TwoFrames();
    DocRecord *d = DocGet(0);
    // On the heap, since the dialog gets the address of this pointer and may put another text in
    // its place.
    char *comment = NewText("old words");
    std::string shown, caption;
    // Building the document may already have marked it as modified; with the flag cleared, a mark
    // found later comes from the dialog.
    d->flags &= ~DOC_MODIFIED;
    int r = Drive(
        [&](HWND w) {
            caption = Caption(w);
            shown = Text(w, CMT_TITLE);
            SetDlgItemTextA(w, CMT_TITLE, "new words");
            SaveWindowShot(w, "framecomment_" + lang);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        },
        [&] { return KomaCommentDlg(nullptr, &comment); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(shown, "old words");
    EXPECT_STREQ(comment, "new words");
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    EXPECT_EQ(caption, GetParam() ? "\x83\x52\x83\x7d\x82\xcc\x83\x52\x83\x81\x83\x93\x83\x67\x82\xcc\x90\xdd\x92"
                                    "\xe8\x81\x45\x95\xcf\x8d\x58"
                                  : "Set Comment");
    // OK without an edit still marks the document; Cancel changes nothing
    d->flags &= ~DOC_MODIFIED;
    r = Drive([](HWND w) { PostMessageA(w, WM_COMMAND, IDOK, 0); }, [&] { return KomaCommentDlg(nullptr, &comment); });
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    EXPECT_STREQ(comment, "new words");
    d->flags &= ~DOC_MODIFIED;
    r = Drive([](HWND w) { SetDlgItemTextA(w, CMT_TITLE, ""); PostMessageA(w, WM_COMMAND, IDCANCEL, 0); },
              [&] { return KomaCommentDlg(nullptr, &comment); });
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
    EXPECT_STREQ(comment, "new words");
    // emptied: an empty text
    r = Drive([](HWND w) { SetDlgItemTextA(w, CMT_TITLE, ""); PostMessageA(w, WM_COMMAND, IDOK, 0); },
              [&] { return KomaCommentDlg(nullptr, &comment); });
    // An emptied comment must be an empty text and not a null pointer; EXPECT_STREQ treats the two
    // as different.
    ASSERT_NE(comment, nullptr);
    EXPECT_STREQ(comment, "");
    // Whatever text the dialog left in the pointer still belongs to the caller.
    RasFree(comment);
    // the frame command opens it on the active frame
    CmdSetCurrentRaw(73);
    Drive([](HWND w) { SetDlgItemTextA(w, CMT_TITLE, "by command"); PostMessageA(w, WM_COMMAND, IDOK, 0); },
          [] { KomaCmdDispatch(); return 0; });
    // Another command is made current again, so that the frame command does not stay selected
    // after this test.
    CmdSetCurrentRaw(CMD_PAN);
    ASSERT_NE(DocGetFrame(0, 0)->comment, nullptr);
    EXPECT_STREQ(DocGetFrame(0, 0)->comment, "by command");
}

// The page is a child dialog of the tab control, found by its window class. It is looked up anew
// after a tab change instead of keeping the old handle, since another page is then in front.
HWND Page(HWND dialog)
{
    return FindWindowExA(GetDlgItem(dialog, CMT_TAB), nullptr, "#32770", nullptr);
}

// The first part opens the dialog for two file types and compares the read-only state of the five
// edits with what the library says each type can store. The second part edits two texts, changes
// to the information page and confirms from there, so the edits have to outlive their page being
// left.
TEST_P(Dialogs, FileCommentEditsOnlyWhatTheTypeStores)
{
    ASSERT_TRUE(DocAddSlot());
    ASSERT_TRUE(DocLoadWhole(nullptr, 0, TestWorkPath("in\\exif_ii.jpg").c_str()));
    DocRecord *d = DocGet(0);
    d->title = NewText("Dawn");
    d->author = NewText("Someone");
    d->flags &= ~DOC_MODIFIED;
    // The same order as in stores and readOnly below; the three arrays are compared index by
    // index.
    const int ids[5] = {CMT_TITLE, CMT_AUTHOR, CMT_COPYRIGHT, CMT_SOFTWARE, CMT_OTHER};
    for (const char *pattern : {"*.jpg", "*.bmp"}) {
        int type = GetRasFileType(pattern, 0);
        ASSERT_GE(type, 0) << pattern;
        int stores[5] = {RasIsLibraryFileTitle(type), RasIsLibraryFileAuthor(type), RasIsLibraryFileCopyright(type),
                         RasIsLibraryFileSoftware(type), RasIsLibraryFileDescription(type)};
        // Starts at -1, which equals neither possible answer, so an edit that was never examined
        // fails the comparison.
        int readOnly[5] = {-1, -1, -1, -1, -1};
        std::string title;
        int r = Drive(
            [&](HWND w) {
                HWND page = Page(w);
                ASSERT_NE(page, nullptr);
                title = Text(page, CMT_TITLE);
                for (int i = 0; i < 5; i++)
                    readOnly[i] = (GetWindowLongA(GetDlgItem(page, ids[i]), GWL_STYLE) & ES_READONLY) != 0;
                PostMessageA(w, WM_COMMAND, IDOK, 0);
            },
            [&] { return CommentDlg(nullptr, type); });
        // OK reports 1 even when nothing was edited. Unlike the frame comment dialog, this one
        // must then leave the document unmarked.
        EXPECT_EQ(r, 1);
        EXPECT_EQ(title, "Dawn");
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(readOnly[i], !stores[i]) << pattern << " edit " << ids[i];
        EXPECT_FALSE(d->flags & DOC_MODIFIED) << "OK without an edit changes nothing";
    }
    // an edit and the information page; the edit survives the tab change
    int type = GetRasFileType("*.jpg", 0);
    // Values no real dialog would give, so that the checks fail if the callback never fills them
    // in.
    int rows = -1, tabs = -1;
    std::string fnumber, user, tabName, object;
    int r = Drive(
        [&](HWND w) {
            HWND tab = GetDlgItem(w, CMT_TAB);
            tabs = (int)SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0);
            char name[32] = "";
            TCITEMA item = {};
            item.mask = TCIF_TEXT;
            item.pszText = name;
            item.cchTextMax = sizeof name;
            SendMessageA(tab, TCM_GETITEMA, 0, (LPARAM)&item);
            // Copied at once, because the same buffer receives the name of the second tab next.
            object = name;
            SendMessageA(tab, TCM_GETITEMA, 1, (LPARAM)&item);
            tabName = name;
            // Both edits are made on the first page before the tab changes; the title is replaced
            // and the author emptied.
            SetDlgItemTextA(Page(w), CMT_TITLE, "Dusk");
            SetDlgItemTextA(Page(w), CMT_AUTHOR, "");
            SaveWindowShot(w, "comment_object_" + lang);
            SendMessageA(tab, TCM_SETCURSEL, 1, 0);
            // TCM_SETCURSEL moves the selection without sending TCN_SELCHANGE, so the notification
            // a user's click would cause is built by hand. Without it the dialog would not learn
            // of the change and would keep its first page.
            NMHDR n = {tab, CMT_TAB, (UINT)TCN_SELCHANGE};
            SendMessageA(w, WM_NOTIFY, CMT_TAB, (LPARAM)&n);
            HWND page = Page(w);
            HWND list = GetDlgItem(page, CMT_LIST);
            rows = (int)SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
            char value[64] = "";
            LVITEMA it = {};
            // Column 1 of row 9 is the value shown for the aperture. The row goes in the message's
            // first parameter, and the structure names only the column and the buffer.
            it.iSubItem = 1;
            it.pszText = value;
            it.cchTextMax = sizeof value;
            SendMessageA(list, LVM_GETITEMTEXTA, 9, (LPARAM)&it);
            fnumber = value;
            user = Text(page, CMT_USER);
            // Painting is still pending after the page change, and the shot should show the
            // finished page.
            UpdateWindow(w);
            SaveWindowShot(w, "comment_exif_" + lang);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        },
        [&] { return CommentDlg(nullptr, type); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(tabs, 2);
    EXPECT_EQ(object, GetParam() ? "\x83\x49\x83\x75\x83\x57\x83\x46\x83\x4e\x83\x67" : "Object");
    EXPECT_EQ(tabName, "EXIF");
    EXPECT_EQ(rows, 24);
    EXPECT_EQ(fnumber, "F2.8");
    EXPECT_EQ(user, "hello camera");
    ASSERT_NE(d->title, nullptr);
    // The edit can reach the document only if the file type stores a title, so the expectation
    // follows the library's answer, here and for the author below.
    if (RasIsLibraryFileTitle(type)) {
        EXPECT_STREQ(d->title, "Dusk");
        EXPECT_TRUE(d->flags & DOC_MODIFIED);
    }
    if (RasIsLibraryFileAuthor(type)) {
        // The placeholder makes a null author fail the comparison, since only an empty text is
        // right here.
        EXPECT_STREQ(d->author ? d->author : "(none)", "") << "an emptied text becomes an empty text";
    }
}

// ---- frame position ----

// The pane pixel's colour as painted (0x00BBGGRR).
COLORREF PanePixel(HWND pane, int x, int y)
{
    // Paints at once whatever is outstanding. The callback holds up the message loop, so without
    // this the pixel could still show the state before the last click.
    UpdateWindow(pane);
    HDC dc = GetDC(pane);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(pane, dc);
    return c;
}

// With down or up set to 0 only the other half of the click is sent, which lets a test begin and
// end a drag at different points. Coordinates travel as 16-bit halves, so a negative one arrives
// properly only if the pane reads it as signed.
void Click(HWND pane, int x, int y, int down = 1, int up = 1)
{
    if (down)
        SendMessageA(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    if (up)
        SendMessageA(pane, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Works on frame 1, 20 x 10 at 5, 6, over frame 0, at zoom 1 until the zoom bar is used, so pane
// and canvas pixels agree while the scroll is 0. One run covers placing, dragging, the left edge,
// the frame bar and the zoom; two short runs then check Cancel and an OK without a move.
TEST_P(Dialogs, PositionPlacesTheFrameWithTheMouse)
{
    TwoFrames();
    int gif = GetRasFileType("*.gif", 0);
    std::string caption, fresh, now, moved, dragged, stopped, number, wrapped, back, ranges;
    int frameButton = -1, force = -1, zoomed = 0;
    COLORREF forced = 0, faithful = 0;
    int r = Drive(
        [&](HWND w) {
            caption = Caption(w);
            fresh = Text(w, KPOS_DEFAULT);
            now = Text(w, KPOS_NOW);
            number = Text(w, KPOS_FRAME_NUMBER);
            frameButton = IsWindowEnabled(GetDlgItem(w, KPOS_FRAME_BUTTON));
            force = IsDlgButtonChecked(w, KPOS_FORCE);
            HWND pane = GetDlgItem(w, KPOS_PANE);
            // Point 2, 2 lies in frame 0 but left of and above frame 1, so its colour shows only
            // how the earlier frame is treated.
            forced = PanePixel(pane, 2, 2);          // frame 0 as drawn
            SendDlgItemMessageA(w, KPOS_FAITHFUL, BM_CLICK, 0, 0);
            faithful = PanePixel(pane, 2, 2);        // after its disposal: background
            Click(pane, 100, 80);                    // outside the frame: its corner goes there
            moved = Text(w, KPOS_NOW);
            // The frame now begins at 100, 80, so pressing at 105, 82 holds it 5, 2 from its
            // corner. Releasing at 205, 182 must therefore put the corner at 200, 180.
            SendMessageA(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(105, 82)); // on it: grab 5, 2
            SendMessageA(pane, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(155, 132));
            Click(pane, 205, 182, 0, 1);
            dragged = Text(w, KPOS_NOW);
            SendMessageA(pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(201, 181)); // grab 1, 1
            // With the grab of 1, 1 the release point would give -51, 9; the horizontal offset
            // stops at 0, while the vertical one is kept.
            Click(pane, -50, 10, 0, 1);               // past the left edge
            stopped = Text(w, KPOS_NOW);
            // the frame bar wraps round to frame 0 and back; the working offset stays
            HWND bar = GetDlgItem(w, KPOS_FRAME_BAR);
            // Frame 1 is the last of the two, so one step to the right has to come round to frame
            // 0.
            SendMessageA(w, WM_HSCROLL, SB_LINERIGHT, (LPARAM)bar);
            wrapped = Text(w, KPOS_FRAME_NUMBER) + " " + Text(w, KPOS_DEFAULT);
            SendMessageA(w, WM_HSCROLL, SB_LINELEFT, (LPARAM)bar);
            // Reads the working offset, not the document's. The document still holds 5, 6 until
            // OK, so 0, 9 proves that the edit outlived the visit to frame 0.
            back = Text(w, KPOS_FRAME_NUMBER) + " " + Text(w, KPOS_NOW);
            // zoom 2: half as many canvas pixels to a page
            SCROLLINFO before = {}, after = {};
            // GetScrollInfo needs the structure's size and the mask of wanted values filled in
            // before the call.
            before.cbSize = after.cbSize = sizeof before;
            before.fMask = after.fMask = SIF_PAGE;
            GetScrollInfo(pane, SB_HORZ, &before);
            SendMessageA(w, WM_HSCROLL, SB_LINERIGHT, (LPARAM)GetDlgItem(w, KPOS_ZOOM_BAR));
            GetScrollInfo(pane, SB_HORZ, &after);
            zoomed = GetScrollPos(GetDlgItem(w, KPOS_ZOOM_BAR), SB_CTL);
            RECT client;
            GetClientRect(pane, &client);
            // The page is the pane's width less 20, divided by the zoom. A pane 420 pixels wide
            // would have pages of 400 and then 200.
            ranges = (int)before.nPage == client.right - 20 && (int)after.nPage == (client.right - 20) / 2 ? "halved"
                                                                                                     : "not halved";
            SaveWindowShot(w, "position_" + lang);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        },
        [&] { return KomaPositionDlg(nullptr, 1, nullptr, gif); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(caption, GetParam() ? "\x95\xd2\x8f\x57\x83\x52\x83\x7d\x82\xcc\x88\xca\x92\x75\x90\xdd\x92\xe8"
                                  : "Position of the editing frame");
    EXPECT_EQ(fresh, "   5,    6");
    EXPECT_EQ(now, "   5,    6");
    EXPECT_EQ(number, "00001");
    EXPECT_EQ(frameButton, 0) << "no file-dialog record";
    EXPECT_EQ(force, BST_CHECKED);
    EXPECT_NE(forced, RGB(255, 255, 255));
    EXPECT_EQ(faithful, RGB(255, 255, 255));
    EXPECT_EQ(moved, " 100,   80");
    EXPECT_EQ(dragged, " 200,  180");
    EXPECT_EQ(stopped, "   0,    9");
    EXPECT_EQ(wrapped, "00000    0,    0");
    EXPECT_EQ(back, "00001    0,    9");
    EXPECT_EQ(zoomed, 2);
    EXPECT_EQ(ranges, "halved");
    // OK must have written the last working offset into the frame itself, not only into its
    // history.
    KomaRecord *k = DocGetFrame(0, 1);
    EXPECT_EQ(k->x, 0);
    EXPECT_EQ(k->y, 9);
    EXPECT_TRUE(HistCanUndo(0, 1));
    EXPECT_FALSE(HistCanUndo(0, 0)) << "an unmoved frame records nothing";
    // Cancel drops the working offsets; OK without a move records nothing
    r = Drive([](HWND w) { Click(GetDlgItem(w, KPOS_PANE), 300, 300); PostMessageA(w, WM_COMMAND, IDCANCEL, 0); },
              [&] { return KomaPositionDlg(nullptr, 1, nullptr, gif); });
    EXPECT_EQ(r, 0);
    // The click would have moved the frame to 300, 300; the stored offset is still the one from
    // the first run.
    EXPECT_EQ(k->x, 0);
    r = Drive([](HWND w) { PostMessageA(w, WM_COMMAND, IDOK, 0); },
              [&] { return KomaPositionDlg(nullptr, 0, nullptr, gif); });
    // The result tells whether an offset changed, not which button was pressed, so this OK gives
    // 0.
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(HistCanUndo(0, 0));
}

// The numbers shown are 32 minus the frame's offset. A hot spot of 5, 7 thus means a frame at 27,
// 25 on the 64 x 64 canvas, and moving the frame changes the hot spot the opposite way.
TEST_P(Dialogs, CursorHotSpotIsSetAndSaved)
{
    ASSERT_TRUE(DocAddSlot());
    ASSERT_TRUE(DocLoadWhole(nullptr, 0, TestWorkPath("in\\arrow.cur").c_str()));
    int cur = GetRasFileType("*.cur", 0);
    std::string caption, fresh, pointer, now;
    int r = Drive(
        [&](HWND w) {
            caption = Caption(w);
            fresh = Text(w, KPOS_DEFAULT);
            HWND pane = GetDlgItem(w, KPOS_PANE);
            // At zoom 4 pane pixel 129 falls on canvas pixel 32, which is shown as 32 - 32 = 0.
            SendMessageA(pane, WM_MOUSEMOVE, 0, MAKELPARAM(129, 129)); // canvas 32, 32 at zoom 4
            pointer = Text(w, KPOS_POINTER);
            // Pane pixel 40 is canvas pixel 10, left of and above the frame, so the frame's corner
            // goes there and the hot spot becomes 32 - 10 = 22 on both axes.
            Click(pane, 40, 40);                      // canvas 10, 10, outside the frame
            now = Text(w, KPOS_NOW);
            SaveWindowShot(w, "hotspot_" + lang);
            PostMessageA(w, WM_COMMAND, IDOK, 0);
        },
        [&] { return KomaPositionDlg(nullptr, 0, OptFileDlgRecord(), cur); });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(caption, GetParam() ? "\x83\x4a\x81\x5b\x83\x5c\x83\x8b\x82\xcc\x83\x7a\x83\x62\x83\x67\x83\x58\x83\x7c"
                                    "\x83\x62\x83\x67\x90\xdd\x92\xe8"
                                  : "Set HotSpot of Cursor");
    EXPECT_EQ(fresh, "   5,    7") << "icotool wrote the hot spot 5, 7";
    EXPECT_EQ(pointer, "   0,    0");
    EXPECT_EQ(now, "  22,   22");
    std::string out = TestWorkPath("out\\hotspot_22_22.cur");
    // A file left by an earlier run is removed, so the save starts without one.
    DeleteFileA(out.c_str());
    DocSetName(0, out.c_str());
    // Saved under the new name with the hot spot just set; on failure the library's error code is
    // printed.
    EXPECT_TRUE(DocSave(nullptr, OptFileDlgRecord())) << RasGetErrorAndWarningCode();
}

// Runs every test above twice, first in English and then in Japanese.
INSTANTIATE_TEST_SUITE_P(Languages, Dialogs, ::testing::Values(0, 1));

} // namespace
