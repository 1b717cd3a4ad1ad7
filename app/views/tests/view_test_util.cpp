// Helpers of the views' window tests.
#include "view_test_util.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <mmsystem.h>
#include <stdio.h>
#include <string.h>

#include "shell_fixture.h"
#include "testutil.h"
#include "ui_testutil.h"


// ---- host programs and files ----

std::string UnixPath(const std::string &windowsPath)
{
    std::string p = windowsPath;
    // Wine maps drive Z: to the Unix root, so Z:\tmp\a.gif becomes /tmp/a.gif. A path on another
    // drive keeps its letter and only gets its slashes turned.
    if (p.size() > 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':')
        p = p.substr(2);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return p;
}

// Runs a host program (by its Unix path) through Wine's start /unix and waits; true on exit 0.
bool RunHost(const std::string &program, const std::string &args)
{
    // Nothing is quoted here, so a caller must quote arguments that contain spaces.
    std::string cmd = "start.exe /wait /unix " + program + " " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA takes a writable command line, hence the copy with its own terminating zero.
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    DWORD code = 1;
    // Polls without blocking so that messages are still pumped, for up to 1200 rounds of 25 ms,
    // about 30 s. A program still running after that reports STILL_ACTIVE (259), which gives
    // false.
    for (int i = 0; i < 1200 && WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0; i++)
        PumpFor(25);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return code == 0;
}


// A binary PPM (P6, maxval 255) as ImageMagick writes it.
bool ReadPpm(const std::string &path, Rgb *out)
{
    std::vector<unsigned char> f = TestReadFile(path);
    if (f.size() < 16 || f[0] != 'P' || f[1] != '6')
        return false;
    size_t i = 2;
    int vals[3], n = 0;
    // Reads width, height and maxval, skipping blanks and # comments before each. A character that
    // is no digit gives 0 without advancing, and the loop still ends because n grows.
    while (n < 3 && i < f.size()) {
        while (i < f.size() && (isspace(f[i]) || f[i] == '#')) {
            if (f[i] == '#')
                while (i < f.size() && f[i] != '\n')
                    i++;
            else
                i++;
        }
        int v = 0;
        while (i < f.size() && isdigit(f[i]))
            v = v * 10 + (f[i++] - '0');
        vals[n++] = v;
    }
    i++; // the one blank after maxval
    // The size is stored before the length check, so *out is meaningful only when the result is
    // true.
    out->w = vals[0], out->h = vals[1];
    size_t bytes = (size_t)out->w * out->h * 3;
    if (vals[2] != 255 || f.size() < i + bytes)
        return false;
    out->px.assign(f.begin() + (long)i, f.begin() + (long)(i + bytes));
    return true;
}

// The screen pixels of a rectangle (screen coordinates).
Rgb Screen(const RECT &r)
{
    Rgb out;
    out.w = r.right - r.left, out.h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = out.w;
    // A negative height makes the section top-down, so row y starts at y * stride, in the order
    // Rgb wants.
    bi.bmiHeader.biHeight = -out.h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, out.w, out.h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch the blit; without the flush the bits could be read before it is done.
    GdiFlush();
    int stride = ((out.w * 3 + 3) / 4) * 4;
    out.px.resize((size_t)out.w * out.h * 3);
    for (int y = 0; y < out.h; y++)
        for (int x = 0; x < out.w; x++) {
            const unsigned char *s = (const unsigned char *)bits + (size_t)y * stride + x * 3;
            unsigned char *d = &out.px[((size_t)y * out.w + x) * 3];
            // DIB pixels are stored blue, green, red; Rgb holds red first.
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
        }
    // A bitmap can't be deleted while it is selected into a DC.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return out;
}

// The RECT is passed as two POINTs, so both corners are mapped from client to screen coordinates.
RECT ClientOnScreen(HWND w)
{
    RECT r;
    GetClientRect(w, &r);
    MapWindowPoints(w, nullptr, (POINT *)&r, 2);
    return r;
}

// ---- documents ----

// A 24-bit picture whose colour changes from pixel to pixel (nearest scaling shows).
BMIF *Pattern(int w, int h, int seed)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    int stride = ((w * 3 + 3) / 4) * 4;
    // A 24-bit picture made here has no colour table, so the pixels follow the header directly.
    BYTE *bits = (BYTE *)b + b->biSize;
    for (int y = 0; y < h; y++) {
        // Rows are stored bottom-up: with h = 4, y = 0 is written to the last stored row, 3.
        BYTE *row = bits + (size_t)(h - 1 - y) * stride;
        for (int x = 0; x < w; x++) {
            // The sums wrap at 256. Blue still differs between horizontal neighbours, by 7, and
            // green between vertical ones, by 5.
            row[x * 3 + 0] = (BYTE)(x * 7 + seed);
            row[x * 3 + 1] = (BYTE)(y * 5 + x * 3);
            row[x * 3 + 2] = (BYTE)((x ^ y) * 11 + seed * 3);
        }
    }
    return b;
}

// Row order is ignored because all pixels are equal.
BMIF *Solid(int w, int h, COLORREF c)
{
    BMIF *b = RasCreateClearBMIFStruct(1, 24, w, h);
    int stride = ((w * 3 + 3) / 4) * 4;
    BYTE *bits = (BYTE *)b + b->biSize;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            BYTE *p = bits + (size_t)y * stride + x * 3;
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return b;
}

// A new document holding the pictures as frames (caller's pictures freed here).
int MakeDoc(std::vector<BMIF *> frames, int delay, int saveType)
{
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and this
    // function returns an int.
    EXPECT_TRUE(DocAddSlot());
    int doc = DocCount() - 1;
    for (BMIF *b : frames) {
        EXPECT_TRUE(DocAddFrame(doc, b, nullptr, 0, 0, 0, 0, 0, delay, 0, 0, nullptr, 0, 0, 0));
        RasFree(b);
    }
    DocFitCanvas(doc);
    DocGet(doc)->saveType = saveType;
    return doc;
}

