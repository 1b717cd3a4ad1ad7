// Real windows for zlvutil's tests (see ui_testutil.h).
#include "ui_testutil.h"

#include <stdio.h>
#include <string.h>

#include "testutil.h"

// Records what a dialog shows, answers it, takes screenshots and makes frame windows for tests. A
// DialogAnswerer starts a thread that polls for a visible dialog of the thread that constructed
// it, records it, calls the answer function and waits for the dialog to go. The modal call can
// thus block the test's thread meanwhile; the test then calls Wait() before it reads what was
// seen. Lookups on a recorded dialog use the stored copy, so they still work once the window is
// gone.
const SeenControl *SeenDialog::Find(int id) const
{
    for (const SeenControl &c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The whole text must match, case included. The caption is not searched, only the controls.
bool SeenDialog::HasText(const std::wstring &text) const
{
    for (const SeenControl &c : controls)
        if (c.text == text)
            return true;
    return false;
}

namespace {

// Within one process this sends a message to the window, so when another thread calls it the
// window's own thread must be pumping. Texts beyond 1023 characters are cut.
std::wstring TextOf(HWND w)
{
    WCHAR buf[1024];
    int n = GetWindowTextW(w, buf, 1024);
    return std::wstring(buf, n > 0 ? n : 0);
}

struct FindState {
    DWORD thread;
    HWND found;
};

BOOL CALLBACK FindDialogProc(HWND w, LPARAM lParam)
{
    auto *s = reinterpret_cast<FindState *>(lParam);
    char cls[32];
    if (GetWindowThreadProcessId(w, nullptr) == s->thread && IsWindowVisible(w) &&
        GetClassNameA(w, cls, sizeof(cls)) && strcmp(cls, "#32770") == 0) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// Hidden controls are recorded too, with visible false. EnumChildWindows also visits children of
// children, so nested controls end up in the same flat list.
BOOL CALLBACK RecordChildProc(HWND w, LPARAM lParam)
{
    auto *d = reinterpret_cast<SeenDialog *>(lParam);
    SeenControl c;
    c.id = GetDlgCtrlID(w);
    WCHAR cls[64];
    GetClassNameW(w, cls, 64);
    c.className = cls;
    c.text = TextOf(w);
    GetWindowRect(w, &c.rect);
    c.visible = IsWindowVisible(w) != 0;
    d->controls.push_back(c);
    return TRUE;
}

}  // namespace

// Controls are appended, so seen should start out empty.
void RecordDialog(HWND dialog, SeenDialog *seen)
{
    seen->window = dialog;
    seen->caption = TextOf(dialog);
    GetWindowRect(dialog, &seen->rect);
    GetClientRect(dialog, &seen->client);
    // Turns the client area into screen coordinates, treating the RECT as two points, so it
    // compares directly with the controls' rectangles.
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT *>(&seen->client), 2);
    EnumChildWindows(dialog, RecordChildProc, reinterpret_cast<LPARAM>(seen));
}

std::string ItemText(HWND tree, HTREEITEM item)
{
    char buf[512] = "";
    TVITEMA tv = {};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buf;
    tv.cchTextMax = sizeof(buf);
    if (!item || !SendMessageA(tree, TVM_GETITEMA, 0, (LPARAM)&tv))
        return "";
    return buf;
}

// The calling thread is remembered as the one to watch, so construct this on the thread that will
// show the dialog, before the modal call.
DialogAnswerer::DialogAnswerer(std::function<void(HWND)> answer, const std::string &shotName)
    : answer_(std::move(answer)), shotName_(shotName), ownerThread_(GetCurrentThreadId())
{
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

DialogAnswerer::~DialogAnswerer()
{
    Wait();
}

bool DialogAnswerer::Wait()
{
    if (thread_) {
        WaitForSingleObject(thread_, 30000);
        CloseHandle(thread_);
        // Makes a second call, such as the destructor's, return at once.
        thread_ = nullptr;
    }
    return found_;
}

DWORD WINAPI DialogAnswerer::Run(void *p)
{
    auto *self = static_cast<DialogAnswerer *>(p);
    FindState s = {self->ownerThread_, nullptr};
    // Polls for up to 200 * 50 ms = 10 s, then ends with found_ still false.
    for (int i = 0; i < 200 && !s.found; i++) {
        Sleep(50);
        EnumWindows(FindDialogProc, reinterpret_cast<LPARAM>(&s));
    }
    if (!s.found)
        return 0;
    if (!self->shotName_.empty())
        Sleep(300);  // (let it finish its first painting)
    RecordDialog(s.found, &self->seen);
    if (!self->shotName_.empty())
        SaveScreenShot(self->seen.rect, self->shotName_);
    self->found_ = true;
    self->answer_(s.found);
    // Allows 5 s for the dialog to close before cancelling it. With the 10 s search and the 300 ms
    // pause that is about 15 s besides the answer itself, within the 30 s that Wait() allows.
    for (int i = 0; i < 100 && IsWindow(s.found); i++)
        Sleep(50);
    if (IsWindow(s.found))
        PostMessageW(s.found, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

void ClickButton(HWND dialog, int id)
{
    // Posted, so the caller does not hang if the click opens another modal dialog.
    PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::string SaveScreenShot(const RECT &r, const std::string &name)
{
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return "";
    // Copies from the screen, not from the window, so anything lying over the area is in the
    // picture too.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    // A positive height stores the rows bottom up, the usual order in a BMP file, so the bits can
    // be copied unchanged.
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may still hold the copy in its batch; it must be finished before bits is read directly.
    GdiFlush();
    // BMP rows are padded to four bytes: a width of 5 needs 15 bytes and gets 16.
    int stride = ((w * 3 + 3) / 4) * 4;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
    fh.bfSize = fh.bfOffBits + stride * h;
    std::vector<unsigned char> file(fh.bfSize);
    memcpy(file.data(), &fh, sizeof(fh));
    memcpy(file.data() + sizeof(fh), &bi.bmiHeader, sizeof(bi.bmiHeader));
    memcpy(file.data() + fh.bfOffBits, bits, (size_t)stride * h);
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    std::string path = TestWorkPath("shots\\" + name + ".bmp");
    TestWriteFile(path, file.data(), file.size());
    return path;
}

bool XdoTool(const std::string &args)
{
    // Wine's start command runs a host program given by its Unix path.
    return TestRunUnix("/usr/bin/xdotool " + args, 10000);
}

HWND MakeFrame(const char *title, int x, int y, int w, int h, WNDPROC proc, DWORD style)
{
    char cls[64];
    // The procedure's address is part of the name, so each procedure gets its own class.
    // Registering the same one again fails, and the window then uses the class that is already
    // there.
    snprintf(cls, sizeof(cls), "ZlvUtilTestFrame%p", (void *)proc);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc ? proc : DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.hCursor = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    RECT r = {0, 0, w, h};
    // w and h are the client size; this adds the borders and caption that the style brings.
    AdjustWindowRect(&r, style, FALSE);
    HWND f = CreateWindowA(cls, title, style | WS_VISIBLE, x, y, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    UpdateWindow(f);
    PumpFor(100);
    return f;
}

void PumpFor(DWORD ms) { TestPumpFor(ms); }
