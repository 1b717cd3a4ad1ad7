// The installer as a program: its window, install dialog and messages on a real display,
// answered from a second thread; follow-up commands; the product's package installed by
// its own process into an empty folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string.h>

#include "insttest.h"
#include "instres.h"

namespace {

std::string WindowText(HWND w)
{
    char text[2048];
    int n = GetWindowTextA(w, text, sizeof text);
    return std::string(text, n > 0 ? n : 0);
}

std::string ClassOf(HWND w)
{
    char name[256];
    int n = GetClassNameA(w, name, sizeof name);
    return std::string(name, n > 0 ? n : 0);
}

// Text of a message box: its static controls that carry text.
std::string BoxText(HWND box)
{
    std::string text;
    HWND child = nullptr;
    while ((child = FindWindowExA(box, child, "Static", nullptr)) != nullptr) {
        std::string t = WindowText(child);
        if (!t.empty())
            text += t;
    }
    return text;
}

BOOL CALLBACK CollectOwn(HWND w, LPARAM p)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(w))
        ((std::vector<HWND> *)p)->push_back(w);
    return TRUE;
}

// The screen as this program's windows show it (each drawn from its own window DC, the
// lowest first), as a 24-bit BMP file of this program's scratch folder. (Reading the
// screen DC itself is not used: under the emulated Wine of the test machines it has
// been seen to take the program down with an X error.)
void SaveScreen(const std::string &name)
{
    int w = GetSystemMetrics(SM_CXSCREEN);
    int h = GetSystemMetrics(SM_CYSCREEN);
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    std::vector<HWND> windows;
    EnumWindows(CollectOwn, (LPARAM)&windows);
    for (size_t i = windows.size(); i-- > 0;) {
        RECT r;
        GetWindowRect(windows[i], &r);
        HDC dc = GetWindowDC(windows[i]);
        BitBlt(mem, r.left, r.top, r.right - r.left, r.bottom - r.top, dc, 0, 0, SRCCOPY);
        ReleaseDC(windows[i], dc);
    }
    GdiFlush();
    DWORD stride = ((DWORD)w * 3 + 3) & ~3u;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + stride * h;
    std::string data((const char *)&fh, sizeof fh);
    data.append((const char *)&bi.bmiHeader, sizeof bi.bmiHeader);
    data.append((const char *)bits, stride * h);
    TestWriteFile(TestWorkPath("shot_" + name + ".bmp"), data.data(), data.size());
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
}

// A pixel of a window's client area, read from the window's own DC.
COLORREF ClientPixel(HWND window, int x, int y)
{
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
}

bool Near(COLORREF a, int r, int g, int b, int tolerance = 8)
{
    return abs((int)GetRValue(a) - r) <= tolerance && abs((int)GetGValue(a) - g) <= tolerance &&
           abs((int)GetBValue(a) - b) <= tolerance;
}

// A message box or dialog the answerer met.
struct Seen {
    std::string caption;  // window title
    std::string text;     // message text (message boxes)
    bool install;         // the install dialog (has the folder edit)
};

// Watches for dialogs of one process and hands each new one to the handler, which answers
// it (posts a button) and returns true, or returns false to be asked again. It runs on a
// thread timer of the test's own thread, so it is called from inside the installer's
// modal loops (dialog, message boxes) with no second thread touching windows. A dialog is
// handed over on the second tick that sees it (it has had time to paint). After three
// minutes every dialog still open is cancelled, so that a fault ends the test.
class Answerer {
public:
    using Handler = std::function<bool(HWND, const Seen &)>;
    Answerer(DWORD process, Handler handler) : process_(process), handler_(handler)
    {
        current_ = this;
        start_ = GetTickCount();
        timer_ = SetTimer(nullptr, 0, 100, Tick);
    }
    ~Answerer()
    {
        KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    std::vector<Seen> Boxes() const
    {
        return seen_;
    }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD)
    {
        if (current_ && !current_->busy_) {
            current_->busy_ = true;
            current_->Round();
            current_->busy_ = false;
        }
    }
    static BOOL CALLBACK Collect(HWND w, LPARAM p)
    {
        Answerer *self = (Answerer *)p;
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == self->process_ && IsWindowVisible(w) && ClassOf(w) == "#32770")
            self->found_.push_back(w);
        return TRUE;
    }
    void Round()
    {
        found_.clear();
        EnumWindows(Collect, (LPARAM)this);
        bool late = GetTickCount() - start_ > 180000;
        for (HWND w : found_) {
            if (done_.count(w))
                continue;
            if (late) {
                Click(w, IDCANCEL);
                continue;
            }
            if (!waited_.count(w)) {
                waited_.insert(w);
                continue;
            }
            RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Seen s;
            s.caption = WindowText(w);
            s.install = GetDlgItem(w, IDC_INST_FOLDER) != nullptr;
            s.text = s.install ? "" : BoxText(w);
            if (handler_(w, s)) {
                done_.insert(w);
                seen_.push_back(s);
            }
        }
    }
    static void Click(HWND dialog, int id)
    {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
    }
    static Answerer *current_;
    DWORD process_;
    Handler handler_;
    UINT_PTR timer_ = 0;
    DWORD start_ = 0;
    bool busy_ = false;
    std::vector<HWND> found_;
    std::set<HWND> waited_;
    std::set<HWND> done_;
    std::vector<Seen> seen_;
};
Answerer *Answerer::current_;

