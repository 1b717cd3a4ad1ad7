// Real OLE drags with the folder tree, driven by real X input through xdotool: a folder
// dragged out of the tree onto a window whose drop target is the test's own (it reads the
// drag with the platform's shell functions), and files dropped onto a folder of the tree.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "testutil.h"
#include "tree_testutil.h"
#include "ui_testutil.h"
#include "zlvole.h"
#include "zlvutil.h"

namespace {

void Xdotool(const std::string &args)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::string line = "xdotool " + args;
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back(0);
    if (CreateProcessA("Z:\\usr\\bin\\xdotool", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        if (pi.hThread)
            CloseHandle(pi.hThread);
        if (pi.hProcess) {
            WaitForSingleObject(pi.hProcess, 10000);
            CloseHandle(pi.hProcess);
        }
    }
}

// A press, a drag and a release of the real mouse, played step by step from a timer of
// the test's own thread: the steps go on inside the drag's modal loop, which dispatches
// the timer, and the program starts no thread of its own. (Under the emulated 32-bit
// Wine a thread of the process that takes a signal after another thread was started has
// been seen to crash the program.)
struct Gesture {
    enum Kind { Move, Down, Up, Rest };
    struct Step {
        Kind kind;
        int x, y;     // Move: where the pointer goes
        DWORD ms;     // Rest: how long
        int number;   // reported when the step times out
    };
    std::vector<Step> steps;
    size_t at = 0;          // the step under way
    bool started = false;   // its command was given
    DWORD since = 0;        // when it was given
    int failedStep = 0;     // the first step whose effect did not show within 10 s
    bool busy = false;      // inside the timer (xdotool is waited for there)
    bool Done() const { return at >= steps.size(); }
};
Gesture g_gesture;

// True once the step's effect shows: the pointer where it was sent, the button as
// pressed or released (as this thread's input state has it), the rest over.
bool StepShows(const Gesture::Step &st, DWORD elapsed)
{
    POINT p;
    switch (st.kind) {
    case Gesture::Move:
        return GetCursorPos(&p) && p.x == st.x && p.y == st.y;
    case Gesture::Down:
        return GetAsyncKeyState(VK_LBUTTON) < 0;
    case Gesture::Up:
        return GetAsyncKeyState(VK_LBUTTON) >= 0;
    case Gesture::Rest:
        return elapsed >= st.ms;
    }
    return true;
}

void CALLBACK GestureTick(HWND, UINT, UINT_PTR, DWORD)
{
    Gesture &g = g_gesture;
    if (g.busy)
        return;
    g.busy = true;
    while (!g.Done()) {
        const Gesture::Step &st = g.steps[g.at];
        if (!g.started) {
            if (st.kind == Gesture::Move)
                Xdotool("mousemove " + std::to_string(st.x) + " " + std::to_string(st.y));
            else if (st.kind == Gesture::Down || st.kind == Gesture::Up)
                Xdotool(st.kind == Gesture::Down ? "mousedown 1" : "mouseup 1");
            g.started = true;
            g.since = GetTickCount();
        }
        DWORD elapsed = GetTickCount() - g.since;
        bool shows = StepShows(st, elapsed);
        if (!shows && elapsed < (st.kind == Gesture::Rest ? st.ms : 10000u))
            break;  // (its effect comes with the messages this thread has yet to take)
        if (!shows && !g.failedStep)
            g.failedStep = st.number;
        g.at++;
        g.started = false;
    }
    g.busy = false;
}

// Press at from, move in steps to to (resting just beside it restMs), release. No step
// of the way stops in the edge zones of the window tree (when given): a drag that stays
// there scrolls the tree (20 pixels from an edge of its client area, scroll bars
// included, for more than 100 ms), and each step lasts as long as starting xdotool
// takes, several hundred ms on a busy machine, so a step there scrolled the tree under
// the drop point. The way jumps over the zones instead.
struct Script {
    POINT from, to;
    DWORD restMs;
    HWND tree;  // the folder tree the way crosses, or null
};

const int kTreeEdgeZone = 20;  // the tree's auto-scroll zone, pixels inside its client edges
const int kZoneMargin = 4;     // kept clear of the zone besides

// True when p lies on the tree's window but not well inside its client area.
bool InEdgeZone(HWND tree, POINT p)
{
    if (!tree)
        return false;
    RECT window, quiet;
    GetWindowRect(tree, &window);
    GetClientRect(tree, &quiet);
    MapWindowPoints(tree, nullptr, (POINT *)&quiet, 2);
    InflateRect(&quiet, -(kTreeEdgeZone + kZoneMargin), -(kTreeEdgeZone + kZoneMargin));
    return PtInRect(&window, p) && !PtInRect(&quiet, p);
}

void MakeSteps(const Script &s, Gesture *g)
{
    auto move = [&](int x, int y, int n) { g->steps.push_back({Gesture::Move, x, y, 0, n}); };
    auto rest = [&](DWORD ms) { g->steps.push_back({Gesture::Rest, 0, 0, ms, 0}); };
    move(s.from.x, s.from.y, 1);
    g->steps.push_back({Gesture::Down, 0, 0, 0, 2});
    rest(200);
    for (int i = 1; i <= 3; i++)
        move(s.from.x + 4 * i, s.from.y + 4 * i, 3);
    rest(300);
    for (int i = 1; i <= 8; i++) {
        POINT p = {s.from.x + (s.to.x - s.from.x) * i / 8, s.from.y + (s.to.y - s.from.y) * i / 8};
        if (i < 8 && InEdgeZone(s.tree, p))
            continue;
        move(p.x, p.y, 4);
    }
    move(s.to.x + 1, s.to.y + 1, 5);
    rest(s.restMs);
    move(s.to.x, s.to.y, 6);
    rest(200);
    g->steps.push_back({Gesture::Up, 0, 0, 0, 7});
}

// Plays the script while this thread pumps (it runs the drag loop); false on a time-out.
bool RunDrag(const Script &s, bool *dragRan)
{
    // (where the gesture presses and drops, the tree must not scroll either)
    EXPECT_FALSE(InEdgeZone(s.tree, s.from)) << "the drag starts in the tree's edge zone";
    EXPECT_FALSE(InEdgeZone(s.tree, s.to)) << "the drop point lies in the tree's edge zone";
    g_gesture = Gesture();
    MakeSteps(s, &g_gesture);
    UINT_PTR timer = SetTimer(nullptr, 0, 20, GestureTick);
    DWORD start = GetTickCount();
    while (!(g_gesture.Done() && (!dragRan || *dragRan)) && GetTickCount() - start < 60000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        PumpFor(5);
    }
    KillTimer(nullptr, timer);
    PumpFor(300);
    EXPECT_EQ(g_gesture.failedStep, 0) << "the script's step " << g_gesture.failedStep << " timed out";
    return g_gesture.Done();
}

// ---------------------------------------------------------------------------
// The platform's reading of a drag: a drop target of the test's own
// ---------------------------------------------------------------------------

struct ReaderResult {
    std::vector<std::string> names;
    int drops = 0;
    DWORD effectOffered = 0;
};
ReaderResult g_reader;

class ReaderTarget : public IDropTarget {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *, DWORD, POINTL, DWORD *effect) override
    {
        g_reader.effectOffered = *effect;
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD *effect) override
    {
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD, POINTL, DWORD *effect) override
    {
        g_reader.drops++;
        FORMATETC f = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM m = {};
        if (data->GetData(&f, &m) == S_OK) {
            HDROP drop = (HDROP)m.hGlobal;
            UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < n; i++) {
                char a[MAX_PATH * 2];
                DragQueryFileA(drop, i, a, sizeof(a));
                g_reader.names.push_back(a);
            }
            ReleaseStgMedium(&m);
        }
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
};
ReaderTarget g_readerTarget;

