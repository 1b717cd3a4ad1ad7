// Real OLE drag loops under the virtual display: a second thread moves the mouse and
// presses buttons and keys through xdotool, while the test's windows run OLE's drag loop.
// Files are dragged out of a registered window with CDDragSetFiles onto another
// registered window, onto a window whose drop target is the test's own and reads the
// drag with the platform's shell functions, and the platform shell's own data object is
// dragged onto a registered window. Runs with the Japanese code page.
#include <gtest/gtest.h>

#include <new>

#include "ole_test_util.h"

namespace {

const POINT kSourceAt = {60, 60};    // windows: position, 240 x 200 each
const POINT kTargetAt = {420, 60};
const POINT kReaderAt = {60, 420};
const int kW = 240, kH = 200;

// ---------------------------------------------------------------------------
// Real input: xdotool, a Linux program, makes X input events through the X server's
// test extension, as a user's mouse and keyboard would. Wine starts it without a
// process handle, so every step waits for its effect.
// ---------------------------------------------------------------------------

void Xdotool(const std::string &args)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::string line = "xdotool " + args;
    std::vector<char> cmd(line.begin(), line.end());
    cmd.push_back(0);
    if (CreateProcessA("Z:\\usr\\bin\\xdotool", cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                       &pi)) {
        if (pi.hThread)
            CloseHandle(pi.hThread);
        if (pi.hProcess) {
            WaitForSingleObject(pi.hProcess, 10000);
            CloseHandle(pi.hProcess);
        }
    }
}

// Waits (bounded) until cond holds.
template <typename F> bool WaitFor(F cond, int ms = 10000)
{
    for (int t = 0; t < ms; t += 20) {
        if (cond())
            return true;
        Sleep(20);
    }
    return false;
}

bool MoveTo(int x, int y)
{
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
    return WaitFor([&] {
        POINT p;
        return GetCursorPos(&p) && p.x == x && p.y == y;
    });
}

bool Button(bool down)
{
    Xdotool(down ? "mousedown 1" : "mouseup 1");
    return WaitFor([&] { return (GetAsyncKeyState(VK_LBUTTON) < 0) == down; });
}

const char *XKeyName(WORD vk)
{
    return vk == VK_CONTROL ? "ctrl" : vk == VK_SHIFT ? "shift" : "Escape";
}

bool Key(WORD vk, bool down)
{
    Xdotool(std::string(down ? "keydown " : "keyup ") + XKeyName(vk));
    return WaitFor([&] { return (GetAsyncKeyState(vk) < 0) == down; });
}

HWND CaptureOf(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(thread, &info) ? info.hwndCapture : nullptr;
}

// What the driving thread does: press on the source, move onto the drop window with the
// keys held, then release (or press Esc first).
struct Script {
    POINT from;            // screen point on the source window
    POINT to;              // screen point on the drop window
    WORD keys[2];          // keys held from the start of the drag (0: none)
    bool escape;           // Esc before releasing
    DWORD mainThread;      // the thread that runs the drag
    HWND source;           // its source window
    volatile LONG *seen;   // counts the drop window's over calls (may be null)
    volatile LONG done;    // the script has run to its end
    int failedStep;        // 0, or the first step that did not take effect
};

void Step(Script *s, int step, bool ok)
{
    if (!ok && !s->failedStep)
        s->failedStep = step;
}

DWORD WINAPI RunScript(LPVOID param)
{
    Script *s = (Script *)param;
    Step(s, 1, MoveTo(s->from.x, s->from.y));
    Step(s, 2, Button(true));
    // the source's button-down handler starts the drag: the window captures the mouse
    // and waits for it to move
    Step(s, 3, WaitFor([&] { return CaptureOf(s->mainThread) != nullptr; }));
    Step(s, 4, MoveTo(s->from.x + 6, s->from.y + 6));
    // OLE's drag loop takes the capture over
    Step(s, 5, WaitFor([&] {
             HWND c = CaptureOf(s->mainThread);
             return c != nullptr && c != s->source;
         }));
    for (WORD k : s->keys)
        if (k)
            Step(s, 6, Key(k, true));
    LONG before = s->seen ? *s->seen : 0;
    for (int i = 1; i <= 6; i++)
        Step(s, 7, MoveTo(s->from.x + (s->to.x - s->from.x) * i / 6, s->from.y + (s->to.y - s->from.y) * i / 6));
    if (s->seen)
        Step(s, 8, WaitFor([&] { return *s->seen > before; }));
    Step(s, 9, MoveTo(s->to.x + 2, s->to.y + 2));
    Sleep(300);
    if (s->escape) {
        Xdotool("key Escape");
        Sleep(500);
    }
    Step(s, 10, Button(false));
    for (WORD k : s->keys)
        if (k)
            Step(s, 11, Key(k, false));
    InterlockedExchange(&s->done, 1);
    return 0;
}

