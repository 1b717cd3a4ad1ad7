// Helpers of the thumbnail server's and the dialog's tests.
#include "vp_testutil.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include "testutil.h"
#include "trovik_proto.h"

// Reads and writes test pictures, compares them, and starts and finds server processes for the
// tests. ReadPpm and BmifToRgb both bring their source to top-down R, G, B bytes in an Rgb, so
// MaxDiff can compare a decoded file with a bitmap directly. StartTrovik puts the client's handle
// on the command line, and WaitTrovikWindow looks for a window whose title ends in that same
// number, so both calls need the same client. PumpUntil keeps this thread's messages moving while
// a test waits.
bool ReadPpm(const std::string &path, Rgb *out)
{
    std::vector<unsigned char> f = TestReadFile(path);
    if (f.size() < 16 || f[0] != 'P' || f[1] != '6')
        return false;
    size_t i = 2;
    int vals[3], n = 0;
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
    // Exactly one separator byte follows the maximum value; skipping more would eat pixel bytes
    // that happen to equal a space or newline.
    i++;
    out->w = vals[0];
    out->h = vals[1];
    size_t bytes = (size_t)out->w * out->h * 3;
    if (vals[2] != 255 || f.size() < i + bytes)
        return false;
    out->px.assign(f.begin() + (long)i, f.begin() + (long)(i + bytes));
    return true;
}

bool BmifToRgb(const BMIF *b, Rgb *out)
{
    int bits = b->biBitCount;
    if (bits != 8 && bits != 24 && bits != 32)
        return false;
    // A negative height marks a top-down bitmap, so the row count is its absolute value.
    int h = b->biHeight < 0 ? -b->biHeight : b->biHeight;
    out->w = b->biWidth;
    out->h = h;
    out->px.resize((size_t)out->w * h * 3);
    const RGBQUAD *pal = RasBmifPalette(b);
    const BYTE *bits0 = RasBmifBits(b);
    int stride = RasStride(b->biWidth, bits);
    for (int y = 0; y < h; y++) {
        // Bottom-up rows are read in reverse: with a height of 3, output row 0 comes from stored
        // row 2.
        const BYTE *row = bits0 + (size_t)stride * (b->biHeight < 0 ? y : h - 1 - y);
        for (int x = 0; x < out->w; x++) {
            unsigned char *o = &out->px[((size_t)y * out->w + x) * 3];
            if (bits == 8) {
                const RGBQUAD &q = pal[row[x]];
                o[0] = q.rgbRed, o[1] = q.rgbGreen, o[2] = q.rgbBlue;
            } else {
                // Pixels of 24 and 32 bits are stored blue first; the fourth byte of a 32-bit
                // pixel is ignored.
                const BYTE *p = row + x * (bits / 8);
                o[0] = p[2], o[1] = p[1], o[2] = p[0];
            }
        }
    }
    return true;
}

bool WritePpm(const std::string &path, const Rgb &p)
{
    char head[64];
    int n = snprintf(head, sizeof head, "P6\n%d %d\n255\n", p.w, p.h);
    std::vector<unsigned char> f(head, head + n);
    f.insert(f.end(), p.px.begin(), p.px.end());
    return TestWriteFile(path, f.data(), f.size());
}

int MaxDiff(const Rgb &a, const Rgb &b, double *mean)
{
    if (a.w != b.w || a.h != b.h || a.px.size() != b.px.size())
        return -1;
    int worst = 0;
    double sum = 0;
    for (size_t i = 0; i < a.px.size(); i++) {
        int d = abs((int)a.px[i] - (int)b.px[i]);
        sum += d;
        if (d > worst)
            worst = d;
    }
    // An empty picture gives a mean of 0 instead of a division by zero.
    if (mean)
        *mean = a.px.empty() ? 0 : sum / a.px.size();
    return worst;
}

bool PumpUntil(const std::function<bool()> &done, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (done())
            return true;
        // The unsigned difference stays right when the tick count wraps, and done() is asked once
        // more so that a late success still counts.
        if (GetTickCount() - start > timeoutMs)
            return done();
        // Wakes on input or after 20 ms, so conditions that no message announces are polled too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

bool CopyFolderFiles(const std::string &from, const std::string &to)
{
    TestMakeDirs(to);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        // A failed copy is remembered but does not stop the remaining files.
        if (!CopyFileA((from + "\\" + fd.cFileName).c_str(), (to + "\\" + fd.cFileName).c_str(), FALSE))
            ok = false;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

HANDLE StartTrovik(const std::string &folder, HWND client, const std::string &more)
{
    std::string program = folder + "\\Trovik.exe";
    char line[2048];
    snprintf(line, sizeof line, "\"%s\" %lu%s%s", program.c_str(), (unsigned long)(UINT_PTR)client,
             more.empty() ? "" : " ", more.c_str());
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(program.c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    // The thread handle is not needed; the process handle passes to the caller.
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

HWND WaitTrovikWindow(HWND client, DWORD timeoutMs)
{
    char title[48];
    snprintf(title, sizeof title, "%s%lu", TROVIK_TITLE, (unsigned long)(UINT_PTR)client);
    HWND found = nullptr;
    PumpUntil([&] { return (found = FindWindowA(TROVIK_CLASS, title)) != nullptr; }, timeoutMs);
    return found;
}

std::string SlowServerFolder()
{
    // The flag lives as long as the test program, so later calls return the folder without copying
    // again.
    static bool copied = false;
    std::string dir = VP_SLOW_DIR;
    if (!copied) {
        CopyFolderFiles(PIX_OUT_DIR, dir);
        copied = true;
    }
    return dir;
}