// A window whose button press drags a file list out (as a client of zlvOle would).
HGLOBAL g_sourceFiles;
int g_sourceResult;
bool g_sourceRan;

int CALLBACK IgnoreDrop(int, int, int, int *, const char *, const char *, HWND, int, int, LPARAM, LPARAM, LPARAM)
{
    return 0;
}

LRESULT CALLBACK SourceProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_LBUTTONDOWN && !g_sourceRan) {
        g_sourceRan = true;
        g_sourceResult = CDDragSetFiles(w, &g_sourceFiles);
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

HGLOBAL DropFilesOf(const std::vector<std::string> &files)
{
    size_t size = 20 + 1;
    for (const std::string &f : files)
        size += f.size() + 1;
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BYTE *p = (BYTE *)GlobalLock(g);
    DWORD head[5] = {20, 0, 0, 0, 0};
    memcpy(p, head, 20);
    size_t at = 20;
    for (const std::string &f : files) {
        memcpy(p + at, f.c_str(), f.size() + 1);
        at += f.size() + 1;
    }
    GlobalUnlock(g);
    return g;
}

bool PasteRoutinePresent()
{
    return GetProcAddress(GetModuleHandleA("zlvutil.dll"), "DlgDirPasteFileRtn") != nullptr;
}

// The middle of the item's label on the screen, with the item scrolled two rows below
// the top: a drag resting within the tree's edge zones scrolls it, and the item with it.
POINT ItemPoint(HWND tree, HTREEITEM item)
{
    TreeView_EnsureVisible(tree, item);
    HTREEITEM top = TreeView_GetParent(tree, item);
    if (top && TreeView_GetParent(tree, top))
        top = TreeView_GetParent(tree, top);
    if (top)
        TreeView_Select(tree, top, TVGN_FIRSTVISIBLE);
    PumpFor(50);
    RECT r = {};
    TreeView_GetItemRect(tree, item, &r, TRUE);
    POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(tree, &p);
    return p;
}

class TreeDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetTreeLog();
        g_reader = ReaderResult();
        root = TreeWorkFolder("drag");
        host.dragDrop = true;
        ASSERT_FALSE(root.empty());
    }
    void TearDown() override { host.Close(); }
    std::string root;
    TreeHost host;
};