// One driving thread for the whole program, started once: scripts are handed to it one
// at a time. (Under an emulated 32-bit Wine a thread created after xdotool has been
// started has been seen to crash the process.)
struct Driver {
    HANDLE wake;            // a script is waiting
    Script *volatile next;  // the script to run
};
Driver g_driver;

DWORD WINAPI DriverLoop(LPVOID)
{
    for (;;) {
        WaitForSingleObject(g_driver.wake, INFINITE);
        Script *s = (Script *)InterlockedExchangePointer((PVOID *)&g_driver.next, nullptr);
        if (s)
            RunScript(s);
    }
    return 0;
}

void RunOnDriver(Script *s)
{
    if (!g_driver.wake) {
        g_driver.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        CloseHandle(CreateThread(nullptr, 0, DriverLoop, nullptr, 0, nullptr));
    }
    InterlockedExchangePointer((PVOID *)&g_driver.next, s);
    SetEvent(g_driver.wake);
}

// ---------------------------------------------------------------------------
// The platform's reading of a drag: a drop target of the test's own that reads the
// data with DragQueryFile and SHGetPathFromIDList.
// ---------------------------------------------------------------------------

struct ReaderResult {
    std::vector<std::string> namesA, namesW, idPaths;
    int drops = 0;
};

ReaderResult g_reader;
volatile LONG g_readerOvers = 0;

class ReaderTarget : public IDropTarget {
public:
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *, DWORD, POINTL, DWORD *effect) override
    {
        InterlockedIncrement(&g_readerOvers);
        *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD *effect) override
    {
        InterlockedIncrement(&g_readerOvers);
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
                g_reader.namesA.push_back(a);
                WCHAR w[MAX_PATH];
                DragQueryFileW(drop, i, w, MAX_PATH);
                WideCharToMultiByte(CP_ACP, 0, w, -1, a, sizeof(a), nullptr, nullptr);
                g_reader.namesW.push_back(a);
            }
            ReleaseStgMedium(&m);
        }
        f.cfFormat = (CLIPFORMAT)RegisterClipboardFormatA("Shell IDList Array");
        if (data->GetData(&f, &m) == S_OK) {
            const BYTE *p = (const BYTE *)GlobalLock(m.hGlobal);
            const CIDA *cida = (const CIDA *)p;
            for (UINT i = 1; i <= cida->cidl; i++) {
                LPITEMIDLIST full = ILCombine((LPCITEMIDLIST)(p + cida->aoffset[0]),
                                              (LPCITEMIDLIST)(p + cida->aoffset[i]));
                char path[MAX_PATH * 2] = "<none>";
                if (!full || !SHGetPathFromIDListA(full, path))
                    strcpy(path, "<none>");
                g_reader.idPaths.push_back(path);
                ILFree(full);
            }
            GlobalUnlock(m.hGlobal);
            ReleaseStgMedium(&m);
        }
        *effect = DROPEFFECT_COPY;
        return S_OK;
    }
};

// A drop source of the test's own, for the shell's data object.
class PlainSource : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// ---------------------------------------------------------------------------
// The source window: a button press starts the drag, as a client's would.
// ---------------------------------------------------------------------------

struct DragRequest {
    HGLOBAL files;           // CDDragSetFiles's list (null after a drag)
    IDataObject *shellData;  // or: the shell's data object, dragged with DoDragDrop
    int result;              // CDDragSetFiles's result, or DoDragDrop's effect
    bool ran;
};
DragRequest g_request;

