// The frame manager on a document of five frames inside the shell's main window: every
// mode in both languages (title, prompt, pad buttons, shots for a person to look at), the
// list commands and the OK pipeline (removal, delete marks, reverse, inserted frames,
// Cancel), and a reorder done with real X input: a range dragged, a target clicked, "Next"
// and OK pressed with the mouse, then the document's frame order checked.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <functional>
#include <string>
#include <vector>
#include "shell_fixture.h"
#include "../koma.h"
#include "../koma_mgr.h"

namespace {

const char *kGif = "x.gif";

// A document of n frames, frame i a w x h picture of one colour with delay 100 x (i + 1):
// the delays tell the frames apart after any reordering.
int MakeDoc(int n, int w = 40, int h = 30)
{
    EXPECT_TRUE(DocAddSlot());
    int doc = DocCount() - 1;
    static const COLORREF colours[] = {RGB(220, 40, 40), RGB(40, 180, 40), RGB(40, 40, 220), RGB(230, 200, 0),
                                       RGB(160, 0, 160), RGB(0, 160, 160), RGB(90, 90, 90)};
    for (int i = 0; i < n; i++) {
        BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
        BYTE *bits = RasBmifBits(b);
        COLORREF c = colours[i % 7];
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                BYTE *p = bits + (size_t)y * RasStride(w, 24) + 3 * x;
                p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
            }
        EXPECT_TRUE(DocAddFrame(doc, b, nullptr, 0, 0, 0, 0, 0, 100 * (i + 1), 0, 0, nullptr, 0, 0, 0));
        RasFree(b);
    }
    DocGet(doc)->saveType = GetRasFileType(kGif, 0);
    DocGet(doc)->flags &= ~DOC_MODIFIED;
    return doc;
}

// The frames' delays / 100 as digits ("12345"), a deleted frame in brackets.
std::string Order(int doc)
{
    std::string s;
    DocRecord *d = DocGet(doc);
    for (int i = 0; d && i < d->frameCount; i++) {
        char t[16];
        snprintf(t, sizeof t, (d->frames[i].flags & KOMA_DELETED) ? "[%d]" : "%d", d->frames[i].delay / 100);
        s += t;
    }
    return s;
}

std::string Text(HWND w)
{
    char t[512] = "";
    GetWindowTextA(w, t, sizeof t);
    return t;
}

// ---- driving the modal dialog from a timer of its own thread ----

std::function<void(HWND)> g_act;
int g_acted;
HWND g_manager;

BOOL CALLBACK FindManager(HWND w, LPARAM lp)
{
    char cls[32];
    GetClassNameA(w, cls, sizeof cls);
    if (!strcmp(cls, "#32770") && IsWindowVisible(w) && FindWindowExA(w, nullptr, "KomaViewPanClass", nullptr)) {
        *(HWND *)lp = w;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindManager, (LPARAM)&dialog);
    if (!dialog || g_acted)
        return;
    g_acted = 1;
    KillTimer(nullptr, id);
    g_manager = dialog;
    PumpFor(200); // the first paint
    g_act(dialog);
}

// Opens the manager in the mode; act runs once it shows and must end it (OK or Cancel).
void RunManager(int mode, std::function<void(HWND)> act)
{
    g_act = act;
    g_acted = 0;
    UINT_PTR t = SetTimer(nullptr, 0, 50, OnTimer);
    KomaOpenDlg(AppMainWindow(), mode, 0, OptFileDlgRecord(), GetRasFileType(kGif, 0), 1);
    KillTimer(nullptr, t);
    EXPECT_EQ(g_acted, 1) << "the frame manager did not open";
}