TEST_F(TreeDrag, AFolderDraggedOutOfTheTreeReachesAnotherProgramsDropTarget)
{
    MakeFolders(root, {"out", "out\\dragme", "out\\other"});
    ASSERT_TRUE(host.Open(root + "\\out", 0, 60, 60));
    HWND reader = MakeFrame("reader", 520, 60, 260, 260);
    ASSERT_EQ(RegisterDragDrop(reader, &g_readerTarget), S_OK);
    HTREEITEM dragme = FindChild(host.tree, TreeView_GetSelection(host.tree), "dragme");
    ASSERT_TRUE(dragme);
    SetForegroundWindow(host.frame);
    PumpFor(200);
    Script s = {};
    s.from = ItemPoint(host.tree, dragme);
    s.to = {520 + 120, 60 + 120};
    s.restMs = 400;
    s.tree = host.tree;
    ASSERT_TRUE(RunDrag(s, nullptr));
    RevokeDragDrop(reader);
    DestroyWindow(reader);
    EXPECT_EQ(g_reader.drops, 1);
    ASSERT_EQ(g_reader.names.size(), 1u);
    EXPECT_TRUE(SameFolder(g_reader.names[0], root + "\\out\\dragme"));
    EXPECT_EQ(g_reader.effectOffered & (DROPEFFECT_COPY | DROPEFFECT_MOVE), (DWORD)(DROPEFFECT_COPY | DROPEFFECT_MOVE));
    // copied: the folder and its item stay, with the plain folder image again
    EXPECT_TRUE(IsFolder(root + "\\out\\dragme"));
    HTREEITEM still = FindChild(host.tree, TreeView_GetSelection(host.tree), "dragme");
    ASSERT_TRUE(still);
    EXPECT_EQ(ItemImage(host.tree, still),
              ItemImage(host.tree, FindChild(host.tree, TreeView_GetSelection(host.tree), "other")));
}

TEST_F(TreeDrag, FilesDroppedOnATreeFolderMoveThere)
{
    if (!PasteRoutinePresent())
        GTEST_SKIP() << "this build of zlvutil has no paste routine";
    MakeFolders(root, {"in", "in\\target", "src"});
    std::vector<std::string> files = {root + "\\src\\one.txt", root + "\\src\\two.txt"};
    for (const std::string &f : files)
        ASSERT_TRUE(TestWriteFile(f, "data", 4));
    ASSERT_TRUE(host.Open(root + "\\in", 0, 60, 60));
    HWND source = nullptr;
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = SourceProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = (HBRUSH)(COLOR_HIGHLIGHT + 1);
        wc.lpszClassName = "TreeDragSourceClass";
        RegisterClassA(&wc);
        source = CreateWindowExA(0, "TreeDragSourceClass", "source", WS_POPUP | WS_BORDER | WS_VISIBLE, 520, 60, 200,
                                 160, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ASSERT_TRUE(source);
    ASSERT_EQ(CDDragAcceptFiles(source, IgnoreDrop, nullptr, nullptr), 1);
    g_sourceFiles = DropFilesOf(files);
    g_sourceRan = false;
    HTREEITEM target = FindChild(host.tree, TreeView_GetSelection(host.tree), "target");
    ASSERT_TRUE(target);
    SetForegroundWindow(source);
    PumpFor(200);
    Script s = {};
    s.from = {620, 140};
    s.to = ItemPoint(host.tree, target);
    s.restMs = 400;
    s.tree = host.tree;
    RECT before = {};
    TreeView_GetItemRect(host.tree, target, &before, TRUE);
    ASSERT_TRUE(RunDrag(s, &g_sourceRan));
    RECT after = {};
    TreeView_GetItemRect(host.tree, target, &after, TRUE);
    EXPECT_TRUE(EqualRect(&before, &after)) << "the tree scrolled under the drop point: the target's label went from ("
                                            << before.left << "," << before.top << ") to (" << after.left << ","
                                            << after.top << ")";
    CDDragUnacceptFiles(source);
    DestroyWindow(source);
    EXPECT_EQ(g_sourceResult, 1) << "moved";
    for (const char *leaf : {"one.txt", "two.txt"}) {
        EXPECT_EQ(GetFileAttributesA((root + "\\in\\target\\" + leaf).c_str()) != INVALID_FILE_ATTRIBUTES, true)
            << leaf;
        EXPECT_EQ(GetFileAttributesA((root + "\\src\\" + leaf).c_str()), INVALID_FILE_ATTRIBUTES) << leaf;
    }
}

}  // namespace