void Click(HWND dialog, int id)
{
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)GetDlgItem(dialog, id));
}

void SetFolder(HWND dialog, const std::string &folder)
{
    SendDlgItemMessageA(dialog, IDC_INST_FOLDER, WM_SETTEXT, 0, (LPARAM)folder.c_str());
}

std::string GetFolder(HWND dialog)
{
    char text[1024] = "";
    SendDlgItemMessageA(dialog, IDC_INST_FOLDER, WM_GETTEXT, sizeof text, (LPARAM)text);
    return text;
}

bool Japanese()
{
    return JapaneseSession();
}

const char *Lang()
{
    return Japanese() ? "ja" : "en";
}

const char *FailText()
{
    return Japanese() ? "正しくインストール出来ませんでした。" : "It couldn't be installed properly.";
}

// Runs the installer in this process on a package, answering with handler. Returns the
// dialogs and boxes seen, in order.
std::vector<Seen> RunInstaller(const std::string &package, Answerer::Handler handler)
{
    InstForceLanguage(Japanese() ? 1 : 0);
    std::vector<Seen> seen;
    {
        Answerer answerer(GetCurrentProcessId(), handler);
        InstRun(GetModuleHandleA(nullptr), nullptr, package.c_str(), SW_SHOW);
        seen = answerer.Boxes();
    }
    InstForceLanguage(-1);
    return seen;
}

// Answers any message box with OK.
bool OkBox(HWND w, const Seen &s)
{
    if (s.install)
        return false;
    Click(w, IDOK);
    return true;
}

std::string ReadText(const std::string &path)
{
    std::vector<unsigned char> v = TestReadFile(path);
    return std::string(v.begin(), v.end());
}

int CountTempCabinets()
{
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    int n = 0;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((std::string(temp) + "BS*.tmp").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do
            n++;
        while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    return n;
}

}  // namespace

