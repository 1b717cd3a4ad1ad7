// The undo commands on the frame of the active view (an edit view inside the shell's main
// window), their message when nothing is left, and the undo-limit dialog driven through
// its controls in both languages.
#include <gtest/gtest.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>
#include "shell_fixture.h"
#include "../hist.h"
#include "hist_fixture.h"

namespace {

BMIF *Picture(int w, int h, int seed)
{
    return RampPicture(w, h, seed, 5, 3);
}

std::vector<BYTE> Pixels(const TileImage *t)
{
    BMIF *d = TileImageToDib(t);
    std::vector<BYTE> v((BYTE *)d, (BYTE *)d + RasGetBMIFSize(d));
    RasFree(d);
    return v;
}

std::string Text(HWND w)
{
    char t[256] = "";
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// The texts of a message box: its caption and the static text in it.
BOOL CALLBACK CollectStatic(HWND w, LPARAM lp)
{
    char cls[32];
    GetClassNameA(w, cls, sizeof cls);
    if (!lstrcmpiA(cls, "Static") && GetWindowTextLengthA(w) > 0)
        *(std::string *)lp += Text(w);
    return TRUE;
}

class UndoCommands : public ShellTest {
protected:
    void Start(int japanese)
    {
        ShellOptions o;
        o.japanese = japanese;
        StartShell(o);
        HistBrushCacheInit();
        HistSetUndoMax(50);
    }
    void TearDown() override
    {
        DocCloseAll(AppMainWindow());
        HistBrushCacheFree();
        ShellTest::TearDown();
    }
    // A document of two frames with a view of frame 0.
    void OpenDocument()
    {
        ASSERT_TRUE(DocAddSlot());
        for (int f = 0; f < 2; f++) {
            BMIF *p = Picture(260, 60, f);
            ASSERT_TRUE(DocAddFrame(0, p, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0));
            RasFree(p);
        }
        HWND v = ViewCreate(AppViewArea(), 0, 0);
        ASSERT_NE(v, nullptr);
        PumpFor(100);
    }
    // Runs the command while a helper reads and closes the message box it may show; the
    // message box's caption and text ("" when none showed).
    int RunAnswering(const std::function<int()> &command, std::string *box)
    {
        Driver d;
        box->clear();
        d.Start([&] {
            HWND m = WaitDialog(3000);
            if (!m)
                return;
            *box = Text(m) + "|";
            EnumChildWindows(m, CollectStatic, (LPARAM)box);
            PostMessageA(m, WM_COMMAND, IDOK, 0);
        });
        int result = command();
        d.Finish();
        return result;
    }
};

// Undo All takes the frame back over patches, an offset change and a group in one command
// and redraws once; Redo All brings the last state back; with nothing left both say so.
TEST_F(UndoCommands, UndoAllAndRedoAllOnTheActiveViewsFrame)
{
    Start(0);
    OpenDocument();
    KomaRecord *k = DocGetFrame(0, 0);
    std::vector<BYTE> first = Pixels(k->image);
    for (int i = 0; i < 3; i++) {
        TileImage *before = HistCopyImageRect(k->image, 40 * i, 10, 50, 30);
        BMIF *p = Picture(50, 30, 100 + i);
        TileImage *t = TileImageFromDib(p);
        RasFree(p);
        if (i == 1)
            HistBeginGroup(0, 0);
        TileImageBlit(k->image, 40 * i, 10, 50, 30, t, 0, 0);
        TileImageFree(t);
        HistAddPatch(0, 0, before, nullptr, 40 * i, 10, 50, 30, 0);
        HistAddOffset(0, 0, k->x, k->y, k->x + 3, k->y);
        k->x += 3;
    }
    HistEndGroup(0, 0);
    std::vector<BYTE> last = Pixels(k->image);
    std::vector<BYTE> otherFrame = Pixels(DocGetFrame(0, 1)->image);
    std::string box;
    EXPECT_EQ(RunAnswering([] { return UndoRunAll(0); }, &box), 1);
    EXPECT_EQ(box, "");
    k = DocGetFrame(0, 0);
    EXPECT_TRUE(Pixels(k->image) == first);
    EXPECT_EQ(k->x, 0);
    EXPECT_FALSE(HistCanUndo(0, 0));
    EXPECT_EQ(RunAnswering([] { return UndoRunAll(1); }, &box), 1);
    EXPECT_EQ(box, "");
    k = DocGetFrame(0, 0);
    EXPECT_TRUE(Pixels(k->image) == last);
    EXPECT_EQ(k->x, 9);
    EXPECT_TRUE(Pixels(DocGetFrame(0, 1)->image) == otherFrame);
    // nothing more to redo: the message, and nothing changes
    EXPECT_EQ(RunAnswering([] { return UndoRunStep(1); }, &box), 0);
    EXPECT_EQ(box, "Redo Error|Cannot redo any further.");
    EXPECT_EQ(RunAnswering([] { return UndoRunAll(1); }, &box), 0);
    EXPECT_EQ(box, "Redo Error|Cannot redo any further.");
    EXPECT_TRUE(Pixels(DocGetFrame(0, 0)->image) == last);
    // one step back takes the group (the second and third patch and their offsets)
    EXPECT_EQ(RunAnswering([] { return UndoRunStep(0); }, &box), 1);
    EXPECT_EQ(DocGetFrame(0, 0)->x, 3);
}

TEST_F(UndoCommands, NothingToUndoSaysSoInJapanese)
{
    Start(1);
    OpenDocument();
    std::string box;
    EXPECT_EQ(RunAnswering([] { return UndoRunStep(0); }, &box), 0);
    EXPECT_EQ(box, Bytes("アンドゥエラー") + "|" + Bytes("これ以上、元に戻せません。"));
    EXPECT_EQ(RunAnswering([] { return UndoRunAll(1); }, &box), 0);
    EXPECT_EQ(box, Bytes("リドゥエラー") + "|" + Bytes("これ以上、やり直しできません。"));
}

// The limit dialog through its controls: opened at 1000 it shows "No limits" with the
// thumb at the right end; one step left shows 999; the thumb dragged to 5 and OK stores 5;
// Cancel stores nothing.
TEST_F(UndoCommands, TheLimitDialogInBothLanguages)
{
    struct Lang {
        int japanese;
        const char *title, *none;
    } langs[] = {{0, "Set Undo-Maximum Count", "No limits"}, {1, "元に戻す最大回数", "無制限"}};
    for (const Lang &l : langs) {
        SCOPED_TRACE(l.japanese);
        Start(l.japanese);
        HistSetUndoMax(1000);
        std::string title, opened, oneLeft, atFive;
        int thumb = -1;
        Driver d;
        d.Start([&] {
            HWND dlg = WaitDialog(5000);
            if (!dlg)
                return;
            HWND bar = GetDlgItem(dlg, 1025);
            title = Text(dlg);
            opened = Text(GetDlgItem(dlg, 1026));
            thumb = GetScrollPos(bar, SB_CTL);
            SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), (LPARAM)bar);
            oneLeft = Text(GetDlgItem(dlg, 1026));
            SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5), (LPARAM)bar);
            SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), (LPARAM)bar);
            atFive = Text(GetDlgItem(dlg, 1026));
            PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        });
        UndoShowMaxDlg(AppMainWindow());
        d.Finish();
        EXPECT_EQ(title, Bytes(l.title));
        EXPECT_EQ(opened, Bytes(l.none));
        EXPECT_EQ(thumb, 1000);
        EXPECT_EQ(oneLeft, "999");
        EXPECT_EQ(atFive, "5");
        EXPECT_EQ(AppIni.undoMax, 5);
        // Cancel after a move keeps the limit
        d.Start([&] {
            HWND dlg = WaitDialog(5000);
            if (!dlg)
                return;
            opened = Text(GetDlgItem(dlg, 1026));
            SendMessageA(dlg, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), (LPARAM)GetDlgItem(dlg, 1025));
            PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
        });
        UndoShowMaxDlg(AppMainWindow());
        d.Finish();
        EXPECT_EQ(opened, "5");
        EXPECT_EQ(AppIni.undoMax, 5);
        if (!l.japanese)
            TearDown();  // the next language starts a shell of its own
    }
}

} // namespace