LRESULT CALLBACK SourceProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_LBUTTONDOWN && !g_request.ran) {
        g_request.ran = true;
        if (g_request.shellData) {
            PlainSource source;
            DWORD effect = 0;
            HRESULT hr = DoDragDrop(g_request.shellData, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
            g_request.result = hr == DRAGDROP_S_DROP ? (int)effect : -1;
        } else {
            g_request.result = CDDragSetFiles(w, &g_request.files);
        }
        return 0;
    }
    return DefWindowProcA(w, msg, wp, lp);
}

HWND MakeSourceWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SourceProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_HIGHLIGHT + 1);
    wc.lpszClassName = "ZlvOleDragSourceClass";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "ZlvOleDragSourceClass", "source", WS_POPUP | WS_BORDER | WS_VISIBLE, kSourceAt.x,
                           kSourceAt.y, kW, kH, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

volatile LONG g_targetOvers = 0;

int CALLBACK CountingOver(HWND w, int x, int y)
{
    InterlockedIncrement(&g_targetOvers);
    return LogOver(w, x, y);
}

class Drag : public ::testing::Test {
protected:
    static HWND source_, target_, reader_;
    static ReaderTarget readerTarget_;

    static void SetUpTestSuite()
    {
        ASSERT_EQ(ClipAndDragInitialize(LogBegin, 1, LogEnd, 2, 3), 1);
        source_ = MakeSourceWindow();
        target_ = MakeWindow(kTargetAt.x, kTargetAt.y, kW, kH, "target");
        reader_ = MakeWindow(kReaderAt.x, kReaderAt.y, kW, kH, "reader");
        ASSERT_TRUE(source_ && target_ && reader_);
        ASSERT_EQ(CDDragAcceptFiles(source_, LogDrop, LogOver, LogLeave), 1);
        ASSERT_EQ(CDDragAcceptFiles(target_, LogDrop, CountingOver, LogLeave), 1);
        ASSERT_EQ(RegisterDragDrop(reader_, &readerTarget_), S_OK);
        SetForegroundWindow(source_);
        SetFocus(source_);
        Pump();
    }
    static void TearDownTestSuite()
    {
        RevokeDragDrop(reader_);
        CDDragUnacceptFiles(source_);
        CDDragUnacceptFiles(target_);
        DestroyWindow(source_);
        DestroyWindow(target_);
        DestroyWindow(reader_);
        ClipAndDragEpilogue();
    }
    void SetUp() override
    {
        ResetLog();
        g_reader = ReaderResult();
        g_request = DragRequest();
        g_targetOvers = 0;
        g_readerOvers = 0;
    }

    std::vector<std::string> MakeFiles(const std::string &rel, int n)
    {
        std::string folder = WorkFolder(rel) + "\\" + SJ_HYO + SJ_NOU;
        CreateDirectoryA(folder.c_str(), nullptr);
        std::vector<std::string> names;
        for (int i = 0; i < n; i++) {
            std::string p = folder + "\\" + SJ_SO + std::to_string(i) + ".bmp";
            EXPECT_TRUE(TestWriteFile(p, "BM", 2));
            names.push_back(p);
        }
        return names;
    }

    // Runs a drag from the source window to the point, driven by the script; false when
    // the script could not run to its end.
    static bool RunDrag(POINT to, WORD key1, WORD key2, bool escape, volatile LONG *seen)
    {
        Script s = {};
        s.from = {kSourceAt.x + kW / 2, kSourceAt.y + kH / 2};
        s.to = to;
        s.keys[0] = key1;
        s.keys[1] = key2;
        s.escape = escape;
        s.mainThread = GetCurrentThreadId();
        s.source = source_;
        s.seen = seen;
        SetForegroundWindow(source_);
        SetFocus(source_);
        Pump();
        RunOnDriver(&s);
        DWORD start = GetTickCount();
        while (!(s.done && g_request.ran) && GetTickCount() - start < 60000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            Pump();
        }
        Pump();
        EXPECT_EQ(s.failedStep, 0) << "the script's step " << s.failedStep << " timed out";
        return s.done && g_request.ran;
    }