// A BMP file is the file header followed by the packed DIB as it lies in memory. For 24 bits with
// a 40-byte header the pixels start at 14 + 40 + 0 = 54.
bool WriteBmp(const std::string &path, const BMIF *b)
{
    int size = RasGetBMIFSize(b);
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + b->biSize + RasGetColorCntFromBMIF(b) * 4;
    fh.bfSize = sizeof fh + size;
    std::vector<unsigned char> file(sizeof fh + size);
    memcpy(file.data(), &fh, sizeof fh);
    memcpy(file.data() + sizeof fh, b, size);
    return TestWriteFile(path, file.data(), file.size());
}

// delays needs at least one entry per frame. The preview test passes 1800 for a frame it expects
// to last 300 ms. Returns -1 if no slot could be added.
int MakeDocWithDelays(std::vector<BMIF *> frames, std::vector<int> delays)
{
    if (!DocAddSlot())
        return -1;
    int doc = DocCount() - 1;
    for (size_t i = 0; i < frames.size(); i++) {
        DocAddFrame(doc, frames[i], nullptr, 0, 0, 0, 0, 0, delays[i], 0, 0, nullptr, 0, 0, 0);
        RasFree(frames[i]);
    }
    DocFitCanvas(doc);
    return doc;
}

// A timer callback gets no user pointer, so the running watch is kept in these statics. Only one
// watch can run at a time, and it must outlive its timer.
static PreviewWatch *g_watch;
static const char *g_watchTitle;
static DWORD g_watchStart;
static int g_watchLimit;

// Stores the first visible dialog of this process (#32770 is the system's dialog class) and
// returns FALSE to end the enumeration. With a null title any such dialog matches, which the
// Japanese run relies on.
static BOOL CALLBACK FindDialog(HWND w, LPARAM out)
{
    char cls[16];
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || !GetClassNameA(w, cls, sizeof cls) ||
        strcmp(cls, "#32770") != 0)
        return TRUE;
    if (g_watchTitle) {
        char title[64];
        GetWindowTextA(w, title, sizeof title);
        if (strcmp(title, g_watchTitle) != 0)
            return TRUE;
    }
    *(HWND *)out = w;
    return FALSE;
}

// Looks the dialog up afresh on each tick, samples one screen pixel at its client centre and, past
// the limit, closes it. The limit counts from Start, not from the dialog's appearance.
static void CALLBACK WatchTick(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND dlg = nullptr;
    EnumWindows(FindDialog, (LPARAM)&dlg);
    DWORD at = timeGetTime();
    if ((int)(at - g_watchStart) > g_watchLimit + 3000)
        KillTimer(nullptr, id); // no dialog came
    if (!dlg || !g_watch)
        return;
    g_watch->sawDialog = true;
    RECT c = ClientOnScreen(dlg);
    HDC screen = GetDC(nullptr);
    COLORREF colour = GetPixel(screen, (c.left + c.right) / 2, (c.top + c.bottom) / 2);
    ReleaseDC(nullptr, screen);
    DWORD now = timeGetTime();
    bool known = false;
    for (COLORREF w : g_watch->wanted)
        known = known || w == colour;
    // Only a change is stored: red, red, green, red gives three entries. Colours outside wanted,
    // such as the dialog before its first frame, are skipped.
    if (known && (g_watch->changes.empty() || g_watch->changes.back().colour != colour))
        g_watch->changes.push_back({colour, now});
    if ((int)(now - g_watchStart) > g_watchLimit) {
        // Stopped first, so that no further tick samples or closes the dialog again.
        KillTimer(nullptr, id);
        if (!g_watch->shotName.empty()) {
            RECT r;
            GetWindowRect(dlg, &r);
            SaveScreenShot(r, g_watch->shotName);
        }
        // Posted, not sent, so this callback returns before the dialog's own loop handles the
        // close.
        PostMessageA(dlg, WM_CLOSE, 0, 0);
    }
}

// Must be called before the modal dialog opens, as that call blocks until the watch closes it.
// Entries are appended to changes, so use a new object for each run.
void PreviewWatch::Start(const char *title, int limit, std::vector<COLORREF> colours)
{
    wanted = colours;
    g_watch = this;
    g_watchTitle = title;
    g_watchStart = timeGetTime();
    g_watchLimit = limit;
    // Without a window the given id is ignored; the system picks one and hands it to WatchTick,
    // which uses it for KillTimer.
    SetTimer(nullptr, 0, 10, WatchTick);
}

std::string SaveScreenShot(const RECT &r, const std::string &name)
{
    // the screen rectangle as a 24-bit BMP in shots/ of the test's work folder
    Rgb px = Screen(r);
    BMIF *b = RasCreateClearBMIFStruct(1, 24, px.w, px.h);
    if (!b)
        return "";
    int stride = ((px.w * 3 + 3) / 4) * 4;
    BYTE *bits = (BYTE *)b + b->biSize;
    for (int y = 0; y < px.h; y++)
        for (int x = 0; x < px.w; x++) {
            // Turns the top-down red-first pixels back into bottom-up blue-first rows.
            COLORREF c = px.At(x, y);
            BYTE *d = bits + (size_t)(px.h - 1 - y) * stride + x * 3;
            d[0] = GetBValue(c), d[1] = GetGValue(c), d[2] = GetRValue(c);
        }
    std::string path = TestWorkPath("shots\\" + name + ".bmp");
    WriteBmp(path, b);
    RasFree(b);
    return path;
}
