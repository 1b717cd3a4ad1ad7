// The open-picture dialog and its grid on real windows, with a real Trovik.exe: the grid
// fills from the server, the server ends with the dialog, sorting keeps the selection
// marks, real Ctrl and Shift clicks choose files, a picture whose load takes seconds
// never holds up the dialog. Screenshots in both languages while the grid fills.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "testutil.h"
#include "trovik_proto.h"
#include "ui_testutil.h"
#include "vp_internal.h"
#include "vp_testutil.h"
#include "zlvutil.h"
#include "zlvvm.h"

namespace {

// Shared set-up for every test in the program: it runs once before the first test and is undone
// after the last. The dialog code takes its module from g_vpModule, and here that is the test
// program itself. Google Test owns the object registered below and deletes it.
class Registry : public ::testing::Environment {
    void SetUp() override
    {
        g_vpModule = GetModuleHandleA(nullptr);
        ASSERT_EQ(PixHubInitialize(1, nullptr, nullptr), 1);
    }
    void TearDown() override { PixHubEpilogue(); }
};
::testing::Environment *const kRegistry = ::testing::AddGlobalTestEnvironment(new Registry);

// A script run on a thread timer inside the dialog's modal loop: each step is called
// until it answers true, then the next one; the dialog is cancelled when a step takes
// longer than its time.
struct Script {
    // Each entry is a step and the longest time in milliseconds it may go on answering false.
    std::vector<std::pair<std::function<bool()>, DWORD>> steps;
    // Index of the step to call next; equal to steps.size() once the script has finished or
    // failed.
    size_t at = 0;
    // Tick count of the current step's first call; 0 means that it has not been called yet.
    DWORD stepStart = 0;
    // Set while a step runs. Steps pump messages themselves (PumpFor, for example), so the timer
    // can fire again inside one; without this flag the same step would be entered a second time.
    bool busy = false;
    std::string failure;
};
// A timer callback gets no pointer of its own, so the running script is handed over here. It is
// set only for the length of Options::Run.
Script *g_script;

void CALLBACK ScriptTick(HWND, UINT, UINT_PTR, DWORD)
{
    Script *s = g_script;
    // Until the dialog's window exists no step is called and no time is counted, so a slow opening
    // does not use up the first step's limit.
    if (!s || s->busy || !g_vp.dialog)
        return;
    s->busy = true;
    if (s->at < s->steps.size()) {
        if (!s->stepStart)
            s->stepStart = GetTickCount();
        // The limit is looked at only after a false answer: a step that takes long but then
        // answers true still passes. The unsigned subtraction stays right when the tick count
        // wraps around.
        if (s->steps[s->at].first()) {
            s->at++;
            s->stepStart = 0;
        } else if (GetTickCount() - s->stepStart > s->steps[s->at].second) {
            char text[64];
            snprintf(text, sizeof text, "step %u timed out", (unsigned)s->at);
            s->failure = text;
            // Skips the remaining steps, which would otherwise run against a dialog that is about
            // to close.
            s->at = s->steps.size();
            // Posted rather than sent, so that this tick returns and clears busy before the dialog
            // handles the cancel.
            PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
        }
    }
    s->busy = false;
}

// The arguments of one OpPicFileOpen call together with the memory they point to. rec points into
// file and folder, and o.toolFolder into tool, so the object must stay in place until Run returns;
// a copy would still point into the first object.
struct Options {
    OpPicOptions o = {};
    OPENFILENAMEA rec = {};
    // Receives the first chosen path when the dialog ends with OK.
    char file[512] = "";
    // Goes in as the starting folder and comes back as the folder the user moved to, which is why
    // it is a writable buffer and not the constructor's string.
    char folder[512] = "";
    std::string tool = PIX_OUT_DIR;
    explicit Options(const std::string &dir, int japanese = 0)
    {
        o.language = japanese;
        o.sortAscending = 1;
        o.sortKey = 0;
        o.storeDrives = 0;
        o.sizeIndex = 0;
        o.toolFolder = tool.c_str();
        o.toolArgument = "";
        o.x = 20;
        o.y = 20;
        o.width = 760;
        o.height = 520;
        rec.lStructSize = sizeof rec;
        // Pairs of label and patterns, each ended by a NUL, with an empty string closing the list.
        // nFilterIndex counts the pairs from 1, so 1 is the pair with all three extensions.
        rec.lpstrFilter = "Pictures (bmp, gif, slw)\0*.bmp;*.gif;*.slw\0Bitmaps\0*.bmp\0\0";
        rec.nFilterIndex = 1;
        rec.lpstrFile = file;
        rec.nMaxFile = sizeof file;
        lstrcpynA(folder, dir.c_str(), sizeof folder);
        rec.lpstrInitialDir = folder;
    }
    // Opens the dialog and returns only when it has closed: 1 for OK, 0 for cancel. The script
    // gets its turns from the dialog's own message loop, on this same thread, so steps may read
    // g_vp without locking.
    int Run(Script &script, int multi = 1)
    {
        g_script = &script;
        // A timer without a window gets a new id from the system, and the 0 passed in is ignored;
        // the returned id is the one KillTimer needs.
        UINT_PTR t = SetTimer(nullptr, 0, 20, ScriptTick);
        int r = OpPicFileOpen("Open with Picture list", &rec, &o, multi);
        KillTimer(nullptr, t);
        g_script = nullptr;
        return r;
    }
};

std::string Backslashed(std::string p)
{
    for (char &c : p)
        if (c == '/')
            c = '\\';
    return p;
}
std::string GridDir() { return Backslashed(VP_FIXTURES) + "\\grid"; }

// An empty grid counts as not loaded. Otherwise a step waiting on this would pass before the
// folder had been listed.
bool AllLoaded()
{
    if (g_vp.count == 0)
        return false;
    for (int i = 0; i < g_vp.count; i++)
        if (!(g_vp.cells[i].state & CELL_LOADED))
            return false;
    return true;
}

std::vector<std::string> Names()
{
    std::vector<std::string> n;
    for (int i = 0; i < g_vp.count; i++)
        n.push_back(g_vp.cells[i].name);
    return n;
}

// Exact, case-sensitive match; -1 when there is no such cell. Sorting moves cells, so an index
// must be looked up again after each change of order.
int CellOf(const char *name)
{
    for (int i = 0; i < g_vp.count; i++)
        if (!strcmp(g_vp.cells[i].name, name))
            return i;
    return -1;
}

void Shot(const std::string &name)
{
    RECT r;
    GetWindowRect(g_vp.dialog, &r);
    SaveScreenShot(r, name);
}

// CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE a user's choice would cause is
// sent by hand. Because it is sent, the dialog has handled the choice when this returns and
// callers can check the result at once.
void Choose(int id, int index)
{
    SendDlgItemMessageA(g_vp.dialog, id, CB_SETCURSEL, index, 0);
    SendMessageA(g_vp.dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(g_vp.dialog, id));
}

// The screen point at the middle of cell i's picture.
POINT CellPoint(int i)
{
    // Cells run row by row, and offset is how far the grid is scrolled down. With 5 columns, cell
    // 7 lies in column 2 of row 1: x is 2 * cellW + cellW / 2 and y is rowH - offset + 30.
    POINT p = {(i % g_vp.columns) * g_vp.cellW + g_vp.cellW / 2, (i / g_vp.columns) * g_vp.rowH - g_vp.offset + 30};
    ClientToScreen(g_vp.grid, &p);
    return p;
}

// Moves the real mouse pointer and clicks, holding the key named in keys when it is not null. The
// pumping afterwards lets the input arrive and be handled, so the selection can be read on return.
bool XClick(int i, const char *keys)
{
    POINT p = CellPoint(i);
    char args[160];
    if (keys)
        snprintf(args, sizeof args, "mousemove %ld %ld keydown %s click 1 keyup %s", p.x, p.y, keys, keys);
    else
        snprintf(args, sizeof args, "mousemove %ld %ld click 1", p.x, p.y);
    bool ok = XdoTool(args);
    PumpFor(300);
    return ok;
}

// The server's window title carries the grid's handle as a decimal number, which tells the server
// of this grid from any other. Only the number is used, so the title can still be built after the
// grid is gone.
std::string ServerTitle(HWND grid)
{
    char t[48];
    snprintf(t, sizeof t, "%s%lu", TROVIK_TITLE, (unsigned long)(UINT_PTR)grid);
    return t;
}

// Runs the same script once per language. The steps use EXPECT and not ASSERT because they are
// lambdas returning bool, and ASSERT can only leave a function that returns void.
TEST(ViewpickDialog, FillsFromTheServerWhichEndsWithTheDialog)
{
    for (int jp = 0; jp < 2; jp++) {
        Options opt(GridDir(), jp);
        Script s;
        HWND grid = nullptr;
        bool hadServer = false, shotWhileFilling = false;
        // Passes at the first look that finds cells, whether or not they are loaded. The grid
        // handle is kept here because the search for the server's window comes after the dialog
        // has closed.
        s.steps.push_back({[&] {
                               if (!g_vp.count)
                                   return false;
                               grid = g_vp.grid;
                               hadServer = g_vp.server != nullptr;
                               if (!AllLoaded()) {
                                   Shot(jp ? "filling_ja" : "filling_en");
                                   shotWhileFilling = true;
                               }
                               return true;
                           },
                           30000});
        s.steps.push_back({[&] { return AllLoaded(); }, 60000});
        s.steps.push_back({[&] {
                               Shot(jp ? "filled_ja" : "filled_en");
                               std::vector<std::string> want = {"anim.gif", "p01.bmp", "p02.bmp", "p03.bmp",
                                                                "p04.bmp",  "p05.bmp", "p06.bmp", "p07.bmp",
                                                                "p08.bmp",  "s1.bmp",  "s2.bmp",  "s3.bmp"};
                               EXPECT_EQ(Names(), want);
                               int a = CellOf("anim.gif");
                               EXPECT_TRUE(a >= 0 && (g_vp.cells[a].state & CELL_ANIMATION));
                               for (int i = 0; i < g_vp.count; i++) {
                                   EXPECT_GT(g_vp.cells[i].entry, 0) << g_vp.cells[i].name;
                                   EXPECT_GT(g_vp.cells[i].picW, 0) << g_vp.cells[i].name;
                               }
                               // p01 (32 KB) comes from the server at its size of 100, s1
                               // (1 KB) is made in the dialog and stays as it is
                               // (made here at 104 when the server was not there in time)
                               int p = CellOf("p01.bmp");
                               EXPECT_TRUE(g_vp.cells[p].thumbW == 100 || g_vp.cells[p].thumbW == 104);
                               // The thumbnail keeps 4:3 at either size: 100 x 75 from the server,
                               // 104 x 78 when made in the dialog.
                               EXPECT_EQ(g_vp.cells[p].thumbH * 4, g_vp.cells[p].thumbW * 3);
                               EXPECT_EQ(g_vp.cells[p].picW, 120);
                               int q = CellOf("s1.bmp");
                               EXPECT_EQ(g_vp.cells[q].thumbW, 20);
                               EXPECT_EQ(g_vp.cells[q].picW, 20);
                               PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
                               return true;
                           },
                           5000});
        EXPECT_EQ(opt.Run(s), 0);
        EXPECT_EQ(s.failure, "");
        EXPECT_TRUE(hadServer) << "the grid found no server";
        // (the filling grid is shot only when the first look finds it filling: the server
        // may have answered all twelve small pictures by then)
        if (!shotWhileFilling)
            printf("the grid was full at the first look (%s): no shot while filling\n", jp ? "ja" : "en");
        std::string title = ServerTitle(grid);
        // The server is a separate program and goes away in its own time after the dialog, so its
        // window is polled for up to 20 seconds instead of being checked once.
        EXPECT_TRUE(PumpUntil([&] { return !FindWindowA(TROVIK_CLASS, title.c_str()); }, 20000))
            << "the server outlived its only client";
        // the options come back with the dialog's place
        EXPECT_EQ(opt.o.width, 760);
        EXPECT_EQ(opt.o.height, 520);
    }
}

// One cell is marked, the grid is sorted in several ways, and the mark must still be on the same
// file. The file returned by OK then shows that the choice is read from the moved cells.
TEST(ViewpickDialog, SortingMovesTheSelectionWithItsCells)
{
    Options opt(GridDir());
    Script s;
    s.steps.push_back({[&] { return AllLoaded(); }, 60000});
    s.steps.push_back({[&] {
                           // The mark is set directly in the cell's state, so this test does not
                           // depend on mouse input.
                           g_vp.cells[CellOf("p03.bmp")].state |= CELL_SELECTED;
                           Choose(1121, 1); // Down
                           EXPECT_EQ(opt.o.sortAscending, 0);
                           std::vector<std::string> n = Names();
                           EXPECT_EQ(n.front(), "s3.bmp");
                           EXPECT_EQ(n.back(), "anim.gif");
                           Choose(1121, 0);
                           Choose(1120, 1); // date
                           EXPECT_EQ(opt.o.sortKey, 1);
                           n = Names();
                           // For these files the order by date is the same as the order by name,
                           // so this list also shows that choosing direction 0 has put the grid
                           // back to ascending.
                           std::vector<std::string> want = {"anim.gif", "p01.bmp", "p02.bmp", "p03.bmp",
                                                            "p04.bmp",  "p05.bmp", "p06.bmp", "p07.bmp",
                                                            "p08.bmp",  "s1.bmp",  "s2.bmp",  "s3.bmp"};
                           EXPECT_EQ(n, want);
                           Choose(1120, 2); // extension: .bmp before .gif
                           n = Names();
                           EXPECT_EQ(n.back(), "anim.gif");
                           EXPECT_EQ(n.front(), "p01.bmp");
                           // After the four choices of order above, exactly one cell may carry the
                           // mark: looking at every cell catches a mark left behind at the old
                           // index as well as a lost one.
                           for (int i = 0; i < g_vp.count; i++)
                               EXPECT_EQ((g_vp.cells[i].state & CELL_SELECTED) != 0,
                                         !strcmp(g_vp.cells[i].name, "p03.bmp"))
                                   << g_vp.cells[i].name;
                           // a size change keeps every cell
                           Choose(1119, 2);
                           EXPECT_EQ(g_vp.cellW, 52);
                           EXPECT_EQ(g_vp.rowH, 76);
                           EXPECT_EQ(opt.o.sizeIndex, 2);
                           Shot("small_size");
                           PostMessageA(g_vp.dialog, WM_COMMAND, IDOK, 0);
                           return true;
                       },
                       5000});
    EXPECT_EQ(opt.Run(s), 1);
    EXPECT_EQ(s.failure, "");
    int count = 0;
    char **paths = nullptr;
    // The paths belong to the library and can be read until OpPicFileEpilogue, after which the
    // count is 0. The count is asserted before paths[0] is touched.
    OpPicFileGet(&count, &paths);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(paths[0]), GridDir() + "\\p03.bmp");
    EXPECT_EQ(std::string(opt.file), GridDir() + "\\p03.bmp");
    OpPicFileEpilogue();
    OpPicFileGet(&count, &paths);
    EXPECT_EQ(count, 0);
}