TEST(InstWindow, InstallsAndRunsFollowUpCommands)
{
    std::string base = FreshFolder(std::string("cmds_") + Lang());
    std::string folder = base + "\\install dir";  // a blank in the path
    std::string initial;
    int cabinets = CountTempCabinets();
    std::vector<Seen> seen = RunInstaller(Fixture("cmds.pkg"), [&](HWND w, const Seen &s) {
        if (!s.install)
            return OkBox(w, s);
        initial = GetFolder(w);
        SaveScreen(std::string("dialog_") + Lang());
        SetFolder(w, folder);
        Click(w, IDOK);
        return true;
    });
    ASSERT_EQ(seen.size(), 1u) << "no message: " << (seen.size() > 1 ? seen[1].text : "");
    EXPECT_EQ(seen[0].caption, Japanese() ? "コマンド テスト" : "Command Test");
    char pf[INST_STR_SIZE];
    InstProgramFilesFolder(pf);
    EXPECT_EQ(initial, std::string(pf) + (Japanese() ? "\\テスト" : "\\Test"));
    EXPECT_EQ(CountTempCabinets(), cabinets) << "the temporary cabinet is deleted";

    std::vector<std::string> files = ListFiles(folder);
    for (const char *name : {"probe.exe", "src.txt", "sub\\data.txt", "copied file.txt", "probe_0.txt"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
    EXPECT_EQ(ReadText(folder + "\\copied file.txt"), "source of the copy\r\n")
        << "COPY in capitals is the built-in copy, the quoted name whole";
    // The waited-for program ran (and ended) before the next command, from the folder,
    // started by its full path in quotes.
    std::string waited = ReadText(folder + "\\probe_0.txt");
    EXPECT_EQ(waited, folder + "\n\"" + folder + "\\probe.exe\"\n");
    // The command line without waiting: found in the folder, quoted, arguments kept.
    std::string started;
    for (int i = 0; i < 100 && started.find("[second arg]") == std::string::npos; i++) {
        Sleep(100);
        started = ReadText(folder + "\\probe_2.txt");
    }
    EXPECT_EQ(started, folder + "\n\"" + folder + "\\probe.exe\" first \"second arg\"\n[first]\n[second arg]\n");
}

TEST(InstWindow, CancelShowsTheFailureWithTheTitle)
{
    std::string folder = FreshFolder(std::string("cancel_") + Lang()) + "\\target";
    std::vector<Seen> seen = RunInstaller(Fixture("cmds.pkg"), [&](HWND w, const Seen &s) {
        if (!s.install) {
            if (s.text == FailText())
                SaveScreen(std::string("failure_") + Lang());
            return OkBox(w, s);
        }
        SetFolder(w, folder);
        Click(w, IDCANCEL);
        return true;
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].caption, Japanese() ? "コマンド テスト" : "Command Test");
    EXPECT_EQ(seen[1].text, FailText());
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing installed";
}

TEST(InstWindow, EmptyFolderIsRefused)
{
    // Run from an empty folder: bare member names would have landed here.
    std::string here = FreshFolder(std::string("emptyfolder_") + Lang());
    char saved[MAX_PATH];
    GetCurrentDirectoryA(sizeof saved, saved);
    SetCurrentDirectoryA(here.c_str());
    HWND install = nullptr;
    std::vector<Seen> seen = RunInstaller(Fixture("cmds.pkg"), [&](HWND w, const Seen &s) {
        if (s.install) {
            install = w;
            SetFolder(w, "   ");
            Click(w, IDOK);
            return true;
        }
        Click(w, IDOK);
        if (install && s.text != FailText()) {
            EXPECT_TRUE(IsWindow(install)) << "the dialog stays open";
            Click(install, IDCANCEL);
        }
        return true;
    });
    SetCurrentDirectoryA(saved);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].text, Japanese() ? "インストール先フォルダを入力してください。"
                                       : "Enter the folder to install into.");
    EXPECT_EQ(seen[2].text, FailText());
    EXPECT_TRUE(ListFiles(here).empty());
}

TEST(InstWindow, RunningProgramStopsBeforeTheDialog)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "InstTestRunningClass";
    RegisterClassA(&wc);
    HWND running = CreateWindowA("InstTestRunningClass", "running", WS_OVERLAPPED, 0, 0, 10, 10,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(running, nullptr);
    std::vector<Seen> seen = RunInstaller(Fixture("running.pkg"), OkBox);
    DestroyWindow(running);
    ASSERT_EQ(seen.size(), 1u) << "its own message and nothing else";
    EXPECT_EQ(seen[0].caption, "running.pkg") << "caption: the installer's file name";
    EXPECT_EQ(seen[0].text, Japanese() ? "テストが起動しています。" : "The test program is running.");
}

