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
#include "testutil.h"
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
            EXPECT_EQ(KomaGridViewSize(), r.mode == 2 ? 3 : 2); // attributes start in Details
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

// ---- real X input: a thread moves the pointer while the dialog runs ----

struct Driver {
    HANDLE thread = nullptr;
    std::function<void()> steps;
    static DWORD WINAPI Run(LPVOID p)
    {
        ((Driver *)p)->steps();
        return 0;
    }
    void Start(std::function<void()> f)
    {
        steps = f;
        thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    void Finish()
    {
        if (!thread)
            return;
        while (MsgWaitForMultipleObjects(1, &thread, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
            PumpFor(5);
        CloseHandle(thread);
        thread = nullptr;
    }
};

bool Xdo(const std::string &args) { return TestRunUnix("/usr/bin/xdotool " + args, 10000); }

HWND WaitWindow(const char *cls, const char *title, int ms)
{
    for (int i = 0; i < ms / 50; i++) {
        HWND w = FindWindowA(cls, title);
        if (w && IsWindowVisible(w))
            return w;
        Sleep(50);
    }
    return nullptr;
}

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

TEST_F(KomaMgrTest, DragAFrameRangeToANewPlaceWithTheMouse)
{
    StartShell();
    int doc = MakeDoc(6);
    // the frame manager as the KomaOrder command opens it
    CmdSetCurrentRaw(KOMA_CMD_ORDER);
    Driver driver;
    std::vector<std::string> errors;
    std::string prompt;
    int ordered = 0;
    driver.Start([&] {
        HWND grid = nullptr;
        HWND dlg = nullptr;
        for (int i = 0; i < 200 && !grid; i++) {
            grid = FindWindowA("KomaViewClass", nullptr);
            if (!grid || !IsWindowVisible(grid))
                grid = nullptr, Sleep(50);
        }
        if (!grid) {
            errors.push_back("the grid did not show");
            return;
        }
        dlg = GetParent(GetParent(grid));
        Sleep(500);
        // press on frame 2 (the third), drag over frame 3, release: the range 1..2
        POINT a = CellCentre(grid, 1), b = CellCentre(grid, 2), t = CellCentre(grid, 4);
        char s[128];
        snprintf(s, sizeof s, "mousemove %ld %ld mousedown 1", a.x, a.y);
        Xdo(s);
        Sleep(150);
        snprintf(s, sizeof s, "mousemove %ld %ld", (a.x + b.x) / 2, b.y);
        Xdo(s);
        Sleep(150);
        snprintf(s, sizeof s, "mousemove %ld %ld", b.x, b.y);
        Xdo(s);
        Sleep(150);
        Xdo("mouseup 1");
        Sleep(400);
        prompt = Text(GetDlgItem(dlg, 1035));
        // the target: frame 5 (index 4); the order question comes up
        snprintf(s, sizeof s, "mousemove %ld %ld click 1", t.x, t.y);
        Xdo(s);
        HWND q = WaitWindow("#32770", "Turning towards the chosen frame", 10000);
        if (!q) {
            errors.push_back("the order question did not come up");
        } else {
            Sleep(300);
            POINT n = ItemCentre(q, 1037); // "Next"
            snprintf(s, sizeof s, "mousemove %ld %ld click 1", n.x, n.y);
            Xdo(s);
            for (int i = 0; i < 100 && IsWindow(q); i++)
                Sleep(50);
            ordered = !IsWindow(q);
        }
        Sleep(400);
        SaveWindowShot(dlg, "manager_after_drag");
        POINT ok = ItemCentre(dlg, IDOK);
        snprintf(s, sizeof s, "mousemove %ld %ld click 1", ok.x, ok.y);
        Xdo(s);
        Xdo("mousemove 5 5");
    });
    KomaCmdDispatch();
    driver.Finish();
    for (auto &e : errors)
        ADD_FAILURE() << e;
    EXPECT_EQ(prompt, "Choose one frame from the designated frames.");
    EXPECT_TRUE(ordered);
    // frames 2 and 3 now follow frame 5
    EXPECT_EQ(Order(doc), "145236");
    EXPECT_TRUE(DocGet(doc)->flags & DOC_MODIFIED);
    EXPECT_EQ(KomaMgrState()->dialog, nullptr);
}

} // namespace