    static POINT TargetPoint() { return {kTargetAt.x + 100, kTargetAt.y + 80}; }
};
HWND Drag::source_, Drag::target_, Drag::reader_;
ReaderTarget Drag::readerTarget_;

TEST_F(Drag, RunsWithTheJapaneseCodePage)
{
    EXPECT_EQ(GetACP(), 932u);
}

TEST_F(Drag, MoveCopyAndNoDropByKeys)
{
    struct Case {
        const char *what;
        WORD key1, key2;
        int result;  // CDDragSetFiles: 1 moved, 2 copied, 0 nothing
    } cases[] = {
        {"no key: move", 0, 0, 1},
        {"Ctrl: copy", VK_CONTROL, 0, 2},
        {"Shift: move", VK_SHIFT, 0, 1},
        {"Ctrl and Shift: no drop", VK_CONTROL, VK_SHIFT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetLog();
        g_request = DragRequest();
        std::vector<std::string> files = MakeFiles("keys", 3);
        g_request.files = MakeDropFiles(files, false);
        // (with Ctrl and Shift the target refuses before asking the client)
        ASSERT_TRUE(RunDrag(TargetPoint(), c.key1, c.key2, false, c.result ? &g_targetOvers : nullptr));
        EXPECT_EQ(g_request.result, c.result);
        EXPECT_EQ(g_request.files, nullptr) << "the library took the list";
        EXPECT_GT(Log().leaves, 0) << "the leave callback clears the feedback";
        if (c.result == 0) {
            EXPECT_TRUE(Log().drops.empty());
            continue;
        }
        EXPECT_EQ(Log().lastOver, target_);
        ASSERT_EQ(Log().drops.size(), 3u);
        for (size_t i = 0; i < 3; i++) {
            const DropCall &d = Log().drops[i];
            EXPECT_EQ(d.source, files[i]);
            EXPECT_EQ(d.move, c.result == 1 ? 1 : 0);
            EXPECT_EQ(d.multiple, 1);
            EXPECT_EQ(d.window, target_);
            EXPECT_EQ(d.mapped, "<null>");
            // the drop point in the target's client coordinates
            POINT p = {d.x, d.y};
            ClientToScreen(target_, &p);
            EXPECT_NEAR(p.x, TargetPoint().x + 2, 3);
            EXPECT_NEAR(p.y, TargetPoint().y + 2, 3);
            EXPECT_EQ(d.v1, 1);
            EXPECT_EQ(d.v3, 3);
        }
        EXPECT_EQ(Log().beginTitles.size(), 1u);
        EXPECT_EQ(Log().beginTitles[0], c.result == 1 ? "Move File" : "Copy File");
        EXPECT_EQ(Log().ends, 1);
    }
}

TEST_F(Drag, RefusedByTheOverCallbackOrEsc)
{
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "over callback says no");
        ResetLog();
        g_request = DragRequest();
        Log().overAnswer = escape ? 1 : 0;
        g_request.files = MakeDropFiles(MakeFiles("refused", 1), false);
        ASSERT_TRUE(RunDrag(TargetPoint(), 0, 0, escape, &g_targetOvers));
        EXPECT_EQ(g_request.result, 0);
        EXPECT_TRUE(Log().drops.empty());
    }
}

// What CDDragSetFiles offers is read by the platform's own shell functions.
TEST_F(Drag, ThePlatformReadsTheDraggedList)
{
    std::vector<std::string> files = MakeFiles("reader", 2);
    g_request.files = MakeDropFiles(files, true);
    ASSERT_TRUE(RunDrag({kReaderAt.x + 100, kReaderAt.y + 80}, 0, 0, false, &g_readerOvers));
    EXPECT_EQ(g_request.result, 2) << "the reader copies";
    EXPECT_EQ(g_reader.drops, 1);
    EXPECT_EQ(g_reader.namesA, files);
    EXPECT_EQ(g_reader.namesW, files);
    EXPECT_EQ(g_reader.idPaths, files);
}