// Answers the next message box or small dialog (not the manager) with IDOK; its text.
std::string g_boxText;
void CALLBACK CloseBox(HWND, UINT, UINT_PTR id, DWORD)
{
    struct Find {
        static BOOL CALLBACK Proc(HWND w, LPARAM lp)
        {
            char cls[32];
            GetClassNameA(w, cls, sizeof cls);
            if (!strcmp(cls, "#32770") && IsWindowVisible(w) && w != g_manager) {
                *(HWND *)lp = w;
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), Find::Proc, (LPARAM)&box);
    if (!box)
        return;
    KillTimer(nullptr, id);
    g_boxText = Text(box);
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[16];
        GetClassNameA(c, cls, sizeof cls);
        if (!strcmp(cls, "Static") && GetWindowTextLengthA(c) > 0)
            g_boxText += "|" + Text(c);
    }
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

// Shoots the order question and answers "Next".
void CALLBACK AnswerOrder(HWND, UINT, UINT_PTR id, DWORD)
{
    struct F {
        static BOOL CALLBACK P(HWND w, LPARAM lp)
        {
            char cls[32];
            GetClassNameA(w, cls, sizeof cls);
            if (!strcmp(cls, "#32770") && IsWindowVisible(w)) {
                *(HWND *)lp = w;
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND d = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), F::P, (LPARAM)&d);
    if (!d)
        return;
    KillTimer(nullptr, id);
    g_boxText = Text(d);
    PumpFor(200);
    SaveWindowShot(d, std::string("order_") + (AppIsJapanese() ? "ja" : "en"));
    PostMessageA(d, WM_COMMAND, 1037, 0);
}

void Select(int first, int last)
{
    KomaMgr *m = KomaMgrState();
    for (int i = 0; i < m->count; i++)
        m->entries[i].flags &= ~KOMA_ENTRY_SELECTED;
    for (int i = first; i <= last; i++)
        m->entries[i].flags |= KOMA_ENTRY_SELECTED;
    m->first = first, m->last = last;
    KomaGridRepaint();
}

class KomaMgrTest : public ShellTest {
protected:
    static void SetUpTestSuite() { PixHubInitialize(1, nullptr, nullptr); }
};

class KomaMgrLang : public KomaMgrTest, public ::testing::WithParamInterface<int> {};

TEST_P(KomaMgrLang, EveryModeShowsItsTitlePromptAndPad)
{
    ShellOptions o;
    o.japanese = GetParam();
    StartShell(o);
    int doc = MakeDoc(5);
    const char *lang = GetParam() ? "ja" : "en";
    // title after the type code, prompt, pad buttons of GIF
    struct { int mode; const char *title, *prompt; int buttons; } rows[] = {
        {0, "Switch of Editing frame/Add/Make frames Automatically", "Choose one frame which you want to edit", 5},
        {1, "Order of arrangement / Delete", "Choose frames which you want to sort.", 4},
        {2, "Change attributes", "Choose frames that you want to change the attribute.", -1},
        {3, "Collective converted frames", "Choose frames that you want to collectively convert.", 5},
    };
    for (auto &r : rows) {
        RunManager(r.mode, [&](HWND w) {
            std::string title = Text(w);
            EXPECT_EQ(title.substr(0, 3), "GIF") << title;
            if (!GetParam()) {
                EXPECT_EQ(title.substr(3), r.title);
                EXPECT_EQ(Text(GetDlgItem(w, 1035)), r.prompt);
            } else {
                EXPECT_NE(title.substr(3), r.title); // a Japanese title
                EXPECT_GT(Text(GetDlgItem(w, 1035)).size(), 10u);
            }
            if (r.buttons > 0)
                EXPECT_EQ(KomaCmdPadButtonCount(), r.buttons) << r.mode;
            else
                EXPECT_GE(KomaCmdPadButtonCount(), 4) << r.mode; // select all, transparent, interlace, delay, ...
            EXPECT_EQ(IsDlgButtonChecked(w, r.mode == 0 ? 1076 : r.mode == 1 ? 40101 : r.mode == 2 ? 40102 : 40103),
                      BST_CHECKED);
            // the KomaViewSize setting; attributes start in Details
            int view = (int)((AppIni.flags & INIF_KomaViewSizeMask) >> INIF_KomaViewSizeShift);
            EXPECT_EQ(KomaGridViewSize(), r.mode == 2 ? 3 : view);
            if (r.mode == 1)
                Select(1, 3);
            PumpFor(300);
            SaveWindowShot(w, std::string("manager_mode") + (char)('0' + r.mode) + "_" + lang);
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        });
    }
    EXPECT_EQ(Order(doc), "12345");
    // the order question
    UINT_PTR t = SetTimer(nullptr, 0, 50, AnswerOrder);
    EXPECT_EQ(KomaOrderDlg(AppMainWindow()), 1);
    KillTimer(nullptr, t);
    EXPECT_EQ(g_boxText, GetParam() ? "\x91\x49\x91\xf0\x82\xb5\x82\xbd\x83\x52\x83\x7d\x82\xc9\x91\xce\x82\xb7\x82\xe9\x8f\x87\x94\xd4"
                                    : "Turning towards the chosen frame");
}

INSTANTIATE_TEST_SUITE_P(Languages, KomaMgrLang, ::testing::Values(0, 1));

TEST_F(KomaMgrTest, ListCommandsAndOk)
{
    StartShell();
    int doc = MakeDoc(5);
    // mode 1: remove 4 and 5, delete 1, then OK: the deleted frame goes after the live ones
    RunManager(1, [](HWND w) {
        Select(3, 4);
        KomaCmdPadPress(3); // Remove
        EXPECT_EQ(KomaMgrState()->first, -1);
        Select(0, 0);
        KomaCmdPadPress(2); // Delete/Restore
        EXPECT_EQ(KomaMgrState()->first, -1);
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Order(doc), "23[1]");
    EXPECT_TRUE(DocGet(doc)->flags & DOC_MODIFIED);
    EXPECT_EQ(KomaOpenGetMode(), 1);

    // Delete/Restore on the deleted frame brings it back at the end of the live frames;
    // Remove of every frame is refused with a message and changes nothing
    DocGet(doc)->flags &= ~DOC_MODIFIED;
    RunManager(1, [](HWND w) {
        Select(2, 2);
        KomaCmdPadPress(2);
        Select(0, 2);
        g_boxText.clear();
        UINT_PTR t = SetTimer(nullptr, 0, 50, CloseBox);
        KomaCmdPadPress(3);
        KillTimer(nullptr, t);
        EXPECT_NE(g_boxText.find("A minimal frames must be selected."), std::string::npos) << g_boxText;
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Order(doc), "231");

    // Reverse of the whole list; a reorder that leaves every frame in place (reverse of
    // one frame) does not mark the document
    RunManager(1, [](HWND w) {
        KomaCmdPadPress(0); // Select all
        EXPECT_EQ(KomaMgrState()->last, 2);
        KomaCmdPadPress(1); // Reverse
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Order(doc), "132");
    DocGet(doc)->flags &= ~DOC_MODIFIED;
    RunManager(1, [](HWND w) {
        Select(1, 1);
        KomaCmdPadPress(1);
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Order(doc), "132");
    EXPECT_FALSE(DocGet(doc)->flags & DOC_MODIFIED);

    // frames inserted while the dialog is open reach the document on OK, at their place
    RunManager(0, [](HWND w) {
        RasFileData data;
        memset(&data, 0, sizeof data);
        data.komaCount = 2;
        data.koma = (RasFileKoma *)RasMalloc(2 * sizeof(RasFileKoma));
        memset(data.koma, 0, 2 * sizeof(RasFileKoma));
        for (int i = 0; i < 2; i++) {
            data.koma[i].image = RasCreateClearBMIFStruct(1, 24, 8 + i, 6);
            data.koma[i].delay = 100 * (8 + i);
        }
        KomaListInsertFrames(&data, 1, 0);
        EXPECT_EQ(KomaMgrState()->first, 1);
        EXPECT_EQ(KomaMgrState()->count, 5);
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Order(doc), "18932");
    EXPECT_EQ(KomaOpenGetFrame(), 1); // mode 0: the selected entry
    EXPECT_EQ(DocGet(doc)->frames[1].width, 8);

    // Cancel drops added and removed frames alike
    RunManager(0, [](HWND w) {
        RasFileData data;
        memset(&data, 0, sizeof data);
        data.komaCount = 1;
        data.koma = (RasFileKoma *)RasMalloc(sizeof(RasFileKoma));
        memset(data.koma, 0, sizeof(RasFileKoma));
        data.koma[0].image = RasCreateClearBMIFStruct(1, 24, 5, 5);
        KomaListInsertFrames(&data, -1, 0);
        Select(0, 0);
        KomaCmdPadPress(4); // Remove
        PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(Order(doc), "18932");
}

TEST_F(KomaMgrTest, LoopCountAloneMarksTheDocument)
{
    StartShell();
    int doc = MakeDoc(2);
    DocGet(doc)->flags |= DOC_LOOP;
    DocGet(doc)->loopCount = 3;
    RunManager(1, [](HWND w) {
        EXPECT_EQ(IsDlgButtonChecked(w, 1036), BST_CHECKED);
        EXPECT_EQ(GetScrollPos(GetDlgItem(w, 1047), SB_CTL), 3);
        SetDlgItemTextA(w, 1048, "7");
        EXPECT_EQ(GetScrollPos(GetDlgItem(w, 1047), SB_CTL), 7);
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(DocGet(doc)->loopCount, 7);
    EXPECT_TRUE(DocGet(doc)->flags & DOC_MODIFIED);
    EXPECT_EQ(Order(doc), "12");
}

int PadButton(const char *label)
{
    for (int i = 0; i < KomaCmdPadButtonCount(); i++)
        if (!strcmp(KomaCmdPadLabel(i), label))
            return i;
    ADD_FAILURE() << "no pad button " << label;
    return -1;
}

// Types text into the edits of the next dialog that is not the manager, then OK.
std::string g_typeText;
std::string g_editBefore;
void CALLBACK TypeIntoBox(HWND, UINT, UINT_PTR id, DWORD)
{
    struct Find {
        static BOOL CALLBACK Proc(HWND w, LPARAM lp)
        {
            char cls[32];
            GetClassNameA(w, cls, sizeof cls);
            if (!strcmp(cls, "#32770") && IsWindowVisible(w) && w != g_manager) {
                *(HWND *)lp = w;
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), Find::Proc, (LPARAM)&box);
    if (!box)
        return;
    KillTimer(nullptr, id);
    // every edit of the box gets the text (both values of a pair dialog)
    HWND edit = FindWindowExA(box, nullptr, "Edit", nullptr);
    g_editBefore = edit ? Text(edit) : "";
    for (; edit; edit = FindWindowExA(box, edit, "Edit", nullptr))
        SetWindowTextA(edit, g_typeText.c_str());
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(KomaMgrTest, DelayOfExistingFramesChangesAtOnceInTheTypesUnits)
{
    StartShell();
    int doc = MakeDoc(3);
    DocGet(doc)->frames[1].delay = 600;
    ASSERT_EQ(RasGetLibraryDelayOneSec(GetRasFileType(kGif, 0)), 100);
    RunManager(2, [](HWND w) {
        Select(1, 2);
        g_typeText = "25";
        UINT_PTR t = SetTimer(nullptr, 0, 50, TypeIntoBox);
        KomaCmdPadPress(PadButton("Change Delay-time"));
        KillTimer(nullptr, t);
        PumpFor(200);
        SaveWindowShot(w, "manager_details_after_delay");
        PostMessageA(w, WM_COMMAND, IDCANCEL, 0); // attribute changes stay
    });
    EXPECT_EQ(g_editBefore, "10"); // 600 / 6000 s in 1/100 s
    EXPECT_EQ(DocGet(doc)->frames[0].delay, 100);
    EXPECT_EQ(DocGet(doc)->frames[1].delay, 1500);
    EXPECT_EQ(DocGet(doc)->frames[2].delay, 1500);
    EXPECT_TRUE(DocGet(doc)->flags & DOC_MODIFIED);
}

// Puts both sliders of the next pair dialog at g_sliderPos, then OK.
int g_sliderPos;
void CALLBACK SetSliders(HWND, UINT, UINT_PTR id, DWORD)
{
    struct Find {
        static BOOL CALLBACK Proc(HWND w, LPARAM lp)
        {
            char cls[32];
            GetClassNameA(w, cls, sizeof cls);
            if (!strcmp(cls, "#32770") && IsWindowVisible(w) && w != g_manager) {
                *(HWND *)lp = w;
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), Find::Proc, (LPARAM)&box);
    if (!box)
        return;
    KillTimer(nullptr, id);
    SetScrollPos(GetDlgItem(box, 1124), SB_CTL, g_sliderPos, TRUE);
    SetScrollPos(GetDlgItem(box, 1125), SB_CTL, g_sliderPos, TRUE);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(KomaMgrTest, BatchZoomReplacesTheFramesAndPutsTheSourcesAside)
{
    StartShell();
    int doc = MakeDoc(3);
    DocGet(doc)->frames[1].x = 3;
    DocGet(doc)->frames[1].y = 5;
    RunManager(3, [](HWND w) {
        Select(1, 2);
        g_sliderPos = 500 - 1; // 50.0 % in tenths, from the lowest 0.1 %
        UINT_PTR t = SetTimer(nullptr, 0, 50, SetSliders);
        KomaCmdPadPress(PadButton("Zoom In/Out(%)"));
        KillTimer(nullptr, t);
        EXPECT_EQ(KomaMgrState()->first, 1); // the first converted frame
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Order(doc), "123[2][3]");
    DocRecord *d = DocGet(doc);
    ASSERT_EQ(d->frameCount, 5);
    EXPECT_EQ(d->frames[1].width, 20);
    EXPECT_EQ(d->frames[1].height, 15);
    EXPECT_EQ(d->frames[1].x, 2); // (3, 5) x 0.5, rounded
    EXPECT_EQ(d->frames[1].y, 3);
    EXPECT_EQ(d->frames[3].width, 40); // the source, put aside
}

HWND GridOf(HWND dialog)
{
    return FindWindowExA(FindWindowExA(dialog, nullptr, "KomaViewPanClass", nullptr), nullptr, "KomaViewClass",
                         nullptr);
}

LPARAM At(int x, int y) { return MAKELPARAM((WORD)(short)x, (WORD)(short)y); }

TEST_F(KomaMgrTest, CapturedDragScrollsOneRowPerMoveAndIgnoresPointsOutsideTheGrid)
{
    StartShell();
    MakeDoc(40, 8, 6);
    RunManager(1, [](HWND w) {
        HWND grid = GridOf(w);
        const KomaGridGeom *g = KomaGridGetGeom();
        KomaMgr *m = KomaMgrState();
        ASSERT_GT(g->visible, 0);
        int last = KomaGridLastRow(g, 40);
        ASSERT_GT(last, 1) << "the pane shows every frame: nothing to scroll";
        int pos = -1, min = -1, max = -1, page = -1;
        GetScrollParam(grid, SB_VERT, &pos, &min, &max, &page);
        EXPECT_EQ(pos, 0);
        EXPECT_EQ(max, last);
        EXPECT_EQ(page, g->visible / g->columns);
        RECT r;
        KomaGridCellRect(g, 0, &r);
        SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, At((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        EXPECT_EQ(GetCapture(), grid);
        // far left of and above the grid: no cell, nothing read outside the list
        SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, At(-300, 10));
        SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, At(10, -400));
        SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, At(-300, -400));
        EXPECT_EQ(m->last, 0);
        EXPECT_EQ(g->top, 0);
        // below the visible rows: one row further per move, the range follows
        int rows = g->visible / g->columns;
        int y = rows * g->rowH + g->rowH / 2, x = g->colW / 2;
        SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, At(x, y));
        EXPECT_EQ(g->top, g->rowH);
        EXPECT_EQ(m->last, rows * g->columns);
        SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, At(x, y));
        EXPECT_EQ(g->top, 2 * g->rowH);
        EXPECT_EQ(m->last, (rows + 1) * g->columns);
        // and above the grid again, scrolled: back up one row
        SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON, At(x, -g->rowH / 2));
        EXPECT_EQ(g->top, g->rowH);
        EXPECT_EQ(m->last, g->columns);
        SendMessageA(grid, WM_LBUTTONUP, 0, At(x, g->rowH / 2));
        EXPECT_NE(GetCapture(), grid);
        EXPECT_EQ(m->first, 0);
        EXPECT_EQ(Text(GetDlgItem(w, 1035)), "Choose one frame from the designated frames.");
        PumpFor(200);
        SaveWindowShot(w, "manager_scrolled_drag");
        // a target click past the last entry cancels the move and clears the selection
        SendMessageA(grid, WM_LBUTTONUP, 0, At(g->colW * g->columns - 3, 4000));
        EXPECT_EQ(m->first, -1);
        PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        XdoTool("mousemove 5 5");
    });
}

TEST_F(KomaMgrTest, DoubleClickInTheChoiceModeIsOk)
{
    StartShell();
    int doc = MakeDoc(4);
    RunManager(0, [](HWND w) {
        HWND grid = GridOf(w);
        RECT r;
        KomaGridCellRect(KomaGridGetGeom(), 2, &r);
        LPARAM p = At((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, p);
        SendMessageA(grid, WM_LBUTTONUP, 0, p);
        EXPECT_EQ(KomaMgrState()->first, 2);
        SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, p);
        SendMessageA(grid, WM_LBUTTONUP, 0, p);
        PumpFor(300);
        if (IsWindowVisible(w)) {
            ADD_FAILURE() << "the double click did not press OK";
            PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        }
    });
    EXPECT_EQ(KomaOpenGetMode(), 0);
    EXPECT_EQ(KomaOpenGetFrame(), 2);
    EXPECT_EQ(Order(doc), "1234");
}

// Answers the automatic-making dialog with its first-use settings (5 plain copies).
void CALLBACK OkBox(HWND, UINT, UINT_PTR id, DWORD)
{
    struct Find {
        static BOOL CALLBACK Proc(HWND w, LPARAM lp)
        {
            char cls[32];
            GetClassNameA(w, cls, sizeof cls);
            if (!strcmp(cls, "#32770") && IsWindowVisible(w) && w != g_manager) {
                *(HWND *)lp = w;
                return FALSE;
            }
            return TRUE;
        }
    };
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), Find::Proc, (LPARAM)&box);
    if (!box)
        return;
    KillTimer(nullptr, id);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST_F(KomaMgrTest, MadeCopiesFollowTheirSource)
{
    StartShell();
    int doc = MakeDoc(3);
    RunManager(0, [](HWND w) {
        Select(1, 1);
        UINT_PTR t = SetTimer(nullptr, 0, 50, OkBox);
        KomaCmdPadPress(PadButton("Make Automatically"));
        KillTimer(nullptr, t);
        // the first copy equals the source: dropped, the other four right after it
        EXPECT_EQ(KomaMgrState()->count, 7);
        EXPECT_EQ(KomaMgrState()->first, 2);
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(Order(doc), "1222223");
}

TEST_F(KomaMgrTest, FrameChoiceWithoutPadCannotSwitchModes)
{
    StartShell();
    MakeDoc(3);
    g_act = [](HWND w) {
        EXPECT_EQ(FindWindowExA(w, nullptr, "KomaCmdClass", nullptr), nullptr);
        for (int id : {1076, 40101, 40102, 40103})
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(w, id))) << id;
        SendMessageA(w, WM_COMMAND, MAKEWPARAM(40101, BN_CLICKED), 0);
        EXPECT_EQ(KomaMgrState()->mode, 0);
        EXPECT_EQ(KomaMgrState()->first, 1); // the frame passed in
        PostMessageA(w, WM_COMMAND, IDOK, 0);
    };
    g_acted = 0;
    UINT_PTR t = SetTimer(nullptr, 0, 50, OnTimer);
    KomaOpenDlg(AppMainWindow(), 0, 1, nullptr, GetRasFileType(kGif, 0), 0);
    KillTimer(nullptr, t);
    EXPECT_EQ(g_acted, 1);
    EXPECT_EQ(KomaOpenGetFrame(), 1);
}

// ---- real X input, from timers of the dialog's own thread ----
// (no second thread: under the 32-bit emulator a thread started beside the window thread
// can take over its segment registers on a signal). xdotool runs while the thread keeps
// pumping its messages (XdoTool), so the dialog sees every press, move and release.

POINT CellCentre(HWND grid, int n)
{
    RECT r;
    KomaGridCellRect(KomaGridGetGeom(), n, &r);
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(grid, &p);
    return p;
}

POINT ItemCentre(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

bool XdoAt(const char *what, POINT p)
{
    char s[128];
    snprintf(s, sizeof s, "mousemove %ld %ld %s", p.x, p.y, what);
    return XdoTool(s);
}

struct DragRun {
    std::vector<std::string> errors;
    std::string prompt;   // the prompt after the range was dragged
    int asked = 0;        // the order question came up and "Next" was clicked on it
} g_drag;

// The order question, inside the click on the target: "Next" with the mouse.
void CALLBACK ClickNext(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND q = FindWindowA("#32770", "Turning towards the chosen frame");
    if (!q || !IsWindowVisible(q))
        return;
    KillTimer(nullptr, id);
    PumpFor(300);
    g_drag.asked = 1;
    if (!XdoAt("click 1", ItemCentre(q, 1037)))
        g_drag.errors.push_back("xdotool did not click Next");
}

void CALLBACK DragSteps(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND grid = FindWindowExA(nullptr, nullptr, "KomaViewClass", nullptr);
    HWND dlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindManager, (LPARAM)&dlg);
    if (!dlg)
        return;
    KillTimer(nullptr, id);
    g_manager = dlg;
    grid = FindWindowExA(FindWindowExA(dlg, nullptr, "KomaViewPanClass", nullptr), nullptr, "KomaViewClass", nullptr);
    PumpFor(500);
    // press on the second frame, drag over the third, release: the range 1..2
    POINT a = CellCentre(grid, 1), b = CellCentre(grid, 2), t = CellCentre(grid, 4);
    bool ok = XdoAt("mousedown 1", a);
    ok &= XdoAt("", POINT{(a.x + b.x) / 2, b.y});
    ok &= XdoAt("", b);
    ok &= XdoTool("mouseup 1");
    PumpFor(300);
    if (!ok)
        g_drag.errors.push_back("xdotool did not drag");
    g_drag.prompt = Text(GetDlgItem(dlg, 1035));
    // the target: the fifth frame; the order question comes up inside the click
    UINT_PTR next = SetTimer(nullptr, 0, 100, ClickNext);
    XdoAt("click 1", t);
    for (int i = 0; i < 100 && !g_drag.asked; i++)
        PumpFor(50);
    KillTimer(nullptr, next);
    PumpFor(500);
    SaveWindowShot(dlg, "manager_after_drag");
    if (!XdoAt("click 1", ItemCentre(dlg, IDOK)))
        g_drag.errors.push_back("xdotool did not click OK");
    // (the dialog ends once this timer returns; EndDialog hides it at once)
    for (int i = 0; i < 100 && IsWindowVisible(dlg); i++)
        PumpFor(50);
    if (IsWindowVisible(dlg)) {
        g_drag.errors.push_back("the OK click did not end the dialog");
        PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(KomaMgrTest, DragAFrameRangeToANewPlaceWithTheMouse)
{
    StartShell();
    int doc = MakeDoc(6);
    g_drag = DragRun();
    // the frame manager as the KomaOrder command opens it
    CmdSetCurrentRaw(KOMA_CMD_ORDER);
    UINT_PTR t = SetTimer(nullptr, 0, 100, DragSteps);
    KomaCmdDispatch();
    KillTimer(nullptr, t);
    XdoTool("mousemove 5 5");
    for (auto &e : g_drag.errors)
        ADD_FAILURE() << e;
    EXPECT_EQ(g_drag.prompt, "Choose one frame from the designated frames.");
    EXPECT_EQ(g_drag.asked, 1);
    // the second and third frames now follow the fifth
    EXPECT_EQ(Order(doc), "145236");
    EXPECT_TRUE(DocGet(doc)->flags & DOC_MODIFIED);
    EXPECT_EQ(KomaMgrState()->dialog, nullptr);
}

} // namespace