TEST(InstWindow, MissingRequiredFileStopsTheCommands)
{
    std::string folder = FreshFolder(std::string("missing_") + Lang()) + "\\target";
    std::vector<Seen> seen = RunInstaller(Fixture("missing.pkg"), [&](HWND w, const Seen &s) {
        if (!s.install)
            return OkBox(w, s);
        SetFolder(w, folder);
        Click(w, IDOK);
        return true;
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].caption, "nothere.dll");
    EXPECT_EQ(seen[1].text, Japanese() ? "nothere.dll がありません" : "nothere.dll is missing");
    EXPECT_NE(GetFileAttributesA((folder + "\\src.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((folder + "\\should-not.txt").c_str()), INVALID_FILE_ATTRIBUTES)
        << "no command runs";
}

TEST(InstWindow, UnsafeMemberNameIsNamedAndNothingWrittenOutside)
{
    std::string base = FreshFolder(std::string("evilwin_") + Lang());
    std::string folder = base + "\\target";
    std::vector<Seen> seen = RunInstaller(Fixture("evil.pkg"), [&](HWND w, const Seen &s) {
        if (!s.install) {
            SaveScreen(std::string("unsafe_") + Lang());
            return OkBox(w, s);
        }
        SetFolder(w, folder);
        Click(w, IDOK);
        return true;
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text.find(FailText()), 0u) << seen[1].text;
    EXPECT_NE(seen[1].text.find("..\\evil1.txt"), std::string::npos) << seen[1].text;
    std::vector<std::string> want = {"target\\ok.txt"};
    EXPECT_EQ(ListFiles(base), want);
}

TEST(InstWindow, DamagedPackageShowsTheFailure)
{
    std::vector<Seen> seen = RunInstaller(Fixture("bad_counts.pkg"), OkBox);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "bad_counts.pkg");
    EXPECT_EQ(seen[0].text, FailText());
}

TEST(InstWindow, GradientAndSplashPicture)
{
    bool checked = false;
    RunInstaller(Fixture("splash.pkg"), [&](HWND w, const Seen &s) {
        if (!s.install)
            return OkBox(w, s);
        HWND main = FindWindowA("ZlvBilsetupClass", nullptr);
        EXPECT_NE(main, nullptr);
        EXPECT_EQ(WindowText(main), "Zelvar Creation Install");
        RECT client;
        GetClientRect(main, &client);
        int width = client.right, height = client.bottom;
        SaveScreen(std::string("splash_") + Lang());
        // the gradient down the left edge, from the top colour to the bottom colour
        EXPECT_TRUE(Near(ClientPixel(main, 2, 0), 64, 64, 255));
        EXPECT_TRUE(Near(ClientPixel(main, 2, height - 1), 64, 255, 255));
        EXPECT_TRUE(Near(ClientPixel(main, 2, (height - 1) / 2), 64, 160, 255, 3));
        // the picture, centred at a twelfth of the height: red panel, green bar, and the
        // gradient through the corner its mask leaves out
        int px = (width - 240) / 2;
        int py = height / 12;
        EXPECT_TRUE(Near(ClientPixel(main, px + 120, py + 20), 220, 20, 20));
        EXPECT_TRUE(Near(ClientPixel(main, px + 120, py + 60), 0, 200, 0));
        COLORREF corner = ClientPixel(main, px + 10, py + 10);
        EXPECT_TRUE(Near(corner, 64, GetGValue(ClientPixel(main, px - 5, py + 10)), 255, 3))
            << "corner shows the background: " << std::hex << corner;
        checked = true;
        Click(w, IDCANCEL);
        return true;
    });
    EXPECT_TRUE(checked);
}

// The three texts without a splash picture.
void TextSplash(const char *name)
{
    std::vector<Seen> seen = RunInstaller(Fixture(name), [&](HWND w, const Seen &s) {
        if (!s.install)
            return OkBox(w, s);
        SaveScreen(std::string("texts_") + Lang() + "_" + name);
        Click(w, IDCANCEL);
        return true;
    });
    ASSERT_EQ(seen.size(), 2u) << name;
    EXPECT_EQ(seen[1].text, FailText()) << name;
}

TEST(InstWindow, TextSplash)
{
    TextSplash("cmds.pkg");
}

TEST(InstWindow, EmptyTitleAndTexts)
{
    // (the title's font height is the width over the title's length)
    TextSplash("notitle.pkg");
}

// Installs the product's package into folder by its own process, answering the install
// dialog; the dialogs and boxes seen, the dialog's proposed folder in *initial.
static std::vector<Seen> InstallProduct(const std::string &folder, std::string *initial)
{
    std::string package = INST_PACKAGE;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string line = "\"" + package + "\"";
    if (!CreateProcessA(package.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "the package did not start";
        return {};
    }
    std::vector<Seen> seen;
    {
        Answerer answerer(pi.dwProcessId, [&](HWND w, const Seen &s) {
            if (!s.install)
                return OkBox(w, s);
            *initial = GetFolder(w);
            SetFolder(w, folder);
            Click(w, IDOK);
            return true;
        });
        // (the answerer runs on this thread's timer: keep its messages going)
        DWORD start = GetTickCount();
        DWORD r;
        while ((r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, 1000, QS_ALLINPUT)) !=
                   WAIT_OBJECT_0 &&
               GetTickCount() - start < 300000) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageA(&msg);
        }
        EXPECT_EQ(r, WAIT_OBJECT_0);
        seen = answerer.Boxes();
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return seen;
}

TEST(InstProduct, PackageInstallsTheShippedFolder)
{
    std::string folder = FreshFolder(std::string("product_") + Lang()) + "\\Glimmora";
    std::string initial;
    std::vector<Seen> seen = InstallProduct(folder, &initial);
    ASSERT_EQ(seen.size(), 1u) << (seen.size() > 1 ? seen[1].text : "");
    EXPECT_EQ(seen[0].caption, "Glimmora");
    char pf[INST_STR_SIZE];
    InstProgramFilesFolder(pf);
    EXPECT_EQ(initial, std::string(pf) + "\\Zelvar\\Glimmora");

    std::string shipped = PIX_OUT_DIR;
    for (char &c : shipped)
        if (c == '/')
            c = '\\';
    std::vector<std::string> files = ListFiles(folder);
    // (a program log that a run from the build's folder left there is not shipped)
    std::vector<std::string> want = ListFiles(shipped);
    want.erase(std::remove_if(want.begin(), want.end(),
                              [](const std::string &n) {
                                  return n.size() > 4 && _stricmp(n.c_str() + n.size() - 4, ".log") == 0;
                              }),
               want.end());
    EXPECT_EQ(files, want) << "laid out as the shipped folder";
    for (const std::string &name : files)
        EXPECT_TRUE(ReadText(folder + "\\" + name) == ReadText(shipped + "\\" + name)) << name;
}

struct FoundMain {
    DWORD process;  // the program's process
    HWND window;    // its visible, restored main window
};

static BOOL CALLBACK FindMain(HWND w, LPARAM p)
{
    FoundMain *f = (FoundMain *)p;
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == f->process && ClassOf(w) == "GlimmoClass" && IsWindowVisible(w) && !IsIconic(w)) {
        f->window = w;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK CountPalettes(HWND w, LPARAM p)
{
    if (ClassOf(w) == "SkcToolClass")
        ++*(int *)p;
    return TRUE;
}

// The installed program runs from its folder (started from another current folder): its
// main window shows after the splash with its menu bar and palettes, and a close request
// ends it with exit code 0.
TEST(InstProduct, InstalledProgramStartsAndClosesCleanly)
{
    std::string folder = FreshFolder(std::string("run_") + Lang()) + "\\Glimmora";
    std::string initial;
    ASSERT_EQ(InstallProduct(folder, &initial).size(), 1u);
    std::string exe = folder + "\\glimmo.exe";
    ASSERT_NE(GetFileAttributesA(exe.c_str()), INVALID_FILE_ATTRIBUTES);

    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string line = "\"" + exe + "\"";
    ASSERT_TRUE(CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, windows, &si, &pi));
    FoundMain found = {pi.dwProcessId, nullptr};
    DWORD start = GetTickCount();
    while (!found.window && GetTickCount() - start < 180000 &&
           WaitForSingleObject(pi.hProcess, 200) == WAIT_TIMEOUT)
        EnumWindows(FindMain, (LPARAM)&found);
    EXPECT_NE(found.window, nullptr) << "no main window";
    if (found.window) {
        Sleep(500);
        EXPECT_EQ(WindowText(found.window), "Glimmora");
        EXPECT_NE(GetMenu(found.window), nullptr);
        int palettes = 0;
        EnumChildWindows(found.window, CountPalettes, (LPARAM)&palettes);
        EXPECT_EQ(palettes, 4);
        SaveScreen(std::string("installed_program_") + Lang());
        PostMessageA(found.window, WM_CLOSE, 0, 0);
    }
    DWORD ended = WaitForSingleObject(pi.hProcess, 60000);
    EXPECT_EQ(ended, WAIT_OBJECT_0) << "the program did not end";
    if (ended != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}