// The platform shell's data object for files, dropped on a registered window.
TEST_F(Drag, ReadsWhatTheShellDrags)
{
    std::vector<std::string> files = MakeFiles("shell", 2);
    std::string folder = files[0].substr(0, files[0].size() - Leaf(files[0]).size() - 1);
    IShellFolder *desktop = nullptr;
    ASSERT_EQ(SHGetDesktopFolder(&desktop), S_OK);
    WCHAR w[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, w, MAX_PATH);
    LPITEMIDLIST folderPidl = nullptr;
    ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, w, nullptr, &folderPidl, nullptr), S_OK);
    IShellFolder *sf = nullptr;
    ASSERT_EQ(desktop->BindToObject(folderPidl, nullptr, IID_IShellFolder, (void **)&sf), S_OK);
    std::vector<LPITEMIDLIST> items;
    for (const std::string &f : files) {
        MultiByteToWideChar(CP_ACP, 0, Leaf(f).c_str(), -1, w, MAX_PATH);
        LPITEMIDLIST item = nullptr;
        ASSERT_EQ(sf->ParseDisplayName(nullptr, nullptr, w, nullptr, &item, nullptr), S_OK);
        items.push_back(item);
    }
    ASSERT_EQ(sf->GetUIObjectOf(nullptr, (UINT)items.size(), (LPCITEMIDLIST *)items.data(), IID_IDataObject,
                                nullptr, (void **)&g_request.shellData),
              S_OK);
    ASSERT_TRUE(RunDrag(TargetPoint(), VK_CONTROL, 0, false, &g_targetOvers));
    EXPECT_EQ(g_request.result, DROPEFFECT_COPY);
    ASSERT_EQ(Log().drops.size(), files.size());
    for (size_t i = 0; i < files.size(); i++) {
        EXPECT_EQ(Log().drops[i].source, files[i]);
        EXPECT_EQ(Log().drops[i].move, 0);
    }
    g_request.shellData->Release();
    for (LPITEMIDLIST i : items)
        CoTaskMemFree(i);
    sf->Release();
    CoTaskMemFree(folderPidl);
    desktop->Release();
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

TEST(DragRegistration, SixteenWindowsAtMost)
{
    ASSERT_EQ(ClipAndDragInitialize(nullptr, 0, nullptr, 0, 0), 1);
    std::vector<HWND> windows;
    for (int i = 0; i < 17; i++)
        windows.push_back(MakeWindow(900, 600 + i, 20, 20));
    // (the drag tests' two windows are withdrawn by now)
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(CDDragAcceptFiles(windows[i], LogDrop, nullptr, nullptr), 1) << i;
    EXPECT_EQ(CDDragAcceptFiles(windows[16], LogDrop, nullptr, nullptr), 0);
    EXPECT_EQ(CDDragAcceptFiles(windows[3], LogDrop, LogOver, nullptr), 1) << "registering again replaces";
    EXPECT_EQ(CDDragAcceptFiles(nullptr, LogDrop, nullptr, nullptr), 0);
    EXPECT_EQ(CDDragUnacceptFiles(windows[0]), 1);
    EXPECT_EQ(CDDragUnacceptFiles(windows[0]), 0);
    EXPECT_EQ(CDDragUnacceptFiles(nullptr), 0);
    EXPECT_EQ(CDDragAcceptFiles(windows[16], LogDrop, nullptr, nullptr), 1) << "a place came free";
    // the withdrawn window has no drop target left; the others keep theirs
    ReaderTarget probe;
    EXPECT_EQ(RegisterDragDrop(windows[0], &probe), S_OK);
    RevokeDragDrop(windows[0]);
    for (int i = 1; i < 17; i++)
        EXPECT_EQ(RegisterDragDrop(windows[i], &probe), DRAGDROP_E_ALREADYREGISTERED) << i;
    // a drag out of a window that is not registered: nothing, the list stays the caller's
    HGLOBAL list = MakeDropFiles({"C:\\x.bmp"}, false);
    HGLOBAL kept = list;
    EXPECT_EQ(CDDragSetFiles(windows[0], &list), 0);
    EXPECT_EQ(list, kept);
    EXPECT_GT(GlobalSize(list), 20u);
    GlobalFree(list);
    for (int i = 1; i < 17; i++)
        EXPECT_EQ(CDDragUnacceptFiles(windows[i]), 1);
    for (HWND w : windows)
        DestroyWindow(w);
    ClipAndDragEpilogue();
}

}  // namespace