TEST(ViewpickDialog, RealCtrlAndShiftClicksChooseInGridOrder)
{
    Options opt(GridDir());
    Script s;
    std::vector<int> shiftSet;
    s.steps.push_back({[&] { return AllLoaded(); }, 60000});
    s.steps.push_back({[&] {
                           // The simulated keys and clicks go to whatever is in front, so the
                           // dialog is brought there first and given time to settle.
                           SetForegroundWindow(g_vp.dialog);
                           PumpFor(300);
                           // Shift from an anchor: the rectangle of cells between them
                           EXPECT_TRUE(XClick(2, nullptr));
                           // With 5 columns this is cell 8, and the cells between it and anchor 2
                           // are 2, 3, 7 and 8: columns 2 and 3 of both rows, not the run from 2
                           // to 8.
                           EXPECT_TRUE(XClick(g_vp.columns + 3, "shift"));
                           for (int i = 0; i < g_vp.count; i++)
                               if (g_vp.cells[i].state & CELL_SELECTED)
                                   shiftSet.push_back(i);
                           // a plain click, then Ctrl keeps the others
                           EXPECT_TRUE(XClick(5, nullptr));
                           EXPECT_TRUE(XClick(1, "ctrl"));
                           EXPECT_TRUE(XClick(3, "ctrl"));
                           Shot("chosen");
                           ClickButton(g_vp.dialog, IDOK);
                           return true;
                       },
                       30000});
    ASSERT_EQ(opt.Run(s), 1) << s.failure;
    // The number of columns depends on the dialog's width, so the expected cells are worked out
    // from it and not written as fixed indexes.
    std::vector<int> want = {2, 3, g_vp.columns + 2, g_vp.columns + 3};
    EXPECT_EQ(shiftSet, want);
    int count = 0;
    char **paths = nullptr;
    OpPicFileGet(&count, &paths);
    // Clicked in the order 5, 1, 3, but returned in grid order: cell 0 is anim.gif, so cells 1, 3
    // and 5 are p01, p03 and p05. Three paths also show that the plain click dropped the four
    // cells chosen with Shift.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::string(paths[0]), GridDir() + "\\p01.bmp");
    EXPECT_EQ(std::string(paths[1]), GridDir() + "\\p03.bmp");
    EXPECT_EQ(std::string(paths[2]), GridDir() + "\\p05.bmp");
    EXPECT_EQ(std::string(opt.file), GridDir() + "\\p01.bmp");
    OpPicFileEpilogue();
}

// Longest time between two messages the dialog's thread took from its queue.
DWORD g_lastGet, g_longestGap;
HHOOK g_hook;
// Runs each time the thread takes a message from its queue and keeps the longest time since the
// one before. The script's timer brings a message about every 20 ms even in an idle dialog, so a
// long gap means that the thread was busy elsewhere.
LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam)
{
    DWORD now = GetTickCount();
    // A g_lastGet of 0 marks the first message after a reset, which has nothing before it to
    // measure from.
    if (g_lastGet && now - g_lastGet > g_longestGap)
        g_longestGap = now - g_lastGet;
    g_lastGet = now;
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST(ViewpickDialog, APictureThatLoadsForSecondsNeverHoldsUpTheDialog)
{
    Options opt(Backslashed(VP_FIXTURES) + "\\slowgrid");
    // Must live until Run returns, because the options keep only a pointer to its characters.
    std::string tool = SlowServerFolder();
    opt.o.toolFolder = tool.c_str();
    Script s;
    DWORD started = 0, slowDone = 0;
    s.steps.push_back({[&] {
                           if (!g_vp.count)
                               return false;
                           started = GetTickCount();
                           // Both values are cleared before the hook goes in, so that time spent
                           // opening the dialog does not count as a gap.
                           g_longestGap = 0;
                           g_lastGet = 0;
                           // Watches this thread only, which is the one the dialog runs on. The
                           // next step removes the hook once everything has loaded.
                           g_hook = SetWindowsHookExA(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
                           return true;
                       },
                       30000});
    s.steps.push_back({[&] {
                           if (!AllLoaded())
                               return false;
                           slowDone = GetTickCount();
                           UnhookWindowsHookEx(g_hook);
                           int i = CellOf("slow.slw");
                           EXPECT_EQ(g_vp.cells[i].thumbW, 64);
                           PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
                           return true;
                       },
                       60000});
    EXPECT_EQ(opt.Run(s), 0);
    EXPECT_EQ(s.failure, "");
    printf("slow picture answered after %lu ms; longest gap between messages %lu ms\n",
           (unsigned long)(slowDone - started), (unsigned long)g_longestGap);
    // Guards the check after it: if the picture had come quickly, a short gap would prove nothing.
    // A load of 4 seconds on the dialog's own thread would show as a gap far above the limit of 1
    // second.
    EXPECT_GE(slowDone - started, 4000u) << "the slow picture was not slow";
    EXPECT_LT(g_longestGap, 1000u) << "the dialog stopped taking messages while the picture loaded";
}

TEST(ViewpickDialog, OkWithoutSelectionKeepsTheDialogAndASecondOpenIsRefused)
{
    Options opt(GridDir());
    Script s;
    bool sawMessage = false;
    s.steps.push_back({[&] { return g_vp.count > 0; }, 30000});
    s.steps.push_back({[&] {
                           // The second call is made while the first dialog is still open and must
                           // return 0 at once; the steps after it show that the first dialog
                           // carries on.
                           OPENFILENAMEA other = opt.rec;
                           EXPECT_EQ(OpPicFileOpen("again", &other, &opt.o, 1), 0);
                           // Has to be posted. The message box runs its own loop, and if the
                           // command were sent, this step would still be on the stack with busy
                           // set, so the step that closes the box would not get its turn.
                           PostMessageA(g_vp.dialog, WM_COMMAND, IDOK, 0);
                           return true;
                       },
                       5000});
    s.steps.push_back({[&] {
                           // The dialog was opened with this same title, so the search can find
                           // the dialog itself; that answer means the box is not up yet and the
                           // step tries again.
                           HWND box = FindWindowA("#32770", "Open with Picture list");
                           if (!box || box == g_vp.dialog)
                               return false;
                           sawMessage = true;
                           PostMessageA(box, WM_COMMAND, IDOK, 0);
                           return true;
                       },
                       10000});
    s.steps.push_back({[&] {
                           // OK with nothing selected must leave the dialog open. It is then
                           // cancelled, and the 0 from Run confirms that the earlier OK did not
                           // end it.
                           if (!IsWindow(g_vp.dialog))
                               return false;
                           PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
                           return true;
                       },
                       5000});
    EXPECT_EQ(opt.Run(s), 0);
    EXPECT_EQ(s.failure, "");
    EXPECT_TRUE(sawMessage);
}

// Asks for 300 x 200 at x = 5000 and expects the smallest size, 566 x 328, moved back onto the
// screen. Should the step not run, r stays empty and the size checks fail.
TEST(ViewpickDialog, PlacementIsClampedToTheWorkArea)
{
    Options opt(GridDir());
    opt.o.width = 300;
    opt.o.height = 200;
    opt.o.x = 5000;
    Script s;
    RECT r = {};
    s.steps.push_back({[&] {
                           GetWindowRect(g_vp.dialog, &r);
                           PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
                           return true;
                       },
                       10000});
    opt.Run(s);
    EXPECT_EQ(r.right - r.left, 566);
    EXPECT_EQ(r.bottom - r.top, 328);
    EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
}

// The item below parent whose label is text, or null.
HTREEITEM ChildNamed(HWND tree, HTREEITEM parent, const char *text)
{
    // Looks only at direct children that are already in the tree, and ignores case.
    for (HTREEITEM i = TreeView_GetChild(tree, parent); i; i = TreeView_GetNextSibling(tree, i))
        if (!lstrcmpiA(ItemText(tree, i).c_str(), text))
            return i;
    return nullptr;
}

std::string DlgText(int id)
{
    char t[512] = "";
    GetDlgItemTextA(g_vp.dialog, id, t, sizeof t);
    return t;
}

TEST(ViewpickDialog, AFolderClickedInTheTreeFillsTheGrid)
{
    Options opt(GridDir());
    Script s;
    HWND tree = nullptr;
    HTREEITEM wild = nullptr;
    std::string selected, shownBefore, shownAfter;
    bool selectionInSight = false;
    std::vector<std::string> after;
    s.steps.push_back({[&] { return AllLoaded(); }, 60000});
    s.steps.push_back({[&] {
                           // the tree shows the dialog's folder as its selection, beside the
                           // other fixture folders
                           tree = GetDlgItem(g_vp.dialog, 1023);
                           HTREEITEM sel = TreeView_GetSelection(tree);
                           selected = ItemText(tree, sel);
                           shownBefore = DlgText(1021);
                           RECT sr = {}, client = {};
                           memcpy(&sr, &sel, sizeof sel); // (the item goes in where the rectangle comes back)
                           GetClientRect(tree, &client);
                           // TRUE asks for the rectangle of the label alone. The call fails for an
                           // item inside a closed parent, and the two comparisons rule out one
                           // that is scrolled partly or wholly out of view.
                           selectionInSight = sel && SendMessageA(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&sr) &&
                                              sr.top >= 0 && sr.bottom <= client.bottom;
                           wild = sel ? ChildNamed(tree, TreeView_GetParent(tree, sel), "wild") : nullptr;
                           // Moves on without clicking; the next step also passes when wild is
                           // null, so the test ends at the assertion that explains the problem and
                           // not with a timeout.
                           if (!wild)
                               return true;
                           TreeView_EnsureVisible(tree, wild); // (as a user scrolls to it)
                           RECT r = {};
                           memcpy(&r, &wild, sizeof wild);
                           // Asked for after the scrolling, since EnsureVisible may have moved the
                           // item. The rectangle is in the tree's client coordinates and its
                           // middle is turned into a screen point for the mouse.
                           SendMessageA(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r);
                           POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                           ClientToScreen(tree, &p);
                           char args[96];
                           snprintf(args, sizeof args, "mousemove %ld %ld click 1", p.x, p.y);
                           XdoTool(args);
                           return true;
                       },
                       5000});
    // The count is needed too: the twelve pictures of the old folder are all loaded already, so
    // AllLoaded alone would pass before the click had any effect. The new folder holds one
    // picture.
    s.steps.push_back({[&] { return !wild || (g_vp.count == 1 && AllLoaded()); }, 30000});
    s.steps.push_back({[&] {
                           Shot("tree_chosen");
                           after = Names();
                           shownAfter = DlgText(1021);
                           PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
                           return true;
                       },
                       5000});
    opt.Run(s);
    EXPECT_EQ(s.failure, "");
    EXPECT_EQ(selected, "grid");
    EXPECT_TRUE(selectionInSight) << "the current folder is scrolled out of the tree's sight";
    EXPECT_EQ(shownBefore, GridDir());
    ASSERT_NE(wild, nullptr) << "the tree does not list the folder beside the dialog's";
    // (the tree names drives in lower case, as the folder-tree server lists them)
    std::string wildDir = Backslashed(VP_FIXTURES) + "\\wild";
    // The folder clicked in the tree has been written back to the caller's lpstrInitialDir buffer.
    EXPECT_EQ(lstrcmpiA(opt.folder, wildDir.c_str()), 0) << opt.folder;
    EXPECT_EQ(after, std::vector<std::string>{"wildres.bmp"});
    EXPECT_EQ(lstrcmpiA(shownAfter.c_str(), wildDir.c_str()), 0) << shownAfter;
}

TEST(ViewpickDialog, AWildResolutionIsFittedStraightToTheCell)
{
    // 10 x 10 pixels at about 1 x 1,000,000 dpi, small enough to be made in the dialog
    Options opt(Backslashed(VP_FIXTURES) + "\\wild");
    Script s;
    int w = 0, h = 0;
    s.steps.push_back({[&] { return AllLoaded(); }, 30000});
    s.steps.push_back({[&] {
                           w = g_vp.cells[0].thumbW;
                           h = g_vp.cells[0].thumbH;
                           PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
                           return true;
                       },
                       5000});
    opt.Run(s);
    EXPECT_EQ(s.failure, "");
    // At those resolutions the picture is about 10 inches wide and 0.00001 inch high, a ratio of a
    // million to one. Fitted to a width of 104, the height would round to 0, and it must be kept
    // at 1 pixel.
    EXPECT_EQ(w, 104);
    EXPECT_EQ(h, 1);
}

// Sends the grid a reply that is right in form but comes from a foreign window, then one of an
// unknown kind, and expects the cell to stay as it was.
TEST(ViewpickDialog, RepliesFromAnyoneButItsServerAreIgnored)
{
    Options opt(GridDir());
    Script s;
    HWND stranger = nullptr;
    int before = 0;
    s.steps.push_back({[&] { return AllLoaded(); }, 60000});
    s.steps.push_back({[&] {
                           // a well-formed reply for s1.bmp from a window that is not the server
                           stranger = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
                           // The window is prepared for sending before its first message, and this
                           // is undone before the window is destroyed.
                           ZlvVMPrologue(stranger);
                           int i = CellOf("p02.bmp");
                           // Makes the cell look as if it were still waiting for its picture, so
                           // that a reply taken by mistake would show in the flag as well as in
                           // entry.
                           g_vp.cells[i].state &= ~CELL_LOADED;
                           before = g_vp.cells[i].entry;
                           BMIF *b = RasCreateClearBMIFStruct(1, 24, 7, 5);
                           int bytes = RasGetBMIFSize(b);
                           // The reply is one block: the picture's path at the start, ended by a
                           // NUL, and the bitmap from byte 528 on. The bitmap is copied in, so it
                           // can be freed before the sending.
                           std::vector<BYTE> r(528 + bytes, 0);
                           std::string path = GridDir() + "\\p02.bmp";
                           strcpy((char *)r.data(), path.c_str());
                           memcpy(r.data() + 528, b, bytes);
                           RasFree(b);
                           // The sending itself must succeed; that the grid ignored the record
                           // shows only in the unchanged cell. The cell is read straight
                           // afterwards, which counts on delivery being complete when the call
                           // returns.
                           EXPECT_TRUE(ZlvVMSendMessage(stranger, g_vp.grid, TrovikMsgReply, 0, 0, r.data(), (int)r.size()));
                           // and a record of another kind
                           EXPECT_TRUE(ZlvVMSendMessage(stranger, g_vp.grid, 0x777, 0, 0, r.data(), (int)r.size()));
                           EXPECT_EQ(g_vp.cells[i].entry, before);
                           EXPECT_FALSE(g_vp.cells[i].state & CELL_LOADED);
                           ZlvVMEpilogue(stranger);
                           DestroyWindow(stranger);
                           PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
                           return true;
                       },
                       5000});
    opt.Run(s);
    EXPECT_EQ(s.failure, "");
}

// Opens the same folder twice with the store switched on: the first round has to leave a store
// file behind, the second has to find its thumbnails there.
TEST(ViewpickDialog, ThumbnailsGoToTheStoreAndComeBackFromIt)
{
    // Works on a copy, so that storing thumbnails does not touch the fixture folder the other
    // tests use.
    std::string dir = Backslashed(TestWorkPath("stored"));
    ASSERT_TRUE(CopyFolderFiles(GridDir(), dir));
    for (int round = 0; round < 2; round++) {
        Options opt(dir);
        opt.o.storeDrives = 0xFF;
        Script s;
        int fromStore = 0;
        // Names of the pictures that were neither stored nor loaded at the first look, for the
        // failure message.
        std::string others;
        s.steps.push_back({[&] {
                               // The count is taken at the first look that finds cells, before
                               // waiting for the rest. A cell already loaded by then counts as
                               // well as one marked stored.
                               if (!g_vp.count)
                                   return false;
                               // the BMP pictures (the animation's 8-bit thumbnail does
                               // not come back from the store)
                               for (int i = 0; i < g_vp.count; i++)
                                   if (!strstr(g_vp.cells[i].name, ".bmp"))
                                       continue;
                                   else if (g_vp.cells[i].stored || (g_vp.cells[i].state & CELL_LOADED))
                                       fromStore++;
                                   else
                                       others += std::string(" ") + g_vp.cells[i].name;
                               return true;
                           },
                           30000});
        s.steps.push_back({[&] { return AllLoaded(); }, 60000});
        s.steps.push_back({[&] {
                               PostMessageA(g_vp.dialog, WM_COMMAND, IDCANCEL, 0);
                               return true;
                           },
                           5000});
        opt.Run(s);
        EXPECT_EQ(s.failure, "");
        if (round == 0) {
            // Checked after the dialog has closed, so a store that is written only on closing is
            // found too.
            char store[1040] = "";
            RasSamnairGetFname(store, dir.c_str());
            EXPECT_NE(GetFileAttributesA(store), INVALID_FILE_ATTRIBUTES) << "no store written at " << store;
        } else {
            // Eleven is the folder's twelve pictures less anim.gif: p01 to p08 and s1 to s3.
            EXPECT_EQ(fromStore, 11) << "the second opening took its thumbnails from the store; not:" << others;
        }
    }
}

}  // namespace
